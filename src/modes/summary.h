// Summary file: per release the fish passed, transported and censored at
// every tracked segment with survival and passage statistics, totals over
// all releases, the daily river-condition series asked for, and the raw
// passage dump. Every line also goes to the message log.
#pragma once

#include <cstdio>

struct release;
struct rls_seg;

// game < 0 or year < 0: scenario form ("summary.dat"); otherwise the Monte
// Carlo form "summary.alt<alternative+1>". 0, or -1 when the file cannot
// be opened.
int write_output_summary(int game, int year, int alternative);

// The daily series blocks of every segment's output settings (bits 3..9).
// 0, or the system error number when a write fails.
int summarize_histograms(FILE *file);

// Vn of the fish that stayed in the river at the dam of path entry
// `dam_entry`: in-river survival to its transport release point corrected
// for collection at the dams between; -1.0 when it cannot be computed.
double compute_Vn(const release *rls, const rls_seg *dam_entry, int game);
