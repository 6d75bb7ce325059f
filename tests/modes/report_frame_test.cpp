// Report back end: pages of columns at each line length, split array
// headings, period lists wrapped at the line length, and whole reports of
// current inputs compared with a golden file; report files are private and
// made in the temporary directory.
#include "modes/report_frame.h"

#include "engine/period_list.h"
#include "engine/records.h"
#include "modes/report_vars.h"
#include "support/fixture_river.h"
#include "support/golden.h"
#include "support/period_lists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds a selection over every row of table up to the row whose name is null: names gets each
// row's name in table order, selected gets 1 where that name equals one of names by string
// comparison and 0 otherwise, and count is the number of rows. A name that matches no row is
// ignored.
report_struct selection(const report_var *table, const std::vector<const char *> &names)
{
    report_struct s;
    for (const report_var *r = table; r->name != nullptr; ++r) {
        s.names.emplace_back(r->name);
        bool on = false;
        for (const char *n : names)
            on = on || std::strcmp(n, r->name) == 0;
        s.selected.push_back(on ? 1 : 0);
    }
    s.count = static_cast<int>(s.names.size());
    return s;
}

// Pages as text: "name[first,end) ..." per page.
std::vector<std::string> pages(const report_var *table, const report_struct &sel)
{
    std::vector<std::string> out;
    // The pager carries the position between calls, so it starts fresh here and is shared by every
    // call of the loop.
    report_pager pager;
    report_page page;
    while (get_next_var_list(table, &sel, &pager, &page)) {
        std::string p;
        for (const report_page_entry &e : page.entries)
            p += std::string(p.empty() ? "" : " ") + table[e.var].name + "[" +
                 std::to_string(e.first) + "," + std::to_string(e.end) + ")";
        out.push_back(p);
    }
    return out;
}

// What a function writes into a file, as text.
template <typename F>
std::string captured(F write)
{
    // The file is flushed and rewound before reading because the write leaves the position at its
    // end, where fread would return nothing.
    FILE *f = std::tmpfile();
    write(f);
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

class ReportFrame : public ::testing::Test {
protected:
    // g_report_line_length is global, so both SetUp and TearDown put it back to 80 and a case that
    // changes it does not carry into later tests.
    void SetUp() override { g_report_line_length = 80; }
    void TearDown() override { g_report_line_length = 80; }
};

struct PageCase {
    const char *what;
    int line_length;
    const report_var *table;
    std::vector<const char *> selected;
    std::vector<std::string> expected;
};

TEST_F(ReportFrame, VariablesArePlacedOnPagesThatFitTheLine)
{
    // At 80 columns five scalars fill a page and the last two go to a second one, while at 104 all
    // seven fit. An array is cut where the page is full: three scalars plus mod_coeffs_a[0,2) make
    // five, and elements 2 to 4 open the next page. planned_spill and fish_spill each get a page
    // of their own, so the scalars before and after them land on other pages.
    const PageCase cases[] = {
        {"seven scalars at 80", 80, species_vars,
         {"v_var", "gmort_Mlow", "gmort_Mhigh", "gmort_crit", "FDens_DMode", "FDens_DBot", "SimpleMort_A"},
         {"v_var[0,1) gmort_Mlow[0,1) gmort_Mhigh[0,1) gmort_crit[0,1) FDens_DMode[0,1)",
          "FDens_DBot[0,1) SimpleMort_A[0,1)"}},
        {"seven scalars at 104", 104, species_vars,
         {"v_var", "gmort_Mlow", "gmort_Mhigh", "gmort_crit", "FDens_DMode", "FDens_DBot", "SimpleMort_A"},
         {"v_var[0,1) gmort_Mlow[0,1) gmort_Mhigh[0,1) gmort_crit[0,1) FDens_DMode[0,1) "
          "FDens_DBot[0,1) SimpleMort_A[0,1)"}},
        {"an array split after three scalars", 80, headwater_vars,
         {"flow_coef", "flow_max", "flow_mean", "mod_coeffs_a"},
         {"flow_coef[0,1) flow_max[0,1) flow_mean[0,1) mod_coeffs_a[0,2)", "mod_coeffs_a[2,5)"}},
        {"a second array split on the page the first ends", 80, headwater_vars,
         {"flow_coef", "flow_max", "flow_mean", "mod_coeffs_a", "mod_coeffs_b"},
         {"flow_coef[0,1) flow_max[0,1) flow_mean[0,1) mod_coeffs_a[0,2)",
          "mod_coeffs_a[2,5) mod_coeffs_b[0,2)", "mod_coeffs_b[2,5)"}},
        {"one column per page", 32, headwater_vars,
         {"mod_coeffs_a"},
         {"mod_coeffs_a[0,1)", "mod_coeffs_a[1,2)", "mod_coeffs_a[2,3)", "mod_coeffs_a[3,4)",
          "mod_coeffs_a[4,5)"}},
        {"period lists stand alone", 80, dam_vars,
         {"spill_cap", "flow_max", "planned_spill", "fish_spill", "tdg_day_type"},
         {"spill_cap[0,1) flow_max[0,1)", "planned_spill[0,1)", "fish_spill[0,1)", "tdg_day_type[0,1)"}},
        {"nothing selected", 80, dam_vars, {}, {}},
    };
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.what);
        g_report_line_length = c.line_length;
        EXPECT_EQ(pages(c.table, selection(c.table, c.selected)), c.expected);
    }
    // The expected counts agree with (line length − 21) / 11 rounded down, the 21-space label pad
    // and 11-character columns seen in the heading tests: (80 − 21) / 11 = 5.36 gives 5, and (1024
    // − 21) / 11 = 91.2 gives 91.
    const int widths[][2] = {{80, 5}, {104, 7}, {140, 10}, {1024, 91}};
    for (const auto &w : widths) {
        g_report_line_length = w[0];
        EXPECT_EQ(report_page_columns(), w[1]);
    }
}

