// Paths of the files the program reads and writes: a stack of working
// directories, splitting a path into directory and base name, home
// directory expansion of a leading "~", canonical absolute paths, the
// working directory remembered at start-up, an existence/execute test, the
// program's own location, and the lookup of an input file as given, else
// beside the program.
#pragma once

// Saves the working directory and changes into dir: 0, or the failure of
// the change (the stack is then as before). Fatal when the working
// directory cannot be determined.
int pushd(const char *dir);
// Changes back into the directory on top of the stack and drops it.
int popd();
// 1 when the stack holds an entry.
int can_popd();
// The part of path after its last "/" (the whole path without one).
char *basename(const char *path, char *dst);
// The path before its last "/" ("" without one, or when it is the first
// character); null (nothing done) without dst.
char *dirname(const char *path, char *dst);
// Home-directory expansion of a leading "~" or "~user". dst must hold
// PATH_MAX characters.
char *tilde(const char *path, char *dst);
// tilde, then the canonical absolute path (PATH_MAX characters in dst).
char *real_filename(const char *path, char *dst);
// Stores a copy of the working directory ("/" when unknown).
void remember_current_directory();
// The remembered working directory, or null before the first call.
const char *current_dir();
// 0: missing; 1: exists; 3: a file (not a directory) the effective user
// may execute.
int file_status(const char *path);
// Finds the program's own file from the name it was started by.
void locate_image(const char *name);
// The program's own path, or "" when unknown.
const char *image_location();
// The file the running process executes, as the system says it
// (/proc/self/exe), whatever name it was started by; where the system does
// not say it, the file found from that name (image_location), its links
// followed. "" when neither is known. locate_image sets it.
const char *program_file();
// The file as given (canonical path in dst, or the name as given when it
// cannot be resolved) whenever the name has an entry, one that cannot be
// looked at too; only when it has none (no such name, or a part of the
// path that is no folder), the same name in the folder of program_file()
// (the program's own file, wherever a link it was started by lies); null
// when that is not there either. dst must hold PATH_MAX characters.
char *find_quelp_file(const char *name, char *dst);
