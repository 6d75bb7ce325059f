// Output files replaced whole: a temporary file beside the output, checked
// writes, then a rename over the output name (see safe_output.h).
#include "files/safe_output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <utility>
#include <unistd.h>

#include "engine/escaped_name.h"
#include "engine/log.h"
#include "files/ending_signals.h"

namespace {

// A table of entries that a signal handler may walk while other threads
// add to it: blocks of entries, another linked on when every entry is
// used, so no entry is ever refused. Blocks are never freed (a handler may
// be reading one); an entry is filled before its flag is set and its flag
// cleared before it is filled again, and a block is filled before it is
// linked, so a handler sees only whole entries. Entries are added and
// dropped under the table's mutex (never in a handler); a slot numbers an
// entry across the blocks.
template <class Entry, int PerBlock> class growable_table {
public:
    // Fills a free entry with `fill(entry)`, then marks it used: its slot.
    template <class F> int add(F fill)
    {
        std::lock_guard<std::mutex> guard(lock_);
        int slot = 0;
        block* last = &first_;
        for (block* b = &first_; b != nullptr; b = b->next.load(), slot += PerBlock) {
            last = b;
            for (int i = 0; i < PerBlock; ++i) {
                if (b->used[i]) continue;
                fill(b->entries[i]);
                b->used[i] = 1;
                return slot + i;
            }
        }
        auto* added = new block();
        fill(added->entries[0]);
        added->used[0] = 1;
        last->next.store(added);
        return slot;
    }
    // The entry at `slot` (one add gave).
    Entry& at(int slot)
    {
        block* b = &first_;
        for (; slot >= PerBlock; slot -= PerBlock) b = b->next.load();
        return b->entries[slot];
    }
    void drop(int slot)
    {
        if (slot < 0) return;
        std::lock_guard<std::mutex> guard(lock_);
        block* b = &first_;
        for (; slot >= PerBlock; slot -= PerBlock) b = b->next.load();
        b->used[slot] = 0;
    }
    // Calls `each(entry)` for every entry used, up to the first for which
    // it returns true (then true). Safe in a signal handler.
    template <class F> bool any_used(F each)
    {
        for (block* b = &first_; b != nullptr; b = b->next.load())
            for (int i = 0; i < PerBlock; ++i)
                if (b->used[i] && each(b->entries[i])) return true;
        return false;
    }
    // Drops, under the table's mutex, every entry used for which `gone`
    // returns true.
    template <class F> void drop_if(F gone)
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (block* b = &first_; b != nullptr; b = b->next.load())
            for (int i = 0; i < PerBlock; ++i)
                if (b->used[i] && gone(b->entries[i])) b->used[i] = 0;
    }

private:
    struct block {
        Entry entries[PerBlock];
        volatile sig_atomic_t used[PerBlock] = {};
        std::atomic<block*> next{nullptr};
    };
    static_assert(std::atomic<block*>::is_always_lock_free, "a signal handler uses these");
    block first_;
    std::mutex lock_;
};

// Copies `text` into `room` (PATH_MAX bytes); false when it does not fit.
bool copy_name(char* room, const std::string& text)
{
    if (text.size() >= PATH_MAX) return false;
    std::memcpy(room, text.c_str(), text.size() + 1);
    return true;
}

// Pending temporary names with the outputs they replace.
struct pending_entry {
    char name[PATH_MAX];
    // The output's name as a message shows it (escaped_name: a signal
    // handler says it as it is), whole: a buffer of its own, replaced by a larger
    // one (the smaller left, as a handler may be reading it) when a longer
    // name comes.
    std::atomic<char*> output{nullptr};
    size_t output_room = 0;
    // Set before the temporary name is made to hold the earlier file (a
    // swap), so that no clean-up removes it.
    volatile sig_atomic_t keeps_earlier;
};
growable_table<pending_entry, 32> pending;
// The output buffers a longer name replaced: never freed (a handler may
// still be reading one), but kept where they can be found, so they are not
// lost. Added to under the table's mutex, never read by a handler.
std::vector<char*>& replaced_output_rooms()
{
    static auto* rooms = new std::vector<char*>;
    return *rooms;
}

int add_pending(const std::string& name, const std::string& output)
{
    if (name.size() >= PATH_MAX) return -1;
    return pending.add([&](pending_entry& e) {
        (void)copy_name(e.name, name);
        char* room = e.output.load();
        if (output.size() >= e.output_room) {
            if (room != nullptr) replaced_output_rooms().push_back(room);
            room = new char[output.size() + 1];
            e.output_room = output.size() + 1;
        }
        std::memcpy(room, output.c_str(), output.size() + 1);
        e.output.store(room);
        e.keeps_earlier = 0;
    });
}

void drop_pending(int slot)
{
    pending.drop(slot);
}

void mark_keeps_earlier(int slot, bool keeps)
{
    if (slot >= 0) pending.at(slot).keeps_earlier = keeps ? 1 : 0;
}

// Sets of outputs being placed on any thread (and other steps that must
// end whole: every ending_signals_held scope counts), or -1 once the
// handler of an ending signal has taken the end of the program. A handler
// runs on whatever thread the system picks, and the thread placing a set
// holds the signals back only on itself; so the two meet here, through
// lock-free atomics, the one kind of shared state a signal handler may
// touch: a handler that finds sets being placed notes its signal and
// returns (the placing thread raises it again once its set is whole); a
// set about to be placed after a handler took the end is not begun. No
// lock is taken in a handler, and no handler removes a name of a set half
// exchanged.
std::atomic<int> sets_placing{0};
// The first ending signal taken while sets were placed (0: none).
std::atomic<int> deferred_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler uses these");
// The deferred signal a scope raised again on its thread (0: none): the
// handler takes it as the signal another process sent.
std::atomic<int> raised_again{0};
// Sets this thread is placing: a fatal message on it does not wait for them.
thread_local int placing_here = 0;

// The program is ending on another thread (its handler took the end):
// this one waits for the process to end.
[[noreturn]] void wait_for_the_end()
{
    for (;;) ::pause();
}

// Counts a set in; not when the end is taken already.
void begin_placing()
{
    int now = sets_placing.load();
    while (now < 0 || !sets_placing.compare_exchange_weak(now, now + 1))
        if (now < 0) wait_for_the_end();
    ++placing_here;
}

// Counts the set out: the signal to raise again when it was the last set
// being placed and a handler deferred one, else 0.
int end_placing()
{
    --placing_here;
    if (sets_placing.fetch_sub(1) != 1) return 0;
    return deferred_signal.exchange(0);
}

// Other temporaries of the program, kept the same way.
struct noted_entry {
    char name[PATH_MAX];
    volatile sig_atomic_t kind;
};
growable_table<noted_entry, 16> noted;

std::string dir_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Pattern of the temporary file beside `path`: the output's own name,
// hidden behind a dot, with a unique ending. One name may hold NAME_MAX
// bytes, so the output's name is cut to leave room for the dot and the
// ending; a name the output can have, its temporary can have too.
constexpr char temp_ending[] = ".tmpXXXXXX";

std::string temp_pattern(const std::string& path)
{
    std::string base = base_of(path);
    const size_t room = NAME_MAX - 1 - (sizeof temp_ending - 1);
    if (base.size() > room) base.resize(room);
    return dir_of(path) + "/." + base + temp_ending;
}

