// quelp1: one program for both modes. Batch mode (-b) runs without a
// display and never constructs a Qt object; without -b the desktop
// program starts.
#include "engine/log.h"
#include "engine/run_state.h"
#include "modes/batch_guard.h"
#include "modes/command_line.h"
#include "modes/startup.h"
#ifdef QUELP_GUI
#include "app/q1main.h"
#include "kit/app.h"
#include "tools/all_windows.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// True when the environment names a display or a window platform.
[[maybe_unused]] bool display_available()
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // Before any file is opened: a descriptor 0, 1 or 2 the caller closed
    // gets /dev/null, so no file of ours takes it (a closed standard
    // output fails a batch run, said on standard error).
    if (const int err = open_closed_standard_descriptors()) {
        std::fprintf(stderr, "quelp1: /dev/null could not be opened on a closed standard descriptor: %s\n",
                     std::strerror(err));
        return 1;
    }
    // One reading of the command line decides batch or desktop and answers
    // usage requests and unknown options before any window exists.
    record_command_arguments(argc, argv);
    std::string command_line = join_command_line(argc, argv);
    program_args args;
    get_quelp_args(command_line.c_str(), &args);
    if (run_mode.batch.load() != 0)
        return batch_main(command_line, argv[0]);
    // The desktop program refuses what only a batch run takes, before any
    // window exists (no display needed to be told).
    refuse_batch_only_options(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));

#ifdef QUELP_GUI
    // Without a display the window system would abort; say so instead.
    if (!display_available()) {
        std::fprintf(stderr, "quelp1: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); "
                             "use -b for a batch run\n");
        return 1;
    }
    // Ended by a signal, the desktop program removes its temporary files
    // (outputs being written, prints, the kept inputs of a Monte Carlo run,
    // the log window's file) as a batch run does.
    install_desktop_guards();
    // The desktop program: the window system starts here (never in batch
    // mode); the entry builds the main window, reads the river and data
    // files, runs the event loop and cleans up.
    zApp app(&argc, argv);
    q1SetProgramName(argv[0]);
    registerAllWindows();
    zApp::zAppEntry(command_line.c_str());
    return q1ExitStatus();
#else
    std::fprintf(stderr, "quelp1: built without the desktop window; use -b for a batch run\n");
    return 2;
#endif
}
