// River description: the sample river's tree, lengths, river miles and
// bounds; points and names; and every failure with its standard-error text.
#include "files/river_desc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <cerrno>
#include <dlfcn.h>
#include <limits.h>

#include "engine/basin.h"
#include "engine/file_lookup.h"
#include "engine/defaults.h"
#include "engine/flow.h"
#include "engine/notify.h"
#include "engine/records.h"

namespace {

// The name whose look-up (lstat) fails with EIO, as on a failing disk;
// empty: none.
std::string failing_lookup;

} // namespace

// Stands in for the C library's lstat in this test program.
extern "C" int lstat(const char *path, struct stat *st) noexcept
{
    using call_t = int (*)(const char *, struct stat *);
    // Looked up once, on the first call: RTLD_NEXT yields the next lstat in the library search
    // order after this program's own definition, so every path that is not the chosen failing name
    // still reaches the system's real look-up.
    static const call_t real = reinterpret_cast<call_t>(dlsym(RTLD_NEXT, "lstat"));
    // Only an exact match of the whole path string fails. An empty failing_lookup turns the
    // failure off, so tests that never set it see the real lstat.
    if (!failing_lookup.empty() && failing_lookup == path) {
        // errno has to be set before returning -1, because the reader reports the reason through
        // errno. EIO is what makes the expected texts in UnreadableFileIsReportedWithItsReason say
        // "Input/output error".
        errno = EIO;
        return -1;
    }
    // Every other call is passed on unchanged, with the caller's own stat buffer.
    return real(path, st);
}

namespace {

// Built from the QUELP_SOURCE_DIR define, so the sample is found under the source tree whatever
// the working directory of the test run is.
const std::string sample = std::string(QUELP_SOURCE_DIR) + "/data/tarnvale.desc";
// Length of the sample's Harrow Pool in miles, worked out by hand from its
// five points.
constexpr double HARROW_POOL_MILES = 28.90883;

// Fixture shared by every test below. The reader fills global river records (river_mouth,
// release_site, tributary_list, the species and stocks), and each test relies on starting from an
// empty river.
class RiverDesc : public ::testing::Test {
protected:
    // Runs after each test, so the segments, sites and tributaries read by one test are gone
    // before the next reads its own file. Tests that read several texts inside one body also call
    // destroy_river_records between them, because this runs only once per test.
    void TearDown() override { destroy_river_records(); }

    // Reads `text` as a river description; returns the result and keeps
    // what went to standard error.
    int read_text(const std::string& text)
    {
        // The process id keeps parallel test programs from writing to the same file. Within one
        // process every call reuses and overwrites this one path.
        path_ = ::testing::TempDir() + "river_" + std::to_string(getpid()) + ".desc";
        // The temporary stream is flushed and closed at the end of this statement, so the whole
        // text is on disk before get_river_file opens it. Binary mode writes every byte as given,
        // including the zero bytes and bare newlines that some failure cases depend on.
        std::ofstream(path_, std::ios::binary) << text;
        ::testing::internal::CaptureStderr();
        // Standard error is captured around this call only, so err_ holds exactly what the reader
        // wrote while parsing.
        int result = get_river_file(path_.c_str());
        err_ = ::testing::internal::GetCapturedStderr();
        // The file is removed right away, but path_ keeps its name: RiverDescFailure needs it to
        // build the expected "file <path> line <n>" text and to fill in {PATH}.
        unlink(path_.c_str());
        return result;
    }

    // Path of the last text written by read_text. It is valid only as a name, because the file
    // itself has already been unlinked.
    std::string path_;
    // Everything the last get_river_file call wrote to standard error. It is empty on a clean
    // read.
    std::string err_;
};

// Linear search of the whole segment list by exact name, starting at the mouth. An unknown name
// records a non-fatal test failure naming it and yields nullptr, so the test keeps running and
// reports further mismatches.
river_segment* seg(const char* name)
{
    for (river_segment* s = river_mouth; s != nullptr; s = s->next)
        if (s->seg_name == name) return s;
    ADD_FAILURE() << "no segment " << name;
    return nullptr;
}

TEST_F(RiverDesc, SampleRiverBuildsTheTree)
{
    ::testing::internal::CaptureStderr();
    // ASSERT rather than EXPECT: every check below reads the globals filled by this call, so a
    // failed read ends the test here.
    ASSERT_EQ(get_river_file(sample.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    std::vector<std::string> order;
    // The next list runs through every segment. In the sample it holds 20 entries: the 11 of the
    // main stem, the second powerhouse Cinder Falls Dam 2 right after its dam, and then the 8
    // segments of the Vale branch from its mouth reach up to its headwater.
    for (river_segment* s = river_mouth; s != nullptr; s = s->next) order.push_back(s->seg_name);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "Estuary Reach", "Lowgate Dam", "Lowgate Pool", "Cinder Falls Dam", "Cinder Falls Dam 2",
                         "Cinder Pool", "Marrow Bend", "Forks Reach", "Harrow Dam", "Harrow Pool", "Thistle Dam",
                         "Tarn River Headwater", "Vale Mouth Reach", "Wren Dam", "Wren Pool",
                         "Greystone Dam", "Greystone Pool", "Fennick Dam", "Upper Vale", "Vale River Headwater"}));

    // Walking up the main stem from the mouth, and the fork at Marrow Bend.
    std::vector<std::string> main_stem;
    // The up pointers follow only the main stem. The walk skips Cinder Falls Dam 2 and the Vale
    // branch, so it collects 11 names: 20 in the next list, less 1 powerhouse, less 8 Vale
    // segments.
    for (river_segment* s = river_mouth; s != nullptr; s = s->up) main_stem.push_back(s->seg_name);
    EXPECT_EQ(main_stem.size(), 11u);
    EXPECT_EQ(main_stem.back(), "Tarn River Headwater");
    // Marrow Bend is the one confluence, and its fork leads to the side river's lowest segment.
    river_segment* bend = seg("Marrow Bend");
    ASSERT_NE(bend->fork, nullptr);
    EXPECT_EQ(bend->fork->seg_name, "Vale Mouth Reach");
    // The link is two-way: the branch's down pointer leads back to the segment it joins. Code
    // walking down from either branch therefore reaches the same segment.
    EXPECT_EQ(bend->fork->down, bend);
    EXPECT_EQ(bend->up->seg_name, "Forks Reach");
    int forks = 0;
    // A bool adds as 0 or 1, so this counts the segments that have a fork. The sample has a single
    // two-way confluence.
    for (river_segment* s = river_mouth; s != nullptr; s = s->next) forks += s->fork != nullptr;
    EXPECT_EQ(forks, 1);
    // A river's headwater lies above its top segment and is typed HEADWATER_SEG, while the
    // segments below carry the river's name.
    EXPECT_EQ(seg("Vale River Headwater")->down->seg_name, "Upper Vale");
    EXPECT_EQ(seg("Vale River Headwater")->seg_type, HEADWATER_SEG);
    EXPECT_EQ(seg("Upper Vale")->river_name, "Vale River");
    // The mouth is the bottom of the tree, so walks downstream end at nullptr here.
    EXPECT_EQ(river_mouth->down, nullptr);

    // Flow limits summed down the tree (kcfs); dams start at 0.4 of theirs.
    EXPECT_FLOAT_EQ(river_mouth->reach->flow_max, 420.0f);
    // Minimum flows add down the tree in the same way as maximums, so the mouth carries the sum of
    // both rivers' minimums.
    EXPECT_FLOAT_EQ(river_mouth->reach->flow_min, 35.0f);
    // 300 on the main stem above the fork plus 120 on the Vale side (Wren Pool) gives the 420 kcfs
    // expected at the mouth and at Lowgate Dam.
    EXPECT_FLOAT_EQ(seg("Forks Reach")->reach->flow_max, 300.0f);
    // Wren Pool lies on the Vale branch above the confluence, so it carries only that branch's 120
    // and not the main stem's flow.
    EXPECT_FLOAT_EQ(seg("Wren Pool")->reach->flow_max, 120.0f);
    // A dam takes the summed maximum of the reach it stands on, 420 at Lowgate, and its
    // river_flow_min takes the summed minimum, 35.
    EXPECT_FLOAT_EQ(seg("Lowgate Dam")->dam->flow_max, 420.0f);
    EXPECT_FLOAT_EQ(seg("Lowgate Dam")->dam->river_flow_min, 35.0f);
    // A dam's daily flow starts at 0.4 of its maximum: 0.4 × 420 = 168 on day 200.
    EXPECT_FLOAT_EQ(seg("Lowgate Dam")->dam->flow[200], 168.0f);
    // The loss limit is minus the maximum flow, here -420. The failure section below checks that
    // data written from such a river reads back.
    EXPECT_FLOAT_EQ(seg("Estuary Reach")->reach->loss_min, -420.0f);
    EXPECT_FLOAT_EQ(seg("Tarn River Headwater")->headw->flow_coef, -1.0f);
    // A headwater's flow also starts at 0.4 of its river's maximum: 0.4 × 120 = 48 for the Vale
    // headwater.
    EXPECT_FLOAT_EQ(seg("Vale River Headwater")->headw->flow[0], 48.0f);

