// Alternative reports: the alternatives of a working directory with their
// indexes (built when missing), the selection lists, the statistics of an
// alternative year, a whole report against its golden file, and caches
// that notice new, changed and removed alternatives.
#include "modes/alt_reports.h"

#include "files/mc_index_file.h"
#include "files/alternatives_list.h"
#include "modes/mc_index_writer.h"
#include "modes/report_frame.h"
#include "modes/report_vars.h"
#include "support/clock_ahead.h"
#include "support/fixture_river.h"
#include "support/golden.h"
#include "support/program_runner.h"
#include "support/scratch_cwd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One segment block: per game "first last total mean median mode sd flow"
// and the nine route values.
std::string segment(const char *name, const std::vector<std::string> &games)
{
    std::string s = std::string("\triver_segment ") + name + "\n";
    for (size_t g = 0; g < games.size(); ++g)
        s += "\tgame " + std::to_string(g) + "\tstats " + games[g] + "\n";
    return s + "\tend river_segment (" + name + ")\n\n";
}

std::string release(const char *species, const char *site, int day, const char *stats,
                    const std::string &segments)
{
    return std::string("release ") + species + " " + site + " " + std::to_string(day) +
           "\n\tsmolt 90\tstats " + stats + "\n\n" + segments + "end release (" + site + ")\n\n";
}

std::string output_file(const char *name, int years, int games, const std::string &year_body)
{
    std::string s = std::string("# test output\nalternative ") + name + "\nyears " +
                    std::to_string(years) + "\ngames " + std::to_string(games) + "\n\n";
    for (int y = 0; y < years; ++y)
        s += "year " + std::to_string(y) + "\n" + year_body;
    return s;
}

// Alternative a: 2 years of 3 games; one release at Lower Mill (1000 fish,
// median 100) passing Lower Dam with 400, 500 and 600 fish (medians 110,
// 112, 114) and Mouth Reach.
std::string alt_a()
{
    auto t = [](int v) { return std::to_string(v); };
    const std::string dam = segment(
        "Lower_Dam",
        {"105 115 " + t(400) + " 111 110 109 3 100\t100 150 50 100 " + t(400) + " 110 160 60 120",
         "106 116 " + t(500) + " 113 112 111 4 120\t120 200 60 120 " + t(500) + " 130 210 70 140",
         "107 117 " + t(600) + " 115 114 113 5 140\t140 250 70 140 " + t(600) + " 150 260 80 160"});
    const std::string mouth = segment("Mouth_Reach", {"110 120 300 115 115 114 3 100",
                                                      "111 121 350 116 116 115 3 110",
                                                      "112 122 380 117 117 116 3 120"});
    return output_file("a", 2, 3,
                       release("Chinook_1", "Lower_Mill", 100, "95 105 1000 100 100 99 2 0", dam + mouth));
}

// Alternative b: 3 years of one game; releases at Lower and at Lower Mill,
// both Chinook 1 on day 100, at Lower Dam.
std::string alt_b()
{
    return output_file(
        "b", 3, 1,
        release("Chinook_1", "Lower", 100, "95 105 800 100 100 99 2 0",
                segment("Lower_Dam", {"104 114 200 108 108 107 2 90\t50 100 20 30 200 60 110 30 40"})) +
            release("Chinook_1", "Lower_Mill", 100, "95 105 1000 100 100 99 2 0",
                    segment("Lower_Dam", {"104 114 700 109 109 108 2 90"})));
}

// An alternative of one year and one game: 100 Steelhead released at Fork
// Site, `passed` of them passing Fork Reach.
std::string fork_alt(const char *name, int passed)
{
    return output_file(name, 1, 1,
                       release("Steelhead", "Fork_Site", 90, "85 95 100 90 90 89 2 0",
                               segment("Fork_Reach", {"90 100 " + std::to_string(passed) + " 95 95 94 2 80"})));
}

