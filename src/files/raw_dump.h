// Raw passage dump at the end of the summary file: for every segment chosen
// for output, the passage of every release, route by route. Written only
// while the raw-data log switch is on; every piece also goes to the log.
#pragma once

#include <cstdio>

struct river_segment;
struct rls_seg;

using dump_getter = float (*)(const rls_seg *);

int summary_dump(FILE *file);
int summary_dump_seg(FILE *file, river_segment *seg);
int dump_str(FILE *file, const char *text);
void dump_header(FILE *file);
void dump_releases(FILE *file, const river_segment *seg, dump_getter getter);
void passage_dump(FILE *file, const river_segment *seg);
void bypass_dump(FILE *file, const river_segment *seg);
void turbine_dump(FILE *file, const river_segment *seg);
void spillway_dump(FILE *file, const river_segment *seg);
void transport_dump(FILE *file, const river_segment *seg);

// Values of the first game's statistics of a release at a segment.
float get_passage(const rls_seg *s);
float get_mean_day(const rls_seg *s);
float get_bypass_in(const rls_seg *s);
float get_turbine_in(const rls_seg *s);
float get_spillway_in(const rls_seg *s);
float get_transport_in(const rls_seg *s);
float get_bypass_out(const rls_seg *s);
float get_turbine_out(const rls_seg *s);
float get_spillway_out(const rls_seg *s);
float get_transport_out(const rls_seg *s);
