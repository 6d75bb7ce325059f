// Monte Carlo output writer: the output file of the running alternative,
// its header, one year of release statistics at a time, statistics lines
// and their legend.
#include "modes/mc_output_writer.h"

#include "engine/defaults.h"
#include "engine/item_list.h"
#include "engine/log.h"
#include "engine/records.h"
#include "files/safe_output.h"
#include "files/tokenizer.h"
#include "files/alternatives_list.h"
#include "files/monte_records.h"
#include "modes/hundredths_text.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

// The output file of the running alternative (at most one is open): a
// temporary file beside name/name.out until the alternative ends. Its
// stream is the open output file.
safe_output out_stream;
std::string out_alternative; // the alternative whose output file is open

// A failed write to `file`: the error number (EIO for none). A write to
// the alternative's output file is said here, naming the file and the
// alternative, as a disk that fills may stop any of them; a write to
// another file (the summary's stats lines) is said by that file's writer,
// which knows it.
int write_failed(FILE *file)
{
    int err = errno ? errno : EIO;
    if (file != nullptr && file == out_stream.stream())
        log_msg(L_ERROR, "unable to write {%s} of alternative %s: %s\n", out_stream.path().c_str(),
                out_alternative.c_str(), std::strerror(err));
    return err;
}

} // namespace

