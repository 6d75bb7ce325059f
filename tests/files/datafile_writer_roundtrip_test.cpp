// A season saved and read back is the same model: each row applies a few
// data-file lines to the sample river, saves the model (as one data file or
// as a control file with its parts), reads the save into a fresh model and
// compares what the row's values say before and after. Schedules are
// compared as the model uses them (every six-hour slice in or out), so a
// merge of periods that says the same passes and one that does not fails.
// Saving leaves the model in memory as it was.
#include "files/datafile_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/defaults.h"
#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/powerhouse.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "engine/spill.h"
#include "files/datafile.h"
#include "files/parse_utils.h"
#include "files/river_desc.h"
#include "files/sample_model_fixture.h"
#include "support/log_capture.h"

namespace {


river_segment *seg_named(const char *name)
{
    for (river_segment *s = river_mouth; s; s = s->next)
        if (s->seg_name == name) return s;
    ADD_FAILURE() << "no segment " << name;
    return nullptr;
}

dam_part *dam_named(const char *name)
{
    river_segment *seg = seg_named(name);
    return seg ? seg->dam.get() : nullptr;
}

dam_part *second_powerhouse()
{
    dam_part *dam = dam_named("Cinder Falls Dam");
    return dam && dam->additional_powerhouse ? dam->additional_powerhouse->dam.get() : nullptr;
}

// A schedule as the model reads it: one character per six-hour slice of
// the season, "+" in it and "." out, and "none" for no list at all.
std::string slices(const period_list_struct *schedule)
{
    if (!schedule) return "none";
    std::string out(SLICES_IN_SEASON, '.');
    for (int s = 0; s < SLICES_IN_SEASON; ++s)
        if (dam_slice_in_schedule(schedule, s)) out[static_cast<size_t>(s)] = '+';
    return out;
}

// Every parameter slot of an equation.
std::string params(const equation &eq)
{
    std::string out = std::to_string(eq.id) + ":";
    char text[96];
    for (const eqn_param &p : eq.param) {
        std::snprintf(text, sizeof text, " %a/%a/%a", static_cast<double>(p.value),
                      static_cast<double>(p.min), static_cast<double>(p.max));
        out += text;
    }
    return out;
}

std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
    return text;
}

std::string gas(const float *series)
{
    if (!series) return "off";
    std::string out;
    for (int s = 0; s < SLICES_IN_SEASON; s += 97) out += number(series[s]) + " ";
    return out;
}

// The real-time information of every release.
std::string realtime()
{
    std::string out = "report " + run.rt_report_date;
    for (const release *r = run.releases; r; r = r->next) {
        out += " | " + r->site->name + ":";
        if (r->rtinfo) out += r->rtinfo->stock_name + "/" + std::to_string(r->rtinfo->data_date);
    }
    return out;
}

// A release's fish per day: the daily totals a saved file keeps.
std::string daily_totals(const release *r)
{
    std::string out;
    for (int d = 0; d < DAYS_IN_SEASON; ++d)
        out += number(r->number[2 * d] + r->number[2 * d + 1]) + " ";
    return out;
}

const release *release_at(const char *site)
{
    for (const release *r = run.releases; r; r = r->next)
        if (r->site && r->site->name == site) return r;
    ADD_FAILURE() << "no release at " << site;
    return nullptr;
}

class SaveAndRead : public SampleModelTest {
protected:
    // The sample with `text` read on top of it, without an error.
    void load_with(const std::string &text)
    {
        load_sample();
        const std::string in = dir_ + "/case.dat";
        std::ofstream(in) << text;
        LogCapture log;
        ASSERT_EQ(parse_datafile(in.c_str(), 0, 0), 1);
        for (const LogCapture::Entry &e : log.entries()) EXPECT_GT(e.level, L_ERROR) << e.text;
    }

};

// Text put in place of other text in a copy of a sample file.
struct Edit {
    const char *from, *to;
};

struct Row {
    const char *what;
    const char *file;                     // the name saved: its ending picks the kind
    const char *text;                     // data-file lines applied to the sample
    std::function<std::string()> model;   // what the row compares (none: the whole season saved)
    const char *warning = nullptr;        // a warning saving must give, or none
    std::vector<Edit> river = {};         // edits of the river description (every place)
    std::vector<Edit> season = {};        // edits of the sample season (every place)
    const char *refused = nullptr;        // the river's refusal, before its place
    int refused_line = 0;                 // the line the refusal names
};

