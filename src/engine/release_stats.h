// Statistics of passage vectors (half-day steps from a release's start
// day): first and last day, totals by route, mean, median, mode and spread
// of the passage day, and the mean flow at the run's flow indicator; for
// the released numbers at run set-up and for every release, path segment
// and game after a game (optionally freeing that game's vectors).
#pragma once

struct rls_seg_data;
struct river_segment;

// Fills the record's statistics from its vectors unless already computed.
// Each route total is the fish of its whole vector, whatever the step of
// the first passage; which totals are taken follows the segment's type
// and output flags in force.
// start_day: the release's start day; flow_start_day: first day of the
// mean-flow window.
void compute_stats(rls_seg_data *record, river_segment *seg, int start_day, int flow_start_day);

// Statistics of every release's released numbers, into the release.
void init_release_stats();

// Statistics of this game's record of every release at every path segment;
// with prune nonzero only the statistics stay (in the element's kept_stats,
// and only where its keep_stats is set; elsewhere none are taken) and the
// emptied record waits for the next game. Returns the game.
int calculate_stats_and_prune_tree(int game, int prune);

// Index of the first (last) element of v[0..n) that is not zero (+0 or -0;
// NaN counts as not zero), or n (-1) when there is none. Thirty-two and
// eight elements at a time through their bits (zero_blocks.h), so long
// runs of empty steps cost little.
int first_nonzero(const float *v, int n);
int last_nonzero(const float *v, int n);