// The shortest pattern, for a directory whose names are shorter still.
std::string short_temp_pattern(const std::string& path)
{
    return dir_of(path) + "/" + temp_ending;
}

// True when the file `at` found at `path` is another user's in a folder
// with the sticky bit, which only its owner, the folder's owner or a
// privileged user may rename over: the placing would be refused (EPERM),
// so the write is refused before it begins.
bool replacing_refused(const std::string& path, const struct stat& at)
{
    const uid_t runner = ::geteuid();
    struct stat folder;
    return runner != 0 && at.st_uid != runner && ::stat(dir_of(path).c_str(), &folder) == 0 &&
           (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != runner;
}

// Makes a new, empty file at a unique name beside `path` (the temporary's
// pattern, the shortest one where the directory's names are shorter
// still): its descriptor, its name in `name`; -1 with errno set when none
// could be made.
int make_beside(const std::string& path, std::string& name)
{
    name = temp_pattern(path);
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0 && errno == ENAMETOOLONG) {
        name = short_temp_pattern(path);
        fd = ::mkostemp(name.data(), O_CLOEXEC);
    }
    return fd;
}

// The directories whose run lock this process holds, with the descriptor
// that holds it (see note_directory_lock). A fixed table: a process holds
// one or two.
struct held_directory {
    dev_t dev;
    ino_t ino;
    int fd; // -1: a free entry
};
constexpr int MAX_HELD = 8;
held_directory held_directories[MAX_HELD] = {
    {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
std::mutex held_directories_lock;
// The placings of this process's threads in a directory it holds the lock
// of go one after the other through this (the flock cannot tell them apart).
std::timed_mutex placing_in_held_directories;

std::atomic<long long> lock_wait_ms{default_placing_lock_wait.count()};
// no_wait_for_other_runs scopes living on this thread.
thread_local int no_wait_here = 0;

// The folder as said to the user: its whole name where it can be found.
std::string folder_said(const std::string& dir)
{
    char* whole = ::realpath(dir.c_str(), nullptr);
    if (whole == nullptr) return dir;
    std::string said = whole;
    std::free(whole);
    return said;
}

// Takes the exclusive flock of the open file `fd` without waiting for
// another holder: 0, or the error number (EWOULDBLOCK: held elsewhere). A
// flock that does not wait is interrupted only by a signal landing in the
// call: the next try goes through; EINTR only when every try was.
int lock_now(int fd)
{
    constexpr int tries = 100;
    for (int i = 0; i < tries; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno != 0 ? errno : EIO;
    }
    return EINTR;
}

// A flock refused because the file system keeps no locks at all.
bool no_locks_on_file_system(int err)
{
    return err == ENOLCK || err == EOPNOTSUPP;
}

// A name for a lock file being made, unique beside it: the lock file's
// name, ".tmp" and six letters or digits, as an output's temporary ends.
std::string lock_temp_name()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned long long> made{0};
    unsigned char drawn[6];
    if (::getrandom(drawn, sizeof drawn, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof drawn)) {
        // No random bytes to be had: the process, a count and the clock.
        unsigned long long x = (static_cast<unsigned long long>(::getpid()) << 32) ^ ++made ^
                               static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (unsigned char& d : drawn) {
            x += 0x9e3779b97f4a7c15ULL;
            unsigned long long z = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            d = static_cast<unsigned char>(z ^ (z >> 31));
        }
    }
    std::string name = std::string(folder_lock_file) + ".tmp";
    for (unsigned char d : drawn) name += letters[d % (sizeof letters - 1)];
    return name;
}

// The locks of the folders a set is placed in, from take() until the
// object goes (the lock files removed and the descriptors closed, which
// lets the flocks go).
class folder_locks {
public:
    folder_locks() = default;
    ~folder_locks();
    folder_locks(const folder_locks&) = delete;
    folder_locks& operator=(const folder_locks&) = delete;
    // Takes the lock of every folder in `dirs`, in the order of their
    // device and inode, each folder once however it is spelled. -1 when
    // all are held (or cannot be locked at all); else the index in `dirs`
    // of the folder whose lock was not taken, why() telling what kept it:
    // EBUSY, another holder past the wait; EINTR, every try interrupted;
    // another error, a lock file blocked by what stands at its name.
    // said() is the reason as the set says it (empty for EINTR).
    int take(const std::vector<std::string>& dirs);
    int why() const { return why_; }
    const std::string& said() const { return said_; }

private:
    struct folder {
        folder_lock lock;
        size_t index; // in the dirs asked for: the first of this folder
        bool held_here;
        int copy; // a copy of this process's run lock of the folder (-1: none)
    };
    std::vector<folder> folders_;
    bool in_held_ = false; // placing_in_held_directories is ours
    int why_ = EBUSY;
    std::string said_;
};

folder_locks::~folder_locks()
{
    // A copy of a run lock's descriptor leaves that lock to its holder.
    for (folder& f : folders_) {
        if (f.copy >= 0) (void)::close(f.copy);
        f.lock.release();
    }
    if (in_held_) placing_in_held_directories.unlock();
}

// Whether this process holds the run lock of the folder `st`; its
// descriptor in `fd`. Called with held_directories_lock.
bool run_lock_held_here(const struct stat& st, int* fd)
{
    for (const held_directory& h : held_directories)
        if (h.fd >= 0 && h.dev == st.st_dev && h.ino == st.st_ino) {
            *fd = h.fd;
            return true;
        }
    return false;
}

int folder_locks::take(const std::vector<std::string>& dirs)
{
    for (size_t i = 0; i < dirs.size(); ++i) {
        // A folder that cannot be found or looked at: its lock fails, and
        // the set is kept out.
        folder_lock lock;
        if (!lock.open(dirs[i])) {
            why_ = errno != 0 ? errno : EIO;
            said_ = "cannot lock the folder {" + escaped_name(folder_said(dirs[i])) + "}: " + std::strerror(why_);
            return static_cast<int>(i);
        }
        bool again = false;
        for (const folder& f : folders_)
            again = again || (f.lock.folder().st_dev == lock.folder().st_dev &&
                              f.lock.folder().st_ino == lock.folder().st_ino);
        if (!again) folders_.push_back({std::move(lock), i, false, -1});
    }
    std::sort(folders_.begin(), folders_.end(), [](const folder& a, const folder& b) {
        const struct stat& x = a.lock.folder();
        const struct stat& y = b.lock.folder();
        return x.st_dev != y.st_dev ? x.st_dev < y.st_dev : x.st_ino < y.st_ino;
    });
    bool any_held_here = false;
    {
        std::lock_guard<std::mutex> guard(held_directories_lock);
        int fd = -1;
        for (const folder& f : folders_) any_held_here = any_held_here || run_lock_held_here(f.lock.folder(), &fd);
    }
    // The wait is at most a day: no overflow of the clock.
    const auto now = std::chrono::steady_clock::now();
    const auto until = now + placing_lock_wait();
    // The window's thread waits on no other process.
    const auto others_until = no_wait_here > 0 ? now : until;
    // Always taken before any flock, so that no two placings hold one
    // each of what the other waits for; and before the copies of this
    // process's run locks are made, so that a holder letting go meanwhile
    // leaves its lock file in place while a copy holds the lock.
    if (any_held_here) {
        if (!placing_in_held_directories.try_lock_until(until)) {
            // The first folder of this process's run locks (the first of
            // all where its holder let go meanwhile).
            size_t index = folders_.front().index;
            {
                std::lock_guard<std::mutex> guard(held_directories_lock);
                int fd = -1;
                for (const folder& f : folders_)
                    if (run_lock_held_here(f.lock.folder(), &fd)) {
                        index = f.index;
                        break;
                    }
            }
            said_ = "another quelp1 run is working in {" + escaped_name(folder_said(dirs[index])) + "}";
            return static_cast<int>(index);
        }
        in_held_ = true;
        std::lock_guard<std::mutex> guard(held_directories_lock);
        for (folder& f : folders_) {
            // This process's own lock: a copy of its descriptor keeps it
            // held until the set is whole, whatever its holder does.
            int fd = -1;
            if (!run_lock_held_here(f.lock.folder(), &fd)) continue;
            f.copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            f.held_here = true;
        }
    }
    for (folder& f : folders_) {
        if (f.held_here) continue;
        auto pause = std::chrono::milliseconds(1);
        // Tries interrupted every time are waited out as another holder
        // is: the wait bounds them too.
        for (;;) {
            const folder_lock::outcome got = f.lock.take_now();
            const int err = f.lock.error();
            if (got == folder_lock::taken) break;
            if (got == folder_lock::blocked) {
                why_ = err;
                said_ = f.lock.blocked_said();
                return static_cast<int>(f.index);
            }
            if (got == folder_lock::not_lockable) { // a file system without locks
                say_folder_not_lockable(dirs[f.index], err);
                break;
            }
            if (got == folder_lock::failed && err != EINTR) {
                why_ = err;
                said_ = f.lock.failed_said();
                return static_cast<int>(f.index);
            }
            if (std::chrono::steady_clock::now() >= others_until) {
                why_ = err == EINTR ? EINTR : EBUSY;
                if (why_ == EBUSY) said_ = "another quelp1 run is working in {" + escaped_name(folder_said(dirs[f.index])) + "}";
                return static_cast<int>(f.index);
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }
    return -1;
}

} // namespace

mode_t current_umask()
{
    mode_t mask = 022;
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return mask;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "Umask:", 6) != 0) continue;
        char* end = nullptr;
        errno = 0;
        unsigned long value = std::strtoul(line + 6, &end, 8);
        if (end != line + 6 && errno == 0 && value <= 0777) mask = static_cast<mode_t>(value);
        break;
    }
    (void)std::fclose(status); // read only: nothing of it is lost
    return mask;
}

