// Raw passage dump: per-segment tables of every release's passage, from the
// headwaters down to the river mouth.
#include "files/raw_dump.h"

#include "engine/log.h"
#include "engine/records.h"

#include <string>

namespace {

// Whether dump_header has run for the current walk. summary_dump_seg clears it when a walk starts
// at river_mouth, so a full dump prints the release list once, just before the first segment that
// has any output. A walk from another segment keeps the flag as it stands.
bool header_written = false;

// One getter per rls_stats member: the template argument picks the field. A game with no
// statistics at this path element reads as 0 rather than failing.
template <float rls_stats::*Field>
float stat_of(const rls_seg *s, int game)
{
    const rls_stats *stats = game_statistics(s, game);
    return stats ? stats->*Field : 0.0f;
}

// Two tables in turn, each made of its label and then one number per release, with a closing
// newline after both.
void dump_table(FILE *file, const river_segment *seg, int game, const char *first_label,
                dump_getter first, const char *second_label, dump_getter second)
{
    dump_str(file, first_label);
    dump_releases(file, seg, first, game);
    dump_str(file, second_label);
    dump_releases(file, seg, second, game);
    dump_str(file, "\n");
}

} // namespace

float get_passage(const rls_seg *s, int game)
{
    return stat_of<&rls_stats::total>(s, game);
}

float get_mean_day(const rls_seg *s, int game)
{
    return stat_of<&rls_stats::mean>(s, game);
}

float get_bypass_in(const rls_seg *s, int game)
{
    return stat_of<&rls_stats::bypass_in>(s, game);
}

float get_turbine_in(const rls_seg *s, int game)
{
    return stat_of<&rls_stats::turbine_in>(s, game);
}

float get_spillway_in(const rls_seg *s, int game)
{
    return stat_of<&rls_stats::spillway_in>(s, game);
}

float get_transport_in(const rls_seg *s, int game)
{
    return stat_of<&rls_stats::transport_in>(s, game);
}

float get_bypass_out(const rls_seg *s, int game)
{
    return stat_of<&rls_stats::bypass_out>(s, game);
}

float get_turbine_out(const rls_seg *s, int game)
{
    return stat_of<&rls_stats::turbine_out>(s, game);
}

float get_spillway_out(const rls_seg *s, int game)
{
    return stat_of<&rls_stats::spillway_out>(s, game);
}

float get_transport_out(const rls_seg *s, int game)
{
    return stat_of<&rls_stats::transport_out>(s, game);
}

// Every piece goes to the L_RAW log first. When a file is given, it also gets a copy framed by
// blanks. The result is always 1.
int dump_str(FILE *file, const char *text)
{
    log_lines(L_RAW, text);
    if (file != nullptr)
        std::fprintf(file, " %s ", text);
    return 1;
}

void dump_header(FILE *file)
{
    dump_str(file, "\nData dump for the following (all) releases:\n");
    // The release names are listed in the order of current->releases. dump_releases walks the same
    // list in the same order, so the nth number of each table belongs to the nth name. A release
    // without a site gives an empty name line.
    for (release *r = current->releases; r != nullptr; r = r->next) {
        std::string line = (r->site ? r->site->name : std::string()) + "\n";
        dump_str(file, line.c_str());
    }
}

void dump_releases(FILE *file, const river_segment *seg, dump_getter getter, int game)
{
    for (release *r = current->releases; r != nullptr; r = r->next) {
        // The release's path is searched for this segment. A release that never passes the segment
        // prints "0", the same as one with no statistics for the game.
        const rls_seg *at = r->path;
        while (at != nullptr && at->seg != seg)
            at = at->next;
        if (at == nullptr) {
            dump_str(file, "0");
            continue;
        }
        char value[64];
        // Values are rounded to whole numbers, so a passage of 12.6 prints as "13" and a mean day
        // of 140.4 as "140".
        std::snprintf(value, sizeof value, "%.0f", static_cast<double>(getter(at, game)));
        dump_str(file, value);
    }
}

void passage_dump(FILE *file, const river_segment *seg, int game)
{
    dump_table(file, seg, game, "\nTotal Passage\n", get_passage, "\nMean Passage Day\n",
               get_mean_day);
}

void bypass_dump(FILE *file, const river_segment *seg, int game)
{
    dump_table(file, seg, game, "\nBypass Input\n", get_bypass_in, "\nBypass Output\n",
               get_bypass_out);
}

void turbine_dump(FILE *file, const river_segment *seg, int game)
{
    dump_table(file, seg, game, "\nTurbine Input\n", get_turbine_in, "\nTurbine Output\n",
               get_turbine_out);
}

void spillway_dump(FILE *file, const river_segment *seg, int game)
{
    dump_table(file, seg, game, "\nSpillway Input\n", get_spillway_in, "\nSpillway Output\n",
               get_spillway_out);
}

void transport_dump(FILE *file, const river_segment *seg, int game)
{
    dump_table(file, seg, game, "\nPremort Transport\n", get_transport_in, "\nPostmort Transport\n",
               get_transport_out);
}

namespace {

// The tables of one segment, with the header before the first table.
void dump_one_seg(FILE *file, const river_segment *seg, int game)
{
    // Bit 1 of output_settings gives the passage tables for dams and reaches. Bit 4 gives the
    // bypass, turbine and spillway tables, and bit 2 the transport tables, for dams only. For
    // example, a dam with settings 5 gets passage, bypass, turbine and spillway tables. A segment
    // with no bits set prints nothing, not even its title.
    if (seg->output_settings == 0)
        return;
    if (!header_written) {
        dump_header(file);
        header_written = true;
    }
    char title[512];
    std::snprintf(title, sizeof title, "\nRaw Dump for %s\n", seg->seg_name.c_str());
    dump_str(file, title);
    bool dam = seg->seg_type == DAM_SEG;
    bool reach = seg->seg_type == REACH_SEG;
    uint32_t settings = seg->output_settings;
    if ((dam || reach) && (settings & 1u))
        passage_dump(file, seg, game);
    if (dam && (settings & 4u)) {
        bypass_dump(file, seg, game);
        turbine_dump(file, seg, game);
        spillway_dump(file, seg, game);
    }
    if (dam && (settings & 2u))
        transport_dump(file, seg, game);
}

} // namespace

int summary_dump_seg(FILE *file, river_segment *seg, int game)
{
    // Nothing is written without the raw log switch, a current run with releases, or a segment.
    // Every path returns 1.
    if (!log_raw || current == nullptr || current->releases == nullptr || seg == nullptr)
        return 1;
    if (seg == river_mouth)
        header_written = false;
    // The segments are visited in the order headwaters_first_order gives for seg, so each one's
    // title comes before its tables.
    for (const river_segment *s : headwaters_first_order(seg))
        dump_one_seg(file, s, game);
    return 1;
}

int summary_dump(FILE *file, int game)
{
    // Starting at river_mouth also resets the header flag for this dump.
    return summary_dump_seg(file, river_mouth, game);
}
