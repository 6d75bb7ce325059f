// The files of a session and the one check every writer asks: a session
// noted as start-up, File > Open, a scenario and a Go note it (in a scratch
// working directory), and a table of names each writer is given, with the
// file of the session each is refused as, or none; a season saved over the
// data file read (and a control file's own parts) is a save, except, in a
// batch Monte Carlo run, over a file its games read. The desktop runs are refused when an
// output would replace a file of the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/log.h"
#include "engine/run_state.h"
#include "files/monte_records.h"
#include "files/tokenizer.h"
#include "modes/command_line.h"
#include "modes/monte_carlo.h"
#include "modes/run_files.h"
#include "support/clock_ahead.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/scratch_cwd.h"

// The calls a check makes to know names on the disk, counted while
// `counting` is on: this program's own stat, lstat and getcwd stand in
// front of the system library's and hand each call on.
namespace {
std::atomic<bool> counting{false};
std::atomic<long> name_calls{0};

template <typename F> F next_of(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" int stat(const char *path, struct stat *st) noexcept
{
    static const auto next = next_of<int (*)(const char *, struct stat *)>("stat");
    name_calls += counting ? 1 : 0;
    return next(path, st);
}

extern "C" int lstat(const char *path, struct stat *st) noexcept
{
    static const auto next = next_of<int (*)(const char *, struct stat *)>("lstat");
    name_calls += counting ? 1 : 0;
    return next(path, st);
}

extern "C" char *getcwd(char *buf, size_t size) noexcept
{
    static const auto next = next_of<char *(*)(char *, size_t)>("getcwd");
    name_calls += counting ? 1 : 0;
    return next(buf, size);
}

namespace fs = std::filesystem;

namespace {

void spit(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// What a reading of these files would have recorded, in order.
std::vector<opened_input> opened_by(const std::vector<std::string> &names)
{
    opened_recording recording;
    for (const std::string &name : names)
        if (FILE *f = buf_open(name.c_str(), "r"))
            buf_close(f);
    return recording.files();
}

// An alternative of one year on `year`, flows from `archive` when given.
alternative_object alternative(const std::string &name, const std::string &year, const std::string &archive = "")
{
    alternative_object a;
    a.name = name;
    a.years = 1;
    a.games = 1;
    a.input_files = {year};
    if (!archive.empty()) {
        a.flow_source = FLOW_FROM_ARCHIVE;
        a.flow_archive = archive;
    }
    return a;
}

class RunFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_dir("quelp_run_files_", dir_, old_cwd_));
        for (const char *name : {"river.desc", "control.dat", "s.ctrl", "s.beh", "year.dat", "inc/year_inc.dat",
                                 "flow.archive", "quelp1", "log.txt", "quelp1.stderr", "listed/listed.alt"})
            spit(name, "version 7\n");
        spit("s.ctrl", "version 7\ninclude s.beh\n");
        spit("year.dat", "version 7\ninclude inc/year_inc.dat\n");
        spit(".quelp1-alts", "listed\n");
        // The listed alternative takes its years from the file its file
        // includes; another alternative of the directory is not listed.
        spit("listed/listed.alt", "version 7\nalternative listed\n\tinclude common.alt\n"
                                  "\tflow_archive_name listed.archive\n\tuse_flow_from archive\nend\n");
        spit("listed/common.alt", "input_files 2 listed_year.dat listed_year.dat\n");
        spit("listed_year.dat", "version 7\ninclude inc/listed_inc.dat\n");
        spit("inc/listed_inc.dat", "version 7\n");
        spit("unlisted/unlisted.alt", "version 7\nalternative unlisted\n\tinput_files 1 unlisted_year.dat\nend\n");
        // The session as the desktop program notes it.
        begin_session();
        note_river_description("river.desc");
        note_program(dir_.string() + "/quelp1");
        note_file_read(read_place::control_file, "control.dat", opened_by({"control.dat"}));
        note_file_read(read_place::data_file, "s.ctrl", opened_by({"s.ctrl", "s.beh"}));
        note_session_output("the Message Log's file", "log.txt");
        note_session_output("the standard error file", "quelp1.stderr");
        note_session_output("the summary", "summary.dat");
        monte_object job;
        job.flags = MONTE_SUMMARY_EACH_GAME;
        job.alternatives.push_back(alternative("gone", "year.dat", "flow.archive"));
        job.count = 1;
        note_alternatives_run(job_files(job));
    }
    void TearDown() override
    {
        begin_session();
        leave_scratch_dir(dir_, old_cwd_);
    }
    fs::path dir_, old_cwd_;
};

} // namespace