mode_t new_file_mode()
{
    return 0666 & ~current_umask();
}

void safe_output::fail(int err)
{
    error_ = err != 0 ? err : EIO;
    special_ = false;
    locked_out_.clear();
}

void safe_output::remove_own(const std::string& name, bool always) const
{
    if (::unlink(name.c_str()) == 0 || errno == ENOENT) return;
    const int err = errno;
    if (log_failures_ || always) log_msg(L_ERROR, "unable to remove {%s}: %s\n", escaped_name(name).c_str(), std::strerror(err));
    errno = err;
}

void safe_output::report(const char* reason) const
{
    if (!log_failures_) return;
    if (reason != nullptr)
        log_msg(L_ERROR, "unable to write {%s}: %s\n", escaped_name(path_).c_str(), reason);
    else
        log_msg(L_ERROR, "unable to write {%s}\n", escaped_name(path_).c_str());
}

int safe_output::descriptor() const
{
    return file_ != nullptr ? fd_ : -1;
}

std::string safe_output::reason() const
{
    if (!locked_out_.empty()) return locked_out_;
    if (replaced_) return "its temporary file was replaced by another file";
    if (special_) return "not a file that can be replaced";
    return std::strerror(error_ != 0 ? error_ : EIO);
}

// The name is looked at without following a link: it must be the very
// file the descriptor was made on. False with errno 0 when it holds
// another file; false with the error number of the look that failed (the
// file or the name could not be looked at: no file of another's is known
// to be there, and the reason is the system's).
bool safe_output::temp_is_ours() const
{
    struct stat made, named;
    errno = 0;
    if (file_ == nullptr) return false;
    if (::fstat(fd_, &made) != 0 || ::lstat(temp_.c_str(), &named) != 0) {
        if (errno == 0) errno = EIO;
        return false;
    }
    errno = 0;
    return S_ISREG(named.st_mode) && named.st_dev == made.st_dev && named.st_ino == made.st_ino;
}

safe_output::~safe_output()
{
    if (placed_ != placed::not_yet)
        undo_placing(); // discards too
    else
        discard();
}

