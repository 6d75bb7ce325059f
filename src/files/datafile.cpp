// Data-file reader, top level: the entry parse_datafile, the comment banner
// saved from a file's head, the run settings of the top level, and the
// species, stock and release blocks. The reach, headwater and equation
// blocks are in datafile_segments.cpp, the dam and transport blocks in
// datafile_dams.cpp. Days are season days 0..365; release numbers are fish
// per half-day step counted from the release's start day.
#include "files/datafile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <ctime>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/defaults.h"
#include "engine/equation.h"
#include "engine/flow.h"
#include "engine/heap.h"
#include "engine/log.h"
#include "engine/records.h"
#include "engine/spill.h"
#include "engine/run_state.h"
#include "engine/file_lookup.h"
#include "files/file_state.h"

// ---------------------------------------------------------------------------
// Comment banners, one per base file name.

namespace {

std::mutex banner_mutex;
std::map<std::string, std::vector<std::string>> &banners()
{
    static std::map<std::string, std::vector<std::string>> table;
    return table;
}

std::string base_name_of(const char *path)
{
    const char *slash = path ? std::strrchr(path, '/') : nullptr;
    return slash ? std::string(slash + 1) : std::string(path ? path : "");
}

// "#" followed by one or more characters, all "=" or "#".
bool is_separator(const std::string &line)
{
    if (line.size() < 2 || line[0] != '#') return false;
    for (size_t i = 1; i < line.size(); ++i)
        if (line[i] != '=' && line[i] != '#') return false;
    return true;
}

// Reads one comment line straight from the stream: at most 1022 characters
// are taken, the line ends at a carriage return or line feed (CR LF is one
// line end).
std::string read_comment_line(FILE *file)
{
    std::string line;
    // Room for the whole line before any of it is read: without memory
    // the line stays in the stream, whole.
    line.reserve(1023);
    int c;
    while ((c = buf_getc(file)) != EOF) {
        if (c == '\n') break;
        if (c == '\r') {
            int d = buf_getc(file);
            if (d != '\n' && d != EOF) std::ungetc(d, file);
            break;
        }
        if (line.size() < 1022) line.push_back(static_cast<char>(c));
    }
    return line;
}

} // namespace

void parse_comments(const char *path, parse_context *context)
{
    if (!context || !context->file) return;
    std::vector<std::string> banner;
    int separators = 0;
    FILE *file = context->file;
    // Without memory for the banner none is saved for the file, and the
    // comment lines not read yet are left to the tokenizer, which skips them.
    try {
        for (;;) {
            int c = buf_getc(file);
            if (c == EOF) break;
            if (c != '#') {
                std::ungetc(c, file);
                break;
            }
            std::ungetc(c, file);
            std::string line = read_comment_line(file);
            incr_buf_line(file);
            if (is_separator(line)) {
                if (++separators == 3) break;
            } else if (separators == 2) {
                banner.push_back(line.substr(1));
            }
        }
    } catch (const std::bad_alloc &) {
        banner.clear();
    }
    std::lock_guard<std::mutex> lock(banner_mutex);
    try {
        std::string key = base_name_of(path);
        if (banner.empty())
            banners().erase(key);
        else
            banners()[key] = std::move(banner);
    } catch (const std::bad_alloc &) {
        // The banner is not saved; the data are read all the same.
    }
}

int write_saved_comments(FILE *stream, const char *path)
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(banner_mutex);
        auto it = banners().find(base_name_of(path));
        if (it == banners().end()) return 0;
        lines = it->second;
    }
    // A line that fails ends the banner; the caller, which knows the file,
    // says it.
    for (const std::string &line : lines) {
        errno = 0;
        if (std::fprintf(stream, "#%s\n", line.c_str()) < 0) return errno != 0 ? errno : EIO;
    }
    return write_separator(stream);
}

void clear_saved_comments()
{
    std::lock_guard<std::mutex> lock(banner_mutex);
    banners().clear();
}

// ---------------------------------------------------------------------------
// Helpers shared by the block readers.

namespace {
// The file parse_datafile opened on this thread: its end is the end of the
// reading even when an outer reader still has files on the include stack.
thread_local parse_context *outermost_context = nullptr;
} // namespace

int df_pop(parse_context *&context, char *word, const char *prompt)
{
    for (;;) {
        if (pop_token(context->file, word, prompt) == 0) return 0;
        if (context == outermost_context || !can_pop_buf()) return -1;
        context = return_after_parse(context);
    }
}

int df_next_keyword(parse_context *&context, const command_list *list, const char *prompt,
                    char *word)
{
    char token[TOKEN_BUF_SIZE];
    for (;;) {
        if (df_pop(context, token, prompt) < 0) return DF_EOF;
        lowercase(token, word);
        int id = com_reference(list, word);
        if (id == 4) { // include
            context = include_to_parse(context);
            continue;
        }
        if (id == 3) { // end
            reset_input(context->file);
            return DF_END;
        }
        if (id != 0) return id;
        unknown_command(context->file, token);
    }
}

std::string df_name(const char *word)
{
    std::string name(word ? word : "");
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

bool df_names_own_stock(const char *word)
{
    // Letters are folded as keywords are (ASCII only, whatever the locale).
    const std::string name = df_name(word);
    static const char own[] = "generic";
    if (name.size() != sizeof own - 1) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != own[i]) return false;
    }
    return true;
}