// Each row a name a writer is given and the file of the session it is
// refused as ("" : it may be written).
TEST_F(RunFiles, EachWriterIsRefusedEveryFileOfTheSession)
{
    const file_writer save = file_writer::season_save, other = file_writer::other;
    struct Row {
        const char *given;
        file_writer writer;
        const char *refused_as; // "what {name}" of the first clash
    } rows[] = {
        {"river.desc", other, "the river description {river.desc}"},
        {"./x/../river.desc", save, "the river description {river.desc}"},
        {"control.dat", save, "the output control file {control.dat}"},
        {"quelp1", other, "the program {"},
        {"s.ctrl", other, "the data file {s.ctrl}"},
        // The season written back over the data file read, and over the
        // parts that control file included: a save.
        {"s.ctrl", save, ""},
        {"./s.ctrl", save, ""},
        // A part alone is no save of the data file read.
        {"s.beh", save, "a file the data file includes {"},
        {"log.txt", other, "the Message Log's file {log.txt}"},
        {"quelp1.stderr", save, "the standard error file {quelp1.stderr}"},
        {"summary.dat", other, "the summary {summary.dat}"},
        {".quelp1-alts", other, "the list of alternatives {.quelp1-alts}"},
        {"listed/listed.alt", other, "the file of alternative listed {listed/listed.alt}"},
        {"listed/listed.out", save, "the output of alternative listed {listed/listed.out}"},
        // Every file an alternative of the working directory reads, known
        // before any run: what its file includes, the data files of its
        // years (named in that include) with their includes, its archive;
        // the same for one the directory holds that the list does not name.
        {"listed/common.alt", other, "a file the file of alternative listed includes {"},
        {"listed_year.dat", save, "a data file of alternative listed {listed_year.dat}"},
        {"inc/listed_inc.dat", other, "a file a data file of alternative listed includes {"},
        {"listed/../listed.archive", save, "the flow archive of alternative listed {"},
        {"unlisted/unlisted.ind", other, "the index of alternative unlisted {unlisted/unlisted.ind}"},
        {"unlisted_year.dat", other, "a data file of alternative unlisted {unlisted_year.dat}"},
        {"summary.alt2", other, "the game summaries of alternative 2 of a run {summary.alt2}"},
        {"summary.alt3", other, ""},
        // What the last Go ran on and wrote.
        {"gone/gone.ind", other, "the index of alternative gone {gone/gone.ind}"},
        {"summary.alt1", other, "the game summaries of alternative gone {summary.alt1}"},
        {"year.dat", save, "a data file of alternative gone {year.dat}"},
        {"inc/year_inc.dat", other, "a file a data file of alternative gone includes {"},
        {"flow.archive", save, "the flow archive of alternative gone {flow.archive}"},
        {"new.dat", save, ""},
        {"new.txt", other, ""},
    };
    const std::vector<run_file> files = session_files(false);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.given);
        const std::vector<file_clash> clashes = write_clashes(r.given, r.writer, files);
        if (r.refused_as[0] == '\0') {
            EXPECT_TRUE(clashes.empty()) << clash_text(clashes.front());
            continue;
        }
        ASSERT_FALSE(clashes.empty());
        EXPECT_EQ((clashes.front().what + " {" + clashes.front().name + "}").rfind(r.refused_as, 0), 0u)
            << clash_text(clashes.front());
    }
    // The box of a desktop writer says it in one sentence per file.
    EXPECT_EQ(write_refusal("river.desc", other),
              "Output file {river.desc} is the same file as the river description {river.desc}: not written.");
    EXPECT_EQ(write_refusal("new.txt", other), "");
}

// The list of alternatives is read as a run reads it: one name a line,
// comment and blanks around it left out; a line that is no name (two words,
// a mark no name holds) names no alternative, so none of its words is
// taken for one.
TEST_F(RunFiles, TheListIsReadAsARunReadsItOneNameALine)
{
    // A name too long opens nothing and is not said again (the run said it);
    // every line that names something keeps its place, which numbers the
    // game summaries of a run (the directory's unlisted alternative a
    // desktop run may number 2).
    const std::string too_long(300, 'n');
    spit(".quelp1-alts", "  listed   # the one alternative\nx,y\nbad name\n" + too_long + "\n");
    LogCapture log;
    const std::vector<run_file> files = session_files(false);
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    struct Row {
        std::string given;
        bool refused;
    } rows[] = {
        {"listed/listed.out", true}, {"x/x.out", false},       {"y/y.alt", false},
        {"bad/bad.ind", false},      {"name/name.out", false}, {too_long + "/" + too_long + ".out", false},
        {"summary.alt4", true},      {"summary.alt5", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.given);
        EXPECT_EQ(!write_clashes(r.given, file_writer::other, files).empty(), r.refused);
    }
}