bool safe_output::open(const std::string& path)
{
    discard();
    path_ = path;
    error_ = 0;
    replaced_ = false;
    if (path.empty() || path.back() == '/') {
        if (log_failures_) log_msg(L_ERROR, "no file name to write {%s}\n", escaped_name(path).c_str());
        fail(EINVAL);
        return false;
    }
    struct stat old;
    bool have_old = ::lstat(path.c_str(), &old) == 0;
    if (have_old && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
        if (log_failures_) log_msg(L_ERROR, "{%s} is not a regular file: not written\n", escaped_name(path).c_str());
        // A directory has the system's own reason; a FIFO, device or
        // socket is said as what it is (error number EINVAL).
        fail(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        special_ = !S_ISDIR(old.st_mode);
        return false;
    }
    if (have_old && replacing_refused(path, old)) {
        report(std::strerror(EPERM));
        fail(EPERM);
        return false;
    }
    std::string name;
    // The name enters the table before an ending signal can be handled,
    // on this thread or any other.
    int fd = -1, err = 0;
    {
        ending_signals_held held;
        fd = make_beside(path, name);
        err = errno;
        if (fd >= 0)
            slot_ = add_pending(name, escaped_name(path)); // said by a handler as it is
    }
    if (fd < 0) {
        report(std::strerror(err));
        fail(err);
        return false;
    }
    temp_ = name;
    // A file replaced keeps its permissions; a new one gets the usual ones.
    // Without them the output would be written with the temporary file's
    // (the owner's only), so a failure here is the output's failure.
    const bool mode_set = ::fchmod(fd, have_old && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : new_file_mode()) == 0;
    const int mode_err = errno;
    file_ = mode_set ? ::fdopen(fd, "w") : nullptr;
    fd_ = fd;
    if (file_ == nullptr) {
        const int err = mode_set ? errno : mode_err;
        (void)::close(fd); // nothing was written through it
        discard();
        report(std::strerror(err));
        fail(err);
        return false;
    }
    return true;
}

bool safe_output::close_checked()
{
    if (file_ == nullptr) {
        fail(EBADF);
        return false;
    }
    if (!temp_is_ours()) {
        // Renamed, the name would put another's file (or a link to one)
        // at the output name. Nothing of it is kept, whatever the close says.
        const int look = errno; // 0: another file is at the name
        (void)std::fclose(file_);
        file_ = nullptr;
        fail(look != 0 ? look : EEXIST);
        replaced_ = look == 0;
        report(reason().c_str());
        discard();
        return false;
    }
    int err = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) err = errno != 0 ? errno : EIO;
    if (err == 0 && ::fsync(fd_) != 0 && errno != EINVAL) err = errno;
    if (std::fclose(file_) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    file_ = nullptr;
    if (err != 0) {
        report(std::strerror(err));
        discard();
        fail(err);
        return false;
    }
    return true;
}

bool safe_output::rename_over()
{
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        report(std::strerror(err));
        discard();
        fail(err);
        return false;
    }
    drop_pending(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
}

bool safe_output::closed_to_place()
{
    if (file_ == nullptr) {
        discard();
        fail(EBADF);
        return false;
    }
    errno = 0;
    error_ = 0;
    replaced_ = false;
    return close_checked();
}

namespace {

// The outputs a run holds to place together at its end (hold_run_outputs).
std::mutex held_lock;
bool holding = false;
std::vector<std::unique_ptr<safe_output>> held_outputs;

bool outputs_held()
{
    std::lock_guard<std::mutex> guard(held_lock);
    return holding;
}

} // namespace

bool safe_output::commit()
{
    if (outputs_held()) return hold({this});
    return closed_to_place() && rename_over();
}

void safe_output::take_over(safe_output& from)
{
    discard();
    file_ = from.file_;
    fd_ = from.fd_;
    log_failures_ = from.log_failures_;
    path_ = from.path_;
    temp_ = from.temp_;
    slot_ = from.slot_;
    closed_ = from.closed_;
    made_dev_ = from.made_dev_;
    made_ino_ = from.made_ino_;
    error_ = 0;
    from.file_ = nullptr;
    from.fd_ = -1;
    from.temp_.clear();
    from.slot_ = -1;
    from.closed_ = false;
}

bool safe_output::held_temp_is_ours() const
{
    struct stat named;
    errno = 0;
    if (::lstat(temp_.c_str(), &named) != 0) {
        if (errno == 0) errno = EIO;
        return false;
    }
    errno = 0;
    return S_ISREG(named.st_mode) && named.st_dev == made_dev_ && named.st_ino == made_ino_;
}

bool safe_output::hold(const std::vector<safe_output*>& outputs)
{
    bool good = true;
    for (safe_output* out : outputs) {
        out->error_ = 0;
        out->replaced_ = false;
        out->locked_out_.clear();
        out->not_as_it_was_ = false;
        if (!good) continue;
        errno = 0;
        struct stat made;
        if (out->file_ == nullptr) {
            out->fail(EBADF);
            good = false;
        } else if (::fstat(out->fd_, &made) != 0) {
            const int err = errno != 0 ? errno : EIO;
            out->report(std::strerror(err));
            out->discard();
            out->fail(err);
            good = false;
        } else if (!out->close_checked()) { // said, and discarded
            good = false;
        } else {
            out->closed_ = true;
            out->made_dev_ = made.st_dev;
            out->made_ino_ = made.st_ino;
        }
    }
    if (!good) {
        if (outputs.size() > 1)
            set_kept(outputs);
        else
            outputs.front()->discard();
        return false;
    }
    std::lock_guard<std::mutex> guard(held_lock);
    for (safe_output* out : outputs) {
        held_outputs.push_back(std::make_unique<safe_output>(out->log_failures_));
        held_outputs.back()->take_over(*out);
    }
    return true;
}

bool safe_output::holding_run_outputs()
{
    return outputs_held();
}

void safe_output::hold_run_outputs()
{
    std::lock_guard<std::mutex> guard(held_lock);
    holding = true;
}

bool safe_output::place_run_outputs()
{
    std::vector<std::unique_ptr<safe_output>> held;
    {
        std::lock_guard<std::mutex> guard(held_lock);
        holding = false;
        held.swap(held_outputs);
    }
    if (held.empty()) return true;
    std::vector<safe_output*> set;
    for (const std::unique_ptr<safe_output>& out : held) set.push_back(out.get());
    return commit_set(set);
}

void safe_output::drop_run_outputs()
{
    std::vector<std::unique_ptr<safe_output>> held;
    {
        std::lock_guard<std::mutex> guard(held_lock);
        holding = false;
        held.swap(held_outputs);
    }
    std::vector<std::string> names;
    for (const std::unique_ptr<safe_output>& out : held) {
        out->discard();
        names.push_back(out->path_);
    }
    report_set_kept(names);
}

void safe_output::discard()
{
    if (file_ != nullptr) {
        (void)std::fclose(file_); // what it holds is thrown away
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        // One that cannot be removed stays beside the output: said, also
        // by an output whose caller says its failures (a reservation made
        // before a run, a window's save), as no caller knows of it.
        if (log_failures_) {
            remove_own(temp_);
        } else if (::unlink(temp_.c_str()) != 0 && errno != ENOENT) {
            const int err = errno;
            log_msg(L_WARNING, "unable to remove {%s}: %s\n", escaped_name(temp_).c_str(), std::strerror(err));
        }
        temp_.clear();
    }
    drop_pending(slot_);
    slot_ = -1;
    closed_ = false;
}

void safe_output::abandon(int err)
{
    // Nothing open: the failed open was reported already. Without an error
    // number the failure was one of content, told where it was found.
    if (file_ != nullptr || !temp_.empty())
        report(err != 0 ? std::strerror(err) : nullptr);
    discard();
    fail(err);
}

// A placing that failed: said, with its error number kept.
bool safe_output::placing_failed(int err)
{
    report(std::strerror(err));
    fail(err);
    return false;
}

// The earlier file at the name stays reachable until the set is committed:
// swapped with the new file in one step, so that the temporary name holds
// it; where the file system cannot swap (exFAT, vfat, many network shares),
// a second name is linked to it first; where it cannot link either, it is
// renamed aside, the one step every file system has. A name with no file
// gets the new file by an ordinary rename.
bool safe_output::place_keeping_earlier()
{
    struct stat old;
    if (::lstat(path_.c_str(), &old) != 0) return place_at_free_name();
    if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
        // Swapped, a directory would take the output's name away.
        return placing_failed(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
    }
    mark_keeps_earlier(slot_, true);
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) {
        placed_ = placed::swapped;
        return true;
    }
    const int err = errno;
    mark_keeps_earlier(slot_, false);
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) return place_over_link();
    if (err == ENOENT) return place_at_free_name(); // the earlier file went meanwhile
    return placing_failed(err);
}

// The earlier file gets a second name, then the new file is renamed over
// the first: the output name is never without a file. Any failure to link
// (no hard links, too many links, no room, a name too long) leaves the
// renaming aside.
bool safe_output::place_over_link()
{
    const std::string backup = temp_ + ".old";
    if (::link(path_.c_str(), backup.c_str()) != 0) return place_renaming_aside();
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        remove_own(backup, true);
        return placing_failed(err);
    }
    backup_ = backup;
    placed_ = placed::earlier_at_backup;
    return true;
}

