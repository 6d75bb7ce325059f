// Another process that takes the lock a run takes of its working directory
// (an exclusive flock of its lock file, without waiting) and holds it
// while the object lives: a run of another program, as the desktop and
// batch runs meet it.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

class OtherProcessLock {
public:
    explicit OtherProcessLock(const std::string &dir);
    // A run of this program by another user (`uid`, its group the same
    // number; the umask `mask`) holding the lock of its working folder
    // `dir`: it took it (took()) as the program does.
    OtherProcessLock(const std::string &dir, uid_t uid, mode_t mask);
    ~OtherProcessLock();
    OtherProcessLock(const OtherProcessLock &) = delete;
    OtherProcessLock &operator=(const OtherProcessLock &) = delete;
    // Whether the other process got the lock (false: a run holds it).
    bool took() const { return took_; }

private:
    // In a child process: `take`, then once told to go `let_go` if taken.
    void start(const std::function<bool()> &take, const std::function<void()> &let_go);
    pid_t pid_ = -1;
    int hold_ = -1; // closed to let the other process go
    bool took_ = false;
};