// Where the system did not say which file the program is, every writer
// refuses an executable file, which may be the program; the other files of
// the session are refused as before, and a plain file is written.
TEST_F(RunFiles, AnExecutableFileIsRefusedWhileTheProgramIsNotKnown)
{
    ASSERT_EQ(chmod("quelp1", 0755), 0);
    spit("tool.sh", "#!/bin/sh\n");
    ASSERT_EQ(chmod("tool.sh", 0700), 0);
    fs::create_symlink("quelp1", "link_to_program");
    note_program("");
    const file_writer save = file_writer::season_save, other = file_writer::other;
    const struct {
        const char *given;
        file_writer writer;
        const char *said; // "": may be written
    } rows[] = {
        {"quelp1", save, "output file {quelp1} is an executable file, and the program's own file is not known: it "
                         "may be the program"},
        {"tool.sh", other, "output file {tool.sh} is an executable file, and the program's own file is not known: "
                           "it may be the program"},
        // A link is written at the file it names.
        {"link_to_program", save, "output file {link_to_program} would write {"},
        {"river.desc", other, "output file {river.desc} is the same file as the river description {river.desc}"},
        {"new.dat", save, ""},
    };
    const std::vector<run_file> files = session_files(false);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.given);
        const std::vector<file_clash> clashes = write_clashes(r.given, r.writer, files);
        if (r.said[0] == '\0') {
            EXPECT_TRUE(clashes.empty()) << clash_text(clashes.front());
            continue;
        }
        ASSERT_FALSE(clashes.empty());
        EXPECT_EQ(clash_text(clashes.front()).rfind(r.said, 0), 0u) << clash_text(clashes.front());
        EXPECT_TRUE(clashes.front().may_be_program || r.given == std::string("river.desc"));
    }
    // Known again, the program is refused as itself, other executables not.
    note_program((dir_ / "quelp1").string());
    EXPECT_TRUE(write_clashes("tool.sh", other, session_files(false)).empty());
    ASSERT_FALSE(write_clashes("quelp1", save, session_files(false)).empty());
    EXPECT_EQ(write_clashes("quelp1", save, session_files(false)).front().what, "the program");
}

// The data file read stays a save target after a Go whose games read it:
// the desktop program puts the inputs in force back after the run, so the
// season written is the season read. A batch Monte Carlo run ends with the
// last game's water in the model: there a file its games read (the job's
// files as the run has them) is no save target. No other writer takes it.
TEST_F(RunFiles, TheDataFileAGoReadIsSavedBackOnlyWhereTheSeasonIsTheOneRead)
{
    note_file_read(read_place::data_file, "year.dat", opened_by({"year.dat", "inc/year_inc.dat"}));
    EXPECT_TRUE(write_clashes("year.dat", file_writer::season_save, session_files(false)).empty());
    EXPECT_FALSE(write_clashes("year.dat", file_writer::other, session_files(false)).empty());

    monte_object job;
    job.alternatives.push_back(alternative("gone", "year.dat", "flow.archive"));
    job.count = 1;
    std::vector<run_file> batch = job_files(job);
    const std::vector<run_file> session = session_files(false);
    batch.insert(batch.end(), session.begin(), session.end());
    const std::vector<file_clash> clashes = write_clashes("year.dat", file_writer::season_save, batch);
    ASSERT_EQ(clashes.size(), 1u);
    EXPECT_EQ(clash_text(clashes.front()),
              "output file {year.dat} is the same file as a data file of alternative gone {year.dat}");

    // So is the data file of a year of an alternative of the study: no game
    // of the session ends with its water, in a batch run or the desktop.
    note_file_read(read_place::data_file, "listed_year.dat", opened_by({"listed_year.dat", "inc/listed_inc.dat"}));
    EXPECT_TRUE(write_clashes("listed_year.dat", file_writer::season_save, session_files(false)).empty());
    EXPECT_FALSE(write_clashes("listed_year.dat", file_writer::other, session_files(false)).empty());
}

// File > Open reads over the model in force: the files every reading
// before opened stay the session's, each said once as the latest reading
// of it says; the season may be saved back over the data file of any
// reading (the model was read from it), not over a file one included.
TEST_F(RunFiles, EveryDataFileReadStaysTheSessionsAfterAnotherIsRead)
{
    spit("top.dat", "version 7\ninclude year.dat\n");
    spit("x.spill", "version 7\n");
    note_file_read(read_place::data_file, "top.dat", opened_by({"top.dat", "year.dat"}));
    note_file_read(read_place::data_file, "x.spill", opened_by({"x.spill"}));
    const file_writer save = file_writer::season_save, other = file_writer::other;
    const struct {
        const char *given;
        file_writer writer;
        const char *refusal; // "" : written
    } rows[] = {
        {"year.dat", other, "Output file {year.dat} is the same file as a file a data file read before includes {"},
        {"year.dat", save, "Output file {year.dat} is the same file as a file a data file read before includes {"},
        {"top.dat", other, "Output file {top.dat} is the same file as a data file read before {top.dat}: not written."},
        {"s.beh", other, "Output file {s.beh} is the same file as a file a data file read before includes {"},
        {"top.dat", save, ""},
        {"s.ctrl", save, ""},
        {"x.spill", save, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.given);
        EXPECT_EQ(write_refusal(r.given, r.writer).rfind(r.refusal, 0), 0u) << write_refusal(r.given, r.writer);
        if (r.refusal[0] == '\0') {
            EXPECT_EQ(write_refusal(r.given, r.writer), "");
        }
    }
    // Read again, a file is what the latest reading made it, said once.
    note_file_read(read_place::data_file, "year.dat", opened_by({"year.dat", "inc/year_inc.dat"}));
    EXPECT_EQ(write_refusal("year.dat", other).rfind(
                  "Output file {year.dat} is the same file as the data file {year.dat}: not written.\nOutput file "
                  "{year.dat} is the same file as a data file of alternative gone",
                  0),
              0u)
        << write_refusal("year.dat", other);
    EXPECT_EQ(write_refusal("top.dat", other),
              "Output file {top.dat} is the same file as a data file read before {top.dat}: not written.");
}