    // Reach lengths in miles from the points.
    EXPECT_NEAR(seg("Forks Reach")->reach->length, 7.61365, 1e-4);
    // Lengths come from summing the distance of each step between a reach's points, with gc_dist
    // as checked at the end of this file.
    EXPECT_NEAR(seg("Estuary Reach")->reach->length, 14.83466, 1e-4);
    // Harrow Pool has five points, and its length is the hand-worked four-step sum. The same value
    // shows up again below as the river mile of the site at its top.
    EXPECT_NEAR(seg("Harrow Pool")->reach->length, HARROW_POOL_MILES, 1e-4);
    // A lower_elev given in the file is kept as written.
    EXPECT_FLOAT_EQ(seg("Harrow Pool")->reach->lower_elev, 175.0f);
    // The storage dam sits right below its river's headwater.
    EXPECT_EQ(seg("Thistle Dam")->up, seg("Tarn River Headwater"));

    // Dam values, the storage basin and the second powerhouse.
    river_segment* cinder = seg("Cinder Falls Dam");
    // A dam given a second powerhouse capacity gets an extra segment of type POWERHOUSE_SEG. It
    // sits in the next list right after the dam but is not on the up chain.
    ASSERT_NE(cinder->dam->additional_powerhouse, nullptr);
    EXPECT_EQ(cinder->dam->additional_powerhouse->seg_type, POWERHOUSE_SEG);
    EXPECT_FLOAT_EQ(cinder->dam->additional_powerhouse->dam->powerhouse_capacity, 120.0f);
    // The extra powerhouse carries the dam's river name, so code that groups segments by river
    // still finds it.
    EXPECT_EQ(cinder->dam->additional_powerhouse->river_name, "Tarn River");
    EXPECT_EQ(cinder->dam->spill_side, 0);
    // The two dams differ in spill_side, 1 at Lowgate and 0 at Cinder Falls, so the test shows the
    // reader did not give every dam the same side.
    EXPECT_EQ(seg("Lowgate Dam")->dam->spill_side, 1);
    EXPECT_EQ(seg("Lowgate Dam")->abbrev, "LGD");
    // Thistle Dam is the only dam with a basin: the loop below counts exactly one.
    ASSERT_NE(seg("Thistle Dam")->dam->storage_basin, nullptr);
    EXPECT_FLOAT_EQ(seg("Thistle Dam")->dam->storage_basin->basin_max, 3200.0f);
    // Counts the dams that have a basin. The && short-circuits, so s->dam is only read for DAM_SEG
    // segments, not for reaches or headwaters.
    int basins = 0;
    for (river_segment* s = river_mouth; s != nullptr; s = s->next)
        basins += s->seg_type == DAM_SEG && s->dam->storage_basin != nullptr;
    EXPECT_EQ(basins, 1);

    // Release sites with their segments and river miles.
    struct Site {
        // One expected release site, listed in file order.
        const char* name;
        const char* seg;
        // Expected river mile. A negative value means the mile is not checked for that site.
        double mile;
    } sites[] = {{"Thistle Hatchery", "Harrow Pool", HARROW_POOL_MILES},
                 {"Harrow Pool Landing", "Harrow Pool", 4.92744},
                 {"Cinder Pool Site", "Cinder Pool", -1},
                 {"Greystone Pool Site", "Greystone Pool", -1},
                 {"Upper Vale Hatchery", "Upper Vale", -1}};
    // Sites are kept in file order as a singly linked list. The walk must line up one-to-one with
    // the five expected entries.
    rel_site* site = release_site;
    for (const Site& want : sites) {
        ASSERT_NE(site, nullptr);
        EXPECT_EQ(site->name, want.name);
        ASSERT_NE(site->seg, nullptr) << want.name;
        EXPECT_EQ(site->seg->seg_name, want.seg);
        // Only the two Harrow Pool sites check their mile. Thistle Hatchery is at the pool's top,
        // so its mile equals the pool's full length of HARROW_POOL_MILES.
        if (want.mile >= 0) {
            EXPECT_NEAR(site->rivermile, want.mile, 1e-4) << want.name;
        }
        site = site->next;
    }
    // After the fifth site the list must end: no extra or duplicate site was linked.
    EXPECT_EQ(site, nullptr);

    // The first tributary in the global list is linked to Lowgate Pool, at the river mile worked
    // out from its point.
    ASSERT_NE(tributary_list, nullptr);
    EXPECT_EQ(tributary_list->seg->seg_name, "Lowgate Pool");
    EXPECT_NEAR(tributary_list->rivermile, 7.63929, 1e-4);
    // A segment's tributaries field points into the same records as the global list, not to
    // copies. So the segment's first tributary is tributary_list itself.
    EXPECT_EQ(seg("Lowgate Pool")->tributaries, tributary_list);
    EXPECT_EQ(seg("Wren Pool")->tributaries->name, "Sorrel Creek");

    // Bounds widened by 2% of the range.
    EXPECT_NEAR(lat_min, 40.0 - 0.02 * 1.22, 1e-4);
    // The bounds are the extremes of all points, widened on each side by 2% of their span.
    // Latitudes run 40 to 41.22, a span of 1.22, so lat_min becomes 40 - 0.0244 and lat_max 41.22
    // + 0.0244.
    EXPECT_NEAR(lat_max, 41.22 + 0.02 * 1.22, 1e-4);
    EXPECT_NEAR(lon_min, -143.90 - 0.02 * 1.10, 1e-4);
    EXPECT_NEAR(lon_max, -142.80 + 0.02 * 1.10, 1e-4);
    // With 2% added at each end the ranges grow by 4%: 1.22 × 1.04 = 1.2688 degrees of latitude
    // and 1.10 × 1.04 = 1.144 of longitude.
    EXPECT_NEAR(lat_range, 1.22 * 1.04, 1e-4);
    EXPECT_NEAR(lon_range, 1.10 * 1.04, 1e-4);

    // The sample declares five species and one stock, and the reader keeps both in declaration
    // order.
    EXPECT_EQ(num_specs, 5);
    ASSERT_EQ(stocks.size(), 1u);
    EXPECT_EQ(stocks[0]->name, "Tarn Wild");
}

// Shared between tests through keep_errors. Each test that uses it clears it before installing the
// handler.
std::vector<std::string> errors;
// Notify handler that keeps only messages of levels 0 and 5 and drops every other level. Tests
// compare the collected list with an empty one.
void keep_errors(const char* text, int level)
{
    if (level == 0 || level == 5) errors.emplace_back(text);
}

// A sample that reads cleanly must also pass init_quelp's checks of the model defaults without
// raising a message at the collected levels.
TEST_F(RiverDesc, SampleRiverPassesTheModelDefaults)
{
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(get_river_file(sample.c_str()), 0);
    ::testing::internal::GetCapturedStderr();
    // Cleared first, because a previous test in the same process may have left messages in this
    // global.
    errors.clear();
    // The third slot gets keep_errors and the others are null. The previous handlers are saved so
    // they can be put back right after init_quelp, before the assertion can end the test.
    notify_handlers old = set_notify_handlers(notify_handlers{nullptr, nullptr, keep_errors, nullptr});
    init_quelp();
    set_notify_handlers(old);
    // Comparing with an empty vector prints every kept message if the check fails.
    EXPECT_EQ(errors, std::vector<std::string>{});
}

// Two-river skeleton used by the smaller cases: a main river of two
// reaches and a dam, then a tributary joining the top of "Low".
const char* const two_rivers =
    "species Coho\nspecies Chinook 1\n"
    "river Main\n flow_max 100\n"
    " reach Low\n  latlon 46 -119\n  latlon 46.5 -119\n end\n"
    " dam Gate\n  latlon 46.5 -119\n end\n"
    " reach High\n  latlon 46.5 -119\n  latlon 47 -119\n end\n"
    "end\n"
    "river Side\n flow_max 50\n flow_min 5\n"
    " reach Side Reach\n  latlon 46.5 -119\n  latlon 46.5 -118.5\n  latlon 46.6 -118.4\nend\n"
    "end\n";

