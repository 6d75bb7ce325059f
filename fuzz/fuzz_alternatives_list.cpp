// Fuzz target for the list of alternatives: any bytes given as
// ".quelp1-alts" must be read or refused by the batch start without a
// crash, a hang, a leak or a sanitizer report; a listed name never leaves
// the working directory.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/run_state.h"
#include "files/monte_records.h"
#include "fuzz_scratch.h"
#include "modes/monte_carlo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool made = [] {
        // One alternative that loads, so the list can name a real one.
        const char alt[] = "version 7\nalternative good\n\tuse_flow_from user_data\n\tngames 1\n"
                           "\tinput_files 1 none.dat\nend\n";
        fuzz_write("list/good/good.alt", alt, sizeof alt - 1);
        return true;
    }();
    (void)made;
    fuzz_write("list/.quelp1-alts", data, size);
    // The batch start reads the list in the working directory; the fuzzer's
    // own working directory comes back after each input (its corpus and
    // artifact names may be relative to it).
    const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0 || chdir((fuzz_scratch_dir() + "/list").c_str()) != 0) std::abort();
    const int mode = run_mode.mode.load();
    run_mode.mode = 2;
    run_mode.job = nullptr;
    batch_init();
    free_monte_object(run_mode.job.load());
    run_mode.job = nullptr;
    run_mode.mode = mode;
    run_mode.running = 0;
    if (fchdir(back) != 0) std::abort();
    close(back);
    return 0;
}