// A desktop run whose output would replace a file of the session is
// refused with the two files named; one that replaces nothing is not.
TEST_F(RunFiles, RunsWhoseOutputsWouldReplaceAFileOfTheSessionAreRefused)
{
    EXPECT_EQ(scenario_run_refusal(), "");

    monte_object job;
    job.alternatives.push_back(alternative("own", "own/own.out"));
    job.alternatives.push_back(alternative("fine", "year.dat"));
    job.count = 2;
    EXPECT_EQ(monte_run_refusal(job_files(job)), "The output of alternative own {own/own.out} is the same file as a data "
                                      "file of alternative own {own/own.out}: run not started.");
    job.alternatives[0].input_files = {"year.dat"};
    EXPECT_EQ(monte_run_refusal(job_files(job)), "");
    // A run replaces the results of the runs before it (the last Go's
    // game summaries, the scenario's summary), not the session's log.
    job.flags = MONTE_SUMMARY_EACH_GAME;
    fs::remove("summary.dat");
    fs::create_symlink("summary.alt1", "summary.dat");
    EXPECT_EQ(monte_run_refusal(job_files(job)), "");
    fs::remove("quelp1.stderr");
    fs::create_symlink("summary.alt2", "quelp1.stderr");
    EXPECT_EQ(monte_run_refusal(job_files(job)), "The game summaries of alternative fine {summary.alt2} is the same file as "
                                      "the standard error file {quelp1.stderr}: run not started.");

    // A data file read (the model holds what it gave) is no result.
    fs::remove("summary.dat");
    spit("summary.dat", "version 7\n");
    note_file_read(read_place::data_file, "summary.dat", opened_by({"summary.dat"}));
    EXPECT_EQ(scenario_run_refusal(),
              "The summary {summary.dat} is the same file as the data file {summary.dat}: run not started.");
}

// The opens of one file (the system's note of each open; its closes are
// watched too, as the system folds notes alike that follow one another
// into one).
class file_opens {
public:
    explicit file_opens(const std::string &path) : fd_(::inotify_init1(IN_NONBLOCK))
    {
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE) >= 0;
    }
    ~file_opens()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    file_opens(const file_opens &) = delete;
    file_opens &operator=(const file_opens &) = delete;
    bool watching() const { return watching_; }
    // The opens since the last count.
    int count()
    {
        int opens = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                opens += (event->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return opens;
    }

private:
    int fd_;
    bool watching_ = false;
};

// A data file that several alternatives take their years from is read for
// its includes once per look at the session's files, in the desktop
// program (the study) and in a job (its alternatives) alike: each
// alternative still names it and what it includes.
TEST_F(RunFiles, AYearFileSharedByAlternativesIsReadOncePerLook)
{
    spit("other/other.alt", "version 7\nalternative other\n\tinput_files 2 listed_year.dat listed_year.dat\nend\n");
    file_opens year("listed_year.dat");
    if (!year.watching())
        GTEST_SKIP() << "the system does not tell the opens of a file";
    std::vector<run_file> files = session_files(false);
    EXPECT_EQ(year.count(), 1);
    monte_object job;
    job.alternatives = {alternative("listed", "listed_year.dat"), alternative("other", "listed_year.dat")};
    job.count = 2;
    const std::vector<run_file> of_job = job_files(job);
    EXPECT_EQ(year.count(), 1);
    files.insert(files.end(), of_job.begin(), of_job.end());
    for (const char *name : {"listed", "other"}) {
        SCOPED_TRACE(name);
        for (const std::string what : {"a data file of alternative ", "a file a data file of alternative "})
            EXPECT_EQ(std::count_if(files.begin(), files.end(),
                                    [&](const run_file &f) { return f.what.rfind(what + name, 0) == 0; }),
                      2); // once as the study's, once as the job's
    }
}

namespace {

// A file (a folder: every file in it) as one that has long sat on the
// disk: modified `ago` before now.
void date_back(const fs::path &path, std::chrono::minutes ago)
{
    const auto then = fs::file_time_type::clock::now() - ago;
    if (!fs::is_directory(path))
        fs::last_write_time(path, then);
    else
        for (const auto &e : fs::recursive_directory_iterator(path))
            if (!e.is_symlink())
                fs::last_write_time(e.path(), then);
}

bool includes(const std::vector<run_file> &files, const std::string &what, const fs::path &path)
{
    return std::any_of(files.begin(), files.end(),
                       [&](const run_file &f) { return f.what == what && f.path == path.string(); });
}

} // namespace