// A copy of `from` with the edits made, at `to`.
void edited_copy(const std::string &from, const std::string &to, const std::vector<Edit> &edits)
{
    std::ifstream in(from, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const Edit &e : edits) {
        size_t at = text.find(e.from);
        ASSERT_NE(at, std::string::npos) << e.from;
        for (; at != std::string::npos; at = text.find(e.from, at + std::strlen(e.to)))
            text.replace(at, std::strlen(e.from), e.to);
    }
    std::ofstream(to, std::ios::binary) << text;
}

// A file's text without its comment lines (the header names the file and
// the time it was written).
std::string without_comments(const std::string &path)
{
    std::ifstream in(path);
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("#", 0) != 0) out += line + "\n";
    return out;
}

const char *const v7 = "version 7\n";

std::string with_version(const char *text)
{
    return std::string(text).rfind("version", 0) == 0 ? text : v7 + std::string(text);
}

} // namespace

TEST_F(SaveAndRead, TheModelReadBackIsTheModelSaved)
{
    const Row rows[] = {
        {"emptied powerhouse schedule", "s.dat",
         "dam Fennick_Dam\n\tpowerhouse_schedule\nend dam\n",
         [] { return slices(dam_named("Fennick Dam")->powerhouse_schedule); }},
        {"emptied schedule of an additional powerhouse", "s.ctrl",
         "dam Cinder_Falls_Dam\n\tadditional_powerhouse Cinder_Falls_Dam_2\n\t\tpowerhouse_schedule\n"
         "\tend additional_powerhouse\nend dam\n",
         [] { return slices(second_powerhouse()->powerhouse_schedule); }},
        {"migration equation 33 uses its ninth parameter", "s.dat",
         "species Chinook_1\n\tmigration_eqn 33\n\t\tparameter 8 0.05 0 1\n\tend migration_eqn\nend species\n",
         [] { return params(specs[1].stock.migration_eqn); }},
        {"priority of a dam with one powerhouse", "s.ctrl",
         "dam Lowgate_Dam\n\tpowerhouse_priority 1\nend dam\n",
         [] { return std::to_string(dam_named("Lowgate Dam")->powerhouse_priority); }},
        {"threshold of a dam with one powerhouse", "s.dat",
         "dam Lowgate_Dam\n\tpowerhouse_threshold 45.5\nend dam\n",
         [] { return number(dam_named("Lowgate Dam")->powerhouse_threshold); }},
        {"fish spill hours a step apart", "s.dat",
         "dam Lowgate_Dam\n\tfish_spill 95:200 (0:3, 4:6, 18:24)\nend dam\n",
         [] { return slices(dam_named("Lowgate Dam")->fish_spill); }},
        {"fish spill day ranges running backwards", "s.spill",
         "dam Lowgate_Dam\n\tfish_spill 95:150 (0:6, 18:24), 150:120 (0:6, 18:24), 121:160 (0:6)\n"
         "end dam\n",
         [] { return slices(dam_named("Lowgate Dam")->fish_spill); }},
        {"planned spill days that touch", "s.dat",
         "dam Lowgate_Dam\n\tfish_spill 90:200 (0:24)\n\tplanned_spill 95:120 = 0.3, 121:150 = 0.3, "
         "150:140 = 0.3, 151:160 = 0.3\nend dam\n",
         [] {
             river_segment *seg = seg_named("Lowgate Dam");
             set_dam_planned_spill(seg);
             std::string out;
             for (int s = 0; s < SLICES_IN_SEASON; ++s)
                 out += number(seg->dam->planned_spill_fraction[s]) + " ";
             return out;
         }},
        {"flow minimum and gas of a dam without a basin, as parts", "s.ctrl",
         "dam Lowgate_Dam\n\tflow_min 40\n\toutput_gas On [*] 105.5\nend dam\n",
         [] {
             dam_part *d = dam_named("Lowgate Dam");
             return number(d->flow_min) + " " + gas(d->output_gas.get());
         }},
        {"real-time report date, stock and data date", "s.ctrl",
         "rt_report_date 2024-05-01\nmodify_release Chinook_1 Thistle_Hatchery 100\n"
         "\trt_stock Wild_Chinook\n\trt_data_date 98\nend release\n"
         "modify_release Coho Greystone_Pool_Site 125\n\trt_data_date 120\nend release\n",
         realtime},
        {"predator mortality coefficients of a species", "s.beh",
         "species Coho\n\ttime_coef_v16 0.75\n\tdistance_coef_v16 1.25\nend species\n",
         [] { return number(specs[2].time_coef_v16) + " " + number(specs[2].distance_coef_v16); }},
        {"every bit of the runtime settings", "s.ctrl", "runtime_settings 77\n",
         [] { return std::to_string(run.runtime_settings); }},
        // The flow minimum a powerhouse block gives is not used (its dam's
        // holds for all of the water) and not saved, so the save reads back
        // without the warning it gave.
        {"an additional powerhouse's own output settings and gas", "s.dat",
         "dam Cinder_Falls_Dam\n\tadditional_powerhouse Cinder_Falls_Dam_2\n\t\toutput_settings 3\n"
         "\t\tflow_min 12.5\n\t\toutput_gas On [*] 101.25\n\tend additional_powerhouse\nend dam\n",
         [] {
             river_segment *ph = seg_named("Cinder Falls Dam 2");
             return std::to_string(ph->output_settings) + " " + gas(ph->dam->output_gas.get());
         }},
        {"the same, as parts", "s.ctrl",
         "dam Cinder_Falls_Dam\n\tadditional_powerhouse Cinder_Falls_Dam_2\n\t\toutput_settings 3\n"
         "\t\tflow_min 12.5\n\t\toutput_gas On [*] 101.25\n\tend additional_powerhouse\nend dam\n",
         [] {
             river_segment *ph = seg_named("Cinder Falls Dam 2");
             return std::to_string(ph->output_settings) + " " + gas(ph->dam->output_gas.get());
         }},
        {"equation parameters beyond the written count", "s.dat",
         "species Chinook_1\n\tfish_depth_eqn 27\n\t\tparameter 2 3.5 0 10\n\tend fish_depth_eqn\n"
         "end species\ndam Lowgate_Dam\n\tdelay_equation Chinook_1 24\n\t\tparameter 7 0.5 0 1\n"
         "\tend delay_equation\nend dam\n",
         [] {
             return params(specs[1].fish_depth_eqn) + " " +
                    params(dam_named("Lowgate Dam")->species_data[1].delay_equation);
         }},
        {"first-version release in both halves of a day", "s.dat",
         "version 0\nmodify_release Chinook_1 Thistle_Hatchery 100\n"
         "\tnumber [200] 500 [201] 700\nend release\n",
         [] { return daily_totals(release_at("Thistle Hatchery")); },
         "release numbers of Chinook 1 at Thistle Hatchery on day 100 differ between the two "
         "halves of a day: saved as daily totals"},
        {"first-version headwater temperatures per half-day", "s.dat",
         "version 0\nheadwater Vale_River_Headwater\n\twater_temp [200] 11 [201] 12\nend headwater\n",
         [] {
             const float *t = seg_named("Vale River Headwater")->headw->water_temp;
             return number(t[200] + t[201]) + " " + number(t[202]);
         },
         "water temperatures of headwater Vale River Headwater differ between the two halves of a day: "
         "saved as daily means"},
        // Names of the river description: each reads back as itself, or
        // the river is refused where it names it.
        {.what = "a dam name with an underscore and blanks", .file = "s.dat", .text = "", .model = nullptr,
         .river = {{"dam Harrow Dam", "dam Harrow_x Dam"}}, .season = {{"Harrow_Dam", "Harrow_x_Dam"}}},
        {.what = "the same, as parts", .file = "s.ctrl", .text = "", .model = nullptr,
         .river = {{"dam Harrow Dam", "dam Harrow_x Dam"}}, .season = {{"Harrow_Dam", "Harrow_x_Dam"}}},
        {.what = "a stock name with an underscore and blanks", .file = "s.dat", .text = "", .model = nullptr, .river = {{"stock Tarn Wild", "stock Tarn_x Wild"}},
         .season = {{"Tarn_Wild", "Tarn_x_Wild"}}},
        // Only "Generic" itself names the species' own stock.
        {.what = "a stock name that begins as the species' own", .file = "s.dat", .text = "", .model = nullptr,
         .river = {{"stock Tarn Wild", "stock Generic Wild"}}, .season = {{"Tarn_Wild", "Generic_Wild"}}},
        {.what = "a stock named as the species' own", .file = "s.dat", .text = "", .model = nullptr,
         .river = {{"stock Tarn Wild", "stock GENERIC"}}, .season = {{"Tarn_Wild", "GENERIC"}},
         .refused = "stock name {GENERIC}: data files, which tell neither case nor _ from a blank, would take "
                    "it for the species' own stock {Generic}\n",
         .refused_line = 31},
        {.what = "a species name with an underscore and blanks", .file = "s.ctrl", .text = "", .model = nullptr,
         .river = {{"stock Tarn Wild",
                    "species Chinook 0\nspecies Chinook_x 1\nspecies Coho\nspecies Sockeye\nspecies Steelhead\n"
                    "stock Tarn Wild"}},
         .season = {{"Chinook_1", "Chinook_x_1"}}},
        {.what = "a dam named as another but for case", .file = "s.dat", .text = "", .model = nullptr,
         .river = {{"dam Wren Dam", "dam HARROW DAM"}}, .season = {{"Wren_Dam", "HARROW_DAM"}},
         .refused = "dam name {HARROW DAM}: data files, which tell neither case nor _ from a blank, would take "
                    "it for dam {Harrow Dam} of line 130\n",
         .refused_line = 194},
        {.what = "a dam name with a comma", .file = "s.dat", .text = "", .model = nullptr,
         .river = {{"dam Harrow Dam", "dam Harrow, Dam"}},
         .refused = "dam name {Harrow , Dam}: \",\" cannot stand in a name, which data files write as one word "
                    "of letters, digits, blanks and . / _ + - ~\n",
         .refused_line = 130},
        {.what = "a dam name with parentheses", .file = "s.dat", .text = "", .model = nullptr,
         .river = {{"dam Harrow Dam", "dam Harrow (old) Dam"}},
         .refused = "dam name {Harrow ( old ) Dam}: \"(\" cannot stand in a name, which data files write as "
                    "one word of letters, digits, blanks and . / _ + - ~\n",
         .refused_line = 130},
        {.what = "a dam name with an equals sign", .file = "s.dat", .text = "", .model = nullptr,
         .river = {{"dam Harrow Dam", "dam Harrow=Dam"}},
         .refused = "dam name {Harrow = Dam}: \"=\" cannot stand in a name, which data files write as one word "
                    "of letters, digits, blanks and . / _ + - ~\n",
         .refused_line = 130},
        {.what = "a dam name with a colon", .file = "s.dat", .text = "", .model = nullptr,
         .river = {{"dam Harrow Dam", "dam Harrow:Dam"}},
         .refused = "dam name {Harrow : Dam}: \":\" cannot stand in a name, which data files write as one word "
                    "of letters, digits, blanks and . / _ + - ~\n",
         .refused_line = 130},
        {.what = "a dam name with a semicolon", .file = "s.dat", .text = "", .model = nullptr,
         .river = {{"dam Harrow Dam", "dam Harrow;Dam"}},
         .refused = "dam name {Harrow ; Dam}: \";\" cannot stand in a name, which data files write as one word "
                    "of letters, digits, blanks and . / _ + - ~\n",
         .refused_line = 130},
        {.what = "a dam name with a quote", .file = "s.dat", .text = "", .model = nullptr,
         .river = {{"dam Harrow Dam", "dam Harrow\"Dam"}},
         .refused = "dam name {Harrow \" Dam}: \"\"\" cannot stand in a name, which data files write as one "
                    "word of letters, digits, blanks and . / _ + - ~\n",
         .refused_line = 130},
        // A dam whose forebay stands half a foot over a tailrace at its
        // floor: the game runs that tailrace free, 1 ft deep, above the
        // forebay.
        {.what = "a forebay under a free tailrace", .file = "s.dat", .text = "", .model = nullptr,
         .river = {{"forebay_elevation 470\n        tailrace_elevation 383\n        bypass_elevation 420",
                    "forebay_elevation 365.5\n        tailrace_elevation 365\n        bypass_elevation 365.2"}},
         .refused = "forebay_elevation 365.5 for seg Fennick Dam: the forebay must be at least 1 ft deep over a "
                    "tailrace at or below the floor\n",
         .refused_line = 255},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        river_.clear();
        season_.clear();
        if (!row.river.empty()) {
            river_ = dir_ + "/river.desc";
            edited_copy(sample_river_file(), river_, row.river);
        }
        if (!row.season.empty()) {
            season_ = dir_ + "/season.dat";
            edited_copy(sample_season_file(), season_, row.season);
        }
        if (row.refused) {
            // Refused at reading, with its place: no season that could not
            // be read back is ever made.
            destroy_river_records();
            reset_name_lists();
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(get_river_file(river_.c_str()), -1);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                      std::string(row.refused) + "file " + river_ + " line " + std::to_string(row.refused_line) + "\n");
            continue;
        }
        // Without values of its own the row compares the whole season as a
        // data file holds it.
        const std::string whole = dir_ + "/whole.dat";
        const std::function<std::string()> model =
            row.model ? row.model : [&whole] {
                EXPECT_EQ(write_output_file(whole.c_str()), 0);
                return without_comments(whole);
            };
        load_with(with_version(row.text));
        const std::string before = model();
        const std::string saved = dir_ + "/" + row.file;
        {
            LogCapture log;
            ASSERT_EQ(write_output_file(saved.c_str()), 0);
            if (row.warning) {
                EXPECT_EQ(log.count(row.warning), 1) << log.text();
            } else {
                for (const LogCapture::Entry &e : log.entries())
                    EXPECT_GT(e.level, L_WARNING) << "saving: " << e.text;
            }
        }
        load_sample();
        {
            LogCapture log;
            ASSERT_EQ(parse_datafile(saved.c_str(), 1, 0), 1);
            for (const LogCapture::Entry &e : log.entries())
                EXPECT_GT(e.level, L_WARNING) << "reading back: " << e.text;
        }
        EXPECT_EQ(model(), before);
    }
}