TEST_F(RiverDesc, TributaryRiverJoinsAndFlowsAdd)
{
    // Two sites and two tributaries follow the skeleton. Nowhere at 10° N, 10° E lies far from
    // every reach, and the tributaries are listed B first, so this read also tests ordering.
    ASSERT_EQ(read_text(std::string(two_rivers) +
                        "release_site Top of Side\n latlon 46.6 -118.4\n river_mile 99\nend\n"
                        "release_site Nowhere\n latlon 10.0 10.0\n river_mile 3\nend\n"
                        "tributary B\n latlon 46 36 N 118 24 W\nend\n"
                        "tributary A\n latlon 46.5 -118.5 end\n"),
              0);
    // An unlinkable release site only prints a message and the read still returns 0. An unlinkable
    // tributary fails the read (see unlinked_tributary).
    EXPECT_EQ(err_, "unable to link release site Nowhere\n");
    // Side joins where Low's upper point is (46.5, -119), so it becomes Low's fork and not the
    // fork of High or Gate.
    river_segment* low = seg("Low");
    EXPECT_EQ(low->fork, seg("Side Reach"));
    // Low spans half a degree of latitude along one meridian: 0.5 × 69.0468 = 34.5234 miles.
    EXPECT_NEAR(low->reach->length, 34.5234, 1e-4);
    // Below the confluence the maximums add: 100 from Main plus 50 from Side gives 150. Gate and
    // High above it keep Main's 100.
    EXPECT_FLOAT_EQ(low->reach->flow_max, 150.0f);
    EXPECT_FLOAT_EQ(seg("High")->reach->flow_max, 100.0f);
    EXPECT_FLOAT_EQ(seg("Gate")->dam->flow_max, 100.0f);
    // Without a river flow_min the headwater's own minimum stands for it.
    float main_min = seg("Main Headwater")->headw->flow_min;
    EXPECT_FLOAT_EQ(seg("High")->reach->flow_min, main_min);
    // Low is below the confluence, so it carries Main's minimum plus Side's given flow_min of 5.
    EXPECT_FLOAT_EQ(low->reach->flow_min, main_min + 5.0f);
    // A river's headwater is placed at the last point of its top reach. Side Reach ends at 46.6,
    // -118.4.
    EXPECT_EQ(seg("Side Headwater")->first_point->lat, 46.6f);
    EXPECT_FLOAT_EQ(seg("Side Headwater")->headw->flow_max, 50.0f);

    // The site on the third point of a reach: its first two steps.
    rel_site* top = release_site;
    // Top of Side lies on the third point of Side Reach, so it links to that reach.
    EXPECT_EQ(top->seg, seg("Side Reach"));
    // The first step runs east along 46.5° N for half a degree of longitude, which is miles per
    // degree scaled by the cosine of the latitude. The site's mile is that plus the second step to
    // the third point, and the given river_mile of 99 is not used.
    double step1 = 69.0468 * 0.5 * std::cos(46.5 * 3.14159265 / 180);
    EXPECT_NEAR(top->rivermile, step1 + gc_dist(46.5, -118.5, 46.6, -118.4), 1e-3);
    // A site that links nowhere keeps the river_mile from its own block, here 3.
    EXPECT_FLOAT_EQ(top->next->rivermile, 3.0f);  // unlinked keeps its own value
    EXPECT_EQ(top->next->seg, nullptr);
    // Tributaries of one segment by increasing river mile (B lies above A).
    river_segment* side = seg("Side Reach");
    // B's degrees and minutes (46° 36' N, 118° 24' W) are 46.6, -118.4, the reach's upper end. A
    // is at its second point, lower down, so A comes first even though B was listed first.
    ASSERT_NE(side->tributaries, nullptr);
    EXPECT_EQ(side->tributaries->name, "A");
    ASSERT_NE(side->tributaries->seg_next, nullptr);
    EXPECT_EQ(side->tributaries->seg_next->name, "B");
    // Species names may hold several words: "Chinook 1" keeps its digit word as part of the name.
    EXPECT_EQ(num_specs, 2);
    EXPECT_EQ(spec_names[1], "Chinook 1");
}

TEST_F(RiverDesc, PointsAndNames)
{
    // One way of writing a point, and the latitude and longitude it must read as.
    struct Case {
        const char* latlon;
        float lat, lon;
    } cases[] = {
        {"46 30 N 119 30 W", 46.5f, -119.5f},
        {"46 30 0 S 119 E", -46.5f, 119.0f},
        {"46.5 -119.5", 46.5f, -119.5f},
        {"-46 30 -119 15 36", -46.5f, -119.26f},
        {"46 north 119 West", 46.0f, -119.0f},
        {"46 -119", 46.0f, -119.0f},
        {"-46.5 S 119.5 w", -46.5f, -119.5f},
    };
    // Each case reads its own one-reach river. The name "Little  Bend\tPool   # note" checks that
    // runs of blanks and tabs shrink to one blank and that a comment is dropped from a name. As a
    // worked case, "-46 30 -119 15 36" gives -(46 + 30/60) = -46.5 and -(119 + 15/60 + 36/3600) =
    // -119.26.
    for (const Case& c : cases) {
        // The reach's upper end half a degree north and east of its lower end.
        std::string text = std::string("river R\n reach Little  Bend\tPool   # note\n latlon ") + c.latlon +
                           "\n latlon " + std::to_string(c.lat + 0.5f) + " " + std::to_string(c.lon + 0.5f) +
                           " end\nend\n";
        // The upper point is written with std::to_string, which always gives six decimals. It
        // therefore never reads as whole degrees followed by minutes, which would pull the next
        // number into the latitude.
        ASSERT_EQ(read_text(text), 0) << c.latlon << err_;
        EXPECT_EQ(river_mouth->seg_name, "Little Bend Pool");
        EXPECT_FLOAT_EQ(river_mouth->first_point->lat, c.lat) << c.latlon;
        EXPECT_FLOAT_EQ(river_mouth->first_point->lon, c.lon) << c.latlon;
        // Called here because the fixture's TearDown runs only once, after all of this test's
        // reads.
        destroy_river_records();
    }
    // The name ends with its line.
    ASSERT_EQ(read_text("river R\n reach Pool\n latlon 1.0 1.0 latlon 2.0 2.0 end\nend\n"), 0);
    EXPECT_EQ(river_mouth->seg_name, "Pool");
    destroy_river_records();
    // Every word character stands in a name; "_" and blanks may mix.
    ASSERT_EQ(read_text("river R\n reach Harrow_x Pool.2/b+c-d~e\n latlon 1.0 1.0 latlon 2.0 2.0 end\nend\n"), 0)
        << err_;
    // Letters, digits, "_", ".", "/", "+", "-" and "~" all stay in the name exactly as written,
    // underscore included.
    EXPECT_EQ(river_mouth->seg_name, "Harrow_x Pool.2/b+c-d~e");
}

// One malformed river description, and what the reader must print to standard error for it.
struct FailCase {
    const char* name;
    std::string text;
    // "{PATH}" in this text is replaced by the temporary file's name before comparing.
    std::string err;  // before "file <path> line <n>"; the line follows
    // When 0 or more, the line "file <path> line <n>" is expected right after err.
    int line;         // -1: no "file ... line" message
};

// Reuses RiverDesc's read_text, path_, err_ and TearDown for each parameter, so every case starts
// from an empty river.
class RiverDescFailure : public RiverDesc, public ::testing::WithParamInterface<FailCase> {};

TEST_P(RiverDescFailure, ReportsOnStandardError)
{
    // Every case must fail the read with -1. The whole of standard error is compared, so extra
    // messages fail the case too.
    const FailCase& c = GetParam();
    EXPECT_EQ(read_text(c.text), -1);
    std::string want = c.err;
    // Replaces every "{PATH}" with the file name. The 6 is the length of "{PATH}", and searching
    // again from the start finds any later copies.
    for (size_t at; (at = want.find("{PATH}")) != std::string::npos;) want.replace(at, 6, path_);
    // Appends the place line that most failures print after their message. Cases with -1 either
    // print no place or give it inside err through {PATH}.
    if (c.line >= 0) want += "file " + path_ + " line " + std::to_string(c.line) + "\n";
    EXPECT_EQ(err_, want);
}

const std::string one_reach = "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119\n end\nend\n";

