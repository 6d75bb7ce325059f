// What a name held when it was looked at: enough of the file to tell, at a
// later look, whether it is still the same file with the same bytes.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

bool same_time(const timespec &a, const timespec &b);

// The file at a name (device, inode, size, kind, and modification and
// status change times to the nanosecond), or nothing that could be opened
// as one (with why: nothing at the name is not a loop of links there).
// The size and modification time can be put back (an edit whose time is
// restored, a copy that keeps it) and a freed inode given to the next
// file made; the status change time is set by the system at every change
// and no program can set it back.
struct file_state {
    bool there = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    mode_t mode = 0;
    timespec modified{};
    timespec changed{};
    int missing = 0; // not there: the error the name was looked up with

    bool operator==(const file_state &o) const;
};

file_state state_of(const struct stat &st);
// The state at `path`, links followed.
file_state state_at(const std::string &path);