// A year data file unchanged since it was read last (and all it includes,
// and the way to each) is not read again at the next look, by any writer's
// check or a Go's; one that changed in any way a reading would see is, and
// the look finds what it includes now: its include line (a change of the
// same size, a nanosecond later; in place with its time put back; another
// file of the same size and time in its place), a file it includes, a
// link on the way to an include, an include that was not there made.
// Within seconds of a change of a file's status, a later change could
// leave it with the same times: it is read again at every look then.
TEST_F(RunFiles, AYearFileIsReadAgainOnlyWhenItOrWhatItIncludesChanged)
{
    spit("listed_year.dat", "version 7\ninclude inc/listed_inc.dat\ninclude via/linked.dat\ninclude later.dat\n");
    for (const char *name : {"inc/listed_new.dat", "inc_a/linked.dat", "inc_b/linked.dat"})
        spit(name, "version 7\n");
    fs::create_directory_symlink("inc_a", "via");
    date_back(".", std::chrono::minutes(60));
    std::optional<file_opens> year;
    year.emplace("listed_year.dat");
    if (!year->watching())
        GTEST_SKIP() << "the system does not tell the opens of a file";
    const std::string what = "a file a data file of alternative listed includes";
    for (int look = 1; look <= 2; ++look) {
        EXPECT_TRUE(includes(session_files(false), what, dir_ / "inc_a/linked.dat"));
        EXPECT_EQ(year->count(), 1) << "look " << look << " right after the files were made";
    }
    {
        const an_hour_later later;
        EXPECT_TRUE(includes(session_files(false), what, dir_ / "inc_a/linked.dat"));
        EXPECT_EQ(year->count(), 1);
        // The looks after it: a writer's check, a Go's files.
        EXPECT_TRUE(includes(session_files(false), what, dir_ / "inc/listed_inc.dat"));
        EXPECT_EQ(write_refusal("new.txt", file_writer::other), "");
        monte_object job;
        job.alternatives = {alternative("listed", "listed_year.dat")};
        job.count = 1;
        EXPECT_TRUE(includes(job_files(job), what, dir_ / "inc_a/linked.dat"));
        EXPECT_EQ(year->count(), 0) << "an unchanged year file was read again";
    }

    const auto year_time = fs::last_write_time("listed_year.dat");
    const std::string year_text = "version 7\ninclude inc/listed_new.dat\ninclude via/linked.dat\ninclude later.dat\n";
    const struct {
        const char *change;
        std::function<void()> make;
        fs::path included; // a file the look must find included
    } rows[] = {
        {"the year file, to the same size, a nanosecond later",
         [&] {
             spit("listed_year.dat", year_text);
             fs::last_write_time("listed_year.dat", year_time + std::chrono::nanoseconds(1));
         },
         dir_ / "inc/listed_new.dat"},
        {"a file it includes",
         [] {
             spit("inc/listed_new.dat", "version 7\ninclude deeper.dat\n");
             date_back("inc/listed_new.dat", std::chrono::minutes(30));
         },
         dir_ / "inc/deeper.dat"},
        {"a link on the way to an include",
         [] {
             fs::remove("via");
             fs::create_directory_symlink("inc_b", "via");
         },
         dir_ / "inc_b/linked.dat"},
        {"an include that was not there made",
         [] {
             spit("later.dat", "version 7\ninclude later_inc.dat\n");
             date_back("later.dat", std::chrono::minutes(20));
         },
         dir_ / "later_inc.dat"},
        // Only the status change time tells these two.
        {"the year file, in place to the same size, its time put back",
         [] {
             rewrite_keeping_time("listed_year.dat",
                                  "version 7\ninclude inc/listed_inc.dat\ninclude via/linked.dat\ninclude later.dat\n");
         },
         dir_ / "inc/listed_inc.dat"},
        {"the year file replaced by another of the same size and time",
         [&] {
             struct stat before {};
             ASSERT_EQ(::stat("listed_year.dat", &before), 0);
             fs::remove("listed_year.dat");
             // Made at once, it is given the inode just freed where the
             // file system gives it again.
             spit("listed_year.dat", year_text);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, "listed_year.dat", times, 0), 0);
         },
         dir_ / "inc/listed_new.dat"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.change);
        r.make();
        year.emplace("listed_year.dat"); // the file at the name now
        const an_hour_later later;
        EXPECT_TRUE(includes(session_files(false), what, r.included));
        EXPECT_EQ(year->count(), 1);
        // And known again from then on.
        EXPECT_TRUE(includes(session_files(false), what, r.included));
        EXPECT_EQ(year->count(), 0);
    }
}

// In a working directory deep in the tree, the absolute name of a file
// the session read there is longer than the system looks up, its name
// from the working directory is not: a writer given that name is still
// refused it, as the file its canonical name says.
TEST_F(RunFiles, AFileOfTheSessionWhoseAbsoluteNameIsTooLongIsStillKnown)
{
    // Down to a directory whose name leaves room for a short file name
    // only: 12 characters short of the longest name.
    const std::string part(200, 'd');
    std::vector<std::string> made;
    auto depth = []() { return fs::current_path().string().size(); };
    while (depth() + 1 + part.size() < PATH_MAX - 12) {
        ASSERT_TRUE(fs::create_directory(part));
        ASSERT_EQ(::chdir(part.c_str()), 0);
        made.push_back(part);
    }
    const std::string last(PATH_MAX - 12 - depth() - 1, 'e');
    ASSERT_TRUE(fs::create_directory(last));
    ASSERT_EQ(::chdir(last.c_str()), 0);
    made.push_back(last);
    spit("top.dat", "version 7\ninclude inc/included.dat\n");
    spit("inc/included.dat", "version 7\n");
    begin_session();
    note_file_read(read_place::data_file, "top.dat", opened_by({"top.dat", "inc/included.dat"}));
    struct stat st {};
    EXPECT_NE(::stat((fs::current_path() / "inc/included.dat").c_str(), &st), 0);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(write_refusal("inc/included.dat", file_writer::other),
              "Output file {inc/included.dat} is the same file as a file the data file includes "
              "{inc/included.dat}: not written.");
    begin_session();
    // Removed by short names: the whole name is too long to remove by.
    fs::remove("top.dat");
    fs::remove_all("inc");
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        ASSERT_EQ(::chdir(".."), 0);
        fs::remove(*it);
    }
}