// A model whose half-days agree (as every version-7 file gives them) is
// saved without a warning.
TEST_F(SaveAndRead, WholeDaysSaveWithoutAWarning)
{
    load_sample();
    LogCapture log;
    ASSERT_EQ(write_output_file((dir_ + "/quiet.dat").c_str()), 0);
    for (const LogCapture::Entry &e : log.entries()) EXPECT_GT(e.level, L_WARNING) << e.text;
}

// Saving writes merged periods without merging the model's own lists: the
// fish spill hours, reversed day ranges and ranges that may merge are all
// still there, period by period, after every kind of save.
TEST_F(SaveAndRead, SavingLeavesTheSchedulesInMemoryAsTheyAre)
{
    load_with(std::string(v7) +
              "dam Lowgate_Dam\n\tfish_spill 95:200 (0:3, 4:6, 18:24), 201:210 (0:3, 4:6, 18:24)\n"
              "\tplanned_spill 95:150 = 0.4, 150:120 = 0.4, 151:200 = 0.4\nend dam\n"
              "dam Cinder_Falls_Dam\n\tpowerhouse_schedule 0:100 (0:6, 6:12), 101:365 (0:6, 6:12)\n"
              "end dam\n");
    dam_part *lowgate = dam_named("Lowgate Dam");
    dam_part *cinder = dam_named("Cinder Falls Dam");
    period_list_struct *lists[] = {lowgate->fish_spill, lowgate->planned_spill,
                                   cinder->powerhouse_schedule};
    period_list_struct *copies[3];
    for (int i = 0; i < 3; ++i) copies[i] = make_deep_copy(lists[i]);
    for (const char *name : {"m.dat", "m.spill", "m.dam", "m.ctrl"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(write_output_file((dir_ + "/" + name).c_str()), 0);
        const period_list_struct *now[] = {lowgate->fish_spill, lowgate->planned_spill,
                                           cinder->powerhouse_schedule};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(now[i], lists[i]);
            const period_list_struct *a = now[i];
            const period_list_struct *b = copies[i];
            int count = 0;
            for (; a && b; a = a->next, b = b->next, ++count)
                EXPECT_EQ(period_data_equal(a, b), 1) << "list " << i << " period " << count;
            EXPECT_TRUE(a == nullptr && b == nullptr) << "list " << i << " changed its length";
        }
    }
    for (period_list_struct *c : copies) destroy_period_struct(c);
}
