/*
 * Writes river description and data files into an existing folder for large or long test runs.
 * write_generated_river builds a main stem of 22 reaches and 20 dams running north, and a side
 * river of 11 reaches and 10 dams running west from a split junction reach. It then adds release
 * sites, headwater flows, dam spill settings and the requested number of releases.
 * write_chain_river builds one long stem of reaches, with a dam at each non-final index ending in
 * 5, and one release.
 */
#include "support/generated_river.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These counts fix the site list: the odd main reaches give 10 sites and side reaches 1, 4, 7 and
// 10 give 4, so there are 14 in all.
constexpr int MAIN_DAMS = 20;
constexpr int SIDE_DAMS = 10;
constexpr int JUNCTION = 6;  // the tributary joins in the reach below main dam 6

// Elevations rise 20 ft per level. At level 1 they are floor 5, forebay 105, tailrace 32 and
// bypass 65, so a dam's floor sits 5 ft above the lower_elev 20 * (level - 1) of the reach below
// it.
std::string dam_block(const std::string &name, double lat, double lon, int level)
{
    char b[1024];
    std::snprintf(b, sizeof b,
                  "    dam %s\n        latlon %.4f %.4f\n        powerhouse_capacity 200\n"
                  "        floor_elevation %d\n        forebay_elevation %d\n"
                  "        tailrace_elevation %d\n        bypass_elevation %d\n"
                  "        spillway_width 900\n        spill_side left\n        ngates 12\n"
                  "        gate_width 50\n        pergate 18\n        basin_length 170\n    end\n\n",
                  name.c_str(), lat, lon, 20 * level - 15, 20 * level + 85, 20 * level + 12,
                  20 * level + 45);
    return b;
}

std::string reach_block(const std::string &name, const std::vector<std::pair<double, double>> &pts,
                        int level)
{
    std::string s = "    reach " + name + "\n";
    char b[256];
    // Writes one latlon line per point, in the order given.
    for (auto [lat, lon] : pts) {
        std::snprintf(b, sizeof b, "        latlon %.4f %.4f\n", lat, lon);
        s += b;
    }
    std::snprintf(b, sizeof b,
                  "        width 1500\n        upper_depth 30\n        lower_depth 70\n"
                  "        slope 25\n        lower_elev %d\n    end\n\n",
                  20 * level);
    return s + b;
}

} // namespace