TEST_F(ReportFrame, HeadingsAreCutAtUnderscores)
{
    // spill_mort_mean is split at its underscores into three words, each right-aligned in an
    // 11-character column after the 21-space pad. Two blank rows above them make the heading five
    // rows high.
    const report_struct sel = selection(dam_spec_vars, {"spill_mort_mean"});
    report_pager pager;
    report_page page;
    ASSERT_EQ(get_next_var_list(dam_spec_vars, &sel, &pager, &page), 1);
    const std::string pad(21, ' ');
    EXPECT_EQ(captured([&](FILE *f) { write_report_header(f, dam_spec_vars, &page); }),
              pad + std::string(11, ' ') + "\n" + pad + std::string(11, ' ') + "\n" + pad +
                  "      spill\n" + pad + "       mort\n" + pad + "       mean\n");

    // Elements 2 to 4 of mod_coeffs_a after a split.
    const report_struct hw = selection(headwater_vars, {"flow_coef", "flow_max", "flow_mean", "mod_coeffs_a"});
    report_pager p2;
    // A fresh pager makes the first call yield the first page and the second call the page that
    // holds elements 2 to 4. Their headings add an "[i]" row, so only one blank row sits above the
    // words.
    ASSERT_EQ(get_next_var_list(headwater_vars, &hw, &p2, &page), 1);
    ASSERT_EQ(get_next_var_list(headwater_vars, &hw, &p2, &page), 1);
    const std::string header = captured([&](FILE *f) { write_report_header(f, headwater_vars, &page); });
    EXPECT_EQ(header, pad + std::string(33, ' ') + "\n" +
                          pad + "        mod        mod        mod\n" +
                          pad + "     coeffs     coeffs     coeffs\n" +
                          pad + "          a          a          a\n" +
                          pad + "        [2]        [3]        [4]\n");
}

