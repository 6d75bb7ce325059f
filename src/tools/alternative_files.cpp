// Alternatives on disk: name checks, whole-file replacement, the
// alternative and alternatives-to-run files, directory removal without
// following links or entering a file system mounted below, and renaming
// an alternative with its output files.
#include "tools/alternative_files.h"

#include "engine/escaped_name.h"
#include "engine/log.h"
#include "files/safe_output.h"
#include "files/tokenizer.h"
#include "modes/alt_writer.h"
#include "files/alternatives_list.h"
#include "files/monte_records.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// What a removal met first: the error number of its first failure and,
// when that was an entry on another file system (a mount point, left as
// it is; EXDEV), the entry's path.
struct RemovalFailure {
    int err = 0;
    std::string mounted;
};

// Removes every entry of the open directory fd, `path`, whose file system
// is the device `dev`, then nothing else. An entry on another file system
// (another device, or the root of any mount, a bind mount of this very
// file system too) is left as it is with all it holds: the files of
// another file system are none of this directory's. 0 when all went,
// otherwise -1 with the first failure noted in *first.
int emptyDirectoryAt(int fd, const std::string &path, dev_t dev, RemovalFailure *first)
{
    // Notes a failure; an entry gone already is none.
    auto failed = [first](int err) {
        if (err == ENOENT)
            return false;
        if (first->err == 0)
            first->err = err != 0 ? err : EIO;
        return true;
    };
    auto mounted = [&](const std::string &name) {
        if (first->err == 0)
            first->mounted = path + "/" + name;
        return failed(EXDEV);
    };
    DIR *d = fdopendir(fd);
    if (d == nullptr) {
        const int err = errno;
        (void)close(fd); // a directory's descriptor, only read: the failure is noted below
        return failed(err) ? -1 : 0;
    }
    int result = 0;
    std::vector<std::string> names;
    // The end of the listing and its failure differ only in errno. A
    // listing that fails leaves the folder (what it holds is not all
    // known), said with the listing's reason; the entries listed still go.
    for (;;) {
        errno = 0;
        const dirent *e = readdir(d);
        if (e == nullptr) {
            if (errno != 0 && failed(errno))
                result = -1;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        names.emplace_back(e->d_name);
    }
    const int dfd = dirfd(d);
    for (const std::string &name : names) {
        struct statx st {};
        if (statx(dfd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &st) != 0) {
            if (failed(errno)) {
                result = -1;
                log_msg(L_MESSAGE, "Can't stat file %s\n", name.c_str());
            }
            continue;
        }
        const bool mountRoot = (st.stx_attributes_mask & st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        if (mountRoot || makedev(st.stx_dev_major, st.stx_dev_minor) != dev) {
            if (mounted(name))
                result = -1;
            continue;
        }
        if (S_ISDIR(st.stx_mode)) {
            int sub = openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat opened {};
            if (sub < 0 || fstat(sub, &opened) != 0) {
                const int err = errno;
                if (sub >= 0)
                    (void)close(sub); // only opened, nothing read
                if (failed(err))
                    result = -1;
            } else if (opened.st_dev != dev || opened.st_ino != st.stx_ino) {
                // Not the directory looked at (mounted on since): left.
                (void)close(sub); // only opened, nothing read
                if (mounted(name))
                    result = -1;
            } else if (emptyDirectoryAt(sub, path + "/" + name, dev, first) != 0) {
                result = -1;
            } else if (unlinkat(dfd, name.c_str(), AT_REMOVEDIR) != 0 && failed(errno)) {
                result = -1;
            }
        } else if (unlinkat(dfd, name.c_str(), 0) != 0 && failed(errno)) {
            result = -1;
        }
    }
    (void)closedir(d); // only read; what was removed is told by result
    return result;
}

} // namespace

const char *alternativeNameProblem(const char *name)
{
    if (name == nullptr || name[0] == '\0')
        return "An alternative needs a name.";
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return "\".\" and \"..\" cannot name an alternative.";
    if (std::strchr(name, '/') != nullptr)
        return "An alternative's name cannot contain \"/\".";
    for (const char *c = name; *c; ++c)
        if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\v' || *c == '\f')
            return "An alternative's name cannot contain blanks.";
    if (std::strchr(name, '#') != nullptr)
        return "An alternative's name cannot contain \"#\".";
    if (name[0] == '~')
        return "An alternative's name cannot begin with \"~\": a file name beginning with \"~\" names a home "
               "directory.";
    if (std::strlen(name) > static_cast<size_t>(MAX_ALTERN_NAME))
        return "An alternative's name cannot be longer than 125 characters.";
    if (!reads_as_one_word(name))
        return "An alternative's name can hold only letters, digits and the characters . _ + - ~";
    return nullptr;
}

std::string alternativeFileNameProblem(const std::string &name)
{
    if (reads_as_one_word(name.c_str()))
        return std::string();
    return "The alternative file cannot hold the name \"" + escaped_name(name) + "\": a file name there is one "
           "word of at most " + std::to_string(MAX_TOKEN_LEN) +
           " letters, digits and the characters . / _ + - ~";
}

bool typedNumber(const std::string &text, long *v)
{
    // strtol saturates instead of overflowing; what follows the number may
    // only be blanks.
    const char *s = text.c_str();
    char *end = nullptr;
    const long n = std::strtol(s, &end, 10);
    if (end == s)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    *v = n;
    return true;
}

int writeFileReplacing(const std::string &path, const std::function<bool(FILE *)> &writer)
{
    safe_output out;
    if (!out.open(path))
        return out.error();
    errno = 0;
    if (!writer(out.stream())) {
        const int err = errno != 0 ? errno : EIO;
        out.abandon(err);
        return err;
    }
    return out.commit() ? 0 : out.error();
}

int writeAlternativeFile(const alternative_object &alt)
{
    const char *path = monte_altern_name(alt.name.c_str());
    if (path == nullptr)
        return ENAMETOOLONG;
    return writeFileReplacing(path, [&](FILE *f) { return write_altern_data(f, &alt) == 0; });
}

namespace {

const char kAltsToRun[] = ".quelp1-alts";

// The text of ".quelp1-alts"; false when a write failed.
bool writeAltsToRunText(FILE *f, const std::vector<std::string> &names)
{
    time_t now = std::time(nullptr);
    char when[64];
    if (ctime_r(&now, when) == nullptr)
        std::strcpy(when, "\n");
    if (std::fprintf(f, "# Written on %s\n", when) < 0)
        return false;
    for (const std::string &n : names)
        if (std::fprintf(f, "%s\n", n.c_str()) < 0)
            return false;
    return true;
}

} // namespace

int writeAltsToRunFile(const std::vector<std::string> &names)
{
    return writeFileReplacing(kAltsToRun, [&](FILE *f) { return writeAltsToRunText(f, names); });
}

int AltsToRunStep::write(const std::vector<std::string> &names)
{
    if (!out_.open(kAltsToRun))
        return out_.error();
    errno = 0;
    if (!writeAltsToRunText(out_.stream(), names)) {
        const int err = errno != 0 ? errno : EIO;
        out_.abandon(err);
        return err;
    }
    return 0;
}

int AltsToRunStep::place(const ending_signals_held &held)
{
    return out_.place(held) ? 0 : out_.error();
}

int killDirectory(const char *dir, int *why, std::string *mounted)
{
    int ignored = 0;
    int &err = why ? *why : ignored;
    err = 0;
    if (mounted != nullptr)
        mounted->clear();
    if (dir == nullptr || dir[0] == '\0') {
        err = EINVAL;
        return -1;
    }
    struct stat st {};
    if (lstat(dir, &st) != 0) {
        err = errno;
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (unlink(dir) == 0)
            return 0;
        err = errno;
        return -1;
    }
    // What could not be emptied keeps the directory; the first failure
    // is the reason given.
    RemovalFailure first;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (fd < 0 || fstat(fd, &opened) != 0) {
        first.err = errno;
        if (fd >= 0)
            (void)close(fd); // only opened, nothing read
    } else {
        (void)emptyDirectoryAt(fd, dir, opened.st_dev, &first);
    }
    if (rmdir(dir) == 0)
        return 0;
    err = first.err != 0 ? first.err : errno;
    if (mounted != nullptr)
        *mounted = first.mounted;
    return -1;
}

namespace {

// Copies dir/oldName<ext> to dir/newName<ext>, the first line piece that
// contains "alternative" replaced by "alternative <newName>\n" (pieces of
// at most 254 characters, as the reader of such files takes them). 0 when
// copied, -1 when there is no old file, otherwise the error number (and
// no new file).
int copyRenamedOutputFile(const std::string &dir, const std::string &oldName, const std::string &newName,
                          const char *ext)
{
    const std::string from = dir + "/" + oldName + ext;
    const std::string to = dir + "/" + newName + ext;
    FILE *in = std::fopen(from.c_str(), "r");
    if (in == nullptr)
        return errno == ENOENT ? -1 : (errno != 0 ? errno : EIO);
    int readErr = 0;
    const int err = writeFileReplacing(to, [&](FILE *out) {
        char line[255];
        bool replaced = false;
        while (std::fgets(line, sizeof line, in) != nullptr) {
            if (!replaced && std::strstr(line, "alternative") != nullptr) {
                replaced = true;
                if (std::fprintf(out, "alternative %s\n", newName.c_str()) < 0)
                    return false;
            } else if (std::fputs(line, out) < 0) {
                return false;
            }
        }
        if (std::ferror(in)) {
            readErr = errno != 0 ? errno : EIO;
            return false;
        }
        return true;
    });
    (void)std::fclose(in); // the file read: every read was checked above
    return readErr != 0 ? readErr : err;
}

// Renames the directory old -> new, never over an existing entry; 0 or the
// error number.
int renameDirectoryOnly(const std::string &oldName, const std::string &newName)
{
    struct stat st {};
    if (lstat(newName.c_str(), &st) == 0)
        return EEXIST;
    // Never over an entry that appeared since the check.
    if (renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != ENOSYS && errno != EINVAL)
            return errno == ENOTEMPTY ? EEXIST : errno;
        if (lstat(newName.c_str(), &st) == 0)
            return EEXIST;
        if (std::rename(oldName.c_str(), newName.c_str()) != 0)
            return errno == ENOTEMPTY ? EEXIST : (errno ? errno : EIO); // a directory there since
    }
    return 0;
}

const char *const kRenamedEndings[] = {".alt", ".ind", ".out"};

// Takes the file `path` off its name while keeping it: renamed to a name
// reserved beside it (made unique as a temporary file's is, then renamed
// over, so no other file at that name is taken), hidden behind a dot.
// 0 with the name in *aside, -1 when there was no file, otherwise the
// error number (and the file at its name).
int moveAside(const std::string &path, std::string *aside)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name = dir + "/." + base + ".keptXXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0 && errno == ENAMETOOLONG) {
        name = dir + "/.keptXXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
    }
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    (void)close(fd); // empty and only reserving its name
    if (std::rename(path.c_str(), name.c_str()) != 0) {
        const int err = errno;
        if (unlink(name.c_str()) != 0)
            log_msg(L_ERROR, "unable to remove {%s}: %s\n", name.c_str(), std::strerror(errno));
        return err == ENOENT ? -1 : (err != 0 ? err : EIO);
    }
    *aside = name;
    return 0;
}

} // namespace