namespace {
std::string with_unders(const char *word)
{
    std::string name(word ? word : "");
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::string folded(const std::string &name)
{
    std::string out = name;
    for (char &c : out) {
        if (c == '_') c = ' ';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}
} // namespace

namespace {
// The first of the names whose folded form is the word's, or -1: a name
// that mixes "_" and blanks is written as a word the exact look-ups miss.
int folded_index(const std::vector<std::string> &names, const char *word)
{
    const std::string wanted = folded(word ? word : "");
    for (size_t i = 0; i < names.size(); ++i)
        if (folded(names[i]) == wanted) return static_cast<int>(i);
    return -1;
}
} // namespace

int df_ref_spec(const char *word)
{
    int index = ref_spec(df_name(word).c_str());
    if (index < 0) index = ref_spec(with_unders(word).c_str());
    if (index < 0) {
        std::vector<std::string> names;
        for (int i = 0; i < num_specs && i < static_cast<int>(spec_names.size()); ++i)
            names.push_back(spec_names[static_cast<size_t>(i)]);
        index = folded_index(names, word);
    }
    return index;
}

int df_ref_stock(const char *word)
{
    int index = ref_stock(df_name(word).c_str());
    if (index < 0) index = ref_stock(with_unders(word).c_str());
    if (index < 0) {
        std::vector<std::string> names;
        for (const auto &st : stocks) names.push_back(st ? st->name : std::string());
        index = folded_index(names, word);
    }
    return index;
}

namespace {

// Segments by name for the data file being read: a file names every
// segment of the river in its blocks, and a search of the whole list for
// each would make reading a long river's file quadratic. Built at the
// first look-up of a read and again whenever segments were made or freed
// since (a block about an unknown segment makes one for a while).
struct segment_names {
    uint64_t version = 0;
    bool built = false;
    std::unordered_map<std::string, std::vector<river_segment *>> by_name;  // folded, list order
};
segment_names *read_segment_names = nullptr;

std::string lower_case(const std::string &name)
{
    std::string out = name;
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The first segment of the creation-order list of the type with the name
// (any case), as find_seg_by_name finds it; with `any_underscores` the
// first whose name folds as the name does ("_" and blank alike).
river_segment *find_named_seg(int type, const std::string &name, bool any_underscores = false)
{
    segment_names *names = read_segment_names;
    const std::string lower = lower_case(name);
    const std::string key = folded(name);
    if (!names) {
        if (!any_underscores) return find_seg_by_name(river_mouth, type, name.c_str());
        for (river_segment *s = river_mouth; s; s = s->next)
            if (s->seg_type == type && folded(s->seg_name) == key) return s;
        return nullptr;
    }
    if (!names->built || names->version != segment_list_version()) {
        names->by_name.clear();
        for (river_segment *s = river_mouth; s; s = s->next) names->by_name[folded(s->seg_name)].push_back(s);
        names->version = segment_list_version();
        names->built = true;
    }
    auto found = names->by_name.find(key);
    if (found == names->by_name.end()) return nullptr;
    for (river_segment *s : found->second)
        if (s->seg_type == type && (any_underscores || lower_case(s->seg_name) == lower)) return s;
    return nullptr;
}

} // namespace

river_segment *df_find_seg(int type, const char *word)
{
    // The word's underscores as blanks, then the word as it is, then any
    // name that differs from it only in "_" and blank: a name that holds
    // both is written with each blank as "_".
    river_segment *seg = find_named_seg(type, df_name(word));
    if (!seg) seg = find_named_seg(type, with_unders(word));
    if (!seg) seg = find_named_seg(type, df_name(word), true);
    return seg;
}

int df_clip_day(FILE *file, int day)
{
    int clipped = std::clamp(day, 0, DAYS_IN_SEASON - 1);
    if (clipped != day)
        p_warning(file, "day %d lies outside the season (0 to %d): using %d\n", day,
                  DAYS_IN_SEASON - 1, clipped);
    return clipped;
}

rel_site *find_site(rel_site *first, const char *name)
{
    std::string wanted = folded(name ? name : "");
    for (rel_site *site = first; site; site = site->next)
        if (folded(site->name) == wanted) return site;
    return nullptr;
}

release *find_exact_release(release *first, const species *spec, const rel_site *site,
                            int start_day)
{
    for (release *rls = first; rls; rls = rls->next)
        if (rls->species == spec && rls->site == site && rls->start_date == start_day) return rls;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The entry.

namespace {

// Releases in the model while a data file is read, and the memory one
// release may take (its season of numbers, and per segment of its path a
// path record with one game's vectors): a count that memory cannot hold is
// refused before the release is sized.
thread_local long releases_known = 0;

long release_memory_estimate()
{
    long segments = 0;
    for (river_segment *s = river_mouth; s != nullptr; s = s->next) ++segments;
    return static_cast<long>(sizeof(release)) +
           segments * static_cast<long>(sizeof(rls_seg) + sizeof(rls_seg_data) +
                                        2 * STEPS_IN_SEASON * sizeof(float));
}

bool release_fits_in_memory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return true;
    return static_cast<long double>(releases_known + 1) * release_memory_estimate() <=
           static_cast<long double>(pages) * page / 2;
}

} // namespace

long season_release_count()
{
    long count = 0;
    for (const release *r = run.releases; r != nullptr; r = r->next) ++count;
    return count;
}

void say_control_file_releases(const char *control_file, long added, const char *data_file)
{
    if (added > 0)
        log_msg(L_WARNING,
                "output control file {%s} added %ld release%s: they are played with those of the data file {%s}\n",
                escaped_name(control_file != nullptr ? control_file : "").c_str(), added, added == 1 ? "" : "s",
                escaped_name(data_file != nullptr ? data_file : "").c_str());
}

namespace {

// Data files (and texts) whose reading began, in this process.
std::atomic<long> readings{0};

// Reads the opened data file (see parse_datafile) and closes it.
int parse_opened_datafile(parse_context *context, const char *path, int clear, int finish)
{
    ++readings;
    const read_error_watch read_errors;
    struct stat st;
    if (fstat(fileno(context->file), &st) == 0 && st.st_size == 0) {
        // An empty file holds no data: most likely a file cut short. Some
        // files give no size and still hold data, so one byte is read to
        // tell: a read that fails is reported as such, not as an empty file.
        const int first = buf_getc(context->file);
        if (first == EOF) {
            if (!read_errors.met())
                log_msg(L_ERROR, "data file %s is empty\n", escaped_name(path).c_str());
            close_after_parse(context);
            return 0;
        }
        std::ungetc(first, context->file);
    }
    if (clear) remove_all_data();
    releases_known = 0;
    for (release *r = run.releases; r != nullptr; r = r->next) ++releases_known;
    parse_context *base = context;
    parse_context *outer = outermost_context;
    outermost_context = base;
    segment_names names;
    segment_names *outer_names = read_segment_names;
    if (!outer_names) read_segment_names = &names;
    // Memory that runs out stops the reading where it was: the message
    // names the file and line being read, and the file counts as not read.
    bool out_of_memory = false;
    const char *wanted = nullptr; // what could not be had, when known
    try {
        parse_comments(path, context);
        parse_level0(context);
    } catch (const std::bad_alloc &failure) {
        out_of_memory = true;
        wanted = allocation_what(failure);
    }
    read_segment_names = outer_names;
    // Memory that ran out before the first line was read stops the reading
    // at line 1.
    const int stopped_at = std::max(1, static_cast<int>(buf_line(context->file)));
    if (out_of_memory) p_out_of_memory(stopped_at, buf_path(context->file), wanted, "data file");
    // A top-level "end" inside an included file stops the reading there:
    // close every file still open above the one this call opened.
    while (context != base && can_pop_buf()) context = return_after_parse(context);
    outermost_context = outer;
    close_after_parse(context);
    if (out_of_memory) return 0;
    // A file (or an include) that failed to read was read only in part:
    // the error was reported where it happened, and the file counts as
    // not read.
    if (read_errors.met()) return 0;
    if (finish) {
        data_check();
        set_planned_spill();
        compute_all_flow();
    }
    return 1;
}

} // namespace

int parse_datafile(const char *path, int clear, int finish)
{
    parse_context *context = open_to_parse(path);
    if (!context) {
        log_msg(L_ERROR, "Unable to open data file %s\n", escaped_name(path ? path : "").c_str());
        return 0;
    }
    return parse_opened_datafile(context, path, clear, finish);
}

long data_file_readings() { return readings.load(); }

int parse_datafile_text(const char *name, const std::string &text, int clear)
{
    parse_context *context = open_text_to_parse(name, text);
    if (!context) return 0;
    return parse_opened_datafile(context, name, clear, 0);
}

// ---------------------------------------------------------------------------
// Top level.

namespace {

enum {
    L0_RUN = 1, L0_SPECIES = 2, L0_END = 3, L0_INCLUDE = 4, L0_VERSION = 6, L0_STOCK = 7,
    L0_PRED_ACTIVITY = 11, L0_RELEASE = 12, L0_MOD_RELEASE = 13, L0_REACH = 14,
    L0_HEADWATER = 15, L0_DAM = 16, L0_PRED_ACT_EXP = 17, L0_GAS_DISSP_EXP = 18,
    L0_WATER_TEMP = 19, L0_HW_FLOW_PROP = 110, L0_RUNTIME_SETTINGS = 112, L0_UFREE = 113,
    L0_FLOW_INDICATOR = 114, L0_WT_UPPER = 115, L0_WT_LOWER = 116, L0_WT_FIRST_DAY = 117,
    L0_WT_LAST_DAY = 118, L0_RT_REPORT_DATE = 119, L0_MORTALITY_CLASS = 120,
    L0_FORK_THRESHOLD = 121,
};

const command_table_entry level0_tokens[] = {
    {L0_RUN, "run"},
    {L0_SPECIES, "species"},
    {L0_STOCK, "stock"},
    {L0_PRED_ACTIVITY, "pred_activity"},
    {L0_RELEASE, "release"},
    {L0_RELEASE, "add_release"},
    {L0_MOD_RELEASE, "modify_release"},
    {L0_REACH, "reach"},
    {L0_HEADWATER, "headwater"},
    {L0_DAM, "dam"},
    {L0_PRED_ACT_EXP, "pred_act_exp"},
    {L0_GAS_DISSP_EXP, "gas_dissp_exp"},
    {L0_WATER_TEMP, "water_temp"},
    {L0_HW_FLOW_PROP, "hw_flow_prop"},
    {L0_UFREE, "ufree"},
    {L0_FORK_THRESHOLD, "fork_threshold"},
    {L0_RUNTIME_SETTINGS, "runtime_settings"},
    {L0_MORTALITY_CLASS, "mortality_class"},
    {L0_FLOW_INDICATOR, "flow_indicator_segment"},
    {L0_WT_UPPER, "water_travel_upper_segment"},
    {L0_WT_LOWER, "water_travel_lower_segment"},
    {L0_WT_FIRST_DAY, "water_travel_first_day"},
    {L0_WT_LAST_DAY, "water_travel_last_day"},
    {L0_RT_REPORT_DATE, "rt_report_date"},
    {L0_INCLUDE, "include"},
    {L0_VERSION, "version"},
    {L0_END, "end"},
    {0, ""},
};

const command_list *level0_list()
{
    static const command_list *list = com_create_list(nullptr, level0_tokens);
    return list;
}

// Plausible values of the run settings (bounds in datafile.h).
const value_range level0_ranges[] = {
    {L0_GAS_DISSP_EXP, "gas_dissp_exp", 0.0f, df_bound::DECAY},
    {L0_HW_FLOW_PROP, "hw_flow_prop", 0.0f, 10.0f},
    {L0_UFREE, "ufree", 0.0f, 100.0f}, // ft/s
    {L0_FORK_THRESHOLD, "fork_threshold", 0.0f, 1.0f},
};

// One float of the run record; `err` takes the run number 0.
void run_float(parse_context *context, int id, float *field, const char *err)
{
    float value;
    if (!read_float(context->file, &value, "float -> "))
        p_error(context->file, err, 0);
    else if (value_in_range(context->file, range_of(level0_ranges, id), value))
        *field = value;
}

// A day of the run record, clipped to the season.
void run_day(parse_context *context, int32_t *field, const char *err)
{
    int value;
    if (read_int(context->file, &value, "day -> "))
        *field = df_clip_day(context->file, value);
    else
        p_error(context->file, err, 0);
}

// What kind of segment the river holds under a name a keyword did not
// take ("a reach", "a dam", "a headwater", "an additional powerhouse"), or null
// when no segment has that name.
const char *other_segment_kind(const char *word)
{
    static const struct {
        int type;
        const char *kind;
    } kinds[] = {{REACH_SEG, "a reach"}, {DAM_SEG, "a dam"}, {HEADWATER_SEG, "a headwater"},
                 {POWERHOUSE_SEG, "an additional powerhouse"}};
    for (const auto &k : kinds)
        if (df_find_seg(k.type, word)) return k.kind;
    return nullptr;
}

// "water_travel_upper_segment" / "water_travel_lower_segment": a reach,
// else a dam; an unknown name leaves the segment as it was.
void water_travel_segment(parse_context *&context, river_segment **field)
{
    char word[TOKEN_BUF_SIZE];
    if (df_pop(context, word, "segment -> ") < 0) return;
    river_segment *seg = df_find_seg(REACH_SEG, word);
    if (!seg) seg = df_find_seg(DAM_SEG, word);
    if (seg)
        *field = seg;
    else if (const char *kind = other_segment_kind(word))
        p_warning(context->file,
                  "%s is %s: a water travel segment is a reach or a dam; proceeding with default water "
                  "travel segment indicator.\n",
                  df_name(word).c_str(), kind);
    else
        p_warning(context->file,
                  "%s not found: proceeding with default water travel segment indicator.\n",
                  df_name(word).c_str());
}

// Reads the name of a block's segment; false at the end of the file.
bool block_name(parse_context *&context, char *word, const char *eof_msg)
{
    if (df_pop(context, word, "name -> ") == 0) return true;
    p_error(context->file, eof_msg, 0);
    return false;
}

} // namespace

void parse_level0(parse_context *&context)
{
    char word[TOKEN_BUF_SIZE];
    char name[TOKEN_BUF_SIZE];
    int nesting = 0; // open old-style "run" frames
    for (;;) {
        int id = df_next_keyword(context, level0_list(), "level0 command -> ", word);
        if (id == DF_EOF) {
            log_msg(L_DEBUG, "end of file\n");
            return;
        }
        if (id == DF_END) {
            if (nesting > 0) {
                --nesting;
                continue;
            }
            log_msg(L_DEBUG, "byebye\nso long\n");
            return;
        }
        FILE *file = context->file;
        switch (id) {
        case L0_RUN: {
            int value;
            if (read_int(file, &value, "run -> "))
                log_msg(L_WARNING, "outdated token {%s}, ignoring\n", "run");
            else
                p_error(file, "Parsing int for top-level %s.\n", "run");
            ++nesting;
            break;
        }
        case L0_SPECIES:
            if (df_pop(context, name, "species -> ") < 0) {
                p_error(context->file, "unexpected EOF while %s\n", "looking for species name.");
                break;
            }
            {
                int index = df_ref_spec(name);
                if (index < 0)
                    p_warning(context->file, "unknown species {%s}: skipping\n",
                              df_name(name).c_str());
                parse_species(context, index, df_name(name).c_str());
            }
            break;
        case L0_STOCK:
            if (df_pop(context, name, "stock -> ") < 0) {
                p_error(context->file, "unexpected EOF while %s\n", "looking for stock name.");
                break;
            }
            {
                int index = df_ref_stock(name);
                if (index < 0)
                    p_warning(context->file, "unknown stock {%s}: skipping\n",
                              df_name(name).c_str());
                parse_stock(context, index, df_name(name).c_str());
            }
            break;
        case L0_PRED_ACTIVITY:
            p_warning(file, "obsolete token {%s}.  Data discarded.\n", "pred_activity");
            skip_all_numbers(file);
            break;
        case L0_WATER_TEMP:
            p_warning(file, "obsolete token {%s}.  Data discarded.\n", "water_temp");
            skip_all_numbers(file);
            break;
        case L0_RELEASE:
            parse_add_release(context, 0);
            break;
        case L0_MOD_RELEASE:
            parse_mod_release(context, 0);
            break;
        case L0_REACH:
            if (block_name(context, name,
                           "unexpected EOF while looking for reach name in run %d\n"))
                parse_reach(context, name, 0);
            break;
        case L0_HEADWATER:
            if (block_name(context, name,
                           "unexpected EOF while looking for headwater name in run %d\n"))
                parse_hdwtr(context, name, 0);
            break;
        case L0_DAM:
            if (block_name(context, name, "unexpected EOF while looking for dam name in run %d\n"))
                parse_dam(context, name, 0);
            break;
        case L0_PRED_ACT_EXP: {
            p_warning(file,
                      "obsolete token {%s}.  \n\tUsing value to update all pred temperature "
                      "response equations.\n",
                      "pred_activity");
            float value;
            if (!read_float(file, &value, "float -> ")) {
                p_error(file, "Parsing float for pred act exp for run %d.\n", 0);
                break;
            }
            equation eq = *find_default_eq(37);
            eq.param[1].value = value;
            for (species &spec : specs) spec.stock.pred_temp_response_eqn = eq;
            for (auto &st : stocks)
                if (st) st->pred_temp_response_eqn = eq;
            break;
        }
        case L0_GAS_DISSP_EXP:
            run_float(context, L0_GAS_DISSP_EXP, &run.gas_dissp_exp,
                      "Parsing float for gas dissp exp for run %d.\n");
            break;
        case L0_HW_FLOW_PROP:
            run_float(context, L0_HW_FLOW_PROP, &run.hw_flow_prop,
                      "Parsing float for flow proportion for run %d.\n");
            break;
        case L0_UFREE:
            run_float(context, L0_UFREE, &run.ufree, "Parsing float for Ufree for run %d.\n");
            break;
        case L0_FORK_THRESHOLD:
            run_float(context, L0_FORK_THRESHOLD, &run.fork_threshold,
                      "Parsing float for fork_threshold for run %d.\n");
            break;
        case L0_RUNTIME_SETTINGS: {
            unsigned value;
            if (read_uns(file, &value, "flags -> "))
                run.runtime_settings = value;
            else
                p_error(file, "Parsing int for run flags for run %d.\n", 0);
            break;
        }
        case L0_MORTALITY_CLASS: {
            if (df_pop(context, name, "mortality class -> ") < 0) break;
            char lower[TOKEN_BUF_SIZE];
            lowercase(name, lower);
            int found = -1;
            for (int i = 0; i < NUM_MORTALITY_CLASSES; ++i)
                if (std::strcmp(lower, mortality_class_names[i]) == 0) found = i;
            if (found < 0) {
                p_error(context->file, "Invalid mortality class for run %d - using class %s.\n", 0,
                        mortality_class_names[MORTALITY_GAS_PRED]);
                found = MORTALITY_GAS_PRED;
            }
            run.mortality_class = found;
            break;
        }
        case L0_FLOW_INDICATOR: {
            if (df_pop(context, name, "segment -> ") < 0) break;
            char lower[TOKEN_BUF_SIZE];
            lowercase(name, lower);
            river_segment *seg = df_find_seg(DAM_SEG, name);
            if (!seg) seg = df_find_seg(POWERHOUSE_SEG, name);
            if (!seg && std::strcmp(lower, "none") != 0) {
                if (const char *kind = other_segment_kind(name))
                    p_warning(context->file,
                              "%s is %s: flow_indicator_segment takes a dam or an additional powerhouse; "
                              "proceeding with no flow segment indicator.\n",
                              df_name(name).c_str(), kind);
                else
                    p_warning(context->file,
                              "%s does not exist: proceeding with no flow segment indicator.\n",
                              df_name(name).c_str());
            }
            run.flow_indicator_segment = seg;
            break;
        }
        case L0_WT_UPPER:
            water_travel_segment(context, &run.water_travel_upper_segment);
            break;
        case L0_WT_LOWER:
            water_travel_segment(context, &run.water_travel_lower_segment);
            break;
        case L0_WT_FIRST_DAY:
            run_day(context, &run.water_travel_first_day,
                    "Parsing int for water tt first day for run %d.\n");
            break;
        case L0_WT_LAST_DAY:
            run_day(context, &run.water_travel_last_day,
                    "Parsing int for water tt last day for run %d.\n");
            break;
        case L0_RT_REPORT_DATE:
            if (df_pop(context, name, "date -> ") < 0)
                p_error(context->file, "unexpected EOF while looking for rt report date\n");
            else
                run.rt_report_date = name;
            break;
        case L0_VERSION:
            if (df_pop(context, name, "version -> ") < 0) {
                p_error(context->file, "unexpected EOF while %s\n", "looking for datafile version.");
            } else if (word_to_int(name, &context->version)) {
                log_msg(L_DEBUG, "Datafile version %d\n", context->version);
            } else {
                p_error(context->file, "looking for a version number, found {%s}: line discarded\n",
                        name);
                reset_input(context->file);
            }
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Species block.

namespace {

enum {
    SP_VB = 21, SP_VVAR_OLD = 22, SP_DRIFT_TIME = 23, SP_PRED_COEF_MEAN = 24, SP_PRED_COEF_VAR = 25,
    SP_GAS_MORT_MEAN = 26, SP_GAS_MORT_VAR = 27, SP_GAS_MORT_EXP = 28, SP_GAS_MORT_THRESH = 29,
    SP_PRED_COEF_LOW = 210, SP_PRED_COEF_HIGH = 211, SP_GAS_MORT_LOW = 212,
    SP_GAS_MORT_HIGH = 213, SP_REACH_MEAN = 214, SP_REACH_LOW = 215, SP_REACH_HIGH = 216,
    SP_FOREBAY_MEAN = 217, SP_FOREBAY_LOW = 218, SP_FOREBAY_HIGH = 219, SP_TAILRACE_MEAN = 220,
    SP_TAILRACE_LOW = 221, SP_TAILRACE_HIGH = 222, SP_V_VAR = 223, SP_DRIFT_EQN = 224,
    SP_NOON_DISTANCE = 225, SP_NIGHT_DISTANCE = 226, SP_DELAY_CONST = 227,
    SP_DELAY_THRESHOLD = 228, SP_DRIFT_VAR_MEAN = 229, SP_DRIFT_VAR_LOW = 230,
    SP_DRIFT_VAR_HIGH = 231, SP_Y_PRED_CAL = 232, SP_GAS_MORT_LOW_SLOPE = 233,
    SP_GAS_MORT_HIGH_SLOPE = 234, SP_GAS_MORT_CRITICAL = 235, SP_MIGRATION_EQN = 236,
    SP_GAS_MORT_EQN = 237, SP_FISH_DEPTH_EQN = 238, SP_MIGR_VAR_MEAN = 239,
    SP_MIGR_VAR_LOW = 240, SP_MIGR_VAR_HIGH = 241, SP_PRED_TEMP_EQN = 242,
    SP_SIMPLE_MORT_EQN = 243, SP_FLUSH_TRANS_EQN = 244, SP_TIME_COEF_V16 = 1420,
    SP_DISTANCE_COEF_V16 = 1421, SP_REACH_V15_MEAN = 2140, SP_REACH_V16_MEAN = 2141,
    SP_REACH_V15_LOW = 2150, SP_REACH_V16_LOW = 2151, SP_REACH_V15_HIGH = 2160,
    SP_REACH_V16_HIGH = 2161, SP_PRED_MORT_A = 2171, SP_PRED_MORT_V16_B = 2172,
};

const command_table_entry species_tokens[] = {
    {SP_V_VAR, "v_var"},
    {SP_MIGR_VAR_MEAN, "migr_var_coef_mean"},
    {SP_MIGR_VAR_LOW, "migr_var_coef_low"},
    {SP_MIGR_VAR_HIGH, "migr_var_coef_high"},
    {SP_DRIFT_VAR_MEAN, "drift_var_coef_mean"},
    {SP_DRIFT_VAR_LOW, "drift_var_coef_low"},
    {SP_DRIFT_VAR_HIGH, "drift_var_coef_high"},
    {SP_REACH_MEAN, "reach_pred_coef_mean"},
    {SP_REACH_LOW, "reach_pred_coef_low"},
    {SP_REACH_HIGH, "reach_pred_coef_high"},
    {SP_REACH_V15_MEAN, "reach_pred_coef_v15_mean"},
    {SP_REACH_V15_LOW, "reach_pred_coef_v15_low"},
    {SP_REACH_V15_HIGH, "reach_pred_coef_v15_high"},
    {SP_REACH_V16_MEAN, "reach_pred_coef_v16_mean"},
    {SP_REACH_V16_LOW, "reach_pred_coef_v16_low"},
    {SP_REACH_V16_HIGH, "reach_pred_coef_v16_high"},
    {SP_FOREBAY_MEAN, "forebay_pred_coef_mean"},
    {SP_FOREBAY_LOW, "forebay_pred_coef_low"},
    {SP_FOREBAY_HIGH, "forebay_pred_coef_high"},
    {SP_TAILRACE_MEAN, "tailrace_pred_coef_mean"},
    {SP_TAILRACE_LOW, "tailrace_pred_coef_low"},
    {SP_TAILRACE_HIGH, "tailrace_pred_coef_high"},
    {SP_TIME_COEF_V16, "time_coef_v16"},
    {SP_DISTANCE_COEF_V16, "distance_coef_v16"},
    {SP_GAS_MORT_LOW_SLOPE, "gas_mort_low_slope"},
    {SP_GAS_MORT_HIGH_SLOPE, "gas_mort_high_slope"},
    {SP_GAS_MORT_CRITICAL, "gas_mort_critical"},
    {SP_MIGRATION_EQN, "migration_eqn"},
    {SP_PRED_TEMP_EQN, "pred_temp_response_eqn"},
    {SP_GAS_MORT_EQN, "gas_mort_eqn"},
    {SP_FISH_DEPTH_EQN, "fish_depth_eqn"},
    {SP_SIMPLE_MORT_EQN, "simple_mort_equation"},
    {SP_FLUSH_TRANS_EQN, "flush_trans_equation"},
    {SP_VB, "vb"},
    {SP_VVAR_OLD, "vvar"},
    {SP_DRIFT_TIME, "drift_time"},
    {SP_PRED_COEF_VAR, "pred_coef_var"},
    {SP_GAS_MORT_MEAN, "gas_mort_mean"},
    {SP_GAS_MORT_VAR, "gas_mort_var"},
    {SP_GAS_MORT_EXP, "gas_mort_exp"},
    {SP_GAS_MORT_THRESH, "gas_mort_thresh"},
    {SP_GAS_MORT_LOW, "gas_mort_low"},
    {SP_GAS_MORT_HIGH, "gas_mort_high"},
    {SP_Y_PRED_CAL, "y_pred_cal"},
    {SP_PRED_MORT_A, "pred_mort_a"},
    {SP_PRED_MORT_V16_B, "pred_mort_v16_b"},
    {SP_PRED_COEF_MEAN, "pred_coef_mean"},
    {SP_PRED_COEF_LOW, "pred_coef_low"},
    {SP_PRED_COEF_HIGH, "pred_coef_high"},
    {SP_NOON_DISTANCE, "noon_distance"},
    {SP_NIGHT_DISTANCE, "night_distance"},
    {SP_DELAY_CONST, "delay_const"},
    {SP_DELAY_THRESHOLD, "delay_threshold"},
    {SP_DRIFT_EQN, "drift_eqn"},
    {4, "include"},
    {3, "end"},
    {0, ""},
};

const command_list *species_list()
{
    static const command_list *list = com_create_list(nullptr, species_tokens);
    return list;
}

// A float field of the species record or of its default stock.
struct species_float_field {
    int id;
    float species::*field;     // null: a field of the default stock
    float stock::*stock_field; // used when field is null
    const char *err;
    bool not_negative = false; // a negative value is refused
};

const species_float_field species_floats[] = {
    {SP_V_VAR, nullptr, &stock::v_var, "Parsing float for vvar for species %s.\n"},
    {SP_MIGR_VAR_MEAN, nullptr, &stock::migr_var_coef_mean,
     "Parsing float for migr variance mean for species %s.\n"},
    {SP_MIGR_VAR_LOW, nullptr, &stock::migr_var_coef_low,
     "Parsing float for migr variance low for species %s.\n"},
    {SP_MIGR_VAR_HIGH, nullptr, &stock::migr_var_coef_high,
     "Parsing float for migr variance high for species %s.\n"},
    {SP_REACH_MEAN, &species::reach_pred_coef_mean, nullptr,
     "Parsing float for reach pred coef mean for species %s.\n", true},
    {SP_REACH_LOW, &species::reach_pred_coef_low, nullptr,
     "Parsing float for reach pred coef low for species %s.\n", true},
    {SP_REACH_HIGH, &species::reach_pred_coef_high, nullptr,
     "Parsing float for reach pred coef high for species %s.\n", true},
    {SP_FOREBAY_MEAN, &species::forebay_pred_coef_mean, nullptr,
     "Parsing float for forebay pred coef mean for species %s.\n", true},
    {SP_FOREBAY_LOW, &species::forebay_pred_coef_low, nullptr,
     "Parsing float for forebay pred coef low for species %s.\n", true},
    {SP_FOREBAY_HIGH, &species::forebay_pred_coef_high, nullptr,
     "Parsing float for forebay pred coef high for species %s.\n", true},
    {SP_TAILRACE_MEAN, &species::tailrace_pred_coef_mean, nullptr,
     "Parsing float for tailrace pred coef mean for species %s.\n", true},
    {SP_TAILRACE_LOW, &species::tailrace_pred_coef_low, nullptr,
     "Parsing float for tailrace pred coef low for species %s.\n", true},
    {SP_TAILRACE_HIGH, &species::tailrace_pred_coef_high, nullptr,
     "Parsing float for tailrace pred coef high for species %s.\n", true},
    {SP_TIME_COEF_V16, &species::time_coef_v16, nullptr,
     "Parsing float for predator mortality time coefficient for species %s.\n"},
    {SP_DISTANCE_COEF_V16, &species::distance_coef_v16, nullptr,
     "Parsing float for predator mortality distance coefficient for species %s.\n"},
};

// Plausible values of the species' and stocks' floats (bounds in
// datafile.h); a negative predation coefficient has its own message above.
const value_range species_ranges[] = {
    {SP_V_VAR, "v_var", 0.0f, 1.0e6f},
    {SP_MIGR_VAR_MEAN, "migr_var_coef_mean", 0.0f, df_bound::SIGMA},
    {SP_MIGR_VAR_LOW, "migr_var_coef_low", 0.0f, df_bound::SIGMA},
    {SP_MIGR_VAR_HIGH, "migr_var_coef_high", 0.0f, df_bound::SIGMA},
    {SP_REACH_MEAN, "reach_pred_coef_mean", 0.0f, df_bound::PRED_COEF},
    {SP_REACH_LOW, "reach_pred_coef_low", 0.0f, df_bound::PRED_COEF},
    {SP_REACH_HIGH, "reach_pred_coef_high", 0.0f, df_bound::PRED_COEF},
    {SP_FOREBAY_MEAN, "forebay_pred_coef_mean", 0.0f, df_bound::PRED_COEF},
    {SP_FOREBAY_LOW, "forebay_pred_coef_low", 0.0f, df_bound::PRED_COEF},
    {SP_FOREBAY_HIGH, "forebay_pred_coef_high", 0.0f, df_bound::PRED_COEF},
    {SP_TAILRACE_MEAN, "tailrace_pred_coef_mean", 0.0f, df_bound::PRED_COEF},
    {SP_TAILRACE_LOW, "tailrace_pred_coef_low", 0.0f, df_bound::PRED_COEF},
    {SP_TAILRACE_HIGH, "tailrace_pred_coef_high", 0.0f, df_bound::PRED_COEF},
};

const species_float_field *find_species_float(int id)
{
    for (const species_float_field &f : species_floats)
        if (f.id == id) return &f;
    return nullptr;
}

// Old keywords read as a current one: {old id, new id, old name, new name,
// plain message (level 1) rather than a warning with line and file}.
struct renamed_keyword {
    int old_id;
    int new_id;
    const char *old_name;
    const char *new_name;
    bool plain;
};

const renamed_keyword species_renamed[] = {
    {SP_DRIFT_VAR_MEAN, SP_MIGR_VAR_MEAN, "drift_var_coef_mean", "migr_var_coef_mean", true},
    {SP_DRIFT_VAR_LOW, SP_MIGR_VAR_LOW, "drift_var_coef_low", "migr_var_coef_low", true},
    {SP_DRIFT_VAR_HIGH, SP_MIGR_VAR_HIGH, "drift_var_coef_high", "migr_var_coef_high", true},
    {SP_REACH_V15_MEAN, SP_REACH_MEAN, "reach_pred_coef_v15_mean", "reach_pred_coef_mean", false},
    {SP_REACH_V15_LOW, SP_REACH_LOW, "reach_pred_coef_v15_low", "reach_pred_coef_low", false},
    {SP_REACH_V15_HIGH, SP_REACH_HIGH, "reach_pred_coef_v15_high", "reach_pred_coef_high", false},
};

bool is_reach_coef(int id)
{
    return id == SP_REACH_MEAN || id == SP_REACH_LOW || id == SP_REACH_HIGH;
}

// Migration equation of a species' default stock or of a stock: id 29 of
// files before version 5 is read as 33; an equation 24 of files up to
// version 5 has its parameters 5, 6 and 7 rotated (new 5 = old 7, new 6 =
// old 5, new 7 = old 6).
void migration_equation(parse_context *&context, equation *eq, const char *eof_fmt,
                        const char *owner, bool rotate_at_5)
{
    static const int remap[][2] = {{29, 33}};
    int version = context->version;
    int id = df_equation_remapped(context, eq, eof_fmt, owner, version < 5 ? remap : nullptr,
                                  version < 5 ? 1 : 0,
                                  "migration eqn number has changed.  Updating from %d to %d.\n");
    bool rotate = rotate_at_5 ? version <= 5 : version < 5;
    if (id == 24 && rotate) {
        eqn_param old5 = eq->param[5], old6 = eq->param[6], old7 = eq->param[7];
        auto move = [](eqn_param &to, const eqn_param &from) {
            to.value = from.value;
            to.min = from.min;
            to.max = from.max;
        };
        move(eq->param[5], old7);
        move(eq->param[6], old5);
        move(eq->param[7], old6);
    }
}

void pred_temp_equation(parse_context *&context, equation *eq, const char *eof_fmt,
                        const char *owner)
{
    static const int remap[][2] = {{32, 37}, {33, 38}};
    bool old = context->version < 5;
    df_equation_remapped(
        context, eq, eof_fmt, owner, old ? remap : nullptr, old ? 2 : 0,
        "predator temperature response eqn number has changed.  Updating from %d to %d.\n");
}

} // namespace

void parse_species(parse_context *&context, int index, const char *name)
{
    std::unique_ptr<species> scratch;
    species *spec;
    if (index >= 0 && index < static_cast<int>(specs.size())) {
        spec = &specs[static_cast<size_t>(index)];
        log_msg(L_DEBUG, "parsing species %s\n", name);
    } else {
        scratch = std::make_unique<species>();
        spec = scratch.get();
        log_msg(L_DEBUG, "parsing unknown species %s\n", name);
    }
    static const char *eqn_eof = "unexpected EOF while looking for equation id. species = %s\n";
    char word[TOKEN_BUF_SIZE];
    for (;;) {
        int id = df_next_keyword(context, species_list(), "species command -> ", word);
        if (id == DF_END) return;
        if (id == DF_EOF) {
            p_warning(context->file, "encountered EOF before end statement while parsing species %s\n",
                      name);
            reset_input(context->file);
            return;
        }
        FILE *file = context->file;
        for (const renamed_keyword &r : species_renamed) {
            if (r.old_id != id) continue;
            if (r.plain)
                log_msg(L_WARNING, "obsolete token {%s}.  Parsing as {%s}.\n", r.old_name,
                        r.new_name);
            else
                p_warning(file, "obsolete token {%s}.  Parsing as {%s}.\n", r.old_name, r.new_name);
            id = r.new_id;
        }
        if (const species_float_field *f = find_species_float(id)) {
            if (is_reach_coef(id)) version_check(context, word);
            float value;
            if (!read_float(file, &value, "float -> ")) {
                p_error(file, f->err, name);
                continue;
            }
            if (is_reach_coef(id) && context->version <= 3) value *= 2.0f;
            // A predation coefficient scales a rate of deaths: below zero
            // it would breed fish and soon overflow the passage.
            if (f->not_negative && value < 0.0f) {
                p_error(file, "negative {%s} %s for species %s: not taken\n", word, number_text(value).c_str(),
                        name);
                continue;
            }
            if (!value_in_range(file, range_of(species_ranges, id), value)) continue;
            if (f->field) {
                spec->*(f->field) = value;
                note_value_place(*spec, f->field, context->path.c_str(), buf_line(file));
            } else {
                spec->stock.*(f->stock_field) = value;
                note_value_place(spec->stock, f->stock_field, context->path.c_str(), buf_line(file));
            }
            continue;
        }
        switch (id) {
        case SP_REACH_V16_MEAN:
        case SP_REACH_V16_LOW:
        case SP_REACH_V16_HIGH: {
            p_warning(file, "obsolete token {%s}, ignoring.\n", word);
            float value;
            const char *err =
                id == SP_REACH_V16_MEAN
                    ? "Parsing float for reach pred coef (V1.6) mean for species %s.\n"
                : id == SP_REACH_V16_LOW
                    ? "Parsing float for reach pred coef (V1.6) low for species %s.\n"
                    : "Parsing float for reach pred coef (V1.6) high for species %s.\n";
            if (!read_float(file, &value, "float -> ")) p_error(file, err, name);
            break;
        }
        case SP_GAS_MORT_LOW_SLOPE:
        case SP_GAS_MORT_HIGH_SLOPE:
        case SP_GAS_MORT_CRITICAL: {
            log_msg(L_WARNING, "obsolete token {%s}.  Attempting to update.\n", word);
            if (spec->gas_mort_eqn.id != 19) spec->gas_mort_eqn = *find_default_eq(19);
            float value;
            int slot = id == SP_GAS_MORT_LOW_SLOPE ? 0 : id == SP_GAS_MORT_HIGH_SLOPE ? 1 : 2;
            static const char *errs[3] = {
                "Parsing float for gas mort low slope for species %s.\n",
                "Parsing float for gas mort high slope for species %s.\n",
                "Parsing float for gas mort critical val for species %s.\n"};
            static const float scale[3] = {0.0001f, 0.001f, 1.0f};
            if (read_float(file, &value, "float -> "))
                spec->gas_mort_eqn.param[slot].value = value * scale[slot];
            else
                p_error(file, errs[slot], name);
            break;
        }
        case SP_MIGRATION_EQN:
            version_check(context, word);
            migration_equation(context, &spec->stock.migration_eqn, eqn_eof, name, true);
            break;
        case SP_PRED_TEMP_EQN:
            version_check(context, word);
            pred_temp_equation(context, &spec->stock.pred_temp_response_eqn, eqn_eof, name);
            break;
        case SP_GAS_MORT_EQN: {
            char idw[TOKEN_BUF_SIZE];
            if (df_pop(context, idw, "equation id -> ") < 0) {
                p_warning(context->file, eqn_eof, name);
                break;
            }
            int eid = -1;
            word_to_int(idw, &eid);
            if (eid == 19 || eid == 25 || eid == 26) {
                p_error(context->file, "obsolete gas mort eqn for species %s, discarding\n", name);
                spec->gas_mort_eqn = *find_default_eq(34);
                equation dropped{};
                parse_equation(context, &dropped, idw);
            } else {
                parse_equation(context, &spec->gas_mort_eqn, idw);
            }
            break;
        }
        case SP_FISH_DEPTH_EQN:
            df_equation(context, &spec->fish_depth_eqn, eqn_eof, name);
            break;
        case SP_SIMPLE_MORT_EQN:
            df_equation(context, &spec->simple_mort_equation, eqn_eof, name);
            break;
        case SP_FLUSH_TRANS_EQN:
            df_equation(context, &spec->flush_trans_equation, eqn_eof, name);
            break;
        case SP_DRIFT_EQN: {
            char idw[TOKEN_BUF_SIZE];
            if (df_pop(context, idw, "equation id -> ") < 0) {
                p_warning(context->file, eqn_eof, name);
                break;
            }
            p_warning(context->file, "obsolete token {%s}.  Data discarded.\n", "drift_eqn");
            equation dropped{};
            parse_equation(context, &dropped, idw);
            break;
        }
        case SP_PRED_COEF_MEAN:
        case SP_PRED_COEF_LOW:
        case SP_PRED_COEF_HIGH:
            p_warning(file,
                      "obsolete token {%s}.  Data discarded.\n\t Separate into reach, forebay, "
                      "and tailrace\n",
                      word);
            skip_all_numbers(file);
            break;
        case SP_NOON_DISTANCE:
        case SP_NIGHT_DISTANCE:
        case SP_DELAY_CONST:
        case SP_DELAY_THRESHOLD:
            log_msg(L_WARNING, "obsolete token {%s} for species %s.  Data discarded.\n", word, name);
            skip_all_numbers(file);
            break;
        default: // the other obsolete keywords
            p_warning(file, "obsolete token {%s}.  Data discarded.\n", word);
            skip_all_numbers(file);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Stock block.

namespace {

const command_table_entry stock_tokens[] = {
    {SP_V_VAR, "v_var"},
    {SP_MIGR_VAR_MEAN, "migr_var_coef_mean"},
    {SP_MIGR_VAR_LOW, "migr_var_coef_low"},
    {SP_MIGR_VAR_HIGH, "migr_var_coef_high"},
    {SP_MIGRATION_EQN, "migration_eqn"},
    {SP_PRED_TEMP_EQN, "pred_temp_response_eqn"},
    {4, "include"},
    {3, "end"},
    {0, ""},
};

const command_list *stock_list()
{
    static const command_list *list = com_create_list(nullptr, stock_tokens);
    return list;
}

} // namespace

void parse_stock(parse_context *&context, int index, const char *name)
{
    std::unique_ptr<stock> scratch;
    stock *st = nullptr;
    if (index >= 0 && index < static_cast<int>(stocks.size())) st = stocks[static_cast<size_t>(index)].get();
    if (st) {
        log_msg(L_DEBUG, "parsing stock %s\n", name);
    } else {
        scratch = std::make_unique<stock>();
        scratch->name = "dummy";
        st = scratch.get();
        log_msg(L_DEBUG, "parsing unknown stock %s\n", name);
    }
    static const char *eqn_eof = "unexpected EOF while looking for equation id. stock = %s\n";
    static const char *errs[] = {"Parsing float for vvar for stock %s.\n",
                                 "Parsing float for migr variance mean for stock %s.\n",
                                 "Parsing float for migr variance low for stock %s.\n",
                                 "Parsing float for migr variance high for stock %s.\n"};
    char word[TOKEN_BUF_SIZE];
    for (;;) {
        int id = df_next_keyword(context, stock_list(), "stock command -> ", word);
        if (id == DF_END) return;
        if (id == DF_EOF) {
            p_warning(context->file, "encountered EOF before end statement while parsing stock %s\n",
                      name);
            reset_input(context->file);
            return;
        }
        FILE *file = context->file;
        float stock::*field = nullptr;
        const char *err = nullptr;
        switch (id) {
        case SP_V_VAR: field = &stock::v_var; err = errs[0]; break;
        case SP_MIGR_VAR_MEAN: field = &stock::migr_var_coef_mean; err = errs[1]; break;
        case SP_MIGR_VAR_LOW: field = &stock::migr_var_coef_low; err = errs[2]; break;
        case SP_MIGR_VAR_HIGH: field = &stock::migr_var_coef_high; err = errs[3]; break;
        case SP_MIGRATION_EQN:
            version_check(context, word);
            // A stock rotates an equation 24 only for files before version 5.
            migration_equation(context, &st->migration_eqn, eqn_eof, name, false);
            break;
        case SP_PRED_TEMP_EQN:
            version_check(context, word);
            pred_temp_equation(context, &st->pred_temp_response_eqn, eqn_eof, name);
            break;
        default:
            break;
        }
        if (field) {
            float value;
            if (!read_float(file, &value, "float -> "))
                p_error(file, err, name);
            else if (value_in_range(file, range_of(species_ranges, id), value)) {
                st->*field = value;
                note_value_place(*st, field, context->path.c_str(), buf_line(file));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Release blocks.

namespace {

enum {
    RL_STOCK = 7, RL_VITALITY = 131, RL_VITALITY_CHANGE = 132, RL_AGE = 133, RL_NUMBER = 134,
    RL_SMOLT_ONSET = 135, RL_SMOLT_FINISH = 136, RL_RT_STOCK = 137, RL_RT_DATA_DATE = 138,
    RL_LENGTH = 139,
};

const command_table_entry release_tokens[] = {
    {RL_STOCK, "stock"},
    {RL_VITALITY, "vitality"},
    {RL_VITALITY_CHANGE, "vitality_change"},
    {RL_SMOLT_ONSET, "smolt_onset"},
    {RL_AGE, "age"},
    {RL_SMOLT_FINISH, "smolt_finish"},
    {RL_LENGTH, "length"},
    {RL_NUMBER, "number"},
    {RL_RT_STOCK, "rt_stock"},
    {RL_RT_DATA_DATE, "rt_data_date"},
    {4, "include"},
    {3, "end"},
    {0, ""},
};

// Plausible values of a release's numbers (bounds in datafile.h); a
// negative number of fish has its own message below.
const value_range release_ranges[] = {
    {RL_LENGTH, "length", 0.0f, df_bound::FISH_LENGTH},
    {RL_NUMBER, "number", -FLT_MAX, df_bound::FISH},
};

const command_list *release_list()
{
    static const command_list *list = com_create_list(nullptr, release_tokens);
    return list;
}

// A release being read, owned until it is linked into the run: memory
// that runs out in its block (a keyword list) stops the reading with the
// record freed.
struct release_free {
    void operator()(release *rls) const { free_release(rls); }
};
using release_owner = std::unique_ptr<release, release_free>;

release_owner new_release_record()
{
    release_owner rls(construct_release());
    // Without its record the block's lines would be read as commands: the
    // reading stops here with the reason (parse_datafile).
    if (!rls) throw allocation_failure("a release");
    return rls;
}

// Reads a release block into a release that is dropped afterwards, so the
// block's keywords and its "end" never meet the top level.
void drop_release_block(parse_context *&context, const release_head &head)
{
    release_owner scratch = new_release_record();
    parse_release(context, scratch.get(), head);
}

} // namespace

void parse_add_release(parse_context *&context, int /*run_index*/)
{
    release_owner owner = new_release_record();
    release *rls = owner.get();
    copy_release(nullptr, rls);
    bool discard = false;
    char word[TOKEN_BUF_SIZE];

    if (df_pop(context, word, "species -> ") < 0) {
        p_warning(context->file, "unexpected EOF while %s\n", "looking for species name.");
        return;
    }
    release_head head{"release", word, "", "", buf_line(context->file)};
    std::string spec_name = df_name(word);
    int index = df_ref_spec(word);
    if (index < 0 || index >= static_cast<int>(specs.size())) {
        p_error(context->file, "unknown species {%s}: data discarded\n", spec_name.c_str());
        discard = true;
    } else {
        rls->species = &specs[static_cast<size_t>(index)];
        rls->stock = &rls->species->stock;
    }

    if (df_pop(context, word, "site -> ") < 0) {
        p_error(context->file, "unexpected EOF while %s\n", "looking for site name.");
        return;
    }
    head.site = word;
    std::string site_name = df_name(word);
    rel_site *site = find_site(release_site, word);
    if (!site) {
        p_error(context->file, "unknown site {%s}: data discarded\n", site_name.c_str());
        discard = true;
    } else if (!site->seg) {
        // A release needs a path to the river mouth; a site the river
        // description could not place on a segment gives none.
        p_error(context->file, "release site {%s} lies on no river segment: data discarded\n",
                site_name.c_str());
        rls->site = site;
        discard = true;
    } else {
        rls->site = site;
    }

    int day;
    if (!read_int(context->file, &day, "starting date ->")) {
        p_error(context->file, "Parsing starting date for release at %s: release not created.\n",
                site_name.c_str());
        // The block that follows is read and dropped with the release.
        parse_release(context, rls, head);
        return;
    }
    head.day = std::to_string(day);
    rls->start_date = df_clip_day(context->file, day);
    log_msg(L_DEBUG, "Parsing release for %s at %s on %d\n", spec_name.c_str(), site_name.c_str(),
            rls->start_date);
    current = &run;
    parse_release(context, rls, head);
    if (!discard && !release_fits_in_memory()) {
        p_error(context->file, "more releases than this computer's memory holds: release at %s discarded\n",
                site_name.c_str());
        discard = true;
    }
    if (!discard) {
        activate_release(owner.release());
        ++releases_known;
    }
}

void parse_mod_release(parse_context *&context, int /*run_index*/)
{
    char word[TOKEN_BUF_SIZE];
    if (df_pop(context, word, "species -> ") < 0) {
        p_warning(context->file, "unexpected EOF while %s\n", "looking for species name.");
        return;
    }
    release_head head{"modify_release", word, "", "", buf_line(context->file)};
    int index = df_ref_spec(word);
    if (index < 0 || index >= static_cast<int>(specs.size())) {
        p_error(context->file, "unknown species {%s}: line discarded\n", df_name(word).c_str());
        reset_input(context->file);
        drop_release_block(context, head);
        return;
    }
    species *spec = &specs[static_cast<size_t>(index)];
    if (df_pop(context, word, "site -> ") < 0) {
        p_error(context->file, "unexpected EOF while %s\n", "looking for site name.");
        return;
    }
    head.site = word;
    std::string site_name = df_name(word);
    rel_site *site = find_site(release_site, word);
    if (!site) {
        p_error(context->file, "unknown site {%s}: line discarded\n", site_name.c_str());
        reset_input(context->file);
        drop_release_block(context, head);
        return;
    }
    int day;
    if (!read_int(context->file, &day, "starting date ->")) {
        p_error(context->file, "Parsing starting date for release at %s: line discarded.\n",
                site_name.c_str());
        drop_release_block(context, head);
        return;
    }
    head.day = std::to_string(day);
    day = df_clip_day(context->file, day);
    release *rls = find_exact_release(run.releases, spec, site, day);
    if (!rls) {
        p_error(context->file,
                "unknown release at {%s}: discarding line.\n You should get a large number of "
                "error messages.\n",
                site_name.c_str());
        reset_input(context->file);
        drop_release_block(context, head);
        return;
    }
    log_msg(L_DEBUG, "Modifying release for %s at %s on %d\n", spec->name.c_str(),
            site_name.c_str(), day);
    parse_release(context, rls, head);
}

void parse_release(parse_context *&context, release *rls, const release_head &head)
{
    const char *site = rls->site ? rls->site->name.c_str() : "";
    char word[TOKEN_BUF_SIZE];
    char value_word[TOKEN_BUF_SIZE];
    // The stock the block names, as written.
    std::string stock_word;
    for (;;) {
        int id = df_next_keyword(context, release_list(), "release command -> ", word);
        if (id == DF_END) return;
        if (id == DF_EOF) {
            // The release is kept as far as it was read, like any block the
            // file ends inside; the warning names it as the file does.
            const std::string stock = stock_word.empty() ? "" : " (stock " + stock_word + ")";
            const std::string day = head.day.empty() ? "" : " " + head.day;
            p_warning(context->file,
                      "encountered EOF before end statement while parsing %s %s %s%s%s of line %d: "
                      "taken as ended there\n",
                      head.keyword, head.species.c_str(), head.site.c_str(), day.c_str(), stock.c_str(),
                      static_cast<int>(head.line));
            reset_input(context->file);
            return;
        }
        FILE *file = context->file;
        switch (id) {
        case RL_STOCK: {
            if (df_pop(context, value_word, "stock -> ") < 0) {
                p_warning(context->file, "unexpected EOF while %s\n", "looking for stock name.");
                break;
            }
            std::string name = df_name(value_word);
            stock_word = value_word;
            if (df_names_own_stock(value_word)) break;
            int index = df_ref_stock(value_word);
            if (index >= 0 && index < static_cast<int>(stocks.size()))
                rls->stock = stocks[static_cast<size_t>(index)].get();
            else
                p_error(context->file, "unknown stock {%s} for release at %s: line discarded\n",
                        name.c_str(), site);
            break;
        }
        case RL_VITALITY:
        case RL_VITALITY_CHANGE:
        case RL_LENGTH: {
            float value;
            float *field = id == RL_VITALITY ? &rls->vitality
                         : id == RL_VITALITY_CHANGE ? &rls->vitality_change
                                                    : &rls->length;
            const char *err =
                id == RL_VITALITY ? "Parsing float for vitality at release for release at %s.\n"
                : id == RL_VITALITY_CHANGE
                    ? "Parsing float for vitality change rate for release at %s.\n"
                    : "Parsing float for length at release for release at %s.\n";
            if (!read_float(file, &value, "float -> "))
                p_error(file, err, site);
            else if (value_in_range(file, range_of(release_ranges, id), value))
                *field = value;
            break;
        }
        case RL_AGE:
        case RL_SMOLT_ONSET:
        case RL_SMOLT_FINISH:
        case RL_RT_DATA_DATE: {
            if (id == RL_AGE) log_msg(L_WARNING, "outdated token {%s}, using as %s\n", "age", "smolt_onset");
            const char *err =
                id == RL_AGE ? "Parsing float for age for release at %s.\n"
                : id == RL_SMOLT_ONSET ? "Parsing float for smoltification onset for release at %s.\n"
                : id == RL_SMOLT_FINISH
                    ? "Parsing float for smoltification finish for release at %s.\n"
                    : "Parsing float for rt data date for release at %s.\n";
            int value;
            if (!read_int(file, &value, "day -> ")) {
                p_error(file, err, site);
                break;
            }
            value = df_clip_day(file, value);
            if (id == RL_SMOLT_FINISH) {
                rls->smolt_finish = value;
            } else if (id == RL_RT_DATA_DATE) {
                if (!rls->rtinfo) rls->rtinfo.reset(construct_rtinfo(""));
                if (rls->rtinfo) rls->rtinfo->data_date = value;
            } else {
                rls->smolt_onset = value;
            }
            break;
        }
        case RL_NUMBER: {
            version_check(context, word);
            int ok = context->version >= 1
                         ? read_float_array(file, rls->number, DAYS_IN_SEASON, ARRAY_MODE_FIRST,
                                            STEPS_PER_DAY, "number -> ",
                                            range_of(release_ranges, id))
                         : read_float_array(file, rls->number, STEPS_IN_SEASON, ARRAY_MODE_PLAIN, 1,
                                            "number -> ", range_of(release_ranges, id));
            if (!ok) p_error(file, "Parsing float array for number released at %s\n", site);
            // Fish released are never fewer than none: a negative number is
            // refused and counts as no fish.
            bool negative = false;
            for (int k = 0; k < STEPS_IN_SEASON; ++k) {
                if (rls->number[k] < 0.0f) {
                    negative = true;
                    rls->number[k] = 0.0f;
                }
            }
            if (negative) p_error(file, "negative number of fish released at %s: set to 0\n", site);
            break;
        }
        case RL_RT_STOCK:
            if (df_pop(context, value_word, "rt stock -> ") < 0) {
                p_warning(context->file, "unexpected EOF while %s\n",
                          "looking for release realtime stock name.");
                break;
            }
            if (rls->rtinfo)
                rt_reset_name(rls->rtinfo.get(), value_word);
            else
                rls->rtinfo.reset(construct_rtinfo(value_word));
            break;
        default:
            break;
        }
    }
}

const command_list *level0_keyword_list() { return level0_list(); }
const command_list *species_keyword_list() { return species_list(); }
const command_list *stock_keyword_list() { return stock_list(); }
const command_list *release_keyword_list() { return release_list(); }

const value_range *reader_range(range_block block, const char *keyword)
{
    range_table table{nullptr, 0};
    switch (block) {
    case range_block::run: table = {level0_ranges, std::size(level0_ranges)}; break;
    case range_block::species: table = {species_ranges, std::size(species_ranges)}; break;
    case range_block::release: table = {release_ranges, std::size(release_ranges)}; break;
    case range_block::dam: table = dam_range_table(); break;
    case range_block::transport: table = trns_range_table(); break;
    case range_block::reach: table = reach_range_table(); break;
    case range_block::headwater: table = hdwtr_range_table(); break;
    }
    for (std::size_t i = 0; keyword != nullptr && i < table.count; ++i)
        if (std::strcmp(table.rows[i].keyword, keyword) == 0) return &table.rows[i];
    return nullptr;
}

namespace {

// A file changed this long after its modification or status change time
// still shows that time (the clock the system stamps files by runs behind
// by up to a tick; some file systems keep the time to 2 s): a scan of a
// file modified or changed within it is not taken again, as a later
// change could hide behind the same times.
constexpr int64_t unsettled_ns = 3'000'000'000;

int64_t ns_of(const timespec &t)
{
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// True when both times of the file lie far enough before `began`.
bool settled(const file_state &state, const timespec &began)
{
    return ns_of(state.modified) + unsettled_ns < ns_of(began) && ns_of(state.changed) + unsettled_ns < ns_of(began);
}

// What a scan's finding rests on: each include name it resolved (the home
// folder, the including file's folder, links on the way) and what each
// name it opened, or tried to, held. While all are as they were, a scan
// again would read the same bytes the same way and find the same files.
struct scan_trace {
    struct resolution {
        std::string name, dir, target;
    };
    std::vector<resolution> resolutions;
    std::vector<std::pair<std::string, file_state>> opened;
    timespec began{};     // when the scan began
    bool reusable = true; // false: a file unsettled, an open failed on a file, a read stopped

    bool still_holds() const
    {
        for (const resolution &r : resolutions)
            if (include_target(r.name.c_str(), r.dir) != r.target) return false;
        for (const auto &[path, state] : opened)
            if (!(state_at(path) == state)) return false;
        return true;
    }
};

// The includes of a data file as the reading takes them, without the
// model: the reader's words are followed where they decide what is read
// (the top level whole, the blocks by their keywords, "include" and "end"),
// values are not. Where a block's value could hide an include from the
// reading, the scan takes it: a file taken in excess is refused as an
// output needlessly, a file missed could be written over while read.
class include_scan {
public:
    include_scan(std::vector<std::string> &found, std::vector<unread_input> &unread, scan_trace &trace)
        : found_(found), unread_(unread), trace_(trace)
    {
        ::clock_gettime(CLOCK_REALTIME, &trace_.began);
    }
    ~include_scan()
    {
        while (!files_.empty()) close_innermost();
    }

    void run(const char *path)
    {
        // Named as the reader opens it (a name in the working directory).
        const std::string name = include_target(path, "");
        trace_.resolutions.push_back({path, "", name});
        seen_.insert(name);
        if (!open(name, path)) return;
        char token[TOKEN_BUF_SIZE], word[TOKEN_BUF_SIZE];
        while (!stopped_ && next_word(token)) {
            // Where the word stands: the first of its line or after others.
            const int32_t line = buf_line(file());
            first_on_line_ = file() != word_file_ || line != word_line_;
            word_file_ = file();
            word_line_ = line;
            // Every keyword begins with a letter: a block's numbers (the
            // bulk of a year file) are passed without a look-up.
            const char first = token[0];
            const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
            if (!blocks_.empty()) {
                if (!letter) continue;
                const unsigned bit = static_cast<unsigned>((first | 0x20) - 'a');
                if ((blocks_.back()->first_letters >> bit & 1u) == 0) continue;
            }
            lowercase(token, word);
            if (blocks_.empty())
                top_level(token, word);
            else
                in_block(word);
        }
    }

private:
    struct open_file {
        FILE *file;
        std::string path;  // as opened (links followed)
        std::string dir;   // ends in "/"
        std::string shown; // the name an unread file is told by
    };

    FILE *file() const { return files_.back().file; }

    // `shown`: the name the file is told by when it cannot be read.
    bool open(const std::string &path, const std::string &shown)
    {
        FILE *file = buf_open(path.c_str(), "r");
        if (file == nullptr) {
            // The reading proper says why. Refused as no regular file, or
            // not there, it is refused again while it stays so; any other
            // failure may pass. Something there that could not be read
            // is told.
            if (buf_open_left_unread()) unread_.push_back({shown, buf_open_failure(), false});
            const file_state state = state_at(path);
            trace_.reusable = trace_.reusable && !(state.there && S_ISREG(state.mode));
            trace_.opened.emplace_back(path, state);
            return false;
        }
        struct stat st;
        if (::fstat(fileno(file), &st) == 0) {
            const file_state state = state_of(st);
            trace_.reusable = trace_.reusable && settled(state, trace_.began);
            trace_.opened.emplace_back(path, state);
        } else {
            trace_.reusable = false;
        }
        buf_quiet(file);
        const size_t slash = path.rfind('/');
        files_.push_back(
            {file, path, slash == std::string::npos ? std::string() : path.substr(0, slash + 1), shown});
        return true;
    }

    void close_innermost()
    {
        // A zero byte or a read error ended it: read again next time. A
        // read error is told: what followed is not known.
        if (buf_reading_stopped(files_.back().file)) trace_.reusable = false;
        if (const int err = buf_read_failure(files_.back().file))
            unread_.push_back({files_.back().shown, std::strerror(err), true});
        buf_close(files_.back().file);
        files_.pop_back();
    }

    // The next word wherever it stands: the end of an included file goes
    // on in the file that included it, the end of the first file ends all.
    bool next_word(char *token)
    {
        for (;;) {
            if (pop_token(file(), token, "") == 0) return true;
            if (files_.size() == 1) return false;
            close_innermost();
        }
    }

    // The next word of the file being read: a number's reader looks no
    // further.
    bool next_here(char *token) { return pop_token(file(), token, "") == 0; }

    // The rest of an "include" line, with the reading's refusals: a name
    // longer than a word or going on past it, a file already being read, one nested too deep,
    // one past the limits of the read (which ends the read's includes).
    void include()
    {
        char name[TOKEN_BUF_SIZE];
        if (!next_here(name) || !buf_name_whole(file())) return; // a name not whole is refused
        const std::string resolved = include_target(name, files_.back().dir);
        trace_.resolutions.push_back({name, files_.back().dir, resolved});
        if (budget_.passed || files_.size() > static_cast<size_t>(MAX_INCLUDE_DEPTH)) return;
        for (const open_file &f : files_)
            if (f.path == resolved) return;
        if (!budget_.file_allowed()) return;
        if (seen_.insert(resolved).second) found_.push_back(resolved);
        if (open(resolved, resolved) && !budget_.take(file())) close_innermost();
    }

    // A number the reader takes with the rest of its line when it is none.
    void number(bool (*fits)(const char *))
    {
        char token[TOKEN_BUF_SIZE];
        if (next_here(token) && !fits(token)) reset_input(file());
    }
    static bool fits_int(const char *token)
    {
        int value;
        return word_to_int(token, &value) != 0;
    }
    static bool fits_float(const char *token)
    {
        float value;
        return word_to_float(token, &value) != 0;
    }
    static bool fits_unsigned(const char *token)
    {
        errno = 0;
        char *end = nullptr;
        const unsigned long long v = std::strtoull(token, &end, 10);
        return token[0] >= '0' && token[0] <= '9' && *end == '\0' && errno != ERANGE && v <= UINT_MAX;
    }

    // A name that opens a block (false at the end of the reading).
    void block(const command_list *list)
    {
        char name[TOKEN_BUF_SIZE];
        if (next_word(name)) push_block(list);
    }

    void top_level(const char *token, const char *word)
    {
        char value[TOKEN_BUF_SIZE];
        switch (com_reference(level0_list(), word)) {
        case L0_INCLUDE: include(); break;
        case L0_END:
            reset_input(file());
            if (nesting_ > 0)
                --nesting_;
            else
                stopped_ = true; // the end of the whole reading
            break;
        case 0: // an unknown command
            if (is_float(token))
                skip_all_numbers(file());
            else
                reset_input(file());
            break;
        case L0_RUN:
            number(fits_int);
            ++nesting_;
            break;
        case L0_SPECIES: block(species_list()); break;
        case L0_STOCK: block(stock_list()); break;
        case L0_REACH: block(reach_keyword_list()); break;
        case L0_HEADWATER: block(hdwtr_keyword_list()); break;
        case L0_DAM: block(dam_keyword_list()); break;
        case L0_RELEASE:
        case L0_MOD_RELEASE:
            // The release's block, its species, site and day among its
            // words: the reading may drop the line after a species or site
            // the model lacks and still read the block, so the scan drops
            // nothing there (a name is no "end": that begins a line).
            push_block(release_list());
            break;
        case L0_PRED_ACTIVITY:
        case L0_WATER_TEMP: skip_all_numbers(file()); break;
        case L0_PRED_ACT_EXP:
        case L0_GAS_DISSP_EXP:
        case L0_HW_FLOW_PROP:
        case L0_UFREE:
        case L0_FORK_THRESHOLD: number(fits_float); break;
        case L0_RUNTIME_SETTINGS: number(fits_unsigned); break;
        case L0_WT_FIRST_DAY:
        case L0_WT_LAST_DAY: number(fits_int); break;
        case L0_VERSION:
            if (next_word(value) && !fits_int(value)) reset_input(file());
            break;
        default: // a word of its own (a class, a segment, a date)
            next_word(value);
            break;
        }
    }

    // Inside a block only its keywords are looked at: "include", "end", and
    // those that open a block of their own (an equation, a transport, an
    // additional powerhouse).
    void in_block(const char *word)
    {
        const watched_words &block = *blocks_.back();
        const size_t length = std::strlen(word);
        bool may_be_watched = false;
        for (const char *keyword : block.keywords)
            may_be_watched = may_be_watched || std::strncmp(word, keyword, length) == 0;
        if (!may_be_watched) return;
        // Every block's list numbers "include" and "end" as the top level's.
        const int id = com_reference(block.list, word);
        if (id == L0_INCLUDE) {
            include();
            return;
        }
        if (id == L0_END) {
            // Only an "end" that begins its line ends the block: after
            // other words it may be a word the reading drops with the line
            // (after one it does not know) or takes as a value. Kept open,
            // the block keeps every include of what follows; ended early,
            // the scan would drop what the reading takes.
            if (!first_on_line_) return;
            reset_input(file());
            blocks_.pop_back();
            return;
        }
        if (id == 0) return;
        const command_list *inner = opened_block(block.list, id);
        if (inner == nullptr) return;
        // An additional powerhouse's block begins with its name, a word
        // whatever keyword it looks like.
        char name[TOKEN_BUF_SIZE];
        if (inner == dam_keyword_list() && !next_word(name)) return;
        push_block(inner);
    }

    // The block a keyword of the list opens, or null.
    static const command_list *opened_block(const command_list *list, int id)
    {
        for (const block_opener &o : block_openers())
            if (o.list == list && o.id == id) return o.inner;
        return nullptr;
    }

    void push_block(const command_list *list)
    {
        for (const watched_words &w : block_words())
            if (w.list == list) blocks_.push_back(&w);
    }

    // The keywords of a block the scan looks at, and their first letters: a
    // word names a keyword only by beginning it, so the look-up of every
    // other word (most of a block's) is spared.
    struct watched_words {
        const command_list *list;
        std::vector<const char *> keywords; // "include", "end", and those that open a block
        uint32_t first_letters;             // bit n: a keyword begins with letter n
    };
    static const std::vector<watched_words> &block_words()
    {
        static const std::vector<watched_words> words = [] {
            std::vector<watched_words> rows;
            for (const command_list *list : {species_list(), stock_list(), release_list(), reach_keyword_list(),
                                             hdwtr_keyword_list(), dam_keyword_list(), trns_keyword_list(),
                                             eq_keyword_list()}) {
                watched_words row{list, {}, 0};
                for (const command_list *k = list; k != nullptr; k = k->next) {
                    if (k->id != L0_END && k->id != L0_INCLUDE && opened_block(list, k->id) == nullptr) continue;
                    row.keywords.push_back(k->keyword);
                    if (k->keyword[0] >= 'a' && k->keyword[0] <= 'z') row.first_letters |= 1u << (k->keyword[0] - 'a');
                }
                rows.push_back(row);
            }
            return rows;
        }();
        return words;
    }

    struct block_opener {
        const command_list *list; // the block's keywords
        int id;                   // a keyword of it that opens a block
        const command_list *inner;
    };
    // Made once from the keyword lists of every block: each equation, the
    // transport and the additional powerhouse of a dam.
    static const std::vector<block_opener> &block_openers()
    {
        static const std::vector<block_opener> openers = [] {
            std::vector<block_opener> rows;
            for (const command_list *list : {species_list(), stock_list(), release_list(), reach_keyword_list(),
                                             hdwtr_keyword_list(), dam_keyword_list(), trns_keyword_list()}) {
                for (const command_list *k = list; k != nullptr; k = k->next) {
                    const std::string name = k->keyword;
                    auto ends_with = [&name](const char *tail) {
                        const size_t n = std::strlen(tail);
                        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
                    };
                    const command_list *inner = nullptr;
                    if (ends_with("_eqn") || ends_with("_equation"))
                        inner = eq_keyword_list();
                    else if (list == dam_keyword_list() && name == "transport")
                        inner = trns_keyword_list();
                    else if (list == dam_keyword_list() && name == "additional_powerhouse")
                        inner = dam_keyword_list();
                    if (inner != nullptr) rows.push_back({list, k->id, inner});
                }
            }
            return rows;
        }();
        return openers;
    }

    std::vector<std::string> &found_;
    std::vector<unread_input> &unread_;
    scan_trace &trace_;
    std::set<std::string> seen_;
    std::vector<open_file> files_;
    std::vector<const watched_words *> blocks_; // innermost last
    int nesting_ = 0; // open old-style "run" frames
    const FILE *word_file_ = nullptr; // where the last word stood
    int32_t word_line_ = 0;
    bool first_on_line_ = true; // the word being looked at begins its line
    bool stopped_ = false;
    include_budget budget_; // the reading's limits of its includes
};

// The scans made, by the working directory and the name given, each with
// what it found.
struct scan_memory {
    struct made_scan {
        scan_trace trace;
        std::vector<std::string> found;
        std::vector<unread_input> unread;
    };
    std::mutex lock;
    std::unordered_map<std::string, made_scan> scans;
    static constexpr size_t most = 4096; // forgotten all at once past this many
};

scan_memory &scans_made()
{
    static scan_memory memory;
    return memory;
}

} // namespace

std::vector<std::string> data_file_includes(const char *path, std::vector<unread_input> *unread)
{
    std::vector<std::string> found;
    if (path == nullptr || path[0] == '\0') return found;
    const std::string here = current_working_directory();
    const bool keyed = !here.empty();
    const std::string key = keyed ? here + '\0' + path : std::string();
    scan_memory &memory = scans_made();
    if (keyed) {
        scan_memory::made_scan made;
        {
            std::lock_guard<std::mutex> guard(memory.lock);
            const auto at = memory.scans.find(key);
            if (at != memory.scans.end()) made = at->second;
        }
        // Looked at outside the lock: a name per file, nothing read.
        if (!made.trace.opened.empty() && made.trace.still_holds()) {
            if (unread != nullptr) *unread = std::move(made.unread);
            return made.found;
        }
    }
    scan_trace trace;
    std::vector<unread_input> not_read;
    include_scan(found, not_read, trace).run(path);
    if (keyed && trace.reusable) {
        std::lock_guard<std::mutex> guard(memory.lock);
        if (memory.scans.size() >= scan_memory::most) memory.scans.clear();
        memory.scans[key] = {std::move(trace), found, not_read};
    }
    if (unread != nullptr) *unread = std::move(not_read);
    return found;
}
