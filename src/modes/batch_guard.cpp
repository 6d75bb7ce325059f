// Guards of a batch run: working-directory lock, ending signals, fatal
// clean-up and the count of input errors.
#include "modes/batch_guard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/file_lookup.h"
#include "engine/log.h"
#include "engine/notify.h"
#include "engine/run_state.h"
#include "files/alternatives_list.h"
#include "files/datafile_writer.h"
#include "files/flow_archive.h"
#include "files/monte_records.h"
#include "files/safe_output.h"
#include "modes/command_line.h"
#include "modes/mc_index_writer.h"

namespace {

std::atomic<int> reading_depth{0};
std::atomic<long> input_errors{0};

// While any input_reading scope lives, the log window's entry point passes
// through counting_hook, which counts and forwards to the handler it
// replaced.
std::mutex scope_lock;
void (*forwarded_hook)(const char *, int) = nullptr;

void counting_hook(const char *text, int level)
{
    count_logged_message(level);
    if (forwarded_hook != nullptr)
        forwarded_hook(text, level);
}

// The batch log's name, kept where a signal handler can read it.
char log_name[PATH_MAX];
volatile sig_atomic_t have_log_name = 0;

int directory_lock_fd = -1;

// The file-size limit at the time the guards were installed (0: none):
// the file whose write was stopped is the one that reached it.
off_t size_limit = 0;

void read_size_limit()
{
    struct rlimit limit;
    size_limit = 0;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        size_limit = off_t(limit.rlim_cur);
}

// The output (or the batch log) that reached the file-size limit, or null.
// Looked for before the temporary files are removed.
const char *file_at_size_limit()
{
    if (size_limit <= 0)
        return nullptr;
    if (const char *output = pending_output_of_size(size_limit))
        return output;
    struct stat st;
    if (have_log_name && ::stat(log_name, &st) == 0 && st.st_size >= size_limit)
        return log_name;
    return nullptr;
}

void remove_all_temporaries()
{
    remove_temporaries(false);
    if (have_log_name)
        ::unlink(log_name);
}

// 1 in a batch run, where the process is the run from its start; the
// desktop program runs only while the run words say so.
volatile sig_atomic_t process_is_a_run = 0;

bool run_going()
{
    return process_is_a_run != 0 || run_mode.running.load() != 0;
}

// True when standard output is a pipe or socket whose reader is gone.
bool standard_output_closed()
{
    struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

// The text said on an ending signal, built in place (no allocation in a
// signal handler) and written with one call, so it is never split by
// another thread's output.
class ending_text {
public:
    ending_text &operator<<(const char *part)
    {
        for (; *part != '\0' && used_ < sizeof text_ - 1; ++part)
            text_[used_++] = *part;
        return *this;
    }
    void say() const
    {
        ssize_t ignored = ::write(STDERR_FILENO, text_, used_);
        (void)ignored;
    }

private:
    char text_[PATH_MAX + 256];
    size_t used_ = 0;
};

// Says what ended the program and only what it stopped: the run when one
// was going, the outputs being written when there were any (they are
// removed, so no output is replaced by an unfinished file).
void on_ending_signal(int signal_number)
{
    const char *too_large = signal_number == SIGXFSZ ? file_at_size_limit() : nullptr;
    const bool outputs_unfinished = outputs_pending();
    const bool run_stopped = run_going();
    remove_all_temporaries();
    ending_text text;
    text << "quelp1: ";
    int status = 1;
    switch (signal_number) {
    case SIGINT:
        text << "interrupted";
        status = 130;
        break;
    case SIGTERM:
        text << "terminated";
        status = 143;
        break;
    case SIGHUP:
        text << "hung up";
        status = 129;
        break;
    case SIGPIPE:
        text << (standard_output_closed() ? "standard output closed (broken pipe)" : "broken pipe");
        status = 141;
        break;
    default:
        text << "file size limit exceeded";
        if (too_large != nullptr)
            text << " writing {" << too_large << "}";
        status = 1;
        break;
    }
    if (run_stopped)
        text << "; run stopped";
    if (outputs_unfinished)
        text << (run_stopped ? ", " : "; ") << "no output replaced by unfinished files";
    text << "\n";
    text.say();
    ::_exit(status);
}

void install_signal_handlers()
{
    read_size_limit();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE})
        sigaddset(&action.sa_mask, s);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE})
        ::sigaction(s, &action, nullptr);
}

void on_fatal()
{
    remove_temporaries(true);
    delete_log_file();
    have_log_name = 0;
}

} // namespace

bool lock_working_directory()
{
    if (directory_lock_fd >= 0)
        return true;
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A directory that cannot be opened for reading cannot be locked;
        // the run still goes on.
        log_msg(L_WARNING, "cannot lock the working directory: %s\n", std::strerror(errno));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            log_msg(L_ERROR, "another quelp1 run is working in this directory: run not started\n");
            ::close(fd);
            return false;
        }
        log_msg(L_WARNING, "cannot lock the working directory: %s\n", std::strerror(errno));
        ::close(fd);
        return true;
    }
    directory_lock_fd = fd;
    return true;
}

void install_batch_guards(const char *log_file)
{
    process_is_a_run = 1;
    have_log_name = 0;
    if (log_file != nullptr && std::strlen(log_file) < sizeof log_name) {
        std::memcpy(log_name, log_file, std::strlen(log_file) + 1);
        have_log_name = 1;
    }
    install_signal_handlers();

    notify_handlers handlers = set_notify_handlers(notify_handlers{});
    handlers.fatal_error = on_fatal;
    set_notify_handlers(handlers);
}

