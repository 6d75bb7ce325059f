// Data-file reader: every season input of the model (species and stock
// parameters, run settings, releases of fish, the values of each reach,
// headwater and dam, transport) in one keyword language. This header holds
// the entry parse_datafile, the comment banner saved from the head of each
// file, the block readers, and the small helpers the block readers of
// datafile.cpp, datafile_segments.cpp and datafile_dams.cpp share.
//
// Names in data files are single tokens with "_" for each blank; a name of
// the river description matches whether it is written with blanks or "_".
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/parse_utils.h"

struct equation;
struct release;
struct rel_site;
struct river_segment;
struct species;
struct stock;

// Reads a data file into the model records. With `clear` nonzero the data
// of earlier files (schedules, releases, transport) is removed first; with
// `finish` nonzero the data is checked and the planned spill and all flows
// are computed afterwards. 1 when the file could be opened and was read
// (whatever errors it held), 0 when it could not be opened.
int parse_datafile(const char *path, int clear, int finish);
// The same for a data file's text held in memory, read as the file `name`
// (the name its messages and the places of its values give); nothing is
// computed after it.
int parse_datafile_text(const char *name, const std::string &text, int clear);
// How many readings of a data file (or text) began in this process: a
// model read nothing over while this stays the same.
long data_file_readings();

// The releases of the season read so far (the run's list): what a reading
// added is the count after it less the count before.
long season_release_count();
// A data file read after an output control file adds its releases to those
// the control file added, as it adds every other part: the season plays
// both. Said once, naming both files and how many releases the control
// file added; nothing when it added none.
void say_control_file_releases(const char *control_file, long added, const char *data_file);

// Every file a data file includes, at any depth, each once, by the name the
// reader opens it by: found as the reader finds them (a word the keyword
// tables take for "include", the name after it with the home directory
// expanded and, when relative, joined to the including file's directory;
// within the reader's depth and count of includes), without reading a
// value, changing the model or saying a word (the reading proper says what
// is wrong). A word in a value's place that reads as "include" may add a
// file the reader would not open, never leave one out. A scan is made again
// only when something it rests on changed: the files it opened (device,
// inode, size, kind, modification and status change times to the
// nanosecond), a name it could not open, an include's resolution (links,
// the home folder) or the working directory; otherwise the files found
// last time are given without a read. A file modified or changed within
// seconds of a scan is read again next time. With `unread`, it is also
// told each file the scan found there and could not read (the data file
// by the name given, an include by the name found; not a name with nothing
// at it, nor one that is no regular file, which the reading refuses
// unread): what such a file includes is not known.
std::vector<std::string> data_file_includes(const char *path, std::vector<unread_input> *unread = nullptr);

// Saves the comment lines of the file's head (between the second and third
// separator line) as the banner of the file's base name.
void parse_comments(const char *path, parse_context *context);
// Writes the banner saved for the path's base name, then a separator line;
// nothing when no banner is saved. 0, or the system's error number of the
// first failed write (said by the caller, which names the file).
[[nodiscard]] int write_saved_comments(FILE *stream, const char *path);
// Drops every saved banner (tests).
void clear_saved_comments();

// Block readers. Each reads one block to its "end" (the top level to the end
// of the file). The context may change while a block is read (an "include"
// inside the block), so it is passed by reference. `run` is always 0.
void parse_level0(parse_context *&context);
void parse_species(parse_context *&context, int index, const char *name);
void parse_stock(parse_context *&context, int index, const char *name);
void parse_add_release(parse_context *&context, int run);
void parse_mod_release(parse_context *&context, int run);
// The head of a release block as the file writes it (its keyword, species,
// site and start day) and the line it stands on: the block's messages name
// the release by it.
struct release_head {
    const char *keyword;
    std::string species;
    std::string site;
    std::string day;  // empty when the day did not read
    int32_t line;
};
void parse_release(parse_context *&context, release *rls, const release_head &head);
void parse_reach(parse_context *&context, const char *name, int run);
void parse_hdwtr(parse_context *&context, const char *name, int run);
void parse_dam(parse_context *&context, const char *name, int run);
// 1 when a transport record was stored at the dam, else 0.
int parse_transport(parse_context *&context, river_segment *dam, int run);
// Reads the rest of an equation block into `eq`; `id_token` is the equation
// id already read.
void parse_equation(parse_context *&context, equation *eq, const char *id_token);

