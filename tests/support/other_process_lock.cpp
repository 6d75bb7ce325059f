// A child process holding the lock of a directory (the flock of its lock
// file) until told to end.
#include "support/other_process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "modes/batch_guard.h"

OtherProcessLock::OtherProcessLock(const std::string &dir)
{
    const std::string lock_file = dir + "/.quelp1.lock";
    int fd = -1;
    // Only calls safe after a fork of a process with threads.
    start([&] { return (fd = open(lock_file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)) >= 0 &&
                       flock(fd, LOCK_EX | LOCK_NB) == 0; },
          // Removed while still held, as a run lets it go.
          [&] { unlink(lock_file.c_str()); });
}

OtherProcessLock::OtherProcessLock(const std::string &dir, uid_t uid, mode_t mask)
{
    run_directory_lock lock; // the child's copy takes it
    start(
        [&] {
            if (uid != geteuid() && (setgid(uid) != 0 || setuid(uid) != 0))
                return false;
            umask(mask);
            return chdir(dir.c_str()) == 0 && lock.take() == run_directory_lock::taken;
        },
        [&] { lock.release(); });
}

void OtherProcessLock::start(const std::function<bool()> &take, const std::function<void()> &let_go)
{
    int told[2], hold[2];
    if (pipe2(told, O_CLOEXEC) != 0)
        return;
    if (pipe2(hold, O_CLOEXEC) != 0) {
        close(told[0]);
        close(told[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // The parent's ends closed, so the end of `hold` is seen.
        close(told[0]);
        close(hold[1]);
        const char got = take() ? '1' : '0';
        if (write(told[1], &got, 1) != 1)
            _exit(1);
        char ignored;
        // Returns when the parent closes its end.
        while (read(hold[0], &ignored, 1) > 0) {
        }
        if (got == '1')
            let_go();
        _exit(0);
    }
    close(told[1]);
    close(hold[0]);
    hold_ = hold[1];
    char got = '0';
    took_ = pid_ > 0 && read(told[0], &got, 1) == 1 && got == '1';
    close(told[0]);
}

OtherProcessLock::~OtherProcessLock()
{
    if (hold_ >= 0)
        close(hold_);
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}
