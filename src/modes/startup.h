// Start-up of the model, shared by both modes: command line, log, the
// program's own location, river description, defaults, the -c and -f files,
// spill and flows; in batch mode also the run of the selected mode and the
// -o file. The desktop program passes hooks for the steps that concern its
// windows; batch mode passes none and never touches a window.
#pragma once

#include "modes/command_line.h"

#include <string>

// Steps of the interactive road; any may be null.
struct startup_hooks {
    void *context = nullptr;
    void (*open_log_window)(void *context) = nullptr; // before standard error is captured
    void (*show_stderr)(void *context) = nullptr;     // the river description was unreadable
    // After each input file (river description, -c and -f files) was read:
    // the errors logged while reading it.
    void (*file_read)(void *context, const char *name, long errors) = nullptr;
};

// Outcome of the start-up, from which batch mode takes its exit status.
enum startup_status {
    STARTUP_OK = 0,
    STARTUP_NO_RIVER,      // the river description could not be read
    STARTUP_BAD_INPUT,     // a file named with -c or -f could not be read, or an input had errors (batch)
    STARTUP_RUN_FAILED,    // the batch run failed or its data were refused
    STARTUP_WRITE_FAILED,  // the -o file was not written
    STARTUP_LOCKED,        // another run, batch or desktop, works in this directory
    STARTUP_NO_FOLDER,     // the working folder cannot be told (batch)
};

// Name of the file that captures standard error in interactive mode.
extern const char quelp_stderr_name[];

// Runs the start-up; `args` receives the command line's file names.
// `program` is the name the program was started by (argv[0]).
startup_status model_startup(const std::string &command_line, const char *program,
                             program_args *args, const startup_hooks *hooks);

// Batch entry: start-up, run, clean-up. Returns the process exit status:
// 0 success, 1 any failure.
int batch_main(const std::string &command_line, const char *program);
