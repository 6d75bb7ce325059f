// Paths of the files the program reads and writes: the stack of working
// directories the readers change into and back out of, directory and base
// name of a path, home-directory expansion, canonical paths, the working
// directory remembered at start-up, the existence/execute test, the
// program's own location and the lookup of input files beside it. The
// environment variables HOME and PATH are read here and nowhere else.
#include "engine/file_lookup.h"

#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/escaped_name.h"
#include "engine/notify.h"

namespace {

std::vector<std::string> dir_stack;
std::string remembered_dir;
bool have_remembered_dir = false;
std::string image_loc;
std::string program_loc;

const char *system_executed_name() {
    return reinterpret_cast<const char *>(getauxval(AT_EXECFN));
}
executed_name_source executed_name = system_executed_name;

// The target of the link at `path`, whatever its length; false when it
// cannot be read.
bool link_target(const char *path, std::string *target) {
    std::vector<char> buf(256);
    while (true) {
        const ssize_t n = readlink(path, buf.data(), buf.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buf.size()) {
            target->assign(buf.data(), static_cast<size_t>(n));
            return true;
        }
        // Filled: the target may have been cut short.
        if (buf.size() >= (size_t(1) << 20)) return false;
        buf.resize(buf.size() * 2);
    }
}

std::string system_own_file() {
    std::string file;
    return link_target("/proc/self/exe", &file) ? file : std::string();
}
own_file_source own_file = system_own_file;

// The canonical path of `path` in `out`; false when it has none.
bool canonical_path(const std::string &path, std::string *out) {
    char *resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    *out = resolved;
    std::free(resolved);
    return true;
}

bool working_directory(std::string *out) {
    errno = 0;
    char *here = getcwd(nullptr, 0);
    if (!here) return false;
    *out = here;
    std::free(here);
    return true;
}

// The process's groups, built on the first test that needs them; rebuilt
// on the next test when they could not be read.
std::vector<gid_t> groups;
bool groups_built = false;

bool in_groups(gid_t gid) {
    if (!groups_built) {
        const int n = getgroups(0, nullptr);
        if (n < 0) return false;
        std::vector<gid_t> list(static_cast<size_t>(n));
        if (n > 0 && getgroups(n, list.data()) < 0) return false;
        const gid_t real = getgid();
        bool found = false;
        for (gid_t g : list) found = found || g == real;
        if (!found) list.push_back(real);
        groups = std::move(list);
        groups_built = true;
    }
    for (gid_t g : groups) {
        if (g == gid) return true;
    }
    return false;
}

// The user database entry of the last user named after a "~".
std::string last_user;
std::string last_user_home;
bool last_user_known = false;
bool last_user_looked_up = false;

bool home_of_user(const std::string &user, std::string *home) {
    if (!last_user_looked_up || user != last_user) {
        last_user = user;
        last_user_looked_up = true;
        const passwd *pw = getpwnam(user.c_str());
        last_user_known = pw != nullptr && pw->pw_dir != nullptr;
        last_user_home = last_user_known ? pw->pw_dir : "";
    }
    *home = last_user_home;
    return last_user_known;
}

}  // namespace

std::string current_working_directory() {
    std::string here;
    return working_directory(&here) ? here : std::string();
}

int pushd(const char *dir) {
    std::string here;
    if (!working_directory(&here)) {
        std::perror("pushd");
        AnnounceFatalError();
        return -1;
    }
    dir_stack.push_back(here);
    const int r = chdir(dir ? dir : "");
    if (r != 0) dir_stack.pop_back();
    return r;
}

int popd() {
    if (dir_stack.empty()) {
        std::fputs("WARNING: popd called with directory stack empty.\n", stderr);
        return 0;
    }
    const int r = chdir(dir_stack.back().c_str());
    dir_stack.pop_back();
    return r;
}

int can_popd() { return dir_stack.empty() ? 0 : 1; }

