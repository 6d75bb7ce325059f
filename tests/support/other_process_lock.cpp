// A child process holding the lock of a directory (the flock of its lock
// file) until told to end.
#include "support/other_process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

OtherProcessLock::OtherProcessLock(const std::string &dir)
{
    int told[2], hold[2];
    if (pipe2(told, O_CLOEXEC) != 0)
        return;
    if (pipe2(hold, O_CLOEXEC) != 0) {
        close(told[0]);
        close(told[1]);
        return;
    }
    const std::string lock_file = dir + "/.quelp1.lock";
    pid_ = fork();
    if (pid_ == 0) {
        // Only calls safe after a fork of a process with threads. The
        // parent's ends closed, so the end of `hold` is seen.
        close(told[0]);
        close(hold[1]);
        const int fd = open(lock_file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        const char got = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
        if (write(told[1], &got, 1) != 1)
            _exit(1);
        char ignored;
        // Returns when the parent closes its end.
        while (read(hold[0], &ignored, 1) > 0) {
        }
        // Removed while still held, as a run lets it go.
        if (got == '1')
            unlink(lock_file.c_str());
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
