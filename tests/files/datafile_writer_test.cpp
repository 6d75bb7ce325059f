// Data-file writer: every kind of file written from the sample river, read
// back into a fresh model and written again gives the same text (date line
// aside) and the same values bit for bit; the line shapes a reader relies
// on (periods, names, run settings, skipped kinds of segment); and every
// way a write can fail is reported to the caller.
#include "files/datafile_writer.h"

#include <gtest/gtest.h>

#include "files/file_size_limit.h"
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/defaults.h"
#include "engine/flow.h"
#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "files/output_helpers.h"
#include "files/parse_utils.h"
#include "files/river_desc.h"
#include "engine/run_state.h"
#include "files/sample_model_fixture.h"
#include "support/cookie_stream.h"
#include "support/fixture_river.h"
#include "support/golden.h"

namespace {

// A disk with little room, for the streams of the files a save makes: -1
// while the disk is the real one. A write past the room writes what fits
// and fails with ENOSPC, as a full disk's does.
long disk_room = -1;
// The file (by its descriptor's name) a write was first refused in.
std::string first_refused;
// On that disk, the first write to a file whose name holds `fails_once_in`
// fails with `fails_once` (0: none) and writes nothing, as a disk that
// fails one write (EIO) or a write that a signal stops (EINTR) does.
int fails_once = 0;
std::string fails_once_in;

// The block of the small disk: the C library buffers a stream of a file
// on it by blocks of this size, as on tmpfs or ext4.
constexpr size_t disk_block = 4096;

// A stream's file on the small disk: its descriptor and its buffer.
struct small_disk_file {
    int fd;
    char buffer[disk_block];
};

ssize_t write_to_small_disk(void *cookie, const char *data, size_t size)
{
    const int fd = static_cast<small_disk_file *>(cookie)->fd;
    if (fails_once != 0) {
        const std::string name = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
        if (name.find(fails_once_in) != std::string::npos) {
            if (first_refused.empty()) first_refused = name;
            errno = fails_once;
            fails_once = 0;
            return -1;
        }
    }
    const size_t fits = std::min(size, static_cast<size_t>(disk_room));
    const ssize_t written = fits > 0 ? ::write(fd, data, fits) : 0;
    if (written > 0) disk_room -= written;
    if (written < 0 || static_cast<size_t>(written) == size) return written;
    if (first_refused.empty()) first_refused = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
    errno = ENOSPC;
    return written > 0 ? written : -1;
}

} // namespace

// Stands in for the C library's fdopen in this test program: while the
// disk is small, the stream made writes through the descriptor onto it
// (its buffering and its failures are the C library's own).
extern "C" FILE *fdopen(int fd, const char *mode)
{
    using real_t = FILE *(*)(int, const char *);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "fdopen"));
    if (disk_room < 0) return real(fd, mode);
    auto file = std::make_unique<small_disk_file>();
    file->fd = fd;
    return cookie_stream(std::move(file), mode, nullptr, write_to_small_disk);
}

namespace {

const char *const part_endings[] = {".beh", ".res", ".spill", ".flow",
                                    ".dam", ".rls", ".river", ".cnf"};

river_segment *seg_named(const char *name)
{
    for (river_segment *s = river_mouth; s; s = s->next)
        if (s->seg_name == name) return s;
    ADD_FAILURE() << "no segment " << name;
    return nullptr;
}

rel_site *site_named(const char *name)
{
    for (rel_site *s = release_site; s; s = s->next)
        if (s->name == name) return s;
    ADD_FAILURE() << "no site " << name;
    return nullptr;
}

// A period list from (start, end, value) triples; `subs` of the first
// period, when given, become its hour sub-periods.
period_list_struct *periods(std::vector<std::vector<float>> list,
                            std::vector<std::vector<float>> subs = {})
{
    period_list_struct *head = nullptr;
    period_list_struct *tail = nullptr;
    for (const auto &t : list) {
        period_list_struct *p = new_period_struct();
        p->start = static_cast<int>(t[0]);
        p->end = static_cast<int>(t[1]);
        p->value = t[2];
        if (tail) {
            tail->next = p;
            p->prev = tail;
        } else {
            head = p;
        }
        tail = p;
    }
    if (!subs.empty()) {
        head->sub_list = periods(subs);
        head->sub_list->prev = head;
    }
    return head;
}

// The text of a stream written by `write`.
std::string written(const std::function<int(FILE *)> &write, int *result = nullptr)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    int r = write(stream);
    if (result) *result = r;
    std::fclose(stream);
    std::string out(buffer, size);
    std::free(buffer);
    return out;
}

// The file with its "#Written on" line blanked.
std::string masked(const std::string &path)
{
    std::string text = read_text_file(path);
    size_t at = text.find("#Written on ");
    if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
    return text;
}

class WriterTest : public SampleModelTest {
protected:
    void SetUp() override
    {
        SampleModelTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        std::filesystem::create_directory(dir_ + "/a");
        std::filesystem::create_directory(dir_ + "/b");
        load_sample();
    }

