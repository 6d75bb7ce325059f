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
#include "files/tokenizer.h"
#include "modes/mc_index_writer.h"
#include "modes/realtime.h"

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

std::vector<std::string> path_parts(const std::string &path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

std::string dir_part(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// One file on the disk: one device and inode; while either is not there,
// the same name once both are made canonical.
bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return canonical_name(a) == canonical_name(b);
}

// The name is the file the run opened (by the name it was opened by, or
// by the file opened then, should the name hold another now).
bool same_as_opened(const std::string &name, const opened_input &opened)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && st.st_dev == opened.device && st.st_ino == opened.inode)
        return true;
    return same_file(name, opened.path);
}

const char alternatives_list[] = ".quelp1-alts";

// The names the list of alternatives holds, loaded or not. Read again
// without a word: its faults were said when the run read it.
std::vector<std::string> listed_alternatives()
{
    std::vector<std::string> names;
    FILE *file = buf_open(alternatives_list, "r");
    if (file == nullptr)
        return names;
    std::string word;
    auto end_word = [&names, &word]() {
        if (!word.empty() && std::find(names.begin(), names.end(), word) == names.end())
            names.push_back(word);
        word.clear();
    };
    bool comment = false;
    int c;
    while ((c = std::getc(file)) != EOF && c != '\0') {
        if (c == '\n' || c == '\r') {
            end_word();
            comment = false;
        } else if (comment) {
        } else if (c == '#') {
            end_word();
            comment = true;
        } else {
            const char one[2] = {static_cast<char>(c), '\0'};
            if (reads_as_one_word(one))
                word.push_back(static_cast<char>(c));
            else
                end_word();
        }
    }
    end_word();
    buf_close(file);
    return names;
}

// The files of an alternative that are the run's whether it loaded or not.
void add_alternative_files(std::vector<run_file> &files, const std::string &name)
{
    files.push_back({"the file of alternative " + name, name + "/" + name + ".alt", true});
    if (const char *out = monte_output_name(name.c_str()))
        files.push_back({"the output of alternative " + name, out, false});
    if (const char *index = monte_index_filename(name.c_str()))
        files.push_back({"the index of alternative " + name, index, false});
}

// Every file of the run besides the -o file, by the mode it runs: what it
// will read and write. Files read already are in the tokenizer's note.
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
        files.push_back({"the real-time data file", found_path(rt_datafile()), true});
        for (const char *ending : {"real", "out", "ind"})
            files.push_back({"the real-time output", std::string("realtime/realtime.") + ending, false});
        if (mode == 4)
            files.push_back({"the real-time flow archive", "flow.archive", true});
    }
    if (mode != 2)
        return files;
    files.push_back({"the list of alternatives", alternatives_list, true});
    const monte_object *job = run_mode.job.load();
    const int loaded = job == nullptr ? 0 : std::min(job->count, static_cast<int>(job->alternatives.size()));
    std::vector<std::string> names;
    for (int j = 0; j < loaded; ++j) {
        const alternative_object &alt = job->alternatives[static_cast<size_t>(j)];
        const std::string name = alt.name;
        names.push_back(name);
        add_alternative_files(files, name);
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
    // An alternative that failed to load keeps its earlier files.
    for (const std::string &name : listed_alternatives())
        if (std::find(names.begin(), names.end(), name) == names.end())
            add_alternative_files(files, name);
    return files;
}

// What a file that is not a regular file is.
const char *kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

// False, with the reason, when a name the -o file writes is there and is
// no regular file: the -o name itself is looked at through its links (a
// link is written at the file it names), a part file of a ".ctrl" name as
// it is (a link there is replaced).
bool writable_kind(const std::string &given, const std::string &written, bool is_given)
{
    struct stat st {}, own {};
    if (::lstat(written.c_str(), &own) != 0)
        return true;
    const bool link = S_ISLNK(own.st_mode);
    if (link && !is_given)
        return true;
    if (link && ::stat(written.c_str(), &st) != 0)
        return true; // a link to a file not there yet: it is made
    if (!link)
        st = own;
    if (S_ISREG(st.st_mode))
        return true;
    if (is_given)
        log_msg(L_ERROR, "output file {%s} is %s%s, not a regular file: run not started\n", given.c_str(),
                link ? "a link to " : "", kind_of(st.st_mode));
    else
        log_msg(L_ERROR, "output file {%s} would write {%s}, which is %s, not a regular file: run not started\n",
                given.c_str(), written.c_str(), kind_of(st.st_mode));
    return false;
}