// The name generator uses each case's name as its test name, so names must be unique and hold only
// letters, digits and "_".
INSTANTIATE_TEST_SUITE_P(
    RiverDesc, RiverDescFailure,
    ::testing::Values(
        FailCase{"multi_way_fork",
                 std::string(two_rivers) + "river Third\n reach T\n  latlon 46.5 -119\n  latlon 46.6 -119.2\n end\nend\n",
                 "malformed river map: multi-way fork\n", 31},
        FailCase{"cannot_connect", one_reach + "river S\n reach T\n  latlon 45 -119\n  latlon 45.5 -119\n end\nend\n",
                 "can't connect river S\n", 12},
        FailCase{"joins_only_its_own_name",
                 one_reach + "river M\n reach T\n  latlon 46.5 -119\n  latlon 46.6 -119\n end\nend\n",
                 "can't connect river M\n", 12},
        FailCase{"species_after_river", one_reach + "species Coho\n",
                 "Error: species info must precede river description in configuration file!\n", 7},
        FailCase{"stock_after_river", one_reach + "stock Wild\n",
                 "Error: stock info must precede river description in configuration file!\n", 7},
        FailCase{"single_point", "river M\n reach R\n  latlon 46 -119\n end\nend\n",
                 "length 0 miles of seg R from its points: must be above 0 and at most 4500 miles\n", 4},
        FailCase{"no_east_west_extent", "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119\n end\nend\n",
                 "river map missing or malformed\n", -1},
        FailCase{"empty_file", "# nothing\n", "river map missing or malformed\n", -1},
        FailCase{"unknown_top_keyword", one_reach + "rivers X\n", "unrecognized keyword \"rivers\"\n", 7},
        FailCase{"unknown_reach_keyword", "river M\n reach R\n  Width 5\n", "unrecognized keyword \"Width\"\n", 3},
        FailCase{"unknown_dam_keyword", "river M\n dam D\n  latlon 1.0 1.0\n  gates 5\n",
                 "unrecognized keyword \"gates\"\n", 4},
        FailCase{"unknown_river_keyword", "river M\n flow 5\n", "unrecognized keyword \"flow\"\n", 2},
        FailCase{"reach_without_point", "river M\n reach R\n  width 5\n end\n", "missing lat/lon info, seg R\n", 4},
        FailCase{"dam_without_point", "river M\n dam D\n end\n", "missing lat/lon info, seg D\n", 3},
        FailCase{"site_without_point", one_reach + "release_site S\n river_mile 2\nend\n", "missing lat/lon info\n", 9},
        FailCase{"site_unknown_keyword", one_reach + "tributary S\n lat 2\n", "unrecognized keyword \"lat\"\n", 8},
        FailCase{"river_without_segments", "river M\n flow_max 5\nend\n", "no segs in river def??\n", 3},
        // A file that ends inside a block: which block, begun where; the
        // place after it is where the file ended.
        FailCase{"eof_inside_river", "river M\n reach R\n  latlon 1.0 1.0\n  latlon 1.5 1.0\n end\n",
                 "unexpected end of file: river {M} of line 1 is not closed by \"end\"\n", 5},
        FailCase{"eof_after_name", "river M", "unexpected end of file: river {M} of line 1 is not closed by \"end\"\n", 1},
        FailCase{"eof_inside_reach", "river M\n reach Clear Reach\n  latlon 1.0 1.0\n",
                 "unexpected end of file: reach {Clear Reach} of line 2 is not closed by \"end\"\n", 3},
        FailCase{"eof_after_abbrev", "river M\n reach R\n  abbrev\n",
                 "unexpected end of file: reach {R} of line 2 is not closed by \"end\"\n", 3},
        FailCase{"eof_inside_dam", "river M\n dam D\n  latlon 1.0 1.0\n  spill_side left\n\n",
                 "unexpected end of file: dam {D} of line 2 is not closed by \"end\"\n", 5},
        FailCase{"eof_inside_release_site", one_reach + "release_site Clear Hatchery\n latlon 46 -119\n",
                 "unexpected end of file: release_site {Clear Hatchery} of line 7 is not closed by \"end\"\n", 8},
        FailCase{"eof_inside_tributary", one_reach + "tributary Small Brook\n",
                 "unexpected end of file: tributary {Small Brook} of line 7 is not closed by \"end\"\n", 7},
        FailCase{"eof_before_a_name", one_reach + "release_site\n",
                 "unexpected end of file: release_site without a name\n", 7},
        // A value that does not read: the message and its place both on
        // standard error.
        FailCase{"bad_degrees", "river M\n reach R\n  latlon x 5\n end\nend\n",
                 "looking for a floating point number, found {x}\n", 3},
        FailCase{"bad_value", "river M\n reach R\n  width wide\n",
                 "looking for a floating point number, found {wide}\n", 3},
        FailCase{"value_missing_at_the_end", "river M\n flow_max", "unexpected end of file\n", 2},
        FailCase{"river_mile_beyond_any_float", one_reach + "release_site S\n river_mile " + std::string(60, '9') + "\n",
                 "number {" + std::string(60, '9') + "} out of range\n", 8},
        FailCase{"zero_byte", [] {
                     // The embedded zero byte sits in the third line, inside a latlon.
                     static const char text[] = "river M\n reach R\n  latlon\0 1 2\n";
                     // sizeof counts the array's terminating zero, so 1 is taken off. Building
                     // from pointer and length keeps the embedded zero, where constructing from
                     // the pointer alone would stop at it.
                     return std::string(text, sizeof text - 1);
                 }(),
                 "file is not text (a zero byte): reading stopped\nfile {PATH} line 3\n", -1},
        // Nor is it the end of the file where a value is due.
        FailCase{"zero_byte_where_a_value_is_due", std::string("river M\n flow_max\n\0 5\n", 22),
                 "file is not text (a zero byte): reading stopped\nfile {PATH} line 3\n", -1},
        // A zero byte after a whole river still ends the reading short of
        // the end of the file.
        FailCase{"zero_byte_after_a_river", one_reach + std::string("\0\n", 2),
                 "file is not text (a zero byte): reading stopped\nfile {PATH} line 7\n", -1},
        FailCase{"not_a_hemisphere", "river M\n reach R\n  latlon 46 Nowhere 119 W\n end\nend\n",
                 "latlon 46: the longitude is missing (found {Nowhere})\n", 3},
        // Whole degrees of both coordinates read as a latitude in degrees
        // and minutes: the longitude is missing, said at the point's line.
        FailCase{"whole_degrees_before_the_next_point",
                 "river M\n reach R\n  latlon 45 7\n  latlon 46 8\n end\nend\n",
                 "latlon 45 7: the longitude is missing (found {latlon}); a whole number after the degrees is "
                 "read as minutes, so 45 7 is a latitude in degrees and minutes: whole degrees are written "
                 "45.0 7.0\n", 3},
        FailCase{"whole_degrees_south_and_east", "river M\n dam D\n  latlon -33 151\n end\nend\n",
                 "latlon -33 151: the longitude is missing (found {end}); a whole number after the degrees is "
                 "read as minutes, so -33 151 is a latitude in degrees and minutes: whole degrees are written "
                 "-33.0 151.0\n", 3},
        FailCase{"degrees_minutes_and_seconds_without_longitude",
                 "river M\n reach R\n  latlon 45 7 30\n end\nend\n",
                 "latlon 45 7 30: the longitude is missing (found {end}); a whole number after the degrees is "
                 "read as minutes, so 45 7 30 is a latitude in degrees and minutes\n", 3},
        FailCase{"longitude_missing_at_the_end", "river M\n reach R\n  latlon 45.5 N",
                 "latlon 45.5 N: the longitude is missing (the file ends)\n", 3},
        FailCase{"too_many_species",
                 [] {
                     // Builds a description with one species more than the limit given in the
                     // expected message.
                     std::string t;
                     // 65 species lines, S0 to S64, one per line.
                     for (int i = 0; i < 65; ++i) t += "species S" + std::to_string(i) + "\n";
                     return t + one_reach;
                 }(),
                 "Error: more than 64 species in the river description!\n", 66},
        FailCase{"coordinate_beyond_any_float",
                 "river M\n reach R\n  latlon 46 " + std::string(100, '9') + " N 119 W\n end\nend\n",
                 "coordinate out of range\n", 3},
        FailCase{"unlinked_tributary", one_reach + "tributary T\n latlon 1.0 1.0\nend\n", "unable to link tributary T\n", -1},
        // Values no river has, each named with the line that holds it.
        FailCase{"latitude_91", "river M\n reach R\n  latlon 91 -119\n  latlon 46.5 -119.5\n end\nend\n",
                 "latitude 91 outside -90 to 90 degrees\n", 3},
        FailCase{"latitude_past_the_south_pole", "river M\n reach R\n  latlon 89 60 1 S 119 W\n end\nend\n",
                 "latitude -90.000275 outside -90 to 90 degrees\n", 3},
        FailCase{"latitude_beyond_int", "river M\n reach R\n  latlon 46 -119\n  latlon 2147483648 -119\n end\nend\n",
                 "latitude 2147483600 outside -90 to 90 degrees\n", 4},
        FailCase{"longitude_at_the_end_of_its_line",
                 "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -180.5\n end\nend\n",
                 "longitude -180.5 outside -180 to 180 degrees\n", 4},
        FailCase{"release_site_latitude", one_reach + "release_site S\n latlon 100000 -119\nend\n",
                 "latitude 100000 outside -90 to 90 degrees\n", 8},
        FailCase{"dam_longitude", "river M\n dam D\n  latlon 46.0 181.0 E\n end\nend\n",
                 "longitude 181 outside -180 to 180 degrees\n", 3},
        FailCase{"width_beyond_int", "river M\n reach R\n  latlon 46 -119\n  width 2147483647\n end\nend\n",
                 "width 2147483600 for seg R: must be above 0 and at most 100000 ft\n", 4},
        FailCase{"width_of_twenty_digits", "river M\n reach R\n  width 99999999999999999999\n",
                 "width 1e+20 for seg R: must be above 0 and at most 100000 ft\n", 3},
        FailCase{"width_0", "river M\n reach R\n  width 0\n",
                 "width 0 for seg R: must be above 0 and at most 100000 ft\n", 3},
        FailCase{"depth_negative", "river M\n reach R\n  depth -5\n",
                 "depth -5 for seg R: must be above 0 and at most 2000 ft\n", 3},
        FailCase{"upper_depth_too_deep", "river M\n reach R\n  upper_depth 2000.5\n",
                 "upper_depth 2000.5 for seg R: must be 0 or more and at most 2000 ft\n", 3},
        FailCase{"upper_depth_negative", "river M\n reach R\n  upper_depth -0.5\n",
                 "upper_depth -0.5 for seg R: must be 0 or more and at most 2000 ft\n", 3},
        FailCase{"lower_depth_0", "river M\n reach R\n  lower_depth 0\n",
                 "lower_depth 0 for seg R: must be above 0 and at most 2000 ft\n", 3},
        FailCase{"volume_0", "river M\n reach R\n  volume 0\n",
                 "volume 0 for seg R: must be above 0 and at most 4.752e+15 cubic ft\n", 3},
        FailCase{"surface_area_too_large", "river M\n reach R\n  surface_area 10000000000000\n",
                 "surface_area 10000000000000 for seg R: must be above 0 and at most 2376000000000 square ft\n", 3},
        FailCase{"spillway_width_negative", "river M\n dam D\n  spillway_width -1\n",
                 "spillway_width -1 for seg D: must be 0 (the standard value) or more and at most 100000 ft\n", 3},
        FailCase{"forebay_depth_too_deep", "river M\n dam D\n  forebay_depth 2500\n",
                 "forebay_depth 2500 for seg D: must be 0 (the standard value) or more and at most 2000 ft\n", 3},
        FailCase{"basin_length_too_long", "river M\n dam D\n  basin_length 1000000\n",
                 "basin_length 1000000 for seg D: must be 0 (the standard value) or more and at most 100000 ft\n", 3},
        FailCase{"powerhouse_capacity_negative", "river M\n dam D\n  powerhouse_capacity -2147483649\n",
                 "powerhouse_capacity -2147483600 for seg D: must be 0 (the standard value) or more and at most 10000 kcfs\n", 3},
        FailCase{"second_powerhouse_too_large", "river M\n dam D\n  powerhouse_2_capacity 20000\n",
                 "powerhouse_2_capacity 20000 for seg D: must be 0 (the standard value) or more and at most 10000 kcfs\n", 3},
        FailCase{"gate_flow_negative", "river M\n dam D\n  pergate -18\n",
                 "pergate -18 for seg D: must be 0 (the standard value) or more and at most 10000 kcfs\n", 3},
        FailCase{"gates_beyond_count", "river M\n dam D\n  ngates 99999999999999999999\n",
                 "ngates 1e+20 for seg D: must be 0 (the standard value) or more and at most 10000 gates\n", 3},
        // Flows and basins: what a data file written from the river holds
        // (losses down to minus the minimum flow, loss limits of plus and
        // minus the maximum flow, full basins) must read back.
        FailCase{"river_flow_min_above_any_flow", "river M\n flow_min 10500\n",
                 "flow_min 10500 for river M: must be 0 or more and at most 10000 kcfs\n", 2},
        FailCase{"river_flow_max_negative", "river M\n flow_max -1\n",
                 "flow_max -1 for river M: must be 0 or more and at most 10000 kcfs\n", 2},
        FailCase{"flow_max_summed_below_a_confluence",
                 "river Main\n flow_max 6000\n reach Low\n  latlon 46 -119\n  latlon 46.5 -119\n end\nend\n"
                 "river Side\n flow_max 4000.5\n reach S\n  latlon 46.5 -119\n  latlon 46.5 -118.5\n end\nend\n",
                 "flow_max 10000.5 kcfs of the rivers above seg Low: must be at most 10000 kcfs\n", 14},
        FailCase{"flow_min_summed_below_a_confluence",
                 "river Main\n flow_min 6000\n reach Low\n  latlon 46 -119\n  latlon 46.5 -119\n end\nend\n"
                 "river Side\n flow_min 4001\n reach S\n  latlon 46.5 -119\n  latlon 46.5 -118.5\n end\nend\n",
                 "flow_min 10001 kcfs of the rivers above seg Low: must be at most 10000 kcfs\n", 14},
        FailCase{"storage_basin_above_any_volume", "river M\n dam D\n  storage_basin 0 2000000\n",
                 "storage_basin 0 2000000 for seg D: must be a minimum of 0 or more and a maximum not below it "
                 "and at most 1000000 kaf\n", 3},
        FailCase{"storage_basin_minimum_above_maximum", "river M\n dam D\n  storage_basin 600\n   500\n",
                 "storage_basin 600 500 for seg D: must be a minimum of 0 or more and a maximum not below it "
                 "and at most 1000000 kaf\n", 3},
        FailCase{"storage_basin_negative", "river M\n dam D\n  storage_basin -1 500\n",
                 "storage_basin -1 500 for seg D: must be a minimum of 0 or more and a maximum not below it "
                 "and at most 1000000 kaf\n", 3},
        // Elevations: a depth is the difference of two of them.
        FailCase{"floor_below_any_ocean",
                 "river M\n dam D\n  floor_elevation -34" + std::string(37, '0') + "\n",
                 "floor_elevation -3.4e+38 for seg D: must be from -50000 to 50000 ft\n", 3},
        FailCase{"forebay_above_any_mountain", "river M\n dam D\n  forebay_elevation 340000000000000000000\n",
                 "forebay_elevation 3.4e+20 for seg D: must be from -50000 to 50000 ft\n", 3},
        FailCase{"head_beyond_any_elevation", "river M\n dam D\n  full_pool_head -50001\n",
                 "full_pool_head -50001 for seg D: must be from -50000 to 50000 ft\n", 3},
        // A dam's forebay stands above its floor, and not below its
        // tailrace, at full pool: else it has no head in any slice.
        FailCase{"forebay_below_the_floor",
                 "river M\n dam D\n  latlon 46 -119\n  floor_elevation 365\n  forebay_elevation 0.0000001\n"
                 "  tailrace_elevation 383\n end\nend\n",
                 "forebay_elevation 1e-07 for seg D: must be above floor_elevation 365 ft\n", 5},
        FailCase{"forebay_at_the_floor",
                 "river M\n dam D\n  latlon 46 -119\n  forebay_elevation 200\n  floor_elevation 200\n end\nend\n",
                 "forebay_elevation 200 for seg D: must be above floor_elevation 200 ft\n", 4},
        FailCase{"tailrace_above_the_forebay",
                 "river M\n dam D\n  latlon 46 -119\n  floor_elevation 100\n  forebay_elevation 150\n"
                 "  tailrace_elevation\n   150.5\n end\nend\n",
                 "tailrace_elevation 150.5 for seg D: must not lie above the forebay at 150 ft\n", 7},
        FailCase{"tailrace_above_a_standard_forebay",
                 "river M\n dam D\n  latlon 46 -119\n  floor_elevation 10\n  tailrace_elevation 130\n end\nend\n",
                 "tailrace_elevation 130 for seg D: must not lie above the forebay at 122 ft\n", 5},
        FailCase{"head_below_0",
                 "river M\n dam D\n  latlon 46 -119\n  full_pool_head -5\n  forebay_depth 50\n end\nend\n",
                 "full_pool_head -5 for seg D: must be 0 (the standard value) or more\n", 4},
        FailCase{"forebay_shallower_than_a_free_tailrace",
                 "river M\n dam D\n  latlon 46 -119\n  floor_elevation 100\n  forebay_elevation 100.5\n"
                 "  tailrace_elevation 90\n end\nend\n",
                 "forebay_elevation 100.5 for seg D: the forebay must be at least 1 ft deep over a tailrace "
                 "at or below the floor\n", 5},
        FailCase{"forebay_depth_shallower_than_a_free_tailrace",
                 "river M\n dam D\n  latlon 46 -119\n  forebay_depth 0.5\n  full_pool_head 3\n end\nend\n",
                 "forebay_depth 0.5 for seg D: the forebay must be at least 1 ft deep over a tailrace "
                 "at or below the floor\n", 4},
        // A tailrace at the floor has no depth: the game runs it free, 1 ft
        // deep, above this forebay.
        FailCase{"forebay_shallower_than_a_tailrace_at_the_floor",
                 "river M\n dam D\n  latlon 46 -119\n  floor_elevation 365\n  forebay_elevation 365.5\n"
                 "  tailrace_elevation 365\n  bypass_elevation 365.2\n end\nend\n",
                 "forebay_elevation 365.5 for seg D: the forebay must be at least 1 ft deep over a tailrace "
                 "at or below the floor\n", 5},
        // The bypass entrance lies in the forebay at full pool, or it never
        // takes a fish.
        FailCase{"bypass_above_the_forebay",
                 "river M\n dam D\n  latlon 46 -119\n  floor_elevation 100\n  forebay_elevation 150\n"
                 "  bypass_elevation 150.5\n end\nend\n",
                 "bypass_elevation 150.5 for seg D: must not lie above the forebay at 150 ft\n", 6},
        FailCase{"bypass_above_a_standard_forebay",
                 "river M\n dam D\n  bypass_elevation 123\n  latlon 46 -119\n  floor_elevation 10\n end\nend\n",
                 "bypass_elevation 123 for seg D: must not lie above the forebay at 122 ft\n", 3},
        // A river's least water is not more than the most it carries.
        FailCase{"flow_max_below_flow_min",
                 "river Clear River\n flow_max 5\n flow_min 10\n reach R\n  latlon 46 -119\n  latlon 46.5 -119\n"
                 " end\nend\n",
                 "flow_max 5 for river Clear River: must not be below its flow_min 10 kcfs\n", 3},
        FailCase{"flow_min_above_flow_max_given_after_it",
                 "river M\n flow_min 10\n reach R\n  latlon 46 -119\n  latlon 46.5 -119\n end\n flow_max 9.5\nend\n",
                 "flow_max 9.5 for river M: must not be below its flow_min 10 kcfs\n", 7},
        // Minutes and seconds are below 60, said with the coordinate.
        FailCase{"latitude_of_75_minutes", "river M\n reach R\n  latlon 40 75 0 N 120 0 0 W\n end\nend\n",
                 "latitude 40 75 0 N: minutes 75 must be below 60\n", 3},
        FailCase{"longitude_of_60_seconds",
                 "river M\n reach R\n  latlon 46 -119\n  latlon 40 0 0 N\n   120 5 60 W\n end\nend\n",
                 "longitude 120 5 60 W: seconds 60 must be below 60\n", 5},
        // Minutes and seconds are unsigned whole numbers: one that is not
        // ends its coordinate, and what follows is said as its fault, not
        // as a keyword.
        FailCase{"latitude_of_fractional_minutes", "river M\n reach R\n  latlon 45 5.5 0 N 120 0 0 W\n end\nend\n",
                 "latitude 45 5.5 0 N: minutes 5.5 must be an unsigned whole number\n", 3},
        FailCase{"latitude_of_negative_minutes", "river M\n reach R\n  latlon 45 -5 0 N 120 0 0 W\n end\nend\n",
                 "latitude 45 -5 0 N: minutes -5 must be an unsigned whole number\n", 3},
        FailCase{"latitude_of_fractional_seconds", "river M\n reach R\n  latlon 45 5 30.5 N 120 0 0 W\n end\nend\n",
                 "latitude 45 5 30.5 N: seconds 30.5 must be an unsigned whole number\n", 3},
        FailCase{"longitude_of_fractional_minutes",
                 "river M\n reach R\n  latlon 46 -119\n  latlon 45 N\n   120 5.5 W\n end\nend\n",
                 "longitude 120 5.5: minutes 5.5 must be an unsigned whole number\n", 5},
        FailCase{"latitude_of_a_number_after_its_seconds",
                 "river M\n reach R\n  latlon 45 5 30 1.5 N 120 0 0 W\n end\nend\n",
                 "latitude 45 5 30 1.5 N: 1.5 follows the seconds, the last number of a coordinate\n", 3},
        // Names a data file cannot give back: a character it reads as its
        // own syntax, a word too long, and a name another of its kind
        // already gives (data files tell neither case nor "_" from a blank).
        FailCase{"name_with_a_comma", "river M\n dam Harrow, Dam\n end\n",
                 "dam name {Harrow , Dam}: \",\" cannot stand in a name, which data files write as one word of "
                 "letters, digits, blanks and . / _ + - ~\n", 2},
        FailCase{"name_with_parentheses", "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119\n end\n"
                 " dam Harrow (old) Dam\n end\n",
                 "dam name {Harrow ( old ) Dam}: \"(\" cannot stand in a name, which data files write as one "
                 "word of letters, digits, blanks and . / _ + - ~\n", 6},
        FailCase{"name_with_an_equals_sign", "river M\n reach Harrow=Pool\n end\n",
                 "reach name {Harrow = Pool}: \"=\" cannot stand in a name, which data files write as one word "
                 "of letters, digits, blanks and . / _ + - ~\n", 2},
        FailCase{"name_with_a_quote", "species Chinook\"1\n" + one_reach,
                 "species name {Chinook \" 1}: \"\"\" cannot stand in a name, which data files write as one "
                 "word of letters, digits, blanks and . / _ + - ~\n", 1},
        FailCase{"site_name_with_a_semicolon", one_reach + "release_site Harrow;Landing\nend\n",
                 "release site name {Harrow ; Landing}: \";\" cannot stand in a name, which data files write "
                 "as one word of letters, digits, blanks and . / _ + - ~\n", 7},
        FailCase{"stock_name_with_a_colon", "stock Wild:Run\n" + one_reach,
                 "stock name {Wild : Run}: \":\" cannot stand in a name, which data files write as one word "
                 "of letters, digits, blanks and . / _ + - ~\n", 1},
        FailCase{"headwater_name_longer_than_a_word",
                 "river " + std::string(125, 'M') + "\n reach R\n  latlon 46 -119\n  latlon 46.5 -119\n end\nend\n",
                 "headwater name {" + std::string(125, 'M') + " Headwater}: longer than 128 characters, which "
                 "data files cannot name\n", 1},
        FailCase{"dams_named_alike_but_for_case",
                 "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119\n end\n dam Harrow Dam\n"
                 "  latlon 46.5 -119\n end\n reach S\n  latlon 46.5 -119\n  latlon 47 -119\n end\n"
                 " dam HARROW DAM\n end\n",
                 "dam name {HARROW DAM}: data files, which tell neither case nor _ from a blank, would take it "
                 "for dam {Harrow Dam} of line 6\n", 13},
        FailCase{"reaches_named_alike_but_for_an_underscore",
                 "river M\n reach Harrow_Pool\n  latlon 46 -119\n  latlon 46.5 -119\n end\n"
                 " reach harrow pool\n end\n",
                 "reach name {harrow pool}: data files, which tell neither case nor _ from a blank, would take "
                 "it for reach {Harrow_Pool} of line 2\n", 6},
        FailCase{"dam_named_as_another_dams_second_powerhouse",
                 "river M\n dam D\n  latlon 46 -119\n  powerhouse_2_capacity 50\n end\n dam D 2\n end\n",
                 "dam name {D 2}: data files, which tell neither case nor _ from a blank, would take it for "
                 "dam {D 2} of line 4\n", 6},
        FailCase{"rivers_named_alike_but_for_case", one_reach + "river m\n reach T\n  latlon 46.5 -119\n"
                 "  latlon 46.6 -119\n end\nend\n",
                 "headwater name {m Headwater}: data files, which tell neither case nor _ from a blank, would "
                 "take it for headwater {M Headwater} of line 1\n", 7},
        FailCase{"species_named_alike_but_for_case", "species Coho\nspecies COHO\n" + one_reach,
                 "species name {COHO}: data files, which tell neither case nor _ from a blank, would take it "
                 "for species {Coho} of line 1\n", 2},
        FailCase{"stocks_named_alike_but_for_an_underscore", "stock Wild Run\nstock wild_run\n" + one_reach,
                 "stock name {wild_run}: data files, which tell neither case nor _ from a blank, would take it "
                 "for stock {Wild Run} of line 1\n", 2},
        // A release's stock "Generic" (any case) is its species' own stock:
        // no stock of the river can have that name.
        FailCase{"stock_named_as_the_species_own", "stock Generic\n" + one_reach,
                 "stock name {Generic}: data files, which tell neither case nor _ from a blank, would take it "
                 "for the species' own stock {Generic}\n", 1},
        FailCase{"stock_named_as_the_species_own_in_lower_case", "stock Tarn Wild\nstock generic\n" + one_reach,
                 "stock name {generic}: data files, which tell neither case nor _ from a blank, would take it "
                 "for the species' own stock {Generic}\n", 2},
        FailCase{"stock_named_as_the_species_own_in_capitals", "stock GENERIC\n" + one_reach,
                 "stock name {GENERIC}: data files, which tell neither case nor _ from a blank, would take it "
                 "for the species' own stock {Generic}\n", 1},
        FailCase{"sites_named_alike_but_for_case",
                 one_reach + "release_site Landing\n latlon 46 -119\nend\nrelease_site LANDING\nend\n",
                 "release site name {LANDING}: data files, which tell neither case nor _ from a blank, would "
                 "take it for release site {Landing} of line 7\n", 10},
        // A bank's slope from the vertical: 90 degrees is no bank.
        FailCase{"slope_91", "river M\n reach Clear Reach\n  latlon 45.0 -120.0\n  slope 91\n",
                 "slope 91 for seg Clear Reach: must be 0 or more and below 90 degrees\n", 4},
        FailCase{"slope_90", "river M\n reach R\n  slope 90\n",
                 "slope 90 for seg R: must be 0 or more and below 90 degrees\n", 3},
        FailCase{"slope_negative", "river M\n reach R\n  slope -0.5\n",
                 "slope -0.5 for seg R: must be 0 or more and below 90 degrees\n", 3},
        // A storage basin draws on the headwater right above its dam.
        FailCase{"storage_basin_below_a_reach",
                 "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119\n end\n dam Fern Dam\n"
                 "  latlon 46.5 -119\n  storage_basin 0 500\n end\n reach Fern Pool\n  latlon 46.5 -119\n"
                 "  latlon 47 -119\n end\nend\n",
                 "storage_basin for seg Fern Dam: a storage basin needs its dam right below its river's "
                 "headwater, as the last segment of the river, but reach {Fern Pool} lies above it\n", 8},
        FailCase{"storage_basin_below_a_dam",
                 "river M\n dam D\n  latlon 46 -119\n  storage_basin\n 0 500\n end\n dam E\n end\nend\n",
                 "storage_basin for seg D: a storage basin needs its dam right below its river's headwater, as "
                 "the last segment of the river, but dam {E} lies above it\n", 4},
        // A dam stands on a reach, never right on top of another dam.
        FailCase{"dam_right_above_a_dam",
                 "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119\n end\n dam Fern Dam\n"
                 "  latlon 46.5 -119\n end\n dam Gorse Dam\n  latlon 46.5 -119\n end\nend\n",
                 "dam {Gorse Dam}: a dam needs a reach right below it, but dam {Fern Dam} lies there\n", 9},
        // Numbers as they are written: a value just past a bound is never
        // printed as the bound, nor a bound in an exponent.
        FailCase{"flow_max_just_above_its_bound", "river M\n flow_max 10000.001\n",
                 "flow_max 10000.001 for river M: must be 0 or more and at most 10000 kcfs\n", 2},
        FailCase{"lower_elev_beyond_any_elevation", "river M\n reach R\n  lower_elev 60000\n",
                 "lower_elev 60000 for seg R: must be from -50000 to 50000 ft\n", 3},
        FailCase{"reach_longer_than_any_river", "river M\n reach R\n  latlon 0.0 0.0\n  latlon 0.0 70.0\n end\nend\n",
                 "length 4833.276 miles of seg R from its points: must be above 0 and at most 4500 miles\n", 5},
        FailCase{"reach_of_coinciding_points", "river M\n reach R\n  latlon 46 -119\n  latlon 46 -119\n end\nend\n",
                 "length 0 miles of seg R from its points: must be above 0 and at most 4500 miles\n", 5}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

// The limits themselves are still a river, and a dam's 0 stands for the
// model's standard value.
TEST_F(RiverDesc, GeometryAtItsLimitsIsAccepted)
{
    // Descriptions at the edges of every accepted range. Each must read with return 0 and with
    // nothing at all on standard error.
    const char* const cases[] = {
        "river M\n reach R\n  latlon 90.0 180.0\n  latlon 89.5 179.5\n  width 100000\n  depth 2000\n end\nend\n",
        "river M\n reach R\n  latlon -90.0 -180.0\n  latlon -89.5 -179.5\n  upper_depth 0.01\n"
        "  lower_depth 2000\n end\nend\n",
        "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n  volume 1000000000\n"
        "  surface_area 10000000\n end\n"
        " dam D\n  latlon 46.5 -119.5\n  spillway_width 0\n  gate_width 0\n  basin_length 0\n"
        "  forebay_depth 0\n end\nend\n",
        "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n end\n"
        " dam D\n  latlon 46.5 -119.5\n  powerhouse_capacity 10000\n  powerhouse_2_capacity 0\n"
        "  pergate 0\n  ngates 10000\n end\nend\n",
        // Elevations at their limits.
        "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n  lower_elev -50000\n end\n"
        " dam D\n  latlon 46.5 -119.5\n  floor_elevation -50000\n  forebay_elevation 50000\n"
        "  tailrace_elevation 0\n  bypass_elevation -50000\n  full_pool_head 50000\n end\nend\n",
        // A dam at the edge of what holds water: no head at full pool, a
        // forebay 1 ft deep over a tailrace below the floor and over one at
        // the floor, the standard depth and head over a floor below the sea.
        "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n end\n"
        " dam D\n  latlon 46.5 -119.5\n  floor_elevation 100\n  forebay_elevation 150\n"
        "  tailrace_elevation 150\n end\n reach P\n  latlon 46.5 -119.5\n  latlon 46.6 -119.5\n end\n"
        " dam E\n  latlon 46.6 -119.5\n  floor_elevation 100\n  forebay_elevation 101\n"
        "  tailrace_elevation 90\n end\n reach Q\n  latlon 46.6 -119.5\n  latlon 46.7 -119.5\n end\n"
        " dam F\n  latlon 46.7 -119.5\n  floor_elevation -40\n  full_pool_head 0\n end\n"
        " reach S\n  latlon 46.7 -119.5\n  latlon 46.8 -119.5\n end\n"
        " dam G\n  latlon 46.8 -119.5\n  floor_elevation 365\n  forebay_elevation 366\n"
        "  tailrace_elevation 365\n end\nend\n",
        // A reach narrowing to nothing at its upper end.
        "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n  upper_depth 0\n  lower_depth 0.01\n"
        " end\nend\n",
        // Bank slopes at their limits, and a longitude on the line after
        // its latitude.
        "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n  slope 0\n end\n"
        " reach S\n  latlon 46.5 -119.5\n  latlon 46.5\n   -119.0\n  latlon 47 -119.5\n  slope 89.99\n end\nend\n",
        // The largest flows, summed over two rivers, a river's least water
        // as much as its most, and the largest basin.
        "river M\n flow_max 6000\n flow_min 6000\n reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n end\n"
        " dam D\n  latlon 46.5 -119.5\n  storage_basin 0 1000000\n end\nend\n"
        "river S\n flow_max 4000\n flow_min 4000\n reach T\n  latlon 46.5 -119.5\n  latlon 46.6 -119.5\n"
        " end\nend\n",
        // A bypass at full pool, and at the floor of a dam whose floor lies
        // far below the sea (the model takes it, with a warning when the
        // run is prepared).
        "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n end\n"
        " dam D\n  latlon 46.5 -119.5\n  floor_elevation 100\n  forebay_elevation 150\n"
        "  bypass_elevation 150\n end\n reach P\n  latlon 46.5 -119.5\n  latlon 46.6 -119.5\n end\n"
        " dam E\n  latlon 46.6 -119.5\n  floor_elevation -60\n  bypass_elevation -60\n end\nend\n",
        // The most minutes and seconds.
        "river M\n reach R\n  latlon 45 59 59 N 120 59 59 W\n  latlon 46.5 -119.5\n end\nend\n",
    };
    // Each text is read into an empty river: the records are destroyed after every case, because
    // TearDown runs only at the end of the test.
    for (const char* text : cases) {
        // The text itself and any message are printed on failure, so a rejected limit shows which
        // case it was.
        EXPECT_EQ(read_text(text), 0) << text << err_;
        EXPECT_EQ(err_, "") << text;
        destroy_river_records();
    }
}

// A file that cannot be read: its name and the system's reason, on
// standard error.
TEST_F(RiverDesc, UnreadableFileIsReportedWithItsReason)
{
    // The names carry the process id, like read_text's files, so parallel runs do not collide.
    const std::string dir = ::testing::TempDir() + "river_dir_" + std::to_string(getpid());
    const std::string fifo = ::testing::TempDir() + "river_fifo_" + std::to_string(getpid());
    // A directory and a FIFO exist at their names but are not regular files. Each is expected to
    // give its own message instead of "not found".
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The current folder is the first place the reader searches, and expected messages name it.
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    locate_image("quelp_no_such_program"); // its own folder then not known, unless the system says it
    // Text before the last "/" of the program's path. When program_file is empty, rfind gives npos
    // and substr then yields the empty string, so program_dir is only used when program_known is
    // true.
    const std::string program_dir = std::string(program_file()).substr(0, std::string(program_file()).rfind('/'));
    const bool program_known = program_file()[0] != '\0';
    // The end of a not-found message differs depending on whether the folder of the running
    // program is known.
    const std::string beside = program_known ? " and {" + program_dir + "}" : " (the program's own folder is not known)";
    // Links in the temporary folder: to nothing, and to themselves.
    std::string temp = ::testing::TempDir();
    // TempDir may end with "/", and the expected "looked in {...}" names the folder without it. At
    // least one character is kept, so a root "/" stays as it is.
    while (temp.size() > 1 && temp.back() == '/')
        temp.pop_back();
    // Link to a relative target, which resolves against the link's own folder, where no
    // nowhere.desc exists.
    const std::string dangling = temp + "/river_dangling_" + std::to_string(getpid()) + ".desc";
    const std::string loop = temp + "/river_loop_" + std::to_string(getpid()) + ".desc";
    ASSERT_EQ(symlink("nowhere.desc", dangling.c_str()), 0);
    // A link naming itself, so following it fails with "Too many levels of symbolic links".
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const struct {
        std::string path, err;
        // Empty means no look-up fails with EIO in this case.
        std::string io_error = ""; // the name whose look fails with EIO
    } cases[] = {
        // Where it was looked for is said.
        {"no_such_river_file.desc", "Can't find accessible river description file no_such_river_file.desc: "
                                    "No such file or directory; looked in {" + std::string(here) + "}" + beside + "\n"},
        {dir, dir + ": Is a directory\n"},
        {fifo, fifo + ": a FIFO, not a regular file\n"},
        // An entry that cannot be looked at is not looked for beside the
        // program: its reason is said, not that there is none.
        {"eio_river.desc", "Can't find accessible river description file eio_river.desc: Input/output error; "
                           "looked in {" + std::string(here) + "}\n", "eio_river.desc"},
        // Not there, and the file beside the program cannot be looked at:
        // each look's reason.
        {"eio_beside.desc", "Can't find accessible river description file eio_beside.desc: " +
                                (program_known ? "No such file or directory in {" + std::string(here) +
                                                     "}; Input/output error in {" + program_dir + "}"
                                               : "No such file or directory; looked in {" + std::string(here) +
                                                     "}") + "\n",
         program_dir + "/eio_beside.desc"},
        // A link at the name is the file asked for: its reason, and only
        // the folder looked in.
        {dangling, "Can't find accessible river description file " + dangling +
                       ": No such file or directory; looked in {" + temp + "}\n"},
        {loop, "Can't find accessible river description file " + loop + ": Too many levels of symbolic links; "
                   "looked in {" + temp + "}\n"},
    };
    // Each case sets the failing name only around its own read and clears it afterwards, so lstat
    // calls elsewhere in the program see the real file system.
    for (const auto& c : cases) {
        failing_lookup = c.io_error;
        ::testing::internal::CaptureStderr();
        // Every unreadable case fails with -1 and prints its message.
        EXPECT_EQ(get_river_file(c.path.c_str()), -1) << c.path;
        // The whole standard error must match, including where the reader looked and each look's
        // reason.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
        failing_lookup.clear();
    }
    // Cleanup runs only if no ASSERT above ended the test, and the results are not checked.
    rmdir(dir.c_str());
    unlink(fifo.c_str());
    unlink(dangling.c_str());
    unlink(loop.c_str());
}

// With its upper end at no depth, the reach still has a cross-section and a
// velocity on every day, with and without a drawdown at its lower end.
TEST_F(RiverDesc, ReachOfNoUpperDepthHasFiniteWater)
{
    // The bottom reach R has an upper_depth of 0 and a lower_depth of 40. Dam D and reach Top
    // stand above it, and Top's depth of 20 is given as one value.
    ASSERT_EQ(read_text("river M\n flow_max 100\n flow_min 10\n"
                        " reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n  width 300\n  upper_depth 0\n"
                        "  lower_depth 40\n end\n"
                        " dam D\n  latlon 46.5 -119.5\n end\n"
                        " reach Top\n  latlon 46.5 -119.5\n  latlon 46.7 -119.5\n  depth 20\n  width 300\n end\n"
                        "end\n"),
              0)
        << err_;
    // Messages from both init_quelp and compute_all_flow are collected, so the handler stays
    // installed until after the flow computation.
    errors.clear();
    notify_handlers old = set_notify_handlers(notify_handlers{nullptr, nullptr, keep_errors, nullptr});
    init_quelp();
    // R is the first segment of the only river, so it is the mouth.
    reach_part& r = *river_mouth->reach;
    EXPECT_FLOAT_EQ(r.upper_depth, 0.0f);
    EXPECT_FLOAT_EQ(r.lower_depth, 40.0f);
    // From day 100 on, the elevation change is lowered by 10, giving the drawdown at the lower
    // end. Days before 100 stay as init_quelp left them, so both states are tested.
    for (int d = 100; d < 366; ++d) r.elevation_change[d] = -10.0f;
    // Every headwater flow is set to 50, inside the river's limits of 10 and 100 kcfs, so the
    // flows computed below stay within the river's bounds.
    for (river_segment* s = river_mouth; s != nullptr; s = s->next)
        if (s->seg_type == HEADWATER_SEG)
            for (float& f : s->headw->flow) f = 50.0f;
    // Returns a count of failures, which must be 0, together with no collected messages.
    const int failures = compute_all_flow();
    // The previous handlers are restored before any EXPECT, so they are back in place even when a
    // check fails.
    set_notify_handlers(old);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(errors, std::vector<std::string>{});
    // A few slots of the velocity and volume arrays, from the first up to 731, checked on both
    // sides of 200.
    for (int h : {0, 199, 200, 731}) {
        EXPECT_TRUE(std::isfinite(r.velocity[h]) && r.velocity[h] > 0.0f) << h << " " << r.velocity[h];
        EXPECT_TRUE(std::isfinite(r.reach_volume[h]) && r.reach_volume[h] > 0.0f) << h;
    }
    // A finite, positive travel time shows that no slot divided by a zero cross-section.
    EXPECT_TRUE(std::isfinite(r.water_travel_time) && r.water_travel_time > 0.0f);
}

TEST(GcDist, FlatEarthMiles)
{
    // Half a degree of latitude along one meridian: 0.5 × 69.0468 = 34.5234 miles.
    EXPECT_NEAR(gc_dist(46, -119, 46.5, -119), 34.5234, 1e-9);
    // One degree of longitude on the equator gives the full 69.0468 miles per degree.
    EXPECT_NEAR(gc_dist(0, 0, 0, 1), 69.0468, 1e-6);
    // At 60° the cosine is 0.5, so one degree of longitude gives 34.5234 miles. That is the same
    // as half a degree of latitude, which shows the east-west step is scaled by the cosine of the
    // latitude.
    EXPECT_NEAR(gc_dist(60, 0, 60, 1), 69.0468 * std::cos(60 * 3.14159265 / 180), 1e-9);
}

} // namespace