    // Values the sample data leaves at their defaults, set so that every
    // kind of block and every number form is written: values the plain
    // formats would round, a schedule whose day period has hour
    // sub-periods, transport, a release, gas and storage series.
    void add_season_inputs()
    {
        specs[0].reach_pred_coef_mean = 6.73e-06f;
        specs[1].stock.v_var = 0.925f;
        river_segment *pool = seg_named("Lowgate Pool");
        pool->reach->pred_dist = 0.925f;
        pool->reach->output_gas = std::make_unique<float[]>(SLICES_IN_SEASON);
        for (int s = 0; s < SLICES_IN_SEASON; ++s) pool->reach->output_gas[s] = 2.5f + (s % 7);
        for (int d = 0; d < DAYS_IN_SEASON; ++d) pool->reach->loss[d] = d < 100 ? 1.25f : 0.0f;

        river_segment *thistle = seg_named("Thistle Dam");
        for (int d = 0; d < DAYS_IN_SEASON; ++d)
            thistle->dam->storage_basin->basin_volume[d] = 400.0f + static_cast<float>(d) / 3.0f;

        river_segment *lowgate = seg_named("Lowgate Dam");
        lowgate->dam->species_data[0].predation_prob[2] = 0.0125f;
        destroy_period_struct(lowgate->dam->fish_spill);
        destroy_period_struct(lowgate->dam->planned_spill);
        lowgate->dam->fish_spill = periods({{90, 200, 0}}, {{0, 6, 0}, {18, 24, 0}});
        lowgate->dam->planned_spill =
            periods({{90, 150, 0.4f}, {151, 200, 0.925f}}, {{0, 6, 0.6f}, {18, 24, 0.8f}});

        river_segment *cinder = seg_named("Cinder Falls Dam");
        destroy_period_struct(cinder->dam->powerhouse_schedule);
        cinder->dam->powerhouse_schedule = periods({{0, 364, 0}}, {{6, 22, 0}});
        river_segment *second = cinder->dam->additional_powerhouse;
        destroy_period_struct(second->dam->powerhouse_schedule);
        second->dam->powerhouse_schedule = periods({{100, 200, 0}});
        second->dam->powerhouse_threshold = 0.925f;

        river_segment *wren = seg_named("Wren Dam");
        auto t = std::make_unique<translist>();
        t->start_by_date = 1;
        t->start_date = 100;
        t->max_restarts = -1;
        t->end_date = 250;
        t->end_count = 50;
        t->num_low_days = 3;
        t->hfl_passed_perc = 0.8f;
        t->high_flow = 125.5f;
        t->high_flow_species = &specs[0];
        t->transport_rate = 130.0f;
        t->source_seg = wren;
        t->target_seg = seg_named("Estuary Reach");
        wren->dam->transport = std::move(t);

        release *rls = construct_release();
        copy_release(nullptr, rls);
        rls->species = &specs[1];
        rls->stock = stocks.empty() ? &specs[1].stock : stocks[0].get();
        rls->site = site_named("Thistle Hatchery");
        rls->start_date = 110;
        rls->smolt_onset = 110;
        rls->smolt_finish = 130;
        rls->length = 121.5f;
        for (int d = 0; d < 5; ++d) rls->number[2 * d] = 2000.0f + 10.0f * static_cast<float>(d);
        activate_release(rls);

        run.runtime_settings = 5u | 8u | 64u;
        run.mortality_class = 1;
        run.flow_indicator_segment = lowgate;
        run.ufree = 6.73e-06f;
    }

    std::string path(const char *sub, const std::string &name) const
    {
        return dir_ + "/" + sub + "/" + name;
    }

};

// ---------------------------------------------------------------------------
// Write, read into a fresh model, write again.

class RoundTrip : public WriterTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(RoundTrip, SecondWriteEqualsFirst)
{
    std::string name = GetParam();
    bool control = name.size() > 5 && name.compare(name.size() - 5, 5, ".ctrl") == 0;
    std::vector<std::string> files{name};
    if (control) {
        std::string stem = name.substr(0, name.size() - 5);
        for (const char *e : part_endings) files.push_back(stem + e);
    }

    add_season_inputs();
    ASSERT_EQ(write_output_file(path("a", name).c_str()), 0);

    load_sample();
    {
        LogCapture log;
        ASSERT_EQ(parse_datafile(path("a", name).c_str(), 1, 0), 1);
        for (const LogCapture::Entry &e : log.entries())
            EXPECT_GT(e.level, L_WARNING) << "reading back: " << e.text;
    }
    ASSERT_EQ(write_output_file(path("b", name).c_str()), 0);

