// Every Monte Carlo alternative starts from the same inputs (the river
// description, the defaults and the output control file), whatever ran
// before it: the real program on the sample river with variance
// suppressed gives an alternative the same output file alone and after
// every other kind of alternative, while the years of one alternative
// still build on each other. In process: the inputs kept and put back are
// those taken, every value the data file writer writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/defaults.h"
#include "engine/log.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "files/datafile.h"
#include "files/datafile_writer.h"
#include "files/parse_utils.h"
#include "files/river_desc.h"
#include "modes/alternative_start.h"
#include "support/doc_files.h"
#include "support/fixture_river.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/program_runner.h"
#include "support/scratch_cwd.h"

namespace fs = std::filesystem;

namespace {

// The quiet season with more blocks after it: values it does not name.
struct Season {
    const char *file;
    const char *added;
};
const Season seasons[] = {
    // Lowgate Dam's spillway passage of Chinook 1.
    {"spill_eq.dat",
     "dam Lowgate_Dam\n\tspill_equation Chinook_1 1\n\t\tparameter 0 0.1\n\t\tparameter 1 0.1\n\tend\nend dam\n"},
    // A dam's one powerhouse left without water (a value written only
    // where it is not 0).
    {"priority.dat", "dam Lowgate_Dam\n\tpowerhouse_priority 1\nend dam\n"},
    {"species.dat", "species Chinook_1\n\tv_var 2500\nend species\n"},
    {"stock.dat", "stock Tarn_Wild\n\tv_var 2500\nend stock\n"},
    {"reach.dat", "reach Estuary_Reach\n\tdelta_water_temp [0:365] 6\nend reach\n"},
    // The output control file's own value.
    {"control.dat", "version 7\nspecies Chinook_1\n\tv_var 40\nend species\n"},
};

// An alternative's file: two games of each year, on its years' files, or
// the flow archive's games.
std::string alternative(const std::string &name, const std::string &years, bool archive = false)
{
    std::string text = "version 7\nalternative " + name + "\n";
    if (archive)
        text += "\tflow_archive_name flow.archive\n\tuse_flow_from archive\n\tuse_spill_from user_data\n"
                "\tuse_elev_from archive\n";
    else
        text += "\tuse_flow_from user_data\n\tuse_spill_from user_data\n\tuse_elev_from user_data\n\tngames 2\n";
    return text + "\tinput_files " + years + "\nend\n";
}

struct Study {
    ScratchDir dir;
    Study()
    {
        const std::string quiet = quiet_sample_season();
        dir.write("base1.dat", quiet);
        for (const Season &s : seasons)
            dir.write(s.file, std::string(s.file) == "control.dat" ? std::string(s.added) : quiet + s.added);
        dir.write("control0.dat", "version 7\n");
        // The quiet season without its output settings: the start's.
        std::string unset;
        for (size_t from = 0, to; from < quiet.size(); from = to + 1) {
            to = quiet.find('\n', from);
            if (to == std::string::npos)
                to = quiet.size();
            const std::string line = quiet.substr(from, to - from);
            if (line.find("output_settings") == std::string::npos)
                unset += line + "\n";
        }
        dir.write("unset.dat", unset);
        dir.copy_data("flow.archive");
        const std::map<std::string, std::string> alternatives = {
            {"baseline", alternative("baseline", "1 base1.dat")},
            {"variant", alternative("variant", "1 spill_eq.dat")},
            {"priority", alternative("priority", "1 priority.dat")},
            {"species", alternative("species", "1 species.dat")},
            {"stock", alternative("stock", "1 stock.dat")},
            {"reach", alternative("reach", "1 reach.dat")},
            {"later_year", alternative("later_year", "2 base1.dat spill_eq.dat")},
            {"archived", alternative("archived", "2 base1.dat base1.dat", true)},
            {"unset", alternative("unset", "1 unset.dat")},
        };
        for (const auto &[name, text] : alternatives) {
            fs::create_directories(dir.file(name));
            dir.write(name + "/" + name + ".alt", text);
        }
    }
    // The output file of `alternative` after a run of `list` with `args`,
    // its dated first line masked; empty when the run failed.
    std::string output_after(const std::string &list, const std::string &args, const std::string &alternative)
    {
        dir.write(".quelp1-alts", list);
        fs::remove(dir.file(alternative + "/" + alternative + ".out"));
        const ProgramResult run = run_program(dir.path(), args);
        EXPECT_EQ(run.status, 0) << list << run.out << run.err;
        if (run.status != 0)
            return "";
        return mask_lines(read_text_file(dir.file(alternative + "/" + alternative + ".out")),
                          {"# QUELP Output Data File"});
    }
};

struct StartCase {
    const char *name;
    const char *before;  // the alternatives listed before the baseline
    const char *args;    // of both runs, the baseline alone and after them
    const char *args_after = nullptr; // of the run after them, where it differs
    const char *measured = "baseline";  // the alternative whose output is compared
};

void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

class AlternativeStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(AlternativeStart, AnAlternativeIsTheSameAloneAndAfterOthers)
{
    const StartCase &c = GetParam();
    Study study;
    const std::string measured = c.measured;
    const std::string alone = study.output_after(measured + "\n", c.args, measured);
    ASSERT_FALSE(alone.empty());
    const std::string after =
        study.output_after(std::string(c.before) + measured + "\n", c.args_after ? c.args_after : c.args, measured);
    EXPECT_EQ(after, alone);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AlternativeStart,
    ::testing::Values(
        // The study the program exists for: a variant and its baseline.
        StartCase{"VariantOfTheSpillEquation", "variant\n", "-b -m"},
        StartCase{"PowerhousePriority", "priority\n", "-b -m"},
        StartCase{"SpeciesValue", "species\n", "-b -m"},
        StartCase{"StockValue", "stock\n", "-b -m"},
        StartCase{"ReachValue", "reach\n", "-b -m"},
        StartCase{"EveryKindInTurn", "variant\npriority\nspecies\nstock\nreach\n", "-b -m"},
        // Its second year changes the spill equation.
        StartCase{"LaterYearOfAnother", "later_year\n", "-b -m"},
        StartCase{"ArchiveAlternative", "archived\n", "-b -m"},
        // What the output control file gives stays for every alternative,
        // one that changed the same value before included.
        StartCase{"ValueOfTheOutputControlFile", "species\n", "-b -m -c control.dat"},
        // A data file named with -f is no alternative's input.
        StartCase{"DataFileOfTheCommandLine", "", "-b -m", "-b -m -f spill_eq.dat"},
        // Output settings its files do not give are the start's, not
        // those the baseline's season set.
        StartCase{"OutputSettingsNotGiven", "baseline\n", "-b -m", nullptr, "unset"}),
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

// Each value the rows above change does change the baseline's numbers, so
// the rows hold: the baseline on the variant's season gives other numbers.
TEST(AlternativeStartRows, EachChangedValueChangesTheNumbers)
{
    Study study;
    const std::string alone = study.output_after("baseline\n", "-b -m", "baseline");
    ASSERT_FALSE(alone.empty());
    for (const Season &s : seasons) {
        SCOPED_TRACE(s.file);
        if (std::string(s.file) == "control.dat") {
            // Against an output control file that gives nothing.
            EXPECT_NE(study.output_after("baseline\n", "-b -m -c control.dat", "baseline"),
                      study.output_after("baseline\n", "-b -m -c control0.dat", "baseline"));
            continue;
        }
        study.dir.write("baseline/baseline.alt", alternative("baseline", std::string("1 ") + s.file));
        EXPECT_NE(study.output_after("baseline\n", "-b -m", "baseline"), alone);
    }
}

// The years of one alternative build on each other: a later year's data
// file that gives only some days of a headwater's flow runs the others on
// the earlier year's flows, while an alternative of that file alone, run
// after it, starts from the river's starting flow, raised to the minimum
// (the small river of docs/your-own-river.md, its flow_max 20, as the page
// says).
TEST(AlternativeStartYears, ALaterYearRunsOnTheEarlierYearsFlows)
{
    const std::string page = doc_text("your-own-river.md");
    std::string text;
    for (char ch : page)
        text += ch == '\n' ? ' ' : ch;
    EXPECT_NE(text.find("an alternative of `input_files 2 full.dat my.dat` says nothing: year 2 runs days 100 to "
                        "365 on year 1's 50 kcfs"),
              std::string::npos);
    EXPECT_NE(text.find("an alternative of `my.dat` alone says the warning above, whatever ran before it"),
              std::string::npos);
    const std::map<std::string, std::string> files = files_shown(page);
    ScratchDir dir;
    std::string desc = files.at("my.desc");
    const std::string limits = "flow_max 100\n";
    ASSERT_NE(desc.find(limits), std::string::npos) << desc;
    desc.replace(desc.find(limits), limits.size(), "flow_max 20\n");
    dir.write("my.desc", desc);
    const std::string full = files.at("my.dat");
    std::string part = full;
    const std::string flow = "flow [0:365] 50\n";
    ASSERT_NE(part.find(flow), std::string::npos) << part;
    part.replace(part.find(flow), flow.size(), "flow [0:99] 50\n");
    dir.write("full.dat", full);
    dir.write("my.dat", part);
    const struct {
        const char *name, *years;
    } alternatives[] = {{"years", "2 full.dat my.dat"}, {"mine", "1 my.dat"}};
    for (const auto &a : alternatives) {
        fs::create_directories(dir.file(a.name));
        dir.write(std::string(a.name) + "/" + a.name + ".alt", alternative(a.name, a.years));
    }
    const std::string raised = "Warning: insufficient flow at Clear River Headwater on 266 days of the season "
                               "(first day 100, last 365), setting to min (10.00)\n";
    const struct {
        const char *list;
        size_t said;
    } runs[] = {{"years\n", 0}, {"mine\n", 1}, {"years\nmine\n", 1}};
    for (const auto &r : runs) {
        SCOPED_TRACE(r.list);
        dir.write(".quelp1-alts", r.list);
        const ProgramResult run = run_program(dir.path(), "-b -m -r my.desc");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        size_t said = 0;
        for (size_t at = run.out.find(raised); at != std::string::npos; at = run.out.find(raised, at + 1))
            ++said;
        EXPECT_EQ(said, r.said) << run.out;
    }
}

// In process, on the sample river: the inputs put back are those taken,
// every value the writer writes, after seasons that change many of them
// (every block of the sample season, then a second season over it) and
// values written only where they differ from the river's and the
// defaults'; a river read anew since the start-up has its own start.
class SeasonSnapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_dir("quelp_snapshot_", dir_, old_));
        destroy_river_records();
        reset_name_lists();
        clear_saved_comments();
        lock_output_settings = 0;
        ::testing::internal::CaptureStderr();
        const int river = get_river_file((std::string(QUELP_SOURCE_DIR) + "/data/tarnvale.desc").c_str());
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(river, 0) << err;
        current = &run;
        init_quelp();
    }
    void TearDown() override
    {
        destroy_river_records();
        clear_saved_comments();
        leave_scratch_dir(dir_, old_);
    }
    // The model as a whole data file, every value written (its date
    // masked).
    static std::string every_value()
    {
        {
            writing_every_value every;
            EXPECT_EQ(write_data_file("every.dat"), 0);
        }
        return mask_lines(read_text_file("every.dat"), {"#Written on"});
    }
    // Reads a season over the model, as an alternative's year.
    static void read_season(const std::string &text)
    {
        std::ofstream("season.dat") << text;
        LogCapture log;
        ASSERT_EQ(parse_datafile("season.dat", 1, 0), 1);
        ASSERT_EQ(log.problems(), "");
    }
    fs::path dir_, old_;
};

