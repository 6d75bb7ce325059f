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

// Copies text into dst, which holds PATH_MAX characters.
char *copy_path(char *dst, const std::string &text) {
    std::snprintf(dst, PATH_MAX, "%s", text.c_str());
    return dst;
}

bool working_directory(std::string *out) {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return false;
    *out = buf;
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

char *basename(const char *path, char *dst) {
    if (!dst) return nullptr;
    if (!path) {
        dst[0] = '\0';
        return dst;
    }
    const char *slash = std::strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    std::memmove(dst, base, std::strlen(base) + 1);
    return dst;
}

char *dirname(const char *path, char *dst) {
    if (!dst) return nullptr;
    const char *slash = path ? std::strrchr(path, '/') : nullptr;
    if (!slash || slash == path) {
        dst[0] = '\0';
        return dst;
    }
    const size_t n = static_cast<size_t>(slash - path);
    std::memmove(dst, path, n);
    dst[n] = '\0';
    return dst;
}

char *tilde(const char *path, char *dst) {
    if (!dst) return nullptr;
    if (!path) {
        dst[0] = '\0';
        return dst;
    }
    const std::string given = path;
    if (given.empty() || given[0] != '~') return copy_path(dst, given);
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
            if (!pw || !pw->pw_dir) return copy_path(dst, given);
            home = pw->pw_dir;
        }
    } else if (!home_of_user(user, &home)) {
        return copy_path(dst, given);
    }
    return copy_path(dst, home + rest);
}

char *real_filename(const char *path, char *dst) {
    if (!dst) return nullptr;
    char expanded[PATH_MAX];
    tilde(path, expanded);
    char resolved[PATH_MAX];
    if (realpath(expanded, resolved)) return copy_path(dst, resolved);
    // Not resolvable: a missing component, so the name stays as expanded
    // and names no existing file.
    return copy_path(dst, expanded);
}

void remember_current_directory() {
    std::string here;
    remembered_dir = working_directory(&here) ? here : "/";
    have_remembered_dir = true;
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
        char expanded[PATH_MAX];
        found = tilde(name, expanded);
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
    char executed[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", executed, sizeof executed - 1);
    const char *executed_as = nullptr;
    if (n > 0) {
        executed[n] = '\0';
        program_loc = executed;
    } else if ((executed_as = executed_name()) != nullptr && executed_as[0] != '\0' &&
               realpath(executed_as, executed) && file_status(executed) == 3) {
        // The name given to the system's exec, not the start name: from the
        // folder the program started in, where it still is here.
        program_loc = executed;
    } else if (!image_loc.empty() && realpath(image_loc.c_str(), executed)) {
        program_loc = executed;
    } else {
        program_loc = image_loc;
    }
}

const char *image_location() { return image_loc.c_str(); }

const char *program_file() { return program_loc.c_str(); }

void set_executed_name_source(executed_name_source source) {
    executed_name = source != nullptr ? source : system_executed_name;
}

std::string lookup_folders(const char *name, bool beside_program) {
    char expanded[PATH_MAX];
    tilde(name ? name : "", expanded);
    char folder[PATH_MAX];
    dirname(expanded, folder);
    std::string first;
    if (expanded[0] == '/') {
        first = folder[0] != '\0' ? folder : "/";
    } else {
        std::string here;
        if (!working_directory(&here)) here = ".";
        first = folder[0] != '\0' ? here + "/" + folder : here;
    }
    if (!beside_program) return "{" + first + "}";
    if (program_loc.empty()) return "{" + first + "} (the program's own folder is not known)";
    // As find_quelp_file looks: the name below the program's folder.
    char program_dir[PATH_MAX];
    dirname(program_loc.c_str(), program_dir);
    char beside[PATH_MAX];
    const char *below = expanded;
    while (*below == '/') ++below;
    dirname((std::string(program_dir) + "/" + below).c_str(), beside);
    return "{" + first + "} and {" + (beside[0] != '\0' ? beside : "/") + "}";
}

char *find_quelp_file(const char *name, char *dst, int *lookup_error) {
    if (lookup_error) *lookup_error = 0;
    if (!name || !dst) return nullptr;
    real_filename(name, dst);
    // Any entry at the name is the file asked for, also one that cannot be
    // looked at (a link to nothing, a loop of links, a folder that may not
    // be searched, an I/O error): its reader says why it cannot be read.
    // Only a name with no entry at all is looked for beside the program.
    struct stat entry;
    if (lstat(dst, &entry) == 0) return dst;
    if (errno != ENOENT && errno != ENOTDIR) {
        if (lookup_error) *lookup_error = errno;
        return dst;
    }
    // Beside the program's own file (not beside a link it was started
    // through), only when that is known: an unknown location must not turn
    // into a probe of the root directory.
    if (program_loc.empty()) return nullptr;
    char dir[PATH_MAX];
    dirname(program_loc.c_str(), dir);
    const std::string candidate = std::string(dir) + "/" + name;
    if (file_status(candidate.c_str())) return copy_path(dst, candidate);
    return nullptr;
}
