// The real quelp1 program in batch mode, in a scratch directory, for every
// way a run can fail: no earlier output is lost or cut, no failure exits 0,
// no temporary file or batch log is left behind, and inputs that are no
// data (FIFOs, devices, directories, binary or empty files, non-finite or
// negative numbers, huge counts, a wrong alternative name) are refused
// quickly, while a river of 10,000 segments runs. Also the sample river and
// the examples run with no error or warning line, and names with blanks or
// "-h" inside pass the command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <pthread.h>
#include <regex>
#include <sstream>
#include <string>
#include <linux/capability.h>
#include <memory>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/log.h"
#include "files/safe_output.h"
#include "modes/batch_guard.h"
#include "support/generated_river.h"
#include "support/ending_signals.h"
#include "support/failing_file_calls.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/other_process_lock.h"
#include "support/program_runner.h"
#include "support/sanitizer.h"

namespace fs = std::filesystem;

namespace {

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

void spit(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// How a run is started.
struct RunOptions {
    rlim_t file_size_limit = 0; // 0: none
    bool read_only_user = false; // file permissions bind the run, even as root
    bool as_nobody = false;      // run as user and group 65534 (the row is skipped unless the tests run as root)
    rlim_t address_space_limit = 0; // bytes; 0: none
    bool page_heap = false;         // the heap grows a page at a time, so a limit falls on any allocation
    bool traced = false;            // stops at its start for the caller to trace it
    int standard_output = -1;       // a descriptor for its standard output in place of the capture file
    bool stdout_pipe = false;       // standard output is a pipe (its text still ends in the file)
    bool stdout_closed = false;     // started with its standard output closed (`>&-`)
    std::string program;            // the program started, from the run's directory (empty: the one built)
    std::string started_as;         // the name it is started by (its argv[0]; empty: `program`)
    std::vector<std::pair<std::string, std::string>> environment; // set for it
    std::vector<int> ignored; // signals it is started with ignored (the others at their default)
};

// A started program: its process and where its output goes.
struct Started {
    pid_t pid = -1;
    std::string out_path, err_path;
    std::shared_ptr<std::thread> drain; // copies a piped standard output to its file
};

// Drops, for this process and what it executes, the capabilities that let
// root write where the permissions say no (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH): the user stays the same, so the program runs from
// wherever the checkout lives, yet a read-only directory stays read-only.
// True when done, or when there is nothing to drop.
bool drop_permission_override()
{
    const int dropped[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : dropped) {
        // Out of the bounding set too, or executing as root gives them back.
        if ((getuid() == 0 || geteuid() == 0) && prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1 &&
            prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
            return false;
        __user_cap_data_struct &d = data[CAP_TO_INDEX(cap)];
        d.effective &= ~CAP_TO_MASK(cap);
        d.permitted &= ~CAP_TO_MASK(cap);
        d.inheritable &= ~CAP_TO_MASK(cap);
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// True when a child process can drop those capabilities.
bool permission_override_can_be_dropped()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(drop_permission_override() ? 0 : 1);
    int raw = 0;
    return pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

// Starts the program with the argument words as given, in `dir`, with its
// standard output and error in files of `capture` and its log in `tmp`.
Started start_program(const std::string &dir, const std::vector<std::string> &words,
                      const std::string &capture, const std::string &tmp, const RunOptions &options)
{
    Started s;
    s.out_path = capture + "/stdout";
    s.err_path = capture + "/stderr";
    int out = open(s.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(s.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> argv_text = {options.program.empty() ? std::string(QUELP_PROGRAM) : options.program};
    argv_text.insert(argv_text.end(), words.begin(), words.end());
    std::vector<char *> argv;
    for (std::string &w : argv_text)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int piped[2] = {-1, -1};
    if (options.stdout_pipe && pipe2(piped, O_CLOEXEC) != 0)
        piped[0] = piped[1] = -1;
    s.pid = fork();
    if (s.pid == 0) {
        dup2(options.standard_output >= 0 ? options.standard_output : piped[1] >= 0 ? piped[1] : out, 1);
        dup2(err, 2);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        if (options.stdout_closed)
            close(1);
        if (chdir(dir.c_str()) != 0)
            _exit(120);
        if (options.file_size_limit != 0) {
            struct rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = options.file_size_limit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.address_space_limit != 0) {
            struct rlimit limit;
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = options.address_space_limit;
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.read_only_user && !drop_permission_override())
            _exit(121);
        if (options.as_nobody && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(121);
        unsetenv("DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        setenv("TMPDIR", tmp.c_str(), 1);
        for (const auto &[name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (options.page_heap)
            setenv("GLIBC_TUNABLES", "glibc.malloc.top_pad=0", 1);
        if (options.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(122);
        set_ending_signals_to_default();
        for (int number : options.ignored)
            signal(number, SIG_IGN);
        const std::string executed = argv_text[0];
        if (!options.started_as.empty())
            argv[0] = const_cast<char *>(options.started_as.c_str());
        execv(executed.c_str(), argv.data());
        _exit(127);
    }
    close(err);
    if (piped[0] >= 0) {
        close(piped[1]);
        s.drain = std::make_shared<std::thread>([from = piped[0], to = out]() {
            char buffer[4096];
            ssize_t n;
            while ((n = read(from, buffer, sizeof buffer)) > 0)
                if (write(to, buffer, size_t(n)) != n)
                    break;
            close(from);
            close(to);
        });
    } else {
        close(out);
    }
    return s;
}

// Waits for the program: its exit status, or -1 when it did not end by
// itself within `seconds` (it is then killed).
int wait_program(pid_t pid, double seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    int raw = 0;
    for (;;) {
        pid_t r = waitpid(pid, &raw, WNOHANG);
        if (r == pid)
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : 200 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The name a traced program passes to a system call at `address` of its
// memory, read a page at most at a time (a name may end just before memory
// that is not there).
std::string traced_name(pid_t pid, unsigned long long address)
{
    std::string name;
    const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    while (mem >= 0 && name.size() < 8192) {
        char part[4096];
        const size_t room = sizeof part - address % sizeof part;
        const ssize_t n = pread(mem, part, room, static_cast<off_t>(address));
        if (n <= 0)
            break;
        const size_t end = std::find(part, part + n, '\0') - part;
        name.append(part, end);
        if (end < static_cast<size_t>(n))
            break;
        address += static_cast<unsigned long long>(n);
    }
    if (mem >= 0)
        close(mem);
    return name;
}

// Runs `act` while a program started traced is stopped as it enters its
// `nth` call of the system call `call` whose name (argument `arg`) holds
// `part`, then lets it go. False when it cannot be traced here, or ends
// before that call.
bool act_at_call_naming(pid_t pid, long call, int arg, const std::string &part, int nth,
                        const std::function<void()> &act)
{
    int raw = 0;
    if (waitpid(pid, &raw, 0) != pid || !WIFSTOPPED(raw) ||
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0)
        return false;
    int pass_on = 0;
    while (ptrace(PTRACE_SYSCALL, pid, nullptr, pass_on) == 0 && waitpid(pid, &raw, 0) == pid && WIFSTOPPED(raw)) {
        pass_on = 0;
        if (WSTOPSIG(raw) != (SIGTRAP | 0x80)) {
            pass_on = WSTOPSIG(raw);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != static_cast<__u64>(call) ||
            !contains(traced_name(pid, info.entry.args[arg]), part) || --nth > 0)
            continue;
        act();
        return ptrace(PTRACE_DETACH, pid, nullptr, 0) == 0;
    }
    return false;
}

// True once the process holds a lock (it has started its run).
bool holds_a_lock(pid_t pid)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string key = " " + std::to_string(pid) + " ";
    while (std::getline(locks, line))
        if (contains(line, "FLOCK") && contains(line, key))
            return true;
    return false;
}

bool wait_for_lock(pid_t pid)
{
    for (int i = 0; i < 2000; ++i) {
        if (holds_a_lock(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Every temporary output file or batch log left below the directories.
std::vector<std::string> leftovers(const std::vector<std::string> &dirs)
{
    std::vector<std::string> found;
    for (const std::string &dir : dirs)
        for (const auto &entry : fs::recursive_directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (contains(name, ".tmp") || contains(name, ".logfile"))
                found.push_back(entry.path().string());
        }
    return found;
}

// Quick alternatives for the Monte Carlo cases: one year, one game each.
const char *const quick_alternatives[] = {"first", "second"};

std::string quick_alt(const std::string &name, const std::string &year_file = "base.dat")
{
    return "version 7\nalternative " + name +
           "\n\tuse_flow_from user_data\n\tngames 1\n\tinput_files 1 " + year_file + "\nend\n";
}

// Lines of a data file whose spill equation gives nan at Lowgate Dam: the
// checks take it, and the first game that meets it fails.
const char nan_spill_equation[] = "dam Lowgate_Dam\n\tspill_equation Chinook_1 4\n\t\tparameter 0 30 0 50\n"
                                  "\t\tparameter 1 0\n\tend\nend dam\n";

// A scratch working directory with the sample data, the quick alternatives
// and, beside it, directories for the captured output and the log.
class Scratch {
public:
    Scratch()
    {
        for (const char *name : {"base.dat", "tarnvale.desc", "flow.archive"})
            work_.copy_data(name);
        spit(work_.file(".quelp1-alts"), "first\nsecond\n");
        for (const char *name : quick_alternatives) {
            fs::create_directory(work_.file(name));
            spit(work_.file(std::string(name) + "/" + name + ".alt"), quick_alt(name));
        }
        fs::create_directory(side_.file("capture"));
        fs::create_directory(side_.file("tmp"));
    }
    std::string file(const std::string &name) const { return work_.file(name); }
    const std::string &dir() const { return work_.path(); }
    std::string capture() const { return side_.file("capture"); }
    std::string tmp() const { return side_.file("tmp"); }

private:
    ScratchDir work_;
    ScratchDir side_;
};

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome run_in(const Scratch &s, const std::vector<std::string> &words, const RunOptions &options = {},
               double seconds = 20.0)
{
    Started p = start_program(s.dir(), words, s.capture(), s.tmp(), options);
    Outcome o;
    o.status = wait_program(p.pid, seconds);
    if (p.drain)
        p.drain->join();
    o.out = read_text_file(p.out_path);
    o.err = read_text_file(p.err_path);
    return o;
}

// Files whose earlier content must survive a failing run.
struct Kept {
    const char *name;
};

struct FailureCase {
    const char *what;
    std::vector<std::string> words;
    std::function<void(const Scratch &)> setup;
    std::vector<const char *> kept;   // earlier files written by setup, must be unchanged
    std::vector<const char *> made;   // files the run must still write
    int status;
    const char *message;              // in standard output or error
    RunOptions options = {};
    double seconds = 20.0;            // the run must end within this time
    std::vector<const char *> inputs = {}; // files of the run (made by setup) it must leave as they were
    std::function<void(const Scratch &)> then = nullptr; // more checks after the run
    double at_least_seconds = 0.0;    // the run must take this long (it waits)
    // For a run started traced (options.traced): what is done while it
    // runs, given its process (false: it cannot be traced here, and the
    // row is skipped).
    std::function<bool(const Scratch &, pid_t)> while_running = nullptr;
};

const char earlier[] = "earlier content\n";

void write_earlier(const Scratch &s, const std::vector<const char *> &names)
{
    for (const char *name : names) {
        fs::create_directories(fs::path(s.file(name)).parent_path());
        spit(s.file(name), earlier);
    }
}

void make_read_only(const std::string &dir)
{
    fs::permissions(dir, fs::perms(0555));
}

// Writes `to`: the scratch's sample file `from` with the first `what`
// replaced by `with`.
void sample_with(const Scratch &s, const char *from, const char *to, const std::string &what,
                 const std::string &with)
{
    std::string text = read_text_file(s.file(from));
    const size_t at = text.find(what);
    ASSERT_NE(at, std::string::npos) << what;
    spit(s.file(to), text.replace(at, what.size(), with));
}

// Lists "arc" between the two quick alternatives and writes its file: flows
// from the archive `archive` (none named when empty) over one year of
// base.dat, with the game table `games` when given.
void archive_alternative(const Scratch &s, const std::string &archive, const char *games = "")
{
    spit(s.file(".quelp1-alts"), "first\narc\nsecond\n");
    std::string text = "version 7\nalternative arc\n";
    if (!archive.empty())
        text += "\tflow_archive_name " + archive + "\n";
    text += std::string("\tuse_flow_from archive\n\tinput_files 1 base.dat\n") + games + "end\n";
    spit(s.file("arc/arc.alt"), text);
}

// Lists "bad" between the two quick alternatives; its file has a keyword
// no alternative file takes, so it fails to load.
void list_bad_alternative(const Scratch &s)
{
    spit(s.file(".quelp1-alts"), "first\nbad\nsecond\n");
    fs::create_directories(s.file("bad"));
    spit(s.file("bad/bad.alt"), "version 7\nalternative bad\n\tnot_a_keyword 1\n\tngames 1\n"
                                "\tinput_files 1 base.dat\nend\n");
}

// Lists a third alternative, "late", after the quick ones: two years, the
// second of which fails in its game.
void list_late_failing_alternative(const Scratch &s)
{
    spit(s.file(".quelp1-alts"), "first\nsecond\nlate\n");
    fs::create_directories(s.file("late"));
    spit(s.file("late.dat"), std::string("version 7\ninclude base.dat\nruntime_settings 1\n") + nan_spill_equation);
    spit(s.file("late/late.alt"), "version 7\nalternative late\n\tuse_flow_from user_data\n\tngames 2\n"
                                  "\tinput_files 2 base.dat late.dat\nend\n");
}

// A check for a row's `then`: the run also said `text`.
std::function<void(const Scratch &)> also_said(const char *text)
{
    return [text](const Scratch &s) {
        const std::string out = read_text_file(s.capture() + "/stdout"), err = read_text_file(s.capture() + "/stderr");
        EXPECT_TRUE(contains(out, text) || contains(err, text)) << text << "\n" << out << err;
    };
}

// A check for a row's `then`: none of these names was made.
std::function<void(const Scratch &)> nothing_at(std::vector<const char *> names)
{
    return [names](const Scratch &s) {
        for (const char *name : names)
            EXPECT_FALSE(fs::exists(fs::symlink_status(s.file(name)))) << name;
    };
}

// A check for a row's `then`: no game was played (the run's words, with
// -lwm, say each game's transport as it starts).
void no_game_played(const Scratch &s)
{
    const std::string out = read_text_file(s.capture() + "/stdout");
    EXPECT_FALSE(contains(out, "transportation started")) << out;
}

// A name of `size` bytes, "x.dat" below folders of the run's folder.
std::string name_of_size(size_t size)
{
    std::string name;
    while (size - name.size() > 257)
        name += std::string(250, 'n') + "/";
    return name + std::string(size - name.size() - 6, 'n') + "/x.dat";
}

// A check for a row's `then`: no byte of the run's words works the
// terminal (a name's control bytes are shown escaped).
void no_control_byte_said(const Scratch &s)
{
    for (const char *stream : {"/stdout", "/stderr"}) {
        const std::string text = read_text_file(s.capture() + stream);
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << stream << "\n" << text;
    }
}

// Writes `in-folder`, started (with in_folder) in the run's directory: it
// runs `before`, then the program with the row's words, for a working
// folder a directory cannot be started in (one removed, or that the shell
// enters from the run's directory).
void write_in_folder(const Scratch &s, const std::string &before)
{
    spit(s.file("in-folder"), "#!/bin/sh\n" + before + " && exec '" QUELP_PROGRAM "' \"$@\"\n");
    fs::permissions(s.file("in-folder"), fs::perms(0755));
}

// A folder of the run's directory named with control bytes (entered by an
// in-folder script), holding the sample's river and season: its path.
const char control_bytes_folder[] = "w\x1b[33mw";
std::string make_control_bytes_folder(const Scratch &s)
{
    const std::string folder = s.file(control_bytes_folder);
    fs::create_directory(folder);
    for (const char *name : {"base.dat", "tarnvale.desc"})
        fs::copy_file(s.file(name), folder + "/" + name);
    write_in_folder(s, std::string("cd '") + control_bytes_folder + "'");
    return folder;
}

// The program in the run's folder (for a row run with program_here), so
// that nothing lies beside it but what the row puts there.
void place_program(const Scratch &s)
{
    std::error_code linked;
    fs::create_hard_link(QUELP_PROGRAM, s.file("quelp1"), linked);
    if (linked)
        fs::copy_file(QUELP_PROGRAM, s.file("quelp1"));
}

// Runs one row of the failure tables in a fresh scratch directory.
void run_failure_case(const FailureCase &c)
{
    SCOPED_TRACE(c.what);
    if (c.options.as_nobody && geteuid() != 0)
        GTEST_SKIP() << "another user's files are made only by root";
    Scratch s;
    write_earlier(s, c.kept);
    fs::create_directories(s.file("ro"));
    fs::create_directories(s.file("realtime"));
    fs::permissions(s.file("ro"), fs::perms::all);
    fs::permissions(s.file("realtime"), fs::perms::all);
    for (const char *name : c.kept)
        fs::permissions(s.file(name), fs::perms(0666));
    if (c.setup)
        c.setup(s);
    std::vector<std::string> inputs_before;
    for (const char *name : c.inputs)
        inputs_before.push_back(read_text_file(s.file(name)));
    auto began = std::chrono::steady_clock::now();
    Outcome o;
    if (c.while_running) {
        Started p = start_program(s.dir(), c.words, s.capture(), s.tmp(), c.options);
        if (!c.while_running(s, p.pid)) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, nullptr, 0);
            GTEST_SKIP() << "the program cannot be traced here";
        }
        o.status = wait_program(p.pid, c.seconds);
        o.out = read_text_file(p.out_path);
        o.err = read_text_file(p.err_path);
    } else {
        o = run_in(s, c.words, c.options, c.seconds);
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    EXPECT_LT(took, c.seconds);
    EXPECT_GE(took, c.at_least_seconds);
    // A message and its place stand together on one stream.
    EXPECT_TRUE(contains(o.out, c.message) || contains(o.err, c.message))
        << c.message << "\n" << o.out << o.err;
    for (const char *name : c.kept)
        EXPECT_EQ(read_text_file(s.file(name)), earlier) << name;
    for (const char *name : c.made)
        EXPECT_TRUE(fs::is_regular_file(s.file(name))) << name;
    for (size_t i = 0; i < c.inputs.size(); ++i)
        EXPECT_EQ(read_text_file(s.file(c.inputs[i])), inputs_before[i]) << c.inputs[i];
    // No temporary is left but those the row made as an earlier run's.
    std::vector<std::string> left = leftovers({s.dir(), s.tmp()});
    left.erase(std::remove_if(left.begin(), left.end(),
                              [&](const std::string &name) {
                                  return std::any_of(c.kept.begin(), c.kept.end(),
                                                     [&](const char *k) { return s.file(k) == name; });
                              }),
               left.end());
    EXPECT_EQ(left, std::vector<std::string>{});
    if (c.then)
        c.then(s);
    // Let the scratch directory be removed.
    for (const auto &e : fs::recursive_directory_iterator(s.dir()))
        if (e.is_directory())
            fs::permissions(e.path(), fs::perms::all);
    fs::permissions(s.dir(), fs::perms::all);
}

} // namespace

namespace {

// A name for a row of a table, made of its description: letters and digits,
// every other run of characters one '_'.
std::string row_name(const std::string &what)
{
    std::string name;
    for (char c : what) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// The rows of the failure table: each a run that fails (or a save over the
// data file read, which must not) and what it must leave behind.
std::vector<FailureCase> failure_cases()
{
    RunOptions size_limit_8k;
    size_limit_8k.file_size_limit = 8000;
    RunOptions size_limit_20k;
    size_limit_20k.file_size_limit = 20000;
    RunOptions piped_stdout;
    piped_stdout.stdout_pipe = true;
    RunOptions program_here; // the program in the run's directory, started as ./quelp1
    program_here.program = "./quelp1";
    RunOptions program_here_renamed = program_here; // the same, started by another name
    program_here_renamed.started_as = "fakename";
    RunOptions in_folder; // started by the row's in-folder script (write_in_folder)
    in_folder.program = "./in-folder";
    RunOptions lock_wait_300ms; // a set waits 0.3 s for a folder another run works in
    RunOptions nobody_here = program_here; // the program in the run's folder, run as user 65534
    nobody_here.as_nobody = true;
    // The run's folder open to every user with the sticky bit (as /tmp),
    // its files root's, for a run as nobody (nobody_here).
    auto sticky_folder_for_nobody = [](const Scratch &s) {
        place_program(s);
        fs::permissions(fs::path(s.tmp()).parent_path(), fs::perms(0755));
        fs::permissions(s.tmp(), fs::perms(0777));
        fs::permissions(s.dir(), fs::perms(01777));
    };
    RunOptions nobody_here_traced = nobody_here;
    nobody_here_traced.traced = true;
    RunOptions stdout_closed;
    stdout_closed.stdout_closed = true;
    lock_wait_300ms.environment = {{"QUELP1_LOCK_WAIT_MS", "300"}};
    // Another run working in a folder, from the row's setup to its checks.
    static std::unique_ptr<OtherProcessLock> other_run;
    // A missing data file with a 300-character name: the message shows the
    // whole name and what follows it, to the end of its line.
    // Static: the rows keep pointers to their texts.
    static const std::string long_missing = "no_such_dir/" + std::string(200, 'd') + "/" + std::string(83, 'f') + ".dat";
    static const std::string long_missing_said =
        "ERROR: Unable to open data file " + long_missing + ": No such file or directory; looked in {";
    // An -o name of 256 bytes, one more than a folder of most file systems
    // takes: refused before the first game.
    static const std::string long_output = std::string(252, 'o') + ".dat";
    static const std::string long_output_said =
        "ERROR: output file {" + long_output + "} cannot be written: File name too long: run not started\n";
    // Whole -o names the system takes, but not the temporary beside them.
    static const std::string whole_4093 = name_of_size(4093), whole_4095 = name_of_size(4095);
    static const std::string whole_4093_said =
        "ERROR: output file {" + whole_4093 + "} cannot be written: File name too long: run not started\n";
    static const std::string whole_4095_said =
        "ERROR: output file {" + whole_4095 + "} cannot be written: File name too long: run not started\n";
    // Its folders, made one below the other (their whole names, with the
    // scratch folder's, are longer than the system takes).
    auto folders_of = [](const std::string &name) {
        return [name](const Scratch &s) {
            int at = open(s.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            for (size_t from = 0, slash; at >= 0 && (slash = name.find('/', from)) != std::string::npos;
                 from = slash + 1) {
                const std::string part = name.substr(from, slash - from);
                ASSERT_EQ(mkdirat(at, part.c_str(), 0777), 0) << std::strerror(errno);
                const int below = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                close(at);
                at = below;
            }
            ASSERT_GE(at, 0);
            close(at);
        };
    };
    // After the run: no game was played, and the folders go again, the
    // deepest first (too deep for the scratch folder's removal).
    auto no_game_then_no_folders_of = [](const std::string &name) {
        return [name](const Scratch &s) {
            no_game_played(s);
            std::vector<int> folders{open(s.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
            std::vector<std::string> parts;
            for (size_t from = 0, slash; (slash = name.find('/', from)) != std::string::npos; from = slash + 1) {
                parts.push_back(name.substr(from, slash - from));
                folders.push_back(openat(folders.back(), parts.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            }
            for (size_t i = parts.size(); i-- > 0;) {
                EXPECT_EQ(unlinkat(folders[i], parts[i].c_str(), AT_REMOVEDIR), 0) << std::strerror(errno);
                close(folders[i + 1]);
            }
            close(folders[0]);
        };
    };

    return {
        // File-size limit per output kind.
        {"size limit: summary.dat", {"-b", "-s"}, nullptr, {"summary.dat"}, {}, 1,
         "file size limit exceeded writing {summary.dat}", size_limit_8k},
        {"size limit: -o file", {"-b", "-s", "-o", "out.dat"}, nullptr, {"out.dat", "summary.dat"}, {}, 1,
         "file size limit exceeded writing {out.dat}", size_limit_20k},
        {"size limit: alternative output and index", {"-b", "-m"}, nullptr,
         {"first/first.out", "first/first.ind"}, {}, 1, "file size limit exceeded writing {first/first.out}", size_limit_8k},
        {"size limit: per-game summary", {"-b", "-m", "-u"}, nullptr, {"summary.alt1"}, {}, 1,
         "file size limit exceeded writing {summary.alt1}", size_limit_8k},
        // Reached by a later alternative once the first finished: the
        // first's new files were placed as it finished, the later one's
        // earlier files are kept.
        {"size limit: a later alternative's files, after the first finished", {"-b", "-m", "-u"},
         [](const Scratch &s) {
             std::string text = quick_alt("second");
             spit(s.file("second/second.alt"), text.replace(text.find("ngames 1"), 8, "ngames 20"));
         },
         {"second/second.out", "second/second.ind", "summary.alt2"},
         {"first/first.out", "first/first.ind", "summary.alt1"}, 1, "file size limit exceeded writing {",
         size_limit_20k, 20.0, {}, also_said("; run stopped, no output replaced by unfinished files\n")},
        {"size limit: real-time output", {"-b", "-i", "-s", "-f", "base.dat"}, nullptr,
         {"realtime/realtime.real"}, {}, 1, "file size limit exceeded writing {realtime/realtime.real}", size_limit_20k},
        // An -o name that is no regular file, through its links too:
        // refused with what it is before the run.
        {"/dev/full as -o", {"-b", "-s", "-o", "/dev/full"}, nullptr, {"summary.dat"}, {}, 1,
         "ERROR: output file {/dev/full} is a device, not a regular file: run not started\n", {}, 20.0, {},
         [](const Scratch &) { EXPECT_TRUE(fs::is_character_file("/dev/full")); }},
        {"/dev/null as -o", {"-b", "-s", "-o", "/dev/null"}, nullptr, {"summary.dat"}, {}, 1,
         "ERROR: output file {/dev/null} is a device, not a regular file: run not started\n", {}, 20.0, {},
         [](const Scratch &) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
        {"FIFO as -o", {"-b", "-s", "-o", "fifo.dat"},
         [](const Scratch &s) { mkfifo(s.file("fifo.dat").c_str(), 0666); }, {"summary.dat"}, {}, 1,
         "ERROR: output file {fifo.dat} is a FIFO, not a regular file: run not started\n", {}, 5.0},
        {"directory as -o", {"-b", "-s", "-o", "dir.dat"},
         [](const Scratch &s) { fs::create_directory(s.file("dir.dat")); }, {"summary.dat"}, {}, 1,
         "ERROR: output file {dir.dat} is a directory, not a regular file: run not started\n"},
        {"/proc/self/fd/1 onto a pipe as -o", {"-b", "-s", "-o", "/proc/self/fd/1"}, nullptr, {"summary.dat"}, {},
         1, "ERROR: output file {/proc/self/fd/1} is a link to a FIFO, not a regular file: run not started\n",
         piped_stdout},
        // A link such as /dev/stdout, made here: the link stays.
        {"link to the standard output onto a pipe as -o", {"-b", "-s", "-o", "stdout.lnk"},
         [](const Scratch &s) { fs::create_symlink("/proc/self/fd/1", s.file("stdout.lnk")); }, {"summary.dat"},
         {}, 1, "ERROR: output file {stdout.lnk} is a link to a FIFO, not a regular file: run not started\n",
         piped_stdout, 20.0, {},
         [](const Scratch &s) { EXPECT_TRUE(fs::is_symlink(s.file("stdout.lnk"))); }},
        // A link to a file is written at that file, and stays a link.
        {"-o a link to a file", {"-b", "-s", "-o", "link.dat"},
         [](const Scratch &s) {
             fs::create_directory(s.file("elsewhere"));
             spit(s.file("elsewhere/target.dat"), earlier);
             fs::create_symlink("elsewhere/target.dat", s.file("link.dat"));
         },
         {}, {"summary.dat"}, 0, "", {}, 20.0, {},
         [](const Scratch &s) {
             EXPECT_TRUE(fs::is_symlink(s.file("link.dat")));
             EXPECT_TRUE(contains(read_text_file(s.file("elsewhere/target.dat")), "QUELP Data File"));
         }},
        {"-o a link to a file not made yet", {"-b", "-s", "-o", "link.dat"},
         [](const Scratch &s) { fs::create_symlink("made.dat", s.file("link.dat")); }, {}, {"summary.dat"}, 0, "",
         {}, 20.0, {},
         [](const Scratch &s) {
             EXPECT_TRUE(fs::is_symlink(s.file("link.dat")));
             EXPECT_TRUE(contains(read_text_file(s.file("made.dat")), "QUELP Data File"));
         }},
        // What is written follows the name given: a control file's set at
        // that name, its parts beside it, the link there replaced and the
        // file it names not made; a data file's name a link at which leads
        // to a control file's name writes one data file there.
        {"-o a link at a control file's name", {"-b", "-s", "-o", "s2.ctrl"},
         [](const Scratch &s) { fs::create_symlink("nowhere.zz", s.file("s2.ctrl")); }, {},
         {"summary.dat", "s2.ctrl", "s2.beh", "s2.res", "s2.spill", "s2.flow", "s2.dam", "s2.rls", "s2.river",
          "s2.cnf"},
         0, "", {}, 20.0, {},
         [](const Scratch &s) {
             EXPECT_FALSE(fs::is_symlink(s.file("s2.ctrl")));
             EXPECT_TRUE(contains(read_text_file(s.file("s2.ctrl")), "include s2.beh"));
             EXPECT_FALSE(fs::exists(fs::symlink_status(s.file("nowhere.zz"))));
         }},
        {"-o a link at a data file's name to a control file's name", {"-b", "-s", "-o", "x.dat"},
         [](const Scratch &s) { fs::create_symlink("y.ctrl", s.file("x.dat")); }, {}, {"summary.dat", "y.ctrl"}, 0,
         "", {}, 20.0, {},
         [](const Scratch &s) {
             EXPECT_TRUE(fs::is_symlink(s.file("x.dat")));
             const std::string text = read_text_file(s.file("y.ctrl"));
             EXPECT_TRUE(contains(text, "QUELP Data File")) << text.substr(0, 200);
             EXPECT_FALSE(contains(text, "include y.")) << text.substr(0, 200);
             EXPECT_FALSE(fs::exists(s.file("y.beh")));
         }},
        // What a run ended at once (killed) left beside the outputs is
        // said before the games and kept: it may hold an earlier file.
        {"a temporary of summary.dat a killed run left is said and kept", {"-b", "-s"}, nullptr,
         {".summary.dat.tmpAb12Cd"},
         {"summary.dat"}, 0,
         "Warning: {.summary.dat.tmpAb12Cd} was left by a run that ended at once (killed): an unfinished "
         "{summary.dat}, or the earlier one kept while its outputs were put in place; it is left as it is\n"},
        {"a second name of an alternative's earlier output a killed run left is said and kept", {"-b", "-m"},
         nullptr, {"first/.first.out.tmp0a1B2c.old"}, {"first/first.out"}, 0,
         "Warning: {first/.first.out.tmp0a1B2c.old} was left by a run that ended at once (killed): a second name "
         "of the earlier {first/first.out}, kept while its outputs were put in place; it is left as it is\n"},
        // Another user's summary in a sticky folder: the rename over it
        // would be refused (EPERM) after every game, so the run is refused
        // before them, with the system's reason.
        {"another user's summary.dat in a sticky folder refuses the run before its games", {"-b", "-s", "-lwm"},
         sticky_folder_for_nobody, {"summary.dat"}, {}, 1,
         "ERROR: the summary {summary.dat} cannot be written: Operation not permitted: run not started\n",
         nobody_here, 20.0, {}, no_game_played},
        {"another user's -o file in a sticky folder refuses the run before its games",
         {"-b", "-s", "-lwm", "-o", "out.dat"}, sticky_folder_for_nobody, {"out.dat"}, {}, 1,
         "ERROR: output file {out.dat} cannot be written: Operation not permitted: run not started\n", nobody_here,
         20.0, {},
         [](const Scratch &s) {
             no_game_played(s);
             EXPECT_FALSE(fs::exists(s.file("summary.dat")));
         }},
        // Another user's file made at the -o name meanwhile (as the
        // summary's file is written, after the game): the -o write is
        // refused, said once with the system's reason.
        {"another user's -o file made in a sticky folder during the run is refused in its own words, once",
         {"-b", "-s", "-o", "out.dat"}, sticky_folder_for_nobody, {}, {}, 1,
         "ERROR: unable to write {out.dat}: Operation not permitted\nERROR: the run failed: output file {out.dat} "
         "not written\n",
         nobody_here_traced, 20.0, {},
         [](const Scratch &s) {
             EXPECT_EQ(read_text_file(s.file("out.dat")), earlier);
             nothing_at({"summary.dat"})(s);
             const std::string out = read_text_file(s.capture() + "/stdout");
             EXPECT_EQ(out.find("Operation not permitted"), out.rfind("Operation not permitted")) << out;
             EXPECT_FALSE(contains(out, "write error")) << out;
         },
         0.0,
         [](const Scratch &s, pid_t pid) {
             // The summary's first temporary is made by the check before
             // the game, its second by the game's write.
             return act_at_call_naming(pid, SYS_openat, 1, ".summary.dat.tmp", 2,
                                       [&s] { spit(s.file("out.dat"), earlier); });
         }},
        // Monte Carlo: an alternative that cannot run refuses the run before
        // its games; every earlier file is kept.
        {"missing year file", {"-b", "-m"},
         [](const Scratch &s) {
             spit(s.file("first/first.alt"),
                  "version 7\nalternative first\n\tuse_flow_from user_data\n\tngames 1\n"
                  "\tinput_files 2 base.dat missing.dat\nend\n");
         },
         {"first/first.out", "first/first.ind", "second/second.out", "second/second.ind"}, {}, 1,
         "alternative first failed: its earlier output files are kept", {}, 20.0, {},
         also_said("ERROR: not every alternative of the list can run: run not started\n")},
        {"name mismatch in .alt", {"-b", "-m"},
         [](const Scratch &s) { spit(s.file("first/first.alt"), quick_alt("second")); },
         {"first/first.out", "first/first.ind", "second/second.out", "second/second.ind"}, {}, 1,
         "names alternative {second}, not {first}: not loaded.", {}, 20.0, {},
         also_said("ERROR: not every alternative of the list was loaded: run not started\n")},
        {"huge game count", {"-b", "-m"},
         [](const Scratch &s) {
             spit(s.file("first/first.alt"),
                  "version 7\nalternative first\n\tuse_flow_from user_data\n\tngames 100000000\n"
                  "\tinput_files 2000000000 base.dat\nend\n");
         },
         {"first/first.out", "second/second.out"}, {}, 1, "number of games 100000000 outside 1 to 100000"},
        {"empty list of alternatives", {"-b", "-m"}, [](const Scratch &s) { spit(s.file(".quelp1-alts"), "\n"); },
         {}, {}, 1, "No alternatives listed in '.quelp1-alts'"},
        // A name's control bytes and bytes past ASCII are shown escaped:
        // the terminal shows the name, and stays as it was.
        {"a listed name with an escape sequence", {"-b", "-m"},
         [](const Scratch &s) { spit(s.file(".quelp1-alts"), "first\na\x1b[31mb\xc3\xa9\nsecond\n"); }, {"first/first.out", "second/second.out"}, {}, 1,
         "ERROR: Alternative name {a\\x1b[31mb\\xc3\\xa9} is not one word of letters, digits and . _ + - ~; "
         "skipped.\nERROR: \tLine: 2, File: {.quelp1-alts}\n"},
        // A byte-order mark some editors save before a text is no part of
        // the first name.
        {"a list beginning with a byte-order mark", {"-b", "-m"},
         [](const Scratch &s) { spit(s.file(".quelp1-alts"), "\xEF\xBB\xBF" "first\nsecond\n"); }, {},
         {"first/first.out", "second/second.out"}, 0, ""},
        // Inputs that are no data are refused quickly.
        {"FIFO as data file", {"-b", "-s", "-f", "fifo.dat"},
         [](const Scratch &s) { mkfifo(s.file("fifo.dat").c_str(), 0666); }, {"summary.dat"}, {}, 1,
         "fifo.dat}: a FIFO, not a regular file\n", {}, 5.0},
        {"FIFO as river description", {"-b", "-s", "-r", "fifo.desc"},
         [](const Scratch &s) { mkfifo(s.file("fifo.desc").c_str(), 0666); }, {"summary.dat"}, {}, 1,
         "fifo.desc: a FIFO, not a regular file\n", {}, 5.0},
        {"/dev/zero as data file", {"-b", "-s", "-f", "/dev/zero"}, nullptr, {"summary.dat"}, {}, 1,
         "could not open file {/dev/zero}: a device, not a regular file\n", {}, 5.0},
        {"directory as data file", {"-b", "-s", "-f", "dir.dat"},
         [](const Scratch &s) { fs::create_directory(s.file("dir.dat")); }, {"summary.dat"}, {}, 1,
         "dir.dat}: Is a directory\n"},
        {"directory as river description", {"-b", "-s", "-r", "dir.desc"},
         [](const Scratch &s) { fs::create_directory(s.file("dir.desc")); }, {"summary.dat"}, {}, 1,
         "dir.desc: Is a directory\n"},
        // A data file that cannot be looked at is the user's all the same:
        // never the file of that name beside the program (another season).
        {"default data file a link to nothing", {"-b", "-s"},
         [](const Scratch &s) {
             fs::remove(s.file("base.dat"));
             fs::create_symlink("nowhere.dat", s.file("base.dat"));
         },
         {"summary.dat"}, {}, 1, "ERROR: could not open file {base.dat}: No such file or directory\n", {}, 20.0, {},
         also_said("ERROR: errors in the input files: run not started\n")},
        {"binary data file", {"-b", "-s", "-f", "binary.dat"},
         [](const Scratch &s) { spit(s.file("binary.dat"), std::string("version 7\n\0\x01\x02\xff", 14)); },
         {"summary.dat"}, {}, 1, "file is not text (a zero byte): reading stopped"},
        {"empty data file", {"-b", "-s", "-f", "empty.dat"}, [](const Scratch &s) { spit(s.file("empty.dat"), ""); },
         {"summary.dat"}, {}, 1, "empty.dat is empty"},
        {"include that fails", {"-b", "-s", "-f", "inc.dat"},
         [](const Scratch &s) { spit(s.file("inc.dat"), "version 7\ninclude base.dat\ninclude nowhere.dat\n"); },
         {"summary.dat"}, {}, 1,
         "nowhere.dat}: No such file or directory\nERROR: \tLine: 3, File: {inc.dat}\n"},
        {"include of a FIFO", {"-b", "-s", "-f", "inc.dat"},
         [](const Scratch &s) {
             mkfifo(s.file("pipe.dat").c_str(), 0666);
             spit(s.file("inc.dat"), "version 7\ninclude base.dat\n\ninclude pipe.dat\n");
         },
         {"summary.dat"}, {}, 1,
         "pipe.dat}: a FIFO, not a regular file\nERROR: \tLine: 4, File: {inc.dat}\n", {}, 5.0},
        {"inf released", {"-b", "-s", "-f", "inf.dat"},
         [](const Scratch &s) {
             spit(s.file("inf.dat"), "version 7\ninclude base.dat\nrelease Chinook_1 Thistle_Hatchery 110\n"
                                     "\tnumber [0] inf\nend release (Chinook_1)\n");
         },
         {"summary.dat"}, {}, 1, "unknown command {inf}: line discarded"},
        {"overflowing number released", {"-b", "-s", "-f", "big.dat"},
         [](const Scratch &s) {
             spit(s.file("big.dat"), "version 7\ninclude base.dat\nrelease Chinook_1 Thistle_Hatchery 110\n"
                                     "\tnumber [0] 1000000000000000000000000000000000000000\n"
                                     "end release (Chinook_1)\n");
         },
         {"summary.dat"}, {}, 1, "out of range: line discarded"},
        {"negative number released", {"-b", "-s", "-f", "neg.dat"},
         [](const Scratch &s) {
             spit(s.file("neg.dat"), "version 7\ninclude base.dat\nrelease Chinook_1 Thistle_Hatchery 110\n"
                                     "\tnumber [0] -5000\nend release (Chinook_1)\n");
         },
         {"summary.dat"}, {}, 1, "negative number of fish released at Thistle Hatchery"},
        {"equation id beyond the int range", {"-b", "-s", "-f", "eqn.dat"},
         [](const Scratch &s) {
             spit(s.file("eqn.dat"), "version 7\ninclude base.dat\nspecies Chinook_1\n"
                                     "\tmigration_eqn 4294967320\nend species\n");
         },
         {"summary.dat"}, {}, 1, "Equation number must be between 0 and 54"},
        // A read that fails is an error, not the end of the file (these
        // used to run on what was read and exit 0, or call the file empty).
        // /proc/self/mem is a regular file whose first read fails.
        {"data file whose read fails", {"-b", "-s", "-f", "/proc/self/mem"}, nullptr, {"summary.dat"}, {}, 1,
         "ERROR: read error: Input/output error: reading stopped\nERROR: \tLine: 1, File: {mem}\n"},
        {"include whose read fails", {"-b", "-s", "-f", "inc.dat"},
         [](const Scratch &s) { spit(s.file("inc.dat"), "version 7\ninclude base.dat\ninclude /proc/self/mem\n"); },
         {"summary.dat"}, {}, 1,
         "ERROR: read error: Input/output error: reading stopped\nERROR: \tLine: 1, File: {mem}\n"},
        {"river description whose read fails", {"-b", "-s", "-r", "/proc/self/mem"}, nullptr, {"summary.dat"}, {},
         1, "read error: Input/output error: reading stopped\nfile /proc/self/mem line 1\n"},
        {"list of alternatives whose read fails", {"-b", "-m"},
         [](const Scratch &s) {
             fs::remove(s.file(".quelp1-alts"));
             fs::create_symlink("/proc/self/mem", s.file(".quelp1-alts"));
         },
         {"first/first.out", "first/first.ind", "second/second.out"}, {}, 1,
         "ERROR: read error: Input/output error: reading stopped\nERROR: \tLine: 1, File: {.quelp1-alts}\n"},
        // The checks before the run read the study's files too: a read of
        // them that fails stops the run, one that cannot be opened is said
        // and leaves no -o name that may be written.
        {"list of alternatives whose read fails, in a scenario", {"-b", "-s"},
         [](const Scratch &s) {
             fs::remove(s.file(".quelp1-alts"));
             fs::create_symlink("/proc/self/mem", s.file(".quelp1-alts"));
         },
         {"summary.dat"}, {}, 1,
         "ERROR: the list of alternatives {.quelp1-alts} could not be read whole: Input/output error: "
         "run not started\n"},
        {"-o with a year file of the study that cannot be opened", {"-b", "-s", "-o", "out.dat"},
         [](const Scratch &s) {
             spit(s.file("first/first.alt"), quick_alt("first", "loop.dat"));
             fs::create_symlink("loop.dat", s.file("loop.dat"));
         },
         {"summary.dat", "out.dat"}, {}, 1,
         "ERROR: output file {out.dat} cannot be checked against the files of the run that could not be read: "
         "run not started\n",
         {}, 20.0, {},
         [](const Scratch &s) {
             also_said("Warning: a data file of alternative first {loop.dat} could not be read: Too many levels of "
                       "symbolic links; the files it names are not known\n")(s);
             fs::remove(s.file("loop.dat"));
         }},
        {"alternative file whose read fails", {"-b", "-m"},
         [](const Scratch &s) {
             fs::remove(s.file("first/first.alt"));
             fs::create_symlink("/proc/self/mem", s.file("first/first.alt"));
         },
         {"first/first.out", "first/first.ind", "second/second.out", "second/second.ind"}, {}, 1,
         "ERROR: read error: Input/output error: reading stopped\nERROR: \tLine: 1, File: {mem}\n"},
        {"flow archive whose read fails", {"-b", "-m"},
         [](const Scratch &s) {
             archive_alternative(s, "/proc/self/mem");
         },
         {"arc/arc.out", "arc/arc.ind", "first/first.out", "second/second.ind"}, {}, 1,
         "ERROR: read error: Input/output error: reading stopped\nERROR: \tLine: 1, File: {/proc/self/mem}\n"},
        // Faults of an archive or an alternative name the file and line.
        {"flow archive cut short", {"-b", "-m"},
         [](const Scratch &s) {
             archive_alternative(s, "flow.archive");
             std::string text = read_text_file(s.file("flow.archive"));
             size_t at = 0;
             for (int line = 0; line < 400; ++line)
                 at = text.find('\n', at) + 1;
             spit(s.file("flow.archive"), text.substr(0, at));
         },
         {"arc/arc.out", "arc/arc.ind", "first/first.out", "second/second.ind"}, {}, 1,
         "ERROR: Flow archive file is shorter than expected\nERROR: \tLine: 400, File: {"},
        {"flow archive longer than its header says", {"-b", "-m"},
         [](const Scratch &s) {
             archive_alternative(s, "flow.archive");
             spit(s.file("flow.archive"), read_text_file(s.file("flow.archive")) + "\nY3 G1 extra\n");
         },
         {"arc/arc.out", "arc/arc.ind", "first/first.out", "second/second.ind"}, {}, 1,
         "ERROR: Found more games in archive than header claims!\nERROR: \tLine: 749, File: {"},
        {"flow archive a year longer than its header says", {"-b", "-m"},
         [](const Scratch &s) {
             archive_alternative(s, "flow.archive");
             std::string text = read_text_file(s.file("flow.archive"));
             const size_t year3 = text.find("Y3 G1 P1 LGD");
             ASSERT_NE(year3, std::string::npos);
             spit(s.file("flow.archive"), text + text.substr(year3));
         },
         {"arc/arc.out", "arc/arc.ind", "first/first.out", "second/second.ind"}, {}, 1,
         "ERROR: Found more years in archive than header claims!\nERROR: \tLine: 748, File: {"},
        // Both lines of two swapped dams are named before any game runs (a
        // game would stop at the first); the run is not started.
        {"flow archive with two dam lines swapped", {"-b", "-m"},
         [](const Scratch &s) {
             archive_alternative(s, "flow.archive");
             std::string text = read_text_file(s.file("flow.archive"));
             const std::string hrd = "Y1 G5 P2 HRD 275 0.00 0.00 87345\n";
             const std::string thd = "Y1 G5 P2 THD 420 0.00 0.00 87345\n";
             const size_t at = text.find(hrd + thd);
             ASSERT_NE(at, std::string::npos);
             spit(s.file("flow.archive"), text.replace(at, hrd.size() + thd.size(), thd + hrd));
         },
         {"arc/arc.out", "arc/arc.ind", "first/first.out", "second/second.ind"}, {}, 1,
         "ERROR: dam HRD found when THD expected.\nERROR: \tLine: 219, File: {"},
        {"alternative without games", {"-b", "-m"},
         [](const Scratch &s) {
             spit(s.file("first/first.alt"),
                  "version 7\n# no games\nalternative first\n\tuse_flow_from user_data\n\tinput_files 1 base.dat\nend\n");
         },
         {"first/first.out", "first/first.ind", "second/second.out", "second/second.ind"}, {}, 1,
         "ERROR: Alternative first has 0 games; it is not run.\nERROR: \tLine: 3, File: {first.alt}\n"},
        {"alternative naming no flow archive", {"-b", "-m"},
         [](const Scratch &s) {
             archive_alternative(s, "", "\tmulti_data 1 1 1\n");
         },
         {"arc/arc.out", "arc/arc.ind", "first/first.out", "second/second.ind"}, {}, 1,
         "ERROR: alternative arc uses flow from the archive but names no flow archive\n"
         "ERROR: \tLine: 3, File: {arc.alt}\n"},
        // Values no river has: refused at their line before any game (they
        // used to crash or hang the game).
        {"tiny transport rate", {"-b", "-s", "-f", "tiny.dat"},
         [](const Scratch &s) {
             sample_with(s, "base.dat", "tiny.dat", "transport_rate 100", "transport_rate 0.00000001");
         },
         {"summary.dat"}, {}, 1,
         "cannot carry fish the 55.7714 miles to Estuary Reach within the season: transport discarded\n"
         "ERROR: \tLine: 804, File: {tiny.dat}", {}, 10.0},
        {"headwater water_temp 3.4e38", {"-b", "-s", "-f", "hot.dat"},
         [](const Scratch &s) {
             sample_with(s, "base.dat", "hot.dat", "[224:230] 19.7",
                         "[224:230] 340000000000000000000000000000000000000");
         },
         {"summary.dat"}, {}, 1,
         "water_temp value 3.4e+38 outside -5 to 50: not taken\nERROR: \tLine: 139, File: {hot.dat}",
         {}, 10.0},
        // A triple the checks refuse names the lines of its values in the
        // file by the name that finds it from where the program started.
        {"day fge mean above the middle of its range", {"-b", "-s", "-f", "sub/bad.dat"},
         [](const Scratch &s) {
             fs::create_directories(s.file("sub"));
             sample_with(s, "base.dat", "sub/bad.dat", "day_fge_mean Chinook_0  0.55", "day_fge_mean Chinook_0  0.70");
         },
         {"summary.dat"}, {}, 1,
         "bad stochastic param daytime fge for Chinook 0 at Lowgate Dam.\n\t-->range must be low <= mean <= high\n"
         "ERROR: \tLine: 274, File: {sub/bad.dat}\nERROR: \tLine: 275, File: {sub/bad.dat}\n"
         "ERROR: \tLine: 276, File: {sub/bad.dat}\n",
         {}, 10.0},
        {"latitude 91", {"-b", "-s", "-r", "bad.desc"},
         [](const Scratch &s) {
             sample_with(s, "tarnvale.desc", "bad.desc", "latlon 40.08 -143.78", "latlon 91 -143.78");
         },
         {"summary.dat"}, {}, 1, "latitude 91 outside -90 to 90 degrees\nfile bad.desc line 40\n", {}, 10.0},
        {"latitude 2147483648", {"-b", "-s", "-r", "bad.desc"},
         [](const Scratch &s) {
             sample_with(s, "tarnvale.desc", "bad.desc", "latlon 40.08 -143.78", "latlon 2147483648 -143.78");
         },
         {"summary.dat"}, {}, 1, "latitude 2147483600 outside -90 to 90 degrees\nfile bad.desc line 40\n", {}, 10.0},
        {"width 2147483647", {"-b", "-s", "-r", "bad.desc"},
         [](const Scratch &s) { sample_with(s, "tarnvale.desc", "bad.desc", "width 3200", "width 2147483647"); },
         {"summary.dat"}, {}, 1,
         "width 2147483600 for seg Estuary Reach: must be above 0 and at most 100000 ft\nfile bad.desc line 42\n",
         {}, 10.0},
        {"river flow_min above any flow", {"-b", "-s", "-r", "bad.desc"},
         [](const Scratch &s) { sample_with(s, "tarnvale.desc", "bad.desc", "flow_min 30", "flow_min 10500"); },
         {"summary.dat"}, {}, 1,
         "flow_min 10500 for river Tarn River: must be 0 or more and at most 10000 kcfs\nfile bad.desc line 35\n",
         {}, 10.0},
        {"river description value that is no number", {"-b", "-s", "-r", "bad.desc"},
         [](const Scratch &s) { sample_with(s, "tarnvale.desc", "bad.desc", "width 3200", "width wide"); },
         {"summary.dat"}, {}, 1,
         "looking for a floating point number, found {wide}\nfile bad.desc line 42\n", {}, 10.0},
        // Limits and checks that refuse before the work is done.
        {"threefold include fan-out", {"-b", "-s", "-f", "fan.dat"},
         [](const Scratch &s) {
             for (int i = 0; i < 14; ++i) {
                 const std::string next = "include f" + std::to_string(i + 1) + ".dat\n";
                 spit(s.file("f" + std::to_string(i) + ".dat"), next + next + next);
             }
             spit(s.file("f14.dat"), "\n");
             spit(s.file("fan.dat"), "version 7\ninclude base.dat\ninclude f0.dat\n");
         },
         {"summary.dat"}, {}, 1,
         "include {f14.dat} not read: this read has already included 10000 files; its further includes "
         "are not read\nERROR: \tLine: 3, File: {f13.dat}\n", {}, 10.0},
        {"bad flow archive line", {"-b", "-m"},
         [](const Scratch &s) {
             archive_alternative(s, "flow.archive");
             std::string text = read_text_file(s.file("flow.archive"));
             size_t at = 0;
             for (int line = 1; line < 13; ++line)
                 at = text.find('\n', at) + 1;
             text.replace(at, text.find('\n', at) - at, "Y1 G1 P1 LGD nan inf 1e999 -0");
             spit(s.file("flow.archive"), text);
         },
         {"arc/arc.out", "arc/arc.ind", "first/first.out", "second/second.ind"}, {}, 1,
         "couldn't read in data for period 0, game 0, year 0.\nERROR: \tLine: 13, File: {", {}, 20.0, {},
         also_said("ERROR: not every alternative of the list can run: run not started\n")},
        // Listed last: its report comes right before the first game of the run.
        {"multi_data years differ from the archive", {"-b", "-m", "-lwm"},
         [](const Scratch &s) {
             spit(s.file(".quelp1-alts"), "first\nsecond\ntable\n");
             spit(s.file("table/table.alt"),
                  "version 7\nalternative table\n\tflow_archive_name flow.archive\n\tuse_flow_from archive\n"
                  "\tinput_files 2 base.dat base.dat\n\tmulti_data 5 2\n\t\t1 1 1 1 1\nend\n");
         },
         {"table/table.out", "table/table.ind", "first/first.out", "second/second.ind"}, {}, 1,
         "Archive # of years not the same as multi # of years in alternative table!\n"
         "ERROR: alternative table failed: its earlier output files are kept\n"
         "Outside the alternatives:\n"
         "ERROR: not every alternative of the list can run: run not started\n"},
        {"-o without a value", {"-b", "-s", "-o"}, nullptr, {"summary.dat"}, {}, 2,
         "Option -o needs a file name", {}, 5.0},
        // An -o file that is another file of the same run: refused before
        // the first game, nothing written (it used to replace that file
        // with a data file after the run, exit 0).
        {"-o over the summary", {"-b", "-s", "-o", "summary.dat"}, nullptr, {"summary.dat"}, {}, 1,
         "ERROR: output file {summary.dat} is the same file as the summary {summary.dat}: run not started\n"},
        {"-o as a hard link to the summary", {"-b", "-s", "-o", "link.dat"},
         [](const Scratch &s) { fs::create_hard_link(s.file("summary.dat"), s.file("link.dat")); },
         {"summary.dat"}, {}, 1,
         "output file {link.dat} is the same file as the summary {summary.dat}: run not started"},
        {"-o as another name of the summary not yet written", {"-b", "-s", "-o", "ro/../summary.dat"}, nullptr,
         {}, {}, 1, "output file {ro/../summary.dat} is the same file as the summary {summary.dat}"},
        {"-o over the river description", {"-b", "-s", "-r", "t2.desc", "-o", "t2.desc"},
         [](const Scratch &s) { fs::copy_file(s.file("tarnvale.desc"), s.file("t2.desc")); }, {"summary.dat"},
         {}, 1, "output file {t2.desc} is the same file as the river description {t2.desc}", {}, 20.0,
         {"t2.desc"}},
        {"-o over the output control file", {"-b", "-s", "-c", "run.dat", "-o", "run.dat"},
         [](const Scratch &s) { spit(s.file("run.dat"), "version 7\n"); }, {"summary.dat"}, {}, 1,
         "output file {run.dat} is the same file as the output control file {run.dat}", {}, 20.0, {"run.dat"}},
        {"-o .ctrl whose part file is the output control file", {"-b", "-s", "-c", "run.cnf", "-o", "run.ctrl"},
         [](const Scratch &s) { spit(s.file("run.cnf"), "version 7\n"); }, {"summary.dat", "run.beh", "run.ctrl"},
         {}, 1, "output file {run.ctrl} would write {run.cnf}, the same file as the output control file {run.cnf}",
         {}, 20.0, {"run.cnf"}},
        {"-o .ctrl whose parts' names are not one word", {"-b", "-s", "-o", "my season.ctrl"}, nullptr,
         {"summary.dat", "my season.ctrl", "my season.beh"}, {}, 1,
         "ERROR: {my season.ctrl} cannot be a control file: it would include its part {my season.beh} by a name "
         "that does not read back as one word (a control file's name may hold only letters, digits and . _ + - ~, "
         "not begin with ~, and be at most 122 characters before .ctrl): run not started\n"},
        {"-o over the list of alternatives", {"-b", "-m", "-o", ".quelp1-alts"}, nullptr,
         {"first/first.out", "second/second.ind"}, {}, 1,
         "output file {.quelp1-alts} is the same file as the list of alternatives {.quelp1-alts}", {}, 20.0,
         {".quelp1-alts"}},
        {"-o over an alternative's output", {"-b", "-m", "-o", "second/second.out"}, nullptr,
         {"first/first.out", "second/second.out"}, {}, 1,
         "output file {second/second.out} is the same file as the output of alternative second"},
        {"-o over an alternative's index", {"-b", "-m", "-o", "first/first.ind"}, nullptr,
         {"first/first.out", "first/first.ind"}, {}, 1,
         "output file {first/first.ind} is the same file as the index of alternative first"},
        {"-o over an alternative's game summaries", {"-b", "-m", "-u", "-o", "summary.alt2"}, nullptr,
         {"summary.alt2", "first/first.out"}, {}, 1,
         "output file {summary.alt2} is the same file as the game summaries of alternative second"},
        {"-o over an alternative file", {"-b", "-m", "-o", "first/first.alt"}, nullptr, {"second/second.out"}, {},
         1, "output file {first/first.alt} is the same file as the file of alternative first", {}, 20.0,
         {"first/first.alt"}},
        {"-o over a year's data file", {"-b", "-m", "-o", "base.dat"}, nullptr, {"first/first.out"}, {}, 1,
         "output file {base.dat} is the same file as a data file of alternative first {base.dat}", {}, 20.0,
         {"base.dat"}},
        {"-o over an alternative's flow archive", {"-b", "-m", "-o", "flow.archive"},
         [](const Scratch &s) { archive_alternative(s, "flow.archive"); }, {"first/first.out", "arc/arc.out"}, {},
         1, "output file {flow.archive} is the same file as the flow archive of alternative arc", {}, 20.0,
         {"flow.archive"}},
        {"-o over the real-time output", {"-b", "-i", "-s", "-f", "base.dat", "-o", "realtime/realtime.real"},
         nullptr, {"realtime/realtime.real", "realtime/realtime.out"}, {}, 1,
         "output file {realtime/realtime.real} is the same file as the real-time output"},
        // Files of the run beyond those its mode names: a folder the run
        // makes, an alternative that failed to load, a file the data file
        // includes, and one that a year's data file includes (read while
        // the run runs: the -o file is then not written).
        {"-o into the real-time folder not made yet", {"-b", "-i", "-o", "./realtime/realtime.real"},
         [](const Scratch &s) {
             fs::remove(s.file("realtime"));
             fs::copy_file(s.file("base.dat"), s.file("realtime.dat"));
         },
         {}, {}, 1,
         "ERROR: output file {./realtime/realtime.real} is the same file as the real-time output "
         "{realtime/realtime.real}: run not started\n", {}, 20.0, {"realtime.dat"},
         [](const Scratch &s) { EXPECT_FALSE(fs::exists(s.file("realtime"))); }},
        {"-o over the file of an alternative that failed to load", {"-b", "-m", "-o", "bad/bad.alt"},
         list_bad_alternative, {"first/first.out"}, {}, 1,
         "ERROR: output file {bad/bad.alt} is the same file as the file of alternative bad {bad/bad.alt}: "
         "run not started\n", {}, 20.0, {"bad/bad.alt"}},
        {"-o over the output of an alternative that failed to load", {"-b", "-m", "-o", "bad/bad.out"},
         list_bad_alternative, {"bad/bad.out", "first/first.out"}, {}, 1,
         "ERROR: output file {bad/bad.out} is the same file as the output of alternative bad {bad/bad.out}: "
         "run not started\n", {}, 20.0, {"bad/bad.alt"}},
        {"-o over a file the data file includes", {"-b", "-s", "-f", "top.dat", "-o", "base.dat"},
         [](const Scratch &s) { spit(s.file("top.dat"), "version 7\ninclude base.dat\n"); }, {"summary.dat"}, {},
         1, "ERROR: output file {base.dat} is the same file as a file the data file includes {", {}, 20.0,
         {"base.dat"}},
        // Files a year's data file or the real-time data file includes are
        // found before the first game: nothing is written.
        {"-o over a file a year's data file includes", {"-b", "-m", "-o", "inc/year.dat"},
         [](const Scratch &s) {
             fs::create_directory(s.file("inc"));
             fs::copy_file(s.file("base.dat"), s.file("inc/year.dat"));
             spit(s.file("top.dat"), "version 7\nInc inc/year.dat\n");
             spit(s.file("first/first.alt"), quick_alt("first", "top.dat"));
         },
         {"first/first.out", "second/second.out"}, {}, 1,
         "ERROR: output file {inc/year.dat} is the same file as a file a data file of alternative first includes {",
         {}, 20.0, {"inc/year.dat"}},
        {"-o over a file the real-time data file includes", {"-b", "-i", "-o", "inc/rt.dat"},
         [](const Scratch &s) {
             fs::create_directory(s.file("inc"));
             fs::copy_file(s.file("base.dat"), s.file("inc/rt.dat"));
             spit(s.file("realtime.dat"), "version 7\ninclude inc/rt.dat\n");
         },
         {"realtime/realtime.out", "realtime/realtime.ind"}, {}, 1,
         "ERROR: output file {inc/rt.dat} is the same file as a file the real-time data file includes {", {}, 20.0,
         {"inc/rt.dat", "realtime.dat"}},
        // Writing back the data file read stays a save over the file opened
        // where the model written is the model read: in a scenario, with a
        // control file's own parts, and in a real-time scenario. A Monte
        // Carlo run ends with the last game's water: a file its games read
        // is refused, also when it is the -f file.
        {"-o over the -f data file", {"-b", "-s", "-f", "base.dat", "-o", "base.dat"}, nullptr, {},
         {"summary.dat", "base.dat"}, 0, ""},
        {"-o over the -f control file and its parts", {"-b", "-s", "-f", "s.1.ctrl", "-o", "s.1.ctrl"},
         [](const Scratch &s) {
             spit(s.file("s.1.ctrl"), "version 7\ninclude s.1.beh\n");
             fs::copy_file(s.file("base.dat"), s.file("s.1.beh"));
         },
         {}, {"summary.dat", "s.1.spill", "s.1.rls"}, 0, "", {}, 20.0, {},
         [](const Scratch &s) {
             EXPECT_TRUE(contains(read_text_file(s.file("s.1.ctrl")), "include s.1.rls"));
             EXPECT_TRUE(contains(read_text_file(s.file("s.1.beh")), "QUELP Behavior File"));
         }},
        {"-o over a part the -f control file includes", {"-b", "-s", "-f", "s.1.ctrl", "-o", "s.1.beh"},
         [](const Scratch &s) {
             spit(s.file("s.1.ctrl"), "version 7\ninclude s.1.beh\n");
             fs::copy_file(s.file("base.dat"), s.file("s.1.beh"));
         },
         {"summary.dat"}, {}, 1,
         "ERROR: output file {s.1.beh} is the same file as a file the data file includes {", {}, 20.0,
         {"s.1.beh", "s.1.ctrl"}},
        {"-o over the -f real-time data file of a real-time scenario", {"-b", "-is", "-f", "realtime.dat", "-o",
         "realtime.dat"},
         [](const Scratch &s) { fs::copy_file(s.file("base.dat"), s.file("realtime.dat")); }, {},
         {"realtime/realtime.real", "realtime.dat"}, 0, ""},
        {"-o over the default real-time data file of a real-time scenario", {"-b", "-is", "-o", "realtime.dat"},
         [](const Scratch &s) { fs::copy_file(s.file("base.dat"), s.file("realtime.dat")); }, {},
         {"realtime/realtime.real", "realtime.dat"}, 0, "", {}, 20.0, {},
         [](const Scratch &s) { EXPECT_TRUE(contains(read_text_file(s.file("realtime.dat")), "QUELP Data File")); }},
        {"-o over the -f data file that the alternatives read", {"-b", "-m", "-f", "base.dat", "-o", "base.dat"},
         nullptr, {"first/first.out", "second/second.ind"}, {}, 1,
         "ERROR: output file {base.dat} is the same file as a data file of alternative first {base.dat}: "
         "run not started\n", {}, 20.0, {"base.dat"}},
        {"-o over the -f real-time data file of a real-time Monte Carlo run",
         {"-b", "-i", "-f", "realtime.dat", "-o", "realtime.dat"},
         [](const Scratch &s) { fs::copy_file(s.file("base.dat"), s.file("realtime.dat")); },
         {"realtime/realtime.out"}, {}, 1,
         "ERROR: output file {realtime.dat} is the same file as the real-time data file {realtime.dat}: "
         "run not started\n", {}, 20.0, {"realtime.dat"}},
        // The program itself, in the folder it runs from.
        {"-o over the program", {"-b", "-s", "-o", "quelp1"},
         [](const Scratch &s) {
             std::error_code linked;
             fs::create_hard_link(QUELP_PROGRAM, s.file("quelp1"), linked);
             if (linked)
                 fs::copy_file(QUELP_PROGRAM, s.file("quelp1"));
         },
         {"summary.dat"}, {}, 1, "ERROR: output file {quelp1} is the same file as the program {", program_here,
         20.0, {"quelp1"}},
        // The run's own outputs over what it reads: refused before the
        // run, both files named, nothing written.
        {"summary over the data file", {"-b", "-s", "-f", "summary.dat"},
         [](const Scratch &s) { fs::copy_file(s.file("base.dat"), s.file("summary.dat")); }, {}, {}, 1,
         "ERROR: the summary {summary.dat} is the same file as the data file {summary.dat}: run not started\n", {},
         20.0, {"summary.dat"}},
        {"an alternative's output over its year's data file", {"-b", "-m"},
         [](const Scratch &s) {
             fs::copy_file(s.file("base.dat"), s.file("first/first.out"));
             spit(s.file("first/first.alt"), quick_alt("first", "first/first.out"));
         },
         {"second/second.out", "second/second.ind"}, {}, 1,
         "ERROR: the output of alternative first {first/first.out} is the same file as a data file of alternative "
         "first {first/first.out}: run not started\n", {}, 20.0, {"first/first.out"}},
        // Runs that fail leave the -o file as it was and say so, whatever
        // made them fail; an -o whose folder cannot take it is refused
        // before the first game. A Monte Carlo run's model is never the -f
        // season: the -f file is refused as its -o whoever reads it, while
        // -o at another name is written. The program is found from the
        // running process, whatever name it was started by.
        {"-o after a run without its list of alternatives", {"-b", "-m", "-o", "mine.dat"},
         [](const Scratch &s) { fs::remove(s.file(".quelp1-alts")); }, {"mine.dat"}, {}, 1,
         "ERROR: the run failed: output file {mine.dat} not written\n", {}, 20.0, {},
         also_said("Can't open alternative run file '.quelp1-alts'")},
        {"-o after a run none of whose alternatives loaded", {"-b", "-m", "-o", "mine.dat"},
         [](const Scratch &s) {
             list_bad_alternative(s);
             spit(s.file(".quelp1-alts"), "bad\n");
         },
         {"mine.dat", "first/first.out"}, {}, 1, "ERROR: the run failed: output file {mine.dat} not written\n", {},
         20.0, {}, also_said("None of the alternatives of '.quelp1-alts' could be loaded")},
        {"-o after a run with an alternative that failed to load", {"-b", "-m", "-o", "mine.dat"},
         list_bad_alternative, {"mine.dat", "first/first.out", "second/second.ind"}, {}, 1,
         "ERROR: the run failed: output file {mine.dat} not written\n"},
        {"-o after a run with an alternative that failed", {"-b", "-m", "-o", "mine.dat"},
         [](const Scratch &s) {
             spit(s.file("first/first.alt"),
                  "version 7\nalternative first\n\tuse_flow_from user_data\n\tngames 1\n"
                  "\tinput_files 2 base.dat missing.dat\nend\n");
         },
         {"mine.dat", "first/first.out", "second/second.out"}, {}, 1,
         "ERROR: the run failed: output file {mine.dat} not written\n", {}, 20.0, {},
         also_said("alternative first failed: its earlier output files are kept")},
        {"-o after a game summary not written", {"-b", "-m", "-u", "-o", "mine.dat"},
         [](const Scratch &s) { fs::create_directory(s.file("summary.alt1")); }, {"mine.dat"}, {}, 1,
         "ERROR: the run failed: output file {mine.dat} not written\n"},
        {"-o after a real-time run without its flow archive", {"-b", "-i", "-o", "mine.dat"},
         [](const Scratch &s) {
             fs::copy_file(s.file("base.dat"), s.file("realtime.dat"));
             fs::remove(s.file("flow.archive"));
         },
         {"mine.dat"}, {}, 1, "ERROR: the run failed: output file {mine.dat} not written\n", {}, 20.0, {},
         also_said("alternative realtime failed")},
        {"-o after a real-time scenario whose output was not written", {"-b", "-is", "-f", "base.dat", "-o",
         "mine.dat"},
         [](const Scratch &s) { fs::create_directory(s.file("realtime/realtime.real")); }, {"mine.dat"}, {}, 1,
         "ERROR: the run failed: output file {mine.dat} not written\n"},
        {"-o after a scenario whose summary was not written", {"-b", "-s", "-o", "mine.dat"},
         [](const Scratch &s) { fs::create_directory(s.file("summary.dat")); }, {"mine.dat"}, {}, 1,
         "ERROR: the run failed: output file {mine.dat} not written\n", {}, 20.0, {},
         also_said("ERROR: the summary {summary.dat} is a directory, not a regular file: run not started\n")},
        {"-o a name too long for its folder", {"-b", "-s", "-o", long_output}, nullptr, {"summary.dat"}, {}, 1,
         long_output_said.c_str()},
        {"-o a whole name of 4,093 bytes", {"-b", "-s", "-lwm", "-o", whole_4093}, folders_of(whole_4093),
         {"summary.dat"}, {}, 1, whole_4093_said.c_str(), {}, 20.0, {}, no_game_then_no_folders_of(whole_4093)},
        {"-o a whole name of 4,095 bytes, Monte Carlo", {"-b", "-m", "-u", "-lwm", "-o", whole_4095},
         folders_of(whole_4095), {"summary.alt1", "first/first.out", "second/second.ind"}, {}, 1,
         whole_4095_said.c_str(), {}, 20.0, {}, no_game_then_no_folders_of(whole_4095)},
        {"-o after a river description with an error", {"-b", "-s", "-o", "mine.dat"},
         [](const Scratch &s) { std::ofstream(s.file("tarnvale.desc"), std::ios::app) << "garbage\n"; },
         {"mine.dat", "summary.dat"}, {}, 1, "ERROR: the run failed: output file {mine.dat} not written\n", {},
         20.0, {"tarnvale.desc"}, also_said("unrecognized keyword \"garbage\"\n")},
        {"-o after a data file with an error", {"-b", "-s", "-f", "bad.dat", "-o", "mine.dat"},
         [](const Scratch &s) { spit(s.file("bad.dat"), read_text_file(s.file("base.dat")) + "garbage 3\n"); },
         {"mine.dat", "summary.dat"}, {}, 1, "ERROR: the run failed: output file {mine.dat} not written\n", {},
         20.0, {"bad.dat"}, also_said("ERROR: errors in the input files: run not started\n")},
        {"-o after a summary refused over the data file", {"-b", "-s", "-f", "summary.dat", "-o", "mine.dat"},
         [](const Scratch &s) { fs::copy_file(s.file("base.dat"), s.file("summary.dat")); }, {"mine.dat"}, {}, 1,
         "ERROR: the run failed: output file {mine.dat} not written\n", {}, 20.0, {"summary.dat"},
         also_said("ERROR: the summary {summary.dat} is the same file as the data file {summary.dat}")},
        {"-o whose folder is not there", {"-b", "-m", "-o", "nodir/x.dat"}, nullptr,
         {"first/first.out", "first/first.ind", "second/second.out", "second/second.ind"}, {}, 1,
         "ERROR: output file {nodir/x.dat} cannot be written: its folder {nodir} is not there: run not started\n",
         {}, 20.0, {}, [](const Scratch &s) { EXPECT_FALSE(fs::exists(s.file("nodir"))); }},
        {"-o whose folder is a file", {"-b", "-s", "-o", "plain.dat/x.dat"},
         [](const Scratch &s) { spit(s.file("plain.dat"), earlier); }, {"summary.dat", "plain.dat"}, {}, 1,
         "ERROR: output file {plain.dat/x.dat} cannot be written: its folder {plain.dat} is not a folder: "
         "run not started\n"},
        {"-o .ctrl whose parts' folder is not there", {"-b", "-s", "-o", "gone/s.ctrl"}, nullptr,
         {"summary.dat"}, {}, 1,
         "ERROR: output file {gone/s.ctrl} would write {gone/s.", {}, 20.0, {},
         also_said("which cannot be written: its folder {gone} is not there: run not started\n")},
        {"-o over the -f data file no alternative reads", {"-b", "-m", "-f", "other.dat", "-o", "other.dat"},
         [](const Scratch &s) { spit(s.file("other.dat"), read_text_file(s.file("base.dat")) + "ufree 0.05\n"); },
         {"first/first.out", "second/second.ind"}, {}, 1,
         "ERROR: output file {other.dat} is the same file as the data file {other.dat}: run not started\n", {},
         20.0, {"other.dat"}},
        {"-o over a part of the -f control file of a Monte Carlo run", {"-b", "-m", "-f", "s.1.ctrl", "-o",
         "s.1.ctrl"},
         [](const Scratch &s) {
             spit(s.file("s.1.ctrl"), "version 7\ninclude s.1.beh\n");
             fs::copy_file(s.file("base.dat"), s.file("s.1.beh"));
         },
         {"first/first.out"}, {}, 1,
         "ERROR: output file {s.1.ctrl} is the same file as the data file {s.1.ctrl}: run not started\n", {},
         20.0, {"s.1.ctrl", "s.1.beh"},
         also_said("ERROR: output file {s.1.ctrl} would write {s.1.beh}, the same file as a file the data file "
                   "includes {")},
        {"-o at another name after a Monte Carlo run from an -f file", {"-b", "-m", "-f", "other.dat", "-o",
         "new.dat"},
         [](const Scratch &s) { spit(s.file("other.dat"), read_text_file(s.file("base.dat")) + "ufree 0.05\n"); },
         {}, {"new.dat", "first/first.out"}, 0, "", {}, 20.0, {"other.dat"}},
        {"-o over the program started by another name", {"-b", "-s", "-o", "quelp1"},
         [](const Scratch &s) {
             std::error_code linked;
             fs::create_hard_link(QUELP_PROGRAM, s.file("quelp1"), linked);
             if (linked)
                 fs::copy_file(QUELP_PROGRAM, s.file("quelp1"));
         },
         {"summary.dat"}, {}, 1, "ERROR: output file {quelp1} is the same file as the program {",
         program_here_renamed, 20.0, {"quelp1"}},
        // Files that describe one run are replaced together or not at all:
        // a control file and its parts, an alternative's output, index and
        // game summaries, the real-time run's output, index and realtime.real.
        {"size limit: a control file's dam part keeps the whole set", {"-b", "-s", "-o", "s.ctrl"}, nullptr,
         {"s.ctrl", "s.beh", "s.res", "s.spill", "s.flow", "s.dam", "s.rls", "s.river", "s.cnf", "summary.dat"}, {},
         1, "file size limit exceeded writing {s.dam}", size_limit_20k},
        // The -o file is the run's: every alternative was placed as it
        // finished.
        {"size limit: -o file of a Monte Carlo run with game summaries", {"-b", "-m", "-u", "-o", "out.dat"},
         nullptr, {"out.dat"},
         {"first/first.out", "first/first.ind", "summary.alt1", "second/second.out", "second/second.ind",
          "summary.alt2"},
         1, "file size limit exceeded writing {out.dat}", size_limit_20k},
        {"a control file's set in a folder another run works in keeps the whole set", {"-b", "-s", "-o",
         "out/s.ctrl"},
         [](const Scratch &s) { other_run = std::make_unique<OtherProcessLock>(s.file("out")); },
         {"out/s.ctrl", "out/s.beh", "out/s.res", "out/s.spill", "out/s.flow", "out/s.dam", "out/s.rls",
          "out/s.river", "out/s.cnf", "summary.dat"},
         {}, 1, "}: another quelp1 run is working in {", lock_wait_300ms, 20.0, {},
         [](const Scratch &s) {
             EXPECT_TRUE(other_run->took());
             other_run.reset();
             also_said(("another quelp1 run is working in {" + fs::canonical(s.file("out")).string() + "}\n").c_str())(s);
             // The placing refused in its own words, then the line every
             // failed -o ends with, once: the write itself did not fail.
             const std::string out = read_text_file(s.capture() + "/stdout");
             const std::string failed = "{out/s.ctrl} not written: the files at these names are kept as they were\n"
                                        "ERROR: the run failed: output file {out/s.ctrl} not written\n";
             EXPECT_TRUE(contains(out, failed)) << out;
             EXPECT_FALSE(contains(out, "write error")) << out;
             EXPECT_EQ(out.find("output file {out/s.ctrl} not written"),
                       out.rfind("output file {out/s.ctrl} not written")) << out;
         },
         0.3},
        // The alternative is the unit of a Monte Carlo run: each one's
        // files are placed as it finishes, and one that fails later, or
        // whose folder another run holds as it finishes, keeps its own
        // earlier files and takes nothing finished with it. The run's -o
        // file waits for every alternative.
        {"an alternative failing in its last year after two finished keeps only its own files and the -o file",
         {"-b", "-m", "-u", "-o", "mine.dat"}, list_late_failing_alternative,
         {"late/late.out", "late/late.ind", "summary.alt3", "mine.dat"},
         {"first/first.out", "first/first.ind", "summary.alt1", "second/second.out", "second/second.ind",
          "summary.alt2"},
         1, "ERROR: alternative late failed: its earlier output files are kept\n", {}, 20.0, {"late.dat"},
         [](const Scratch &s) {
             also_said("gives nan at Lowgate Dam on day ")(s);
             also_said("ERROR: the run failed: alternative late not written\n")(s);
             also_said("ERROR: the run failed: output file {mine.dat} not written\n")(s);
         }},
        {"another run working in an alternative's folder as it finishes keeps that alternative's files only",
         {"-b", "-m", "-u"},
         [](const Scratch &s) { other_run = std::make_unique<OtherProcessLock>(s.file("first")); },
         {"first/first.out", "first/first.ind", "summary.alt1"}, {"second/second.out", "second/second.ind",
          "summary.alt2"},
         1, "ERROR: the run failed: alternative first not written\n", lock_wait_300ms, 20.0, {},
         [](const Scratch &s) {
             EXPECT_TRUE(other_run->took());
             other_run.reset();
             also_said(("ERROR: unable to write {first/first.out}: another quelp1 run is working in {" +
                        fs::canonical(s.file("first")).string() + "}\n")
                           .c_str())(s);
             also_said("{first/first.out}, {first/first.ind} and {summary.alt1} not written: the files at these "
                       "names are kept as they were\n")(s);
         },
         0.3},
        // What stands at a folder's lock file name and keeps its lock from
        // being taken refuses the run, or keeps a set out, naming it.
        {"a folder at the lock file's name of the working folder refuses the run", {"-b", "-s", "-o", "s.ctrl"},
         [](const Scratch &s) { fs::create_directory(s.file(".quelp1.lock")); }, {"s.ctrl"}, {}, 1,
         "/.quelp1.lock} is a directory: run not started\n", {}, 20.0, {},
         [](const Scratch &s) {
             also_said(("ERROR: the lock file {" + fs::canonical(s.dir()).string() +
                        "/.quelp1.lock} is a directory: run not started\n")
                           .c_str())(s);
             EXPECT_TRUE(fs::is_directory(s.file(".quelp1.lock")));
         }},
        // What stands at a set's folder's lock file is found by the
        // writer's own look before the first game.
        {"a link at the lock file's name of a set's folder refuses the run before its games",
         {"-b", "-s", "-lwm", "-o", "out/s.ctrl"},
         [](const Scratch &s) { fs::create_symlink("elsewhere", s.file("out/.quelp1.lock")); },
         {"out/s.ctrl", "out/s.beh", "out/s.res", "out/s.spill", "out/s.flow", "out/s.dam", "out/s.rls",
          "out/s.river", "out/s.cnf", "summary.dat"},
         {}, 1, "ERROR: output file {out/s.ctrl} would write {out/s.beh}, which cannot be written: the lock file {",
         {}, 20.0, {},
         [](const Scratch &s) {
             also_said(("the lock file {" + fs::canonical(s.file("out")).string() +
                        "/.quelp1.lock} is a symbolic link: run not started\n")
                           .c_str())(s);
             no_game_played(s);
             EXPECT_TRUE(fs::is_symlink(s.file("out/.quelp1.lock")));
         }},
        {"a folder at a game summaries' name refuses the run before its games", {"-b", "-m", "-u"},
         [](const Scratch &s) { fs::create_directory(s.file("summary.alt2")); },
         {"first/first.out", "first/first.ind", "summary.alt1", "second/second.out"}, {}, 1,
         "ERROR: the game summaries of alternative second {summary.alt2} is a directory, not a regular file: run "
         "not started\n"},
        // What no write can replace at an output's name (a folder, a FIFO)
        // is found by the writer's own look before the first game.
        {"a folder at realtime.real refuses the run before its games", {"-b", "-i", "-lwm"},
         [](const Scratch &s) {
             fs::copy_file(s.file("base.dat"), s.file("realtime.dat"));
             fs::create_directory(s.file("realtime/realtime.real"));
         },
         {"realtime/realtime.out", "realtime/realtime.ind"}, {}, 1,
         "ERROR: the real-time output {realtime/realtime.real} is a directory, not a regular file: run not "
         "started\n", {}, 20.0, {"realtime.dat"},
         [](const Scratch &s) {
             EXPECT_TRUE(fs::is_directory(s.file("realtime/realtime.real")));
             no_game_played(s);
         }},
        {"a folder at an alternative's index refuses the run before its games", {"-b", "-m", "-u", "-lwm"},
         [](const Scratch &s) { fs::create_directory(s.file("second/second.ind")); },
         {"first/first.out", "first/first.ind", "summary.alt1", "second/second.out", "summary.alt2"}, {}, 1,
         "ERROR: the index of alternative second {second/second.ind} is a directory, not a regular file: run not "
         "started\n", {}, 20.0, {}, no_game_played},
        {"a link at the lock file's name of an alternative's folder refuses the run before its games",
         {"-b", "-m", "-u", "-lwm"},
         [](const Scratch &s) { fs::create_symlink("elsewhere", s.file("second/.quelp1.lock")); },
         {"first/first.out", "first/first.ind", "summary.alt1", "second/second.out", "summary.alt2"}, {}, 1,
         "ERROR: the output of alternative second {second/second.out} cannot be written: the lock file {", {}, 20.0,
         {},
         [](const Scratch &s) {
             also_said("/second/.quelp1.lock} is a symbolic link: run not started\n")(s);
             no_game_played(s);
         }},
        {"a folder at the real-time index refuses the run before its games", {"-b", "-i"},
         [](const Scratch &s) {
             fs::copy_file(s.file("base.dat"), s.file("realtime.dat"));
             fs::create_directory(s.file("realtime/realtime.ind"));
         },
         {"realtime/realtime.out", "realtime/realtime.real"}, {}, 1,
         "ERROR: the real-time output {realtime/realtime.ind} is a directory, not a regular file: run not "
         "started\n", {}, 20.0, {"realtime.dat"}},
        {"a FIFO at summary.dat refuses the run before its games", {"-b", "-s", "-lwm"},
         [](const Scratch &s) { mkfifo(s.file("summary.dat").c_str(), 0666); }, {}, {}, 1,
         "ERROR: the summary {summary.dat} is a FIFO, not a regular file: run not started\n", {}, 5.0, {},
         [](const Scratch &s) {
             EXPECT_TRUE(fs::is_fifo(s.file("summary.dat")));
             no_game_played(s);
         }},
        {"a FIFO at a game summaries' name refuses the run before its games", {"-b", "-m", "-u", "-lwm"},
         [](const Scratch &s) { mkfifo(s.file("summary.alt2").c_str(), 0666); },
         {"first/first.out", "first/first.ind", "summary.alt1"}, {}, 1,
         "ERROR: the game summaries of alternative second {summary.alt2} is a FIFO, not a regular file: run not "
         "started\n", {}, 5.0, {},
         [](const Scratch &s) {
             EXPECT_TRUE(fs::is_fifo(s.file("summary.alt2")));
             no_game_played(s);
         }},
        // A standard output closed from the start takes none of the run's
        // words: refused before anything is read or written.
        {"-o with standard output closed", {"-b", "-m", "-u", "-o", "keep.dat"}, nullptr,
         {"keep.dat", "first/first.out", "first/first.ind", "summary.alt1", "second/second.out"}, {}, 1,
         "quelp1: standard output is closed: run not started\n", stdout_closed},
        {"-o with standard output closed, scenario", {"-b", "-s", "-o", "keep.dat"}, nullptr,
         {"keep.dat", "summary.dat"}, {}, 1, "quelp1: standard output is closed: run not started\n", stdout_closed},
        // A batch run's data file, named or by default, is read or the run
        // is refused with its reason before anything is written, in every
        // mode: never a run on the built-in values.
        {"default data file neither in the folder nor beside the program", {"-b", "-s", "-o", "x.dat"},
         [](const Scratch &s) {
             place_program(s);
             fs::remove(s.file("base.dat"));
         },
         {"summary.dat"}, {}, 1,
         "ERROR: Unable to open data file base.dat: No such file or directory; looked in {", program_here, 20.0, {},
         [](const Scratch &s) {
             nothing_at({"x.dat", "base.dat"})(s);
             also_said("}\nERROR: errors in the input files: run not started\n")(s);
         }},
        {"data file named with -f not there, Monte Carlo", {"-b", "-m", "-f", "nosuch.dat", "-o", "x.dat"},
         nullptr, {"first/first.out", "first/first.ind", "second/second.out"}, {}, 1,
         "ERROR: errors in the input files: run not started\n", {}, 20.0, {}, nothing_at({"x.dat"})},
        {"data file named with -f not there, real-time Monte Carlo", {"-b", "-i", "-f", "nosuch.dat", "-o", "x.dat"},
         nullptr, {"realtime/realtime.out", "realtime/realtime.real"}, {}, 1,
         "ERROR: errors in the input files: run not started\n", {}, 20.0, {}, nothing_at({"x.dat"})},
        {"data file named with -f not there, real-time scenario", {"-b", "-is", "-f", "nosuch.dat"}, nullptr,
         {"realtime/realtime.out"}, {}, 1, "ERROR: errors in the input files: run not started\n"},
        // realtime.dat, read by a real-time run without -f: the real-time
        // alternative's folder is not made either.
        {"default real-time data file a folder, real-time Monte Carlo", {"-b", "-i", "-o", "x.dat"},
         [](const Scratch &s) {
             fs::remove_all(s.file("realtime"));
             fs::create_directory(s.file("realtime.dat"));
         },
         {}, {}, 1, "realtime.dat}: Is a directory\nERROR: Unable to open data file ", {}, 20.0, {},
         nothing_at({"x.dat", "realtime"})},
        {"default real-time data file with an error, real-time scenario", {"-b", "-is"},
         [](const Scratch &s) {
             fs::remove_all(s.file("realtime"));
             spit(s.file("realtime.dat"), "version 7\ninclude base.dat\nno_such_keyword 1\n");
         },
         {}, {}, 1, "ERROR: errors in the input files: run not started\n", {}, 20.0, {"realtime.dat"},
         nothing_at({"realtime", "summary.dat"})},
        // A working folder that cannot be told leaves no name to take:
        // never "/" in its place.
        {"working folder removed", {"-b", "-m", "-u", "-o", "x.dat"},
         [](const Scratch &s) { write_in_folder(s, "mkdir gone && cd gone && rmdir ../gone"); }, {}, {}, 1,
         "ERROR: the working folder cannot be told: No such file or directory: run not started\n", in_folder, 20.0,
         {}, also_said("ERROR: the run failed: output file {x.dat} not written\n")},
        // A name given on the command line is said with its control bytes
        // escaped, in every message, the look-up's included.
        {"data file name with control bytes", {"-b", "-s", "-f", "e\x1b[31mX/y.dat"}, nullptr, {"summary.dat"}, {}, 1,
         "ERROR: Unable to open data file e\\x1b[31mX/y.dat: No such file or directory; looked in {", {}, 20.0, {},
         no_control_byte_said},
        {"river description name with control bytes", {"-b", "-s", "-r", "e\x1b[31mX.desc"}, nullptr, {"summary.dat"},
         {}, 1, "Can't find accessible river description file e\\x1b[31mX.desc: No such file or directory; looked in {",
         {}, 20.0, {}, no_control_byte_said},
        {"-o name with control bytes", {"-b", "-s", "-o", "e\x1b[31mX/x.dat"}, nullptr, {"summary.dat"}, {}, 1,
         "ERROR: output file {e\\x1b[31mX/x.dat} cannot be written: its folder {e\\x1b[31mX} is not there: run not "
         "started\n",
         {}, 20.0, {}, no_control_byte_said},
        {"-c name with control bytes", {"-b", "-s", "-c", "e\x1b[31mX.ctrl", "-o", "x.dat"}, nullptr, {"summary.dat"}, {},
         1, "ERROR: Unable to open data file e\\x1b[31mX.ctrl: No such file or directory; looked in {", {}, 20.0, {},
         [](const Scratch &s) {
             no_control_byte_said(s);
             also_said("ERROR: the run failed: output file {x.dat} not written\n")(s);
         }},
        {"Monte Carlo run in a working folder named with control bytes", {"-b", "-m"},
         [](const Scratch &s) {
             const std::string folder = make_control_bytes_folder(s);
             spit(folder + "/.quelp1-alts", "a\n");
             fs::create_directory(folder + "/a");
             spit(folder + "/a/a.alt", "version 7\nalternative a\n\tuse_flow_from archive\n"
                                       "\tflow_archive_name nosuch.archive\n\tngames 1\n\tinput_files 1 base.dat\nend\n");
         },
         {}, {}, 1, "w\\x1b[33mw/nosuch.archive}: No such file or directory\n", in_folder, 20.0, {},
         no_control_byte_said},
        // Names in the words of the folders' locks, of a limit's signal and
        // of a failed -o write: escaped where the words are formed.
        {"lock file a folder in a working folder named with control bytes", {"-b", "-s"},
         [](const Scratch &s) { fs::create_directory(make_control_bytes_folder(s) + "/.quelp1.lock"); }, {}, {}, 1,
         "w\\x1b[33mw/.quelp1.lock} is a directory: run not started\n", in_folder, 20.0, {}, no_control_byte_said},
        {"another run working in an -o folder named with control bytes", {"-b", "-s", "-o", "e\x1b[31mX/s.ctrl"},
         [](const Scratch &s) {
             fs::create_directory(s.file("e\x1b[31mX"));
             other_run = std::make_unique<OtherProcessLock>(s.file("e\x1b[31mX"));
         },
         {"summary.dat"}, {}, 1, "e\\x1b[31mX}\n", lock_wait_300ms, 20.0, {},
         [](const Scratch &s) {
             EXPECT_TRUE(other_run->took());
             other_run.reset();
             std::string folder = fs::canonical(s.file("e\x1b[31mX")).string();
             folder.replace(folder.find('\x1b'), 1, "\\x1b");
             also_said(("another quelp1 run is working in {" + folder + "}\n").c_str())(s);
             no_control_byte_said(s);
         },
         0.3},
        {"size limit: -o file named with control bytes", {"-b", "-s", "-o", "e\x1b[31mX.dat"}, nullptr,
         {"e\x1b[31mX.dat", "summary.dat"}, {}, 1, "file size limit exceeded writing {e\\x1b[31mX.dat}",
         size_limit_20k, 20.0, {}, no_control_byte_said},
        {"data file name with control bytes after a -c file with releases",
         {"-b", "-s", "-c", "base.dat", "-f", "d\x1b[32m.dat"},
         [](const Scratch &s) { fs::copy_file(s.file("base.dat"), s.file("d\x1b[32m.dat")); }, {}, {"summary.dat"}, 0,
         "Warning: output control file {base.dat} added 5 releases: they are played with those of the data file "
         "{d\\x1b[32m.dat}\n",
         {}, 20.0, {}, no_control_byte_said},
        // Messages written whole.
        {"300-character missing data file", {"-b", "-s", "-f", long_missing}, nullptr, {"summary.dat"}, {}, 1,
         long_missing_said.c_str()},
        // A river of 10,000 segments runs: its walks need no stack as deep
        // as the river is long.
        {"10,000-segment river", {"-b", "-s", "-r", "chain.desc", "-f", "chain.dat"},
         [](const Scratch &s) { write_chain_river(s.dir(), 10000); }, {}, {"summary.dat"}, 0, "",
         {}, 240.0},
    };
}

// Each row is a test of its own, so that rows run side by side and each has
// the whole time a test may take.
class BatchGuardRows : public ::testing::TestWithParam<size_t> {};

std::string failure_row_name(const ::testing::TestParamInfo<size_t> &info)
{
    return row_name(failure_cases()[info.param].what);
}

} // namespace

TEST_P(BatchGuardRows, FailuresKeepEarlierOutputsAndExitNonZero)
{
    run_failure_case(failure_cases()[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(BatchGuard, BatchGuardRows, ::testing::Range(size_t(0), failure_cases().size()),
                         failure_row_name);

// Read-only directories per output kind: the run's own permissions bind
// it, as they would an ordinary user's, when the capabilities that let
// root write anywhere can be dropped.
TEST(BatchGuard, ReadOnlyDirectoriesKeepEarlierOutputsAndExitNonZero)
{
    if (!permission_override_can_be_dropped())
        GTEST_SKIP() << "the capabilities that override file permissions cannot be dropped here";
    RunOptions unprivileged;
    unprivileged.read_only_user = true;
    RunOptions unprivileged_in_folder = unprivileged; // started by the row's in-folder script
    unprivileged_in_folder.program = "./in-folder";
    const std::vector<FailureCase> cases = {
        // Found before the games: none is played only for its summary to
        // fail (-lm says each game's transport as it starts).
        {"read-only directory: summary.dat", {"-b", "-s", "-lwm"},
         [](const Scratch &s) { make_read_only(s.dir()); }, {"summary.dat"}, {}, 1,
         "ERROR: the summary {summary.dat} cannot be written: its folder {", unprivileged, 20.0, {},
         [](const Scratch &s) {
             const std::string out = read_text_file(s.capture() + "/stdout");
             EXPECT_TRUE(contains(out, "} cannot be written: Permission denied: run not started\n")) << out;
             EXPECT_FALSE(contains(out, "transportation started")) << out;
         }},
        // The working folder's name is said with its control bytes escaped.
        {"read-only working folder named with control bytes", {"-b", "-s"},
         [](const Scratch &s) { make_read_only(make_control_bytes_folder(s)); },
         {}, {}, 1, "w\\x1b[33mw} cannot be written: Permission denied: run not started\n", unprivileged_in_folder, 20.0,
         {}, no_control_byte_said},
        // Found before the run: nothing is written.
        {"read-only directory: -o file", {"-b", "-s", "-o", "ro/out.dat"},
         [](const Scratch &s) { make_read_only(s.file("ro")); }, {"ro/out.dat"}, {}, 1,
         "ERROR: output file {ro/out.dat} cannot be written: its folder {ro} cannot be written: Permission denied: "
         "run not started\n",
         unprivileged, 20.0, {}, [](const Scratch &s) { EXPECT_FALSE(fs::exists(s.file("summary.dat"))); }},
        // A Monte Carlo run's game summaries are written in the working
        // folder: found before the games, as a scenario's summary is.
        {"read-only directory: game summaries", {"-b", "-m", "-u", "-lwm"},
         [](const Scratch &s) { make_read_only(s.dir()); }, {"first/first.out", "second/second.out"}, {}, 1,
         "ERROR: the game summaries of alternative first {summary.alt1} cannot be written: its folder {",
         unprivileged, 20.0, {},
         [](const Scratch &s) {
             const std::string out = read_text_file(s.capture() + "/stdout");
             EXPECT_TRUE(contains(out, "} cannot be written: Permission denied: run not started\n")) << out;
             EXPECT_FALSE(contains(out, "transportation started")) << out;
             nothing_at({"summary.alt1", "summary.alt2"})(s);
         }},
        {"read-only directory: alternative", {"-b", "-m"},
         [](const Scratch &s) { make_read_only(s.file("first")); },
         {"first/first.out", "first/first.ind", "second/second.out", "second/second.ind"}, {}, 1,
         "ERROR: the output of alternative first {first/first.out} cannot be written: its folder {first} cannot be "
         "written: Permission denied: run not started\n",
         unprivileged},
        {"read-only directory: real-time output", {"-b", "-i", "-s", "-f", "base.dat"},
         [](const Scratch &s) { make_read_only(s.file("realtime")); }, {"realtime/realtime.real"}, {}, 1,
         "ERROR: the real-time output {realtime/realtime.real} cannot be written: its folder {realtime} cannot be "
         "written: Permission denied: run not started\n",
         unprivileged},
        // A year file of the study the run may not read: said, and the -o
        // name, which it might include, refused.
        {"unreadable year file of the study: -o file", {"-b", "-s", "-o", "out.dat"},
         [](const Scratch &s) {
             spit(s.file("first/first.alt"), quick_alt("first", "year.dat"));
             spit(s.file("year.dat"), "version 7\n");
             fs::permissions(s.file("year.dat"), fs::perms::none);
         },
         {"summary.dat", "out.dat"}, {}, 1,
         "Warning: a data file of alternative first {year.dat} could not be read: Permission denied; the files it "
         "names are not known\n",
         unprivileged, 20.0, {},
         also_said("ERROR: output file {out.dat} cannot be checked against the files of the run that could not be "
                   "read: run not started\n")},
    };
    for (const FailureCase &c : cases)
        run_failure_case(c);
}

namespace {

// The link to the folder of `path` that spellings_of spells it through.
std::string link_to_folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "via_top" : "via_" + path.substr(0, slash);
}

// Other spellings of `path` (a name relative to the working directory): with
// "./" before it, through a folder "x" that is not there and "..", with
// each "/" doubled, and through the link "via_<folder>" to its folder.
std::vector<std::string> spellings_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = path.substr(dir.size());
    std::string doubled = dir.empty() ? ".//" : "";
    for (char c : path)
        doubled += c == '/' ? std::string("//") : std::string(1, c);
    return {path, "./" + path, dir + "x/../" + base, doubled, link_to_folder_of(path) + "/" + base};
}

// The content of each file, or "(none)" when it is not there.
std::vector<std::string> contents(const Scratch &s, const std::vector<std::string> &names)
{
    std::vector<std::string> found;
    for (const std::string &name : names)
        found.push_back(fs::exists(s.file(name)) ? read_text_file(s.file(name)) : "(none)");
    return found;
}

} // namespace

// Every file of a run (what it reads, what it writes, an include, an
// alternative that fails to load, one the list does not name, a folder the
// run has not made yet),
// spelled as the -o name in several ways, is refused before the run, and
// every file of the run stays as it was (or not there).
namespace {

// A run whose every file must be refused as its -o name.
struct SpelledRun {
    const char *what;
    std::vector<std::string> words; // without -o
    std::function<void(const Scratch &)> setup;
    std::vector<std::string> files;
};

const std::vector<SpelledRun> &spelled_runs()
{
    static const std::vector<SpelledRun> runs = {
        {"scenario", {"-b", "-s", "-r", "river.desc", "-c", "control.dat", "-f", "top.dat"},
         [](const Scratch &s) {
             fs::copy_file(s.file("tarnvale.desc"), s.file("river.desc"));
             spit(s.file("control.dat"), "version 7\n");
             spit(s.file("top.dat"), "version 7\ninclude base.dat\n");
             write_earlier(s, {"summary.dat"});
             // A file an alternative's file includes is the study's too.
             std::ofstream(s.file("first/first.alt"), std::ios::app) << "include common.alt\n";
             spit(s.file("first/common.alt"), "# shared settings\n");
             // So is an alternative the folder holds that the list does not
             // name, with the data file of its year, as the desktop program
             // has them.
             fs::create_directory(s.file("third"));
             spit(s.file("third/third.alt"), quick_alt("third", "third_year.dat"));
             spit(s.file("third_year.dat"), "version 7\n");
         },
         {"river.desc", "control.dat", "base.dat", "summary.dat", ".quelp1-alts", "first/first.alt",
          "first/common.alt", "second/second.out", "third/third.alt", "third_year.dat", "summary.alt3"}},
        {"Monte Carlo", {"-b", "-m", "-u"},
         [](const Scratch &s) {
             fs::create_directory(s.file("arc"));
             archive_alternative(s, "flow.archive");
             list_bad_alternative(s);
             // "ghost" has no folder: nothing of it is there.
             spit(s.file(".quelp1-alts"), "first\narc\nbad\nghost\n");
             write_earlier(s, {"first/first.out", "first/first.ind", "arc/arc.out", "bad/bad.out",
                               "bad/bad.ind", "summary.alt1"});
         },
         {".quelp1-alts", "first/first.alt", "first/first.out", "first/first.ind", "summary.alt1",
          "summary.alt2", "base.dat", "flow.archive", "arc/arc.alt", "arc/arc.out", "arc/arc.ind",
          "bad/bad.alt", "bad/bad.out", "bad/bad.ind", "ghost/ghost.alt", "ghost/ghost.out", "ghost/ghost.ind"}},
        {"real-time scenario, its folder not made yet", {"-b", "-is"},
         [](const Scratch &s) { fs::copy_file(s.file("base.dat"), s.file("realtime.dat")); },
         {"realtime/realtime.real", "realtime/realtime.out", "realtime/realtime.ind",
          ".quelp1-alts", "first/first.alt"}},
        {"real-time, its folder made", {"-b", "-i"},
         [](const Scratch &s) {
             fs::copy_file(s.file("base.dat"), s.file("realtime.dat"));
             write_earlier(s, {"realtime/realtime.real", "realtime/realtime.out"});
         },
         {"realtime.dat", "flow.archive", "realtime/realtime.real", "realtime/realtime.out",
          "realtime/realtime.ind", ".quelp1-alts", "second/second.alt", "first/first.ind"}},
    };
    return runs;
}

class BatchGuardSpellings : public ::testing::TestWithParam<size_t> {};

} // namespace

TEST_P(BatchGuardSpellings, EveryFileOfTheRunIsRefusedAsTheOutputHoweverSpelled)
{
    const SpelledRun &r = spelled_runs()[GetParam()];
    Scratch s;
    r.setup(s);
    for (const std::string &name : r.files) {
        const std::string link = s.file(link_to_folder_of(name));
        if (!fs::is_symlink(link))
            fs::create_symlink(fs::path(s.file(name)).parent_path(), link);
    }
    const std::vector<std::string> before = contents(s, r.files);
    for (const std::string &name : r.files)
        for (const std::string &spelled : spellings_of(name)) {
            SCOPED_TRACE("-o " + spelled);
            std::vector<std::string> words = r.words;
            words.insert(words.end(), {"-o", spelled});
            Outcome o = run_in(s, words);
            EXPECT_EQ(o.status, 1) << o.out << o.err;
            EXPECT_TRUE(contains(o.out, "ERROR: output file {" + spelled + "}")) << o.out;
            EXPECT_TRUE(contains(o.out, ": run not started\n")) << o.out;
            EXPECT_EQ(contents(s, r.files), before);
        }
}

INSTANTIATE_TEST_SUITE_P(BatchGuard, BatchGuardSpellings, ::testing::Range(size_t(0), spelled_runs().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             return row_name(spelled_runs()[info.param].what);
                         });

// A reach the river description gives no width: the fault is said on
// standard error with the river description's other messages, not on
// standard output, and the run is refused with the summary kept.
TEST(BatchGuard, ReachWithoutAWidthIsSaidWithTheRiverDescriptionMessages)
{
    Scratch s;
    write_earlier(s, {"summary.dat"});
    sample_with(s, "tarnvale.desc", "bad.desc", "width 3200", "");
    Outcome o = run_in(s, {"-b", "-s", "-r", "bad.desc"}, {}, 10.0);
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    for (const char *said : {"missing width information for Estuary Reach\n",
                             "missing or zero width for reach Estuary Reach\n"}) {
        EXPECT_TRUE(contains(o.err, said)) << said << o.err;
        EXPECT_FALSE(contains(o.out, said)) << said << o.out;
    }
    EXPECT_TRUE(contains(o.out, "aborting run due to bad parameter values.")) << o.out;
    EXPECT_EQ(read_text_file(s.file("summary.dat")), earlier);
}

// A data file the program writes, it reads back: the sample river at the
// largest minimum flow its description accepts (the losses written reach
// minus that flow; a river's flow_max is not below its flow_min, and the
// sums over both rivers stay within their bound), written with -o and read
// back with -f.
TEST(BatchGuard, DataFileWrittenAtTheFlowBoundsReadsBack)
{
    Scratch s;
    sample_with(s, "tarnvale.desc", "tarnvale.desc.new", "flow_max 300\n    flow_min 30",
                "flow_max 9995\n    flow_min 9995");
    sample_with(s, "tarnvale.desc.new", "tarnvale.desc.new", "flow_max 120\n    flow_min 5",
                "flow_max 5\n    flow_min 5");
    fs::rename(s.file("tarnvale.desc.new"), s.file("tarnvale.desc"));
    Outcome wrote = run_in(s, {"-b", "-s", "-o", "written.dat"}, {}, 60.0);
    ASSERT_EQ(wrote.status, 0) << wrote.out << wrote.err;
    const std::string text = read_text_file(s.file("written.dat"));
    // Reaches below dams whose given flow is far below the minimum.
    EXPECT_TRUE(std::regex_search(text, std::regex("\tloss [^\n]* -99[0-9][0-9]\\.")))
        << "no loss near the bound was written";
    Outcome read = run_in(s, {"-b", "-s", "-f", "written.dat"}, {}, 60.0);
    EXPECT_EQ(read.status, 0) << read.out << read.err;
    EXPECT_FALSE(contains(read.out + read.err, "ERROR")) << read.out << read.err;
}

// A reach that narrows to nothing at its upper end plays a game with
// finite numbers.
TEST(BatchGuard, ReachOfNoUpperDepthPlaysAGame)
{
    Scratch s;
    sample_with(s, "tarnvale.desc", "tarnvale.desc.new", "upper_depth 45", "upper_depth 0");
    fs::rename(s.file("tarnvale.desc.new"), s.file("tarnvale.desc"));
    Outcome o = run_in(s, {"-b", "-s"}, {}, 60.0);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_FALSE(contains(o.out + o.err, "ERROR")) << o.out << o.err;
    const std::string summary = read_text_file(s.file("summary.dat"));
    EXPECT_FALSE(summary.empty());
    for (const char *bad : {"nan", "inf", "NaN", "Inf"})
        EXPECT_FALSE(contains(summary, bad)) << bad;
}

TEST(BatchGuard, SampleAndExamplesRunWithoutErrorOrWarning)
{
    Scratch s;
    fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", s.file("examples"), fs::copy_options::recursive);
    struct Case {
        const char *what;
        std::vector<std::string> words;
        const char *dir;
    } cases[] = {
        {"sample scenario", {"-b", "-s", "-o", "out.dat"}, ""},
        {"examples", {"-b", "-m"}, "examples"},
        {"real-time", {"-b", "-i", "-s", "-f", "base.dat"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Started p = start_program(s.file(c.dir), c.words, s.capture(), s.tmp(), {});
        int status = wait_program(p.pid, 30.0);
        std::string out = read_text_file(p.out_path), err = read_text_file(p.err_path);
        EXPECT_EQ(status, 0) << out << err;
        EXPECT_FALSE(contains(out, "ERROR")) << out;
        EXPECT_FALSE(contains(out, "Warning")) << out;
        EXPECT_EQ(err, "");
    }
}

namespace {

// Every "Survival:" figure of a summary, in percent.
std::vector<double> survivals(const std::string &summary)
{
    std::vector<double> found;
    const std::string key = "Survival:";
    for (size_t at = summary.find(key); at != std::string::npos; at = summary.find(key, at + 1))
        found.push_back(std::strtod(summary.c_str() + at + key.size(), nullptr));
    return found;
}

} // namespace

// Equations given parameters outside their display ranges in a data file
// (which widens the range, as stored files expect) on the sample river
// with variance suppressed: the run either ends with sound numbers (each
// probability kept within 0..1, each mortality rate at least 0) or fails
// with an error naming the equation, where and when, keeping the earlier
// summary. Never exit 0 with NaN, inf or a survival above 100 %.
TEST(BatchGuard, EquationsOutsideTheirRangesGiveSoundNumbersOrFail)
{
    struct Case {
        const char *what;
        const char *lines; // after "include base.dat" and "runtime_settings 1"
        int status;
        const char *message; // for a failure
    };
    const Case cases[] = {
        {"delay B flow -0.5",
         "dam Lowgate_Dam\n\tdelay_equation Chinook_1 46\n\t\tparameter 2 -0.5\n\tend\nend dam\n", 0, ""},
        {"delay B date -0.1",
         "dam Lowgate_Dam\n\tdelay_equation Chinook_1 46\n\t\tparameter 4 -0.1\n\tend\nend dam\n", 0, ""},
        {"delay A day -4",
         "dam Lowgate_Dam\n\tdelay_equation Chinook_1 46\n\t\tparameter 0 -4\n\tend\nend dam\n", 0, ""},
        {"spill 0 exp(750)",
         "dam Lowgate_Dam\n\tspill_equation Chinook_1 4\n\t\tparameter 0 30 0 50\n\t\tparameter 1 0\n"
         "\tend\nend dam\n",
         1, "ERROR: spill equation 4 of Chinook 1 gives nan at Lowgate Dam on day "},
        {"gas mortality mlow -1",
         "species Chinook_1\n\tgas_mort_eqn 34\n\t\tparameter 0 -1\n\tend\nend species\n", 0, ""},
        {"gas mortality mlow -1000",
         "species Chinook_1\n\tgas_mort_eqn 34\n\t\tparameter 0 -1000\n\tend\nend species\n", 0, ""},
        {"predator activity a -1000",
         "species Chinook_1\n\tpred_temp_response_eqn 37\n\t\tparameter 0 -1000\n\tend\nend species\n", 0, ""},
        {"predator activity b 20",
         "species Chinook_1\n\tpred_temp_response_eqn 37\n\t\tparameter 1 20\n\tend\nend species\n", 1,
         "ERROR: predator temperature response equation 37 of Chinook 1 stock Generic gives inf at "},
        {"simple mortality R0 -0.5",
         "mortality_class simple\nspecies Chinook_1\n\tsimple_mort_equation 44\n\t\tparameter 2 -0.5 -1 1\n"
         "\tend\nend species\n",
         0, ""},
        {"simple mortality A -1",
         "mortality_class simple\nspecies Chinook_1\n\tsimple_mort_equation 44\n\t\tparameter 0 -1\n"
         "\tend\nend species\n",
         1, "ERROR: simple mortality equation 44 of Chinook 1 gives inf at age 0 days\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        write_earlier(s, {"summary.dat"});
        spit(s.file("eq.dat"), std::string("version 7\ninclude base.dat\nruntime_settings 1\n") + c.lines);
        Outcome o = run_in(s, {"-b", "-s", "-f", "eq.dat"});
        EXPECT_EQ(o.status, c.status) << o.out << o.err;
        const std::string summary = read_text_file(s.file("summary.dat"));
        if (c.status != 0) {
            EXPECT_TRUE(contains(o.out + o.err, c.message)) << c.message << "\n" << o.out << o.err;
            EXPECT_EQ(summary, earlier);
            continue;
        }
        EXPECT_FALSE(contains(o.out, "ERROR")) << o.out;
        EXPECT_FALSE(contains(summary, "nan")) << summary;
        EXPECT_FALSE(contains(summary, "inf")) << summary;
        const std::vector<double> figures = survivals(summary);
        EXPECT_GT(figures.size(), 10u);
        for (double f : figures)
            EXPECT_TRUE(f >= 0.0 && f <= 100.0) << f;
    }

    // A Monte Carlo alternative whose game meets the NaN fails the run
    // after the alternative before it finished: its own earlier files are
    // kept as they were, and it is named; the one before it was placed as
    // it finished. (It runs second: equations a year file does not name
    // keep what the files read before it gave them.)
    Scratch s;
    write_earlier(s, {"first/first.out", "first/first.ind", "second/second.out", "second/second.ind"});
    spit(s.file(".quelp1-alts"), "second\nfirst\n");
    spit(s.file("eq.dat"), std::string("version 7\ninclude base.dat\nruntime_settings 1\n") + cases[3].lines);
    spit(s.file("first/first.alt"), quick_alt("first", "eq.dat"));
    Outcome o = run_in(s, {"-b", "-m"});
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_TRUE(contains(o.out, cases[3].message)) << o.out;
    EXPECT_TRUE(contains(o.out, "alternative first failed: its earlier output files are kept")) << o.out;
    EXPECT_EQ(read_text_file(s.file("first/first.out")), earlier);
    EXPECT_EQ(read_text_file(s.file("first/first.ind")), earlier);
    EXPECT_TRUE(contains(read_text_file(s.file("second/second.out")), "alternative second")) << "second.out";
    EXPECT_TRUE(contains(read_text_file(s.file("second/second.ind")), "second")) << "second.ind";
    EXPECT_TRUE(contains(o.out, "ERROR: the run failed: alternative first not written\n")) << o.out;
}

TEST(BatchGuard, NamesArePassedAsGiven)
{
    struct Case {
        const char *what;
        std::vector<std::string> words;
        const char *made;
    } cases[] = {
        {"-h inside a data file name", {"-b", "-s", "-f", "run-high.dat"}, "summary.dat"},
        {"blank inside an output name", {"-b", "-s", "-o", "my out.dat"}, "my out.dat"},
        {"batch after a log group ending in r", {"-lr", "-b", "-s"}, "summary.dat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        fs::copy_file(s.file("base.dat"), s.file("run-high.dat"));
        Outcome o = run_in(s, c.words);
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_FALSE(contains(o.out, "Usage")) << o.out;
        EXPECT_TRUE(fs::is_regular_file(s.file(c.made)));
    }
}

TEST(BatchGuard, SecondRunInTheDirectoryIsRefused)
{
    Scratch s;
    fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", s.file("examples"), fs::copy_options::recursive);
    const std::string examples = s.file("examples");
    Started first = start_program(examples, {"-b", "-m"}, s.capture(), s.tmp(), {});
    ASSERT_TRUE(wait_for_lock(first.pid));
    // Held while the second starts.
    kill(first.pid, SIGSTOP);
    ScratchDir capture2;
    Started second = start_program(examples, {"-b", "-m"}, capture2.path(), s.tmp(), {});
    EXPECT_EQ(wait_program(second.pid, 10.0), 1);
    EXPECT_TRUE(contains(read_text_file(second.out_path),
                         "another quelp1 run is working in this directory: run not started"));
    kill(first.pid, SIGCONT);
    EXPECT_EQ(wait_program(first.pid, 30.0), 0) << read_text_file(first.out_path);
    EXPECT_TRUE(fs::is_regular_file(examples + "/archive_games/archive_games.ind"));
}

// The lock a desktop run takes: a second holder is refused in this process
// as in another, and the directory is free again once the holder lets go,
// so the next run can take it.
TEST(BatchGuard, TheRunLockRefusesASecondHolderInTheSameProcessToo)
{
    ScratchDir d;
    const fs::path was = fs::current_path();
    fs::current_path(d.path());
    {
        run_directory_lock first, second;
        EXPECT_EQ(first.take(), run_directory_lock::taken);
        EXPECT_EQ(second.take(), run_directory_lock::held_elsewhere);
        EXPECT_EQ(lock_directory_for_run(second),
                  "Another quelp1 run is working in this directory: run not started.\n{" +
                      fs::current_path().string() + "}");
        first.release();
        EXPECT_EQ(second.take(), run_directory_lock::taken);
    }
    run_directory_lock after;
    EXPECT_EQ(after.take(), run_directory_lock::taken);
    fs::current_path(was);
}

// QUELP1_LOCK_WAIT_MS, the wait of a set for a folder another run works
// in: a whole number of milliseconds up to a day. Anything else is said,
// naming the variable and the value, and the default waited; a value past
// a day is said and a day waited (a longer one once overflowed the clock
// and refused at once), also one too large for a 64-bit integer.
// Empty leaves the wait as it is.
TEST(BatchGuard, TheLockWaitIsAWholeNumberOfMillisecondsUpToADay)
{
    const std::string not_whole = " is not a whole number of milliseconds: waiting 10000 ms\n";
    const std::string past = " is longer than the longest wait, one day: waiting 86400000 ms\n";
    const struct {
        const char *value;
        long long wait_ms;
        std::string said; // after "Warning: QUELP1_LOCK_WAIT_MS=" and the value
    } cases[] = {
        {"abc", 10000, not_whole},
        {"-5", 10000, not_whole},
        {"0.5", 10000, not_whole},
        {"5s", 10000, not_whole},
        {"1e3", 10000, not_whole},
        {"", 1234, ""},
        {"0", 0, ""},
        {"250", 250, ""},
        {"86400000", 86400000, ""},
        {"10000000000000", 86400000, past},
        {"99999999999999999999", 86400000, past},
        // Counted on unguarded, these wrap to zero or below: no wait.
        {"9223372036854775808", 86400000, past},
        {"18446744073709551615", 86400000, past},
        {"18446744073709551616", 86400000, past},
    };
    const auto before = placing_lock_wait();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.value + "\"");
        set_placing_lock_wait(std::chrono::milliseconds(1234));
        setenv("QUELP1_LOCK_WAIT_MS", c.value, 1);
        LogCapture log;
        read_placing_lock_wait();
        EXPECT_EQ(placing_lock_wait().count(), c.wait_ms);
        EXPECT_EQ(log.text(), c.said.empty() ? "" : "Warning: QUELP1_LOCK_WAIT_MS=" + std::string(c.value) + c.said);
    }
    unsetenv("QUELP1_LOCK_WAIT_MS");
    set_placing_lock_wait(before);
}

namespace {

// The examples in the scratch directory, with so many games of user_flows
// (the first alternative) that the run is still in it when stopped, and
// earlier outputs of that alternative. Returns the examples' directory.
std::string long_examples(const Scratch &s)
{
    fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", s.file("examples"), fs::copy_options::recursive);
    const std::string alt = s.file("examples/user_flows/user_flows.alt");
    std::string text = read_text_file(alt);
    const size_t at = text.find("ngames 4");
    if (at == std::string::npos)
        ADD_FAILURE() << "no \"ngames 4\" in " << alt;
    else
        spit(alt, text.replace(at, 8, "ngames 100000"));
    write_earlier(s, {"examples/user_flows/user_flows.out", "examples/user_flows/user_flows.ind"});
    return s.file("examples");
}

// Waits until the first alternative's temporary output exists: one that
// stays, not the temporaries the checks before the first game make and
// remove at once.
bool wait_for_temporary_output(const std::string &examples)
{
    std::vector<std::string> seen;
    int polls_alike = 0;
    for (int i = 0; i < 2500; ++i) {
        const std::vector<std::string> now = leftovers({examples});
        polls_alike = !now.empty() && now == seen ? polls_alike + 1 : 0;
        if (polls_alike == 3)
            return true;
        seen = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The run's end after an ending signal: its status, nothing left in the
// working or the temporary directory (nor the working folder's lock file),
// the earlier outputs as they were.
void expect_stopped_cleanly(const Scratch &s, const Started &p, int status, const std::string &said)
{
    EXPECT_EQ(wait_program(p.pid, 10.0), status);
    EXPECT_TRUE(contains(read_text_file(p.err_path), said)) << read_text_file(p.err_path);
    EXPECT_EQ(leftovers({s.dir(), s.tmp()}), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(fs::symlink_status(s.file("examples/.quelp1.lock"))));
    EXPECT_EQ(read_text_file(s.file("examples/user_flows/user_flows.out")), earlier);
    EXPECT_EQ(read_text_file(s.file("examples/user_flows/user_flows.ind")), earlier);
}

// Sends `signal_number` to a program started traced as it enters its
// `nth` call of the system call `call`, then lets it go. False when it
// cannot be traced here, or ends before that call.
bool signal_at_call(pid_t pid, int signal_number, long call, int nth)
{
    int raw = 0;
    if (waitpid(pid, &raw, 0) != pid || !WIFSTOPPED(raw) ||
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0)
        return false;
    int pass_on = 0;
    while (ptrace(PTRACE_SYSCALL, pid, nullptr, pass_on) == 0 && waitpid(pid, &raw, 0) == pid && WIFSTOPPED(raw)) {
        pass_on = 0;
        if (WSTOPSIG(raw) != (SIGTRAP | 0x80)) {
            pass_on = WSTOPSIG(raw);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != static_cast<__u64>(call) || --nth > 0)
            continue;
        // Pending while it is stopped; handled once it runs untraced.
        kill(pid, signal_number);
        return ptrace(PTRACE_DETACH, pid, nullptr, 0) == 0;
    }
    return false;
}

// Sends `signal_number` to a program started traced as it enters its lock of
// the working directory (its guards are in place; it has read no input and
// opened no output), then lets it go. False when it cannot be traced here.
bool signal_at_lock(pid_t pid, int signal_number)
{
    return signal_at_call(pid, signal_number, SYS_flock, 1);
}

} // namespace

// Mid-run, with the first alternative's output being written: the message
// says that the run stopped and that no output was replaced.
TEST(BatchGuard, SignalsStopTheRunAndRemoveItsTemporaryFiles)
{
    for (const EndingSignal &c : ending_signals) {
        SCOPED_TRACE(c.said);
        Scratch s;
        const std::string examples = long_examples(s);
        Started p = start_program(examples, {"-b", "-m"}, s.capture(), s.tmp(), {});
        ASSERT_TRUE(wait_for_lock(p.pid));
        ASSERT_TRUE(wait_for_temporary_output(examples));
        kill(p.pid, c.signal_number);
        expect_stopped_cleanly(s, p, c.status,
                               std::string(c.said) + "; run stopped, no output replaced by unfinished files\n");
    }
}

// Signals 32 and 33, which the C library keeps for its threads (it refuses
// a handler for them and holds neither back; a batch run starts no thread
// that would give 33 the library's own handler): sent by another process
// mid-run, they end the run at once as SIGKILL does, nothing said, its
// temporary files left, the earlier outputs kept. README's row of their
// exit statuses says so.
TEST(BatchGuard, SignalsTheCLibraryKeepsEndTheRunAtOnceAsTheReadmeSays)
{
    std::string row;
    std::istringstream readme(read_text_file(std::string(QUELP_SOURCE_DIR) + "/README.md"));
    for (std::string line; row.empty() && std::getline(readme, line);)
        if (line.rfind("| 160, 161 |", 0) == 0)
            row = line;
    EXPECT_TRUE(contains(row, "ended by signal 32 or 33")) << row;
    EXPECT_TRUE(contains(row, "ends at once, as by SIGKILL, with nothing said and its temporary files left")) << row;
    EXPECT_TRUE(contains(row, "a run started with them ignored, as GNU make starts its commands, goes on after either"))
        << row;
    // The program inherits this process's ignored signals; no handler
    // can be put over these two, so which case runs depends on how the
    // tests were started (GNU make starts its commands with both ignored).
    std::string ignored_mask;
    std::istringstream status(read_text_file("/proc/self/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0)
            ignored_mask = line.substr(7);
    const unsigned long long ignored = std::stoull(ignored_mask, nullptr, 16);
    for (const int signal_number : {32, 33}) {
        SCOPED_TRACE(signal_number);
        const bool inherited_ignored = (ignored >> (signal_number - 1)) & 1U;
        Scratch s;
        const std::string examples = long_examples(s);
        Started p = start_program(examples, {"-b", "-m"}, s.capture(), s.tmp(), {});
        ASSERT_TRUE(wait_for_lock(p.pid));
        ASSERT_TRUE(wait_for_temporary_output(examples));
        kill(p.pid, signal_number);
        if (inherited_ignored) {
            // The run, minutes long, goes on; it is ended here instead.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            int raw = 0;
            EXPECT_EQ(waitpid(p.pid, &raw, WNOHANG), 0) << "the run ended on a signal it was started with ignored";
            kill(p.pid, SIGKILL);
            waitpid(p.pid, &raw, 0);
            continue;
        }
        EXPECT_EQ(wait_program(p.pid, 10.0), 200 + signal_number); // ended by the signal itself
        EXPECT_EQ(read_text_file(p.err_path), "");
        EXPECT_FALSE(leftovers({s.dir(), s.tmp()}).empty());
        EXPECT_EQ(read_text_file(s.file("examples/user_flows/user_flows.out")), earlier);
        EXPECT_EQ(read_text_file(s.file("examples/user_flows/user_flows.ind")), earlier);
    }
}

// Before any output is being written, the message says only that the run
// stopped; the batch log made at the start goes too.
TEST(BatchGuard, ASignalBeforeAnyOutputSaysOnlyThatTheRunStopped)
{
    for (const EndingSignal &c : ending_signals) {
        SCOPED_TRACE(c.said);
        Scratch s;
        const std::string examples = long_examples(s);
        RunOptions traced;
        traced.traced = true;
        Started p = start_program(examples, {"-b", "-m"}, s.capture(), s.tmp(), traced);
        if (!signal_at_lock(p.pid, c.signal_number)) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, nullptr, 0);
            GTEST_SKIP() << "the program cannot be traced to its start here";
        }
        expect_stopped_cleanly(s, p, c.status, std::string(c.said) + "; run stopped\n");
    }
}

// A reader of the standard output that goes away mid-run (as `head` does
// after its lines): the broken pipe stops the run as the other ending
// signals do, and says so.
TEST(BatchGuard, AClosedStandardOutputStopsTheRunAndRemovesItsTemporaryFiles)
{
    Scratch s;
    const std::string examples = long_examples(s);
    int reader[2];
    ASSERT_EQ(pipe2(reader, O_CLOEXEC), 0);
    RunOptions piped;
    piped.standard_output = reader[1];
    Started p = start_program(examples, {"-b", "-m", "-lwm"}, s.capture(), s.tmp(), piped);
    close(reader[1]);
    // Read as a reader would until the output is being written.
    fcntl(reader[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    bool writing = false;
    for (int i = 0; i < 5000 && !writing; ++i) {
        while (read(reader[0], buffer, sizeof buffer) > 0) {
        }
        writing = !leftovers({examples}).empty();
        if (!writing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(writing);
    close(reader[0]);
    expect_stopped_cleanly(s, p, 141,
                           "quelp1: standard output closed (broken pipe); run stopped, "
                           "no output replaced by unfinished files\n");
}

namespace {

// The files of the set `-o out/s.ctrl` writes, in the order they are placed.
const char *const control_set[] = {"out/s.beh", "out/s.res",   "out/s.spill", "out/s.flow", "out/s.dam",
                                   "out/s.rls", "out/s.river", "out/s.cnf",   "out/s.ctrl"};

// The set after the run: each file new (written by it, whole), or each as
// it was.
void expect_control_set(const Scratch &s, bool replaced)
{
    for (const char *name : control_set) {
        const std::string text = read_text_file(s.file(name));
        if (replaced)
            EXPECT_TRUE(text != earlier && !text.empty() && text.back() == '\n') << name;
        else
            EXPECT_EQ(text, earlier) << name;
    }
}

// Temporary files in `dir`.
size_t temporaries_in(const std::string &dir)
{
    size_t n = 0;
    for (const std::string &name : names_in(dir))
        n += contains(name, ".tmp");
    return n;
}

} // namespace

// A signal ignored when the run starts (`nohup`, a shell's `trap ''`, the
// SIGINT and SIGQUIT of a script's background job) stays ignored: sent
// while the run's set of outputs is written, it goes on to place them and
// exits 0. At its default the same signal ends it as ever. The run waits
// for the output folder, which another process holds until the signal
// was sent, so the signal comes before the set is placed.
TEST(BatchGuard, ASignalTheRunIsStartedIgnoringStaysIgnored)
{
    const struct {
        const char *what;
        std::vector<int> ignored;
        int sent;
        int status;
        const char *said; // on standard error
    } cases[] = {
        {"nohup", {SIGHUP}, SIGHUP, 0, ""},
        {"trap '' USR1 ALRM HUP", {SIGUSR1, SIGALRM, SIGHUP}, SIGUSR1, 0, ""},
        {"a script's background job", {SIGINT, SIGQUIT}, SIGINT, 0, ""},
        {"SIGHUP at its default", {}, SIGHUP, 129,
         "quelp1: hung up; run stopped, no output replaced by unfinished files\n"},
        {"SIGHUP at its default, others ignored", {SIGINT, SIGQUIT}, SIGHUP, 129,
         "quelp1: hung up; run stopped, no output replaced by unfinished files\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        write_earlier(s, std::vector<const char *>(std::begin(control_set), std::end(control_set)));
        auto other_run = std::make_unique<OtherProcessLock>(s.file("out"));
        ASSERT_TRUE(other_run->took());
        RunOptions options;
        options.ignored = c.ignored;
        options.environment = {{"QUELP1_LOCK_WAIT_MS", "600000"}};
        Started p = start_program(s.dir(), {"-b", "-s", "-o", "out/s.ctrl"}, s.capture(), s.tmp(), options);
        // Every file of the set written aside: the run is at its end, or
        // waits for the folder.
        for (int i = 0; i < 20000 && temporaries_in(s.file("out")) < std::size(control_set); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(temporaries_in(s.file("out")), std::size(control_set));
        kill(p.pid, c.sent);
        other_run.reset();
        EXPECT_EQ(wait_program(p.pid, 20.0), c.status);
        const std::string said = read_text_file(p.err_path);
        EXPECT_EQ(said.substr(said.find("quelp1: ") == std::string::npos ? said.size() : said.find("quelp1: ")),
                  c.said);
        expect_control_set(s, c.status == 0);
        EXPECT_EQ(leftovers({s.dir(), s.tmp()}), std::vector<std::string>{});
    }
}

// Every signal whose default ends the process, those outside the named
// table too (the real-time ones among them), and those of a fault when
// another process sends them, sent as the fifth file of a set of nine is
// put in place, waits until the set is whole and then ends the run as the
// table's signals do: its status and words, no temporary file, no batch
// log.
TEST(BatchGuard, EverySignalThatEndsTheRunLeavesTheSetBeingPlacedWhole)
{
    for (const int signal_number : {SIGTERM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX,
                                    SIGABRT, SIGSYS, SIGTRAP, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        const SignalEnd r = end_by(signal_number);
        SCOPED_TRACE(r.said);
        Scratch s;
        write_earlier(s, std::vector<const char *>(std::begin(control_set), std::end(control_set)));
        RunOptions traced;
        traced.traced = true;
        Started p = start_program(s.dir(), {"-b", "-s", "-o", "out/s.ctrl"}, s.capture(), s.tmp(), traced);
        // The set's files swap names with the earlier ones, one call each.
        if (!signal_at_call(p.pid, signal_number, SYS_renameat2, 5)) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, nullptr, 0);
            GTEST_SKIP() << "the program cannot be traced to its fifth file here";
        }
        EXPECT_EQ(wait_program(p.pid, 20.0), r.status);
        EXPECT_TRUE(contains(read_text_file(p.err_path), r.said + "; run stopped")) << read_text_file(p.err_path);
        expect_control_set(s, true);
        EXPECT_EQ(leftovers({s.dir(), s.tmp()}), std::vector<std::string>{});
    }
}

namespace {

// The address space the program holds once it runs (its libraries mapped,
// the working directory locked), before it reads its inputs: the limits
// below are counted from there.
rlim_t starting_address_space(const Scratch &s, const std::vector<std::string> &words)
{
    // Stopped by force: its log and output go elsewhere.
    ScratchDir aside;
    Started p = start_program(s.dir(), words, aside.path(), aside.path(), {});
    rlim_t bytes = 0;
    if (wait_for_lock(p.pid)) {
        kill(p.pid, SIGSTOP);
        std::ifstream status("/proc/" + std::to_string(p.pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                bytes = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    }
    kill(p.pid, SIGKILL);
    waitpid(p.pid, nullptr, 0);
    return bytes;
}

// A river of 10,000 segments with a second release site at its mouth, and
// two one-game alternatives: "low" releases at the mouth and needs little
// memory beyond the river's, "high" releases at the top.
void write_long_river_alternatives(const Scratch &s)
{
    write_chain_river(s.dir(), 10000);
    std::ofstream(s.file("chain.desc"), std::ios::app) << "\nrelease_site Low Site\n    latlon 30.0000 -120.0000\nend\n";
    spit(s.file("low.dat"), "version 7\nmortality_class simple\n\nrelease Chinook_1 Low_Site 100\n"
                            "\tnumber [0:2] 1000\nend release\n");
    spit(s.file(".quelp1-alts"), "low\nhigh\n");
    for (const char *name : {"low", "high"}) {
        fs::create_directory(s.file(name));
        spit(s.file(std::string(name) + "/" + name + ".alt"),
             quick_alt(name, std::string(name) == "low" ? "low.dat" : "chain.dat"));
    }
}

} // namespace

// Memory that runs out (a lowered limit of the address space) while the
// river is read, or in a game, fails the run with exit status 1 and a
// message naming it, never an abort; earlier outputs stay as they were,
// and in a Monte Carlo run the alternatives that finished keep their new
// files.
TEST(BatchGuard, RunningOutOfMemoryFailsTheRunWithItsReason)
{
    if (address_sanitizer)
        GTEST_SKIP() << "the address sanitizer's shadow memory does not fit any address-space limit";
    const rlim_t MB = 1024 * 1024;
    const std::vector<std::string> scenario = {"-b", "-s", "-r", "chain.desc", "-f", "chain.dat"};
    // Where in the game memory runs out depends on the build: the game's
    // own message, that of the reach or dam model that found no room, or
    // the fatal one of the passage records.
    const std::vector<const char *> game_reasons = {
        "ERROR: out of memory in game 0: the game is not finished\n",
        "ERROR: Error allocating route tracking in reach model\n",
        "ERROR: Error allocating mem in reach_model\n",
        "in dam_model\n",
        "FATAL: No memory for output heap!\n",
        "FATAL: Out of memory!\n",
        "data ptrs for release",
    };
    struct Case {
        const char *what;
        std::vector<std::string> words;
        rlim_t above_start;             // the limit, above the starting address space
        std::vector<const char *> kept; // earlier files that must be unchanged
        std::vector<const char *> made; // files the run must write
        const char *message;            // in standard output or error
        std::vector<const char *> reasons; // one of them is given
    } cases[] = {
        // The reason comes right before the place, on standard error.
        {"reading the river", scenario, 60 * MB, {"summary.dat"}, {}, "\nfile chain.desc line ",
         {"no mem for ", "out of memory: the rest of the river description is not read\n"}},
        {"a game", scenario, 550 * MB, {"summary.dat"}, {}, "", game_reasons},
        {"a game of the second alternative", {"-b", "-m", "-r", "chain.desc"}, 550 * MB,
         {"high/high.out", "high/high.ind"}, {"low/low.out", "low/low.ind"},
         "ERROR: alternative high failed: its earlier output files are kept\n", game_reasons},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        write_long_river_alternatives(s);
        const rlim_t start = starting_address_space(s, c.words);
        ASSERT_GT(start, 0u);
        write_earlier(s, c.kept);
        RunOptions limited;
        limited.address_space_limit = start + c.above_start;
        Outcome o = run_in(s, c.words, limited, 120.0);
        EXPECT_EQ(o.status, 1) << o.out << o.err;
        EXPECT_FALSE(contains(o.err, "terminate called")) << o.err;
        EXPECT_TRUE(contains(o.out + o.err, c.message)) << c.message << "\n" << o.out << o.err;
        int reasons = 0;
        for (const char *reason : c.reasons)
            reasons += contains(o.out + o.err, reason) ? 1 : 0;
        EXPECT_GE(reasons, 1) << o.out << o.err;
        for (const char *name : c.kept)
            EXPECT_EQ(read_text_file(s.file(name)), earlier) << name;
        for (const char *name : c.made)
            EXPECT_TRUE(contains(read_text_file(s.file(name)), "alternative low")) << name;
        EXPECT_EQ(leftovers({s.dir(), s.tmp()}), std::vector<std::string>{});
    }
}

namespace {

// The address space the program holds when it locks its working directory,
// before it reads any input: it is traced to that call (flock). 0 when it
// cannot be traced here.
rlim_t address_space_before_reading(const Scratch &s, const std::vector<std::string> &words,
                                    RunOptions options)
{
    ScratchDir aside;
    options.traced = true;
    Started p = start_program(s.dir(), words, aside.path(), aside.path(), options);
    rlim_t bytes = 0;
    int raw = 0;
    if (waitpid(p.pid, &raw, 0) == p.pid && WIFSTOPPED(raw) &&
        ptrace(PTRACE_SETOPTIONS, p.pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0) {
        int signal_number = 0;
        while (ptrace(PTRACE_SYSCALL, p.pid, nullptr, signal_number) == 0 &&
               waitpid(p.pid, &raw, 0) == p.pid && WIFSTOPPED(raw)) {
            signal_number = 0;
            if (WSTOPSIG(raw) != (SIGTRAP | 0x80)) {
                signal_number = WSTOPSIG(raw);
                continue;
            }
            __ptrace_syscall_info info{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, p.pid, sizeof info, &info) <= 0 ||
                info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_flock)
                continue;
            std::ifstream status("/proc/" + std::to_string(p.pid) + "/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("VmSize:", 0) == 0)
                    bytes = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
            break;
        }
    }
    kill(p.pid, SIGKILL);
    waitpid(p.pid, nullptr, 0);
    return bytes;
}

} // namespace

// Memory that runs out at any point while the sample's inputs are read,
// and in the first games, for a scenario and a Monte Carlo run of 400
// games: the run either finishes or fails with exit status 1 and says that
// memory ran out and, once, that its -o file was not written (also where
// it ends on a fatal message), the earlier file kept; no line of a file is
// ever read as an unknown command and nothing aborts. The limits are counted from the address space the
// program holds before it reads anything, a page apart while the heap grows
// a page at a time, so that memory runs out at every step of the readers
// (the river's records, the keyword lists, each release); then, once the
// inputs are read, a few steps into the first games.
TEST(BatchGuard, MemoryRunningOutWhileReadingStopsTheReadingWithItsReason)
{
    if (address_sanitizer)
        GTEST_SKIP() << "the address sanitizer's shadow memory does not fit any address-space limit";
    const rlim_t KB = 1024;
    struct Run {
        const char *what;
        std::vector<std::string> words;
        const char *alternative; // the .alt text of the one alternative, or null
    } runs[] = {
        {"scenario", {"-b", "-s", "-o", "x.dat"}, nullptr},
        {"Monte Carlo of 400 games", {"-b", "-m", "-o", "x.dat"},
         "version 7\nalternative first\n\tuse_flow_from user_data\n\tngames 400\n"
         "\tinput_files 2 base.dat base.dat\nend\n"},
    };
    // What a reader says when memory ran out in it: the river's messages,
    // each followed by its place, and the records of its species, or the
    // rest of a file not read.
    const std::regex reading("\nfile .* line [0-9]+\n|species named in|is not read\n|no rls seg mem");
    for (const Run &r : runs) {
        Scratch s;
        if (r.alternative != nullptr) {
            spit(s.file(".quelp1-alts"), "first\n");
            spit(s.file("first/first.alt"), r.alternative);
        }
        RunOptions limited;
        limited.page_heap = true;
        const rlim_t start = address_space_before_reading(s, r.words, limited);
        if (start == 0)
            GTEST_SKIP() << "the program cannot be traced to its start here";
        auto run_at = [&](rlim_t above) {
            SCOPED_TRACE(std::string(r.what) + ", limit " + std::to_string(above / KB) +
                         " KB above the start");
            limited.address_space_limit = start + above;
            write_earlier(s, {"x.dat"});
            Outcome o = run_in(s, r.words, limited, 120.0);
            const std::string all = o.out + o.err;
            EXPECT_TRUE(o.status == 0 || o.status == 1) << o.status << "\n" << all;
            EXPECT_FALSE(contains(all, "unknown command")) << all;
            EXPECT_FALSE(contains(all, "terminate called")) << all;
            if (o.status == 1) {
                EXPECT_TRUE(std::regex_search(all, std::regex("memory|allocat|no mem|seg mem"))) << all;
                const std::string not_written = "ERROR: the run failed: output file {x.dat} not written\n";
                const size_t first = o.out.find(not_written);
                EXPECT_TRUE(first != std::string::npos && o.out.find(not_written, first + 1) == std::string::npos)
                    << all;
                EXPECT_EQ(read_text_file(s.file("x.dat")), earlier);
            }
            return o;
        };
        // 32 KB at a time up to the first limit at which memory runs out
        // in the data file or past the readers (a step of 32 KB may leap
        // over the data file's reading, as the program's layout goes),
        // then a page at a time from the limit before it until the run
        // gets past the readers.
        const std::string data_file_stopped = "the rest of the data file is not read\n";
        rlim_t above = 0, before_data_file = 0;
        for (; above <= 8192 * KB; above += 32 * KB) {
            Outcome o = run_at(above);
            const std::string all = o.out + o.err;
            if (o.status == 0 || contains(all, data_file_stopped) || !std::regex_search(all, reading))
                break;
            before_data_file = above;
        }
        bool data_file_reached = false;
        for (above = before_data_file + 4 * KB; above <= before_data_file + 8192 * KB; above += 4 * KB) {
            Outcome o = run_at(above);
            const std::string all = o.out + o.err;
            const bool in_data_file = contains(all, data_file_stopped);
            data_file_reached |= in_data_file;
            if (o.status == 0 || (data_file_reached && !in_data_file && !std::regex_search(all, reading)))
                break;
        }
        // The keyword lists and the releases of the data file are among
        // the readers' allocations that failed.
        EXPECT_TRUE(data_file_reached) << r.what;
        for (rlim_t kb : {32, 512, 1024, 2048, 3072})
            run_at(above + kb * KB);
    }
}

// A fatal message ends a batch run: its batch log and its temporary output
// files are removed first.
TEST(BatchGuardDeathTest, FatalMessageRemovesTheLogAndTemporaries)
{
    ScratchDir d;
    const std::string tmp = d.path();
    EXPECT_EXIT(
        {
            setenv("TMPDIR", tmp.c_str(), 1);
            install_batch_guards(create_log_file());
            safe_output out;
            if (!out.open(tmp + "/out.dat"))
                std::exit(3);
            log_msg(L_FATAL, "stopping here\n");
        },
        ::testing::ExitedWithCode(1), "FATAL: stopping here");
    EXPECT_EQ(leftovers({tmp}), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(tmp));
}

// A fatal message (memory that ran out where no failure can be returned)
// ends a run that was to write an -o file: the end says it was not
// written, after the fatal message, as a run that fails otherwise does;
// once the file's fate was said, nothing more. Standard output, where a
// batch run's errors go, is sent to the death test's standard error here.
TEST(BatchGuardDeathTest, AFatalEndSaysTheOutputFileWasNotWritten)
{
    const struct {
        const char *what;
        bool said_before;
        const char *said; // the end of standard error
    } cases[] = {
        {"the -o file named", false,
         "FATAL: no room\nERROR: the run failed: output file \\{my season\\.dat\\} not written\n$"},
        {"its fate said before", true, "FATAL: no room\n$"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                install_batch_guards(nullptr);
                set_output_unwritten_at_fatal("my season.dat");
                if (c.said_before)
                    set_output_unwritten_at_fatal(nullptr);
                log_msg(L_FATAL, "no room\n");
            },
            ::testing::ExitedWithCode(1), c.said);
    }
}

namespace {

// The ways an earlier file is kept while its set is placed (swapped; no
// swap but linked; neither, renamed aside), each with the set placed whole
// and with its last member failing, so that the set is put back; and a
// fatal message in place of the signal, also one that is removing the
// temporaries when the set begins.
struct EndWhilePlacing {
    const char *what;
    int swap_fails, link_fails;
    bool last_fails;
    bool fatal = false; // a fatal message on the other thread, not SIGTERM
    bool begun_while_removing = false; // the set begins as the fatal message's removal does
    int signal_number = SIGTERM; // the signal taken, when no fatal message
    bool sent = false; // sent by another process (else by this one)
};

const EndWhilePlacing ends_while_placing[] = {
    {"swapped, all placed", 0, 0, false},
    {"swapped, put back", 0, 0, true},
    {"linked, all placed", EINVAL, 0, false},
    {"linked, put back", EINVAL, 0, true},
    {"renamed aside, all placed", EINVAL, EPERM, false},
    {"renamed aside, put back", EINVAL, EPERM, true},
    {"swapped, a fatal message", 0, 0, false, true},
    {"renamed aside, a fatal message", EINVAL, EPERM, false, true},
    {"swapped, begun as a fatal message removes", 0, 0, false, true, true},
    {"renamed aside, begun as a fatal message removes", EINVAL, EPERM, false, true, true},
    // Signals outside the named table wait the same way.
    {"swapped, all placed, SIGPROF", 0, 0, false, false, false, SIGPROF},
    {"renamed aside, put back, SIGIO", EINVAL, EPERM, true, false, false, SIGIO},
    {"swapped, all placed, a real-time signal", 0, 0, false, false, false, SIGRTMIN + 2},
    {"linked, put back, the last real-time signal", EINVAL, 0, true, false, false, SIGRTMAX},
    // A fault's signal, when another process sends it.
    {"swapped, all placed, SIGSEGV sent", 0, 0, false, false, false, SIGSEGV, true},
    {"renamed aside, put back, SIGABRT sent", EINVAL, EPERM, true, false, false, SIGABRT, true},
    {"linked, all placed, SIGILL sent", EINVAL, 0, false, false, false, SIGILL, true},
};

// Every signal of the tables but a fault's is held back on the thread
// placing a set (a fault's is deferred by its handler).
bool every_ending_signal_held_back_here()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (const EndingSignal &row : ending_signals)
        if (sigismember(&mask, row.signal_number) != 1)
            return false;
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        if (sigismember(&mask, number) != 1)
            return false;
    return true;
}

const char *const set_placed[] = {"alt.out", "alt.ind", "summary.alt"}; // in the order placed

// In the batch guards' process: places the set in `dir`, and right after
// the first output is in place has SIGTERM (or the row's signal) taken by
// another thread (one that does not hold it back) and waits until that
// thread's handler has returned, or the process ended (every placing
// holding back the ending signals: else exit 7); or has another thread log a fatal
// message and gives it time to end the program. Never returns: the signal
// or the fatal message ends it. With `begun_while_removing`, the fatal
// message comes first, and the set begins as it removes the first
// temporary, which it holds off a while for the first output to be placed.
[[noreturn]] void place_set_ended_on_another_thread(const std::string &dir, const EndWhilePlacing &row)
{
    install_batch_guards(nullptr);
    SignalTakingThread other;
    std::atomic<bool> &handled = other.handled;
    placing_calls::swap_fails = row.swap_fails;
    placing_calls::link_fails = row.link_fails;
    std::atomic<bool> removing{false}, placed{false};
    placing_calls::before_removed = [&](const char *name) {
        if (!row.begun_while_removing || removing || std::string(name).compare(0, dir.size(), dir) != 0)
            return;
        removing = true;
        for (int i = 0; i < 200 && !placed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    placing_calls::after_placed = [&](const char *to) {
        placed = true;
        if (!every_ending_signal_held_back_here())
            std::_Exit(7);
        if (row.begun_while_removing || std::string(to) != dir + "/" + set_placed[0] || handled)
            return;
        if (row.fatal) {
            handled = true;
            std::thread([] { log_msg(L_FATAL, "stopping here\n"); }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return;
        }
        other.take(row.signal_number, row.sent);
    };
    std::vector<std::unique_ptr<safe_output>> outputs;
    std::vector<safe_output *> set;
    for (const char *name : set_placed) {
        outputs.push_back(std::make_unique<safe_output>());
        if (!outputs.back()->open(dir + "/" + name))
            std::_Exit(3);
        std::fputs((std::string("new ") + name + "\n").c_str(), outputs.back()->stream());
        set.push_back(outputs.back().get());
    }
    if (row.begun_while_removing) {
        std::thread([] { log_msg(L_FATAL, "stopping here\n"); }).detach();
        for (int i = 0; i < 5000 && !removing; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        (void)safe_output::commit_set(set); // waits for the end, or is cut by it
        for (;;)
            ::pause();
    }
    if (row.last_fails)
        placing_calls::fails_onto = std::string("/") + set_placed[2];
    if (safe_output::commit_set(set) == row.last_fails)
        std::_Exit(4);
    if (row.fatal)
        for (;;) ::pause(); // the fatal message's thread ends the program
    std::_Exit(handled ? 5 : 6); // the signal was lost
}

} // namespace

// An ending signal taken by another thread (the desktop program's Qt
// threads, a run thread's peers) while a set of outputs is placed, right
// after the first is in place: the set ends whole, all placed or all put
// back with every earlier file as it was, and then the program ends with
// the signal's status and words, leaving no temporary and no second name
// of an earlier file. A fatal message on another thread waits for the set
// the same way, and a set that would begin while it removes the
// temporaries is not begun: its earlier files stay, none removed.
TEST(BatchGuardDeathTest, AnEndOnAnotherThreadWhileASetIsPlacedLeavesItWhole)
{
    for (const EndWhilePlacing &row : ends_while_placing) {
        SCOPED_TRACE(row.what);
        ScratchDir d;
        std::vector<std::string> earlier;
        for (const char *name : set_placed) {
            std::string bytes = std::string("earlier ") + name + "\n";
            for (int b = 0; b < 256; ++b)
                bytes += char(b);
            spit(d.file(name), bytes);
            earlier.push_back(bytes);
        }
        const SignalEnd end = end_by(row.signal_number);
        EXPECT_EXIT(place_set_ended_on_another_thread(d.path(), row),
                    ::testing::ExitedWithCode(row.fatal ? 1 : end.status),
                    ::testing::HasSubstr(row.fatal ? "FATAL: stopping here" : end.said + "; run stopped\n"));
        const bool kept = row.last_fails || row.begun_while_removing;
        for (size_t i = 0; i < std::size(set_placed); ++i)
            EXPECT_EQ(read_text_file(d.file(set_placed[i])), kept ? earlier[i] : std::string("new ") + set_placed[i] + "\n")
                << set_placed[i];
        std::vector<std::string> left;
        for (const auto &entry : fs::directory_iterator(d.path()))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"alt.ind", "alt.out", "summary.alt"}));
    }
}

// An ending signal taken by another thread right after an output's
// temporary file is made, before it is noted for removal: the signal waits
// until it is noted, and the program ends leaving no temporary beside the
// earlier file.
TEST(BatchGuardDeathTest, AnEndOnAnotherThreadWhileAnOutputIsMadeLeavesNoTemporary)
{
    ScratchDir d;
    spit(d.file("alt.out"), "earlier\n");
    const std::string dir = d.path();
    EXPECT_EXIT(
        {
            install_batch_guards(nullptr);
            SignalTakingThread other;
            placing_calls::after_made = [&](const char *name) {
                if (std::string(name).compare(0, dir.size(), dir) == 0 && !other.handled)
                    other.take(SIGTERM);
            };
            safe_output out;
            if (!out.open(dir + "/alt.out"))
                std::_Exit(3);
            for (;;)
                ::pause(); // the signal, raised again once the file is noted, ends it
        },
        ::testing::ExitedWithCode(143), "quelp1: terminated");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"alt.out"});
    EXPECT_EQ(read_text_file(d.file("alt.out")), "earlier\n");
}

// A fault of the program's own (a write where nothing may be written, a
// trap, its own abort), also while a set is placed on its thread, is no
// signal sent by another process: it ends the program by the default
// action, or by the handler the signal had (the address sanitizer's, for
// a write), never as an ending signal with its words.
TEST(BatchGuardDeathTest, AFaultOfTheProgramsOwnKeepsItsDefaultOrTheSanitizersHandler)
{
    enum fault_kind { write_refused, trap, own_abort };
    const struct {
        const char *what;
        fault_kind kind;
        int signal_number;
        bool inside_a_scope; // while a step that must end whole runs
        bool sanitizers;     // the address sanitizer's handler reports it
    } cases[] = {
        {"a write to a page that may not be written", write_refused, SIGSEGV, false, true},
        {"a write while a set is placed", write_refused, SIGSEGV, true, true},
        {"a trap", trap, SIGILL, false, false},
        {"its own abort()", own_abort, SIGABRT, false, false},
        {"its own abort() while a set is placed", own_abort, SIGABRT, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto fault = [&c] {
            const struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            install_batch_guards(nullptr);
            std::unique_ptr<ending_signals_held> held(c.inside_a_scope ? new ending_signals_held : nullptr);
            switch (c.kind) {
            case write_refused: {
                void *page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                *static_cast<volatile int *>(page) = 1;
                break;
            }
            case trap:
                __builtin_trap();
            case own_abort:
                std::abort();
            }
            std::_Exit(3);
        };
        // The sanitizer's report ends the program with status 1, or by
        // SIGABRT where ASAN_OPTIONS asks abort_on_error (as make test does).
        const auto sanitizer_end = [](int status) {
            return (WIFEXITED(status) && WEXITSTATUS(status) == 1) ||
                   (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
        };
        if (address_sanitizer && c.sanitizers)
            EXPECT_EXIT(fault(), sanitizer_end, "AddressSanitizer: SEGV");
        else
            EXPECT_EXIT(fault(), ::testing::KilledBySignal(c.signal_number), ::testing::Not(::testing::HasSubstr("quelp1:")));
    }
}

// The program's own abort() under the bench's fixed-seed library, which
// replaces getpid() so that runs draw the same numbers: still a fault of
// its own, ended by the default action without words, never said as an
// abort "sent by another process". The child is started anew with the
// library preloaded, named without a folder (LD_PRELOAD splits its list at
// blanks) and found through LD_LIBRARY_PATH.
TEST(BatchGuardDeathTest, ItsOwnAbortStaysItsOwnUnderALibraryThatReplacesTheProcessId)
{
    // Each variable changed, with its value before (none: it was unset).
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> kept;
    const auto add_to = [&kept](const char *name, const std::string &value, const char *separator) {
        const char *was = std::getenv(name);
        kept.emplace_back(name, was != nullptr ? std::make_unique<std::string>(was) : nullptr);
        const std::string now = was != nullptr && *was != '\0' ? value + separator + was : value;
        setenv(name, now.c_str(), 1);
    };
    add_to("LD_LIBRARY_PATH", QUELP_FIXED_SEED_DIR, ":");
    add_to("LD_PRELOAD", QUELP_FIXED_SEED_NAME, " ");
    // The address sanitizer's runtime would refuse to come after it.
    add_to("ASAN_OPTIONS", "verify_asan_link_order=0", ":");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto own_abort = [] {
        if (getpid() != 4242)
            std::_Exit(5); // the library is not in
        const struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        install_batch_guards(nullptr);
        std::abort();
    };
    EXPECT_EXIT(own_abort(), ::testing::KilledBySignal(SIGABRT), ::testing::Not(::testing::HasSubstr("quelp1:")));
    for (const auto &[name, was] : kept) {
        if (was != nullptr)
            setenv(name.c_str(), was->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

// A second ending signal that comes while the first's handler ends the
// program (here as it removes a temporary output) waits: the program ends
// with the first's status and words. One let in would find the end taken
// and wait for it, on the thread that was to end the program; a fault's
// let in would end it by its default. A thread that holds every signal
// back ends the test after 5 s (exit 9) should the program not end.
TEST(BatchGuardDeathTest, ASecondSignalWhileTheFirstEndsTheProgramWaits)
{
    const struct {
        int first, second;
    } cases[] = {
        {SIGTERM, SIGRTMIN},
        {SIGRTMAX, SIGINT},
        {SIGINT, SIGRTMAX},
        {SIGTERM, SIGSEGV},
    };
    for (const auto &c : cases) {
        const SignalEnd end = end_by(c.first);
        SCOPED_TRACE(end.said + ", then signal " + std::to_string(c.second));
        ScratchDir d;
        const std::string dir = d.path();
        EXPECT_EXIT(
            {
                install_batch_guards(nullptr);
                sigset_t all;
                sigfillset(&all);
                pthread_sigmask(SIG_BLOCK, &all, nullptr);
                std::thread([] {
                    std::this_thread::sleep_for(std::chrono::seconds(5));
                    std::_Exit(9);
                }).detach();
                sigset_t ending = ending_signal_set();
                pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
                safe_output out;
                if (!out.open(dir + "/alt.out"))
                    std::_Exit(3);
                placing_calls::before_removed = [&](const char *) { raise(c.second); };
                raise(c.first);
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(end.status),
            ::testing::HasSubstr(end.said + "; run stopped, no output replaced by unfinished files\n"));
        EXPECT_EQ(names_in(dir), std::vector<std::string>{});
    }
}

// A signal that has a handler when the guards are installed (a profiler's
// SIGPROF) keeps it, and is not held back while a set is placed: every
// tick reaches the profiler at once. The others are the program's.
TEST(BatchGuardDeathTest, ASignalWithAHandlerOfItsOwnIsLeftToIt)
{
    EXPECT_EXIT(
        {
            static std::atomic<int> ticks{0};
            std::signal(SIGPROF, [](int) { ++ticks; });
            install_batch_guards(nullptr);
            raise(SIGPROF);
            {
                ending_signals_held held;
                raise(SIGPROF);
                std::fprintf(stderr, "ticks %d while held, ", ticks.load());
            }
            raise(SIGIO);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(157), "^ticks 2 while held, quelp1: I/O possible; run stopped\n$");
}

// Error messages count only while inputs are read, and still reach the
// log window.
TEST(BatchGuard, InputErrorsAreCountedWhileReading)
{
    reset_input_error_count();
    LogCapture log;
    log_msg(L_ERROR, "outside\n");
    {
        input_reading reading;
        log_msg(L_ERROR, "inside\n");
        log_msg(L_WARNING, "a warning\n");
        {
            input_reading nested;
            log_msg(L_ERROR, "nested\n");
        }
    }
    log_msg(L_ERROR, "after\n");
    EXPECT_EQ(input_error_count(), 2);
    EXPECT_EQ(log.entries().size(), 5u);
    reset_input_error_count();
}