TEST_F(SeasonSnapshot, PutsBackEveryValueTaken)
{
    const std::string start = every_value();
    season_snapshot snapshot;
    ASSERT_TRUE(snapshot.take());
    const std::string quiet = quiet_sample_season();
    read_season(quiet);
    std::string changed = quiet;
    for (const Season &s : seasons)
        changed += s.added;
    // Values written only where they are not the river's and the
    // defaults'.
    changed += "dam Lowgate_Dam\n\tpowerhouse_threshold 12\nend dam\n"
               "species Coho\n\ttime_coef_v16 0.5\n\tdistance_coef_v16 0.25\nend species\n"
               "rt_report_date May_1\n"
               "dam Cinder_Falls_Dam\n\tadditional_powerhouse Cinder_Falls_Dam_2\n\t\toutput_settings 3\n"
               "\tend additional_powerhouse\nend dam\n";
    read_season(changed);
    ASSERT_NE(every_value(), start);
    {
        LogCapture log;
        ASSERT_TRUE(snapshot.put_back());
        EXPECT_EQ(log.problems(), "");
    }
    EXPECT_EQ(every_value(), start);
}

TEST_F(SeasonSnapshot, ARunOnAnotherRiverTakesItsOwnStart)
{
    keep_alternative_start();
    season_snapshot taken_now;
    EXPECT_NE(alternative_start_for_run(&taken_now), &taken_now) << "the start the start-up kept";
    EXPECT_FALSE(taken_now.taken());
    FixtureRiver::build();
    EXPECT_EQ(alternative_start_for_run(&taken_now), &taken_now);
    EXPECT_TRUE(taken_now.taken());
}

} // namespace
