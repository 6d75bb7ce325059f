// Data-file writer: saves the model's season inputs (species and stock
// parameters, reach, dam, headwater and spill values, flows, releases of
// fish, river parameters and run flags) as text in the keyword language the
// data-file reader takes. The ending of the file name selects which group of
// blocks is written; ".ctrl" writes every group into its own file beside
// the control file that includes them.
//
// Every write is checked: the writers stop at the first failed write and
// return its system error number (1 for a number-format error), and the
// save says it once, naming the file: "unable to write {name}: reason"
// (a stream that failed is not said again). Values are written so that
// reading the file back gives the same floats and the same model; saving
// leaves the model as it is. What a version-7 file cannot hold (the two
// halves of a day of a first-version file) is written as daily sums or
// means with a warning naming the series. A file written anew takes over
// the places of the values read from it (engine/records): a message about
// such a value names the line the writer put it on, or no line of a file
// that no longer holds it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct equation;
struct period_list_struct;
struct release;
struct river_segment;
struct species;
struct stock;

// Data version written into every file.
constexpr int WRITER_DATA_VERSION = 7;

// Writes the file kind its ending selects (".ctrl", ".beh", ".res",
// ".spill", ".flow", ".dam", ".rls", ".river", ".cnf", compared without
// regard to case; any other name is a whole data file). 0 on success; -1
// when the file (for ".ctrl" the control file or a part file) cannot be
// opened; otherwise the first error of the writers. A ".ctrl" write
// replaces its part files and the control file together or not at all:
// every file is written whole first, and a part that fails leaves the
// whole set as it was (the message names every file kept). `reason`, when
// given, gets the reason a file could not be opened or a ".ctrl" set could
// not be placed (safe_output's reason(): "Is a directory", "not a file
// that can be replaced", "another quelp1 run is working in {folder}", ...;
// empty otherwise), for a caller that tells the user why. `named`, when
// given, is the name whose ending selects the kind instead (the -o name a
// user gave, where `path` is the file a link at it leads to), so that what
// is written follows the name given; a ".ctrl" set is written at `named`
// itself, its parts beside it.
[[nodiscard]] int write_output_file(const char *path, std::string *reason = nullptr, const char *named = nullptr);
// The files write_output_file(path) writes: the name itself, or for
// ".ctrl" its eight part files then the control file.
std::vector<std::string> output_file_names(const char *path);
// The files write_output_file(path, reason, named) writes.
std::vector<std::string> output_file_names(const char *path, const char *named);
// Before a run that will write `path` (as `named`, see write_output_file):
// the temporary of each file that write writes is made as that write
// makes it, and removed. 0, or the error number of the first that could
// not be made, with its name in `failed` and the reason (safe_output's
// reason()) in `reason`; nothing is said.
[[nodiscard]] int reserve_output_file(const char *path, std::string *failed, std::string *reason,
                                      const char *named = nullptr);
// Why `path` cannot be saved, or "" when it can. A control file includes
// its part files by their base names, one word of the data file each, and
// the language has no quoting: a ".ctrl" name whose part names are not such
// words (a blank, a comma, "#", "(", "=", ";" and every other mark but
// ". _ + - ~", or too long) or begin with "~" (read as a home folder)
// would write a control file that cannot be read back.
std::string output_name_refusal(const char *path);

// While one lives, what this thread writes holds every value of the
// model, also those a file leaves out where they are what the river
// description and the defaults give (an additional powerhouse's output
// settings and gas series, a dam's powerhouse priority and threshold, a
// species' predator mortality coefficients, the report date): a
// whole data file written then and read over a model whose values changed
// since sets each of them back. For the copies of the inputs that are
// read back (the inputs every Monte Carlo alternative starts from, the
// inputs in force across a desktop Monte Carlo run).
class writing_every_value {
public:
    writing_every_value();
    ~writing_every_value();
    writing_every_value(const writing_every_value &) = delete;
    writing_every_value &operator=(const writing_every_value &) = delete;
};

// A whole data file: header, content (with its own version line), the
// new file put in place. 0, -1 when the file cannot be opened, or the
// first error.
int write_data_file(const char *path);

// Block writers: 0 or the first error.
int output_spec(FILE *file, const species *spec);
int output_stock(FILE *file, const stock *st);
int output_reach(FILE *file, const river_segment *seg);
int output_flow_reach(FILE *file, const river_segment *seg);
int output_dam(FILE *file, river_segment *seg);
int output_powerhouse(FILE *file, river_segment *phouse);
int output_transport(FILE *file, const river_segment *dam);
int output_spill(FILE *file, river_segment *seg);
int output_flow_dam(FILE *file, const river_segment *seg);
int output_flow_headwater(FILE *file, const river_segment *seg);
int output_headwater(FILE *file, const river_segment *seg);
int output_release(FILE *file, const release *rls);
// The output-settings line of a segment.
int output_monte_flags(FILE *file, const river_segment *seg);
// An equation block opened by `tabs` tabs and `keyword`. `species_word`
// (may be null) follows the keyword on the opening line; `close_word` (may
// be null: a blank) goes into the parentheses of the closing line.
int output_equation(FILE *file, int tabs, const char *keyword, const equation *eq,
                    const char *species_word, const char *close_word);
// Period lists, without and with values: written with neighbouring periods
// that say the same merged (on a copy: the list stays as it is); an empty
// list as the keyword alone.
int output_period_list(FILE *file, int tabs, const char *keyword, const period_list_struct *list);
int output_period_value_list(FILE *file, int tabs, const char *keyword,
                             const period_list_struct *list);
// River parameters and run flags of the run record (run index 0).
int output_river_parameters(FILE *file, int run_index);
int output_run_flags(FILE *file, int run_index);

// Group writers: 0 or the first error.
int output_all_species(FILE *file);
int output_all_stocks(FILE *file);
int output_all_specs_and_stocks(FILE *file);
int output_all_reaches(FILE *file);
int output_all_spill(FILE *file);
int output_all_flow(FILE *file);
int output_all_dam(FILE *file);
int output_river(FILE *file);
int output_config(FILE *file);
int output_all_rls(FILE *file);
int output_entire_dam(FILE *file, river_segment *seg);
int output_entire_reach(FILE *file, river_segment *seg);
int output_entire_headwater(FILE *file, river_segment *seg);
int output_entire_river(FILE *file);
int output_entire_release_list(FILE *file);
int output_all_runs(FILE *file);
// The whole data file after the header, version line first.
int output_quelp_data(FILE *file);
