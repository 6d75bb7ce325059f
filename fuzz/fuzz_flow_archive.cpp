// Fuzz target for the flow archive reader: any bytes given as an archive
// must be read or refused without a crash, a hang, a leak or a sanitizer
// report: the header (and the days its periods leave out), the index of
// every block, the check of the first blocks, and those blocks read into a
// small river with two dams and a reach.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/records.h"
#include "files/flow_archive.h"
#include "files/monte_records.h"
#include "files/river_desc.h"
#include "files/tokenizer.h"
#include "fuzz_scratch.h"

namespace {

const char archive_fuzz_river[] =
    "species Chinook 1\n"
    "stock Wild Stock\n"
    "river Fuzz River\n"
    "\tflow_max 300\n"
    "\tflow_min 20\n"
    "\treach Fuzz Mouth\n"
    "\t\tabbrev FZM\n"
    "\t\tlatlon 46.0 -119.0\n"
    "\t\tlatlon 46.1 -119.1\n"
    "\tend\n"
    "\tdam Lower Dam\n"
    "\t\tabbrev LWD\n"
    "\t\tlatlon 46.1 -119.1\n"
    "\t\tforebay_elevation 200\n"
    "\tend\n"
    "\treach Fuzz Pool\n"
    "\t\tlatlon 46.1 -119.1\n"
    "\t\tlatlon 46.2 -119.2\n"
    "\tend\n"
    "\tdam Upper Dam\n"
    "\t\tabbrev UPD\n"
    "\t\tlatlon 46.2 -119.2\n"
    "\t\tforebay_elevation 300\n"
    "\tend\n"
    "end\n";

void archive_fuzz_river_ready()
{
    if (river_mouth != nullptr && find_seg_by_abbrev(river_mouth, "UPD") != nullptr) return;
    destroy_river_records();
    const std::string desc = fuzz_write("arc/river.desc", archive_fuzz_river, sizeof archive_fuzz_river - 1);
    if (get_river_file(desc.c_str()) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    archive_fuzz_river_ready();
    const std::string path = fuzz_write("arc/fz.archive", data, size);
    archive_header *header = parse_arc_header(path.c_str());
    if (header != nullptr) warn_days_without_period(header, "fuzz");
    archive_map *map = header ? map_flow_file(path.c_str()) : nullptr;
    if (header != nullptr && map != nullptr) {
        // The check before the games, over the blocks of the first two
        // years and games.
        alternative_object alternative;
        alternative.years = map->years < 2 ? map->years : 2;
        alternative.games = map->games < 2 ? map->games : 2;
        check_archive_blocks(&alternative, header, map->offsets);
        game_spills_table *spills = alloc_game_spills(header->ndams + header->nreaches, header->nperiods);
        FILE *file = buf_open(path.c_str(), "r");
        if (spills != nullptr && file != nullptr) {
            for (int y = 0; y < map->years && y < 2; ++y)
                for (int g = 0; g < map->games && g < 2; ++g)
                    read_flow_and_spill_from_archive(g, y, header, spills, file,
                                                     map->offsets[static_cast<size_t>(y)], 1);
        }
        buf_close(file);
        free_game_spills(spills);
    }
    free_archive_map(map);
    free_archive_header(header);
    return 0;
}
