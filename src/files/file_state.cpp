// What a name held when it was looked at, compared at a later look.
#include "files/file_state.h"

#include <cerrno>

bool same_time(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool file_state::operator==(const file_state &o) const
{
    if (there != o.there) return false;
    // Two names with nothing there are the same only when the lookup failed with the same error,
    // so a name that was missing and later became a loop of links counts as changed.
    if (!there) return missing == o.missing;
    return device == o.device && inode == o.inode && size == o.size && mode == o.mode &&
           same_time(modified, o.modified) && same_time(changed, o.changed);
}

file_state state_of(const struct stat &st)
{
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mode, st.st_mtim, st.st_ctim, 0};
}

file_state state_at(const std::string &path)
{
    struct stat st;
    // ::stat follows links, and errno is copied straight after the failed call, before anything
    // else can overwrite it.
    if (::stat(path.c_str(), &st) == 0) return state_of(st);
    file_state none;
    none.missing = errno;
    return none;
}
