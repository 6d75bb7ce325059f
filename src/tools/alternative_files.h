// Alternatives on disk for the Monte Carlo tool: checking a name the user
// typed before it becomes a directory and file name, creating, renaming and
// deleting an alternative's directory (with the list of alternatives to
// run, as one change), writing an alternative file and the
// alternatives-to-run list ".quelp1-alts" so that the old file stays whole
// until its replacement is complete, and copying an output file under a new
// alternative name. Plain C++ (no windows); paths are relative to the
// working directory, which none of these functions changes.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "files/safe_output.h"

struct alternative_object;

// Why a typed name cannot name an alternative, or null when it can: it must
// not be empty, "." or "..", nor hold "/", blanks or "#", nor begin with
// "~" (every reader takes "~/~.alt" for a file of a home directory), nor
// be longer than MAX_ALTERN_NAME bytes (its files name/name.ext must fit),
// and it holds only letters, digits and ". _ + - ~" (the alternative file
// and ".quelp1-alts" must read it back as one word).
const char *alternativeNameProblem(const char *name);

// Why a file name (a year's data file, a flow archive) cannot stand in an
// alternative file, or an empty text when it can: there it must read back
// as one word (up to MAX_TOKEN_LEN letters, digits and ". / _ + - ~").
std::string alternativeFileNameProblem(const std::string &name);

// Most years the tool gives an alternative: each year is a row of the
// window's list and an entry of the record.
constexpr long MOST_ALTERNATIVE_YEARS = 10000;

// A typed whole number: the whole text, blanks around it allowed, read into
// *v, never overflowing (a longer number gives LONG_MAX or LONG_MIN). False
// for any other text ("", "abc", "12 games", "7.5"), *v untouched.
bool typedNumber(const std::string &text, long *v);

// Writes `path` through a safe_output (a temporary file in the same
// directory renamed over `path` only after the writer returned true and
// every write, the flush and the close succeeded); otherwise the temporary
// file is removed and `path` keeps its old contents. A new file gets the
// permissions an ordinary new file would have, a replaced one keeps its
// own. 0, or the error number of the failure (EISDIR for a directory at
// `path`, EIO when the writer failed without one).
[[nodiscard]] int writeFileReplacing(const std::string &path, const std::function<bool(FILE *)> &writer);

// "name/name.alt" written from the record (replacing the old one whole).
// 0 or an error number.
[[nodiscard]] int writeAlternativeFile(const alternative_object &alt);

// ".quelp1-alts": "# Written on <ctime text>" (which ends in a newline),
// then one line per name. 0 or an error number.
[[nodiscard]] int writeAltsToRunFile(const std::vector<std::string> &names);

// ".quelp1-alts" replaced as one step of a larger change (a rename, a
// delete, a Run's start), which can still be taken back after it: the new
// list is written whole to a temporary file beside it first (write);
// then, in the scope that holds the ending signals for the whole step, put
// in place with the earlier list kept (place; swapped, linked or renamed
// aside, as the file system allows), and the earlier list dropped (keep)
// or put back at its name, the same file as before (undo). A list placed
// and not kept is put back when this goes.
class AltsToRunStep {
public:
    // 0, or the error number; the list on disk is untouched either way.
    [[nodiscard]] int write(const std::vector<std::string> &names);
    // The new list in place, the earlier one kept: 0, or the error number
    // with the earlier list as it was.
    [[nodiscard]] int place(const ending_signals_held &held);
    // The earlier list is no longer needed.
    void keep() { out_.finish_placing(); }
    // The earlier list back at its name (none when there was none).
    void undo() { out_.undo_placing(); }

private:
    safe_output out_{false}; // the caller tells the user
};

// Removes the directory and everything below it without changing the
// working directory, without following symbolic links (a link is removed,
// what it points to is untouched) and without entering another file
// system: a mount point below it (an entry on another device, or the root
// of any mount) is left as it is with all it holds. An entry whose status
// cannot be read is logged ("Can't stat file %s\n", level 2) and left. 0
// when the directory itself was removed, -1 otherwise, with *why (when
// given) the error number of the first failure (ENOENT only when there was
// no directory: an entry gone already is no failure) and, when that was a
// mount point left, EXDEV with *mounted (when given) its path, dir/...
[[nodiscard]] int killDirectory(const char *dir, int *why = nullptr, std::string *mounted = nullptr);