// Release site whose name equals `name` (case and "_"/blank ignored).
rel_site *find_site(rel_site *first, const char *name);
// First release of the list with that species, site and start day.
release *find_exact_release(release *first, const species *spec, const rel_site *site,
                            int start_day);

// ---------------------------------------------------------------------------
// Helpers shared by the block readers.

// Outcome of df_next_keyword.
enum { DF_EOF = -1, DF_END = 0 };

// One turn of a block's loop: takes the next word, follows "include" and the
// end of an included file, reports unknown words (costing their line or
// their numbers) and returns the id of the next keyword of `list` (the
// lower-cased word in `word`), DF_END after "end" (rest of line dropped) or
// DF_EOF at the end of the outermost file.
int df_next_keyword(parse_context *&context, const command_list *list, const char *prompt,
                    char *word);
// Next token of the current file, following the end of an included file
// (the file's word as written). -1 at the end of the outermost file.
int df_pop(parse_context *&context, char *word, const char *prompt);

// Look-ups by a name token ("_" and blank alike, case ignored).
int df_ref_spec(const char *word);
int df_ref_stock(const char *word);
river_segment *df_find_seg(int type, const char *word);
// The name token with "_" turned into blanks, for messages and new names.
std::string df_name(const char *word);
// Whether a release's "stock" word names the species' own stock,
// "Generic" in any case, rather than a stock of the river.
bool df_names_own_stock(const char *word);

// A day read from a file, clipped to the season (0..365) with a warning
// when it lies outside.
int df_clip_day(FILE *file, int day);

// The species name token of a dam or reach block's per-species value: 1
// read; 0 at the end of the file, warned of with the block's segment
// (`where` is "dam" or "reach", `seg_name` the segment).
int df_pop_species(parse_context *&context, const char *where, const char *seg_name, char *word);
// Reads "species float" (a species name, then a float) of a dam or reach
// block: 1 with *index and *value set; 0 on failure with its messages
// (`where` is "dam" or "reach", `seg_name` the block's segment, `err` the
// keyword's error text taking the segment name).
int df_species_float(parse_context *&context, const char *where, const char *seg_name,
                     const char *err, int *index, float *value);
// The species name of a "species equation" value: the species index; -1 for
// an unknown species (warning given; the caller reads the equation into a
// scratch record); -2 at the end of the file (warning given).
int df_species_for_eqn(parse_context *&context, const char *where, const char *seg_name);
// Reads an equation id token and the equation block into `eq`. Ids listed
// in `remap` as {old, new} pairs are read as the new id, with the warning
// `remap_warn` (old, new). At the end of the file before the id the warning
// `eof_fmt` (taking `owner`) is given. Returns the id read, or -1.
int df_equation_remapped(parse_context *&context, equation *eq, const char *eof_fmt,
                         const char *owner, const int (*remap)[2], int remap_count,
                         const char *remap_warn);
int df_equation(parse_context *&context, equation *eq, const char *eof_fmt, const char *owner);
// "output_settings": an integer into the segment's output settings unless
// the output settings are locked; one that cannot be read is the error
// `err`, its one %s taking `arg` (the segment's name).
void df_output_settings(parse_context *&context, river_segment *seg, const char *err,
                        const char *arg);
// "output_gas": "off" frees the series, "on" reads 1464 six-hour values.
void df_output_gas(parse_context *&context, std::unique_ptr<float[]> &series,
                   const char *seg_name);