namespace {

// The fifteen values of a stats line, in file order.
void stats_values(const rls_stats *s, float values[15])
{
    const float v[15] = {s->total,       s->mean,          s->median,    s->mode,
                         s->std_dev,     s->avg_flow,      s->bypass_out, s->spillway_out,
                         s->turbine_out, s->transport_out, s->total_in,  s->bypass_in,
                         s->spillway_in, s->turbine_in,    s->transport_in};
    std::memcpy(values, v, sizeof v);
}

// Room for a stats line: its words, two days and fifteen values of at most
// 48 characters each (a float's "%.2f" has at most 39 digits before the
// point), and a game number before it.
constexpr size_t STATS_LINE_SIZE = 1024;

// Appends the stats line of `s` with its newline at `out`; returns the
// characters written. `exact`: hundredths_exact_now() held when the
// caller asked; otherwise every value goes through snprintf.
size_t format_stats_line(char *out, const rls_stats *s, bool exact)
{
    char *p = out;
    std::memcpy(p, "\tstats ", 7);
    p += 7;
    p += format_int(s->first_day, 3, p);
    *p++ = ' ';
    p += format_int(s->last_day, 3, p);
    float values[15];
    stats_values(s, values);
    for (float v : values) {
        *p++ = '\t';
        const size_t room = STATS_LINE_SIZE - static_cast<size_t>(p - out);
        const int n = exact ? format_hundredths(static_cast<double>(v), p, room)
                            : std::snprintf(p, room, "%.2f", static_cast<double>(v));
        p += n;
    }
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

// Writes a formatted piece of text: 0 or the error number (reported).
int put_text(FILE *file, const char *text, size_t length)
{
    errno = 0;
    return std::fwrite(text, 1, length, file) != length ? write_failed(file) : 0;
}

} // namespace

int write_seg_stats(FILE *file, const rls_stats *s, int log)
{
    if (!log) {
        char line[STATS_LINE_SIZE];
        return put_text(file, line, format_stats_line(line, s, hundredths_exact_now()));
    }
    // With the log: piece by piece, each also to the message log.
    float values[15];
    stats_values(s, values);
    errno = 0;
    if (std::fprintf(file, "\t%s %3d", "stats", s->first_day) < 0 ||
        std::fprintf(file, "%s %3d", "", s->last_day) < 0)
        return write_failed(file);
    log_msg(L_MESSAGE, "\t%s: %3d", "stats", s->first_day);
    log_msg(L_MESSAGE, "%s %3d", "", s->last_day);
    for (float v : values) {
        if (std::fprintf(file, "\t%.2f", static_cast<double>(v)) < 0)
            return write_failed(file);
        log_msg(L_MESSAGE, "\t%.2f", static_cast<double>(v));
    }
    if (std::fputc('\n', file) == EOF)
        return write_failed(file);
    log_msg(L_MESSAGE, "\n");
    return 0;
}

int write_stat_col_hdr(FILE *file, const river_segment *indicator)
{
    // The first line that fails ends the legend; its error is the result.
    int err = 0;
    auto line = [file, &err](const char *format, const char *arg) {
        if (err != 0)
            return;
        errno = 0;
        if (std::fprintf(file, format, arg) < 0 || std::ferror(file)) {
            err = write_failed(file);
            return;
        }
        log_msg(L_MESSAGE, format, arg);
    };
    // Lines of the legend's own, with their line breaks and tabs.
    auto text = [file, &err](const char *lines) {
        if (err != 0)
            return;
        errno = 0;
        if (std::fputs(lines, file) == EOF || std::ferror(file)) {
            err = write_failed(file);
            return;
        }
        log_lines(L_MESSAGE, lines);
    };
    if (indicator != nullptr)
        line("%s was used as the average flow indicator.\n", indicator->seg_name.c_str());
    else
        text("No average flows were calculated for this simulation.\n");
    text("\nStatistics fields: first day, last day, total passage, mean day\n");
    text("\tmedian day, mode day, std.dev day, avg.flow\n");
    text("\tbypass out, spillway out, turbine out, transport out\n");
    text("\ttotal in, bypass in, spillway in, turbine in, transport in\n");
    text("\n");
    return err;
}

namespace {

written_outline outline;

// A word that reads back from the output file exactly as written.
bool plain_word(const std::string &word)
{
    if (word.empty() || word.size() >= static_cast<size_t>(MAX_TOKEN_LEN))
        return false;
    for (char c : word) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// Writes a formatted line; 0 or the error number (reported).
int put(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
int put(FILE *file, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    errno = 0;
    int n = std::vfprintf(file, format, args);
    va_end(args);
    return n < 0 ? write_failed(file) : 0;
}

// Makes the alternative's directory when missing: 0, or 1 with the message.
int ensure_directory(const char *name)
{
    struct stat st {};
    if (stat(name, &st) != 0) {
        if (errno != ENOENT) {
            log_msg(L_ERROR, "Unable to access alternative directory %s: %s\n", name, std::strerror(errno));
            return 1;
        }
        if (mkdir(name, 0777) != 0) {
            log_msg(L_ERROR, "Unable to create alternative directory %s: %s\n", name, std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        log_msg(L_ERROR, "%s is not a directory!  I can't save my output.\n", name);
        return 1;
    }
    return 0;
}

// Pending buffered output and the stream's error flag: 0 or an error number.
int flush_check(FILE *file)
{
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file))
        return write_failed(file);
    return 0;
}

int write_segment(FILE *file, const rls_seg *element)
{
    const std::string name = name_to_word(element->seg->seg_name);
    if (int e = put(file, "\t%s %s\n", "river_segment", name.c_str()))
        return e;
    // Every game with a record or with the statistics its pruned record
    // left is written.
    // Each game's line ("\tgame %d" and its stats line) goes out whole.
    const bool exact = hundredths_exact_now();
    char line[STATS_LINE_SIZE + 32];
    const size_t games = game_count(element);
    for (size_t i = 0; i < games; ++i) {
        const rls_stats *stats = game_statistics(element, static_cast<int>(i));
        if (stats == nullptr)
            continue;
        std::memcpy(line, "\tgame ", 6);
        const size_t head = 6 + static_cast<size_t>(format_int(static_cast<int>(i), 0, line + 6));
        const size_t length = head + format_stats_line(line + head, stats, exact);
        if (int e = put_text(file, line, length))
            return e;
    }
    return put(file, "%send %s (%s)\n\n", "\t", "river_segment", name.c_str());
}

bool has_records(const rls_seg *element)
{
    const size_t games = game_count(element);
    for (size_t i = 0; i < games; ++i)
        if (game_statistics(element, static_cast<int>(i)) != nullptr)
            return true;
    return false;
}

int write_release(FILE *file, const release *rls, list_entry *display)
{
    const std::string species_word =
        name_to_word(rls->species ? rls->species->name : std::string());
    const std::string site_word = name_to_word(rls->site ? rls->site->name : std::string());
    if (int e = put(file, "%s %s ", "release", species_word.c_str()))
        return e;
    if (int e = put(file, "%s %d\n", site_word.c_str(), rls->start_date))
        return e;
    if (int e = put(file, "\t%s %d", "smolt", rls->smolt_onset))
        return e;
    if (int e = write_seg_stats(file, &rls->stats, 0))
        return e;
    if (current->flow_indicator_segment != nullptr) {
        if (int e = put(file, "\t%s %s\n", "flow_indicator",
                        name_to_word(current->flow_indicator_segment->seg_name).c_str()))
            return e;
    }
    if (int e = put(file, "\n"))
        return e;
    written_outline::release_words *words = nullptr;
    if (!outline.year_blocks.empty()) {
        outline.year_blocks.back().push_back({species_word, site_word, rls->start_date, {}});
        words = &outline.year_blocks.back().back();
        if (!plain_word(species_word) || !plain_word(site_word) || rls->start_date < 0)
            outline.plain = false;
    }
    bool written = false;
    for (const rls_seg *element = rls->path; element != nullptr; element = element->next) {
        if (element->seg == nullptr || !has_records(element))
            continue;
        bool chosen = item_in_list(display, element->seg) != nullptr;
        bool stand_in = element->next == nullptr && !written;
        if (!chosen && !stand_in)
            continue;
        if (int e = write_segment(file, element))
            return e;
        written = true;
        if (words != nullptr) {
            words->segments.push_back(name_to_word(element->seg->seg_name));
            if (!plain_word(words->segments.back()))
                outline.plain = false;
        }
    }
    return put(file, "%send %s (%s)\n\n", "", "release", site_word.c_str());
}

} // namespace

FILE *output_file()
{
    return out_stream.stream();
}

const written_outline *output_outline()
{
    return out_stream.is_open() ? &outline : nullptr;
}

bool close_output_file()
{
    return !out_stream.is_open() || out_stream.commit();
}

void discard_output_file()
{
    out_stream.discard();
}

safe_output *output_stream()
{
    return out_stream.is_open() ? &out_stream : nullptr;
}

int new_outfile(int index, const monte_object *job)
{
    discard_output_file();
    if (job == nullptr || index < 0 || index >= job->count ||
        index >= static_cast<int>(job->alternatives.size()))
        return 1;
    const alternative_object &alt = job->alternatives[static_cast<size_t>(index)];
    if (!valid_alternative_name(alt.name.c_str())) {
        log_msg(L_ERROR, "Unable to create alternative directory %s\n", alt.name.c_str());
        return 1;
    }
    if (ensure_directory(alt.name.c_str()) != 0)
        return 1;
    const char *path = monte_output_name(alt.name.c_str());
    if (path == nullptr)
        return 1;
    // Only a file the output replaces is overwritten: anything else at the
    // name (a folder) is refused by the open below.
    struct stat st {};
    if (lstat(path, &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        log_msg(L_DEBUG, "Warning: Overwriting existing output file %s.\n", path);
    if (!out_stream.open(path)) {
        log_msg(L_ERROR, "unable to open output file %s.\n", path);
        return 1;
    }
    out_alternative = alt.name;
    FILE *file = out_stream.stream();
    const bool archive = alt.flow_source == FLOW_FROM_ARCHIVE;
    const char *const from_archive = "archive data)";
    const char *const from_user = "user data)";
    int games = archive && alt.multi ? alt.multi->total_runs : alt.games;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64];
    asctime_r(&local, date);
    if (int e = put(file, "# QUELP Output Data File v1.0    %s\n", date))
        return e;
    if (int e = put(file, "#\t(flow input from %s\n", archive ? from_archive : from_user))
        return e;
    if (int e = put(file, "#\t(planned spill input from %s\n",
                    archive && alt.spill_source == SPILL_FROM_ARCHIVE ? from_archive : from_user))
        return e;
    if (int e = put(file, "#\t(elevation input from %s\n",
                    archive && alt.elev_source == ELEV_FROM_ARCHIVE ? from_archive : from_user))
        return e;
    if (int e = put(file, "#\tstats: first, last, total out, mean, median, mode, std.dev, "
                          "avg.flow\n\n"))
        return e;
    if (int e = put(file, "#\t\tbypass out, spillway out, turbine out, transport out\n"))
        return e;
    if (int e = put(file, "#\t\ttotal in, bypass in, spillway in, turbine in, transport in\n"))
        return e;
    outline = written_outline{};
    outline.alternative = alt.name;
    outline.years = alt.years;
    outline.plain = plain_word(alt.name) && alt.years > 0;
    if (int e = put(file, "\n%s %s\n", "alternative", alt.name.c_str()))
        return e;
    if (int e = put(file, "%s %d\n", "years", alt.years))
        return e;
    if (int e = put(file, "%s %d\n\n", "games", games))
        return e;
    return flush_check(file);
}

list_entry *construct_display_list()
{
    list_entry *list = nullptr;
    for (river_segment *seg = river_mouth; seg != nullptr; seg = seg->next) {
        if (seg->output_flags == 0)
            continue;
        if (list_insert_item(&list, seg) == nullptr) {
            free_list(list, nullptr);
            return nullptr;
        }
    }
    if (list != nullptr)
        return list;
    for (list_entry *e = default_segment_list; e != nullptr; e = e->next) {
        if (list_insert_item(&list, e->item) == nullptr) {
            free_list(list, nullptr);
            return nullptr;
        }
    }
    return list;
}

int write_output_data(int year)
{
    FILE *file = out_stream.stream();
    if (file == nullptr) {
        log_msg(L_ERROR, "No Monte Carlo output file is open.\n");
        return EBADF;
    }
    list_entry *display = construct_display_list();
    // With segments to choose from, no list means no memory for it: a year
    // written without its segments would read as a complete one.
    if (display == nullptr && default_segment_list != nullptr) {
        log_msg(L_ERROR, "no mem for the list of segments to write\n");
        return ENOMEM;
    }
    outline.year_blocks.emplace_back();
    // A reader takes only as many year blocks as the header announces.
    if (static_cast<int>(outline.year_blocks.size()) > outline.years)
        outline.plain = false;
    int result = put(file, "%s %d\n", "year", year);
    for (const release *rls = current->releases; result == 0 && rls != nullptr; rls = rls->next)
        result = write_release(file, rls, display);
    free_list(display, nullptr);
    if (result == 0)
        result = flush_check(file);
    return result;
}