// The earlier file is renamed to a name reserved beside it (made unique as
// the temporary's is, then renamed over, so no other file at that name is
// taken), then the new file renamed to the output name; when that fails,
// the earlier file is renamed back at once.
bool safe_output::place_renaming_aside()
{
    std::string aside;
    const int fd = make_beside(path_, aside);
    if (fd < 0) return placing_failed(errno);
    (void)::close(fd); // empty: only its name is wanted
    if (::rename(path_.c_str(), aside.c_str()) != 0) {
        const int err = errno;
        remove_own(aside);
        if (err == ENOENT) return place_at_free_name(); // the earlier file went meanwhile
        return placing_failed(err);
    }
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        if (::rename(aside.c_str(), path_.c_str()) != 0)
            not_put_back(errno, aside);
        return placing_failed(err);
    }
    backup_ = aside;
    placed_ = placed::earlier_at_backup;
    return true;
}

bool safe_output::place_at_free_name()
{
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return placing_failed(errno);
    placed_ = placed::new_name;
    return true;
}

void safe_output::not_put_back(int err, const std::string& kept_at)
{
    if (kept_at.empty())
        log_msg(L_ERROR, "could not remove the new {%s}, placed where no file was: %s\n", escaped_name(path_).c_str(),
                std::strerror(err));
    else
        log_msg(L_ERROR, "could not put back the earlier {%s}: %s; it is kept as {%s}\n", escaped_name(path_).c_str(),
                std::strerror(err), escaped_name(kept_at).c_str());
    not_as_it_was_ = true; // said here, not again with the set
}

void safe_output::undo_placing()
{
    switch (placed_) {
    case placed::swapped:
        // The new file goes back to the temporary name, removed with it.
        if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) break;
        // Else the earlier file at least goes back over the new one; when
        // even that fails it stays at the temporary name, not removed.
        if (::rename(temp_.c_str(), path_.c_str()) != 0) {
            not_put_back(errno, temp_);
            drop_pending(slot_);
            slot_ = -1;
        }
        temp_.clear();
        break;
    case placed::earlier_at_backup:
        // The second name of the earlier file goes over the new one; when
        // it cannot, the earlier file stays under that name, said there.
        if (::rename(backup_.c_str(), path_.c_str()) != 0)
            not_put_back(errno, backup_);
        break;
    case placed::new_name:
        if (::unlink(path_.c_str()) != 0)
            not_put_back(errno, std::string());
        temp_.clear(); // renamed away: nothing of ours is left there
        break;
    case placed::not_yet:
        break;
    }
    placed_ = placed::not_yet;
    backup_.clear();
    discard();
}

void safe_output::finish_placing()
{
    if (placed_ == placed::not_yet) {
        discard(); // nothing was placed: nothing of it is kept
        return;
    }
    // The earlier file, no longer needed. The set is whole all the same:
    // one that cannot be removed is a warning naming where it is left.
    const std::string& earlier = placed_ == placed::swapped ? temp_ : backup_;
    if (placed_ != placed::new_name && ::unlink(earlier.c_str()) != 0 && errno != ENOENT) {
        const int err = errno;
        log_msg(L_WARNING, "could not remove the earlier {%s}: %s; it is left as {%s}\n", escaped_name(path_).c_str(),
                std::strerror(err), escaped_name(earlier).c_str());
    }
    placed_ = placed::not_yet;
    backup_.clear();
    drop_pending(slot_);
    slot_ = -1;
    temp_.clear();
}

void report_set_kept(const std::vector<std::string>& paths)
{
    if (paths.empty()) return;
    std::string names;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) names += i + 1 == paths.size() ? " and " : ", ";
        names += '{';
        names += escaped_name(paths[i]);
        names += '}';
    }
    log_msg(L_ERROR, "%s not written: the files at %s are kept as they were\n", names.c_str(),
            paths.size() == 1 ? "this name" : "these names");
}

bool safe_output::commit_set(const std::vector<safe_output*>& outputs)
{
    if (outputs_held()) return hold(outputs);
    return commit_set_now(outputs);
}

bool safe_output::commit_set_now(const std::vector<safe_output*>& outputs)
{
    // Closed in order up to the first that fails: that one is said, with
    // its own reason; the rest are dropped unsaid (the set is said kept).
    bool good = true;
    for (safe_output* out : outputs) {
        errno = 0;
        out->error_ = 0;
        out->replaced_ = false;
        out->locked_out_.clear();
        out->not_as_it_was_ = false;
        if (!good) continue;
        if (out->closed_) {
            // Held by the run: closed and checked then; the name must
            // still hold the file made.
            if (!out->held_temp_is_ours()) {
                const int look = errno; // 0: another file is at the name
                out->fail(look != 0 ? look : EEXIST);
                out->replaced_ = look == 0;
                out->report(out->reason().c_str());
                good = false;
            }
        } else if (out->file_ == nullptr) {
            out->fail(EBADF);
            good = false;
        } else if (!out->close_checked()) {
            good = false;
        }
    }
    if (!good) {
        set_kept(outputs);
        return false;
    }
    // The folders' locks, taken before the signals are held back (a signal
    // or a fatal message while this waits ends the program with nothing
    // placed) and let go after the set is whole.
    std::vector<std::string> dirs;
    for (const safe_output* out : outputs) dirs.push_back(dir_of(out->path_));
    folder_locks locks;
    if (const int busy = locks.take(dirs); busy >= 0) {
        safe_output* said = outputs[static_cast<size_t>(busy)]; // the first placed in that folder
        said->fail(locks.why());
        said->locked_out_ = locks.said();
        said->report(said->reason().c_str());
        set_kept(outputs);
        return false;
    }
    // The ending signals wait until the set is whole and said.
    ending_signals_held held;
    size_t placed = 0;
    while (placed < outputs.size() && outputs[placed]->place_keeping_earlier())
        ++placed;
    good = placed == outputs.size();
    if (good) {
        for (safe_output* out : outputs) out->finish_placing();
    } else {
        while (placed > 0) outputs[--placed]->undo_placing();
        set_kept(outputs);
    }
    return good;
}

void safe_output::set_kept(const std::vector<safe_output*>& outputs)
{
    std::vector<std::string> names;
    bool logged = false;
    for (safe_output* out : outputs) {
        out->discard();
        if (!out->not_as_it_was_) names.push_back(out->path_);
        logged = logged || out->log_failures_;
    }
    if (logged) report_set_kept(names);
}

bool safe_output::place(const ending_signals_held&)
{
    if (!closed_to_place()) return false;
    if (place_keeping_earlier()) return true;
    discard();
    return false;
}

bool write_file_safely(const std::string& path, const std::string& text)
{
    safe_output out;
    if (!out.open(path)) return false;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out.stream()) != text.size()) {
        out.abandon(errno);
        return false;
    }
    return out.commit();
}

// Signal-handler code below: a name that cannot be removed is not said,
// as nothing there may log.
void remove_pending_outputs()
{
    (void)pending.any_used([](const pending_entry& e) {
        if (!e.keeps_earlier) (void)::unlink(e.name);
        return false;
    });
}

folder_lock::folder_lock(folder_lock&& other) noexcept
{
    *this = std::move(other);
}

folder_lock& folder_lock::operator=(folder_lock&& other) noexcept
{
    if (this != &other) {
        release();
        dir_ = std::move(other.dir_);
        noted_name_ = std::move(other.noted_name_);
        where_ = std::exchange(other.where_, -1);
        fd_ = std::exchange(other.fd_, -1);
        on_file_ = std::exchange(other.on_file_, false);
        run_lock_ = std::exchange(other.run_lock_, false);
        folder_ = other.folder_;
        error_ = other.error_;
        blocker_ = other.blocker_;
    }
    return *this;
}

