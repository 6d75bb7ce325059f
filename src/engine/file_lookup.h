// Paths of the files the program reads and writes: a stack of working
// directories, splitting a path into directory and base name, home
// directory expansion of a leading "~", canonical absolute paths, the
// working directory remembered at start-up, an existence/execute test, the
// program's own location, and the lookup of an input file as given, else
// beside the program.
#pragma once

#include <string>

// Saves the working directory and changes into dir: 0, or the failure of
// the change (the stack is then as before). Fatal when the working
// directory cannot be determined.
int pushd(const char *dir);
// Changes back into the directory on top of the stack and drops it.
int popd();
// 1 when the stack holds an entry.
int can_popd();
// The part of path after its last "/" (the whole path without one).
std::string base_name(const std::string &path);
// The path before its last "/" ("" without one, or when it is the first
// character).
std::string dir_name(const std::string &path);
// Home-directory expansion of a leading "~" or "~user"; the name as given
// when there is no such home.
std::string tilde(const std::string &path);
// A relative `name` below `folder`: "folder/name"; where that whole path
// is longer than the system takes in one name and `folder` is the working
// directory, the name as given, which the system opens from there whatever
// the folder's depth. A whole path, or a name with no folder, as given.
std::string name_in_folder(const std::string &folder, const std::string &name);
// The working directory at any depth, as the system gives it; "" when it
// cannot be told.
std::string current_working_directory();
// Stores a copy of the working directory: 0, or why it cannot be told
// (the error of getcwd: EACCES, ENOENT for a folder removed, ...), when
// none is remembered.
[[nodiscard]] int remember_current_directory();
// The remembered working directory, or null before the first call and
// while it cannot be told: names are then taken as the system finds them
// from the working directory, never from another folder.
const char *current_dir();
// 0: missing; 1: exists; 3: a file (not a directory) the effective user
// may execute.
int file_status(const char *path);
// Finds the program's own file from the name it was started by.
void locate_image(const char *name);
// The program's own path, or "" when unknown.
const char *image_location();
// The file the running process executes, as the system says it
// (/proc/self/exe), whatever name it was started by; where that cannot be
// read (no /proc), the name the system executed it by (AT_EXECFN, from the
// folder it started in, which the start name given with exec -a is not);
// else the file found from the start name (image_location), its links
// followed. "" when none is known. locate_image sets it.
const char *program_file();
// The name the system executed the program by, or null; a stand-in (for
// tests) replaces the system's (AT_EXECFN), null puts it back.
using executed_name_source = const char *(*)();
void set_executed_name_source(executed_name_source source);
// The file the running process executes as the system says it
// (/proc/self/exe), "" where it does not; a stand-in (for tests and the
// fuzz targets) replaces the system's, null puts it back. locate_image
// asks it.
using own_file_source = std::string (*)();
void set_own_file_source(own_file_source source);

// Where look_up_input found a file, or why it found none.
struct input_lookup {
    // The file to read: the name as given (made canonical where it can be)
    // whenever it has an entry, also one that cannot be looked at; only
    // when it has none (no such name, or a part of the path that is no
    // folder), the same name in the folder of program_file() (the
    // program's own file, wherever a link it was started by lies). "" when
    // none was found.
    std::string path;
    // 0 when `path` has an entry that could be looked at; else the error
    // of the last look: why there is none (ENOENT, ENOTDIR, ENAMETOOLONG
    // for a name too long for the system) or why the entry at `path`
    // cannot be looked at (EIO, EACCES, ELOOP).
    int error = 0;
    // Whether it was looked for beside the program.
    bool beside_program = false;
    // The error of the look at the name as given: 0 when it has an entry
    // there; else why not, which `error` repeats unless it was looked for
    // beside the program.
    int given_error = 0;
};
input_lookup look_up_input(const std::string &name);
// look_up_input's file in dst, which holds PATH_MAX characters: null when
// none was found, or when its name does not fit (lookup_error then
// ENAMETOOLONG); else dst, with `lookup_error` the error of looking at it
// (0: looked at).
char *find_quelp_file(const char *name, char *dst, int *lookup_error = nullptr);
// Where look_up_input looks for `name`, for a message (each folder
// escaped, escaped_name): "{folder of the name} and {folder of the program}", or "{folder of the name} (the
// program's own folder is not known)"; for a name with a folder, the
// folders it names from each. Without `beside_program`, the first alone.
std::string lookup_folders(const std::string &name, bool beside_program = true);
// Why `name` was not read, for a message, from what look_up_input found
// and `error`, the reason of the last look (the error of reading the file
// it found, where it found one): "<reason>; looked in <lookup_folders>"
// where every look failed for one reason, else each look with its own:
// "<reason> in {folder of the name}; <reason> in {folder of the program}".
std::string lookup_failure(const std::string &name, const input_lookup &found, int error);
