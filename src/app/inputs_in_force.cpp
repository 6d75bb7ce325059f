// Saving the season inputs in force across a Monte Carlo run (see
// inputs_in_force.h): the data-file writer and reader, which read back
// what they write, and the saved water of the river.
#include "app/inputs_in_force.h"

#include "app/run_guard.h"
#include "engine/flow.h"
#include "engine/log.h"
#include "engine/spill.h"
#include "files/datafile.h"
#include "files/datafile_writer.h"
#include "files/safe_output.h"
#include "modes/batch_guard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

utInputsInForce::~utInputsInForce() { discard(); }

void utInputsInForce::discard()
{
    // A temporary that cannot be removed is said, so the user may remove
    // it; one already gone is no failure.
    if (!file_.empty() && unlink(file_.c_str()) != 0 && errno != ENOENT)
        perror_msg(file_.c_str());
    if (!dir_.empty() && rmdir(dir_.c_str()) != 0 && errno != ENOENT)
        perror_msg(dir_.c_str());
    forget_temporary(dir_);
    file_.clear();
    dir_.clear();
    water_ = saved_water();
    places_.clear();
}

bool utInputsInForce::save()
{
    discard();
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quelp1-inputs-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        log_msg(L_ERROR, "Cannot make a temporary directory in %s to keep the inputs in force: %s\n",
                tmp && *tmp ? tmp : "/tmp", std::strerror(errno));
        return false;
    }
    dir_ = name.data();
    const std::string file = dir_ + "/inputs.dat";
    note_temporary(dir_, TEMPORARY_DIRECTORY); // removed on an ending signal or a fatal message
    note_temporary(file, TEMPORARY_FILE);
    // Every value written, also one the last alternative may have changed
    // where the user's is what the river and the defaults give.
    int written;
    {
        writing_every_value every;
        written = write_data_file(file.c_str());
    }
    if (written != 0) {
        log_msg(L_ERROR, "Cannot keep the inputs in force in %s.\n", file.c_str());
        discard();
        return false;
    }
    file_ = file;
    water_ = save_water_inputs();
    places_ = all_value_places();
    return true;
}

bool utInputsInForce::restore()
{
    if (file_.empty())
        return false;
    const long errorsBefore = input_error_count();
    int read = 0;
    {
        input_reading reading;
        read = parse_datafile(file_.c_str(), 1, 0);
    }
    // The reading made every release anew: the results of the last
    // scenario run are gone with them, and the graphs say why.
    results_dropped_by_monte_carlo = 1;
    const bool whole = read != 0 && input_error_count() == errorsBefore;
    if (whole) {
        // Every value read back is the one the user had; so is its place.
        // A river that no longer has as many values as were saved gives
        // no way to pair the places with them: those that name the file
        // read back, which is removed below, are cleared instead.
        if (!restore_value_places(places_))
            move_value_places(file_.c_str(), {});
    } else {
        // The file stays for the user to open and mend.
        log_msg(L_ERROR,
                "The inputs in force before the Monte Carlo run did not read back whole from %s; the file "
                "is kept.\n",
                file_.c_str());
        forget_temporary(dir_);
        file_.clear();
        dir_.clear();
    }
    // The water the data file does not hold (flows computed in place,
    // drawdowns) as it stood, and the flows computed from it as after
    // reading a data file.
    restore_water_inputs(water_);
    set_planned_spill();
    compute_all_flow();
    discard();
    return whole;
}
