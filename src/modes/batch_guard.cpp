// Guards of a batch run: working-directory lock, ending signals, fatal
// clean-up and the count of input errors.
#include "modes/batch_guard.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

#include "engine/log.h"
#include "engine/notify.h"
#include "files/safe_output.h"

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

void say(const char *text)
{
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void remove_temporaries()
{
    remove_pending_outputs();
    if (have_log_name)
        ::unlink(log_name);
}

void on_ending_signal(int signal_number)
{
    remove_temporaries();
    switch (signal_number) {
    case SIGINT:
        say("quelp1: interrupted; run stopped, no output replaced by unfinished files\n");
        ::_exit(130);
    case SIGTERM:
        say("quelp1: terminated; run stopped, no output replaced by unfinished files\n");
        ::_exit(143);
    default:
        say("quelp1: file size limit exceeded; run stopped, no output replaced by unfinished files\n");
        ::_exit(1);
    }
}

void on_fatal()
{
    remove_pending_outputs();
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
    have_log_name = 0;
    if (log_file != nullptr && std::strlen(log_file) < sizeof log_name) {
        std::memcpy(log_name, log_file, std::strlen(log_file) + 1);
        have_log_name = 1;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGXFSZ);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGXFSZ, &action, nullptr);

    notify_handlers handlers = set_notify_handlers(notify_handlers{});
    handlers.fatal_error = on_fatal;
    set_notify_handlers(handlers);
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
