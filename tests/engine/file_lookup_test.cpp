// File lookup: home-directory expansion, path pieces, the existence and
// execute test, the program's own location, lookup beside the program and
// the directory stack.
#include "engine/file_lookup.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The path whose look-ups (stat, lstat) fail with EIO, as on a failing
// disk; empty: none.
std::string failing_lookups;

template <typename Call> Call library_call(const char *name) {
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Stand in for the C library's look-ups in this test program.
extern "C" int stat(const char *path, struct stat *st) noexcept {
    using call_t = int (*)(const char *, struct stat *);
    static const call_t real = library_call<call_t>("stat");
    if (!failing_lookups.empty() && failing_lookups == path) {
        errno = EIO;
        return -1;
    }
    return real(path, st);
}

extern "C" int lstat(const char *path, struct stat *st) noexcept {
    using call_t = int (*)(const char *, struct stat *);
    static const call_t real = library_call<call_t>("lstat");
    if (!failing_lookups.empty() && failing_lookups == path) {
        errno = EIO;
        return -1;
    }
    return real(path, st);
}

namespace {

// What the system says the running program's file is while a test sets it
// (`says_executed`): `executed_file`, or nothing ("": no such entry, as
// where /proc is not there).
bool says_executed = false;
std::string executed_file;
// The name the system executed the program by (AT_EXECFN) while a test
// sets it ("": none).
std::string executed_as;

const char *executed_name_stand_in() { return executed_as.empty() ? nullptr : executed_as.c_str(); }

ssize_t executed_link(char *buf, size_t size) {
    if (executed_file.empty()) {
        errno = ENOENT;
        return -1;
    }
    const size_t n = std::min(size, executed_file.size());
    std::memcpy(buf, executed_file.data(), n);
    return static_cast<ssize_t>(n);
}

}  // namespace

extern "C" ssize_t readlink(const char *__restrict path, char *__restrict buf, size_t size) noexcept {
    using call_t = ssize_t (*)(const char *, char *, size_t);
    static const call_t real = library_call<call_t>("readlink");
    if (says_executed && std::strcmp(path, "/proc/self/exe") == 0) return executed_link(buf, size);
    return real(path, buf, size);
}

// The same call where the compiler checks the buffer's size.
extern "C" ssize_t __readlink_chk(const char *path, char *buf, size_t size, size_t) noexcept {
    return readlink(path, buf, size);
}

namespace {

// Runs each case in a fresh temporary directory as the working directory,
// with HOME and PATH restored afterwards.
class FileLookup : public ::testing::Test {
protected:
    std::string dir;
    std::string old_cwd;
    std::string old_home, old_path;
    bool had_home = false, had_path = false;

    void SetUp() override {
        char tmpl[] = "/tmp/quelp_lookup_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(realpath(tmpl, real), nullptr);
        dir = real;
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        if (const char *h = getenv("HOME")) had_home = true, old_home = h;
        if (const char *p = getenv("PATH")) had_path = true, old_path = p;
        // The program is found from the name it was started by, as where
        // the system does not say which file it executes.
        says_executed = true;
        executed_file.clear();
        executed_as.clear();
        set_executed_name_source(executed_name_stand_in);
    }
    void TearDown() override {
        while (can_popd()) popd();
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        restore("HOME", had_home, old_home);
        restore("PATH", had_path, old_path);
        locate_image("");
        says_executed = false;
        set_executed_name_source(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static void restore(const char *name, bool had, const std::string &value) {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    void make_file(const std::string &rel, mode_t mode) {
        std::ofstream(dir + "/" + rel) << "x\n";
        ASSERT_EQ(chmod((dir + "/" + rel).c_str(), mode), 0);
    }
    void make_dir(const std::string &rel) { ASSERT_EQ(mkdir((dir + "/" + rel).c_str(), 0755), 0); }
};

TEST_F(FileLookup, TildeExpansion) {
    setenv("HOME", "/home/a", 1);
    const passwd *root = getpwnam("root");
    ASSERT_NE(root, nullptr);
    const std::string root_home = root->pw_dir;
    const struct {
        const char *in;
        std::string want;
    } cases[] = {
        {"~", "/home/a"},
        {"~/x.dat", "/home/a/x.dat"},
        {"x~", "x~"},
        {"/p/~x", "/p/~x"},
        {"~root/etc", root_home + "/etc"},
        {"~root", root_home},
        {"~nosuchuser_q1/x", "~nosuchuser_q1/x"},
        {"~root/etc", root_home + "/etc"},  // from the kept entry
        {"", ""},
    };
    for (const auto &c : cases) {
        char out[PATH_MAX];
        EXPECT_EQ(std::string(tilde(c.in, out)), c.want) << c.in;
    }
    // Without HOME a lone tilde still gives a home directory.
    unsetenv("HOME");
    char out[PATH_MAX];
    EXPECT_NE(std::string(tilde("~/x", out)).front(), '~');
}

TEST_F(FileLookup, PathPieces) {
    const struct {
        const char *path;
        const char *dir;
        const char *base;
    } cases[] = {
        {"base.dat", "", "base.dat"},
        {"/base.dat", "", "base.dat"},
        {"a/b/c.dat", "a/b", "c.dat"},
        {"/x/y/", "/x/y", ""},
    };
    for (const auto &c : cases) {
        char d[PATH_MAX], b[PATH_MAX];
        EXPECT_STREQ(dirname(c.path, d), c.dir) << c.path;
        EXPECT_STREQ(basename(c.path, b), c.base) << c.path;
    }
    EXPECT_EQ(dirname("a/b", nullptr), nullptr);
}

TEST_F(FileLookup, FileStatus) {
    make_dir("sub");
    make_file("plain", 0644);
    make_file("script", 0755);
    make_file("owner_only", 0744);
    make_file("group_only", 0614);
    EXPECT_EQ(file_status((dir + "/missing").c_str()), 0);
    EXPECT_EQ(file_status((dir + "/sub").c_str()), 1);
    EXPECT_EQ(file_status((dir + "/plain").c_str()), 1);
    EXPECT_EQ(file_status((dir + "/script").c_str()), 3);
    EXPECT_EQ(file_status((dir + "/owner_only").c_str()), 3);
    if (geteuid() == 0) {
        // Any execute bit is enough for the superuser.
        EXPECT_EQ(file_status((dir + "/group_only").c_str()), 3);
        make_file("other_only", 0601);
        EXPECT_EQ(file_status((dir + "/other_only").c_str()), 3);
    }
}

TEST_F(FileLookup, LookupBesideTheProgram) {
    make_dir("bin");
    make_file("bin/prog", 0755);
    make_file("bin/river.desc", 0644);
    make_file("here.dat", 0644);

    locate_image("./bin/prog");
    EXPECT_STREQ(image_location(), "./bin/prog");
    char out[PATH_MAX];
    ASSERT_NE(find_quelp_file("here.dat", out), nullptr);
    EXPECT_EQ(std::string(out), dir + "/here.dat");  // as given, made canonical
    ASSERT_NE(find_quelp_file("river.desc", out), nullptr);
    EXPECT_EQ(std::string(out), dir + "/bin/river.desc");
    EXPECT_EQ(find_quelp_file("nothing.dat", out), nullptr);

    // A name holding a "/" is the file itself, never searched on PATH.
    locate_image("bin/prog");
    EXPECT_STREQ(image_location(), "bin/prog");
}

// Started through a link in another folder (on PATH, or named), or by
// another name, the program's files are looked for beside its own file:
// the one the system says it executes, else the one the name leads to,
// links followed. A file of the same name beside the link is not it.
TEST_F(FileLookup, LookupBesideTheProgramsOwnFileNotALink) {
    make_dir("bin");
    make_file("bin/prog", 0755);
    make_file("bin/river.desc", 0644);
    make_dir("links dir");
    std::filesystem::create_symlink("../bin/prog", dir + "/links dir/prog");
    make_file("links dir/river.desc", 0644);
    const std::string prog = dir + "/bin/prog";
    const struct {
        const char *what;
        const char *started_by;
        std::string path;      // PATH while it starts
        std::string executed;  // what the system says ("": nothing)
        std::string executed_as = "";  // the name the system executed it by ("": none known)
    } cases[] = {
        {"a named link, the system saying its file", "./links dir/prog", "/nonexistent_q1", prog},
        {"a named link, the system saying nothing", "./links dir/prog", "/nonexistent_q1", ""},
        {"a link on PATH, the system saying nothing", "prog", dir + "/links dir", ""},
        {"another name", "quelp_no_such_program", "/nonexistent_q1", prog},
        // No /proc, started by another name (exec -a): the name the system
        // executed, from the folder it started in.
        {"another name, the system saying only the name executed", "quelp_no_such_program", "/nonexistent_q1", "",
         "./links dir/prog"},
        {"another name on PATH, the system saying only the name executed", "prog", dir + "/links dir", "",
         "bin/prog"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setenv("PATH", c.path.c_str(), 1);
        executed_file = c.executed;
        executed_as = c.executed_as;
        locate_image(c.started_by);
        EXPECT_EQ(std::string(program_file()), prog);
        char out[PATH_MAX];
        const char *found = find_quelp_file("river.desc", out);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::string(found), dir + "/bin/river.desc");
    }
}

// A name that has an entry in the working folder is the user's file even
// when it cannot be looked at: the file of that name beside the program
// (another season) is never taken in its place, and the reader of the name
// says why it cannot be read. Only a name with no entry at all, or one
// below a file, is looked for beside the program.
TEST_F(FileLookup, ANameThatCannotBeLookedAtIsNeverTheOneBesideTheProgram) {
    make_dir("bin");
    make_file("bin/prog", 0755);
    make_file("bin/base.dat", 0644);
    make_dir("bin/plain");
    make_file("bin/plain/base.dat", 0644);
    make_file("plain", 0644);
    locate_image("./bin/prog");
    const struct {
        const char *what;
        const char *name;
        void (*make)(const std::string &at);  // the entry at the name (null: none)
        bool io_error;                        // looking at the name fails with EIO
        const char *found;                    // relative to the working folder
    } cases[] = {
        {"a loop of links", "base.dat", [](const std::string &at) { std::filesystem::create_symlink("base.dat", at); },
         false, "base.dat"},
        {"a link to nothing", "base.dat",
         [](const std::string &at) { std::filesystem::create_symlink("nowhere.dat", at); }, false, "base.dat"},
        {"an I/O error", "base.dat", [](const std::string &at) { std::ofstream(at) << "x\n"; }, true, "base.dat"},
        {"no entry", "base.dat", nullptr, false, "bin/base.dat"},
        {"below a file", "plain/base.dat", nullptr, false, "bin/plain/base.dat"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = dir + "/" + c.name;
        if (c.make) c.make(at);
        if (c.io_error) failing_lookups = at;
        char out[PATH_MAX];
        int lookup_error = -1;
        const char *found = find_quelp_file(c.name, out, &lookup_error);
        failing_lookups.clear();
        // The reason the name was not looked for beside the program.
        EXPECT_EQ(lookup_error, c.io_error ? EIO : 0);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::filesystem::absolute(found).lexically_normal(), std::filesystem::path(dir + "/" + c.found));
        std::error_code ec;
        std::filesystem::remove(dir + "/base.dat", ec);
    }
}

TEST_F(FileLookup, LocationFromPath) {
    make_dir("a");
    make_dir("b");
    make_file("a/prog", 0644);  // not executable: skipped
    make_file("b/prog", 0755);
    make_file("prog2", 0755);
    setenv("PATH", (dir + "/a:" + dir + "/b").c_str(), 1);
    locate_image("prog");
    EXPECT_EQ(std::string(image_location()), dir + "/b/prog");

    // An empty PATH entry is the working directory.
    setenv("PATH", ":/nonexistent_q1", 1);
    locate_image("prog2");
    EXPECT_STREQ(image_location(), "./prog2");
}

TEST_F(FileLookup, UnknownLocationNeverProbesTheRoot) {
    setenv("PATH", (dir + "/nowhere").c_str(), 1);
    locate_image("quelp_no_such_program");
    EXPECT_STREQ(image_location(), "");
    // "/etc" exists, but with no program location only ./etc is looked at.
    char out[PATH_MAX];
    EXPECT_EQ(find_quelp_file("etc", out), nullptr);
    unsetenv("PATH");
    locate_image("quelp_no_such_program");
    EXPECT_STREQ(image_location(), "");
}

// Where neither the system nor the start name says which file the program
// is, nothing is looked for beside it, and a message says where a name was
// looked for.
TEST_F(FileLookup, TheFoldersLookedInAreSaid) {
    make_dir("bin");
    make_file("bin/prog", 0755);
    setenv("PATH", "/nonexistent_q1", 1);
    const struct {
        const char *what;
        const char *started_by;
        const char *name;
        std::string said;
    } cases[] = {
        {"the program known", "./bin/prog", "river.desc", "{" + dir + "} and {" + dir + "/bin}"},
        {"a name with a folder", "./bin/prog", "sub/river.desc", "{" + dir + "/sub} and {" + dir + "/bin/sub}"},
        {"a whole path", "./bin/prog", "/nonexistent_q1/river.desc", "{/nonexistent_q1} and {" + dir +
         "/bin/nonexistent_q1}"},
        {"the program not known", "quelp_no_such_program", "river.desc",
         "{" + dir + "} (the program's own folder is not known)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        locate_image(c.started_by);
        EXPECT_EQ(lookup_folders(c.name), c.said);
    }
    EXPECT_EQ(lookup_folders("river.desc", false), "{" + dir + "}");
    EXPECT_STREQ(program_file(), "");
}

TEST_F(FileLookup, RealFilename) {
    make_dir("sub");
    make_file("sub/f.dat", 0644);
    setenv("HOME", dir.c_str(), 1);
    char out[PATH_MAX];
    EXPECT_EQ(std::string(real_filename("sub/../sub/./f.dat", out)), dir + "/sub/f.dat");
    EXPECT_EQ(std::string(real_filename("~/sub/f.dat", out)), dir + "/sub/f.dat");
    real_filename("sub/missing/f.dat", out);
    EXPECT_EQ(file_status(out), 0);
}

TEST_F(FileLookup, DirectoryStack) {
    make_dir("sub");
    make_dir("sub/deeper");
    char cwd[PATH_MAX];
    EXPECT_EQ(can_popd(), 0);
    ASSERT_EQ(pushd("sub"), 0);
    ASSERT_EQ(pushd("deeper"), 0);
    EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), dir + "/sub/deeper");

    // A missing directory: nonzero, and the stack is as before.
    EXPECT_NE(pushd("no_such_dir"), 0);
    EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), dir + "/sub/deeper");
    EXPECT_EQ(popd(), 0);
    EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), dir + "/sub");
    EXPECT_EQ(can_popd(), 1);
    EXPECT_EQ(popd(), 0);
    EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), dir);
    EXPECT_EQ(can_popd(), 0);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(popd(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "WARNING: popd called with directory stack empty.\n");
}

TEST_F(FileLookup, RememberedDirectory) {
    remember_current_directory();
    EXPECT_EQ(std::string(current_dir()), dir);
    make_dir("sub");
    ASSERT_EQ(chdir("sub"), 0);
    remember_current_directory();
    EXPECT_EQ(std::string(current_dir()), dir + "/sub");
}

}  // namespace