class AltReports : public ::testing::Test {
protected:
    fs::path dir, old_cwd;
    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_dir("quelp_altrep_", dir, old_cwd));
        setenv("TMPDIR", dir.c_str(), 1);
        clear_report_alternative_statics();
        empty_altern_list();
        g_report_line_length = 80;
        write(".quelp1-alts", "a\nb\n");
        add_alternative("a", alt_a());
        add_alternative("b", alt_b());
        // b was run and indexed; a's index is built on the first report.
        ASSERT_EQ(make_monte_index_from_output("b"), 0);
    }
    void TearDown() override
    {
        monte_report_info.choices[0].variables = nullptr;
        clear_report_alternative_statics();
        empty_altern_list();
        unsetenv("TMPDIR");
        leave_scratch_dir(dir, old_cwd);
    }
    static void write(const std::string &path, const std::string &text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static void add_alternative(const std::string &name, const std::string &out)
    {
        fs::create_directories(name);
        write(name + "/" + name + ".alt", "alternative " + name + "\n");
        write(name + "/" + name + ".out", out);
    }
    static int slot_of(const std::string &key, const std::string &seg)
    {
        const report_struct *r = get_output_index();
        const report_struct *s = get_output_index2();
        int i = -1, j = -1;
        for (int k = 0; k < r->count; ++k)
            if (r->names[static_cast<size_t>(k)] == key)
                i = k;
        for (int k = 0; k < s->count; ++k)
            if (s->names[static_cast<size_t>(k)] == seg)
                j = k;
        return (i < 0 || j < 0) ? -1 : i * s->count + j;
    }
    static const monte_result *result(const char *year, const std::string &key, const std::string &seg)
    {
        const void *slots = get_altern_year(year);
        const int slot = slot_of(key, seg);
        if (slots == nullptr || slot < 0)
            return nullptr;
        return static_cast<monte_slots>(slots)[slot];
    }
};

const std::string mill = "Lower Mill(Chinook 1)[100]";
const std::string lower = "Lower(Chinook 1)[100]";

TEST_F(AltReports, ListsOfTheWorkingDirectory)
{
    ASSERT_FALSE(fs::exists("a/a.ind"));
    LogCapture log;
    const std::vector<monte_index *> *indexes = list_monte_indices();
    ASSERT_NE(indexes, nullptr);
    ASSERT_EQ(indexes->size(), 2u);
    EXPECT_EQ((*indexes)[0]->name, "a");
    EXPECT_EQ((*indexes)[1]->name, "b");
    EXPECT_TRUE(fs::exists("a/a.ind"));
    EXPECT_EQ(log.count("Creating index file for alternative a"), 1);

    EXPECT_EQ(get_output_list()->names,
              (std::vector<std::string>{"a, year 1", "a, year 2", "b, year 1", "b, year 2", "b, year 3"}));
    EXPECT_EQ(get_output_list()->title, "Altern Years");
    EXPECT_EQ(get_output_index()->names, (std::vector<std::string>{mill, lower}));
    // Segments in the order the index lists them (the reverse of the file's).
    EXPECT_EQ(get_output_index2()->names, (std::vector<std::string>{"Mouth Reach", "Lower Dam"}));
    EXPECT_EQ(get_output_list(), get_output_list());
}

