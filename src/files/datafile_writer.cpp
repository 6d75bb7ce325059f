// Data-file writer: the model's season inputs written back as keyword text,
// one group of blocks per kind of file, or every group into part files
// named by a control file. Day series are written as 366 daily values
// (half-day series as daily sums or means), gas series as 1464 six-hour
// values, in the compressed array syntax; schedules as period lists.
#include "files/datafile_writer.h"
#include "files/safe_output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/records.h"
#include "files/output_helpers.h"
#include "files/tokenizer.h"
#include "engine/run_state.h"

namespace {

// The error number of the write that failed (EIO when the system left
// none). Nothing is said here: the save that knows the file says it once,
// with this reason.
int write_failed()
{
    if (errno == 0) errno = EIO;
    return errno;
}

// Checked formatted write: 0, or the error number of the failure. A stream
// that already failed fails every later write.
__attribute__((format(printf, 2, 3))) int put(FILE *file, const char *format, ...)
{
    errno = 0;
    va_list args;
    va_start(args, format);
    int written = std::vfprintf(file, format, args);
    va_end(args);
    if (written < 0 || std::ferror(file)) return write_failed();
    return 0;
}

// The per-species values written to the file being written (those of the
// broken-stick parameters among them), each with the byte offset of its
// line; turned into line numbers when the file is complete, so that the
// places of values read from a file a save replaces move to the lines of
// the new file.
struct value_offsets {
    FILE *file = nullptr;
    std::vector<std::pair<const float *, long>> at;
};
thread_local value_offsets *written_values = nullptr;

// Scopes of writing_every_value alive on this thread.
thread_local int every_value_scopes = 0;
bool every_value() { return every_value_scopes > 0; }

// Notes that the next line written to `file` holds `*v` (when it is the
// file being written: the block writers also write into other streams).
void note_value_line(FILE *file, const float *v)
{
    if (!written_values || written_values->file != file) return;
    const long offset = std::ftell(file);
    if (offset >= 0) written_values->at.emplace_back(v, offset);
}

// Collects the values written to the stream while it lives.
class value_lines_scope {
public:
    explicit value_lines_scope(FILE *file) : offsets_{file, {}}, outer_(written_values)
    {
        written_values = &offsets_;
    }
    ~value_lines_scope() { written_values = outer_; }
    value_lines_scope(const value_lines_scope &) = delete;
    value_lines_scope &operator=(const value_lines_scope &) = delete;

    // The line of each value noted, counted in what the descriptor holds
    // (the stream flushed first): 0, or the error number of the flush or
    // read that failed. A flush that fails is the file's own
    // failure (a full disk shows first here, at the last of its bytes),
    // so its reason is the one the save gives.
    int lines(int descriptor, std::vector<value_at_line> &out) const
    {
        out.clear();
        if (offsets_.at.empty()) return 0;
        errno = 0;
        if (std::fflush(offsets_.file) != 0) return write_failed();
        int32_t newlines = 0;
        long counted = 0;  // bytes counted so far
        char buf[65536];
        for (const auto &[v, offset] : offsets_.at) {
            while (counted < offset) {
                const size_t want = static_cast<size_t>(
                    std::min<long>(offset - counted, static_cast<long>(sizeof buf)));
                const ssize_t got = ::pread(descriptor, buf, want, counted);
                if (got < 0 && errno == EINTR) continue;
                if (got == 0) errno = EIO; // the file ends before what was written to it
                if (got <= 0) return write_failed();
                newlines += static_cast<int32_t>(std::count(buf, buf + got, '\n'));
                counted += got;
            }
            out.push_back(value_at_line{v, newlines + 1});
        }
        return 0;
    }

private:
    value_offsets offsets_;
    value_offsets *outer_;
};

std::string tabs_of(int tabs)
{
    return std::string(tabs > 0 ? static_cast<size_t>(tabs) : 0u, '\t');
}

// A checked output_float: its own failure, or a stream that failed before.
int value(FILE *file, int indent, int type, int newline, const char *keyword, float v)
{
    errno = 0;
    if (int err = output_float(file, indent, type, newline, keyword, v)) return err;
    if (std::ferror(file)) return write_failed();
    return 0;
}

// Value line: tabs, keyword, one blank, the value in its type's format.
int value_line(FILE *file, int tabs, int type, const char *keyword, float v)
{
    return value(file, tabs, type, 1, keyword, v);
}

int int_line(FILE *file, int tabs, const char *keyword, long v)
{
    return put(file, "%s%s %ld\n", tabs_of(tabs).c_str(), keyword, v);
}

int word_line(FILE *file, int tabs, const char *keyword, const std::string &name)
{
    return put(file, "%s%s %s\n", tabs_of(tabs).c_str(), keyword, name_to_word(name).c_str());
}

// Species line: keyword, the species word, two blanks, the value ("%.6f").
int species_line(FILE *file, int tabs, const char *keyword, const species &spec, float v)
{
    if (int err = put(file, "%s%s %s ", tabs_of(tabs).c_str(), keyword,
                      name_to_word(spec.name).c_str()))
        return err;
    return value(file, -1, OF_FLOAT6, 1, nullptr, v);
}

// The compressed array and the newline after it (where a failure of the
// array's own writes shows).
int array_body(FILE *file, int count, const float *values, int mode, int block, int type)
{
    if (int err = output_float_array(file, count, values, mode, block, type)) return err;
    return put(file, "\n");
}

int array_line(FILE *file, int tabs, const char *keyword, int count, const float *values,
               int mode, int block, int type)
{
    if (int err = put(file, "%s%s ", tabs_of(tabs).c_str(), keyword)) return err;
    return array_body(file, count, values, mode, block, type);
}

// Output-gas line: the 1464 six-hour values when the segment has them.
int output_gas_line(FILE *file, const float *series)
{
    if (!series) return put(file, "\t%s %s\n", "output_gas", "Off");
    if (int err = put(file, "\t%s %s  ", "output_gas", "On")) return err;
    return array_body(file, SLICES_IN_SEASON, series, FA_ELEMENT, 1, OF_FLOAT2);
}

// Whether a half-day series (732 values) loses something when written as
// 366 daily values: read back, a daily mean is given to both halves of the
// day, a daily total to the first half. A file of the first data version
// could give each half its own value.
bool halves_differ(const float *series, bool total)
{
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        const float first = series[STEPS_PER_DAY * d];
        const float second = series[STEPS_PER_DAY * d + 1];
        if (total ? second != 0.0f : first != second) return true;
    }
    return false;
}

// Whether a text value read as one word can be written back as it is; a
// text that cannot is left out with a warning.
bool word_fits(const char *keyword, const std::string &text)
{
    if (reads_as_one_word(text.c_str())) return true;
    log_msg(L_WARNING, "%s {%s} cannot be written as one word: left out\n", keyword, text.c_str());
    return false;
}

int frame_open(FILE *file, int tabs, const char *kind, const std::string &name)
{
    return put(file, "%s%s %s\n", tabs_of(tabs).c_str(), kind, name_to_word(name).c_str());
}