bool folder_lock::open(const std::string& dir)
{
    release();
    dir_ = dir;
    error_ = 0;
    blocker_ = 0;
    // A descriptor that only names the folder: it needs no right to read
    // the folder, and finds the lock file within however the folder is
    // renamed meanwhile.
    where_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (where_ < 0) return false;
    if (::fstat(where_, &folder_) == 0) return true;
    const int err = errno != 0 ? errno : EIO;
    (void)::close(std::exchange(where_, -1)); // names the folder only
    errno = err;
    return false;
}

folder_lock::outcome folder_lock::take_now()
{
    if (fd_ >= 0) return taken;
    // A lock file made is noted before an ending signal may end the
    // process, so that the signal's handler removes it.
    ending_signals_held made_and_noted;
    const outcome got = try_once();
    if (got == taken && on_file_) {
        noted_name_ = lock_file_said();
        note_temporary(noted_name_, TEMPORARY_FILE);
    }
    return got;
}

folder_lock::outcome folder_lock::fail_with(int err)
{
    error_ = err != 0 ? err : EIO;
    return failed;
}

folder_lock::outcome folder_lock::try_once()
{
    error_ = 0;
    blocker_ = 0;
    if (where_ < 0) return fail_with(EBADF);
    // The name may change between the calls below (another run makes the
    // file, or removes it as it lets go): it is looked at again, a few
    // times; so is an open interrupted or refused for now (EINTR, EAGAIN).
    constexpr int tries = 100;
    for (int i = 0; i < tries; ++i) {
        struct stat st;
        if (::fstatat(where_, folder_lock_file, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            if (err == EACCES) return take_folder_itself(EACCES); // a folder that cannot be searched
            if (err != ENOENT) return fail_with(err);
            outcome got = failed;
            if (make_and_take(&got) == made::again) continue;
            return got;
        }
        if (!S_ISREG(st.st_mode)) {
            blocker_ = st.st_mode & S_IFMT;
            error_ = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
            return blocked;
        }
        const int fd = ::openat(where_, folder_lock_file, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno != 0 ? errno : EIO;
            if (err == EINTR || err == EAGAIN || err == ENOENT) continue;
            error_ = err;
            if (err == ELOOP) blocker_ = S_IFLNK; // made a link meanwhile
            return blocked;
        }
        struct stat mine;
        if (::fstat(fd, &mine) != 0) {
            const int err = errno;
            (void)::close(fd); // never locked
            return fail_with(err);
        }
        if (!S_ISREG(mine.st_mode)) { // a FIFO or device put there meanwhile
            (void)::close(fd);
            blocker_ = mine.st_mode & S_IFMT;
            error_ = S_ISDIR(mine.st_mode) ? EISDIR : EINVAL;
            return blocked;
        }
        if (const int err = lock_now(fd); err != 0) {
            (void)::close(fd); // only opened: another run's file, or one left
            error_ = err;
            if (err == EWOULDBLOCK) return held_elsewhere;
            return no_locks_on_file_system(err) ? not_lockable : failed;
        }
        // A holder removes the file before it lets go: the lock of a file
        // no longer at the name (a run let go meanwhile) is no lock.
        struct stat named;
        const bool looked = ::fstatat(where_, folder_lock_file, &named, AT_SYMLINK_NOFOLLOW) == 0;
        if (looked && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino) {
            fd_ = fd;
            on_file_ = true;
            return taken;
        }
        // Another file at the name (made after a holder let go), or none:
        // looked at again. Only a look that failed has an error of its own.
        const int err = looked ? 0 : errno;
        (void)::close(fd); // lets the flock of the removed file go
        if (err != ENOENT && err != 0) return fail_with(err);
    }
    // A different file at every look: runs taking and letting go the lock
    // all the while.
    error_ = EAGAIN;
    return held_elsewhere;
}

folder_lock::made folder_lock::make_and_take(outcome* got)
{
    // Made under a unique name no other run opens, so that every step up
    // to its placing fails alone: the file is removed again, and no run
    // can have taken it meanwhile.
    std::string temp;
    int fd = -1;
    for (int i = 0; i < 100; ++i) {
        temp = lock_temp_name();
        fd = ::openat(where_, temp.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd >= 0 || (errno != EEXIST && errno != EINTR)) break;
    }
    if (fd < 0) {
        const int err = errno != 0 ? errno : EIO;
        *got = err == EACCES || err == EPERM || err == EROFS ? take_folder_itself(err) : fail_with(err);
        return made::other;
    }
    const auto given_up = [&](outcome why, int err) {
        (void)::close(fd); // lets a flock taken go
        remove_own(temp.c_str(), false);
        error_ = err != 0 ? err : EIO;
        *got = why;
        return made::other;
    };
    // Readable by every user, whatever the umask: all that a flock needs.
    // A file system whose files take their modes from its mount refuses
    // a mode of the file's own: the mount's stands.
    if (::fchmod(fd, 0644) != 0 && errno != EPERM && errno != EOPNOTSUPP) return given_up(failed, errno);
    struct stat mine;
    if (::fstat(fd, &mine) != 0) return given_up(failed, errno);
    if (const int err = lock_now(fd); err != 0)
        return given_up(no_locks_on_file_system(err) ? not_lockable : failed, err);
    // Held, with its mode: put at the lock file's name, where nothing is
    // replaced. A hard link first, then (no hard links: exFAT, vfat, some
    // network shares) a rename that replaces nothing.
    int err = 0;
    if (::linkat(where_, temp.c_str(), where_, folder_lock_file, 0) == 0) {
        remove_own(temp.c_str(), false); // the lock file keeps its own name
    } else if (err = errno; err != EEXIST && err != ENOENT) {
        if (::renameat2(where_, temp.c_str(), where_, folder_lock_file, RENAME_NOREPLACE) == 0) {
            err = 0;
        } else if (err = errno; err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
            // Neither: made at its name, its mode set after.
            (void)::close(fd);
            remove_own(temp.c_str(), false);
            return make_at_name(got);
        }
    }
    if (err != 0) {
        // EEXIST: another run made the lock file meanwhile; ENOENT: the
        // name made is gone. Looked at again.
        if (err == EEXIST || err == ENOENT) {
            (void)given_up(failed, err);
            return made::again;
        }
        return given_up(failed, err);
    }
    fd_ = fd;
    on_file_ = true;
    *got = taken;
    return made::taken;
}

folder_lock::made folder_lock::make_at_name(outcome* got)
{
    const int fd = ::openat(where_, folder_lock_file,
                            O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno != 0 ? errno : EIO;
        if (err == EEXIST || err == EINTR) return made::again;
        *got = err == EACCES || err == EPERM || err == EROFS ? take_folder_itself(err) : fail_with(err);
        return made::other;
    }
    struct stat mine;
    const bool seen = ::fstat(fd, &mine) == 0;
    const int seen_err = errno;
    // Locked first: a file this run holds is its own to remove again,
    // whatever fails after. One another run opened and locked first is
    // that run's.
    if (const int err = lock_now(fd); err != 0) {
        if (err != EWOULDBLOCK && seen) remove_if_named(mine);
        (void)::close(fd);
        error_ = err;
        *got = err == EWOULDBLOCK ? held_elsewhere : no_locks_on_file_system(err) ? not_lockable : failed;
        return made::other;
    }
    int err = seen ? 0 : seen_err;
    if (err == 0 && ::fchmod(fd, 0644) != 0 && errno != EPERM && errno != EOPNOTSUPP) err = errno;
    if (err != 0) {
        if (seen) remove_if_named(mine);
        (void)::close(fd);
        *got = fail_with(err);
        return made::other;
    }
    struct stat named;
    if (::fstatat(where_, folder_lock_file, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != mine.st_dev ||
        named.st_ino != mine.st_ino) {
        (void)::close(fd); // no longer at the name: looked at again
        return made::again;
    }
    fd_ = fd;
    on_file_ = true;
    *got = taken;
    return made::taken;
}

folder_lock::outcome folder_lock::take_folder_itself(int err)
{
    // No lock file, and none can be made: a folder this run may not write
    // in. Where it can be read, the flock of the folder itself keeps two
    // such runs apart; a run that may write there makes the lock file,
    // and one that finds it takes its lock. One it may neither write nor
    // read has no lock to take: it fails, with the reason.
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail_with(errno == EACCES ? err : errno);
    if (const int got = lock_now(fd); got != 0) {
        (void)::close(fd); // only read
        error_ = got;
        return got == EWOULDBLOCK ? held_elsewhere : no_locks_on_file_system(got) ? not_lockable : failed;
    }
    fd_ = fd;
    on_file_ = false;
    return taken;
}

void folder_lock::remove_own(const char* name, bool lock_file)
{
    if (::unlinkat(where_, name, 0) == 0 || errno == ENOENT) return;
    const int err = errno;
    std::string whole = folder_said(dir_);
    if (whole.empty() || whole.back() != '/') whole += '/';
    whole += name;
    if (lock_file)
        log_msg(L_WARNING, "the lock file {%s} could not be removed: %s; it is left, and holds no lock\n",
                escaped_name(whole).c_str(), std::strerror(err));
    else
        log_msg(L_WARNING, "the lock file's temporary {%s} could not be removed: %s; it is left, and holds nothing\n",
                escaped_name(whole).c_str(), std::strerror(err));
}

void folder_lock::remove_if_named(const struct stat& mine)
{
    struct stat named;
    if (::fstatat(where_, folder_lock_file, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == mine.st_dev &&
        named.st_ino == mine.st_ino)
        remove_own(folder_lock_file, true);
}

int folder_lock::note_as_run_lock()
{
    if (fd_ < 0) return EBADF;
    if (const int err = note_directory_lock(fd_, folder_); err != 0) return err;
    run_lock_ = true;
    return 0;
}

void folder_lock::release()
{
    if (fd_ >= 0) {
        bool remove = on_file_;
        std::unique_lock<std::timed_mutex> no_set_here;
        if (!noted_name_.empty()) forget_temporary(noted_name_);
        noted_name_.clear();
        if (run_lock_) {
            forget_directory_lock(fd_);
            run_lock_ = false;
            // A set of this process placing in the folder just now holds
            // the lock through a copy: its file stays, or another run
            // would make a new one and take the folder under the set.
            no_set_here = std::unique_lock<std::timed_mutex>(placing_in_held_directories, std::try_to_lock);
            remove = remove && no_set_here.owns_lock();
        }
        // Removed only while held, and only the file held. One that
        // cannot be removed is said: it holds no lock once this one lets
        // go, and the next run takes it.
        struct stat mine;
        if (remove && ::fstat(fd_, &mine) == 0) remove_if_named(mine);
        (void)::close(std::exchange(fd_, -1)); // lets the flock go
    }
    if (where_ >= 0) (void)::close(std::exchange(where_, -1)); // names the folder only
    on_file_ = false;
}

std::string folder_lock::lock_file_said() const
{
    std::string name = folder_said(dir_);
    if (name.empty() || name.back() != '/') name += '/';
    return name + folder_lock_file;
}

std::string folder_lock::blocker() const
{
    switch (blocker_) {
    case 0:
        return std::string("cannot be opened: ") + std::strerror(error_ != 0 ? error_ : EIO);
    case S_IFDIR:
        return "is a directory";
    case S_IFLNK:
        return "is a symbolic link";
    default:
        return "is not a regular file";
    }
}

std::string folder_lock::blocked_said() const
{
    return "the lock file {" + escaped_name(lock_file_said()) + "} " + blocker();
}

std::string folder_lock::failed_said() const
{
    return "cannot lock the folder {" + escaped_name(folder_said(dir_)) + "}: " +
           std::strerror(error_ != 0 ? error_ : EIO);
}

bool folder_lock::blocked_now()
{
    error_ = 0;
    blocker_ = 0;
    struct stat st;
    if (where_ < 0 || ::fstatat(where_, folder_lock_file, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false; // nothing there (the placing makes it), or a folder locked as itself
    if (!S_ISREG(st.st_mode)) {
        blocker_ = st.st_mode & S_IFMT;
        error_ = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
        return true;
    }
    const int fd = ::openat(where_, folder_lock_file, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        (void)::close(fd); // only looked at
        return false;
    }
    const int err = errno != 0 ? errno : EIO;
    if (err == ENOENT || err == EINTR || err == EAGAIN) return false; // gone or busy now: the placing looks again
    error_ = err;
    if (err == ELOOP) blocker_ = S_IFLNK; // made a link meanwhile
    return true;
}

namespace {

// Whether `name` is a temporary of an output whose temporary names begin
// with `prefix` (a dot, its name cut as temp_pattern cuts it, ".tmp"):
// six letters or digits after it, and ".old" after those for a second
// name of an earlier file (`old`).
bool is_temporary_of(const std::string& name, const std::string& prefix, bool* old)
{
    constexpr size_t unique = sizeof temp_ending - 1 - 4; // the X's after ".tmp"
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    *old = rest.size() == unique + 4 && rest.compare(unique, 4, ".old") == 0;
    if (rest.size() != unique && !*old) return false;
    for (size_t i = 0; i < unique; ++i)
        if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return false;
    return true;
}

} // namespace

void say_leftover_temporaries(const std::vector<std::string>& paths)
{
    // The outputs of each folder, in the order given.
    std::vector<std::pair<std::string, std::vector<std::string>>> folders;
    for (const std::string& path : paths) {
        const std::string dir = dir_of(path);
        auto at = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == dir; });
        if (at == folders.end()) {
            folders.push_back({dir, {}});
            at = folders.end() - 1;
        }
        if (std::find(at->second.begin(), at->second.end(), path) == at->second.end()) at->second.push_back(path);
    }
    for (const auto& [dir, outputs] : folders) {
        // Held by this process's run, or taken for the look.
        folder_lock lock;
        if (!lock.open(dir)) continue;
        bool held_here = false;
        {
            std::lock_guard<std::mutex> guard(held_directories_lock);
            int fd = -1;
            held_here = run_lock_held_here(lock.folder(), &fd);
        }
        if (!held_here && lock.take_now() != folder_lock::taken) continue;
        DIR* listing = ::opendir(dir.c_str());
        if (listing == nullptr) continue;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
        (void)::closedir(listing); // only read
        std::sort(names.begin(), names.end());
        for (const std::string& output : outputs) {
            const std::string pattern = base_of(temp_pattern(output));
            const std::string prefix = pattern.substr(0, pattern.size() - (sizeof temp_ending - 1 - 4));
            const std::string beside = output.find('/') == std::string::npos ? std::string() : dir + "/";
            for (const std::string& name : names) {
                bool old = false;
                if (!is_temporary_of(name, prefix, &old)) continue;
                const std::string left = escaped_name(beside + name), of = escaped_name(output);
                if (old)
                    log_msg(L_WARNING,
                            "{%s} was left by a run that ended at once (killed): a second name of the earlier {%s}, "
                            "kept while its outputs were put in place; it is left as it is\n",
                            left.c_str(), of.c_str());
                else
                    log_msg(L_WARNING,
                            "{%s} was left by a run that ended at once (killed): an unfinished {%s}, or the earlier "
                            "one kept while its outputs were put in place; it is left as it is\n",
                            left.c_str(), of.c_str());
            }
        }
    }
}

int lock_file_blocked(const std::string& path, std::string* said)
{
    folder_lock lock;
    if (!lock.open(dir_of(path)) || !lock.blocked_now()) return 0;
    if (said) *said = lock.blocked_said();
    return lock.error() != 0 ? lock.error() : EINVAL;
}

int note_directory_lock(int fd)
{
    struct stat st;
    if (fd < 0) return EBADF;
    if (::fstat(fd, &st) != 0) return errno != 0 ? errno : EIO;
    return note_directory_lock(fd, st);
}

int note_directory_lock(int fd, const struct stat& folder)
{
    if (fd < 0) return EBADF;
    std::lock_guard<std::mutex> guard(held_directories_lock);
    for (held_directory& h : held_directories)
        if (h.fd < 0) {
            h = {folder.st_dev, folder.st_ino, fd};
            return 0;
        }
    return ENOLCK;
}

void forget_directory_lock(int fd)
{
    std::lock_guard<std::mutex> guard(held_directories_lock);
    for (held_directory& h : held_directories)
        if (h.fd == fd && fd >= 0) h.fd = -1;
}

void set_placing_lock_wait(std::chrono::milliseconds wait)
{
    lock_wait_ms = std::clamp<long long>(wait.count(), 0, longest_placing_lock_wait.count());
}

no_wait_for_other_runs::no_wait_for_other_runs()
{
    ++no_wait_here;
}

no_wait_for_other_runs::~no_wait_for_other_runs()
{
    --no_wait_here;
}

void say_folder_not_lockable(const std::string& dir, int err)
{
    // A folder is its device and inode with its whole name: one removed
    // and another made elsewhere with its inode is another folder.
    static std::mutex said_lock;
    static std::set<std::tuple<dev_t, ino_t, std::string>> said;
    static std::set<std::string> said_by_name; // folders that cannot be looked at
    const std::string name = folder_said(dir);
    struct stat st;
    {
        std::lock_guard<std::mutex> guard(said_lock);
        const bool first = ::stat(dir.c_str(), &st) == 0 ? said.insert({st.st_dev, st.st_ino, name}).second
                                                         : said_by_name.insert(name).second;
        if (!first) return;
    }
    log_msg(L_WARNING, "cannot lock the folder {%s}: %s\n", escaped_name(name).c_str(), std::strerror(err != 0 ? err : EIO));
}

std::chrono::milliseconds placing_lock_wait()
{
    return std::chrono::milliseconds(lock_wait_ms.load());
}

bool ending_signal_deferred(int signal_number)
{
    int now = sets_placing.load();
    for (;;) {
        if (now < 0) wait_for_the_end(); // another handler ends the program
        if (now == 0) {
            if (sets_placing.compare_exchange_weak(now, -1)) return false;
            continue;
        }
        int none = 0;
        (void)deferred_signal.compare_exchange_strong(none, signal_number); // the first signal is the one said
        // Looked at again: a set that became whole before the signal was
        // noted would not raise it, so the end is taken here then.
        now = sets_placing.load();
        if (now > 0) return true;
    }
}

bool ending_signal_raised_again(int signal_number)
{
    return signal_number != 0 && raised_again.load() == signal_number;
}

bool outputs_pending()
{
    return pending.any_used([](const pending_entry&) { return true; });
}

const char* pending_output_of_size(off_t size)
{
    const char* found = nullptr;
    (void)pending.any_used([&](const pending_entry& e) {
        struct stat st;
        if (e.keeps_earlier || ::stat(e.name, &st) != 0 || st.st_size < size) return false;
        found = e.output.load();
        return true;
    });
    return found;
}

void note_temporary(const std::string& path, temporary_kind kind)
{
    if (path.empty() || path.size() >= PATH_MAX) return;
    (void)noted.add([&](noted_entry& e) {
        (void)copy_name(e.name, path);
        e.kind = kind;
    });
}

// Held back on this thread first, so that its own handler never finds
// the scope counted; then counted in, so that the others' handlers defer.
// A fault's signal is not held back (a fault of this thread's own would
// end the process unseen by a sanitizer's handler): sent by another
// process, its handler finds the scope counted and defers it, here too.
ending_signals_held::ending_signals_held()
{
    sigset_t hold = ending_signal_set(false);
    pthread_sigmask(SIG_BLOCK, &hold, &before_);
    begin_placing();
}

// A signal deferred meanwhile is raised on this thread, to be taken as
// soon as the signals are no longer held back here.
ending_signals_held::~ending_signals_held()
{
    if (const int raise_again = end_placing()) {
        raised_again = raise_again; // sent from here, yet not a fault of this process
        (void)pthread_kill(pthread_self(), raise_again); // to a live thread: cannot fail
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void take_ending_signals_here()
{
    sigset_t taken = ending_signal_set();
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
}

void forget_temporary(const std::string& path)
{
    if (path.empty()) return;
    noted.drop_if([&](const noted_entry& e) {
        return std::strncmp(e.name, path.c_str(), path.size()) == 0 &&
               (e.name[path.size()] == '\0' || e.name[path.size()] == '/');
    });
}

void take_the_end_after_fatal()
{
    // As ending_signal_deferred, but the fatal thread may wait: it lets the
    // sets on other threads become whole (milliseconds), then takes the
    // end, counting out its own scopes, which it cannot wait for.
    int now = sets_placing.load();
    for (;;) {
        if (now < 0) wait_for_the_end();
        if (now == placing_here) {
            if (sets_placing.compare_exchange_weak(now, -1)) return;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = sets_placing.load();
    }
}

void remove_temporaries(bool after_fatal)
{
    remove_pending_outputs();
    // Files first, then the folders they were in.
    const auto remove_of_kind = [](temporary_kind kind) {
        (void)noted.any_used([kind](const noted_entry& e) {
            if (e.kind == kind) (void)(kind == TEMPORARY_DIRECTORY ? ::rmdir(e.name) : ::unlink(e.name));
            return false;
        });
    };
    remove_of_kind(TEMPORARY_FILE);
    if (!after_fatal) remove_of_kind(TEMPORARY_FILE_KEPT_AFTER_FATAL);
    remove_of_kind(TEMPORARY_DIRECTORY);
}