TEST_F(AltReports, StatisticsOfAnAlternativeYear)
{
    ASSERT_NE(list_monte_indices(), nullptr);
    // a, year 1: survival 0.4, 0.5, 0.6; travel times 10, 12, 14 days.
    const monte_result *r = result("a, year 1", mill, "Lower Dam");
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->mean_passage, 50.0f, 1e-4);
    EXPECT_NEAR(r->passage_std_dev, 10.0f, 1e-4);
    EXPECT_NEAR(r->passage_coeff_variance, 0.2f, 1e-5);
    EXPECT_NEAR(r->passage_skew, 0.0f, 1e-4);
    const double weighted = (10.0 * 400 + 12.0 * 500 + 14.0 * 600) / 1500;
    EXPECT_NEAR(r->mean_travel_time, weighted, 1e-4);
    EXPECT_NEAR(r->travel_time_std_dev, 2.0f, 1e-4);
    EXPECT_NEAR(r->travel_time_coeff_variance, 2.0 / weighted, 1e-5);
    EXPECT_NEAR(r->average_flow, 120.0f, 1e-4);
    // Exits: bypass 360, spill 600, turbine 180, transport 360 of 1500.
    EXPECT_NEAR(r->bypass_passage, 24.0f, 1e-4);
    EXPECT_NEAR(r->spill_passage, 40.0f, 1e-4);
    EXPECT_NEAR(r->turbine_passage, 12.0f, 1e-4);
    EXPECT_NEAR(r->transport_passage, 24.0f, 1e-4);
    EXPECT_NEAR(r->premort_transport_total, 140.0f, 1e-4);
    EXPECT_NEAR(r->postmort_transport_total, 120.0f, 1e-4);
    EXPECT_NEAR(r->project_input, 500.0f, 1e-4);
    EXPECT_NEAR(r->fpe, 100.0 * (1.0 - 210.0 / 1500.0), 1e-3);
    // The key of b's release at "Lower" is not a's release at "Lower Mill".
    EXPECT_EQ(result("a, year 1", lower, "Lower Dam"), nullptr);

    // b, year 2: one game. Each key finds its own release.
    const monte_result *b_lower = result("b, year 2", lower, "Lower Dam");
    const monte_result *b_mill = result("b, year 2", mill, "Lower Dam");
    ASSERT_NE(b_lower, nullptr);
    ASSERT_NE(b_mill, nullptr);
    EXPECT_NEAR(b_lower->mean_passage, 25.0f, 1e-4);
    EXPECT_NEAR(b_mill->mean_passage, 70.0f, 1e-4);
    EXPECT_EQ(b_lower->passage_std_dev, 0.0f);
    EXPECT_EQ(b_lower->passage_skew, 0.0f);
    EXPECT_EQ(b_lower->passage_kurtosis, 0.0f);
    EXPECT_NEAR(b_lower->mean_travel_time, 8.0f, 1e-4);
    EXPECT_EQ(result("b, year 2", mill, "Mouth Reach"), nullptr);

    LogCapture log;
    EXPECT_EQ(get_altern_year("zz, year 1"), nullptr);
    EXPECT_EQ(log.count("Can't find alternative zz!"), 1);
}

TEST_F(AltReports, AlternativeReportMatchesItsGolden)
{
    report_choice *alterns = &monte_report_info.choices[0];
    report_struct *vars = get_var_list(alterns->table, alterns->varnames);
    vars->selected.assign(vars->selected.size(), 1);
    alterns->variables = vars;
    ASSERT_NE(list_monte_indices(), nullptr);
    report_struct *years = get_output_list();
    years->selected[0] = 1;  // a, year 1
    years->selected[3] = 1;  // b, year 2
    get_output_index()->selected.assign(2, 1);
    get_output_index2()->selected.assign(2, 1);

    const std::string path = write_current_report_file(&monte_report_info, alterns);
    ASSERT_FALSE(path.empty());
    const std::string text =
        mask_lines(read_text_file(path), {"#Written on", "# Report Data"});
    EXPECT_EQ(compare_with_golden(text, "modes/data/reports/alt_report.txt"), "");
    unlink(path.c_str());
    destroy_report_list(vars);
}