int frame_close(FILE *file, int tabs, const char *kind, const std::string &name)
{
    return put(file, "%send %s (%s)\n\n", tabs_of(tabs).c_str(), kind, name_to_word(name).c_str());
}

int version_line(FILE *file)
{
    return put(file, "%s %d\n", "version", WRITER_DATA_VERSION);
}

// One segment's block at the top level: its kind and name, the body, the
// "end" line.
template <class Body> int framed(FILE *file, const char *kind, const river_segment *seg, Body body)
{
    if (int err = frame_open(file, 1, kind, seg->seg_name)) return err;
    if (int err = body()) return err;
    return frame_close(file, 1, kind, seg->seg_name);
}

// Whether the segment holds the part its type calls for.
bool has_part(const river_segment *seg)
{
    switch (seg->seg_type) {
    case REACH_SEG: return seg->reach != nullptr;
    case DAM_SEG: return seg->dam != nullptr;
    case HEADWATER_SEG: return seg->headw != nullptr;
    default: return false;
    }
}

// The block of every segment of one type that holds its part, downstream
// first.
template <class Body> int each_framed(FILE *file, int type, const char *kind, Body body)
{
    for (river_segment *seg = river_mouth; seg; seg = seg->next) {
        if (seg->seg_type != type || !has_part(seg)) continue;
        if (int err = framed(file, kind, seg, [&] { return body(seg); })) return err;
    }
    return 0;
}

// Species of the model in index order (at most num_specs records).
int species_count()
{
    int n = num_specs;
    if (n > static_cast<int>(specs.size())) n = static_cast<int>(specs.size());
    return n < 0 ? 0 : n;
}

// The periods of one list. `path_sum` is the sum of the 1-based positions
// of the enclosing periods; the line breaks after a period whose path sum
// (with its own position) is a multiple of 4. A period with sub-periods
// keeps its own value in a value list: planned spill uses it.
int write_periods(FILE *file, const period_list_struct *list, bool with_values, int path_sum)
{
    int position = 0;
    for (const period_list_struct *p = list; p; p = p->next) {
        ++position;
        if (int err = put(file, "%s%d%s%d", "", p->start, ":", p->end)) return err;
        if (p->sub_list) {
            if (int err = put(file, " (")) return err;
            if (int err = write_periods(file, p->sub_list, with_values, path_sum + position))
                return err;
            if (int err = put(file, ")")) return err;
        }
        if (with_values) {
            if (int err = put(file, " = ")) return err;
            if (int err = value(file, -1, OF_FLOAT2, 0, nullptr, p->value)) return err;
        }
        if (p->next) {
            if (int err = put(file, ", ")) return err;
            if ((path_sum + position) % 4 == 0)
                if (int err = put(file, "\n\t")) return err;
        }
    }
    return 0;
}

// The list is written with its neighbouring periods that say the same
// merged; the merge is made on a copy, so saving leaves the model's list as
// it is (without memory for the copy, the list is written as it stands).
// An empty list is written as the keyword alone, which reads back empty.
int output_periods(FILE *file, int tabs, const char *keyword, const period_list_struct *list,
                   bool with_values)
{
    std::unique_ptr<period_list_struct, void (*)(period_list_struct *)> merged(
        make_deep_copy(list), destroy_period_struct);
    if (merged) collapse_period_list(merged.get());
    const period_list_struct *shown = merged ? merged.get() : list;
    if (int err = put(file, "%s%s ", tabs_of(tabs).c_str(), keyword)) return err;
    if (int err = write_periods(file, shown, with_values, 0)) return err;
    return put(file, "\n");
}

// Parameters of an equation block: the id's written count, and beyond it
// every parameter the reader takes (below the id's parameter count) up to
// the last one that is not the id's default, so that a parameter the model
// uses or the equation windows show reads back as it is.
int parameters_to_write(const equation *eq, const equation *dflt)
{
    if (!dflt) return 0;
    int params = dflt->num_params < EQN_MAX_PARAMS ? dflt->num_params : EQN_MAX_PARAMS;
    int written = dflt->num_written < params ? dflt->num_written : params;
    for (int i = written; i < params; ++i) {
        const eqn_param &p = eq->param[i];
        const eqn_param &d = dflt->param[i];
        if (p.value != d.value || p.min != d.min || p.max != d.max) written = i + 1;
    }
    return written;
}

// ---------------------------------------------------------------------------
// Kinds of file.

// The header of a file; a stream failure while writing it counts.
int header_lines(FILE *file, const char *title, const char *name)
{
    int result = write_header(file, title, name);
    if (result == 0 && std::ferror(file)) result = write_failed();
    return result;
}

// Ends a file the writer made: when every write succeeded the new file
// replaces the old one (flush and close checked), else it is dropped and
// the old file stays. The result is the first failure.
int finish(safe_output &out, int result)
{
    if (result != 0) {
        // 1 is the number-format error, reported where it happened.
        out.abandon(result == 1 ? 0 : result);
        return result;
    }
    // The error the commit kept: errno may have changed while it was said.
    if (!out.commit()) return out.error();
    return 0;
}

// Writes the header, the version line (unless the content writes its own)
// and the content into the open output, not yet committed; `lines` gets
// the lines of the values written. The first failure ends the writing (the
// file will not be kept) and is the result.
int write_kind_into(safe_output &out, const char *title, int (*content)(FILE *), bool own_version,
                    std::vector<value_at_line> &lines)
{
    FILE *file = out.stream();
    output_round_trip_scope round_trip;
    value_lines_scope values(file);
    int result = header_lines(file, title, out.path().c_str());
    if (result == 0 && !own_version) result = version_line(file);
    if (result == 0) result = content(file);
    if (result == 0) result = values.lines(out.descriptor(), lines);
    return result;
}

// Opens the file, writes it (write_kind_into) and closes it (flush and
// close checked); the result is the first failure.
int write_kind(const char *path, const char *title, int (*content)(FILE *), bool own_version,
               std::string *open_failure = nullptr)
{
    safe_output out;
    if (!out.open(path)) {
        if (open_failure) *open_failure = out.reason();
        return -1;
    }
    std::vector<value_at_line> lines;
    int result = finish(out, write_kind_into(out, title, content, own_version, lines));
    // The file is new: a place naming one of its old lines moves.
    if (result == 0) move_value_places(path, lines);
    return result;
}

struct file_kind {
    const char *ending;  // with its dot
    const char *title;
    int (*content)(FILE *);
};

const file_kind part_kinds[] = {
    {".beh", "QUELP Behavior File", output_all_specs_and_stocks},
    {".res", "QUELP Reservoir File", output_all_reaches},
    {".spill", "QUELP Spill File", output_all_spill},
    {".flow", "QUELP Flow File", output_all_flow},
    {".dam", "QUELP Dam File", output_all_dam},
    {".rls", "QUELP Release File", output_all_rls},
    {".river", "QUELP River File", output_river},
    {".cnf", "QUELP Configuration File", output_config},
};
constexpr size_t part_count = sizeof part_kinds / sizeof part_kinds[0];