    // The sample file's comment banner is saved under its name.
    if (name == "base.dat") {
        EXPECT_NE(read_text_file(path("b", name)).find("\n# Invented inputs for the sample river"),
                  std::string::npos);
    }
    for (const std::string &f : files) {
        std::string first = masked(path("a", f));
        EXPECT_FALSE(first.empty()) << f;
        EXPECT_EQ(first, masked(path("b", f))) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RoundTrip,
                         ::testing::Values("model.beh", "model.res", "model.spill", "model.flow",
                                           "model.dam", "model.rls", "model.river", "model.cnf",
                                           "model.dat", "model", "model.ctrl", "base.dat"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string n = info.param;
                             for (char &c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });

// Forms the reader accepts and updates (old gas mortality keywords, a value
// given without its range) are saved in a form that reads back, without an
// error, to the same equation.
TEST_F(WriterTest, AcceptedFormsSaveAndReadBackUnchanged)
{
    struct Case {
        const char *what;
        const char *text;
        equation species::*field;
    } cases[] = {
        {"old gas mortality keywords",
         "version 7\nspecies Chinook_1\n\tgas_mort_low_slope 0.37\n\tgas_mort_high_slope 3.3\n"
         "\tgas_mort_critical 21.7\nend species\n",
         &species::gas_mort_eqn},
        {"value outside the range, range not given",
         "version 7\nspecies Chinook_1\n\tfish_depth_eqn 27\n\t\tparameter 0 250\n\tend\nend species\n",
         &species::fish_depth_eqn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load_sample();
        std::ofstream(path("a", "in.dat")) << c.text;
        {
            LogCapture log;
            ASSERT_EQ(parse_datafile(path("a", "in.dat").c_str(), 0, 0), 1);
            for (const LogCapture::Entry &e : log.entries())
                EXPECT_GT(e.level, L_ERROR) << e.text;
        }
        const equation before = specs[1].*(c.field);
        ASSERT_EQ(write_output_file(path("a", "saved.beh").c_str()), 0);
        load_sample();
        {
            LogCapture log;
            ASSERT_EQ(parse_datafile(path("a", "saved.beh").c_str(), 1, 0), 1);
            for (const LogCapture::Entry &e : log.entries())
                EXPECT_GT(e.level, L_ERROR) << "reading back: " << e.text;
        }
        const equation &after = specs[1].*(c.field);
        EXPECT_EQ(after.id, before.id);
        for (int k = 0; k < EQN_MAX_PARAMS; ++k) {
            EXPECT_EQ(after.param[k].value, before.param[k].value) << k;
            EXPECT_EQ(after.param[k].min, before.param[k].min) << k;
            EXPECT_EQ(after.param[k].max, before.param[k].max) << k;
        }
    }
}

// Reading a saved model back gives every value the model held, bit for
// bit, also those the plain number formats would round.
TEST_F(WriterTest, ReadingBackRestoresTheSameValues)
{
    struct Field {
        const char *what;
        std::function<float()> get;
    };
    const std::vector<Field> fields = {
        {"tiny species coefficient", [] { return specs[0].reach_pred_coef_mean; }},
        {"species v_var 0.925", [] { return specs[1].stock.v_var; }},
        {"reach pred_dist 0.925", [] { return seg_named("Lowgate Pool")->reach->pred_dist; }},
        {"ufree", [] { return run.ufree; }},
        {"predation probability",
         [] { return seg_named("Lowgate Dam")->dam->species_data[0].predation_prob[2]; }},
        {"planned spill with hour periods",
         [] { return seg_named("Lowgate Dam")->dam->planned_spill->value; }},
        {"planned spill hour period",
         [] { return seg_named("Lowgate Dam")->dam->planned_spill->sub_list->next->value; }},
        {"planned spill second period",
         [] { return seg_named("Lowgate Dam")->dam->planned_spill->next->value; }},
        {"storage volume",
         [] { return seg_named("Thistle Dam")->dam->storage_basin->basin_volume[200]; }},
        {"gas series", [] { return seg_named("Lowgate Pool")->reach->output_gas[1000]; }},
        {"second powerhouse threshold",
         [] { return seg_named("Cinder Falls Dam")->dam->additional_powerhouse->dam->powerhouse_threshold; }},
        {"second powerhouse schedule end",
         [] {
             return static_cast<float>(seg_named("Cinder Falls Dam")
                                           ->dam->additional_powerhouse->dam->powerhouse_schedule->end);
         }},
        {"powerhouse schedule hours",
         [] {
             return static_cast<float>(
                 seg_named("Cinder Falls Dam")->dam->powerhouse_schedule->sub_list->end);
         }},
        {"transport high flow", [] { return seg_named("Wren Dam")->dam->transport->high_flow; }},
        {"release number", [] { return run.releases->number[8]; }},
        {"release length", [] { return run.releases->length; }},
    };

    for (const char *name : {"model.dat", "model.ctrl"}) {
        SCOPED_TRACE(name);
        load_sample();
        add_season_inputs();
        std::vector<float> before;
        for (const Field &f : fields) before.push_back(f.get());
        ASSERT_EQ(write_output_file(path("a", name).c_str()), 0);

        load_sample();
        ASSERT_EQ(parse_datafile(path("a", name).c_str(), 1, 0), 1);
        ASSERT_NE(run.releases, nullptr);
        ASSERT_NE(seg_named("Wren Dam")->dam->transport, nullptr);
        ASSERT_NE(seg_named("Lowgate Dam")->dam->planned_spill, nullptr);
        ASSERT_NE(seg_named("Lowgate Pool")->reach->output_gas, nullptr);
        for (size_t i = 0; i < fields.size(); ++i) {
            float after = fields[i].get();
            EXPECT_EQ(std::memcmp(&before[i], &after, sizeof after), 0)
                << fields[i].what << ": " << before[i] << " read back as " << after;
        }
        EXPECT_EQ(run.runtime_settings, 5u | 8u | 64u);
        EXPECT_EQ(run.mortality_class, 1);
        EXPECT_EQ(run.flow_indicator_segment, seg_named("Lowgate Dam"));
        EXPECT_EQ(run.releases->species, &specs[1]);
        EXPECT_EQ(run.releases->start_date, 110);
    }
}

// A river at the largest flows and basin its description accepts, on a
// day without water: every value the data file derives from them (losses
// of minus the minimum flow, loss limits of plus and minus the maximum
// flow, the powerhouse capacity, the full basin) is written and read back
// without a refusal, bit for bit.
TEST_F(WriterTest, RiverAtItsFlowBoundsReadsBack)
{
    const std::string desc = path("a", "bounds.desc");
    std::ofstream(desc) << "river Main\n flow_max 10000\n flow_min 10000\n"
                           " reach Mouth\n  latlon 46 -119\n  latlon 46.5 -119.5\n  depth 30\n  width 900\n end\n"
                           " dam Gate\n  latlon 46.5 -119.5\n  storage_basin 0 1000000\n end\n"
                           "end\n";
    auto load = [&] {
        destroy_river_records();
        reset_name_lists();
        clear_saved_comments();
        ::testing::internal::CaptureStderr();
        const int river = get_river_file(desc.c_str());
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(river, 0) << err;
        current = &run;
        init_quelp();
    };
    ASSERT_NO_FATAL_FAILURE(load());
    river_segment *mouth = seg_named("Mouth");
    EXPECT_FLOAT_EQ(mouth->reach->flow_min, 10000.0f);
    // No water at all on the first days: the losses keep the minimum flow.
    for (river_segment *s = river_mouth; s; s = s->next)
        if (s->seg_type == HEADWATER_SEG)
            for (int d = 0; d < 10; ++d) s->headw->flow[d] = 0.0f;
    {
        LogCapture log;
        compute_all_flow();
    }

    struct Field {
        const char *what;
        std::function<float()> get;
    };
    const std::vector<Field> fields = {
        {"loss of minus the summed minimum flow", [] { return seg_named("Mouth")->reach->loss[0]; }},
        {"loss_max", [] { return seg_named("Mouth")->reach->loss_max; }},
        {"loss_min", [] { return seg_named("Mouth")->reach->loss_min; }},
        {"powerhouse capacity", [] { return seg_named("Gate")->dam->powerhouse_capacity; }},
        {"full basin", [] { return seg_named("Gate")->dam->storage_basin->basin_volume[100]; }},
        {"headwater flow_max", [] { return seg_named("Main Headwater")->headw->flow_max; }},
        {"headwater flow", [] { return seg_named("Main Headwater")->headw->flow[200]; }},
    };
    std::vector<float> before;
    for (const Field &f : fields) before.push_back(f.get());
    EXPECT_EQ(before[0], -10000.0f);
    EXPECT_EQ(before[1], 10000.0f);
    EXPECT_EQ(before[2], -10000.0f);
    EXPECT_EQ(before[3], 10000.0f);
    EXPECT_EQ(before[4], 1000000.0f);

    for (const char *name : {"bounds.dat", "bounds.ctrl"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(write_output_file(path("a", name).c_str()), 0);
        ASSERT_NO_FATAL_FAILURE(load());
        {
            LogCapture log;
            ASSERT_EQ(parse_datafile(path("a", name).c_str(), 1, 0), 1);
            for (const LogCapture::Entry &e : log.entries())
                EXPECT_GT(e.level, L_WARNING) << "reading back: " << e.text;
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            const float after = fields[i].get();
            EXPECT_EQ(std::memcmp(&before[i], &after, sizeof after), 0)
                << fields[i].what << ": " << before[i] << " read back as " << after;
        }
    }
}

// ---------------------------------------------------------------------------
// What each kind of file holds.

TEST_F(WriterTest, EachKindHoldsItsBlocks)
{
    add_season_inputs();
    struct Case {
        const char *name;
        const char *title;
        std::vector<const char *> present;
        std::vector<const char *> absent;
    };
    const Case cases[] = {
        {"m.beh", "QUELP Behavior File", {"species Chinook_1\n", "stock Tarn_Wild\n"},
         {"\tdam ", "\treach "}},
        {"m.res", "QUELP Reservoir File", {"\treach Lowgate_Pool\n", "\t\tdelta_water_temp "},
         {"\tdam ", "\t\tloss "}},
        {"m.spill", "QUELP Spill File", {"\tdam Lowgate_Dam\n", "\t\tplanned_spill "},
         {"\treach ", "\t\tspill_equation", "\tdam Cinder_Falls_Dam_2\n"}},
        // Every dam has a block in the flow file (its flow minimum and gas);
        // only the dam with a basin has a storage series.
        {"m.flow", "QUELP Flow File",
         {"\tdam Thistle_Dam\n\t\tstorage_volume ", "\tdam Lowgate_Dam\n\t\tflow_min ",
          "\treach Lowgate_Pool\n", "\theadwater Tarn_River_Headwater\n", "\toutput_gas On  "},
         {"\tdam Cinder_Falls_Dam_2\n", "\t\tspill_cap"}},
        {"m.dam", "QUELP Dam File",
         {"\tdam Cinder_Falls_Dam\n", "\t\tadditional_powerhouse Cinder_Falls_Dam_2\n",
          "\t\tend additional_powerhouse (Cinder_Falls_Dam_2)\n\n", "\t\ttransport \n",
          "\t\tend transport (Wren_Dam)\n\n", "\t\t\trelease_point Estuary_Reach\n"},
         {"\t\tplanned_spill", "\treach "}},
        {"m.rls", "QUELP Release File",
         {"\trelease Chinook_1 Thistle_Hatchery 110\n", "\tend release (Chinook_1)\n\n"},
         {"\tdam "}},
        {"m.river", "QUELP River File", {"\tufree 0.00000673", "\theadwater "},
         {"\tdam ", "runtime_settings"}},
        {"m.cnf", "QUELP Configuration File",
         {"\truntime_settings 77\n", "\tmortality_class simple\n",
          "\tflow_indicator_segment Lowgate_Dam\n", "\t\toutput_settings "},
         {"\t\tpred_mean", "\tdam Cinder_Falls_Dam_2\n"}},
        {"m.txt", "QUELP Data File",
         {"version 7\n", "species Chinook_1\n", "\tdam Lowgate_Dam\n", "\tdam Thistle_Dam\n",
          "\t\tstorage_volume ", "\trelease Chinook_1"},
         {"\tdam Cinder_Falls_Dam_2\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(write_output_file(path("a", c.name).c_str()), 0);
        std::string text = read_text_file(path("a", c.name));
        EXPECT_NE(text.find(std::string("# ") + c.title), std::string::npos);
        EXPECT_NE(text.find("\nversion 7\n"), std::string::npos);
        for (const char *p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p;
        for (const char *a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a;
    }
}

// The control file takes its part names from the name given, in any case,
// and names its parts without their directory.
TEST_F(WriterTest, ControlFileIncludesItsPartsByBaseName)
{
    ASSERT_EQ(write_output_file(path("a", "MODEL.CTRL").c_str()), 0);
    std::string text = read_text_file(path("a", "MODEL.ctrl"));
    std::string includes;
    for (const char *e : part_endings) {
        includes += std::string("include MODEL") + e + "\n";
        EXPECT_TRUE(std::filesystem::exists(path("a", std::string("MODEL") + e))) << e;
    }
    EXPECT_NE(text.find("# QUELP Control File"), std::string::npos);
    EXPECT_NE(text.find("version 7\n" + includes), std::string::npos) << text;
    EXPECT_EQ(text.find(dir_), std::string::npos);
}

// The language has no quoting: a control file whose parts' names are not
// one word each (or would be read as a home folder) is refused with the
// reason and nothing is written; a blank in its folder is no matter, since
// the parts are included by base name.
TEST_F(WriterTest, ControlFileNamesThatDoNotReadBackAreRefused)
{
    const std::string too_long = std::string(123, 's') + ".ctrl";
    for (const std::string &name :
         {std::string("my season.ctrl"), std::string("s,1.ctrl"), std::string("s#1.ctrl"), std::string("s(1).ctrl"),
          std::string("s=1.ctrl"), std::string("s;1.ctrl"), std::string("s@1.ctrl"), std::string("~s.ctrl"),
          too_long}) {
        SCOPED_TRACE(name);
        const std::string refusal = output_name_refusal(path("a", name).c_str());
        EXPECT_EQ(refusal.rfind("{" + name + "} cannot be a control file: it would include its part {", 0), 0u)
            << refusal;
        LogCapture log;
        EXPECT_EQ(write_output_file(path("a", name).c_str()), -1);
        EXPECT_EQ(log.count(refusal + ": not written\n"), 1) << log.text();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/a"));

    std::filesystem::create_directory(dir_ + "/my folder");
    for (const std::string &name : {std::string("my folder/s.1_a+b-c~.ctrl"), std::string("my season.dat"),
                                    std::string(122, 's') + ".ctrl"}) {
        SCOPED_TRACE(name);
        const std::string saved = dir_ + "/" + name;
        EXPECT_EQ(output_name_refusal(saved.c_str()), "");
        ASSERT_EQ(write_output_file(saved.c_str()), 0);
        load_sample();
        LogCapture log;
        EXPECT_EQ(parse_datafile(saved.c_str(), 1, 0), 1);
        for (const LogCapture::Entry &e : log.entries()) EXPECT_GT(e.level, L_WARNING) << e.text;
    }
}

// ---------------------------------------------------------------------------
// Line shapes.

TEST(WriterLines, PeriodLists)
{
    struct Case {
        const char *what;
        std::vector<std::vector<float>> list;
        std::vector<std::vector<float>> subs;
        bool values;
        const char *text;
    };
    const Case cases[] = {
        {"one period with a value", {{0, 364, 0.5f}}, {}, true, "\tplanned_spill 0:364 =  0.50\n"},
        {"six plain periods break after the fourth",
         {{1, 2, 0}, {4, 5, 0}, {7, 8, 0}, {10, 11, 0}, {13, 14, 0}, {16, 17, 0}},
         {},
         false,
         "\tfish_spill 1:2, 4:5, 7:8, 10:11, \n\t13:14, 16:17\n"},
        {"hour periods carry the day period's own value",
         {{90, 150, 0.4f}, {160, 170, 0.25f}},
         {{0, 6, 0.6f}, {18, 24, 0.8f}},
         true,
         "\tplanned_spill 90:150 (0:6 =  0.60, 18:24 =  0.80) =  0.40, 160:170 =  0.25\n"},
        {"hour periods count into the line break",
         {{90, 150, 0}},
         {{0, 1, 0}, {3, 4, 0}, {6, 7, 0}, {9, 10, 0}},
         false,
         "\tfish_spill 90:150 (0:1, 3:4, 6:7, \n\t9:10)\n"},
        {"touching equal periods are merged", {{0, 99, 0.5f}, {100, 200, 0.5f}}, {}, true,
         "\tplanned_spill 0:200 =  0.50\n"},
        {"a value the plain format would round",
         {{0, 10, 0.925f}}, {}, true, "\tplanned_spill 0:10 =  0.925\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        period_list_struct *list = periods(c.list, c.subs);
        int result = -2;
        std::string text = written(
            [&](FILE *f) {
                output_round_trip_scope round_trip;
                return c.values ? output_period_value_list(f, 1, "planned_spill", list)
                                : output_period_list(f, 1, "fish_spill", list);
            },
            &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(text, c.text);
        destroy_period_struct(list);
    }
}

TEST(WriterLines, EquationBlocks)
{
    equation eq = *find_default_eq(35);
    eq.param[0].value = 6.73e-06f;
    int n = eq.num_written;
    ASSERT_GT(n, 0);
    int result = -2;
    std::string text = written(
        [&](FILE *f) {
            output_round_trip_scope round_trip;
            return output_equation(f, 2, "spill_equation", &eq, "Chinook_1", "Chinook_1");
        },
        &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text.rfind("\t\tspill_equation Chinook_1  35\n\t\t\tparameter 0 0.00000673 ", 0), 0u)
        << text;
    int params = 0;
    for (size_t at = 0; (at = text.find("\t\t\tparameter ", at)) != std::string::npos; ++at) ++params;
    EXPECT_EQ(params, n);
    EXPECT_NE(text.find(" \n\t\tend spill_equation (Chinook_1)\n\n"), std::string::npos) << text;

    text = written([&](FILE *f) { return output_equation(f, 1, "gas_mort_eqn", &eq, nullptr, nullptr); });
    EXPECT_EQ(text.rfind("\tgas_mort_eqn  35\n", 0), 0u) << text;
    EXPECT_NE(text.find("\tend gas_mort_eqn ( )\n\n"), std::string::npos) << text;
}

// A record that points at nothing loses that line, not the file.
TEST_F(WriterTest, MissingReferencesAreLeftOut)
{
    add_season_inputs();
    translist *t = seg_named("Wren Dam")->dam->transport.get();
    t->target_seg = nullptr;
    t->high_flow_species = nullptr;
    run.water_travel_upper_segment = nullptr;
    run.flow_indicator_segment = nullptr;
    ASSERT_EQ(write_output_file(path("a", "m.dat").c_str()), 0);
    std::string text = read_text_file(path("a", "m.dat"));
    size_t wren = text.find("\tdam Wren_Dam\n");
    ASSERT_NE(wren, std::string::npos);
    std::string transport = text.substr(text.find("\t\ttransport \n", wren));
    transport.resize(transport.find("\t\tend transport"));
    EXPECT_EQ(transport.find("release_point"), std::string::npos) << transport;
    EXPECT_EQ(transport.find("high_flow_species"), std::string::npos) << transport;
    EXPECT_NE(transport.find("\t\t\ttransport_rate 130.00\n"), std::string::npos) << transport;
    EXPECT_EQ(text.find("water_travel_upper_segment"), std::string::npos);
    EXPECT_EQ(text.find("flow_indicator_segment"), std::string::npos);
    EXPECT_NE(text.find("\t\tend transport (Wren_Dam)\n"), std::string::npos);
    EXPECT_NE(text.find("\twater_travel_first_day "), std::string::npos);
}

// A segment of a type no block exists for is reported and skipped; the
// rest of the river is still written.
TEST_F(WriterTest, UnknownSegmentTypeIsSkipped)
{
    struct Case {
        const char *name;
        int messages;
    };
    const Case cases[] = {{"m.dat", 1}, {"m.flow", 1}, {"m.cnf", 0}};
    river_segment *odd = seg_named("Lowgate Pool");
    odd->seg_type = 9;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(write_output_file(path("a", c.name).c_str()), 0);
        EXPECT_EQ(log.count("unknown segment type in output_quelp_data\n"), c.messages);
        std::string text = read_text_file(path("a", c.name));
        EXPECT_EQ(text.find("Lowgate_Pool\n"), std::string::npos);
        EXPECT_NE(text.find("\treach Estuary_Reach\n"), std::string::npos);
    }
    odd->seg_type = REACH_SEG;
}

// ---------------------------------------------------------------------------
// Failures reach the caller.

void write_text(const std::string &file, const std::string &text)
{
    std::ofstream(file, std::ios::binary) << text;
}

TEST_F(WriterTest, FailedWritesAreReportedAndKeepTheEarlierFile)
{
    struct Case {
        const char *what;
        std::string target;
        bool open_fails;  // -1 without a write message
        bool size_limit;  // writes fail past a few bytes
        const char *open_failure = ""; // the reason handed back for the user
    };
    std::filesystem::create_directory(path("a", "dir.dat"));
    std::filesystem::create_directory(path("a", "set.dam"));
    const std::vector<Case> cases = {
        {"directory that does not exist", path("a", "none/model.dat"), true, false, "No such file or directory"},
        {"device at the name", "/dev/full", true, false, "not a file that can be replaced"},
        {"directory at the name", path("a", "dir.dat"), true, false, "Is a directory"},
        {"directory at a part's name", path("a", "set.ctrl"), true, false, "Is a directory"},
        {"file-size limit, whole file", path("a", "model.dat"), false, true},
        {"file-size limit, one kind", path("a", "one.dam"), false, true},
    };
    const std::string earlier = "earlier content\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.open_fails) write_text(c.target, earlier);
        LogCapture log;
        int result;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.size_limit) limit = std::make_unique<FileSizeLimit>(100);
            std::string why = "not set";
            result = write_output_file(c.target.c_str(), &why);
            EXPECT_EQ(why, c.open_failure);
        }
        if (c.open_fails) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(log.count("output_quelp_data"), 0);
        } else {
            EXPECT_EQ(result, EFBIG);
            // Said once, naming the file, whichever line failed: no line
            // under the writers' own name.
            EXPECT_EQ(log.count("output_quelp_data"), 0) << log.text();
            EXPECT_EQ(log.count("unable to write {" + c.target + "}: File too large\n"), 1) << log.text();
            EXPECT_EQ(read_text_file(c.target), earlier);
        }
        // No temporary file is left beside the output.
        for (const auto &entry : std::filesystem::directory_iterator(path("a", "")))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(WriterTest, LinkAtTheOutputNameIsReplacedNotFollowed)
{
    write_text(path("a", "target.dat"), "target stays\n");
    std::filesystem::create_symlink(path("a", "target.dat"), path("a", "link.dat"));
    EXPECT_EQ(write_output_file(path("a", "link.dat").c_str()), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(path("a", "link.dat")));
    EXPECT_NE(read_text_file(path("a", "link.dat")).find("version"), std::string::npos);
    EXPECT_EQ(read_text_file(path("a", "target.dat")), "target stays\n");
}

// A control file and its parts are one save: a part that fails (a
// directory at its name, a write past the file-size limit after the parts
// before it were written whole) or a control file that cannot be written
// leaves every file of the set as it was, a name without a file without
// one, and the message names the whole set as kept.
TEST_F(WriterTest, ControlFileFailsWhenAPartFailsAndKeepsTheWholeSet)
{
    // A limit the parts before the dam file stay below and the dam file
    // passes, measured on a save of this model.
    ASSERT_EQ(write_output_file(path("b", "m.ctrl").c_str()), 0);
    rlim_t before_dam = 0;
    for (const char *ending : {".beh", ".res", ".spill", ".flow"})
        before_dam = std::max<rlim_t>(before_dam, std::filesystem::file_size(path("b", std::string("m") + ending)));
    const rlim_t limit = before_dam + 1;
    ASSERT_GT(std::filesystem::file_size(path("b", "m.dam")), limit);

    struct Case {
        const char *what;
        const char *blocked;  // a directory at this name, or null
        bool size_limit;
        bool earlier;         // the set's names hold earlier files
        int result;
    };
    const Case cases[] = {
        {"directory at a part's name", "one.spill", false, true, -1},
        {"directory at a part's name, no earlier set", "one.spill", false, false, -1},
        {"directory at the control file's name", "one.ctrl", false, true, -1},
        {"file-size limit in the dam part", nullptr, true, true, EFBIG},
    };
    const std::string earlier = "earlier content\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("a", ""));
        std::filesystem::create_directory(path("a", ""));
        const std::vector<std::string> names = output_file_names(path("a", "one.ctrl").c_str());
        if (c.blocked != nullptr) std::filesystem::create_directory(path("a", c.blocked));
        for (const std::string &name : names)
            if (c.earlier && !std::filesystem::exists(name)) write_text(name, earlier);
        LogCapture log;
        int result;
        {
            std::unique_ptr<FileSizeLimit> size;
            if (c.size_limit) size = std::make_unique<FileSizeLimit>(limit);
            result = write_output_file(path("a", "one.ctrl").c_str());
        }
        EXPECT_EQ(result, c.result);
        size_t left = 0;
        for (const std::string &name : names) {
            if (c.blocked != nullptr && name == path("a", c.blocked)) {
                EXPECT_TRUE(std::filesystem::is_directory(name));
                ++left;
            } else if (c.earlier) {
                EXPECT_EQ(read_text_file(name), earlier) << name;
                ++left;
            } else {
                EXPECT_FALSE(std::filesystem::exists(name)) << name;
            }
        }
        // Nothing else: no temporary file, no earlier file kept aside.
        EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path("a", "")),
                                                    std::filesystem::directory_iterator())),
                  left);
        std::string set;
        for (size_t i = 0; i < names.size(); ++i)
            set += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + ("{" + names[i] + "}");
        EXPECT_EQ(log.count(set + " not written: the files at these names are kept as they were\n"), 1)
            << log.text();
        if (c.size_limit) {
            EXPECT_EQ(log.count("unable to write {" + path("a", "one.dam") + "}: File too large\n"), 1)
                << log.text();
        }
    }
}

// A disk that fails while a control file and its parts are saved, at
// every point of the save (while a part is written, among the comment
// lines saved for its head, in the species blocks of the behaviour file
// the stocks follow, at the last of a part's bytes, at the commit), by
// filling up or by failing one write: the save fails
// with the first failure's reason, said once, naming the one part it
// failed in, then the whole set as kept; every earlier file stays as it
// was.
TEST_F(WriterTest, AFullDiskIsSaidWithItsReasonNamingThePartItFilledIn)
{
    ASSERT_EQ(write_output_file(path("b", "m.ctrl").c_str()), 0);
    long whole = 0;
    for (const std::string &name : output_file_names(path("b", "m.ctrl").c_str()))
        whole += static_cast<long>(std::filesystem::file_size(name));
    // The species blocks of the behaviour file, then its stocks.
    const std::string behaviour = read_text_file(path("b", "m.beh"));
    const size_t species_at = behaviour.find("\nspecies ");
    const size_t stocks_at = behaviour.find("\nstock ");
    ASSERT_NE(species_at, std::string::npos);
    ASSERT_NE(stocks_at, std::string::npos);
    // The stream's first block ends among the species.
    ASSERT_LT(species_at, disk_block);
    ASSERT_GT(stocks_at, disk_block);
    const std::vector<std::string> names = output_file_names(path("a", "one.ctrl").c_str());
    const std::string earlier = "earlier content\n";
    for (const std::string &name : names) write_text(name, earlier);
    std::string set;
    for (size_t i = 0; i < names.size(); ++i)
        set += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + ("{" + names[i] + "}");
    const std::regex named(R"(unable to write \{([^}]*)\}: ([^\n]*)\n)");
    struct Row {
        std::string what;
        long room;       // bytes the disk takes
        int fails_once;  // the first write of the behaviour file fails so (0: none)
        int reason;      // the error said and returned
        // A comment banner saved for the behaviour file, longer than the
        // stream's first block: that block goes out among its lines.
        bool long_banner = false;
    };
    std::vector<Row> rows = {
        // Room for the header alone: the disk is full while the species
        // are written (the stream's first block goes out among them), and
        // the reason is the disk's alone, not one more of the stocks
        // written over the failed stream.
        {"full in the species blocks", static_cast<long>(species_at), 0, ENOSPC},
        {"one write of the first block fails (EIO)", whole, EIO, EIO},
        {"one write of the first block is stopped by a signal (EINTR)", whole, EINTR, EINTR},
        {"one write of the first block fails among the saved comments (EIO)", 2 * whole, EIO, EIO, true},
    };
    // Saves the banner of a file named as the behaviour file (none: the
    // banner is dropped).
    const std::string separator = "#" + std::string(76, '=') + "#\n";
    auto save_banner = [&](const std::string &lines) {
        const std::string read = path("b", "one.beh");
        write_text(read, separator + "# title\n" + separator + lines + separator + "version 7\n");
        parse_context *context = open_to_parse(read.c_str());
        ASSERT_NE(context, nullptr);
        parse_comments(read.c_str(), context);
        close_after_parse(context);
    };
    std::string banner;
    while (banner.size() <= disk_block) banner += "# a comment line kept at the head of the file\n";
    for (long room = 0; room < whole; room += 509)
        rows.push_back({"room " + std::to_string(room) + " of " + std::to_string(whole) + " bytes", room, 0, ENOSPC});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        LogCapture log;
        first_refused.clear();
        fails_once = row.fails_once;
        fails_once_in = "/.one.beh.tmp";
        if (row.long_banner) save_banner(banner);
        disk_room = row.room;
        const int result = write_output_file(path("a", "one.ctrl").c_str());
        disk_room = -1;
        fails_once = 0;
        if (row.long_banner) save_banner("");
        EXPECT_EQ(result, row.reason) << log.text();
        const std::string text = log.text();
        std::vector<std::pair<std::string, std::string>> said;
        for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m)
            said.emplace_back((*m)[1], (*m)[2]);
        ASSERT_EQ(said.size(), 1u) << text;
        EXPECT_EQ(said[0].second, std::strerror(row.reason)) << text;
        // Said once, under the file's name only.
        EXPECT_EQ(log.count("output_quelp_data"), 0) << text;
        // The part the disk failed in: its temporary file is named after it.
        const std::string part = std::filesystem::path(said[0].first).filename().string();
        EXPECT_NE(first_refused.find("/." + part + ".tmp"), std::string::npos) << first_refused << "\n" << text;
        if (row.fails_once != 0) {
            EXPECT_EQ(part, "one.beh");
        }
        EXPECT_EQ(log.count(set + " not written: the files at these names are kept as they were\n"), 1) << text;
        for (const std::string &name : names) EXPECT_EQ(read_text_file(name), earlier) << name;
        EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path("a", "")),
                                                    std::filesystem::directory_iterator())),
                  names.size());
    }
}