// The checks before a batch run say each file they read for the names it
// holds and cannot read, though it is there, with the system's reason: one
// that cannot be opened is a warning, one whose read fails part way an
// error that fails the run; either leaves the -o name not cleared (the
// file might name it), which is refused. A file that is not there is
// nothing to say.
TEST_F(RunFiles, AFileTheChecksBeforeABatchRunCannotReadIsSaidAndTheOutputRefused)
{
    const std::string loop_said = std::strerror(ELOOP), read_said = std::strerror(EIO);
    const std::string not_known = "; the files it names are not known\n";
    const std::string not_started = ": run not started\n";
    const struct {
        const char *what;
        int mode;             // the batch run mode
        const char *at;       // the file that cannot be read
        const char *link_to;  // a link put at its name: to itself (a loop), to a file whose read fails;
                              // "": the file removed
        std::string said;     // "": nothing
    } rows[] = {
        {"the list of alternatives, a loop of links", 1, ".quelp1-alts", ".quelp1-alts",
         "Warning: the list of alternatives {.quelp1-alts} could not be read: " + loop_said + not_known},
        {"the list of alternatives, a read that fails", 1, ".quelp1-alts", "/proc/self/mem",
         "ERROR: the list of alternatives {.quelp1-alts} could not be read whole: " + read_said + not_started},
        {"an alternative's file", 1, "listed/listed.alt", "listed.alt",
         "Warning: the file of alternative listed {listed/listed.alt} could not be read: " + loop_said + not_known},
        {"a year file", 1, "listed_year.dat", "listed_year.dat",
         "Warning: a data file of alternative listed {listed_year.dat} could not be read: " + loop_said + not_known},
        {"a year file, a read that fails", 1, "listed_year.dat", "/proc/self/mem",
         "ERROR: a data file of alternative listed {listed_year.dat} could not be read whole: " + read_said +
             not_started},
        {"an include of a year file", 1, "inc/listed_inc.dat", "listed_inc.dat",
         "Warning: a file a data file of alternative listed includes {" + (dir_ / "inc/listed_inc.dat").string() +
             "} could not be read: " + loop_said + not_known},
        {"the real-time data file", 3, "realtime.dat", "realtime.dat",
         "Warning: the real-time data file {realtime.dat} could not be read: " + loop_said + not_known},
        {"a year file not there", 1, "listed_year.dat", "", ""},
    };
    program_args args;
    args.output_file = {true, "saved.dat", false};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const bool was_there = fs::exists(r.at);
        const std::string text = was_there ? read_text_file(r.at) : "";
        fs::remove(r.at);
        if (r.link_to[0] != '\0')
            fs::create_symlink(r.link_to, r.at);
        run_mode.mode = r.mode;
        {
            LogCapture log;
            // What the log shows of warnings and errors.
            auto said = [&log]() {
                std::string text;
                for (const LogCapture::Entry &e : log.entries())
                    text += e.level == L_ERROR || e.level == L_WARNING ? e.text : "";
                log.clear();
                return text;
            };
            const std::vector<run_file> files = session_files(true);
            EXPECT_EQ(run_files_were_read(files, "run not started"), r.said.rfind("ERROR", 0) != 0);
            EXPECT_EQ(said(), r.said);
            EXPECT_EQ(output_name_is_free(args, output_check::before_the_run, files), r.said.empty());
            EXPECT_EQ(said(), r.said.empty() ? ""
                                                 : "ERROR: output file {saved.dat} cannot be checked against the "
                                                   "files of the run that could not be read: run not started\n");
        }
        // The desktop's writers refuse the name too, naming the study's
        // file that could not be read and why (the real-time data file is
        // a batch run's only).
        if (r.mode == 1) {
            auto refused = [&r](const std::string &output) -> std::string {
                if (r.said.empty())
                    return "";
                const size_t from = r.said.find(": ") + 2, to = r.said.find(" could not be read");
                const size_t reason = r.said.find(": ", to) + 2;
                const std::string why = r.said.substr(reason, r.said.find_first_of(";:", reason) - reason);
                return "Output file {" + output + "} cannot be checked against " + r.said.substr(from, to - from) +
                       ", which could not be read (" + why + "): not written.";
            };
            EXPECT_EQ(write_refusal("saved.dat", file_writer::season_save), refused("saved.dat"));
            EXPECT_EQ(write_refusal("saved.txt", file_writer::other), refused("saved.txt"));
        }
        run_mode.mode = 0;
        fs::remove(r.at);
        if (was_there)
            spit(r.at, text);
    }
}

