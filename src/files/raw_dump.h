// Raw passage dump at the end of the summary file: for every segment chosen
// for output, the passage of every release, route by route, in the game the
// summary is written for (game 0 in a scenario run). Written only while the
// raw-data log switch is on; every piece also goes to the log.
#pragma once

#include <cstdio>

struct river_segment;
struct rls_seg;

using dump_getter = float (*)(const rls_seg *, int game);

// Dumps the statistics of `game`: its record's while it has one, else those
// kept when it was pruned. A game's summary calls it before the game is
// pruned, so the tables hold the numbers of the summary's stats lines.
int summary_dump(FILE *file, int game);
int summary_dump_seg(FILE *file, river_segment *seg, int game);
int dump_str(FILE *file, const char *text);
void dump_header(FILE *file);
void dump_releases(FILE *file, const river_segment *seg, dump_getter getter, int game);
void passage_dump(FILE *file, const river_segment *seg, int game);
void bypass_dump(FILE *file, const river_segment *seg, int game);
void turbine_dump(FILE *file, const river_segment *seg, int game);
void spillway_dump(FILE *file, const river_segment *seg, int game);
void transport_dump(FILE *file, const river_segment *seg, int game);

// Values of one game's statistics of a release at a path element; 0 when
// the game has none there.
float get_passage(const rls_seg *s, int game);
float get_mean_day(const rls_seg *s, int game);
float get_bypass_in(const rls_seg *s, int game);
float get_turbine_in(const rls_seg *s, int game);
float get_spillway_in(const rls_seg *s, int game);
float get_transport_in(const rls_seg *s, int game);
float get_bypass_out(const rls_seg *s, int game);
float get_turbine_out(const rls_seg *s, int game);
float get_spillway_out(const rls_seg *s, int game);
float get_transport_out(const rls_seg *s, int game);