TEST_F(ReportFrame, PeriodListsWrapAtTheLineLength)
{
    // Each entry gives a start, an end and a value, and write_period prints the value with two
    // decimals after a colon. Its 21 is the column it starts at, and a wrapped line begins after a
    // newline and 21 spaces.
    period_list_struct *a = make_period_list({{0, 99, 0.5f, {}}, {100, 199, 0.0f, {}}});
    const std::string indent = "\n" + std::string(21, ' ');
    struct Case {
        int line_length;
        std::string expected;
    };
    const Case cases[] = {
        {80, "0-99:0.50, 100-199:0.00"},
        // 21 + "0-99:0.50, " is 32; "100-199" reaches 39.
        {39, "0-99:0.50, " + indent + "100-199:0.00"},
        // The value does not fit behind "100-199" (column 39) at 43.
        {43, "0-99:0.50, 100-199" + indent + ":0.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line_length);
        g_report_line_length = c.line_length;
        EXPECT_EQ(captured([&](FILE *f) { write_period(f, a, 21, 0); }), c.expected);
    }
    // Sub-periods of hours: no values.
    period_list_struct *h = new_period_struct();
    h->start = 6;
    h->end = 18;
    a->sub_list = h;
    h->prev = a;
    // The last case left the line length at 43, so it is set back to 80 before the single-line
    // check.
    g_report_line_length = 80;
    EXPECT_EQ(captured([&](FILE *f) { write_period(f, a, 21, 0); }), "0-99(6-18), 100-199:0.00");
    destroy_period_struct(a);
}

// Each test gets its own directory from mkdtemp and points TMPDIR at it, so report files are
// written there. TearDown restores or unsets the previous TMPDIR and removes the directory. made
// holds the variable lists that select_vars builds, for TearDown to destroy.
class ReportFiles : public ::testing::Test {
protected:
    fs::path tmp;
    std::string old_tmpdir;
    bool had_tmpdir = false;
    std::vector<report_struct *> made;
    void SetUp() override
    {
        g_report_line_length = 80;
        // mkdtemp replaces the six X's in place and creates the directory with mode 0700.
        char tmpl[] = "/tmp/quelp_rep_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        if (const char *t = std::getenv("TMPDIR")) {
            had_tmpdir = true;
            old_tmpdir = t;
        }
        setenv("TMPDIR", tmp.c_str(), 1);
        FixtureRiver::build();
        // The item lists are kept between calls, so they are freed after the river is built and
        // will be rebuilt from this river.
        free_report_lists();
        river_segment *lower = FixtureRiver::seg("Lower Dam");
        // These values are the ones the golden report is expected to show; mod_coeffs_a gets 0.1
        // to 0.5.
        lower->dam->spill_cap = 120.0f;
        lower->dam->flow_max = 300.0f;
        lower->dam->species_data[0].spill_mort_mean = 0.02f;
        lower->dam->species_data[1].spill_mort_mean = 0.03f;
        lower->dam->species_data[0].spill_equation.id = 17;
        lower->dam->species_data[1].spill_equation.id = 18;
        // The dam's planned_spill list is destroyed before the new list replaces it.
        destroy_period_struct(lower->dam->planned_spill);
        lower->dam->planned_spill = make_period_list({{0, 99, 0.5f, {}}, {100, 365, 0.25f, {}}});
        headwater_part *hw = FixtureRiver::seg("Main Headwater")->headw.get();
        hw->flow_coef = 0.8f;
        hw->flow_max = 500.0f;
        hw->flow_mean = 120.5f;
        for (int i = 0; i < 5; ++i)
            hw->mod_coeffs_a[i] = 0.1f * static_cast<float>(i + 1);
        current->ufree = 0.3f;
        current->mortality_class = 1;
    }
    void TearDown() override
    {
        // Each choice's variables pointer is cleared before the lists in made are destroyed, so no
        // choice keeps pointing at a destroyed list. The river is destroyed last, after the report
        // lists.
        for (report_choice *c = input_report_info.choices; c->name != nullptr; ++c)
            c->variables = nullptr;
        for (report_struct *s : made)
            destroy_report_list(s);
        free_report_lists();
        FixtureRiver::destroy();
        if (had_tmpdir)
            setenv("TMPDIR", old_tmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(tmp);
    }
    report_choice *category(const char *name)
    {
        for (report_choice *c = input_report_info.choices; c->name != nullptr; ++c)
            if (std::strcmp(c->name, name) == 0)
                return c;
        return nullptr;
    }
    void select_vars(report_choice *c, const std::vector<const char *> &names)
    {
        // get_var_list returns a new list with nothing selected. The names in names are matched as
        // whole strings, and the list goes to made for TearDown.
        report_struct *v = get_var_list(c->table, c->varnames);
        for (int i = 0; i < v->count; ++i)
            for (const char *n : names)
                if (v->names[static_cast<size_t>(i)] == n)
                    v->selected[static_cast<size_t>(i)] = 1;
        c->variables = v;
        made.push_back(v);
    }
    // Marks an entry of a kept item list in place; the list stays with its owner and is not freed
    // here.
    static void select_item(report_struct *list, const char *name)
    {
        for (int i = 0; i < list->count; ++i)
            if (list->names[static_cast<size_t>(i)] == name)
                list->selected[static_cast<size_t>(i)] = 1;
    }
    // Lines starting with "#Written on" or "# Report Data" are masked before comparison, so those
    // lines do not take part in it.
    static std::string masked(const std::string &path)
    {
        return mask_lines(read_text_file(path), {"#Written on", "# Report Data"});
    }
};

TEST_F(ReportFiles, CurrentInputsReportMatchesItsGolden)
{
    report_choice *dam = category("dam");
    report_choice *dam_spec = category("dam/spec");
    report_choice *hw = category("headwater");
    report_choice *global = category("global");
    select_vars(dam, {"spill_cap", "flow_max", "planned_spill", "tdg_day_type"});
    select_item(get_dam_list(), "Lower Dam");
    select_item(get_dam_list(), "Lower Dam Powerhouse 2");
    select_vars(dam_spec, {"spill_mort_mean", "spill_type"});
    select_item(get_dam_spec_list(), "Lower Dam");
    select_item(get_species_index(), "Chinook 1");
    select_item(get_species_index(), "Steelhead");
    select_vars(hw, {"flow_coef", "flow_max", "flow_mean", "mod_coeffs_a"});
    select_item(get_headwater_list(), "Main Headwater");
    select_vars(global, {"ufree", "mortality_class"});
    // Selected items but no variables: left out of the whole report.
    select_item(get_reach_list(), "Fork Reach");

    const std::string path = write_all_report_file(&input_report_info);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).parent_path(), tmp);
    // rfind at position 0 finds a match only at the start, so this checks that the file name
    // begins with "quelp".
    EXPECT_EQ(fs::path(path).filename().string().rfind("quelp", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Masking with 0777 keeps the permission bits, so the file must be readable and writable by
    // its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(compare_with_golden(masked(path), "modes/data/reports/input_report.txt"), "");

    // One category alone is the same text as its part of the whole report.
    const std::string one = write_current_report_file(&input_report_info, global);
    ASSERT_FALSE(one.empty());
    ASSERT_EQ(stat(one.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = read_text_file(one);
    // The row is the label "global" right-aligned in 21 columns (15 spaces + 6 letters), then 0.30
    // and 1 each right-aligned in 11 columns.
    EXPECT_NE(text.find("\n" + std::string(15, ' ') + "global       0.30          1\n"),
              std::string::npos);
    unlink(one.c_str());
    unlink(path.c_str());
}

TEST_F(ReportFiles, MissingSelectionsWriteNoRows)
{
    report_choice *dam = category("dam");
    LogCapture log;
    // No dam variables are selected, so the file holds only the header and one "No variables set!"
    // message is logged.
    std::string path = write_current_report_file(&input_report_info, dam);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(log.count("No variables set!"), 1);
    const std::string header_only = read_text_file(path);
    unlink(path.c_str());
    EXPECT_EQ(header_only.find("spill"), std::string::npos);

    // A directory that cannot hold files: no report and the message.
    setenv("TMPDIR", (tmp / "missing").c_str(), 1);
    log.clear();
    EXPECT_EQ(write_current_report_file(&input_report_info, dam), "");
    EXPECT_EQ(log.count("Couldn't open a temporary file in the report tool."), 1);
    EXPECT_EQ(write_all_report_file(&input_report_info), "");
    EXPECT_EQ(log.count("Couldn't open a temporary file in the report stuff."), 1);
}

} // namespace