void install_desktop_guards()
{
    process_is_a_run = 0;
    have_log_name = 0;
    install_signal_handlers();
}

input_reading::input_reading()
{
    std::lock_guard<std::mutex> guard(scope_lock);
    if (reading_depth++ == 0) {
        notify_handlers handlers = set_notify_handlers(notify_handlers{});
        forwarded_hook = handlers.log_window;
        handlers.log_window = counting_hook;
        set_notify_handlers(handlers);
    }
}

input_reading::~input_reading()
{
    std::lock_guard<std::mutex> guard(scope_lock);
    if (--reading_depth == 0) {
        notify_handlers handlers = set_notify_handlers(notify_handlers{});
        handlers.log_window = forwarded_hook;
        set_notify_handlers(handlers);
        forwarded_hook = nullptr;
    }
}

long input_error_count()
{
    return input_errors.load();
}

void reset_input_error_count()
{
    input_errors = 0;
}

void count_logged_message(int level)
{
    if ((level == L_ERROR || level == L_FATAL) && reading_depth.load() > 0)
        ++input_errors;
}

namespace {

// A file a run reads or writes, with what it is to the run.
struct run_file {
    std::string what;
    std::string path;
    bool input = false;
};

// Where a name given to the run is read: under the name, else beside the
// program.
std::string found_path(const std::string &name)
{
    if (::access(name.c_str(), F_OK) == 0)
        return name;
    char found[PATH_MAX];
    return find_quelp_file(name.c_str(), found) ? std::string(found) : name;
}

// The name with its directory resolved (links and "..") and its last part
// as given; the name itself when the directory cannot be resolved.
std::string resolved_name(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char real[PATH_MAX];
    if (::realpath(dir.c_str(), real) == nullptr)
        return path;
    return std::string(real) + "/" + base;
}

// One file on the disk: one device and inode; while either is not there,
// the same name in the same directory.
bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa {}, sb {};
    const bool has_a = ::stat(a.c_str(), &sa) == 0;
    const bool has_b = ::stat(b.c_str(), &sb) == 0;
    if (has_a && has_b)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (has_a != has_b)
        return false;
    return resolved_name(a) == resolved_name(b);
}

// Every file of the run besides the -o file, by the mode it runs.
std::vector<run_file> files_of_the_run(const program_args &args)
{
    std::vector<run_file> files;
    if (args.river_file.set)
        files.push_back({"the river description", found_path(args.river_file.value), true});
    if (args.control_file.set)
        files.push_back({"the output control file", found_path(args.control_file.value), true});
    const int mode = run_mode.mode.load();
    if (mode == 1)
        files.push_back({"the summary", "summary.dat", false});
    if (mode == 3 || mode == 4) {
        for (const char *ending : {"real", "out", "ind"})
            files.push_back({"the real-time output", std::string("realtime/realtime.") + ending, false});
        if (mode == 4)
            files.push_back({"the real-time flow archive", "flow.archive", true});
    }
    const monte_object *job = run_mode.job.load();
    if (mode != 2 || job == nullptr)
        return files;
    files.push_back({"the list of alternatives", ".quelp1-alts", true});
    for (int j = 0; j < job->count && j < static_cast<int>(job->alternatives.size()); ++j) {
        const alternative_object &alt = job->alternatives[static_cast<size_t>(j)];
        const std::string name = alt.name;
        files.push_back({"the file of alternative " + name, name + "/" + name + ".alt", true});
        if (const char *out = monte_output_name(name.c_str()))
            files.push_back({"the output of alternative " + name, out, false});
        if (const char *index = monte_index_filename(name.c_str()))
            files.push_back({"the index of alternative " + name, index, false});
        if (job->flags & MONTE_SUMMARY_EACH_GAME)
            files.push_back({"the game summaries of alternative " + name,
                             "summary.alt" + std::to_string(j + 1), false});
        std::vector<std::string> years; // each name once
        for (const std::string &year : alt.input_files)
            if (!year.empty() && std::find(years.begin(), years.end(), year) == years.end()) {
                years.push_back(year);
                files.push_back({"a data file of alternative " + name, found_path(year), true});
            }
        if (alt.flow_source == FLOW_FROM_ARCHIVE && !alt.flow_archive.empty())
            files.push_back({"the flow archive of alternative " + name, archive_path(&alt), true});
    }
    return files;
}

} // namespace

bool output_name_is_free(const program_args &args)
{
    if (!args.output_file.set)
        return true;
    const std::string &given = args.output_file.value;
    const std::vector<run_file> files = files_of_the_run(args);
    const std::string data_file = args.data_file.set ? found_path(args.data_file.value) : std::string();
    bool free = true;
    for (const std::string &written : output_file_names(given.c_str())) {
        for (const run_file &f : files) {
            if (!same_file(written, f.path))
                continue;
            // Writing back the data file read is a save over the file opened.
            if (f.input && !data_file.empty() && same_file(written, data_file))
                continue;
            if (written == given)
                log_msg(L_ERROR, "output file {%s} is the same file as %s {%s}: run not started\n",
                        given.c_str(), f.what.c_str(), f.path.c_str());
            else
                log_msg(L_ERROR, "output file {%s} would write {%s}, the same file as %s {%s}: run not started\n",
                        given.c_str(), written.c_str(), f.what.c_str(), f.path.c_str());
            free = false;
        }
    }
    return free;
}