bool ends_with(const std::string &name, const char *ending)
{
    size_t n = std::strlen(ending);
    return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, ending) == 0;
}

std::string base_name(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part files beside the control file, then the control file including
// them by base name: all written whole before any is put in place, then
// put in place together, so that a failure anywhere leaves every file of
// the set as it was. `reason` gets why a file could not be opened or the
// set could not be placed.
int write_control_file(const std::string &path, std::string *reason)
{
    const std::string stem = path.substr(0, path.size() - std::strlen(".ctrl"));
    const std::string control = stem + ".ctrl";
    safe_output outputs[part_count + 1];
    std::vector<value_at_line> lines[part_count];
    const std::vector<std::string> names = output_file_names(path.c_str());
    int result = 0;
    for (size_t i = 0; i < part_count && result == 0; ++i) {
        if (!outputs[i].open(names[i])) {
            if (reason) *reason = outputs[i].reason();
            result = -1;
            break;
        }
        result = write_kind_into(outputs[i], part_kinds[i].title, part_kinds[i].content, false, lines[i]);
        if (result != 0) outputs[i].abandon(result == 1 ? 0 : result);
    }
    if (result == 0) {
        safe_output &out = outputs[part_count];
        if (!out.open(control)) {
            if (reason) *reason = out.reason();
            result = -1;
        } else {
            FILE *file = out.stream();
            output_round_trip_scope round_trip;
            result = header_lines(file, "QUELP Control File", base_name(control).c_str());
            if (result == 0) result = version_line(file);
            const std::string stem_base = base_name(stem);
            for (const file_kind &kind : part_kinds) {
                if (result != 0) break;
                result = put(file, "include %s\n", (stem_base + kind.ending).c_str());
            }
            if (result != 0) out.abandon(result == 1 ? 0 : result);
        }
    }
    if (result != 0) {
        for (safe_output &out : outputs) out.discard();
        report_set_kept(names);
        return result;
    }
    std::vector<safe_output *> set;
    for (safe_output &out : outputs) set.push_back(&out);
    if (!safe_output::commit_set(set)) {
        // The output that failed says why (another run working in its
        // folder is not the system's text for EBUSY).
        for (const safe_output &out : outputs)
            if (out.error() != 0) {
                if (reason) *reason = out.reason();
                return out.error();
            }
        return EIO;
    }
    // The files are new: the places of values move to their lines; the
    // control file holds only its includes.
    for (size_t i = 0; i < part_count; ++i) move_value_places(names[i].c_str(), lines[i]);
    move_value_places(control.c_str(), {});
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Equations and period lists.

int output_equation(FILE *file, int tabs, const char *keyword, const equation *eq,
                    const char *species_word, const char *close_word)
{
    std::string t = tabs_of(tabs);
    if (int err = put(file, "%s%s%s%s  %d\n", t.c_str(), keyword, species_word ? " " : "",
                      species_word ? species_word : "", eq->id))
        return err;
    const equation *dflt = find_default_eq(eq->id);
    int written = parameters_to_write(eq, dflt);
    for (int i = 0; i < written; ++i) {
        if (int err = put(file, "\t\t\t%s %d", "parameter", i)) return err;
        if (int err = value(file, -1, OF_FLOAT6, 0, nullptr, eq->param[i].value)) return err;
        if (int err = value(file, -1, OF_FLOAT6, 0, nullptr, eq->param[i].min)) return err;
        if (int err = value(file, -1, OF_FLOAT6, 0, nullptr, eq->param[i].max)) return err;
        if (int err = put(file, " \n")) return err;
    }
    return put(file, "%send %s (%s)\n\n", t.c_str(), keyword, close_word ? close_word : " ");
}

int output_period_list(FILE *file, int tabs, const char *keyword, const period_list_struct *list)
{
    return output_periods(file, tabs, keyword, list, false);
}

int output_period_value_list(FILE *file, int tabs, const char *keyword,
                             const period_list_struct *list)
{
    return output_periods(file, tabs, keyword, list, true);
}

// ---------------------------------------------------------------------------
// Species and stocks.

namespace {

// Fixed-point text (the reader takes no exponents) of a value that the
// reader multiplies by `scale` in float arithmetic: the shortest text with
// float(text) * scale == v, found among the floats next to v / scale.
// Empty when none is found.
std::string scaled_text(float v, float scale)
{
    float guess = static_cast<float>(static_cast<double>(v) / scale);
    for (int step = 0; step < 8; ++step) {
        for (float candidate : {guess, std::nextafter(guess, -HUGE_VALF), std::nextafter(guess, HUGE_VALF)}) {
            if (candidate * scale != v) continue;
            char text[128];
            for (int d = 0; d <= 60; ++d) {
                std::snprintf(text, sizeof text, "%.*f", d, static_cast<double>(candidate));
                if (static_cast<float>(std::strtod(text, nullptr)) == candidate) return text;
            }
        }
        guess = std::nextafter(guess, v / scale > guess ? HUGE_VALF : -HUGE_VALF);
    }
    return std::string();
}

// Equation 19 of the gas bubble mortality exists only as the model's form
// of the old keywords (low slope, high slope, critical value): the reader
// refuses the equation by its id, so it is written back in those keywords,
// which read back to the same equation.
int output_old_gas_mortality(FILE *file, const equation *eq, bool *written)
{
    static const struct {
        const char *keyword;
        float scale;
    } slots[3] = {{"gas_mort_low_slope", 0.0001f}, {"gas_mort_high_slope", 0.001f}, {"gas_mort_critical", 1.0f}};
    *written = false;
    const equation *dflt = find_default_eq(19);
    if (eq->id != 19 || dflt == nullptr) return 0;
    std::string texts[3];
    for (int k = 0; k < 3; ++k) {
        // Only the values travel: the rest must be the defaults.
        if (eq->param[k].min != dflt->param[k].min || eq->param[k].max != dflt->param[k].max) return 0;
        texts[k] = scaled_text(eq->param[k].value, slots[k].scale);
        if (texts[k].empty()) return 0;
    }
    for (int k = 3; k < EQN_MAX_PARAMS; ++k)
        if (eq->param[k].value != dflt->param[k].value) return 0;
    for (int k = 0; k < 3; ++k)
        if (int err = put(file, "\t%s %s\n", slots[k].keyword, texts[k].c_str())) return err;
    *written = true;
    return 0;
}

} // namespace

int output_spec(FILE *file, const species *spec)
{
    struct {
        const char *keyword;
        const float *v;
        int type;
    } const values[] = {
        {"reach_pred_coef_mean", &spec->reach_pred_coef_mean, OF_FLOAT6},
        {"reach_pred_coef_low", &spec->reach_pred_coef_low, OF_FLOAT6},
        {"reach_pred_coef_high", &spec->reach_pred_coef_high, OF_FLOAT6},
        {"forebay_pred_coef_mean", &spec->forebay_pred_coef_mean, OF_FLOAT6},
        {"forebay_pred_coef_low", &spec->forebay_pred_coef_low, OF_FLOAT6},
        {"forebay_pred_coef_high", &spec->forebay_pred_coef_high, OF_FLOAT6},
        {"tailrace_pred_coef_mean", &spec->tailrace_pred_coef_mean, OF_FLOAT6},
        {"tailrace_pred_coef_low", &spec->tailrace_pred_coef_low, OF_FLOAT6},
        {"tailrace_pred_coef_high", &spec->tailrace_pred_coef_high, OF_FLOAT6},
        {"v_var", &spec->stock.v_var, OF_FLOAT2},
        {"migr_var_coef_mean", &spec->stock.migr_var_coef_mean, OF_FLOAT2},
        {"migr_var_coef_low", &spec->stock.migr_var_coef_low, OF_FLOAT2},
        {"migr_var_coef_high", &spec->stock.migr_var_coef_high, OF_FLOAT2},
    };
    const struct {
        const char *keyword;
        const equation *eq;
    } equations[] = {
        {"gas_mort_eqn", &spec->gas_mort_eqn},
        {"fish_depth_eqn", &spec->fish_depth_eqn},
        {"simple_mort_equation", &spec->simple_mort_equation},
        {"flush_trans_equation", &spec->flush_trans_equation},
        {"migration_eqn", &spec->stock.migration_eqn},
        {"pred_temp_response_eqn", &spec->stock.pred_temp_response_eqn},
    };
    if (int err = frame_open(file, 0, "species", spec->name)) return err;
    for (const auto &v : values) {
        note_value_line(file, v.v);
        if (int err = value_line(file, 1, v.type, v.keyword, *v.v)) return err;
    }
    // The predator mortality coefficients are written when set (1 when not).
    for (const auto &v : {std::pair{"time_coef_v16", spec->time_coef_v16},
                          std::pair{"distance_coef_v16", spec->distance_coef_v16}})
        if (v.second != 1.0f || every_value())
            if (int err = value_line(file, 1, OF_FLOAT6, v.first, v.second)) return err;
    for (const auto &e : equations) {
        if (e.eq == &spec->gas_mort_eqn) {
            bool written = false;
            if (int err = output_old_gas_mortality(file, e.eq, &written)) return err;
            if (written) continue;
        }
        if (int err = output_equation(file, 1, e.keyword, e.eq, nullptr, nullptr)) return err;
    }
    return frame_close(file, 0, "species", spec->name);
}

int output_stock(FILE *file, const stock *st)
{
    if (int err = frame_open(file, 0, "stock", st->name)) return err;
    const struct {
        const char *keyword;
        const float *v;
    } values[] = {
        {"v_var", &st->v_var},
        {"migr_var_coef_mean", &st->migr_var_coef_mean},
        {"migr_var_coef_low", &st->migr_var_coef_low},
        {"migr_var_coef_high", &st->migr_var_coef_high},
    };
    for (const auto &v : values) {
        note_value_line(file, v.v);
        if (int err = value_line(file, 1, OF_FLOAT2, v.keyword, *v.v)) return err;
    }
    if (int err = output_equation(file, 1, "migration_eqn", &st->migration_eqn, nullptr, nullptr))
        return err;
    if (int err = output_equation(file, 1, "pred_temp_response_eqn", &st->pred_temp_response_eqn,
                                  nullptr, nullptr))
        return err;
    return frame_close(file, 0, "stock", st->name);
}

// ---------------------------------------------------------------------------
// Reaches and headwaters.

int output_reach(FILE *file, const river_segment *seg)
{
    const reach_part *reach = seg->reach.get();
    for (int i = 0; i < species_count(); ++i) {
        if (i >= static_cast<int>(reach->pred_mean.size())) break;
        if (int err = species_line(file, 2, "pred_mean", specs[static_cast<size_t>(i)],
                                   reach->pred_mean[static_cast<size_t>(i)]))
            return err;
    }
    if (int err = value_line(file, 2, OF_FLOAT2, "pred_dist", reach->pred_dist)) return err;
    if (int err = value_line(file, 2, OF_FLOAT6, "gas_theta", reach->gas_theta)) return err;
    if (halves_differ(reach->delta_water_temp, false))
        log_msg(L_WARNING,
                "water temperature changes of reach %s differ between the two halves of a day: "
                "saved as daily means\n",
                seg->seg_name.c_str());
    return array_line(file, 2, "delta_water_temp", DAYS_IN_SEASON, reach->delta_water_temp,
                      FA_BLOCK_MEAN, STEPS_PER_DAY, OF_FLOAT2);
}

int output_flow_reach(FILE *file, const river_segment *seg)
{
    const reach_part *reach = seg->reach.get();
    if (int err = value_line(file, 2, OF_FLOAT2, "loss_max", reach->loss_max)) return err;
    if (int err = value_line(file, 2, OF_FLOAT2, "loss_min", reach->loss_min)) return err;
    if (int err = array_line(file, 2, "loss", DAYS_IN_SEASON, reach->loss, FA_ELEMENT, 1,
                             OF_FLOAT2))
        return err;
    if (int err = array_line(file, 2, "elevation_change", DAYS_IN_SEASON, reach->elevation_change,
                             FA_ELEMENT, 1, OF_FLOAT2))
        return err;
    return output_gas_line(file, reach->output_gas.get());
}

int output_flow_headwater(FILE *file, const river_segment *seg)
{
    const headwater_part *hw = seg->headw.get();
    if (int err = value_line(file, 2, OF_FLOAT2, "mod_ou_r", hw->mod_ou_r)) return err;
    if (int err = value_line(file, 2, OF_FLOAT2, "mod_hi_sigma", hw->mod_hi_sigma)) return err;
    if (int err = value_line(file, 2, OF_FLOAT2, "mod_lo_sigma", hw->mod_lo_sigma)) return err;
    if (int err = int_line(file, 2, "mod_start_hi_sigma", hw->mod_start_hi_sigma)) return err;
    if (int err = int_line(file, 2, "mod_end_hi_sigma", hw->mod_end_hi_sigma)) return err;
    if (int err = array_line(file, 2, "mod_coeffs_a", 5, hw->mod_coeffs_a, FA_ELEMENT, 1,
                             OF_FLOAT2))
        return err;
    if (int err = array_line(file, 2, "mod_coeffs_b", 5, hw->mod_coeffs_b, FA_ELEMENT, 1,
                             OF_FLOAT2))
        return err;
    if (int err = value_line(file, 2, OF_FLOAT2, "flow_mean", hw->flow_mean)) return err;
    if (int err = value_line(file, 2, OF_FLOAT2, "flow_max", hw->flow_max)) return err;
    if (int err = array_line(file, 2, "flow", DAYS_IN_SEASON, hw->flow, FA_ELEMENT, 1, OF_FLOAT2))
        return err;
    return output_gas_line(file, hw->output_gas.get());
}

int output_headwater(FILE *file, const river_segment *seg)
{
    if (halves_differ(seg->headw->water_temp, false))
        log_msg(L_WARNING,
                "water temperatures of headwater %s differ between the two halves of a day: "
                "saved as daily means\n",
                seg->seg_name.c_str());
    return array_line(file, 1, "water_temp", DAYS_IN_SEASON, seg->headw->water_temp,
                      FA_BLOCK_MEAN, STEPS_PER_DAY, OF_FLOAT2);
}

// ---------------------------------------------------------------------------
// Dams.

namespace {

struct species_float {
    const char *keyword;
    float dam_species::*field;
};

const species_float dam_mortality_lines[] = {
    {"spill_mort_mean", &dam_species::spill_mort_mean},
    {"spill_mort_low", &dam_species::spill_mort_low},
    {"spill_mort_high", &dam_species::spill_mort_high},
    {"bypass_mort_mean", &dam_species::bypass_mort_mean},
    {"bypass_mort_low", &dam_species::bypass_mort_low},
    {"bypass_mort_high", &dam_species::bypass_mort_high},
    {"turbine_mort_mean", &dam_species::turbine_mort_mean},
    {"turbine_mort_low", &dam_species::turbine_mort_low},
    {"turbine_mort_high", &dam_species::turbine_mort_high},
    {"transport_mort_mean", &dam_species::transport_mort_mean},
    {"transport_mort_low", &dam_species::transport_mort_low},
    {"transport_mort_high", &dam_species::transport_mort_high},
    {"pred_density_forebay", &dam_species::pred_density_forebay},
    {"pred_density_tailrace", &dam_species::pred_density_tailrace},
    {"mean_forebay_transit_time", &dam_species::mean_forebay_transit_time},
    {"separation_prob", &dam_species::separation_prob},
};

const species_float dam_fge_lines[] = {
    {"day_fge_mean", &dam_species::day_fge_mean},     {"day_fge_low", &dam_species::day_fge_low},
    {"day_fge_high", &dam_species::day_fge_high},     {"night_fge_mean", &dam_species::night_fge_mean},
    {"night_fge_low", &dam_species::night_fge_low},   {"night_fge_high", &dam_species::night_fge_high},
};

const species_float powerhouse_lines[] = {
    {"bypass_mort_mean", &dam_species::bypass_mort_mean},
    {"bypass_mort_low", &dam_species::bypass_mort_low},
    {"bypass_mort_high", &dam_species::bypass_mort_high},
    {"turbine_mort_mean", &dam_species::turbine_mort_mean},
    {"turbine_mort_low", &dam_species::turbine_mort_low},
    {"turbine_mort_high", &dam_species::turbine_mort_high},
    {"day_fge_mean", &dam_species::day_fge_mean},
    {"day_fge_low", &dam_species::day_fge_low},
    {"day_fge_high", &dam_species::day_fge_high},
    {"night_fge_mean", &dam_species::night_fge_mean},
    {"night_fge_low", &dam_species::night_fge_low},
    {"night_fge_high", &dam_species::night_fge_high},
};

int species_lines(FILE *file, int tabs, const species_float *lines, size_t count,
                  const species &spec, const dam_species &sd)
{
    for (size_t k = 0; k < count; ++k) {
        note_value_line(file, &(sd.*(lines[k].field)));
        if (int err = species_line(file, tabs, lines[k].keyword, spec, sd.*(lines[k].field)))
            return err;
    }
    return 0;
}

// Species of the model that have per-species data at this dam.
int dam_species_count(const dam_part *dam)
{
    int n = species_count();
    return n < static_cast<int>(dam->species_data.size()) ? n
                                                           : static_cast<int>(dam->species_data.size());
}

// Which values an additional powerhouse's sub-block holds: its dam values
// (the ".dam" file), its flow values (".flow"), its output settings
// (".cnf"), or all of them (the whole data file).
enum class powerhouse_part { dam, flow, settings, whole };

int powerhouse_block(FILE *file, river_segment *phouse, powerhouse_part part);

// Whether the powerhouse has values of its own in `part`: the output
// settings and flow values are written only when set (the river
// description and the defaults give none).
bool has_own_values(const river_segment *phouse, powerhouse_part part)
{
    const dam_part *ph = phouse->dam.get();
    if (every_value()) return true;
    switch (part) {
    case powerhouse_part::settings: return phouse->output_settings != 0;
    case powerhouse_part::flow: return ph->output_gas != nullptr;
    default: return true;
    }
}

// The sub-block of every additional powerhouse of the dam that has values
// in `part`, in chain order.
int powerhouse_blocks(FILE *file, const river_segment *seg, powerhouse_part part)
{
    for (river_segment *ph = seg->dam->additional_powerhouse; ph && ph->dam;
         ph = ph->dam->additional_powerhouse)
        if (has_own_values(ph, part))
            if (int err = powerhouse_block(file, ph, part)) return err;
    return 0;
}

// A powerhouse's own flow values: the gas series, written only when set
// (the river description gives none). Its flow minimum is not written: the
// dam's flow minimum holds for all of the dam's water, as its flows do.
int powerhouse_flow_values(FILE *file, const dam_part *ph)
{
    if (ph->output_gas || every_value()) return output_gas_line(file, ph->output_gas.get());
    return 0;
}

// The dam values; `part` selects what its powerhouses' sub-blocks hold.
int dam_values(FILE *file, river_segment *seg, powerhouse_part part)
{
    dam_part *dam = seg->dam.get();
    const struct {
        const char *keyword;
        float v;
    } modulation[] = {
        {"tailrace_length", dam->tailrace_length}, {"mod_ou_r", dam->mod_ou_r},
        {"mod_ou_sigma", dam->mod_ou_sigma},       {"mod_norm_sigma", dam->mod_norm_sigma},
        {"mod_weekly_amp", dam->mod_weekly_amp},
    };
    for (const auto &v : modulation)
        if (int err = value_line(file, 2, OF_FLOAT2, v.keyword, v.v)) return err;
    if (int err = output_equation(file, 2, "nsat_day_equation", &dam->nsat_day_equation, nullptr,
                                  nullptr))
        return err;
    if (int err = output_equation(file, 2, "nsat_night_equation", &dam->nsat_night_equation,
                                  nullptr, nullptr))
        return err;
    if (int err = output_equation(file, 2, "nsat_backup_equation", &dam->nsat_backup_equation,
                                  nullptr, nullptr))
        return err;
    if (int err = value_line(file, 2, OF_FLOAT6, "gas_theta", dam->gas_theta)) return err;
    if (int err = value_line(file, 2, OF_FLOAT6, "k_entrain", dam->k_entrain)) return err;

    for (int i = 0; i < dam_species_count(dam); ++i) {
        const species &spec = specs[static_cast<size_t>(i)];
        const dam_species &sd = dam->species_data[static_cast<size_t>(i)];
        std::string w = name_to_word(spec.name);
        if (int err = species_lines(file, 2, dam_mortality_lines, std::size(dam_mortality_lines),
                                    spec, sd))
            return err;
        if (int err = put(file, "\t\t%s %s   ", "predation_prob", w.c_str())) return err;
        if (int err = array_body(file, 4, sd.predation_prob, FA_ELEMENT, 1, OF_FLOAT6)) return err;
        if (int err = species_lines(file, 2, dam_fge_lines, std::size(dam_fge_lines), spec, sd))
            return err;
        if (int err = output_equation(file, 2, "spill_equation", &sd.spill_equation, w.c_str(),
                                      w.c_str()))
            return err;
        if (int err = output_equation(file, 2, "fge_equation", &sd.fge_equation, w.c_str(),
                                      w.c_str()))
            return err;
        if (int err = output_equation(file, 2, "trans_mort_equation", &sd.trans_mort_equation,
                                      w.c_str(), w.c_str()))
            return err;
        if (int err = output_equation(file, 2, "delay_equation", &sd.delay_equation, w.c_str(),
                                      nullptr))
            return err;
    }

    if (int err = value_line(file, 2, OF_FLOAT2, "powerhouse_capacity", dam->powerhouse_capacity))
        return err;
    // Without a schedule the powerhouse never runs: the empty list says so
    // (left out, the schedule would read back as every hour of every day).
    if (int err = output_period_list(file, 2, "powerhouse_schedule", dam->powerhouse_schedule))
        return err;
    // A dam's priority and threshold matter with one powerhouse too: a
    // priority other than 0 leaves its powerhouse without water.
    if (every_value() || dam->additional_powerhouse || dam->powerhouse_priority != 0)
        if (int err = int_line(file, 2, "powerhouse_priority", dam->powerhouse_priority)) return err;
    if (every_value() || dam->additional_powerhouse || dam->powerhouse_threshold != 0.0f)
        if (int err = value_line(file, 2, OF_FLOAT2, "powerhouse_threshold",
                                 dam->powerhouse_threshold))
            return err;
    return powerhouse_blocks(file, seg, part);
}

// An additional powerhouse's dam values.
int powerhouse_dam_values(FILE *file, dam_part *ph)
{
    if (int err = value_line(file, 3, OF_FLOAT2, "powerhouse_capacity", ph->powerhouse_capacity))
        return err;
    if (int err = int_line(file, 3, "powerhouse_priority", ph->powerhouse_priority)) return err;
    if (int err = value_line(file, 3, OF_FLOAT2, "powerhouse_threshold", ph->powerhouse_threshold))
        return err;
    if (int err = output_period_list(file, 3, "powerhouse_schedule", ph->powerhouse_schedule))
        return err;
    for (int i = 0; i < dam_species_count(ph); ++i) {
        const species &spec = specs[static_cast<size_t>(i)];
        const dam_species &sd = ph->species_data[static_cast<size_t>(i)];
        std::string w = name_to_word(spec.name);
        if (int err = species_lines(file, 3, powerhouse_lines, std::size(powerhouse_lines), spec, sd))
            return err;
        if (int err = output_equation(file, 3, "fge_equation", &sd.fge_equation, w.c_str(),
                                      w.c_str()))
            return err;
    }
    return 0;
}

// The sub-block of one additional powerhouse with the values `part` says.
int powerhouse_block(FILE *file, river_segment *phouse, powerhouse_part part)
{
    dam_part *ph = phouse->dam.get();
    if (int err = frame_open(file, 2, "additional_powerhouse", phouse->seg_name)) return err;
    if ((part == powerhouse_part::settings || part == powerhouse_part::whole) &&
        has_own_values(phouse, powerhouse_part::settings))
        if (int err = put(file, "\t\t\t%s %u\n", "output_settings", phouse->output_settings))
            return err;
    if (part == powerhouse_part::flow || part == powerhouse_part::whole)
        if (int err = powerhouse_flow_values(file, ph)) return err;
    if (part == powerhouse_part::dam || part == powerhouse_part::whole)
        if (int err = powerhouse_dam_values(file, ph)) return err;
    return frame_close(file, 2, "additional_powerhouse", phouse->seg_name);
}

} // namespace

int output_dam(FILE *file, river_segment *seg)
{
    return dam_values(file, seg, powerhouse_part::dam);
}

int output_powerhouse(FILE *file, river_segment *phouse)
{
    return powerhouse_block(file, phouse, powerhouse_part::dam);
}

int output_transport(FILE *file, const river_segment *dam)
{
    const translist *t = dam->dam->transport.get();
    if (!t) return 0;
    if (int err = put(file, "\t\t%s \n", "transport")) return err;
    const struct {
        const char *keyword;
        int32_t v;
    } ints[] = {
        {"start_by_date", t->start_by_date},     {"start_date", t->start_date},
        {"start_count", t->start_count},         {"max_restarts", t->max_restarts},
        {"restart_by_date", t->restart_by_date}, {"restart_date", t->restart_date},
        {"restart_count", t->restart_count},     {"end_date", t->end_date},
        {"end_count", t->end_count},             {"num_low_days", t->num_low_days},
    };
    for (const auto &i : ints)
        if (int err = int_line(file, 3, i.keyword, i.v)) return err;
    if (int err = value_line(file, 3, OF_FLOAT2, "hfl_passed_perc", t->hfl_passed_perc)) return err;
    if (int err = value_line(file, 3, OF_FLOAT2, "high_flow", t->high_flow)) return err;
    // A record whose species or release point is gone has no line to write.
    if (t->high_flow_species)
        if (int err = word_line(file, 3, "high_flow_species", t->high_flow_species->name))
            return err;
    if (int err = value_line(file, 3, OF_FLOAT2, "transport_rate", t->transport_rate)) return err;
    if (t->target_seg)
        if (int err = word_line(file, 3, "release_point", t->target_seg->seg_name)) return err;
    return frame_close(file, 2, "transport", dam->seg_name);
}

int output_spill(FILE *file, river_segment *seg)
{
    dam_part *dam = seg->dam.get();
    if (int err = value_line(file, 2, OF_FLOAT2, "spill_cap", dam->spill_cap)) return err;
    if (dam->fish_spill)
        if (int err = output_period_list(file, 2, "fish_spill", dam->fish_spill)) return err;
    if (dam->planned_spill)
        if (int err = output_period_value_list(file, 2, "planned_spill", dam->planned_spill))
            return err;
    return 0;
}

int output_flow_dam(FILE *file, const river_segment *seg)
{
    const dam_part *dam = seg->dam.get();
    if (dam->storage_basin)
        if (int err = array_line(file, 2, "storage_volume", DAYS_IN_SEASON,
                                 dam->storage_basin->basin_volume, FA_ELEMENT, 1, OF_FLOAT2))
            return err;
    if (int err = value_line(file, 2, OF_FLOAT2, "flow_min", dam->flow_min)) return err;
    return output_gas_line(file, dam->output_gas.get());
}

int output_monte_flags(FILE *file, const river_segment *seg)
{
    return put(file, "\t\t%s %u\n", "output_settings", seg->output_settings);
}

// ---------------------------------------------------------------------------
// Releases and the run record.

int output_release(FILE *file, const release *rls)
{
    // A release without its species or site cannot be named in a file.
    if (!rls->species || !rls->site) return 0;
    std::string spec_word = name_to_word(rls->species->name);
    if (int err = put(file, "\t%s %s ", "release", spec_word.c_str())) return err;
    if (int err = put(file, "%s %d\n", name_to_word(rls->site->name).c_str(), rls->start_date))
        return err;
    if (rls->stock)
        if (int err = word_line(file, 2, "stock", rls->stock->name)) return err;
    if (int err = int_line(file, 2, "smolt_onset", rls->smolt_onset)) return err;
    if (int err = int_line(file, 2, "smolt_finish", rls->smolt_finish)) return err;
    if (int err = value_line(file, 2, OF_FLOAT2, "vitality", rls->vitality)) return err;
    if (int err = value_line(file, 2, OF_FLOAT2, "vitality_change", rls->vitality_change))
        return err;
    if (int err = value_line(file, 2, OF_FLOAT2, "length", rls->length)) return err;
    if (halves_differ(rls->number, true))
        log_msg(L_WARNING,
                "release numbers of %s at %s on day %d differ between the two halves of a day: "
                "saved as daily totals\n",
                rls->species->name.c_str(), rls->site->name.c_str(), rls->start_date);
    if (int err = array_line(file, 2, "number", DAYS_IN_SEASON, rls->number, FA_BLOCK_SUM,
                             STEPS_PER_DAY, OF_INT))
        return err;
    // The real-time stock name and data date, when the release has them.
    if (const rtinfo *rt = rls->rtinfo.get()) {
        if (!rt->stock_name.empty() && word_fits("rt_stock", rt->stock_name))
            if (int err = put(file, "\t\t%s %s\n", "rt_stock", rt->stock_name.c_str())) return err;
        if (int err = int_line(file, 2, "rt_data_date", rt->data_date)) return err;
    }
    return put(file, "\tend %s (%s)\n\n", "release", spec_word.c_str());
}

int output_river_parameters(FILE *file, int /*run_index*/)
{
    const run_struct &r = run;
    if (int err = value_line(file, 1, OF_FLOAT2, "gas_dissp_exp", r.gas_dissp_exp)) return err;
    if (int err = value_line(file, 1, OF_FLOAT2, "hw_flow_prop", r.hw_flow_prop)) return err;
    if (int err = value_line(file, 1, OF_FLOAT6, "ufree", r.ufree)) return err;
    if (int err = value_line(file, 1, OF_FLOAT6, "fork_threshold", r.fork_threshold)) return err;
    if (r.water_travel_upper_segment)
        if (int err = word_line(file, 1, "water_travel_upper_segment",
                                r.water_travel_upper_segment->seg_name))
            return err;
    if (r.water_travel_lower_segment)
        if (int err = word_line(file, 1, "water_travel_lower_segment",
                                r.water_travel_lower_segment->seg_name))
            return err;
    if (int err = int_line(file, 1, "water_travel_first_day", r.water_travel_first_day)) return err;
    return int_line(file, 1, "water_travel_last_day", r.water_travel_last_day);
}

int output_run_flags(FILE *file, int /*run_index*/)
{
    const run_struct &r = run;
    // Every bit as the reader takes it.
    if (int err = put(file, "\t%s %u\n", "runtime_settings", r.runtime_settings)) return err;
    if (r.mortality_class >= 0 && r.mortality_class < NUM_MORTALITY_CLASSES)
        if (int err = put(file, "\t%s %s\n", "mortality_class",
                          mortality_class_names[r.mortality_class]))
            return err;
    if (r.flow_indicator_segment)
        if (int err = word_line(file, 1, "flow_indicator_segment",
                                r.flow_indicator_segment->seg_name))
            return err;
    // The report date when set ("Unknown" when not).
    if (!r.rt_report_date.empty() && (r.rt_report_date != "Unknown" || every_value()) &&
        word_fits("rt_report_date", r.rt_report_date))
        if (int err = put(file, "\t%s %s\n", "rt_report_date", r.rt_report_date.c_str()))
            return err;
    return put(file, "\n");
}

// ---------------------------------------------------------------------------
// Groups.

int output_all_species(FILE *file)
{
    for (int i = 0; i < species_count(); ++i)
        if (int err = output_spec(file, &specs[static_cast<size_t>(i)])) return err;
    return 0;
}

int output_all_stocks(FILE *file)
{
    for (const auto &st : stocks)
        if (st)
            if (int err = output_stock(file, st.get())) return err;
    return 0;
}

int output_all_specs_and_stocks(FILE *file)
{
    // A stream that failed in the species holds no file worth the stocks:
    // its first error is the result.
    if (int err = output_all_species(file)) return err;
    return output_all_stocks(file);
}

int output_all_reaches(FILE *file)
{
    return each_framed(file, REACH_SEG, "reach",
                       [&](river_segment *seg) { return output_reach(file, seg); });
}

int output_all_spill(FILE *file)
{
    return each_framed(file, DAM_SEG, "dam",
                       [&](river_segment *seg) { return output_spill(file, seg); });
}

namespace {

// A dam's flow values and those of its additional powerhouses.
int dam_flow_values(FILE *file, const river_segment *seg)
{
    if (int err = output_flow_dam(file, seg)) return err;
    return powerhouse_blocks(file, seg, powerhouse_part::flow);
}

} // namespace

int output_all_flow(FILE *file)
{
    for (river_segment *seg = river_mouth; seg; seg = seg->next) {
        const char *kind = nullptr;
        int (*values)(FILE *, const river_segment *) = nullptr;
        if (seg->seg_type == DAM_SEG && seg->dam) {
            // Every dam: the flow minimum and the gas series are flow
            // values of a dam without a storage basin too.
            kind = "dam";
            values = dam_flow_values;
        } else if (seg->seg_type == REACH_SEG && seg->reach) {
            kind = "reach";
            values = output_flow_reach;
        } else if (seg->seg_type == HEADWATER_SEG && seg->headw) {
            kind = "headwater";
            values = output_flow_headwater;
        } else if (seg->seg_type == POWERHOUSE_SEG) {
            continue;  // written with its dam
        } else {
            log_msg(L_ERROR, "unknown segment type in output_quelp_data\n");
            continue;
        }
        if (int err = framed(file, kind, seg, [&] { return values(file, seg); })) return err;
    }
    return 0;
}

int output_all_dam(FILE *file)
{
    return each_framed(file, DAM_SEG, "dam", [&](river_segment *seg) {
        if (int err = output_dam(file, seg)) return err;
        return output_transport(file, seg);
    });
}

int output_river(FILE *file)
{
    if (int err = output_river_parameters(file, 0)) return err;
    return each_framed(file, HEADWATER_SEG, "headwater",
                       [&](river_segment *seg) { return output_headwater(file, seg); });
}

int output_config(FILE *file)
{
    if (int err = output_run_flags(file, 0)) return err;
    for (river_segment *seg = river_mouth; seg; seg = seg->next) {
        const char *kind = seg->seg_type == REACH_SEG       ? "reach"
                           : seg->seg_type == DAM_SEG       ? "dam"
                           : seg->seg_type == HEADWATER_SEG ? "headwater"
                                                            : nullptr;
        if (!kind) continue;
        if (int err = framed(file, kind, seg, [&] {
                if (int err = output_monte_flags(file, seg)) return err;
                if (seg->seg_type != DAM_SEG || !seg->dam) return 0;
                return powerhouse_blocks(file, seg, powerhouse_part::settings);
            }))
            return err;
    }
    return 0;
}

int output_all_rls(FILE *file)
{
    return output_entire_release_list(file);
}

int output_entire_dam(FILE *file, river_segment *seg)
{
    return framed(file, "dam", seg, [&] {
        if (int err = output_monte_flags(file, seg)) return err;
        if (int err = dam_values(file, seg, powerhouse_part::whole)) return err;
        if (int err = output_transport(file, seg)) return err;
        if (int err = output_spill(file, seg)) return err;
        return output_flow_dam(file, seg);
    });
}

int output_entire_reach(FILE *file, river_segment *seg)
{
    return framed(file, "reach", seg, [&] {
        if (int err = output_monte_flags(file, seg)) return err;
        if (int err = output_reach(file, seg)) return err;
        return output_flow_reach(file, seg);
    });
}

int output_entire_headwater(FILE *file, river_segment *seg)
{
    return framed(file, "headwater", seg, [&] {
        if (int err = output_monte_flags(file, seg)) return err;
        if (int err = output_flow_headwater(file, seg)) return err;
        return output_headwater(file, seg);
    });
}

int output_entire_river(FILE *file)
{
    for (river_segment *seg = river_mouth; seg; seg = seg->next) {
        int err = 0;
        if (seg->seg_type == DAM_SEG && seg->dam)
            err = output_entire_dam(file, seg);
        else if (seg->seg_type == REACH_SEG && seg->reach)
            err = output_entire_reach(file, seg);
        else if (seg->seg_type == HEADWATER_SEG && seg->headw)
            err = output_entire_headwater(file, seg);
        else if (seg->seg_type != POWERHOUSE_SEG)
            log_msg(L_ERROR, "unknown segment type in output_quelp_data\n");
        if (err) return err;
    }
    return 0;
}

int output_entire_release_list(FILE *file)
{
    // The reader puts each release it reads at the head of the list: the
    // blocks go out from the tail so that reading the file back gives the
    // list in the order it has now.
    std::vector<const release *> list;
    for (const release *rls = run.releases; rls; rls = rls->next) list.push_back(rls);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (int err = output_release(file, *it)) return err;
    return 0;
}

int output_all_runs(FILE *file)
{
    if (int err = output_river_parameters(file, 0)) return err;
    if (int err = output_run_flags(file, 0)) return err;
    return output_entire_release_list(file);
}

int output_quelp_data(FILE *file)
{
    if (int err = version_line(file)) return err;
    if (int err = output_all_species(file)) return err;
    if (int err = output_all_stocks(file)) return err;
    if (int err = output_entire_river(file)) return err;
    return output_all_runs(file);
}

// ---------------------------------------------------------------------------
// Kinds of file.

writing_every_value::writing_every_value() { ++every_value_scopes; }
writing_every_value::~writing_every_value() { --every_value_scopes; }

int write_data_file(const char *path)
{
    return write_kind(path, "QUELP Data File", output_quelp_data, true);
}

std::vector<std::string> output_file_names(const char *path)
{
    if (!path) return {};
    std::string name(path);
    if (!ends_with(name, ".ctrl")) return {name};
    std::string stem = name.substr(0, name.size() - std::strlen(".ctrl"));
    std::vector<std::string> names;
    for (const file_kind &kind : part_kinds) names.push_back(stem + kind.ending);
    names.push_back(stem + ".ctrl");
    return names;
}

std::vector<std::string> output_file_names(const char *path, const char *named)
{
    if (!path) return {};
    if (named != nullptr && ends_with(named, ".ctrl")) return output_file_names(named);
    return {path};
}

std::string output_name_refusal(const char *path)
{
    if (!path) return {};
    std::string name(path);
    if (!ends_with(name, ".ctrl")) return {};
    const std::string stem = base_name(name.substr(0, name.size() - std::strlen(".ctrl")));
    size_t longest = 0;
    for (const file_kind &kind : part_kinds) longest = std::max(longest, std::strlen(kind.ending));
    for (const file_kind &kind : part_kinds) {
        const std::string part = stem + kind.ending;
        if (reads_as_one_word(part.c_str()) && part[0] != '~') continue;
        return "{" + base_name(name) + "} cannot be a control file: it would include its part {" + part +
               "} by a name that does not read back as one word (a control file's name may hold only "
               "letters, digits and . _ + - ~, not begin with ~, and be at most " +
               std::to_string(MAX_TOKEN_LEN - static_cast<int>(longest)) + " characters before .ctrl)";
    }
    return {};
}

int write_output_file(const char *path, std::string *reason, const char *named)
{
    if (reason) reason->clear();
    if (!path) return -1;
    // The kind is the name given's: a link at a data file's name leading
    // to a ".ctrl" name writes a data file there, and a ".ctrl" name given
    // is written as a set at that name, wherever a link there leads.
    const std::string kind_name = named != nullptr ? named : path;
    if (ends_with(kind_name, ".ctrl")) path = kind_name.c_str();
    std::string name(path);
    if (ends_with(kind_name, ".ctrl")) {
        const std::string refusal = output_name_refusal(path);
        if (!refusal.empty()) {
            log_msg(L_ERROR, "%s: not written\n", refusal.c_str());
            return -1;
        }
        return write_control_file(name, reason);
    }
    for (const file_kind &kind : part_kinds)
        if (ends_with(kind_name, kind.ending)) return write_kind(path, kind.title, kind.content, false, reason);
    return write_kind(path, "QUELP Data File", output_quelp_data, true, reason);
}

int reserve_output_file(const char *path, std::string *failed, std::string *reason, const char *named)
{
    for (const std::string &name : named != nullptr ? output_file_names(path, named) : output_file_names(path)) {
        safe_output out(false);
        if (!out.open(name)) {
            if (failed) *failed = name;
            if (reason) *reason = out.reason();
            return out.error();
        }
        out.discard();
        // The placing takes the lock of the file's folder: what stands at
        // the lock file's name and would keep it from being taken is
        // found now. Another run holding it is not: the placing waits.
        std::string blocked;
        if (const int err = lock_file_blocked(name, &blocked); err != 0) {
            if (failed) *failed = name;
            if (reason) *reason = blocked;
            return err;
        }
    }
    return 0;
}