// In a batch Monte Carlo run the loader reads the list of alternatives and
// each listed alternative's file (with what it includes) before the checks
// do, and says what it cannot open or read, with the reason: the checks
// then leave it unsaid, so one failure is said once, though it still fails
// the run when a read failed part way. A file the loader never read (an
// alternative's year file) is said by the checks.
TEST_F(RunFiles, WhatTheLoaderOfABatchMonteCarloRunSaidItCouldNotReadIsNotSaidAgain)
{
    const struct {
        const char *what;
        const char *at;      // the file that cannot be read
        const char *link_to; // a link put at its name: to itself (a loop), or to a file whose read fails
        int reason;
        bool whole; // what the checks answer: false when a read failed part way
    } rows[] = {
        {"the list of alternatives, a loop of links", ".quelp1-alts", ".quelp1-alts", ELOOP, true},
        {"the list of alternatives, a read that fails", ".quelp1-alts", "/proc/self/mem", EIO, false},
        {"an alternative's file, a loop of links", "listed/listed.alt", "listed.alt", ELOOP, true},
        {"an alternative's file, a read that fails", "listed/listed.alt", "/proc/self/mem", EIO, false},
        {"a file an alternative's file includes, a loop of links", "listed/common.alt", "common.alt", ELOOP, true},
        {"a year file the loader does not read", "unlisted_year.dat", "unlisted_year.dat", ELOOP, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const bool was_there = fs::exists(r.at);
        const std::string text = was_there ? read_text_file(r.at) : "";
        fs::remove(r.at);
        fs::create_symlink(r.link_to, r.at);
        begin_session();
        run_mode.mode = 2;
        {
            LogCapture log;
            EXPECT_NE(batch_init(), 0);
            const std::vector<run_file> files = session_files(true);
            EXPECT_EQ(run_files_were_read(files, "the run fails"), r.whole);
            // Every line that gives the reason, the loader's and the checks'.
            std::vector<std::string> said;
            for (const LogCapture::Entry &e : log.entries())
                if (e.text.find(std::strerror(r.reason)) != std::string::npos)
                    said.push_back(e.text);
            EXPECT_EQ(said.size(), 1u) << testing::PrintToString(said);
        }
        free_monte_object(run_mode.job.exchange(nullptr));
        run_mode.mode = 0;
        run_mode.running = 0;
        fs::remove(r.at);
        if (was_there)
            spit(r.at, text);
    }
}

// A name the system would refuse for its length is refused before the
// run, as the -o name or as a part file of a ".ctrl" name: a part longer
// than its folder's file system takes (also below a folder not made yet),
// or a whole name longer than the system takes. One that fits is free.
TEST_F(RunFiles, AnOutputNameTooLongForTheSystemIsRefusedBeforeTheRun)
{
    const std::string too_long = ": File name too long: run not started\n";
    const std::string part_255 = std::string(251, 'o') + ".dat", part_256 = std::string(252, 'o') + ".dat";
    const std::string set = std::string(250, 'c') + ".ctrl"; // its ".spill" and ".river" parts: 256 bytes
    std::string whole;
    while (whole.size() < PATH_MAX)
        whole += "deep/";
    whole += "x.dat";
    // A whole name the system takes, in folders that are there, whose
    // temporary beside it it does not take.
    std::string whole_4093;
    while (4093 - whole_4093.size() > 257)
        whole_4093 += std::string(250, 'n') + "/";
    whole_4093 += std::string(4093 - whole_4093.size() - 6, 'n');
    fs::create_directories(whole_4093);
    whole_4093 += "/x.dat";
    ASSERT_EQ(whole_4093.size(), 4093u);
    const struct {
        const char *what;
        std::string given;
        std::string said; // "": free
    } rows[] = {
        {"a part of 255 bytes", part_255, ""},
        {"a part of 256 bytes", part_256, "ERROR: output file {" + part_256 + "} cannot be written" + too_long},
        {"below a folder not made yet", "later/" + part_256,
         "ERROR: output file {later/" + part_256 + "} cannot be written" + too_long},
        {"a set's part", set,
         "ERROR: output file {" + set + "} would write {" + std::string(250, 'c') +
             ".spill}, which cannot be written" + too_long},
        {"a whole name too long", whole, "ERROR: output file {" + whole + "} cannot be written" + too_long},
        {"a whole name of 4,093 bytes", whole_4093,
         "ERROR: output file {" + whole_4093 + "} cannot be written" + too_long},
    };
    run_mode.mode = 1;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        program_args args;
        args.output_file = {true, r.given, false};
        LogCapture log;
        EXPECT_EQ(output_name_is_free(args, output_check::before_the_run, {}), r.said.empty());
        if (r.said.empty())
            EXPECT_EQ(log.text(), "");
        else
            EXPECT_EQ(log.text().substr(0, r.said.size()), r.said);
    }
    run_mode.mode = 0;
}

