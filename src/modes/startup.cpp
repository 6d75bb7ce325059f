// Start-up and batch road of the program.
#include "modes/startup.h"

#include "engine/defaults.h"
#include "engine/escaped_name.h"
#include "engine/flow.h"
#include "engine/game.h"
#include "engine/headwater.h"
#include "engine/log.h"
#include "engine/records.h"
#include "engine/spill.h"
#include "files/datafile.h"
#include "files/datafile_writer.h"
#include "engine/file_lookup.h"
#include "files/river_desc.h"
#include "files/tokenizer.h"
#include "engine/run_state.h"
#include "files/monte_records.h"
#include "files/safe_output.h"
#include "modes/batch_guard.h"
#include "modes/alternative_start.h"
#include "modes/run_files.h"
#include "modes/scenario_run.h"
#include "modes/stderr_capture.h"

#if __has_include("modes/monte_carlo.h")
#include "modes/monte_carlo.h"
#define QUELP_HAVE_MONTE 1
#endif
#if __has_include("modes/realtime.h")
#include "modes/realtime.h"
#define QUELP_HAVE_REALTIME 1
#endif

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

const char quelp_stderr_name[] = "quelp1.stderr";

namespace {

// Reads a data file named on the command line: under the name given, else
// beside the program. 1 when it was read. What the reading opened (the
// file and its includes) is noted as the session's file of that place.
// With `clear`, the schedules, releases and transport read before are
// dropped first (see parse_datafile).
int read_named_file(const opt_string &name, read_place place, int clear = 0)
{
    const input_lookup found = look_up_input(name.value);
    opened_recording opened;
    int read = 0;
    if (found.path.empty() || found.error != 0)
        // Not there, or not to be looked at: said as a river description
        // not found is, with where it was looked for.
        log_msg(L_ERROR, "Unable to open data file %s: %s\n", escaped_name(name.value).c_str(),
                lookup_failure(name.value, found, found.error).c_str());
    else
        read = parse_datafile(found.path.c_str(), clear, 0);
    note_file_read(place, name.value, opened.files());
    return read;
}

#ifdef QUELP_HAVE_REALTIME
// Reads the real-time data file of a run without -f from the working
// folder (never from beside the program): 1 when it was read. It is
// opened once first, and only a file that opens is read; one that does not
// (not there, a look that fails) is said with the reason. What the reading
// opened is noted as the session's data file.
int read_season_file(const opt_string &name, int clear)
{
    const int fd = name.value.empty() ? -1 : ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        say_realtime_data_unreadable(name.c_str(), name.value.empty() ? ENOENT : errno);
        return 0;
    }
    (void)::close(fd); // only opened: the reader opens it again, and refuses what is no data
    opened_recording opened;
    const int read = parse_datafile(name.c_str(), clear, 0);
    note_file_read(read_place::data_file, name.value, opened.files());
    return read;
}
#endif

// A batch run that fails leaves its -o file as it was: says so when one
// was named.
void say_output_not_written(const program_args &args)
{
    set_output_unwritten_at_fatal(nullptr); // said once
    if (run_mode.batch != 0 && args.output_file.set)
        log_msg(L_ERROR, "the run failed: output file {%s} not written\n", escaped_name(args.output_file.value).c_str());
}

// The outputs of a batch run held while it runs, to be placed together at
// its end (safe_output::hold_run_outputs): place() places them; those
// never placed are dropped, their earlier files kept, when it goes. What
// fails the run is known before they are placed: a run whose messages
// could not be written to standard output places none (batch_main says
// why, on standard error).
class run_outputs_held {
public:
    explicit run_outputs_held(bool hold) : holding_(hold)
    {
        if (holding_)
            safe_output::hold_run_outputs();
    }
    ~run_outputs_held()
    {
        if (holding_)
            safe_output::drop_run_outputs();
    }
    run_outputs_held(const run_outputs_held &) = delete;
    run_outputs_held &operator=(const run_outputs_held &) = delete;
    [[nodiscard]] bool place()
    {
        if (!holding_)
            return true;
        holding_ = false;
        if (standard_output_error() != 0) {
            safe_output::drop_run_outputs();
            return false;
        }
        return safe_output::place_run_outputs();
    }

private:
    bool holding_;
};

