// Monte Carlo output writer: the statistics line of a release at a segment
// and the column legend shared with the summary file.
#pragma once

#include <cstdio>

struct rls_stats;
struct river_segment;

// One stats line: "\tstats %3d %3d" and fifteen "\t%.2f" values. With `log`
// nonzero each value also goes to the message log. 0 or an error number.
int write_seg_stats(FILE *file, const rls_stats *stats, int log);

// The legend of the statistics fields, naming the flow indicator segment.
void write_stat_col_hdr(FILE *file, const river_segment *indicator);
