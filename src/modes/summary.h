// Summary file: per release the fish passed, transported and censored at
// every tracked segment with survival and passage statistics, totals over
// all releases, the daily river-condition series asked for, and the raw
// passage dump. Every line also goes to the message log.
#pragma once

#include <cstdio>
#include <string>

struct monte_object;
struct release;
struct rls_seg;

// The number N of alternative j's game summaries, "summary.altN": its
// place in the list of alternatives to run the job was loaded from (1 for
// the first name listed), kept by an alternative that is not loaded or
// fails, so no alternative's games are written under another's number;
// for a job made in its own order, its place in the job.
int game_summaries_number(const monte_object &job, int j);
std::string game_summaries_name(const monte_object &job, int j);

// The scenario's summary: the one name its writer gives it.
inline constexpr char scenario_summary_name[] = "summary.dat";

// game < 0 or year < 0: scenario form (scenario_summary_name), which replaces the
// earlier file only when written whole; otherwise the Monte Carlo form
// "summary.alt<alternative+1>", whose games gather in a temporary file
// until finish_alternative_summary. 0, or -1 when the file cannot be made
// or written (an earlier file stays); after such a failure every later
// game of the alternative gives -1 and writes nothing.
// A game whose numbers no game can give (a passed, censored, collected or
// transported count that is not finite or is below 0, a survival above
// 100 %) is not written as a result: -1 with an error naming the number,
// before the file is touched.
[[nodiscard]] int write_output_summary(int game, int year, int alternative);

// True when every release's counts of game `game` at every segment of its
// path are finite and not below 0 and no survival is above 100 % (as
// written, to one decimal); otherwise logs the first that is not and
// returns false. `name` is the file the summary was meant for.
bool summary_numbers_sound(int game, const char *name);
// End of an alternative: its gathered per-game summaries replace
// summary.alt<n> (keep) or are dropped, leaving the earlier file. 0, or -1
// when the replacement failed.
[[nodiscard]] int finish_alternative_summary(bool keep);
// The same, dropping them: the earlier summary.alt<n> stays.
void drop_alternative_summary();
// The running alternative's gathered summaries, every game written and not
// yet put in place, for the alternative's output and index to replace their
// earlier files together with (safe_output::commit_set); null when no game
// wrote one or a game failed.
class safe_output;
safe_output *alternative_summary_pending();

// The daily series blocks of every segment's output settings (bits 3..9).
// 0, or the system error number when a write fails.
[[nodiscard]] int summarize_histograms(FILE *file);

// Vn of the fish that stayed in the river at the dam of path entry
// `dam_entry`: in-river survival to its transport release point corrected
// for collection at the dams between; -1.0 when it cannot be computed.
double compute_Vn(const release *rls, const rls_seg *dam_entry, int game);