void write_generated_river(const std::string &dir_name, int releases, bool suppress_variance)
{
    const fs::path dir = dir_name;
    const double step = 0.05, lon0 = -143.0;
    std::string desc = "stock Bench Wild\n\nriver Long River\n    flow_max 600\n    flow_min 30\n\n";
    std::vector<std::pair<std::string, std::pair<double, double>>> sites;
    double lat = 40.0;
    double junction_lat = 0;
    // Reach i climbs 0.05 degree north from lat, and dam i + 1 sits at its top with level i + 1.
    for (int i = 0; i <= MAIN_DAMS; ++i) {
        const double top = lat + step;
        const double mid = lat + step / 2;
        const std::string reach = "Long Reach " + std::to_string(i);
        if (i == JUNCTION) {
            // Two reaches meeting where the tributary comes in.
            desc += reach_block(reach, {{lat, lon0}, {mid, lon0}}, i);
            desc += reach_block(reach + " Upper", {{mid, lon0}, {top, lon0}}, i);
            // This is the junction point, where Side Reach 0 starts between the two halves.
            junction_lat = mid;
        } else {
            desc += reach_block(reach, {{lat, lon0}, {mid, lon0}, {top, lon0}}, i);
            // Sites sit at the middle of odd-numbered reaches.
            if (i % 2 == 1 && i != JUNCTION)
                sites.push_back({"Long Site " + std::to_string(i), {mid, lon0}});
        }
        if (i < MAIN_DAMS)
            desc += dam_block("Long Dam " + std::to_string(i + 1), top, lon0, i + 1);
        lat = top;
    }
    desc += "end\n\nriver Side River\n    flow_max 300\n    flow_min 10\n\n";
    double lon = lon0;
    // The side river runs west along the junction latitude. Its levels continue from JUNCTION, so
    // its elevations start where the junction reach's are.
    for (int i = 0; i <= SIDE_DAMS; ++i) {
        const double west = lon - step;
        const double mid = lon - step / 2;
        desc += reach_block("Side Reach " + std::to_string(i),
                            {{junction_lat, lon}, {junction_lat, mid}, {junction_lat, west}},
                            JUNCTION + i);
        if (i % 3 == 1)
            sites.push_back({"Side Site " + std::to_string(i), {junction_lat, mid}});
        if (i < SIDE_DAMS)
            desc += dam_block("Side Dam " + std::to_string(i + 1), junction_lat, west,
                              JUNCTION + i + 1);
        lon = west;
    }
    desc += "end\n\n";
    for (auto &[name, p] : sites) {
        char b[256];
        std::snprintf(b, sizeof b, "release_site %s\n    latlon %.4f %.4f\nend\n\n", name.c_str(),
                      p.first, p.second);
        desc += b;
    }
    std::ofstream(dir / "big.desc") << desc;

    std::string data = std::string("version 7\nruntime_settings ") + (suppress_variance ? "1" : "0") +
                       "\nmortality_class gas_pred\n\n";
    auto headwater = [&](const char *name, int base, int peak) {
        data += std::string("headwater ") + name + "\n\tflow";
        // Flows are given in weekly ranges, with the last one, [364:365], cut off at day 365. Each
        // week's flow is base plus a bump peaking at day 140 with a 30-day width: Long River gets
        // 60 + 200 = 260 in week 20 and about 60 in week 0.
        for (int w = 0; w * 7 < 366; ++w) {
            const int first = w * 7, last = std::min(365, w * 7 + 6);
            const double x = (first - 140) / 30.0;
            const int q = base + static_cast<int>(peak * std::exp(-x * x));
            data += " [" + std::to_string(first) + ":" + std::to_string(last) + "] " +
                    std::to_string(q);
        }
        data += "\nend headwater\n\n";
    };
    headwater("Long_River_Headwater", 60, 200);
    headwater("Side_River_Headwater", 20, 80);
    // Every dam, main and side, gets the same output setting and spill plan.
    for (int i = 1; i <= MAIN_DAMS; ++i)
        data += "dam Long_Dam_" + std::to_string(i) +
                "\n\toutput_settings 1\n\tfish_spill 95:200 (0:6, 18:24)\n"
                "\tplanned_spill 95:200 = 0.2\nend dam\n\n";
    for (int i = 1; i <= SIDE_DAMS; ++i)
        data += "dam Side_Dam_" + std::to_string(i) +
                "\n\toutput_settings 1\n\tfish_spill 95:200 (0:6, 18:24)\n"
                "\tplanned_spill 95:200 = 0.2\nend dam\n\n";
    const char *species[] = {"Chinook_0", "Chinook_1", "Coho", "Sockeye", "Steelhead"};
    int made = 0;
    // Each round gives every site one release on the same day, then moves 5 days on, and species
    // cycle by count. For example, 20 releases over 14 sites put 14 on day 95 and 6 on day 100,
    // and the 6th release is Chinook_0 again.
    for (int day = 95; made < releases; day += 5)
        for (size_t s = 0; s < sites.size() && made < releases; ++s, ++made) {
            std::string site = sites[s].first;
            for (char &c : site)
                if (c == ' ')
                    c = '_';
            const char *spec = species[made % 5];
            data += std::string("release ") + spec + " " + site + " " + std::to_string(day) +
                    "\n\tsmolt_onset " + std::to_string(day) + "\n\tsmolt_finish " +
                    std::to_string(day + 20) + "\n\tlength 140\n\tnumber [0:2] 20000\nend release\n\n";
        }
    std::ofstream(dir / "big.dat") << data;
}

void write_chain_river(const std::string &dir_name, int segments)
{
    const fs::path dir = dir_name;
    // Each reach ends 0.0005 degree north and 0.00025 degree east of where it starts.
    const double step = 0.0005;
    double lat = 30.0, lon = -120.0;
    std::string desc = "stock Chain Wild\n\nriver Chain River\n    flow_max 300\n    flow_min 20\n\n";
    // About 220 bytes per segment are reserved ahead, so long chains rarely regrow the string.
    desc.reserve(static_cast<size_t>(segments) * 220);
    char b[512];
    for (int i = 0; i < segments; ++i) {
        // A dam between two reaches, never at either end.
        if (i % 10 == 5 && i < segments - 1) {
            // The dam sits at the current end point and does not move it, so the next reach starts
            // there. Index 5 in a chain of 6 becomes a reach instead.
            std::snprintf(b, sizeof b,
                          "    dam Chain Dam %d\n        latlon %.4f %.4f\n        powerhouse_capacity 200\n"
                          "        floor_elevation 0\n        forebay_elevation 100\n"
                          "        tailrace_elevation 30\n        bypass_elevation 60\n"
                          "        spillway_width 900\n        ngates 12\n        gate_width 50\n"
                          "        pergate 18\n        basin_length 170\n    end\n\n",
                          i, lat, lon);
        } else {
            std::snprintf(b, sizeof b,
                          "    reach Chain Reach %d\n        latlon %.4f %.4f\n        latlon %.4f %.4f\n"
                          "        width 1500\n        upper_depth 30\n        lower_depth 50\n"
                          "        slope 25\n        lower_elev 0\n    end\n\n",
                          i, lat, lon, lat + step, lon + step / 2);
            lat += step;
            lon += step / 2;
        }
        desc += b;
    }
    // The only release site sits at the top of the last reach.
    std::snprintf(b, sizeof b, "end\n\nrelease_site Chain Site\n    latlon %.4f %.4f\nend\n", lat, lon);
    desc += b;
    std::ofstream(dir / "chain.desc") << desc;
    // Adds one release of 1000 fish on day 100 at that site.
    std::ofstream(dir / "chain.dat")
        << "version 7\n\nrelease Chinook_1 Chain_Site 100\n\tnumber [0:2] 1000\nend release\n";
}
