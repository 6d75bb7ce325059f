// The inputs every Monte Carlo alternative starts from (see
// alternative_start.h): the data file the writer makes of the model, kept
// in memory and read back from there, so no file is made for it (nor
// counted against the file-size limit).
#include "modes/alternative_start.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/log.h"
#include "engine/run_state.h"
#include "files/datafile.h"
#include "files/datafile_writer.h"
#include "files/output_helpers.h"
#include "modes/batch_guard.h"

namespace {

// The name the text is read under: what its messages, were there any,
// and the places of its values while it is read give.
const char start_name[] = "(the inputs the alternatives start from)";

} // namespace

bool season_inputs_text(std::string *text, int *err)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&buffer, &size);
    if (file == nullptr) {
        *err = errno != 0 ? errno : ENOMEM;
        return false;
    }
    int written;
    {
        // Each number as the float it is, as a saved data file has it.
        output_round_trip_scope round_trip;
        writing_every_value every;
        written = output_quelp_data(file);
    }
    const int closed = std::fclose(file) == 0 ? 0 : (errno != 0 ? errno : ENOMEM);
    if (written == 0 && closed == 0 && buffer != nullptr) {
        try {
            text->assign(buffer, size);
        } catch (const std::bad_alloc &) {
            written = ENOMEM;
        }
    }
    std::free(buffer);
    *err = written != 0 ? written : closed;
    return *err == 0;
}

bool season_snapshot::take()
{
    taken_ = false;
    try {
        text_.clear();
        int err = 0;
        if (!season_inputs_text(&text_, &err)) {
            log_msg(L_ERROR, "the inputs the alternatives start from could not be kept: %s\n", std::strerror(err));
            return false;
        }
        water_ = save_water_inputs();
        places_ = all_value_places();
        readings_ = data_file_readings();
        segments_.clear();
        for (const river_segment *s = river_mouth; s != nullptr; s = s->next)
            segments_.emplace_back(s, s->seg_name);
    } catch (const std::bad_alloc &) {
        log_msg(L_ERROR, "the inputs the alternatives start from could not be kept: %s\n", std::strerror(ENOMEM));
        text_.clear();
        water_ = saved_water();
        places_.clear();
        segments_.clear();
        return false;
    }
    taken_ = true;
    return true;
}

bool season_snapshot::of_this_river() const
{
    if (!taken_)
        return false;
    size_t at = 0;
    for (const river_segment *s = river_mouth; s != nullptr; s = s->next, ++at)
        if (at >= segments_.size() || segments_[at].first != s || segments_[at].second != s->seg_name)
            return false;
    return at == segments_.size();
}

bool season_snapshot::put_back() const
{
    if (!taken_)
        return false;
    // A batch run has no windows to set a value: while nothing was read
    // over the model since the copy was taken, its inputs are those taken,
    // and only the water the flows were computed on since goes back.
    if (run_mode.batch.load() != 0 && data_file_readings() == readings_ && restore_value_places(places_)) {
        restore_water_inputs(water_);
        return true;
    }
    const long errors_before = input_error_count();
    int read = 0;
    {
        input_reading reading;
        read = parse_datafile_text(start_name, text_, 1);
    }
    if (read == 0 || input_error_count() != errors_before) {
        log_msg(L_ERROR, "the inputs the alternatives start from could not be put back whole\n");
        return false;
    }
    // The water the text does not hold (flows adjusted in place, the days
    // raised at the start), and the places each value was set: the text
    // read back is no place of the user's.
    restore_water_inputs(water_);
    if (!restore_value_places(places_))
        move_value_places(start_name, {});
    return true;
}

namespace {

// What the start-up kept, and whether keeping it failed.
season_snapshot kept_start;
bool keeping_failed = false;

} // namespace

void keep_alternative_start()
{
    keeping_failed = !kept_start.take();
}

const season_snapshot *alternative_start_for_run(season_snapshot *taken_now)
{
    if (keeping_failed) {
        log_msg(L_ERROR, "the inputs the alternatives start from were not kept: Monte Carlo run not started\n");
        return nullptr;
    }
    if (kept_start.of_this_river())
        return &kept_start;
    if (!taken_now->take())
        return nullptr;
    return taken_now;
}
