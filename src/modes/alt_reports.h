// Alternative reports: the Monte Carlo report's view of the alternatives
// in the working directory (each alternative's index, read or built, and
// its output file, read on demand), the three selection lists of its
// category (alternative years, release keys, segments), the 22 statistics
// of a release at a segment over the games of one alternative year, and the
// report rows of one alternative year. Main thread only; everything is
// cached between reports and refreshed when the alternatives change. The
// caches list the working directory for themselves and never change the
// process-wide list of alternatives or its flags (the Monte Carlo tool's).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct monte_index;
struct at_year;
struct rls;
struct report_var;
struct report_struct;
struct report_page;

// Statistics of one release at one segment over the games of a year.
struct monte_result {
    float mean_passage = 0.0f;               // mean survival, %
    float passage_std_dev = 0.0f;            // %
    float passage_coeff_variance = 0.0f;
    float passage_skew = 0.0f;
    float passage_kurtosis = 0.0f;
    float mean_travel_time = 0.0f;           // passage-weighted, days
    float travel_time_std_dev = 0.0f;
    float travel_time_coeff_variance = 0.0f;
    float travel_time_skew = 0.0f;
    float travel_time_kurt = 0.0f;
    float average_flow = 0.0f;               // kcfs
    float bypass_passage = 0.0f;             // exit shares, %
    float turbine_passage = 0.0f;
    float spill_passage = 0.0f;
    float transport_passage = 0.0f;
    float premort_transport_total = 0.0f;    // mean fish collected per game
    float postmort_transport_total = 0.0f;   // mean fish leaving by transport per game
    float bypass_input = 0.0f;               // entry shares, %
    float turbine_input = 0.0f;
    float spill_input = 0.0f;
    float project_input = 0.0f;              // mean fish entering per game
    float fpe = 0.0f;                        // fish passage efficiency, %
};

// Result slots of an alternative year: (release keys x segments) entries,
// release-major, null where that release has no data at that segment; the
// array ends with a null pointer. The record of the report's kind-6
// variables; the slot is their index.
typedef monte_result *const *monte_slots;

// The index of every alternative with results, in name order, after
// bringing the caches up to date (the directory listed again when
// ".quelp1-alts" changed, else the alternatives whose output file was
// written, replaced or removed read again); null when there is none.
const std::vector<monte_index *> *list_monte_indices();
// The caches made anew from the alternatives of the working directory: 1,
// or 0 when there is none or the directory cannot be listed.
int report_update_directory();
// One alternative's index read again (built from its output file when
// missing): 1; -1 when it has no results to show; 0 on failure.
int report_update_altern(const char *name);
void clear_report_alternative_statics();

// The three selection lists of the "alterns" category, over the caches as
// the last list_monte_indices left them (which these call only when none
// was tried since the caches were cleared).
report_struct *get_output_list();   // "Altern Years": "name, year n" (n from 1)
report_struct *get_output_index();  // "Releases": release keys
report_struct *get_output_index2(); // "Segments"

// Result slots for an "Altern Years" entry, cached until another entry is
// asked for; null when it cannot be computed.
const void *get_altern_year(const char *text);
void free_at_struct_results();

// The report rows of one alternative year.
void altern_report_output_loop(FILE *file, const report_var *table, const report_page *page,
                               const void *slots);
// Called by the Monte Carlo driver when an alternative has finished.
void altern_report_account_for(const char *name);

// The statistics of a release at a segment over `games` games: 1, or 0.
int accumulate_data(monte_result *result, int games, const rls *release, const char *segment);

// Result slots of one alternative year with the results they point to.
struct monte_year_results {
    std::vector<std::unique_ptr<monte_result>> owned;
    std::vector<monte_result *> slots;  // release keys x segments, then a null end
};
// The result slots of one year over the cached release keys and segments;
// null on failure.
std::unique_ptr<monte_year_results> process_year(int games, const at_year *year);

// The key of a release as the index writes it: "site(species)[day]".
std::string monte_release_key(const rls *release);