TEST_F(AltReports, CachesNoticeNewChangedAndRemovedAlternatives)
{
    ASSERT_NE(list_monte_indices(), nullptr);
    const monte_result *before = result("a, year 1", mill, "Lower Dam");
    ASSERT_NE(before, nullptr);
    EXPECT_NEAR(before->mean_passage, 50.0f, 1e-4);

    // New: a third alternative run and listed.
    add_alternative("c", fork_alt("c", 50));
    ASSERT_EQ(make_monte_index_from_output("c"), 0);
    write(".quelp1-alts", "a\nb\nc\n");
    const std::vector<monte_index *> *indexes = list_monte_indices();
    ASSERT_NE(indexes, nullptr);
    EXPECT_EQ(indexes->size(), 3u);
    EXPECT_EQ(get_output_list()->names.back(), "c, year 1");
    EXPECT_EQ(get_output_index2()->names.back(), "Fork Reach");

    // Changed: a is run again with passage scaled down (0.2, 0.25, 0.3).
    get_output_list()->selected[4] = 1;  // b, year 3 stays selected
    write("a/a.out",
          output_file("a", 2, 3,
                      release("Chinook_1", "Lower_Mill", 100, "95 105 2000 100 100 99 2 0",
                              segment("Lower_Dam", {"105 115 400 111 110 109 3 100",
                                                    "106 116 500 113 112 111 4 120",
                                                    "107 117 600 115 114 113 5 140"}))));
    ASSERT_EQ(make_monte_index_from_output("a"), 0);
    ASSERT_NE(list_monte_indices(), nullptr);
    const monte_result *after = result("a, year 1", mill, "Lower Dam");
    ASSERT_NE(after, nullptr);
    EXPECT_NEAR(after->mean_passage, 25.0f, 1e-4);
    EXPECT_EQ(result("a, year 1", mill, "Mouth Reach"), nullptr);
    EXPECT_EQ(get_output_list()->selected[4], 1);

    // Removed: b's output disappears; its index is still there.
    fs::remove("b/b.out");
    indexes = list_monte_indices();
    ASSERT_NE(indexes, nullptr);
    ASSERT_EQ(indexes->size(), 2u);
    EXPECT_EQ((*indexes)[0]->name, "a");
    EXPECT_EQ((*indexes)[1]->name, "c");
    EXPECT_EQ(get_output_list()->names,
              (std::vector<std::string>{"a, year 1", "a, year 2", "c, year 1"}));
    LogCapture log;
    EXPECT_EQ(get_altern_year("b, year 1"), nullptr);
    EXPECT_EQ(log.count("Can't find alternative b!"), 1);

    // The Monte Carlo driver announces a finished alternative.
    add_alternative("d", fork_alt("d", 40));
    altern_report_account_for("d");
    EXPECT_EQ(get_output_list()->names.back(), "d, year 1");
    EXPECT_TRUE(fs::exists("d/d.ind"));
}

// Results rewritten in place to the same size, their time put back (a copy
// that keeps the time, an edit undone by touch): the next report reads
// them again, also at the first look after the caches were made.
TEST_F(AltReports, ResultsRewrittenInPlaceWithTheirTimePutBackAreReadAgain)
{
    add_alternative("c", fork_alt("c", 50));
    ASSERT_EQ(make_monte_index_from_output("c"), 0);
    write(".quelp1-alts", "a\nb\nc\n");
    ASSERT_NE(list_monte_indices(), nullptr);
    const std::string fork = "Fork Site(Steelhead)[90]";
    const monte_result *before = result("c, year 1", fork, "Fork Reach");
    ASSERT_NE(before, nullptr);
    EXPECT_NEAR(before->mean_passage, 50.0f, 1e-4);
    ASSERT_EQ(fork_alt("c", 40).size(), fork_alt("c", 50).size());
    for (const int passed : {40, 30}) {
        SCOPED_TRACE(passed);
        rewrite_keeping_time("c/c.out", fork_alt("c", passed));
        ASSERT_NE(list_monte_indices(), nullptr);
        const monte_result *after = result("c, year 1", fork, "Fork Reach");
        ASSERT_NE(after, nullptr);
        EXPECT_NEAR(after->mean_passage, float(passed), 1e-4);
    }
}

// The caches keep their own list of the directory's alternatives: the
// process-wide list (the Monte Carlo tool's rows, with the choice of
// alternatives to run in its flags) keeps every alternative, results or
// not, with its flag and its cursor through every way the caches are
// brought up to date, while the reports follow the results.
TEST_F(AltReports, TheSharedListOfAlternativesIsLeftAsItWas)
{
    fs::create_directories("c");
    write("c/c.alt", "alternative c\n");  // not run yet
    ASSERT_EQ(altern_update_directory(), 1);
    const std::vector<std::pair<std::string, int>> chosen = {{"a", 1}, {"b", 0}, {"c", 1}};
    for (const auto &[name, flag] : chosen) {
        ASSERT_EQ(search_altern_list(name.c_str()), 1);
        set_current_altern_list_flag(flag);
    }
    ASSERT_EQ(search_altern_list("b"), 1);

    const struct {
        const char *what;
        std::function<void()> act;
        std::vector<std::string> shown;  // the alternatives the reports show
    } steps[] = {
        {"the first look lists the directory", [] {}, {"a", "b"}},
        {"a run again, its output of another size",
         [] { write("a/a.out", alt_a() + "# run again\n"); }, {"a", "b"}},
        {"c run", [] { write("c/c.out", fork_alt("c", 50)); }, {"a", "b", "c"}},
        {"b's results removed", [] { fs::remove("b/b.out"); }, {"a", "c"}},
        {"the list of alternatives to run rewritten", [] { write(".quelp1-alts", "a\nc\n"); }, {"a", "c"}},
        {"d announced by the Monte Carlo driver",
         [] {
             add_alternative("d", fork_alt("d", 40));
             altern_report_account_for("d");
         },
         {"a", "c", "d"}},
    };
    LogCapture log;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const std::vector<monte_index *> *indexes = list_monte_indices();
        ASSERT_NE(indexes, nullptr);
        std::vector<std::string> shown;
        for (const monte_index *index : *indexes)
            shown.push_back(index->name);
        EXPECT_EQ(shown, step.shown);

        EXPECT_EQ(get_current_list_item_number(), 1);
        std::vector<std::pair<std::string, int>> listed;
        for (reset_altern_list(); get_current_list_altern() != nullptr; inc_altern_list())
            listed.emplace_back(get_current_list_altern(), get_current_altern_list_flag());
        EXPECT_EQ(listed, chosen);
        ASSERT_EQ(search_altern_list("b"), 1);
    }
}