namespace {

// Why a step failed, as the user reads it.
std::string failureReason(const DiskChangeFailure &failure)
{
    if (!failure.mounted.empty())
        return "a file system is mounted in it at " + escaped_name(failure.mounted);
    return std::strerror(failure.err != 0 ? failure.err : EIO);
}

} // namespace

std::string diskChangeFailureText(const DiskChangeFailure &failure)
{
    const char *what = failure.step == DiskStep::write  ? "Could not write to "
                       : failure.step == DiskStep::move ? "Could not move "
                                                        : "Could not remove ";
    std::string text = what + escaped_name(failure.path) + ": " + failureReason(failure);
    if (failure.putBack)
        text += ": nothing was changed.";
    return text;
}

std::string renameFailureText(const DiskChangeFailure &failure)
{
    if (failure.step == DiskStep::move && failure.err == EEXIST)
        return "Could not create new directory: " + escaped_name(failure.path) + ": " + std::strerror(EEXIST);
    return diskChangeFailureText(failure);
}

std::string deletedLeftoverText(const std::string &name, const DiskChangeFailure &failure)
{
    return escaped_name(name) + " is deleted, but what is left of its folder could not be removed: " +
           escaped_name(failure.path) + ": " +
           failureReason(failure);
}

int renameAlternativeOnDisk(const alternative_object &renamed, const std::string &oldName,
                            DiskChangeFailure *failure, const std::vector<std::string> *toRun)
{
    DiskChangeFailure unused;
    DiskChangeFailure &said = failure ? *failure : unused;
    said = DiskChangeFailure{};
    auto failed = [&](DiskStep step, const std::string &path, int err) {
        said.step = step;
        said.path = path;
        said.err = err != 0 ? err : EIO;
        return said.err;
    };
    // Each step undone that cannot be is logged, and the change is then
    // not said to be unchanged.
    auto notPutBack = [&](const char *what, const std::string &path, int err) {
        log_msg(L_ERROR, "unable to %s {%s}: %s\n", what, path.c_str(), std::strerror(err));
        said.putBack = false;
    };
    const std::string &newName = renamed.name;
    struct stat st {};
    if (lstat(newName.c_str(), &st) == 0 || oldName == newName)
        return failed(DiskStep::move, newName, EEXIST);
    // Nothing of the user's is replaced: an entry at a new file's name
    // beside the old ones refuses the rename.
    for (const char *ext : kRenamedEndings) {
        const std::string path = oldName + "/" + newName + ext;
        if (lstat(path.c_str(), &st) == 0)
            return failed(DiskStep::write, path, EEXIST);
    }
    // The new list whole beside the earlier one, before anything moves.
    AltsToRunStep list;
    if (toRun != nullptr)
        if (const int err = list.write(*toRun))
            return failed(DiskStep::write, kAltsToRun, err);
    // The new files beside the old ones first: until the directory moves,
    // the alternative reads as it was, and a failure removes only what was
    // made here. Each old file is taken off its name later by a rename
    // aside (`aside`), so that an undo puts back that very file.
    struct Made {
        const char *ext;
        std::string aside; // the name in its directory the old file is kept under meanwhile
    };
    std::vector<Made> made;
    // The new files made in `dir` removed again, the old ones kept aside
    // back at their names.
    auto undoMade = [&](const std::string &dir) {
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            const std::string path = dir + "/" + newName + it->ext;
            if (unlink(path.c_str()) != 0 && errno != ENOENT)
                notPutBack("remove", path, errno);
            if (!it->aside.empty()) {
                const std::string kept = dir + "/" + it->aside;
                const std::string old = dir + "/" + oldName + it->ext;
                if (std::rename(kept.c_str(), old.c_str()) != 0)
                    notPutBack("put back", old, errno); // the file stays where it was kept
                it->aside.clear();
            }
        }
    };
    const std::string staged = oldName + "/" + newName + ".alt";
    if (const int err = writeFileReplacing(staged, [&](FILE *f) { return write_altern_data(f, &renamed) == 0; }))
        return failed(DiskStep::write, staged, err);
    made.push_back({".alt", {}});
    for (const char *ext : {".ind", ".out"}) {
        const int err = copyRenamedOutputFile(oldName, oldName, newName, ext);
        if (err > 0) {
            undoMade(oldName);
            return failed(DiskStep::write, oldName + "/" + newName + ext, err);
        }
        if (err == 0)
            made.push_back({ext, {}});
    }
    // From here on the directory, the list and the old files change
    // together: an ending signal waits until they are whole, either way.
    ending_signals_held hold;
    if (const int err = renameDirectoryOnly(oldName, newName)) {
        undoMade(oldName);
        // A name taken is said by the new name, any other failure by the
        // directory that could not move.
        return failed(DiskStep::move, err == EEXIST ? newName : oldName, err);
    }
    // Everything back as it was, the directory under its old name (when it
    // cannot move back, the list goes on naming where it is).
    auto undoAll = [&] {
        if (const int back = renameDirectoryOnly(newName, oldName)) {
            notPutBack("rename back", newName, back);
            undoMade(newName);
            list.keep();
            return;
        }
        undoMade(oldName);
        list.undo();
    };
    if (toRun != nullptr) {
        if (const int err = list.place(hold)) {
            undoAll();
            return failed(DiskStep::write, kAltsToRun, err);
        }
    }
    // The old files leave their names last, the alternative file after
    // the outputs, each kept aside until the whole change is made.
    for (size_t i = made.size(); i-- > 0;) {
        const std::string path = newName + "/" + oldName + made[i].ext;
        std::string kept;
        const int err = moveAside(path, &kept);
        if (err == 0)
            made[i].aside = kept.substr(kept.rfind('/') + 1);
        if (err <= 0)
            continue; // moved aside, or none to move
        undoAll();
        return failed(DiskStep::remove, (said.putBack ? oldName : newName) + "/" + oldName + made[i].ext, err);
    }
    list.keep();
    // Made: the old files are no longer needed. One that cannot be removed
    // stays where it was kept; the first is told.
    for (const Made &m : made) {
        const std::string kept = newName + "/" + m.aside;
        if (m.aside.empty() || unlink(kept.c_str()) == 0 || errno == ENOENT)
            continue;
        if (said.err == 0) // the caller tells it
            said = DiskChangeFailure{DiskStep::remove, kept, errno, false};
    }
    return 0;
}