// Says that the -o file would replace `f`.
void say_collision(const std::string &given, const std::string &written, const std::string &what,
                   const std::string &path, const char *ending)
{
    if (written == given)
        log_msg(L_ERROR, "output file {%s} is the same file as %s {%s}: %s\n", given.c_str(), what.c_str(),
                path.c_str(), ending);
    else
        log_msg(L_ERROR, "output file {%s} would write {%s}, the same file as %s {%s}: %s\n", given.c_str(),
                written.c_str(), what.c_str(), path.c_str(), ending);
}

} // namespace

std::string canonical_name(const std::string &path)
{
    // parts: the name so far; its last `missing` parts are not on the
    // disk (taken as text), those before them a name without links.
    std::vector<std::string> parts;
    size_t missing = 0;
    if (path.empty() || path[0] != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) != nullptr)
            parts = path_parts(here);
    }
    std::vector<std::string> rest = path_parts(path);
    std::reverse(rest.begin(), rest.end()); // the next part at the back
    int links = 0;
    auto joined = [&parts]() {
        std::string name;
        for (const std::string &p : parts)
            name += "/" + p;
        return name.empty() ? std::string("/") : name;
    };
    while (!rest.empty()) {
        const std::string part = rest.back();
        rest.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            if (missing > 0)
                --missing;
            continue;
        }
        if (missing == 0) {
            const std::string name = (parts.empty() ? "" : joined()) + "/" + part;
            struct stat st {};
            if (::lstat(name.c_str(), &st) != 0) {
                missing = 1;
                parts.push_back(part);
                continue;
            }
            if (S_ISLNK(st.st_mode) && links < 40) {
                char target[PATH_MAX];
                const ssize_t n = ::readlink(name.c_str(), target, sizeof target - 1);
                if (n > 0) {
                    ++links;
                    target[n] = '\0';
                    std::vector<std::string> more = path_parts(target);
                    for (auto it = more.rbegin(); it != more.rend(); ++it)
                        rest.push_back(*it);
                    if (target[0] == '/')
                        parts.clear();
                    continue;
                }
            }
            parts.push_back(part);
            continue;
        }
        parts.push_back(part);
        ++missing;
    }
    return joined();
}

std::string output_write_name(const std::string &given)
{
    struct stat st {};
    if (::lstat(given.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return given;
    char real[PATH_MAX];
    if (::stat(given.c_str(), &st) == 0)
        return ::realpath(given.c_str(), real) != nullptr ? std::string(real) : given;
    // A link to a file not there yet: the name at the end of its links.
    std::string name = given;
    for (int links = 0; links < 40 && ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++links) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(name.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break;
        target[n] = '\0';
        name = target[0] == '/' ? std::string(target) : dir_part(name) + "/" + target;
    }
    return name;
}

bool output_name_is_free(const program_args &args, output_check when)
{
    if (!args.output_file.set)
        return true;
    const std::string &given = args.output_file.value;
    const std::vector<std::string> written_names = output_file_names(output_write_name(given).c_str());
    const bool before = when == output_check::before_the_run;
    const char *ending = before ? "run not started" : "not written";
    bool free = true;
    if (before)
        for (size_t i = 0; i < written_names.size(); ++i) {
            // The last name written is the given one, through its links.
            const bool is_given = i + 1 == written_names.size();
            free = writable_kind(given, is_given ? given : written_names[i], is_given) && free;
        }
    if (!free)
        return false;
    // Before the run: the files it will read and write, and those it read
    // already; after it, also every file it read while it ran.
    const std::vector<run_file> files = before ? files_of_the_run(args) : std::vector<run_file>{};
    const std::vector<opened_input> opened = buf_opened_files();
    const std::string data_file = args.data_file.set ? found_path(args.data_file.value) : std::string();
    // Writing back the data file read is a save over the file opened.
    auto is_data_file = [&data_file](const std::string &name) {
        return !data_file.empty() && same_file(name, data_file);
    };
    for (const std::string &written : written_names) {
        bool said = false;
        for (const run_file &f : files) {
            if (!same_file(written, f.path) || (f.input && is_data_file(written)))
                continue;
            say_collision(given, written, f.what, f.path, ending);
            said = true;
        }
        if (said) {
            free = false;
            continue;
        }
        for (const opened_input &f : opened) {
            if (!same_as_opened(written, f) || is_data_file(written))
                continue;
            say_collision(given, written, "a file the run read", f.path, ending);
            free = false;
            break;
        }
    }
    return free;
}
