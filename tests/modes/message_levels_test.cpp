// The level, stream and exit status of the messages a batch run gives of
// its inputs, through the real program on the small river of
// docs/your-own-river.md edited a little for each case: a value the run
// replaces and goes on with is a warning saying what it took (exit 0, no
// ERROR anywhere); an ERROR stops the run with a non-zero status.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/doc_files.h"
#include "support/program_runner.h"

namespace {

// One text of a file of the river replaced by another.
struct Edit {
    const char *file;
    const char *from;
    const char *to;
};

enum class Stream { out, err };

struct LevelCase {
    const char *name;
    std::vector<Edit> edits;
    const char *args;
    const char *message; // whole lines, their prefixes included
    Stream stream;
    int status;
    const char *quoted_in = nullptr; // the page of docs/ quoting its first line, if any
};

const char scenario[] = "-b -s -r my.desc -f my.dat";
const char archive_run[] = "-b -m -r my.desc";

// The planned spill line of my.dat and the archive's lines of the period
// of days 100 to 190 in its first game.
const char planned[] = "    planned_spill 100:190 = 0.2\n";
const char fish_hours[] = "    fish_spill 100:190 (0:6, 18:24)\n";
const char archive_p2[] = "Y1 G1 P2 CLD 100 0.10 0.00 60000\n";
// The reach of my.desc above Clear Dam, the river's last segment.
const char clear_pool[] = "    reach Clear Pool\n        abbrev CLP\n        latlon 45.10 -120.10\n"
                          "        latlon 45.20 -120.15\n        width 1500\n        upper_depth 20\n"
                          "        lower_depth 90\n        slope 20\n        lower_elev 5\n    end\n";

const LevelCase cases[] = {
    {"archive elevation far above the full pool",
     {{"clear.archive", "Y1 G1 P1 CLD 100 ", "Y1 G1 P1 CLD 30000 "}},
     archive_run,
     "Warning: Water elevation read from file (30000) for Clear Dam is higher than the max forebay elevation of "
     "the dam (100): the full pool is taken, a drawdown of 0.\nWarning: \tLine: 11, File: {",
     Stream::out, 0, "flow-archive.md"},
    {"excessive plan spill", {{"my.dat", planned, "    planned_spill 100:190 = 1.4\n"}}, scenario,
     "Warning: excessive plan spill at Clear Dam: 1.4 taken as 1.0\n", Stream::out, 0, "data-file-segments.md"},
    {"no fish spill hours for plan spill", {{"my.dat", fish_hours, ""}}, scenario,
     "Warning: no fish spill hours for plan spill at Clear Dam: no planned spill taken\n", Stream::out, 0,
     "data-file-segments.md"},
    {"fish spill hours off the six-hour slices in an archive's spill",
     {{"my.dat", fish_hours, "    fish_spill 100:190 (2:20)\n"}}, archive_run,
     "Warning: spill schedule and dam time slice mismatch: fish spill hours 2:20 taken as 0:18\n", Stream::out, 0,
     "flow-archive.md"},
    {"fish spill hours that fill no six-hour slice in an archive's spill",
     {{"my.dat", fish_hours, "    fish_spill 100:190 (1:2)\n"}}, archive_run,
     "Warning: spill schedule and dam time slice mismatch: fish spill hours 1:2 fill no six-hour slice, none "
     "taken\n",
     Stream::out, 0, "flow-archive.md"},
    {"an archive's planned spill more than the fish spill hours pass",
     {{"clear.archive", archive_p2, "Y1 G1 P2 CLD 100 0.90 0.00 60000\n"}}, archive_run,
     "Warning: inadequate spill schedule for period 1 plan spill \n\tat dam Clear Dam, 180.00% requested; spilling "
     "100%\n",
     Stream::out, 0, "flow-archive.md"},
    {"an archive's planned spill on days the data file plans none", {{"my.dat", planned, ""}}, archive_run,
     "Warning: no planned spill hours for period 1 spill at dam Clear Dam: no planned spill taken\n", Stream::out,
     0},
    {"an archive's over-generation spill more than the other hours pass",
     {{"clear.archive", archive_p2, "Y1 G1 P2 CLD 100 0.10 0.95 60000\n"}}, archive_run,
     "Warning: too much overgen spill at Clear Dam, ", Stream::out, 0},
    // Fish spill that ends before the archive's period does: those days
    // spill nothing, and the run goes on.
    {"an archive's spill in a period reaching past the fish spill periods",
     {{"my.dat", fish_hours, "    fish_spill 100:150 (0:6, 18:24)\n"}}, archive_run,
     "Warning: archive period 1 (days 100-190) at Clear Dam: 40 days outside the dam's fish spill periods (days "
     "151-190) spill nothing; the period's planned spill is spread over its 51 days of fish spill\n",
     Stream::out, 0, "flow-archive.md"},
    // Clear Pool gone, and Clear Dam and the hatchery on a point of their
    // own, so that the fish are released at the dam.
    {"fish released at a dam right below its river's headwater",
     {{"my.desc", clear_pool, ""},
      {"my.desc", "        abbrev CLD\n        latlon 45.10 -120.10\n",
       "        abbrev CLD\n        latlon 45.12 -120.11\n"},
      {"my.desc", "    latlon 45.20 -120.15\nend\n", "    latlon 45.12 -120.11\nend\n"}},
     scenario,
     "Warning: no reach right above dam Clear Dam to give its forebay a water velocity: no passage delay taken\n",
     Stream::out, 0, "river-description.md"},
    // A negative migration rate: said once per release and reach, with
    // its days, its lowest rate and the speed the fish take instead.
    {"a migration rate below 0",
     {{"my.dat", "release Chinook_0",
       "species Chinook_0\n    migration_eqn 39\n        parameter 0 -1\n    end migration_eqn\n"
       "end species (Chinook_0)\nrelease Chinook_0"}},
     scenario,
     "Warning: negative migration rate for release Clear Hatchery (Chinook 0, Generic, day 110) in Clear Pool on "
     "20 days of the season (first day 110, last 129), the lowest -1.00 mi/day: the fish entering then travel at "
     "0.2 mi/day\n",
     Stream::out, 0, "data-file.md"},
    {"a headwater as the flow indicator",
     {{"my.dat", "version 7\n", "version 7\nflow_indicator_segment Clear_River_Headwater\n"}}, scenario,
     "Warning: Clear River Headwater is a headwater: flow_indicator_segment takes a dam or an additional "
     "powerhouse; proceeding with no flow segment indicator.\nWarning: \tLine: 3, File: {my.dat}\n",
     Stream::out, 0, "data-file.md"},
    // Refusals stay errors that stop the run.
    {"an elevation change above the full pool",
     {{"my.dat", "end dam (Clear_Dam)\n",
       "end dam (Clear_Dam)\nreach Clear_Pool\n    elevation_change [120] 5\nend reach (Clear_Pool)\n"}},
     scenario,
     "ERROR: elevation change out of range for Clear Pool: the highest, 5 ft on day 120, is above the full pool "
     "(0)\nERROR: aborting run due to bad parameter values.\n",
     Stream::out, 1, "data-file-segments.md"},
    {"smolt dates the wrong way round", {{"my.dat", "    smolt_finish 130\n", "    smolt_finish 100\n"}}, scenario,
     "ERROR: bad smolt dates for release Clear Hatchery (Chinook 0, Generic, day 110): smolt_finish 100 is before "
     "smolt_onset 110\n",
     Stream::out, 1, "data-file.md"},
    {"a release to modify that the season does not hold",
     {{"my.dat", "end release (Chinook_0)\n",
       "end release (Chinook_0)\nmodify_release Chinook_0 Clear_Hatchery 33\n    length 99\nend release\n"}},
     scenario,
     "ERROR: unknown release at {Clear Hatchery}: discarding line.\n You should get a large number of error "
     "messages.\nERROR: \tLine: 18, File: {my.dat}\n",
     Stream::out, 1},
};

// A text with every run of blanks and line ends as one blank, as a page
// of docs/ wraps a quoted message.
std::string one_line(const std::string &text)
{
    std::string line;
    for (const char ch : text) {
        const bool blank = ch == ' ' || ch == '\n' || ch == '\t';
        if (!blank)
            line += ch;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    return line;
}

// The river's files, with the alternative of the archive as the one to run.
std::map<std::string, std::string> river_files()
{
    std::map<std::string, std::string> files = files_shown(doc_text("your-own-river.md"));
    files[".quelp1-alts"] = "archived\n";
    files.erase("mine/mine.alt");
    return files;
}

} // namespace

TEST(MessageLevels, EachMessageHasItsLevelStreamAndStatus)
{
    const std::map<std::string, std::string> river = river_files();
    ASSERT_EQ(river.count("clear.archive"), 1u);
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> files = river;
        for (const Edit &e : c.edits) {
            std::string &text = files[e.file];
            const size_t at = text.find(e.from);
            ASSERT_NE(at, std::string::npos) << e.file << " has no " << e.from;
            text.replace(at, std::string(e.from).size(), e.to);
        }
        ScratchDir dir;
        std::filesystem::create_directory(dir.file("archived"));
        for (const auto &[name, text] : files)
            dir.write(name, text);
        const ProgramResult run = run_program(dir.path(), c.args);
        const std::string &said = c.stream == Stream::out ? run.out : run.err;
        const std::string &other = c.stream == Stream::out ? run.err : run.out;
        EXPECT_NE(said.find(c.message), std::string::npos) << run.out << run.err;
        EXPECT_EQ(other.find(c.message), std::string::npos) << other;
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // A run that goes on says no ERROR; one that stops says why.
        if (c.quoted_in != nullptr) {
            const std::string message = c.message;
            const size_t text = message.find(": ") + 2;
            const std::string first = message.substr(text, message.find('\n') - text);
            EXPECT_NE(one_line(doc_text(c.quoted_in)).find(first), std::string::npos) << c.quoted_in << ": " << first;
        }
        if (c.status == 0) {
            EXPECT_EQ((run.out + run.err).find("ERROR"), std::string::npos) << run.out << run.err;
        }
    }
}
