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
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include "support/program_runner.h"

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
    const std::string long_home = "/home/" + std::string(5000, 'h');
    const struct {
        std::string in;
        std::string want;
        std::string home = "/home/a";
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
        // Longer than the system takes in one name: whole, not cut short.
        {"~/x.dat", long_home + "/x.dat", long_home},
        {"~/" + std::string(5000, 'n'), "/home/a/" + std::string(5000, 'n')},
    };
    for (const auto &c : cases) {
        setenv("HOME", c.home.c_str(), 1);
        EXPECT_EQ(tilde(c.in), c.want) << c.in.substr(0, 40);
    }
    // Without HOME a lone tilde still gives a home directory.
    unsetenv("HOME");
    EXPECT_NE(tilde("~/x").front(), '~');
}

TEST_F(FileLookup, PathPieces) {
    const std::string deep = "/" + std::string(3000, 'd') + "/" + std::string(3000, 'e');
    const struct {
        std::string path;
        std::string dir;
        std::string base;
    } cases[] = {
        {"base.dat", "", "base.dat"},
        {"/base.dat", "", "base.dat"},
        {"a/b/c.dat", "a/b", "c.dat"},
        {"/x/y/", "/x/y", ""},
        {deep + "/c.dat", deep, "c.dat"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(dir_name(c.path), c.dir) << c.path.substr(0, 40);
        EXPECT_EQ(base_name(c.path), c.base) << c.path.substr(0, 40);
    }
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
// below a file, is looked for beside the program, where an entry that
// cannot be looked at is the file found, with its reason.
TEST_F(FileLookup, ANameThatCannotBeLookedAtIsNeverTheOneBesideTheProgram) {
    make_dir("bin");
    make_file("bin/prog", 0755);
    make_dir("bin/plain");
    make_file("plain", 0644);
    locate_image("./bin/prog");
    using make_entry = void (*)(const std::string &at);
    const make_entry file = [](const std::string &at) { std::ofstream(at) << "x\n"; };
    const make_entry loop = [](const std::string &at) { std::filesystem::create_symlink(at, at); };
    const make_entry dangling = [](const std::string &at) { std::filesystem::create_symlink("nowhere.dat", at); };
    enum fails { nowhere, at_name, beside };  // where looking fails with EIO
    const struct {
        const char *what;
        const char *name;
        make_entry here;     // the entry at the name in the working folder (null: none)
        make_entry by_prog;  // the entry of that name beside the program (null: none)
        fails io_error;
        const char *found;   // relative to the working folder ("": none)
        int error;
        bool looked_beside;
    } cases[] = {
        {"a file", "base.dat", file, file, nowhere, "base.dat", 0, false},
        {"a loop of links", "base.dat", loop, file, nowhere, "base.dat", 0, false},
        {"a link to nothing", "base.dat", dangling, file, nowhere, "base.dat", 0, false},
        {"an I/O error", "base.dat", file, file, at_name, "base.dat", EIO, false},
        {"no entry", "base.dat", nullptr, file, nowhere, "bin/base.dat", 0, true},
        {"below a file", "plain/base.dat", nullptr, file, nowhere, "bin/plain/base.dat", 0, true},
        {"no entry, an I/O error beside the program", "base.dat", nullptr, file, beside, "bin/base.dat", EIO, true},
        {"no entry, a loop of links beside the program", "base.dat", nullptr, loop, nowhere, "bin/base.dat", 0, true},
        {"no entry anywhere", "base.dat", nullptr, nullptr, nowhere, "", ENOENT, true},
        {"an empty name", "", nullptr, nullptr, nowhere, "", ENOENT, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string here = dir + "/" + c.name, by_prog = dir + "/bin/" + c.name;
        if (c.here) c.here(here);
        if (c.by_prog) c.by_prog(by_prog);
        failing_lookups = c.io_error == at_name ? here : c.io_error == beside ? by_prog : "";
        const input_lookup found = look_up_input(c.name);
        failing_lookups.clear();
        EXPECT_EQ(found.error, c.error) << std::strerror(found.error);
        EXPECT_EQ(found.beside_program, c.looked_beside);
        if (c.found[0] == '\0')
            EXPECT_EQ(found.path, "");
        else
            EXPECT_EQ(std::filesystem::absolute(found.path).lexically_normal(),
                      std::filesystem::path(dir + "/" + c.found));
        std::error_code ec;
        std::filesystem::remove(here, ec);
        std::filesystem::remove(by_prog, ec);
    }
}

// A name that would be too long for the system beside a program deep in
// its folders is not there: said, never cut short to another name.
TEST_F(FileLookup, ANameTooLongBesideTheProgramIsRefused) {
    executed_file = "/nonexistent_q1/" + std::string(200, 'p') + "/" + std::string(2000, 'q') + "/prog";
    locate_image("prog");
    ASSERT_EQ(std::string(program_file()), executed_file);
    const std::string name = "x/" + std::string(3000, 'n') + "/river.desc";
    const input_lookup found = look_up_input(name);
    EXPECT_EQ(found.path, "");
    EXPECT_EQ(found.error, ENAMETOOLONG) << std::strerror(found.error);
    EXPECT_TRUE(found.beside_program);
    char out[PATH_MAX];
    EXPECT_EQ(find_quelp_file(name.c_str(), out), nullptr);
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
// looked for, and why it was not found there: one reason for every look
// that failed for it, else each look's own.
TEST_F(FileLookup, TheFoldersLookedInAreSaid) {
    make_dir("bin");
    make_file("bin/prog", 0755);
    setenv("PATH", "/nonexistent_q1", 1);
    const std::string long_folder = "x/" + std::string(3000, 'n');
    const std::string long_name = long_folder + "/river.desc";
    const std::string long_program_folder = "/nonexistent_q1/" + std::string(2000, 'p');
    const struct {
        const char *what;
        const char *started_by;
        std::string name;
        std::string said;
        std::string why;                // why the name, not there, was not found
        std::string executed = "";  // what the system says the program's file is ("": nothing)
    } cases[] = {
        {"the program known", "./bin/prog", "river.desc", "{" + dir + "} and {" + dir + "/bin}",
         "No such file or directory; looked in {" + dir + "} and {" + dir + "/bin}"},
        {"a name with a folder", "./bin/prog", "sub/river.desc", "{" + dir + "/sub} and {" + dir + "/bin/sub}",
         "No such file or directory; looked in {" + dir + "/sub} and {" + dir + "/bin/sub}"},
        {"a whole path", "./bin/prog", "/nonexistent_q1/river.desc", "{/nonexistent_q1} and {" + dir +
         "/bin/nonexistent_q1}", "No such file or directory; looked in {/nonexistent_q1} and {" + dir +
         "/bin/nonexistent_q1}"},
        {"the program not known", "quelp_no_such_program", "river.desc",
         "{" + dir + "} (the program's own folder is not known)",
         "No such file or directory; looked in {" + dir + "}"},
        // Longer than the system takes in one name beside the program, not
        // in the working folder: each look says its own reason.
        {"a long name and a long program folder", "./bin/prog", long_name,
         "{" + dir + "/" + long_folder + "} and {" + long_program_folder + "/" + long_folder + "}",
         "No such file or directory in {" + dir + "/" + long_folder + "}; File name too long in {" +
         long_program_folder + "/" + long_folder + "}",
         long_program_folder + "/prog"},
        {"a long name below a file in the working folder", "./bin/prog", "bin/prog/" + long_name,
         "{" + dir + "/bin/prog/" + long_folder + "} and {" + long_program_folder + "/bin/prog/" + long_folder + "}",
         "Not a directory in {" + dir + "/bin/prog/" + long_folder + "}; File name too long in {" +
         long_program_folder + "/bin/prog/" + long_folder + "}",
         long_program_folder + "/prog"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        executed_file = c.executed;
        locate_image(c.started_by);
        EXPECT_EQ(lookup_folders(c.name), c.said);
        const input_lookup found = look_up_input(c.name);
        EXPECT_EQ(lookup_failure(c.name, found, found.error), c.why);
    }
    executed_file.clear();
    locate_image("quelp_no_such_program");
    EXPECT_EQ(lookup_folders("river.desc", false), "{" + dir + "}");
    EXPECT_STREQ(program_file(), "");
}

TEST_F(FileLookup, ANameFoundIsMadeCanonical) {
    make_dir("sub");
    make_file("sub/f.dat", 0644);
    setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(look_up_input("sub/../sub/./f.dat").path, dir + "/sub/f.dat");
    EXPECT_EQ(look_up_input("~/sub/f.dat").path, dir + "/sub/f.dat");
    const input_lookup missing = look_up_input("sub/missing/f.dat");
    EXPECT_EQ(missing.path, "");
    EXPECT_EQ(missing.error, ENOENT);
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

// The working directory is told whole at any depth, past the longest
// name the system takes at once: the Monte Carlo tool stores it as a new
// alternative's folder.
TEST_F(FileLookup, TheWorkingDirectoryIsToldAtAnyDepth) {
    const std::string step(200, 'w');
    std::string expected = dir;
    int steps = 0;
    while (expected.size() <= PATH_MAX + step.size()) {
        ASSERT_EQ(mkdir(step.c_str(), 0700), 0) << std::strerror(errno);
        ASSERT_EQ(chdir(step.c_str()), 0) << std::strerror(errno);
        expected += "/" + step;
        ++steps;
    }
    EXPECT_EQ(current_working_directory(), expected);
    for (; steps > 0; --steps) {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(step.c_str()), 0) << std::strerror(errno);
    }
}

TEST_F(FileLookup, RememberedDirectory) {
    EXPECT_EQ(remember_current_directory(), 0);
    EXPECT_EQ(std::string(current_dir()), dir);
    make_dir("sub");
    ASSERT_EQ(chdir("sub"), 0);
    EXPECT_EQ(remember_current_directory(), 0);
    EXPECT_EQ(std::string(current_dir()), dir + "/sub");
    // A working directory removed cannot be told: its reason, and nothing
    // remembered in its place (never "/", whose names are another folder's).
    ASSERT_EQ(rmdir((dir + "/sub").c_str()), 0);
    EXPECT_EQ(remember_current_directory(), ENOENT);
    EXPECT_EQ(current_dir(), nullptr);
}

// The real program, in a folder of its own apart from the folder it runs
// in: a river description or data file it cannot read is said with the
// reason of the file found (the name in the working folder, else the one
// beside the program) and only the folders looked in, each with its own
// reason where they differ; a name that would be too long for the system
// is refused, never written past a buffer.
TEST(ProgramLookup, TheReasonAndTheFoldersLookedInAreSaid) {
    namespace fs = std::filesystem;
    std::string deep = "bin";
    for (int i = 0; i < 10; ++i) deep += "/" + std::string(200, 'p');
    std::string long_folder = "x";
    for (int i = 0; i < 15; ++i) long_folder += "/" + std::string(199, 'n');
    const std::string sample = std::string(QUELP_SOURCE_DIR) + "/data/tarnvale.desc";
    using place = std::function<void(const std::string &w, const std::string &bin)>;
    using saying = std::function<std::string(const std::string &w, const std::string &bin)>;
    const place nothing = [](const std::string &, const std::string &) {};
    // A link at the river description's name in the working folder, the
    // sample beside the program.
    const auto link_here = [&sample](const char *target) -> place {
        return [&sample, target](const std::string &w, const std::string &bin) {
            fs::create_symlink(target, w + "/tarnvale.desc");
            fs::copy_file(sample, bin + "/tarnvale.desc");
        };
    };
    // The default river description not read: for `reason` in the working
    // folder, or, not there, for `reason` beside the program.
    const auto river_not_found = [](std::string reason, bool beside) -> saying {
        return [reason, beside](const std::string &w, const std::string &bin) {
            return "Can't find accessible river description file tarnvale.desc: " +
                   (beside ? "No such file or directory in {" + w + "}; " + reason + " in {" + bin + "}"
                           : reason + "; looked in {" + w + "}") +
                   "\n";
        };
    };
    const struct {
        const char *what;
        std::string program_folder;  // below the scratch folder
        std::string args;
        place setup;
        saying said;  // what is said, given the working folder and the program's
    } cases[] = {
        {"a name too long beside a program deep in its folders", deep, "-b -s -r " + long_folder + "/river.desc",
         nothing,
         [&](const std::string &w, const std::string &bin) {
             // Each look with its own reason: the name fits in the working
             // folder, where there is none.
             return "Can't find accessible river description file " + long_folder +
                    "/river.desc: No such file or directory in {" + w + "/" + long_folder +
                    "}; File name too long in {" + bin + "/" + long_folder + "}\n";
         }},
        {"a loop of links beside the program", "bin", "-b -s",
         [](const std::string &, const std::string &bin) {
             fs::create_symlink("tarnvale.desc", bin + "/tarnvale.desc");
         },
         river_not_found("Too many levels of symbolic links", true)},
        {"a link to nothing in the working folder", "bin", "-b -s", link_here("nowhere.desc"),
         river_not_found("No such file or directory", false)},
        {"a loop of links in the working folder", "bin", "-b -s", link_here("tarnvale.desc"),
         river_not_found("Too many levels of symbolic links", false)},
        {"the default data file neither in the folder nor beside the program", "bin", "-b -s",
         [&](const std::string &w, const std::string &) { fs::copy_file(sample, w + "/tarnvale.desc"); },
         [](const std::string &w, const std::string &bin) {
             return "ERROR: Unable to open data file base.dat: No such file or directory; looked in {" + w +
                    "} and {" + bin + "}\n";
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        ASSERT_FALSE(scratch.path().empty());
        const std::string top = fs::canonical(scratch.path()).string();
        const std::string w = top + "/w", bin = top + "/" + c.program_folder;
        fs::create_directories(w);
        fs::create_directories(bin);
        std::error_code linked;
        fs::create_hard_link(QUELP_PROGRAM, bin + "/quelp1", linked);
        if (linked) fs::copy_file(QUELP_PROGRAM, bin + "/quelp1");
        c.setup(w, bin);
        const ProgramResult r = run_program(w, c.args, bin + "/quelp1");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const std::string said = c.said(w, bin);
        EXPECT_NE((r.out + r.err).find(said), std::string::npos) << said << "\n" << r.out << r.err;
    }
}

// A working folder deeper than the system takes in one whole name: a run
// there opens the relative names it reads from the folder as they are
// named (an alternative's "../flow.archive" as its "../base.dat", a
// real-time run's "flow.archive"), never made whole first.
TEST(ProgramLookup, RelativeNamesAreReadInAWorkingFolderDeeperThanAWholeName) {
    namespace fs = std::filesystem;
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string data = std::string(QUELP_SOURCE_DIR) + "/data/";
    const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(back, 0);
    // Made and entered a step at a time: the whole name is longer than
    // the system takes.
    ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    const std::string step(200, 'd');
    for (size_t depth = scratch.path().size(); depth <= PATH_MAX; depth += step.size() + 1) {
        ASSERT_EQ(mkdir(step.c_str(), 0700), 0) << std::strerror(errno);
        ASSERT_EQ(chdir(step.c_str()), 0) << std::strerror(errno);
    }
    for (const char *name : {"base.dat", "flow.archive"}) fs::copy_file(data + name, name);
    const struct {
        const char *what;
        const char *folder;  // the working folder, below the deep one
        std::vector<std::pair<std::string, std::string>> copies;  // (sample's file, name in the folder)
        const char *alternatives;  // the list of alternatives ("": none)
        const char *args;
        const char *written;
    } cases[] = {
        {"an alternative's flow archive", "study",
         {{"tarnvale.desc", "tarnvale.desc"},
          {"examples/archive_games/archive_games.alt", "archive_games/archive_games.alt"}},
         "archive_games\n", "-b -m", "archive_games/archive_games.out"},
        {"a real-time run's flow archive", "realtime",
         {{"tarnvale.desc", "tarnvale.desc"}, {"base.dat", "realtime.dat"}, {"flow.archive", "flow.archive"}},
         "", "-b -i", "realtime/realtime.out"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mkdir(c.folder, 0700), 0);
        ASSERT_EQ(chdir(c.folder), 0);
        if (c.alternatives[0] != '\0') std::ofstream(".quelp1-alts") << c.alternatives;
        for (const auto &[from, to] : c.copies) {
            if (fs::path(to).has_parent_path()) fs::create_directories(fs::path(to).parent_path());
            fs::copy_file(data + from, to);
        }
        const std::string command =
            "env -u DISPLAY -u QT_QPA_PLATFORM '" + std::string(QUELP_PROGRAM) + "' " + c.args + " >out 2>err";
        const int raw = std::system(command.c_str());
        std::stringstream said;
        said << std::ifstream("out").rdbuf() << std::ifstream("err").rdbuf();
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << said.str();
        EXPECT_TRUE(fs::is_regular_file(c.written)) << said.str();
        ASSERT_EQ(chdir(".."), 0);
    }
    ASSERT_EQ(fchdir(back), 0);
    close(back);
}

}  // namespace