TEST_F(WriterTest, ControlFileThatCannotBeOpenedFails)
{
    std::filesystem::create_directory(path("a", "ctl.ctrl"));
    EXPECT_EQ(write_output_file(path("a", "ctl.ctrl").c_str()), -1);
}

// ---------------------------------------------------------------------------
// Places of values after a save.

// A save over the file the values were read from moves their places to the
// lines the values now stand on: the places a fresh read of the saved file
// notes. A value the new file no longer holds names none of its lines.
// Places naming files the save did not write stay: those files still hold
// their values at those lines.
TEST_F(WriterTest, ASaveOverTheFileValuesCameFromMovesTheirPlacesToItsNewLines)
{
    // Three blank lines after the version line of every part of a control
    // file: the lines the writer gives the values are three lines up.
    auto spaced = [](std::string text) {
        const size_t at = text.find("version 7\n");
        if (at != std::string::npos) text.insert(at + 10, "\n\n\n");
        return text;
    };
    struct Case {
        const char *what;
        const char *read;  // the file read, made by `make`
        const char *save;  // the name saved as
        std::function<void()> make;
    };
    const std::string sample = read_text_file(sample_season_file());
    const Case cases[] = {
        {"over the sample data file", "src.dat", "src.dat",
         [&] { write_text(path("a", "src.dat"), sample); }},
        {"to a new name", "src.dat", "new.dat",
         [&] { write_text(path("a", "src.dat"), sample); }},
        {"over a whole data file named as a reservoir file", "src.res", "src.res",
         [&] { write_text(path("a", "src.res"), sample); }},
        {"over a control file and its parts", "m.ctrl", "m.ctrl",
         [&] {
             ASSERT_EQ(write_output_file(path("a", "m.ctrl").c_str()), 0);
             for (const std::string &part : output_file_names(path("a", "m.ctrl").c_str()))
                 write_text(part, spaced(read_text_file(part)));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load_sample();
        c.make();
        {
            LogCapture log;
            ASSERT_EQ(parse_datafile(path("a", c.read).c_str(), 0, 0), 1);
            for (const LogCapture::Entry &e : log.entries()) EXPECT_GT(e.level, L_ERROR) << e.text;
        }
        const std::vector<triple_places> before = all_value_places();
        const std::vector<std::string> read = output_file_names(path("a", c.read).c_str());
        const std::vector<std::string> saved = output_file_names(path("a", c.save).c_str());
        ASSERT_EQ(write_output_file(path("a", c.save).c_str()), 0);
        const std::vector<triple_places> after = all_value_places();
        // What a fresh read of the saved files notes.
        load_sample();
        {
            LogCapture log;
            ASSERT_EQ(parse_datafile(path("a", c.save).c_str(), 0, 0), 1);
        }
        const std::vector<triple_places> fresh = all_value_places();
        ASSERT_EQ(before.size(), after.size());
        ASSERT_EQ(fresh.size(), after.size());
        auto names = [](const value_place &p, const std::vector<std::string> &files) {
            for (const std::string &name : files)
                if (p.window == 0 && p.file != 0 && p.file == place_file_path(name.c_str())) return true;
            return false;
        };
        auto rewritten = [&](const value_place &p) { return names(p, saved); };
        int fromSource = 0, moved = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            const value_place triple_places::*which[] = {&triple_places::low, &triple_places::mean,
                                                        &triple_places::high};
            for (auto w : which) {
                const value_place &was = before[i].*w;
                fromSource += names(was, read);
                const value_place expected =
                    !rewritten(was) ? was : rewritten(fresh[i].*w) ? fresh[i].*w : value_place{};
                EXPECT_EQ(after[i].*w, expected)
                    << "triple " << i << ": was line " << was.line << " of " << place_file_name(was.file)
                    << ", is line " << (after[i].*w).line << " of " << place_file_name((after[i].*w).file);
                moved += !(after[i].*w == was);
            }
        }
        EXPECT_GT(fromSource, 0) << "the file read set values";
        if (std::string(c.read) == c.save)
            EXPECT_GT(moved, 0) << "the save changed lines";
        else
            EXPECT_EQ(moved, 0);
    }
}

} // namespace