std::string base_name(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dir_name(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

std::string tilde(const std::string &given) {
    if (given.empty() || given[0] != '~') return given;
    const size_t slash = given.find('/');
    const std::string user = given.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string rest = slash == std::string::npos ? "" : given.substr(slash);
    std::string home;
    if (user.empty()) {
        const char *env = std::getenv("HOME");
        if (env) {
            home = env;
        } else {
            // Without HOME the effective user's own entry gives the home.
            const passwd *pw = getpwuid(geteuid());
            if (!pw || !pw->pw_dir) return given;
            home = pw->pw_dir;
        }
    } else if (!home_of_user(user, &home)) {
        return given;
    }
    return home + rest;
}

std::string name_in_folder(const std::string &folder, const std::string &name) {
    if (folder.empty() || name.empty() || name[0] == '/') return name;
    std::string whole = folder + "/" + name;
    if (whole.size() < PATH_MAX) return whole;
    std::string here;
    return working_directory(&here) && here == folder ? name : whole;
}

int remember_current_directory() {
    std::string here;
    have_remembered_dir = working_directory(&here);
    const int err = have_remembered_dir ? 0 : (errno != 0 ? errno : ENOENT);
    remembered_dir = have_remembered_dir ? here : std::string();
    return err;
}

const char *current_dir() { return have_remembered_dir ? remembered_dir.c_str() : nullptr; }

int file_status(const char *path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return 1;
    static const uid_t euid = geteuid();
    if (euid == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) return 3;
    if (st.st_uid == euid && (st.st_mode & S_IXUSR)) return 3;
    if ((st.st_mode & S_IXGRP) && in_groups(st.st_gid)) return 3;
    if (st.st_mode & S_IXOTH) return 3;
    return 1;
}

// A name beginning with "." or holding a "/" names the file itself (as a
// shell would run it); only a bare name is searched along PATH, where an
// empty entry means the working directory.
void locate_image(const char *name) {
    std::string found;
    if (name && name[0] == '~') {
        found = tilde(name);
    } else if (name && (name[0] == '.' || std::strchr(name, '/'))) {
        found = name;
    } else if (name && name[0] != '\0') {
        const char *path = std::getenv("PATH");
        if (path) {
            const std::string dirs = path;
            size_t begin = 0;
            while (true) {
                const size_t end = dirs.find(':', begin);
                std::string dir = dirs.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
                if (dir.empty()) dir = ".";
                const std::string candidate = dir + "/" + name;
                if (file_status(candidate.c_str()) & 2) {
                    found = candidate;
                    break;
                }
                if (end == std::string::npos) break;
                begin = end + 1;
            }
        }
    }
    image_loc = found;
    // The name it was started by may be any word (exec -a), or a link in
    // another folder: the file executed is the one the system knows.
    // Where it does not say, the file the name leads to, links followed.
    const std::string executed = own_file();
    const char *executed_as = nullptr;
    std::string resolved;
    if (!executed.empty()) {
        program_loc = executed;
    } else if ((executed_as = executed_name()) != nullptr && executed_as[0] != '\0' &&
               canonical_path(executed_as, &resolved) && file_status(resolved.c_str()) == 3) {
        // The name given to the system's exec, not the start name: from the
        // folder the program started in, where it still is here.
        program_loc = resolved;
    } else if (!image_loc.empty() && canonical_path(image_loc, &resolved)) {
        program_loc = resolved;
    } else {
        program_loc = image_loc;
    }
}

const char *image_location() { return image_loc.c_str(); }

const char *program_file() { return program_loc.c_str(); }

void set_executed_name_source(executed_name_source source) {
    executed_name = source != nullptr ? source : system_executed_name;
}

void set_own_file_source(own_file_source source) { own_file = source != nullptr ? source : system_own_file; }

namespace {

// The name looked for beside the program: below the program's own folder,
// a whole path too.
std::string name_beside_program(const std::string &name) {
    const size_t first = name.find_first_not_of('/');
    return dir_name(program_loc) + "/" + (first == std::string::npos ? std::string() : name.substr(first));
}

bool no_entry(int error) { return error == ENOENT || error == ENOTDIR; }

// The folder look_up_input looks for `name` in first: its own folder,
// below the working folder where it is relative.
std::string folder_of_name(const std::string &name) {
    const std::string expanded = tilde(name);
    const std::string folder = dir_name(expanded);
    if (!expanded.empty() && expanded[0] == '/') return !folder.empty() ? folder : "/";
    std::string here;
    if (!working_directory(&here)) here = ".";
    return !folder.empty() ? here + "/" + folder : here;
}

// The folder it looks in beside the program (program_loc known).
std::string folder_beside_program(const std::string &name) {
    const std::string beside = dir_name(name_beside_program(name));
    return !beside.empty() ? beside : "/";
}

}  // namespace

std::string lookup_folders(const std::string &name, bool beside_program) {
    const std::string first = "{" + escaped_name(folder_of_name(name)) + "}";
    if (!beside_program) return first;
    if (program_loc.empty()) return first + " (the program's own folder is not known)";
    return first + " and {" + escaped_name(folder_beside_program(name)) + "}";
}

std::string lookup_failure(const std::string &name, const input_lookup &found, int error) {
    if (!found.beside_program || found.given_error == error)
        return std::string(std::strerror(error)) + "; looked in " + lookup_folders(name, found.beside_program);
    return std::string(std::strerror(found.given_error)) + " in {" + escaped_name(folder_of_name(name)) + "}; " +
           std::strerror(error) + " in {" + escaped_name(folder_beside_program(name)) + "}";
}

input_lookup look_up_input(const std::string &name) {
    input_lookup found;
    const std::string expanded = tilde(name);
    if (!canonical_path(expanded, &found.path)) found.path = expanded;
    // Any entry at the name is the file asked for, also one that cannot be
    // looked at (a link to nothing, a loop of links, a folder that may not
    // be searched, an I/O error): its reader says why it cannot be read.
    // Only a name with no entry at all is looked for beside the program.
    struct stat entry;
    if (lstat(found.path.c_str(), &entry) == 0) return found;
    found.error = found.given_error = expanded.empty() ? ENOENT : errno;
    if (!no_entry(found.error)) return found;
    found.path.clear();
    // Beside the program's own file (not beside a link it was started
    // through), only when that is known: an unknown location must not turn
    // into a probe of the root directory.
    if (expanded.empty() || program_loc.empty()) return found;
    found.beside_program = true;
    const std::string candidate = name_beside_program(name);
    if (lstat(candidate.c_str(), &entry) == 0) {
        found.error = 0;
        found.path = candidate;
        return found;
    }
    found.error = errno;
    // An entry there that cannot be looked at is the file found, with its
    // reason; a name too long for the system is none.
    if (!no_entry(found.error) && found.error != ENAMETOOLONG) found.path = candidate;
    return found;
}

char *find_quelp_file(const char *name, char *dst, int *lookup_error) {
    if (lookup_error) *lookup_error = 0;
    if (!name || !dst) return nullptr;
    const input_lookup found = look_up_input(name);
    if (found.path.empty()) return nullptr;
    if (found.path.size() >= PATH_MAX) {
        if (lookup_error) *lookup_error = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(dst, found.path.c_str(), found.path.size() + 1);
    if (lookup_error) *lookup_error = found.error;
    return dst;
}