// The example alternatives run by the program in batch, then reported.
TEST(AltReportsOfExamples, EveryAlternativeYearGivesPlausibleStatistics)
{
    ScratchDir root;
    const std::string examples = root.file("examples");
    fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", examples, fs::copy_options::recursive);
    root.copy_data("flow.archive");
    root.copy_data("base.dat");
    const ProgramResult run = run_program(examples, "-b -m");
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const fs::path old_cwd = fs::current_path();
    fs::current_path(examples);
    setenv("TMPDIR", root.path().c_str(), 1);
    clear_report_alternative_statics();
    empty_altern_list();
    const std::vector<monte_index *> *indexes = list_monte_indices();
    ASSERT_NE(indexes, nullptr);
    EXPECT_EQ(indexes->size(), 3u);
    const report_struct *years = get_output_list();
    EXPECT_EQ(years->count, 7);  // archive_table runs three years, the others two
    const int nslots = get_output_index()->count * get_output_index2()->count;
    ASSERT_GT(nslots, 0);
    for (const std::string &entry : std::vector<std::string>(years->names)) {
        SCOPED_TRACE(entry);
        const void *slots = get_altern_year(entry.c_str());
        ASSERT_NE(slots, nullptr);
        int filled = 0;
        for (int i = 0; i < nslots; ++i) {
            const monte_result *r = static_cast<monte_slots>(slots)[i];
            if (r == nullptr)
                continue;
            ++filled;
            EXPECT_GE(r->mean_passage, 0.0f);
            EXPECT_LE(r->mean_passage, 100.0f);
            EXPECT_GE(r->fpe, 0.0f);
            EXPECT_LE(r->fpe, 100.0f);
            const float exits = r->bypass_passage + r->turbine_passage + r->spill_passage +
                                r->transport_passage;
            EXPECT_TRUE(exits == 0.0f || std::fabs(exits - 100.0f) < 0.01f) << exits;
            EXPECT_GE(r->mean_travel_time, 0.0f);
        }
        EXPECT_GT(filled, 0);
    }

    // A report of every statistic for every alternative year.
    report_choice *alterns = &monte_report_info.choices[0];
    report_struct *vars = get_var_list(alterns->table, alterns->varnames);
    vars->selected.assign(vars->selected.size(), 1);
    alterns->variables = vars;
    get_output_list()->selected.assign(get_output_list()->selected.size(), 1);
    get_output_index()->selected.assign(get_output_index()->selected.size(), 1);
    get_output_index2()->selected.assign(get_output_index2()->selected.size(), 1);
    const std::string path = write_all_report_file(&monte_report_info);
    ASSERT_FALSE(path.empty());
    const std::string text = read_text_file(path);
    for (const char *alt : {"user_flows", "archive_table", "archive_games"})
        EXPECT_NE(text.find(std::string(alt) + ", year 2"), std::string::npos) << alt;
    EXPECT_NE(text.find("Thistle Hatchery(Chinook 1)[100]"), std::string::npos);

    alterns->variables = nullptr;
    destroy_report_list(vars);
    clear_report_alternative_statics();
    empty_altern_list();
    unsetenv("TMPDIR");
    fs::current_path(old_cwd);
}

} // namespace