// Runs the batch mode selected on the command line. True on success.
bool run_batch_mode()
{
    switch (run_mode.mode.load()) {
    case 1:
        return run_scenario_mode() == SCENARIO_OK;
#ifdef QUELP_HAVE_MONTE
    case 2:
        return run_monte_carlo(run_mode.job.load()) == 0;
#endif
#ifdef QUELP_HAVE_REALTIME
    case 3:
    case 4:
        // The start-up read the real-time data file's season.
        return run_realtime(run_mode.mode.load(), true) == 0;
#endif
    default:
        log_msg(L_ERROR, "unknown run mode\n");
        return false;
    }
}

// `output_begun` is set once the -o file's write begins: from there on the
// file may be in place.
startup_status start_up(const std::string &command_line, const char *program, program_args *args,
                        const startup_hooks *hooks, bool *output_begun)
{
    static const startup_hooks no_hooks;
    if (hooks == nullptr)
        hooks = &no_hooks;

    get_quelp_args(command_line.c_str(), args);
    const bool batch = run_mode.batch != 0;
    begin_session();

    if (batch) {
        install_batch_guards(create_log_file());
        reset_input_error_count();
        // Every name the run reads or writes is taken from the working
        // folder: one that cannot be told leaves no name to take.
        if (const int err = remember_current_directory()) {
            log_msg(L_ERROR, "the working folder cannot be told: %s: run not started\n", std::strerror(err));
            say_output_not_written(*args);
            return STARTUP_NO_FOLDER;
        }
        // One run per working directory, batch or desktop: a second one
        // would write the same output files.
        if (!lock_working_directory())
            return STARTUP_LOCKED;
        // From here a fatal message ends the run with the -o file unwritten.
        if (args->output_file.set)
            set_output_unwritten_at_fatal(args->output_file.c_str());
    } else {
        if (hooks->open_log_window)
            hooks->open_log_window(hooks->context);
        // Its warning goes to the log window.
        read_placing_lock_wait();
        // Asked once, as a batch run asks: the desktop program says it and
        // takes names from the working folder as the system finds them.
        if (const int err = remember_current_directory())
            log_msg(L_WARNING, "the working folder cannot be told: %s\n", std::strerror(err));
        if (capture_stderr(quelp_stderr_name))
            note_session_output("the standard error file", quelp_stderr_name);
    }

    locate_image(program ? program : "");
    note_program(program_file());

    // Tells the hook how many errors reading one file logged.
    auto told = [hooks](const opt_string &name, long errors_before) {
        if (hooks->file_read)
            hooks->file_read(hooks->context, name.value.c_str(), input_error_count() - errors_before);
    };
    int river_status;
    {
        const long before = input_error_count();
        input_reading reading;
        river_status = get_river_file(args->river_file.c_str());
        if (river_status == 0) {
            note_river_description(args->river_file.value);
            told(args->river_file, before);
        }
    }
    if (river_status != 0) {
        if (!batch && hooks->show_stderr)
            hooks->show_stderr(hooks->context);
        say_output_not_written(*args);
        return STARTUP_NO_RIVER;
    }

    current = &run;
    mark_only_dams_active();
    fill_starting_headwater_flows(river_mouth);
    // The working folder was asked above, once: its answer is kept.
    init_model_defaults();

    bool inputs_read = true;
    const bool realtime_run = batch && (run_mode.mode == 3 || run_mode.mode == 4);
    long control_releases = 0; // the releases the output control file added
    {
        input_reading reading_inputs;
        if (args->control_file.set) {
            const long before = input_error_count();
            const long releases_before = season_release_count();
            if (read_named_file(args->control_file, read_place::control_file) == 0)
                inputs_read = false;
            else
                told(args->control_file, before);
            control_releases = season_release_count() - releases_before;
            lock_output_settings = 1;
        }
        // What every Monte Carlo alternative starts from: the river, the
        // defaults and the output control file, before any data file.
        if (!batch || run_mode.mode.load() == 2)
            keep_alternative_start();
        // A real-time run plays the season of its data file: the schedules,
        // releases and transport of an output control file give way to the
        // data file's, its output settings stay (locked).
        const int season_of_data_file = realtime_run ? 1 : 0;
        // A batch run's data file, named or by default, is one it must
        // read: a run on the built-in values would write results and an
        // -o file that no season of the user's gave.
        if (args->data_file.set && (!args->data_file.defaulted || batch)) {
            const long before = input_error_count();
            if (read_named_file(args->data_file, read_place::data_file, season_of_data_file) == 0) {
                inputs_read = false;
            } else {
                told(args->data_file, before);
                if (!realtime_run)
                    say_control_file_releases(args->control_file.c_str(), control_releases, args->data_file.c_str());
            }
        }
#ifdef QUELP_HAVE_REALTIME
        // A real-time run without -f reads realtime.dat from the working
        // folder, before anything is made. Whether it has one is decided
        // once, by opening it: a file opened is read (the run plays that
        // season, never looking again); one that cannot be opened, there
        // or not, refuses the run with the reason.
        if (realtime_run && !args->data_file.set) {
            const opt_string realtime_data{true, rt_datafile() != nullptr ? rt_datafile() : "", true};
            const long before = input_error_count();
            if (read_season_file(realtime_data, season_of_data_file) == 0)
                inputs_read = false;
            else
                told(realtime_data, before);
        }
#endif
    }
    if (args->data_file.set && args->data_file.defaulted && !batch) {
        // The desktop program starts without its default data file, on
        // the built-in values, and says so; errors inside one that is
        // there count like any other.
        const bool present = !look_up_input(args->data_file.value).path.empty() ||
                             access(args->data_file.c_str(), F_OK) == 0;
        std::optional<input_reading> reading_default;
        if (present)
            reading_default.emplace();
        const long before = input_error_count();
        const int read = read_named_file(args->data_file, read_place::data_file);
        if (read != 0 && present) {
            told(args->data_file, before);
            say_control_file_releases(args->control_file.c_str(), control_releases, args->data_file.c_str());
        }
        if (read == 0)
            log_msg(L_WARNING, "data file {%s} not read: the model starts with its built-in values\n",
                    escaped_name(args->data_file.value).c_str());
    }
    if (batch && (!inputs_read || input_error_count() > 0)) {
        // Every file was read and every error reported; a run on inputs
        // with errors would replace good results with doubtful ones.
        log_msg(L_ERROR, "errors in the input files: run not started\n");
        say_output_not_written(*args);
        return STARTUP_BAD_INPUT;
    }

#ifdef QUELP_HAVE_REALTIME
    if ((run_mode.mode == 3 || run_mode.mode == 4) && args->data_file.set)
        rt_set_datafile(args->data_file.c_str());
#endif

    // The headwaters the inputs left at their raised starting flows: said
    // here for the run on them. A batch Monte Carlo or real-time run
    // says them for each alternative, on its own inputs.
    if (!batch || run_mode.mode.load() == 1)
        say_flows_raised_at_start();
    set_planned_spill();
    compute_all_flow();

    if (!batch)
        return STARTUP_OK;

    startup_status status = STARTUP_OK;
    run_mode.running = run_mode.batch.load();
    bool may_run = true;
#ifdef QUELP_HAVE_MONTE
    // A list of alternatives with failures would fail the run after its
    // games, its outputs dropped: it is not started.
    if (batch_init() != 0) {
        status = STARTUP_RUN_FAILED;
        may_run = false;
        if (run_mode.mode.load() == 2 && run_mode.job.load() != nullptr && run_mode.job.load()->count > 0)
            log_msg(L_ERROR, "not every alternative of the list was loaded: run not started\n");
    }
#endif
    // An -o file over another file of the run, or one that would not read
    // back: refused before the first game.
    const std::string refusal = args->output_file.set ? output_name_refusal(args->output_file.c_str()) : "";
    if (!refusal.empty())
        log_msg(L_ERROR, "%s: run not started\n", refusal.c_str());
    // The run's files, looked at once for both checks (the include lines of
    // its years' data files are read to find them).
    const std::vector<run_file> files = session_files(true);
    // A file the checks could not read is said. A read that failed part
    // way fails the run as an alternative that fails to load does: it is
    // not started.
    if (!run_files_were_read(files, "run not started")) {
        status = STARTUP_RUN_FAILED;
        may_run = false;
    }
    const bool output_free =
        refusal.empty() && output_name_is_free(*args, output_check::before_the_run, files);
    // Nor may the run's own outputs replace what it reads: refused before
    // anything is written.
    const bool outputs_free = run_outputs_are_free(files);
    if (!output_free)
        set_output_unwritten_at_fatal(nullptr); // refused: said why
    if (!output_free || !outputs_free) {
        status = STARTUP_RUN_FAILED;
        may_run = false;
    }
    // What a run ended at once (killed) left beside the outputs of this
    // one, in the folders whose lock it holds or takes for the look: said
    // before the games, left as it is.
    if (may_run) {
        std::vector<std::string> outputs = run_output_names(files);
        if (args->output_file.set && output_free)
            for (const std::string &name :
                 output_file_names(output_write_name(args->output_file.value).c_str(), args->output_file.c_str()))
                outputs.push_back(name);
        say_leftover_temporaries(outputs);
    }
    // The run's outputs (with the -o file) are placed together once all
    // are written and the run succeeded, or none is (the earlier files
    // kept, and named).
    run_outputs_held held(output_free && may_run);
    if (may_run && run_mode.running && !run_batch_mode())
        status = STARTUP_RUN_FAILED;
    if (!args->output_file.set && status == STARTUP_OK && !held.place())
        status = STARTUP_WRITE_FAILED;
    if (args->output_file.set && output_free) {
        if (status != STARTUP_OK) {
            // A run that failed (a list of alternatives that could not be
            // read, an alternative or a game that failed, an output not
            // written, outputs over its own files) did not do all it was
            // asked: its model is no season to keep, and the -o file stays
            // as it was.
            say_output_not_written(*args);
        } else if (!output_name_is_free(*args, output_check::after_the_run)) {
            // Files the run read while it ran (includes of its years' data
            // files) are known now.
            status = STARTUP_RUN_FAILED;
        } else {
            // A link at the name is written at the file it names (not at a
            // control file's: its set is written at the name given), what
            // the name given asks; the file goes in place with the run's
            // outputs, as one set.
            // A write that failed is said with the file. A file refused at
            // its opening (another user's file made at its name in a
            // sticky folder meanwhile), and a placing refused (another run
            // in its folder), were said in their own words as they were
            // refused.
            const int wrote = write_output_file(output_write_name(args->output_file.value).c_str(), nullptr,
                                                args->output_file.c_str());
            if (wrote != 0) {
                if (wrote != -1)
                    log_msg(L_ERROR, "write error for %s\n", args->output_file.c_str());
                say_output_not_written(*args);
                status = STARTUP_WRITE_FAILED;
            } else {
                *output_begun = true;
                if (!held.place()) {
                    say_output_not_written(*args);
                    status = STARTUP_WRITE_FAILED;
                }
            }
        }
    }
    return status;
}

} // namespace

