// Alternatives on disk: name checks, whole-file replacement, the
// alternative and alternatives-to-run files, directory removal without
// following links, and renaming an alternative with its output files.
#include "tools/alternative_files.h"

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
#include <unistd.h>

namespace {

// Removes every entry of the open directory fd, then nothing else; 0 when
// all went, otherwise -1 with *firstErr (when still 0) the error number of
// the first failure.
int emptyDirectoryAt(int fd, int *firstErr)
{
    // Notes a failure; an entry gone already is none.
    auto failed = [firstErr](int err) {
        if (err == ENOENT)
            return false;
        if (*firstErr == 0)
            *firstErr = err != 0 ? err : EIO;
        return true;
    };
    DIR *d = fdopendir(fd);
    if (d == nullptr) {
        const int err = errno;
        (void)close(fd); // a directory's descriptor, only read: the failure is noted below
        return failed(err) ? -1 : 0;
    }
    int result = 0;
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        names.emplace_back(e->d_name);
    }
    const int dfd = dirfd(d);
    for (const std::string &name : names) {
        struct stat st {};
        if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (failed(errno)) {
                result = -1;
                log_msg(L_MESSAGE, "Can't stat file %s\n", name.c_str());
            }
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            int sub = openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                if (failed(errno))
                    result = -1;
            } else if (emptyDirectoryAt(sub, firstErr) != 0) {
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
    return "The alternative file cannot hold the name \"" + name + "\": a file name there is one "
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

int killDirectory(const char *dir, int *why)
{
    int ignored = 0;
    int &err = why ? *why : ignored;
    err = 0;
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
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int firstErr = fd < 0 ? errno : 0;
    if (fd >= 0)
        (void)emptyDirectoryAt(fd, &firstErr);
    if (rmdir(dir) == 0)
        return 0;
    err = firstErr != 0 ? firstErr : errno;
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
            return errno;
        if (lstat(newName.c_str(), &st) == 0)
            return EEXIST;
        if (std::rename(oldName.c_str(), newName.c_str()) != 0)
            return errno ? errno : EIO;
    }
    return 0;
}

const char *const kRenamedEndings[] = {".alt", ".ind", ".out"};

} // namespace

int renameAlternativeOnDisk(const alternative_object &renamed, const std::string &oldName,
                            std::string *failedWrite, const std::vector<std::string> *toRun)
{
    if (failedWrite)
        failedWrite->clear();
    const std::string &newName = renamed.name;
    struct stat st {};
    if (lstat(newName.c_str(), &st) == 0 || oldName == newName)
        return EEXIST;
    auto failed = [&](const std::string &path, int err) {
        if (failedWrite)
            *failedWrite = path;
        return err;
    };
    // Nothing of the user's is replaced: an entry at a new file's name
    // beside the old ones refuses the rename.
    for (const char *ext : kRenamedEndings) {
        const std::string path = oldName + "/" + newName + ext;
        if (lstat(path.c_str(), &st) == 0)
            return failed(path, EEXIST);
    }
    // The new list whole beside the earlier one, before anything moves.
    AltsToRunStep list;
    if (toRun != nullptr)
        if (const int err = list.write(*toRun))
            return failed(kAltsToRun, err);
    // The new files beside the old ones first: until the directory moves,
    // the alternative reads as it was, and a failure removes only what was
    // made here (a copy whose old file was removed already takes its place
    // again).
    struct Made {
        std::string ext;
        bool oldRemoved = false;
    };
    std::vector<Made> made;
    auto undoMade = [&](const std::string &dir) {
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            const std::string path = dir + "/" + newName + it->ext;
            const std::string old = dir + "/" + oldName + it->ext;
            if (it->oldRemoved ? std::rename(path.c_str(), old.c_str()) != 0 : unlink(path.c_str()) != 0)
                log_msg(L_ERROR, "unable to put back {%s}: %s\n", old.c_str(), std::strerror(errno));
        }
    };
    const std::string staged = oldName + "/" + newName + ".alt";
    if (const int err = writeFileReplacing(staged, [&](FILE *f) { return write_altern_data(f, &renamed) == 0; }))
        return failed(staged, err);
    made.push_back({".alt"});
    for (const char *ext : {".ind", ".out"}) {
        const int err = copyRenamedOutputFile(oldName, oldName, newName, ext);
        if (err > 0) {
            undoMade(oldName);
            return failed(oldName + "/" + newName + ext, err);
        }
        if (err == 0)
            made.push_back({ext});
    }
    // From here on the directory, the list and the old files change
    // together: an ending signal waits until they are whole, either way.
    ending_signals_held hold;
    if (const int err = renameDirectoryOnly(oldName, newName)) {
        undoMade(oldName);
        return err;
    }
    // The directory back under its old name, without what was made in it;
    // false when it cannot move back.
    auto moveBack = [&] {
        if (const int back = renameDirectoryOnly(newName, oldName)) {
            log_msg(L_ERROR, "unable to rename {%s} back to {%s}: %s\n", newName.c_str(), oldName.c_str(),
                    std::strerror(back));
            return false;
        }
        undoMade(oldName);
        return true;
    };
    if (toRun != nullptr) {
        if (const int err = list.place(hold)) {
            (void)moveBack(); // one that cannot move back is logged there
            return failed(kAltsToRun, err);
        }
    }
    // The old files go last, the alternative file after the outputs; one
    // that cannot be removed puts everything back.
    for (size_t i = made.size(); i-- > 0;) {
        const std::string path = newName + "/" + oldName + made[i].ext;
        if (unlink(path.c_str()) == 0 || errno == ENOENT) {
            made[i].oldRemoved = true;
            continue;
        }
        const int err = errno;
        // The list names the directory where it stays.
        if (moveBack())
            list.undo();
        else
            list.keep();
        return failed(path, err);
    }
    list.keep();
    return 0;
}

int deleteAlternativeOnDisk(const std::string &name, const std::vector<std::string> &toRun, std::string *failed)
{
    if (failed)
        failed->clear();
    AltsToRunStep list;
    int err = list.write(toRun);
    // The list and the directory change together: an ending signal waits.
    ending_signals_held hold;
    if (err == 0)
        err = list.place(hold);
    if (err != 0) {
        if (failed)
            *failed = kAltsToRun;
        return err;
    }
    int why = 0;
    if (killDirectory(name.c_str(), &why) != 0 && why != ENOENT) {
        list.undo();
        if (failed)
            *failed = name;
        return why != 0 ? why : EIO;
    }
    list.keep();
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