// A step of a rename or a delete that could not be done: what it was
// (writing a new file, moving a folder, removing a file from its name),
// the file or folder it was about, by a name it has once the change was
// undone (a new file by the name it was to have), the system's reason
// for the first failure, and whether every step done before it was put
// back (else the log says what was left where).
enum class DiskStep { write, move, remove };
struct DiskChangeFailure {
    DiskStep step = DiskStep::write;
    std::string path;
    int err = 0; // 0: nothing failed
    bool putBack = true;
    // A removal's first failure a file system mounted below `path`, left
    // as it is (err EXDEV): the mount point's path.
    std::string mounted = {};
};

// The failure as the user reads it: "Could not write to <path>", "Could
// not move <path>" or "Could not remove <path>", then ": " and the
// reason (the system's, or "a file system is mounted in it at <mount
// point>"), and ": nothing was changed." when it was all put back.
std::string diskChangeFailureText(const DiskChangeFailure &failure);

// A rename not made, as the user reads it: a new name taken is "Could not
// create new directory: <new name>: File exists", any other failure as
// diskChangeFailureText says it.
std::string renameFailureText(const DiskChangeFailure &failure);

// A delete made whose folder, renamed aside, could not all be removed:
// "<name> is deleted, but what is left of its folder could not be
// removed: <folder left>: <reason>", the reason as diskChangeFailureText
// gives it.
std::string deletedLeftoverText(const std::string &name, const DiskChangeFailure &failure);

// Renames the alternative `oldName` on disk to renamed.name, writing its
// file from `renamed`, and, when `toRun` is given, ".quelp1-alts" with
// those names, as one change. Everything new is made beside the old files
// before anything moves: the new list, oldName/<new>.alt from the record,
// and oldName/<new>.ind and oldName/<new>.out as copies of the index and
// output files whose first line piece that contains "alternative" becomes
// "alternative <new>\n" (pieces of at most 254 characters, as the reader
// of such files takes them). Then, an ending signal on any thread waiting
// until everything is whole, the directory is renamed (never over an
// existing entry), the list put in place (the earlier one kept as
// safe_output::place keeps it) and each old file taken off its name by a
// rename to a unique hidden name beside it, the same file: only once the
// whole change is made are the earlier list and those files dropped.
// When a step fails, the steps done are undone: the directory back under
// its old name, the new files removed, the old files back at their names
// and the earlier list at its own, the same files (inodes) they were.
// Returns 0 when renamed; otherwise the error number, with *failure
// telling the step: writing a new file (oldName/<new>.<ext>, or
// ".quelp1-alts" for the list), moving the directory (EEXIST when the new
// name exists, the path then the new name; otherwise the path is oldName,
// where the directory still is) or removing an old file (named
// oldName/<old>.<ext>, where it is again). When renamed, failure->err is
// set only when an old file kept aside could not be removed afterwards:
// the path names where it is left.
[[nodiscard]] int renameAlternativeOnDisk(const alternative_object &renamed, const std::string &oldName,
                                          DiskChangeFailure *failure,
                                          const std::vector<std::string> *toRun = nullptr);

// The prefix of the name a deleted alternative's directory is renamed to
// before it is removed ("~" + name + ".deleted." and six unique
// characters): no alternative name begins with "~", so no listing of
// alternatives takes such a directory, nor what is left of it, for one.
std::string deletedAsidePrefix(const std::string &name);

// Deletes the alternative `name` and writes ".quelp1-alts" with the names
// `toRun`, as one change: the new list is put in place (the earlier one
// kept, as in a rename), then the directory is renamed aside to a unique
// name beside it that no listing takes for an alternative
// (deletedAsidePrefix), an ending signal on any thread waiting until both
// are whole; when the directory cannot move, the earlier list is put back
// (the same file) and nothing changed. Only then is the directory removed
// as killDirectory removes one. Returns 0 when deleted (a directory gone
// already is deleted), with failure->err set when what was renamed aside
// could not all be removed: failure->path names the directory left, the
// reason is the first failure (a file system mounted in it, left as it
// is: failure->mounted). Otherwise the error number with *failure
// naming what failed: writing ".quelp1-alts", or moving `name`; nothing
// was changed.
[[nodiscard]] int deleteAlternativeOnDisk(const std::string &name, const std::vector<std::string> &toRun,
                                          DiskChangeFailure *failure);

// Makes the new directory `name` and an empty name/name.alt in it. 0, or
// -1 when either could not be made (an existing entry of that name is
// never reused; a directory made here is removed again when its file
// could not be made).
[[nodiscard]] int createAlternativeDirectory(const std::string &name);

// A new alternative on disk: its directory and its file written from the
// record. 0, or the error number with *failed naming what could not be
// made; then nothing of it is left.
[[nodiscard]] int createAlternativeOnDisk(const alternative_object &alt, std::string *failed);

// True when the path names a regular file the process can read.
bool readableFile(const std::string &path);