startup_status model_startup(const std::string &command_line, const char *program,
                             program_args *args, const startup_hooks *hooks)
{
    // The readers, the games and the Monte Carlo driver turn memory that
    // runs out into their own failures; this catches what is left (the
    // river's set-up after reading, the -o file), with every output file
    // being written dropped on the way out.
    bool output_begun = false;
    try {
        const startup_status status = start_up(command_line, program, args, hooks, &output_begun);
        // The -o file is written, or what became of it was said.
        set_output_unwritten_at_fatal(nullptr);
        // A batch run's lock is let go here, its lock file removed, so that
        // one that cannot be removed is said with the run's words.
        unlock_working_directory();
        return status;
    } catch (const std::bad_alloc &) {
        unlock_working_directory();
        set_output_unwritten_at_fatal(nullptr); // said here, when it is known
        log_msg(L_ERROR, run_mode.batch.load() != 0 ? "out of memory: run stopped\n"
                                                    : "out of memory: start-up stopped\n");
        // Once its write began, the -o file may be in place (memory can
        // run out after it was put there): nothing is said of it then.
        if (!output_begun)
            say_output_not_written(*args);
        return STARTUP_RUN_FAILED;
    }
}

int batch_main(const std::string &command_line, const char *program)
{
    // A standard output closed when the run started would take none of
    // its words: the run is refused before anything is read or written.
    if (standard_output_error() == EBADF) {
        std::fprintf(stderr, "quelp1: standard output is closed: run not started\n");
        return 1;
    }
    program_args args;
    startup_status status = model_startup(command_line, program, &args, nullptr);
    model_cleanup();
    delete_log_file();
    // Messages that never reached standard output (a full device, a pipe
    // closed with SIGPIPE ignored) leave the user without the run's words:
    // said where they can still be read, and the run fails.
    if (const int lost = standard_output_error()) {
        std::fprintf(stderr, "quelp1: the run's messages could not be written to standard output: %s\n",
                     std::strerror(lost));
        return 1;
    }
    return status == STARTUP_OK ? 0 : 1;
}