// Each output of a run is looked at by its writer before the first game:
// its temporary is made and removed. What only that finds refuses the run:
// a working folder removed under it (its name is still looked at, and
// written, as a folder that is there).
TEST_F(RunFiles, AnOutputInAWorkingFolderRemovedIsRefusedBeforeTheRun)
{
    run_file summary;
    summary.what = "the game summaries of alternative first";
    summary.name = summary.path = "summary.alt7";
    summary.result = summary.written_by_run = summary.summary = true;
    fs::create_directory("gone");
    ASSERT_EQ(::chdir("gone"), 0);
    ASSERT_EQ(::rmdir((dir_ / "gone").c_str()), 0);
    run_mode.mode = 1;
    {
        LogCapture log;
        EXPECT_FALSE(run_outputs_are_free({summary}));
        EXPECT_EQ(log.text(), "ERROR: the game summaries of alternative first {summary.alt7} cannot be written: No "
                              "such file or directory: run not started\n");
    }
    run_mode.mode = 0;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    // In a folder that is there, it is free, and the look leaves nothing.
    LogCapture log;
    EXPECT_TRUE(run_outputs_are_free({summary}));
    EXPECT_EQ(log.text(), "");
    for (const auto &entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A batch Monte Carlo run reads its list of alternatives once: the checks
// before its games take the names the run read, never a reading of their
// own. A list that fails or changes after the run read it (a read that
// fails, an open that fails, other names) changes nothing they find: no
// word of it, and no other names (the places the list numbers are the
// run's: one listed, two in the folder, so no third game summaries).
TEST_F(RunFiles, TheChecksOfABatchMonteCarloRunTakeTheListTheRunRead)
{
    const struct {
        const char *what;
        const char *link_to; // the list becomes a link to this ("": rewritten)
    } rows[] = {
        {"a read that fails", "/proc/self/mem"},
        {"an open that fails", ".quelp1-alts"},
        {"other names", ""},
    };
    program_args args;
    args.output_file = {true, "saved.dat", false};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove(".quelp1-alts");
        spit(".quelp1-alts", "# the run's\nlisted\n");
        begin_session();
        run_mode.mode = 2;
        {
            LogCapture log;
            (void)batch_init();
            log.clear();
            fs::remove(".quelp1-alts");
            if (r.link_to[0] != '\0')
                fs::create_symlink(r.link_to, ".quelp1-alts");
            else
                spit(".quelp1-alts", "other\nunlisted\nthird\n");
            const std::vector<run_file> files = session_files(true);
            EXPECT_TRUE(run_files_were_read(files, "the run fails"));
            EXPECT_TRUE(output_name_is_free(args, output_check::before_the_run, files));
            for (const LogCapture::Entry &e : log.entries())
                EXPECT_TRUE(e.level != L_ERROR && e.level != L_WARNING) << e.text;
            for (const run_file &f : files) {
                EXPECT_EQ(f.what.find("alternative other"), std::string::npos) << f.what;
                EXPECT_NE(f.path, "summary.alt3") << f.what;
            }
        }
        free_monte_object(run_mode.job.exchange(nullptr));
        run_mode.mode = 0;
        run_mode.running = 0;
    }
    fs::remove(".quelp1-alts");
}

// The checks before a batch Monte Carlo run (the -o name, the run's
// outputs against what it reads) know each file of the run once, so the
// calls that look names up on the disk grow with the files, not their
// square: four times the alternatives, about four times the calls. What
// they find is the same (nothing: each run is free).
TEST_F(RunFiles, TheChecksBeforeABatchRunGrowWithItsFiles)
{
    long calls[2] = {0, 0};
    const int sizes[2] = {40, 160};
    for (int s = 0; s < 2; ++s) {
        const fs::path study = dir_ / ("study" + std::to_string(sizes[s]));
        monte_object job;
        job.flags = MONTE_SUMMARY_EACH_GAME;
        std::string list;
        for (int i = 1; i <= sizes[s]; ++i) {
            const std::string name = "a" + std::to_string(i), year = "year" + std::to_string(i) + ".dat";
            spit((study / name / (name + ".alt")).string(),
                 "version 7\nalternative " + name + "\n\tinput_files 1 " + year + "\nend\n");
            spit((study / year).string(), "version 7\ninclude common.dat\n");
            list += name + "\n";
            job.alternatives.push_back(alternative(name, year));
        }
        job.count = sizes[s];
        spit((study / "common.dat").string(), "version 7\n");
        spit((study / ".quelp1-alts").string(), list);
        ASSERT_EQ(::chdir(study.c_str()), 0);
        begin_session();
        run_mode.mode = 2;
        run_mode.job = &job;
        program_args args;
        args.output_file = {true, "saved.dat", false};
        const std::vector<run_file> files = session_files(true);
        counting = true;
        name_calls = 0;
        EXPECT_TRUE(output_name_is_free(args, output_check::before_the_run, files));
        EXPECT_TRUE(run_outputs_are_free(files));
        counting = false;
        calls[s] = name_calls;
        run_mode.job = nullptr;
        run_mode.mode = 0;
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
    }
    if (calls[0] == 0)
        GTEST_SKIP() << "the calls of the system library are not seen here";
    EXPECT_LT(calls[1], 6 * calls[0]) << calls[0] << " calls at " << sizes[0] << " alternatives, " << calls[1]
                                      << " at " << sizes[1];
}