// Temporary segment for a block naming a segment missing from the river:
// read into and destroyed at the block's end.
river_segment *df_temp_segment(int type, const char *name);
// The end of a segment block: its "end", or the end of the file, which
// closes the block there with a warning naming it by its own keyword
// ("reach", "additional_powerhouse", ...) and its name; the rest of the
// line is dropped. The block's temporary segment, if it has one, is then
// destroyed, with `done_fmt` (taking the name) or `fail` reported. True
// when `id` ended the block.
bool df_segment_block_end(parse_context *&context, int id, const char *keyword, const char *name,
                          river_segment *temp, const char *done_fmt, const char *fail);

// Bounds of the data file's values, for the range tables the block readers
// keep beside their keyword tables. They are generous (any real river and
// season lies well inside) and keep the model's arithmetic finite: a
// temperature of 1e38 or a flow of 1e30 kcfs would turn the passage into
// NaN. Values outside their range are refused where they are read.
namespace df_bound {
constexpr float FLOW = 10000.0f;       // kcfs: flows, losses, capacities, thresholds
constexpr float TEMP_MIN = -5.0f;      // C: water temperature
constexpr float TEMP_MAX = 50.0f;
constexpr float DELTA_TEMP = 50.0f;    // C: change of temperature along a reach
constexpr float ELEVATION = 1000.0f;   // ft: daily change of a reach's surface elevation
constexpr float VOLUME = 1.0e6f;       // kaf: storage volume of a reservoir
constexpr float GAS = 1000.0f;         // % saturation: given dissolved gas
constexpr float FISH = 1.0e9f;         // fish released in one step
constexpr float DENSITY = 1.0e7f;      // predators per unit of a reach, forebay or tailrace
constexpr float PRED_COEF = 1.0e4f;    // predation coefficients
constexpr float DECAY = 100.0f;        // gas exchange and entrainment coefficients
constexpr float SIGMA = 1000.0f;       // spreads of flow modulation and migration
constexpr float LENGTH_FT = 1.0e5f;    // ft: tailrace length
constexpr float FISH_LENGTH = 1.0e4f;  // mm: length of fish at release
constexpr float HOURS = 8784.0f;       // h: a season (forebay transit time)
constexpr float RATE = 1.0e5f;         // mi/day: transport rate
} // namespace df_bound

// The reader's plausible values of `keyword` in a block of the data file,
// for the windows that set such values: one look-up over the range tables
// the block readers check, so a window bounds what the reader bounds. Null
// when the block does not bound the keyword.
enum class range_block { run, species, release, dam, transport, reach, headwater };
const value_range *reader_range(range_block block, const char *keyword);
// The tables of the dam and segment readers, for reader_range.
struct range_table {
    const value_range *rows;
    std::size_t count;
};
range_table dam_range_table();
range_table trns_range_table();
range_table reach_range_table();
range_table hdwtr_range_table();
// The keyword lists of the top level and of the species, stock and release
// blocks, for the data file's reference (its test names every keyword).
const command_list *level0_keyword_list();
const command_list *species_keyword_list();
const command_list *stock_keyword_list();
const command_list *release_keyword_list();
// The keyword lists of the dam and segment readers, for the include scan.
const command_list *dam_keyword_list();
const command_list *trns_keyword_list();
const command_list *reach_keyword_list();
const command_list *hdwtr_keyword_list();
const command_list *eq_keyword_list();

// A keyword of a block's table of float fields (rows {id, member of
// `record`, error text}): reads one float into the member of each row with
// that id, or reports the row's error text (taking `arg`). A value outside
// the keyword's row of `ranges` is reported and not taken. True when some
// row has the id.
template <class Row, std::size_t N, class Record, class Arg, std::size_t M>
bool df_float_field(FILE *file, const Row (&rows)[N], int id, Record &record, Arg arg,
                    const value_range (&ranges)[M])
{
    bool found = false;
    for (const Row &row : rows) {
        if (row.id != id) continue;
        found = true;
        float value;
        if (!read_float(file, &value, "float -> "))
            p_error(file, row.err, arg);
        else if (value_in_range(file, range_of(ranges, id), value))
            record.*(row.field) = value;
    }
    return found;
}