std::string deletedAsidePrefix(const std::string &name)
{
    return "~" + name + ".deleted.";
}

int deleteAlternativeOnDisk(const std::string &name, const std::vector<std::string> &toRun,
                            DiskChangeFailure *failure)
{
    DiskChangeFailure unused;
    DiskChangeFailure &said = failure ? *failure : unused;
    said = DiskChangeFailure{};
    AltsToRunStep list;
    if (const int err = list.write(toRun)) {
        said = DiskChangeFailure{DiskStep::write, kAltsToRun, err};
        return err;
    }
    // The list and the directory's name change together: an ending signal
    // waits until both are whole, and until what was renamed aside is
    // removed.
    ending_signals_held hold;
    if (const int err = list.place(hold)) {
        said = DiskChangeFailure{DiskStep::write, kAltsToRun, err};
        return err;
    }
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT) { // gone already: what was asked
            list.keep();
            return 0;
        }
        list.undo();
        said = DiskChangeFailure{DiskStep::move, name, err};
        return said.err;
    }
    if (!S_ISDIR(st.st_mode)) {
        // A link or a file at the name goes in one step (what a link
        // points to is untouched).
        if (unlink(name.c_str()) != 0 && errno != ENOENT) {
            const int err = errno;
            list.undo();
            said = DiskChangeFailure{DiskStep::remove, name, err};
            return err;
        }
        list.keep();
        return 0;
    }
    // The directory renamed over an empty one made with a unique name
    // beside it (a name that cannot name an alternative), so no other
    // entry is taken; the name is shortened where the directory's names
    // are shorter still.
    std::string aside = deletedAsidePrefix(name) + "XXXXXX";
    char *made = mkdtemp(aside.data());
    if (made == nullptr && errno == ENAMETOOLONG) {
        aside = "~.deleted.XXXXXX";
        made = mkdtemp(aside.data());
    }
    int err = made == nullptr ? (errno != 0 ? errno : EIO) : 0;
    if (err == 0 && std::rename(name.c_str(), aside.c_str()) != 0) {
        err = errno != 0 ? errno : EIO;
        if (rmdir(aside.c_str()) != 0)
            log_msg(L_ERROR, "unable to remove {%s}: %s\n", aside.c_str(), std::strerror(errno));
        if (err == ENOENT) { // gone meanwhile: what was asked
            list.keep();
            return 0;
        }
    }
    if (err != 0) {
        list.undo();
        said = DiskChangeFailure{DiskStep::move, name, err};
        return err;
    }
    list.keep();
    // The alternative is gone from the study; what cannot be removed of it
    // stays under the name it was renamed to, which the caller tells.
    int why = 0;
    std::string mounted;
    if (killDirectory(aside.c_str(), &why, &mounted) != 0 && why != ENOENT)
        said = DiskChangeFailure{DiskStep::remove, aside, why != 0 ? why : EIO, false, mounted};
    return 0;
}

