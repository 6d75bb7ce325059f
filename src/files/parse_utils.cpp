// Parser utilities: the input language above the token level. Opening a
// file for parsing, the "include" directive, messages naming file and line,
// number tests and readers, the array syntax that fills a season vector,
// the period-list syntax of schedules, skipping numbers, and the species
// and stock name look-ups shared by the keyword-file readers.
#include "files/parse_utils.h"

#include <cerrno>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <string>

#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/records.h"
#include "engine/file_lookup.h"
#include "engine/heap.h"

namespace {

// Value of a word that passed is_int; false when it lies outside the int
// range (it is then never wrapped or clipped into another value).
bool int_value(const char* word, int* out)
{
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(word, &end, 10);
    if (errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
    *out = static_cast<int>(v);
    return true;
}

// Value of a word that passed is_float: its longest leading number (so
// 1.2.3 is 1.2 and a lone period 0), read the same in every locale. An
// overflowing literal gives infinity.
double float_value(const char* word)
{
    bool negative = false;
    if (*word == '+' || *word == '-') negative = *word++ == '-';
    double v = 0.0;
    const char* end = word + std::strlen(word);
    auto res = std::from_chars(word, end, v, std::chars_format::fixed);
    if (res.ec == std::errc::result_out_of_range) v = HUGE_VAL;
    else if (res.ec != std::errc()) v = 0.0;
    return negative ? -v : v;
}

// The word as a float; false when the value is not a finite float.
bool float_value(const char* word, float* out)
{
    double v = float_value(word);
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
    *out = static_cast<float>(v);
    return true;
}

void vmessage_at(int level, int line, const char* path, const char* format, va_list args)
{
    vlog_msg(level, format, args);
    log_msg(level, "\tLine: %d, File: {%s}\n", line, escaped_name(path != nullptr ? path : "").c_str());
}

void vmessage(int level, FILE* file, const char* format, va_list args)
{
    vmessage_at(level, buf_line(file), buf_path(file), format, args);
}

// Directory part of a path, ending in "/" ("" for a bare name).
std::string dir_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a file whose name is already resolved (home directory expanded,
// relative names joined to their directory). A failure names the file and
// the system's reason; for an include (`including` not null) also the
// including file and the line of the include.
parse_context* open_resolved(const std::string& name, const parse_context* including = nullptr)
{
    char canon[PATH_MAX];
    std::string full = name;
    if (realpath(name.c_str(), canon) != nullptr) full = canon;
    parse_context* context = new (std::nothrow) parse_context;
    if (context == nullptr) {
        log_msg(L_ERROR, "No memory to open file!\n");
        return nullptr;
    }
    context->file = buf_open(full.c_str(), "r");
    if (context->file == nullptr) {
        if (including != nullptr)
            p_error(including->file, "could not open file {%s}: %s\n", escaped_name(full).c_str(), buf_open_failure());
        else
            log_msg(L_ERROR, "could not open file {%s}: %s\n", escaped_name(full).c_str(), buf_open_failure());
        delete context;
        return nullptr;
    }
    buf_set_path(context->file, base_of(full).c_str());
    context->version = -1;
    context->dir = dir_of(full);
    context->path = full;
    return context;
}

void assign_float(float* vector, int count, int mode, int stride, int k, float v)
{
    if (k < 0 || k >= count) return;
    switch (mode) {
    case ARRAY_MODE_PLAIN:
        vector[k] = v;
        break;
    case ARRAY_MODE_SPREAD:
        for (int s = 0; s < stride; ++s) vector[static_cast<size_t>(k) * stride + s] = v;
        break;
    case ARRAY_MODE_FIRST:
        vector[static_cast<size_t>(k) * stride] = v;
        for (int s = 1; s < stride; ++s) vector[static_cast<size_t>(k) * stride + s] = 0.0f;
        break;
    default:
        break;
    }
}

// Deepest nesting of sub-periods accepted (hours within days need one).
constexpr int MAX_PERIOD_NESTING = 16;

const command_list* period_elem_list()
{
    static const command_table_entry period_elem_tokens[] = {
        {58, ":"}, {40, "("}, {41, ")"}, {44, ","}, {61, "="}, {0, ""}};
    static const command_list* list = com_create_list(nullptr, period_elem_tokens);
    return list;
}

// One reading of a period list. Everything it knows lives here, made anew
// for each list: nothing of one list reaches the next one read.
struct period_reading {
    FILE* file;
    // Line of the outermost "(" not closed yet: an unbalanced list is
    // reported there, not at the line of whatever word follows it.
    int open_line = 0;
    // An error was reported inside a sub-period list: the lists around it
    // end without reading further.
    bool broken = false;
    // A period could not be made: every list ends where it stood.
    bool out_of_memory = false;
};

void missing_close(period_reading& r, int depth, bool at_eof)
{
    p_error_at(r.open_line, buf_path(r.file),
               at_eof ? "Detected EOF while missing %d close parenthesis in period.\n"
                      : "Missing %d close parenthesis in period.\n",
               depth);
    r.broken = true;
}

// After an error reported at the current line: the rest of the line is
// dropped and the list is broken.
void drop_period_line(period_reading& r)
{
    reset_input(r.file);
    r.broken = true;
}

// Reads a list of periods inside `depth` open parentheses (0 for the list
// itself). At depth 0 the list ends at the first token that cannot
// continue it (put back), or at the end of the file; inside parentheses
// only its ")" ends it, and anything else is a missing close parenthesis.
// Periods follow one another in one loop (a long list does not nest
// calls); only "(" nests, at most MAX_PERIOD_NESTING deep.
period_list_struct* read_period_list(period_reading& r, int depth)
{
    period_list_tail list;
    char token[TOKEN_BUF_SIZE];
    // The first token of every period but the first was read by the tail of
    // the period before it.
    bool have_token = false;
    for (;;) {
        if (!have_token && pop_token(r.file, token, "period -> ") < 0) {
            if (depth > 0) missing_close(r, depth, true);
            return list.head;
        }
        have_token = false;
        if (!is_float(token)) {
            // An empty pair of parentheses holds no periods.
            if (depth > 0 && list.head == nullptr && com_reference(period_elem_list(), token) == 41) return list.head;
            push_last_token(r.file);
            if (depth > 0) missing_close(r, depth, false);
            return list.head;
        }
        const double day = std::trunc(float_value(token));
        if (!(day >= INT_MIN && day <= INT_MAX)) {
            p_error(r.file, "period day {%s} out of range. Remainder of line discarded.\n", token);
            drop_period_line(r);
            return list.head;
        }
        period_list_struct* p = new_period_struct();
        if (p == nullptr) {
            // Without memory the list ends here (parse_periods stops the
            // reading); the token is not read again.
            r.broken = true;
            r.out_of_memory = true;
            return list.head;
        }
        p->start = p->end = static_cast<int>(day);
        // The rest of the period: its end, its value and its sub-periods in
        // any order, commas between anything.
        for (;;) {
            if (pop_token(r.file, token, "period -> ") < 0) {
                list.append(p);
                if (depth > 0) missing_close(r, depth, true);
                return list.head;
            }
            const int sign = com_reference(period_elem_list(), token);
            if (sign == 58 || sign == 61) {
                const bool read = pop_token(r.file, token, "period -> ") == 0 &&
                                  (sign == 58 ? word_to_int(token, &p->end) != 0
                                              : word_to_float(token, &p->value) != 0);
                if (!read) {
                    destroy_period_struct(p);
                    if (sign == 58)
                        p_error(r.file, "Error parsing the end of a period. Remainder of line discarded.\n");
                    else
                        p_error(r.file, "Error parsing period value. Remainder of line discarded.\n");
                    drop_period_line(r);
                    return list.head;
                }
                continue;
            }
            if (sign == 44) continue;
            if (sign == 40) {
                if (depth + 1 > MAX_PERIOD_NESTING) {
                    destroy_period_struct(p);
                    p_error(r.file, "Periods nested too deeply. Remainder of line discarded.\n");
                    drop_period_line(r);
                    return list.head;
                }
                if (depth == 0) r.open_line = buf_line(r.file);
                if (p->sub_list != nullptr) destroy_period_struct(p->sub_list);
                p->sub_list = read_period_list(r, depth + 1);
                if (p->sub_list != nullptr) p->sub_list->prev = p;
                if (!r.broken) continue;
                // The lists around a broken one end with it; the list itself
                // goes on only where a period follows.
                list.append(p);
                if (depth > 0 || r.out_of_memory) return list.head;
                r.broken = false;
                if (pop_token(r.file, token, "period -> ") < 0) return list.head;
                if (!is_float(token)) {
                    push_last_token(r.file);
                    return list.head;
                }
                have_token = true;
                break;
            }
            list.append(p);
            if (sign == 41) {
                if (depth == 0) p_error(r.file, "Extra close parenthesis in period.\n");
                return list.head;
            }
            if (is_float(token)) {
                have_token = true;
                break;
            }
            push_last_token(r.file);
            if (depth > 0) missing_close(r, depth, false);
            return list.head;
        }
    }
}

// Species and stock name lists, rebuilt when the names they were built
// from change.
std::mutex name_lists_lock;
command_list* spec_list = nullptr;
std::vector<std::string> spec_list_names;
command_list* stock_list = nullptr;
std::vector<std::string> stock_list_names;

int ref_name(command_list*& list, std::vector<std::string>& built_from,
             const std::vector<std::string>& names, const char* name)
{
    if (name == nullptr) return -1;
    if (list == nullptr || built_from != names) {
        com_free_list(list);
        list = nullptr;
        for (size_t i = 0; i < names.size(); ++i) {
            char lower[512];
            std::snprintf(lower, sizeof lower, "%s", names[i].c_str());
            lowercase(lower, lower);
            list = com_add_to_list(list, static_cast<int32_t>(i + 1), lower);
        }
        built_from = names;
    }
    std::string lower(name);
    lowercase(lower.c_str(), lower.data());
    return com_reference_full(list, lower.c_str()) - 1;
}

} // namespace

bool include_budget::file_allowed()
{
    if (files >= MAX_INCLUDED_FILES) passed = true;
    return !passed;
}

bool include_budget::take(FILE* included)
{
    struct stat st;
    const uint64_t size =
        fstat(fileno(included), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (passed || size > MAX_INCLUDED_BYTES - bytes) {
        passed = true;
        return false;
    }
    ++files;
    bytes += size;
    return true;
}

std::string include_target(const char* name, const std::string& dir)
{
    std::string resolved = tilde(name);
    if (resolved.empty() || resolved[0] != '/') resolved = dir + resolved;
    char canon[PATH_MAX];
    return realpath(resolved.c_str(), canon) != nullptr ? std::string(canon) : resolved;
}

parse_context* open_to_parse(const char* path)
{
    if (path == nullptr || path[0] == '\0') {
        log_msg(L_ERROR, "null filename!\n");
        return nullptr;
    }
    return open_resolved(tilde(path));
}

parse_context* open_text_to_parse(const char* name, const std::string& text)
{
    parse_context* context = new (std::nothrow) parse_context;
    if (context == nullptr) {
        log_msg(L_ERROR, "No memory to open file!\n");
        return nullptr;
    }
    context->file = buf_open_text(name, text);
    if (context->file == nullptr) {
        log_msg(L_ERROR, "could not open file {%s}: %s\n", escaped_name(name).c_str(), buf_open_failure());
        delete context;
        return nullptr;
    }
    context->version = -1;
    context->dir = ".";
    context->path = name;
    return context;
}

void close_after_parse(parse_context* context)
{
    if (context == nullptr) return;
    buf_close(context->file);
    delete context;
}

bool name_read_whole(FILE* file, const char* what, const char* name)
{
    std::string whole;
    if (buf_name_whole(file, &whole)) return true;
    if (buf_word_cut(file))
        p_error(file, "%s {%.40s...} refused: its name is longer than %d characters\n", what, name, MAX_TOKEN_LEN);
    else
        p_error(file, "%s {%s} refused: a name holds only letters, digits and . / _ + - ~\n", what,
                escaped_name(whole).c_str());
    return false;
}

parse_context* include_to_parse(parse_context* context)
{
    char name[TOKEN_BUF_SIZE];
    if (pop_token(context->file, name, "Include file -> ") < 0) {
        p_error(context->file, "encountered EOF after include statement.\n");
        return context;
    }
    if (!name_read_whole(context->file, "include", name)) return context;
    // A name in a file is relative to that file's directory.
    const std::string target = include_target(name, context->dir);

    // The totals of the whole read are kept on the file its reader opened.
    parse_context* root = context;
    int depth = 1;
    for (; root->including != nullptr; root = root->including) depth++;
    if (root->includes.passed) return context;   // reported once, at the first refusal
    if (depth > MAX_INCLUDE_DEPTH) {
        if (!root->include_depth_reported)
            p_error(context->file, "include {%s} nested more than %d files deep: not read\n", name,
                    MAX_INCLUDE_DEPTH);
        root->include_depth_reported = true;
        return context;
    }
    for (const parse_context* c = context; c != nullptr; c = c->including) {
        if (c->path == target) {
            p_error(context->file, "include {%s} refused: that file is already being read\n", name);
            return context;
        }
    }
    if (!root->includes.file_allowed()) {
        p_error(context->file,
                "include {%s} not read: this read has already included %d files; "
                "its further includes are not read\n",
                name, MAX_INCLUDED_FILES);
        return context;
    }
    push_buf(context);
    parse_context* included = open_resolved(target, context);
    if (included == nullptr) return static_cast<parse_context*>(pop_buf());
    if (!root->includes.take(included->file)) {
        close_after_parse(included);
        p_error(context->file,
                "include {%s} not read: the files included by this read would hold more than "
                "%llu MB; its further includes are not read\n",
                name, static_cast<unsigned long long>(MAX_INCLUDED_BYTES >> 20));
        return static_cast<parse_context*>(pop_buf());
    }
    included->including = context;
    return included;
}

// Takes the including context off the include stack. The stack is shared by
// every reader of the thread, so only the entry this file pushed is taken.
static void unwind_to(const parse_context* including)
{
    if (!can_pop_buf()) return;
    void* top = pop_buf();
    if (top != including) push_buf(top);
}

parse_context* return_after_parse(parse_context* context)
{
    // A file that no other file included ends its reader's input, even when
    // another reader's files wait on the include stack.
    if (context == nullptr || context->including == nullptr) {
        log_msg(L_ERROR, "return_from(buffer) called with no stack!\n");
        return context;
    }
    parse_context* outer = context->including;
    unwind_to(outer);
    close_after_parse(context);
    return outer;
}

void close_all_parse(parse_context* context)
{
    while (context != nullptr) {
        parse_context* outer = context->including;
        if (outer != nullptr) unwind_to(outer);
        close_after_parse(context);
        context = outer;
    }
}

void version_check(const parse_context* context, const char* keyword)
{
    if (context->version < 0) p_error(context->file, "No version known for this file, parsing token %s.\n", keyword);
}

void p_error(FILE* file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vmessage(L_ERROR, file, format, args);
    va_end(args);
}

void p_error_at(int line, const char* path, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vmessage_at(L_ERROR, line, path, format, args);
    va_end(args);
}

void p_warning_at(int line, const char* path, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vmessage_at(L_WARNING, line, path, format, args);
    va_end(args);
}

const char* out_of_memory_text(char* text, size_t size, const char* wanted, const char* kind)
{
    if (wanted != nullptr)
        std::snprintf(text, size, "out of memory for %s: the rest of the %s is not read\n", wanted, kind);
    else
        std::snprintf(text, size, "out of memory: the rest of the %s is not read\n", kind);
    return text;
}

void p_out_of_memory(int line, const char* path, const char* wanted, const char* kind)
{
    // Formed on the stack by the log, as out_of_memory_text forms it.
    if (wanted != nullptr)
        p_error_at(line > 0 ? line : 1, path, "out of memory for %s: the rest of the %s is not read\n", wanted, kind);
    else
        p_error_at(line > 0 ? line : 1, path, "out of memory: the rest of the %s is not read\n", kind);
}

void p_warning(FILE* file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vmessage(L_WARNING, file, format, args);
    va_end(args);
}

int is_int(const char* word)
{
    if (*word == '+' || *word == '-') word++;
    if (*word == '\0') return 0;
    for (; *word != '\0'; ++word)
        if (*word < '0' || *word > '9') return 0;
    return 1;
}

int word_to_float(const char* word, float* out)
{
    return is_float(word) && float_value(word, out) ? 1 : 0;
}

int word_to_int(const char* word, int* out)
{
    return is_int(word) && int_value(word, out) ? 1 : 0;
}

int is_float(const char* word)
{
    if (*word == '+' || *word == '-') word++;
    if (*word == '\0') return 0;
    for (; *word != '\0'; ++word)
        if ((*word < '0' || *word > '9') && *word != '.') return 0;
    return 1;
}

int read_int(FILE* file, int* out, const char* prompt)
{
    char token[TOKEN_BUF_SIZE];
    if (pop_token(file, token, prompt) < 0) {
        p_warning(file, "unexpected end of file\n");
        return 0;
    }
    if (!is_int(token)) {
        p_error(file, "looking for an integer number, found {%s}: line discarded\n", token);
        reset_input(file);
        return 0;
    }
    int value = 0;
    if (!int_value(token, &value)) {
        p_error(file, "integer {%s} out of range: line discarded\n", token);
        reset_input(file);
        return 0;
    }
    *out = value;
    return 1;
}

int read_int_quiet(FILE* file, int* out)
{
    char token[TOKEN_BUF_SIZE];
    if (pop_token(file, token, "") < 0)
        return 0;
    int value = 0;
    if (!word_to_int(token, &value)) {
        push_last_token(file);
        return 0;
    }
    *out = value;
    return 1;
}

int read_uns(FILE* file, unsigned int* out, const char* prompt)
{
    char token[TOKEN_BUF_SIZE];
    if (pop_token(file, token, prompt) < 0) {
        p_warning(file, "unexpected end of file\n");
        return 0;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(token, &end, 10);
    if (token[0] < '0' || token[0] > '9' || *end != '\0' || errno == ERANGE || v > UINT_MAX) {
        p_error(file, "looking for an unsigned integer number, found {%s}: line discarded\n", token);
        reset_input(file);
        return 0;
    }
    *out = static_cast<unsigned int>(v);
    return 1;
}

int read_float(FILE* file, float* out, const char* prompt)
{
    char token[TOKEN_BUF_SIZE];
    if (pop_token(file, token, prompt) < 0) {
        p_warning(file, "unexpected end of file\n");
        return 0;
    }
    if (!is_float(token)) {
        p_error(file, "looking for a floating point number, found {%s}: line discarded\n", token);
        reset_input(file);
        return 0;
    }
    float value = 0.0f;
    if (!float_value(token, &value)) {
        p_error(file, "number {%s} out of range: line discarded\n", token);
        reset_input(file);
        return 0;
    }
    *out = value;
    return 1;
}

bool value_in_range(FILE* file, const value_range* range, float value)
{
    if (!range || (value >= range->min && value <= range->max)) return true;
    p_error(file, "%s value %s outside %s to %s: not taken\n", range->keyword, number_text(value).c_str(),
            number_text(range->min).c_str(), number_text(range->max).c_str());
    return false;
}

namespace {

// The shortest text of `value` that `read` gives back as the same value,
// its digits then placed as number_text says.
template <class T>
std::string shortest_text(T value, int most_digits, T (*read)(const char*, char**))
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return "0";
    char text[64];
    for (int digits = 1; digits <= most_digits; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
        if (read(text, nullptr) == value) break;
    }
    // text is [-]d[.ddd]e<exponent>.
    const char* e = std::strchr(text, 'e');
    const int exponent = std::atoi(e + 1);
    std::string digits;
    for (const char* c = text; c < e; ++c)
        if (*c >= '0' && *c <= '9') digits += *c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = value < 0 ? "-" : "";
    if (exponent < -5 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "e%+03d", exponent);
        return out + tail;
    }
    if (exponent < 0) return out + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

} // namespace

std::string number_text(float value)
{
    return shortest_text<float>(value, FLT_DECIMAL_DIG, std::strtof);
}

std::string number_text(double value)
{
    return shortest_text<double>(value, DBL_DECIMAL_DIG, std::strtod);
}

int read_float_array(FILE* file, float* vector, int count, int mode, int stride, const char* prompt,
                     const value_range* range)
{
    if (mode != ARRAY_MODE_PLAIN && mode != ARRAY_MODE_SPREAD && mode != ARRAY_MODE_FIRST) {
        log_msg(L_ERROR, "Programmer error in assign_float_array!\n");
        mode = -1;
    } else if (mode != ARRAY_MODE_PLAIN && stride < 1) {
        log_msg(L_ERROR, "Programmer error in assign_float_array!\n");
        mode = -1;
    }
    char token[TOKEN_BUF_SIZE];
    int position = 0;
    bool any = false;
    auto eof_inside = [&]() {
        p_warning(file, "unexpected end of file\n");
        return 0;
    };
    auto out_of_range = [&]() {
        p_error(file, "number {%s} out of range: line discarded\n", token);
        reset_input(file);
        return 0;
    };
    // A number that is no finite float, or lies outside the keyword's
    // range, ends the array with the rest of its line discarded.
    auto usable = [&](float* value) {
        if (!float_value(token, value)) {
            out_of_range();
            return false;
        }
        if (value_in_range(file, range, *value)) return true;
        reset_input(file);
        return false;
    };
    float v = 0.0f;
    for (;;) {
        if (pop_token(file, token, prompt) < 0) {
            if (any) return 1;
            return eof_inside();
        }
        any = true;
        if (is_float(token)) {
            if (position < 0 || position >= count) {
                push_last_token(file);
                p_warning(file, "exceeded the maximum number of elements of an array\n");
                return 0;
            }
            if (!usable(&v)) return 0;
            assign_float(vector, count, mode, stride, position, v);
            position++;
            continue;
        }
        if (std::strcmp(token, "[") != 0) {
            push_last_token(file);
            return 1;
        }
        if (pop_token(file, token, prompt) < 0) return eof_inside();
        if (std::strcmp(token, "*") == 0) {
            if (pop_token(file, token, prompt) < 0) return eof_inside();
            if (std::strcmp(token, "]") != 0) {
                p_error(file, "expected a ], got a {%s}: line discarded\n", token);
                reset_input(file);
                return 0;
            }
            if (pop_token(file, token, prompt) < 0) return eof_inside();
            if (!is_float(token)) {
                p_error(file, "expected a floating point number, got a {%s}: line discarded\n", token);
                reset_input(file);
                return 0;
            }
            if (!usable(&v)) return 0;
            for (int k = 0; k < count; ++k) assign_float(vector, count, mode, stride, k, v);
            position = count;
            continue;
        }
        if (!is_int(token)) {
            p_error(file, "expected a * or integer, got {%s}: line discarded\n", token);
            reset_input(file);
            return 0;
        }
        int first = 0;
        if (!int_value(token, &first)) return out_of_range();
        if (pop_token(file, token, prompt) < 0) return eof_inside();
        if (std::strcmp(token, "]") == 0) {
            if (pop_token(file, token, prompt) < 0) return eof_inside();
            if (!is_float(token)) {
                p_warning(file, "non numeric token after an array index.\n");
                push_last_token(file);
                return 1;
            }
            if (first < 0 || first >= count) {
                // Outside the vector: the value is dropped and a following
                // plain number has no place to go.
                p_warning(file, "array index exceeds array bounds.\n");
                log_msg(L_DEBUG, "Array index [%d], max %d\n", first, count);
                position = count;
                continue;
            }
            if (!usable(&v)) return 0;
            assign_float(vector, count, mode, stride, first, v);
            position = first + 1;
            continue;
        }
        if (std::strcmp(token, ":") != 0) {
            p_error(file, "expected a : or ], got {%s}: line discarded\n", token);
            reset_input(file);
            return 0;
        }
        if (pop_token(file, token, prompt) < 0) return eof_inside();
        if (!is_int(token)) {
            p_error(file, "expected an int, got {%s}: line discarded\n", token);
            reset_input(file);
            return 0;
        }
        int last = 0;
        if (!int_value(token, &last)) return out_of_range();
        if (pop_token(file, token, prompt) < 0) return eof_inside();
        if (std::strcmp(token, "]") != 0) {
            p_error(file, "expected a {]}, got {%s}: line discarded\n", token);
            reset_input(file);
            return 0;
        }
        if (pop_token(file, token, prompt) < 0) return eof_inside();
        if (!is_float(token)) {
            p_error(file, "expected a float, got {%s}: line discarded\n", token);
            reset_input(file);
            return 0;
        }
        if (last < first) std::swap(first, last);
        if (last >= count || first < 0) {
            p_warning(file, "array index exceeds array bounds\n");
            log_msg(L_PLAIN, "[%d:%d] index with max elem %d\n", first, last, count);
            if (last >= count) last = count - 1;
            if (first < 0) first = 0;
        }
        if (!usable(&v)) return 0;
        for (int k = first; k <= last; ++k) assign_float(vector, count, mode, stride, k, v);
        position = first <= last ? last + 1 : first;
    }
}

period_list_struct* parse_periods(FILE* file)
{
    period_reading reading{file};
    period_list_struct* list = read_period_list(reading, 0);
    if (reading.out_of_memory) {
        // The rest of the period would be read as words of the block: the
        // reader stops here instead, with the file and line (its readers
        // catch std::bad_alloc).
        destroy_period_struct(list);
        throw allocation_failure("a period of a schedule");
    }
    return list;
}

int skip_all_numbers(FILE* file)
{
    char token[TOKEN_BUF_SIZE];
    while (pop_token(file, token, "") == 0) {
        if (!is_float(token)) {
            push_last_token(file);
            break;
        }
    }
    return 1;
}

void unknown_command(FILE* file, const char* token)
{
    if (is_float(token)) {
        p_error(file,
                "unknown command {%s}, which is a number.\n\tSkipping all numbers until a "
                "non-numeric token is reached.\n",
                token);
        skip_all_numbers(file);
    } else {
        p_error(file, "unknown command {%s}: line discarded\n", token);
        reset_input(file);
    }
}

int skip_numbers(FILE* file, int count)
{
    if (count < 0) return 1;
    return skip_all_numbers(file);
}

char* lowercase(const char* word, char* out)
{
    size_t i = 0;
    for (; word[i] != '\0'; ++i) out[i] = (word[i] >= 'A' && word[i] <= 'Z') ? word[i] - 'A' + 'a' : word[i];
    out[i] = '\0';
    return out;
}

char* unders_to_spaces(char* word)
{
    for (char* c = word; *c != '\0'; ++c)
        if (*c == '_') *c = ' ';
    return word;
}

int write_separator(FILE* stream)
{
    errno = 0;
    if (std::fprintf(stream, "#%s#\n", std::string(76, '=').c_str()) < 0)
        return errno != 0 ? errno : EIO;
    return 0;
}

int ref_spec(const char* name)
{
    std::lock_guard<std::mutex> guard(name_lists_lock);
    std::vector<std::string> names;
    for (int i = 0; i < num_specs && i < static_cast<int>(spec_names.size()); ++i) names.push_back(spec_names[i]);
    return ref_name(spec_list, spec_list_names, names, name);
}

int ref_stock(const char* name)
{
    std::lock_guard<std::mutex> guard(name_lists_lock);
    std::vector<std::string> names;
    for (const auto& st : stocks) names.push_back(st ? st->name : std::string());
    return ref_name(stock_list, stock_list_names, names, name);
}

void reset_name_lists()
{
    std::lock_guard<std::mutex> guard(name_lists_lock);
    com_free_list(spec_list);
    spec_list = nullptr;
    spec_list_names.clear();
    com_free_list(stock_list);
    stock_list = nullptr;
    stock_list_names.clear();
}
