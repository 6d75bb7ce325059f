// Another process that takes the lock a run takes of its working directory
// (an exclusive flock of its lock file, without waiting) and holds it
// while the object lives: a run of another program, as the desktop and
// batch runs meet it.
#pragma once

#include <string>
#include <sys/types.h>

class OtherProcessLock {
public:
    explicit OtherProcessLock(const std::string &dir);
    ~OtherProcessLock();
    OtherProcessLock(const OtherProcessLock &) = delete;
    OtherProcessLock &operator=(const OtherProcessLock &) = delete;
    // Whether the other process got the lock (false: a run holds it).
    bool took() const { return took_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1; // closed to let the other process go
    bool took_ = false;
};