int createAlternativeDirectory(const std::string &name)
{
    const char *path = monte_altern_name(name.c_str());
    if (path == nullptr) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (mkdir(name.c_str(), 0777) != 0)
        return -1;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 && close(fd) == 0)
        return 0;
    // The directory made here goes again, the error kept for the caller.
    const int err = errno;
    if (fd >= 0 && unlink(path) != 0)
        log_msg(L_ERROR, "unable to remove {%s}: %s\n", path, std::strerror(errno));
    if (rmdir(name.c_str()) != 0)
        log_msg(L_ERROR, "unable to remove {%s}: %s\n", name.c_str(), std::strerror(errno));
    errno = err;
    return -1;
}

int createAlternativeOnDisk(const alternative_object &alt, std::string *failed)
{
    if (failed)
        failed->clear();
    errno = 0;
    if (createAlternativeDirectory(alt.name) != 0) {
        if (failed)
            *failed = alt.name;
        return errno != 0 ? errno : EIO;
    }
    const int err = writeAlternativeFile(alt);
    if (err == 0)
        return 0;
    if (failed) {
        const char *path = monte_altern_name(alt.name.c_str());
        *failed = path ? path : alt.name;
    }
    int why = 0;
    if (killDirectory(alt.name.c_str(), &why) != 0)
        log_msg(L_ERROR, "unable to remove {%s}: %s\n", alt.name.c_str(), std::strerror(why));
    return err;
}

bool readableFile(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}
