// Flow archive reader: the header (version, dams, reaches, games, years,
// periods), the index of the file offset of every (year, game) block, and
// one block read into the river segments and the game spills.
#include "files/flow_archive.h"

#include "engine/escaped_name.h"
#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/records.h"
#include "engine/file_lookup.h"
#include "engine/heap.h"
#include "files/keywords.h"
#include "files/parse_utils.h"
#include "files/tokenizer.h"
#include "files/monte_records.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <linux/limits.h>
#include <new>
#include <sys/stat.h>

namespace {

enum {
    ARC_GAMES = 1,
    ARC_YEARS = 2,
    ARC_DAMS = 3,
    ARC_PERIODS = 4,
    ARC_DATA = 5,
    ARC_REACHES = 6,
};

const command_table_entry arc_head_tokens[] = {
    {ARC_GAMES, "games"}, {ARC_YEARS, "years"}, {ARC_DAMS, "dams"},
    {ARC_PERIODS, "periods"}, {ARC_DATA, "data"}, {ARC_REACHES, "reaches"},
    {0, ""},
};

// The words of the first line after its version, "V<major>.<minor>".
const char *const archive_magic[4] = {nullptr, "QUELP", "Flow", "Archive"};

const command_list *arc_list()
{
    static command_list *list = com_create_list(nullptr, arc_head_tokens);
    return list;
}

// Memory that runs out while an archive is read stops the reading where it
// was, saying what could not be had with the archive's file and line.
void archive_out_of_memory(FILE *file, const std::bad_alloc &failure)
{
    p_out_of_memory(buf_line(file), buf_path(file), allocation_what(failure), "flow archive");
    buf_close(file);
}

// The old-archive warning is given once between two reads of game 0 of year 0.
bool old_archive_warned = false;

// "dams" / "reaches": a count, then that many abbreviations. Entries whose
// abbreviation names no segment of the right type stay null. 0 when the
// list could not be read (the header is then refused).
int read_segment_list(FILE *file, const char *path, int type, int32_t *count,
                      std::vector<river_segment *> *table, std::vector<std::string> *names)
{
    const bool dams = type == DAM_SEG;
    int n = 0;
    if (!read_int_quiet(file, &n)) {
        p_error(file,
                dams ? "Error parsing # of dams in archive file {%s}. Line discarded.\n"
                     : "Error parsing # of reaches in archive file {%s}. Line discarded.\n",
                escaped_name(path).c_str());
        reset_input(file);
        return 0;
    }
    if (n < 0) {
        p_error(file, "Negative count %d of %s in archive file {%s}.\n", n,
                dams ? "dams" : "reaches", escaped_name(path).c_str());
        reset_input(file);
        return 0;
    }
    // The table grows with the names read: a count the file does not back
    // with names never sizes it.
    table->clear();
    names->clear();
    *count = n;
    for (int i = 0; i < n; ++i) {
        char token[TOKEN_BUF_SIZE];
        if (pop_token(file, token, "archive -> ") < 0) {
            p_error(file,
                    dams ? "Unexpected EOF while parseing the dams.%s\n"
                         : "Unexpected EOF while parseing the reaches.%s\n",
                    "");
            return 0;
        }
        river_segment *seg = find_seg_by_abbrev(river_mouth, token);
        bool usable = seg != nullptr && seg->seg_type == type &&
                      (dams ? seg->dam != nullptr : seg->reach != nullptr);
        if (!usable) {
            p_warning(file,
                      dams ? "Dam abbreviation not found.  The Dam {%s} can't be used.\n"
                           : "Reach abbreviation not found.  The Reach {%s} can't be used.\n",
                      token);
            seg = nullptr;
        }
        table->push_back(seg);
        names->push_back(token);
    }
    return 1;
}

// Clips the top-level periods to the season's days 0..365; a period wholly
// outside the season becomes empty (end before start).
void clip_periods(FILE *file, period_list_struct *list)
{
    for (period_list_struct *p = list; p != nullptr; p = p->next) {
        if (p->start < 0 || p->end > DAYS_IN_SEASON - 1) {
            p_warning(file, "Archive period %d:%d clipped to the season's days 0 to %d.\n",
                      p->start, p->end, DAYS_IN_SEASON - 1);
            if (p->start < 0)
                p->start = 0;
            if (p->end > DAYS_IN_SEASON - 1)
                p->end = DAYS_IN_SEASON - 1;
        }
    }
}

int count_periods(const period_list_struct *list)
{
    int n = 0;
    for (; list != nullptr; list = list->next)
        ++n;
    return n;
}

// Reads the header from an open file up to and including the "data" line.
// *saw_data tells whether "data" was met. Null when the file is not an
// archive or its counts are unusable.
archive_header *read_header(FILE *file, const char *path, bool *saw_data)
{
    *saw_data = false;
    // A read that fails ends the header as the end of the file would; it
    // was reported where it happened, and the header is not taken.
    const read_error_watch read_errors;
    char tokens[4][TOKEN_BUF_SIZE];
    const char *const *magic = archive_magic;
    int major = 0, minor = 0;
    bool is_archive = true;
    for (int i = 0; i < 4 && is_archive; ++i) {
        if (pop_token(file, tokens[i], "archive -> ") < 0)
            is_archive = false;
        else if (i == 0)
            is_archive = std::sscanf(tokens[0], "V%d.%d", &major, &minor) == 2;
        else
            is_archive = std::strcmp(tokens[i], magic[i]) == 0;
    }
    if (!is_archive) {
        if (!read_errors.met())
            p_error(file, "File {%s} is not a %s %s %s.\n", escaped_name(path).c_str(), magic[1], magic[2], magic[3]);
        return nullptr;
    }
    reset_input(file);

    std::unique_ptr<archive_header> header(new archive_header);
    header->major = major;
    header->minor = minor;
    header->path = path;
    header->games = -1;
    header->years = -1;
    bool ok = true;
    bool have_dams = false, have_periods = false;
    char token[TOKEN_BUF_SIZE];
    while (!*saw_data && pop_token(file, token, "archive -> ") == 0) {
        char word[TOKEN_BUF_SIZE];
        lowercase(token, word);
        switch (com_reference(arc_list(), word)) {
        case ARC_GAMES:
        case ARC_YEARS: {
            bool games = com_reference(arc_list(), word) == ARC_GAMES;
            int value = 0;
            if (!read_int_quiet(file, &value)) {
                p_error(file,
                        games ? "Parsing # of games in archive file {%s}. Line discarded.\n"
                              : "Parsing # of years in archive file {%s}. Line discarded.\n",
                        escaped_name(path).c_str());
                reset_input(file);
                break;
            }
            (games ? header->games : header->years) = value;
            break;
        }
        case ARC_DAMS:
            ok = read_segment_list(file, path, DAM_SEG, &header->ndams, &header->dams,
                                   &header->dam_abbrevs) &&
                 ok;
            have_dams = true;
            break;
        case ARC_REACHES:
            ok = read_segment_list(file, path, REACH_SEG, &header->nreaches, &header->reaches,
                                   &header->reach_abbrevs) &&
                 ok;
            break;
        case ARC_PERIODS: {
            int n = 0;
            if (!read_int_quiet(file, &n)) {
                p_error(file, "Parsing # of periods in archive file {%s}. Line discarded.\n",
                        escaped_name(path).c_str());
                reset_input(file);
                ok = false;
                break;
            }
            header->periods_line = buf_line(file);
            destroy_period_struct(header->periods);
            header->periods = parse_periods(file);
            header->nperiods = n;
            have_periods = true;
            int listed = count_periods(header->periods);
            if (n != listed) {
                p_error(file, "Archive file {%s} claims %d periods but lists %d.\n", escaped_name(path).c_str(), n,
                        listed);
                ok = false;
            }
            clip_periods(file, header->periods);
            break;
        }
        case ARC_DATA:
            *saw_data = true;
            header->data_line = buf_line(file);
            // The data begin on the next line.
            reset_input(file);
            break;
        default:
            unknown_command(file, token);
            break;
        }
    }
    if (read_errors.met())
        return nullptr;
    if (header->games < 1 || header->years < 1) {
        log_msg(L_ERROR, "Flow archive {%s} needs at least one game and one year (%d, %d).\n",
                escaped_name(path).c_str(), header->games, header->years);
        ok = false;
    }
    if (!have_dams || !have_periods) {
        log_msg(L_ERROR, "Flow archive {%s} lacks its %s.\n", escaped_name(path).c_str(),
                !have_dams ? "dams" : "periods");
        ok = false;
    }
    return ok ? header.release() : nullptr;
}

// Plausible values of a data line's numbers: a forebay elevation (ft,
// 0 for none) on the earth's surface; spill fractions never below none
// (above all of the flow the spill schedule spills 100% and says so); a
// total flow (cfs) as in the data files' flows (10,000 kcfs).
enum { ARC_ELEVATION, ARC_PLANNED, ARC_OVER, ARC_TOTAL };
const value_range arc_line_ranges[] = {
    {ARC_ELEVATION, "forebay elevation", -1000.0f, 30000.0f},
    {ARC_PLANNED, "planned spill", 0.0f, FLT_MAX},
    {ARC_OVER, "over-generation spill", 0.0f, FLT_MAX},
    {ARC_TOTAL, "total flow", 0.0f, 1.0e7f},
};

// Statuses of a data line that cannot be read.
enum {
    LINE_MISSING_TOKEN = 1,  // the file ends, or the line ends, before its last token
    LINE_BAD_NUMBER = 2,     // a number that is none, or out of its range
    LINE_EXTRA_TOKEN = 3,    // a token after the last one a line holds
    LINE_OUT_OF_PLACE = 4,   // the line due holds no data: its tokens start on a later line
};

// Takes the next token of the data line that started on `line`: 0, or
// LINE_MISSING_TOKEN when the file ends or the token stands on a later
// line (then left there).
int line_token(FILE *file, int32_t line, char *token)
{
    if (pop_token(file, token, "archive -> ") < 0)
        return LINE_MISSING_TOKEN;
    if (buf_line(file) != line) {
        push_last_token(file);
        return LINE_MISSING_TOKEN;
    }
    return 0;
}

// One number of the data line that started on `line`, the field `id` of
// arc_line_ranges, as a float and as written (the bounds hold the number
// the user wrote, not its nearest float: 10000000.5 is no flow of
// 10,000,000 cfs): 0, or LINE_BAD_NUMBER when it is missing or no number;
// a word that is no number is said with the word.
int line_number(FILE *file, int32_t line, int id, float *value, double *written)
{
    char token[TOKEN_BUF_SIZE];
    if (line_token(file, line, token) != 0)
        return LINE_BAD_NUMBER;
    if (!word_to_float(token, value)) {
        p_error(file, "%s {%s} is not a number as an archive writes one (digits, a point and a sign, no "
                      "exponent): not taken\n",
                arc_line_ranges[id].keyword, token);
        return LINE_BAD_NUMBER;
    }
    *written = std::strtod(token, nullptr);
    return 0;
}

// True when the number as written lies in `range`; otherwise it is refused
// at the file's current line, in the words of every reader's bounds.
bool written_in_range(FILE *file, const value_range &range, double written)
{
    if (written >= range.min && written <= range.max)
        return true;
    p_error(file, "%s value %s outside %s to %s: not taken\n", range.keyword, number_text(written).c_str(),
            number_text(range.min).c_str(), number_text(range.max).c_str());
    return false;
}

// One data line, whole on its own line: three skipped tokens, the
// abbreviation, (newer archives) the elevation, then planned spill, over
// spill and total flow. *line is the archive line the data line starts on
// (0 at the end of the file), the line its faults are said at. 0 on
// success, else a status above: a line of a token too few or too many is
// refused at its own line, not at the next line, whose tokens it would
// otherwise shift. With `due` (the line the data line must stand on, 0
// for any) a line without data before it (blank, or a comment alone) is
// LINE_OUT_OF_PLACE, *line then the line due, the tokens left unread.
int read_data_line(FILE *file, bool newer, char *abbrev, float *elevation, game_spill *record,
                   int32_t *line, int32_t due = 0)
{
    char token[TOKEN_BUF_SIZE];
    *line = 0;
    if (pop_token(file, token, "archive -> ") < 0)
        return LINE_MISSING_TOKEN;
    *line = buf_line(file);
    if (due > 0 && *line != due) {
        push_last_token(file);
        *line = due;
        return LINE_OUT_OF_PLACE;
    }
    for (int i = 0; i < 2; ++i)
        if (const int status = line_token(file, *line, token))
            return status;
    if (const int status = line_token(file, *line, abbrev))
        return status;
    *elevation = 0.0f;
    float planned = 0.0f, over = 0.0f, total = 0.0f;
    double written[] = {0.0, 0.0, 0.0, 0.0}; // by ARC_ELEVATION .. ARC_TOTAL
    int status = newer ? line_number(file, *line, ARC_ELEVATION, elevation, &written[ARC_ELEVATION]) : 0;
    if (status == 0)
        status = line_number(file, *line, ARC_PLANNED, &planned, &written[ARC_PLANNED]);
    if (status == 0)
        status = line_number(file, *line, ARC_OVER, &over, &written[ARC_OVER]);
    if (status == 0)
        status = line_number(file, *line, ARC_TOTAL, &total, &written[ARC_TOTAL]);
    if (status != 0)
        return status;
    for (const value_range &range : arc_line_ranges)
        if (!written_in_range(file, range, written[range.id]))
            return LINE_BAD_NUMBER;
    if (pop_token(file, token, "archive -> ") == 0) {
        if (buf_line(file) == *line)
            return LINE_EXTRA_TOKEN;
        push_last_token(file);
    }
    record->planned = planned;
    record->over = over;
    record->total = static_cast<float>(total / 1000.0);
    return 0;
}

bool is_reach_or_headwater(const river_segment *seg)
{
    return seg != nullptr && ((seg->seg_type == REACH_SEG && seg->reach) ||
                              (seg->seg_type == HEADWATER_SEG && seg->headw));
}

float *elevation_change_of(river_segment *seg)
{
    if (seg->seg_type == REACH_SEG && seg->reach)
        return seg->reach->elevation_change;
    if (seg->seg_type == HEADWATER_SEG && seg->headw)
        return seg->headw->elevation_change;
    return nullptr;
}

// A block that cannot be read, said at the data line that failed (`line`;
// 0: the line the reading came to, the end of the file).
void report_block_error(FILE *file, int32_t line, int status, int period, int game, int year)
{
    const char *what = status == LINE_MISSING_TOKEN ? "Couldn't read in data for"
                       : status == LINE_EXTRA_TOKEN ? "Too many tokens on the data line for"
                                                    : "couldn't read in data for";
    p_error_at(line > 0 ? line : buf_line(file), buf_path(file), "%s period %d, game %d, year %d.\n",
               what, period, game, year);
}

// The first line of block (year, game) could not be reached: the seek to
// it failed with `err` (its errno, taken at once). Said at that line with
// the system's reason.
void report_block_not_reached(FILE *file, const archive_header &header, int year, int game, int err)
{
    const long line = archive_data_line(&header, year, game, 0, 0);
    p_error_at(static_cast<int>(std::min<long>(line, INT32_MAX - 1)), buf_path(file),
               "Couldn't read in data for period %d, game %d, year %d: %s.\n", 0, game, year,
               std::strerror(err != 0 ? err : EIO));
}

// A line of the data that is not the data line due there (`found` says
// what it holds), said at its line.
void report_line_out_of_place(FILE *file, const archive_header &header, int32_t line, const char *found,
                              int year, int game, int period, size_t row)
{
    const size_t ndams = header.dam_abbrevs.size();
    const bool is_dam = row < ndams;
    const std::string &due = is_dam ? header.dam_abbrevs[row] : header.reach_abbrevs[row - ndams];
    p_error_at(line, buf_path(file),
               "%s where the data line of %s %s for period %d, game %d, year %d is due: the archive's "
               "lines do not line up with the blocks of its header\n",
               found, is_dam ? "dam" : "reach", due.c_str(), period, game, year);
}

// Looks, once the archive's lines have not come out at the count its
// header gives, for the first line of the data (from `data_start`, the
// offset of its first line) that is not the data line due there: a line
// without data (blank, or a comment alone), or a line that does not hold
// the due dam's or reach's abbreviation as its fourth token (a lone token,
// a line of another dam or reach, the line after one missing). A line
// that does is the line due, whatever else is wrong with it (the check of
// its block says that). Said with its line; false when every line up to
// the end of the file or of the blocks is the one due, and when the data
// cannot be read again (a failed seek is then said as a read error at the
// data's first line).
bool report_first_line_out_of_place(FILE *file, const archive_header &header, long data_start)
{
    const size_t ndams = header.dam_abbrevs.size();
    const size_t rows = ndams + header.reach_abbrevs.size();
    const long long per_block = static_cast<long long>(rows) * header.nperiods;
    if (per_block < 1 || header.games < 1 || header.years < 1)
        return false;
    errno = 0;
    if (std::fseek(file, data_start, SEEK_SET) != 0) {
        const int err = errno;
        buf_set_line(file, header.data_line);
        buf_read_error(file, err);
        return false;
    }
    reset_input(file);
    buf_set_line(file, header.data_line);
    // Lines past the largest line number cannot be named.
    const long double all = static_cast<long double>(per_block) * header.games * header.years;
    const long long lines =
        static_cast<long long>(std::min<long double>(all, static_cast<long double>(INT32_MAX - 1 - header.data_line)));
    char token[TOKEN_BUF_SIZE], abbrev[TOKEN_BUF_SIZE];
    for (long long k = 0; k < lines; ++k) {
        const int32_t due = static_cast<int32_t>(header.data_line + 1 + k);
        if (pop_token(file, token, "archive -> ") < 0)
            return false;
        const int32_t line = buf_line(file);
        int count = 1;
        abbrev[0] = '\0';
        if (line == due) {
            while (pop_token(file, token, "archive -> ") == 0) {
                if (buf_line(file) != line) {
                    push_last_token(file);
                    break;
                }
                if (++count == 4)
                    std::strcpy(abbrev, token);
            }
        }
        const long long block = k / per_block;
        const size_t row = static_cast<size_t>(k % per_block) % rows;
        const std::string &due_abbrev = row < ndams ? header.dam_abbrevs[row] : header.reach_abbrevs[row - ndams];
        char found[TOKEN_BUF_SIZE + 64];
        if (line != due)
            std::snprintf(found, sizeof found, "A line without data");
        else if (count < 4)
            std::snprintf(found, sizeof found, "A line of %d token%s", count, count == 1 ? "" : "s");
        else if (due_abbrev != abbrev)
            std::snprintf(found, sizeof found, "A line of %s", abbrev);
        else
            continue;
        report_line_out_of_place(file, header, due, found, static_cast<int>(block / header.games),
                                 static_cast<int>(block % header.games),
                                 static_cast<int>(k % per_block / static_cast<long long>(rows)), row);
        return true;
    }
    return false;
}

} // namespace

archive_header::~archive_header()
{
    destroy_period_struct(periods);
}

int archive_is_newer(const archive_header *header)
{
    return header->major != 0 || header->minor > 8;
}

int warn_days_without_period(const archive_header *header, const char *alternative)
{
    bool covered[DAYS_IN_SEASON] = {};
    for (const period_list_struct *p = header->periods; p != nullptr; p = p->next)
        for (int d = std::max(p->start, 0); d <= std::min(p->end, DAYS_IN_SEASON - 1); ++d)
            covered[d] = true;
    std::string days;
    int left_out = 0, ranges = 0;
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        if (covered[d])
            continue;
        int last = d;
        while (last + 1 < DAYS_IN_SEASON && !covered[last + 1])
            ++last;
        left_out += last - d + 1;
        days += (ranges++ > 0 ? ", " : "") + std::to_string(d);
        if (last > d)
            days += " to " + std::to_string(last);
        d = last;
    }
    if (left_out == 0)
        return 0;
    log_msg(L_WARNING,
            "Archive periods leave out %s %s: alternative %s takes a flow of 0 at the archive's "
            "dams and reaches on %s.\n",
            left_out == 1 ? "day" : "days", days.c_str(), alternative,
            left_out == 1 ? "that day" : "those days");
    log_msg(L_WARNING, "\tLine: %d, File: {%s}\n", header->periods_line, escaped_name(header->path).c_str());
    return left_out;
}

archive_header *parse_arc_header(const char *path)
{
    if (path == nullptr)
        return nullptr;
    FILE *file = buf_open(path, "r");
    if (file == nullptr) {
        log_msg(L_ERROR, "Can't open file {%s}: %s\n", escaped_name(path).c_str(), buf_open_failure());
        return nullptr;
    }
    bool saw_data = false;
    archive_header *header = nullptr;
    try {
        header = read_header(file, path, &saw_data);
    } catch (const std::bad_alloc &failure) {
        archive_out_of_memory(file, failure);
        return nullptr;
    }
    buf_close(file);
    return header;
}

std::string archive_path(const alternative_object *alternative)
{
    if (alternative == nullptr || alternative->flow_archive.empty())
        return std::string();
    const std::string expanded = tilde(alternative->flow_archive);
    if (!expanded.empty() && expanded[0] == '/')
        return expanded;
    return name_in_folder(alternative->directory, alternative->flow_archive);
}

archive_header *parse_archive_header_in_alternative(const alternative_object *alternative)
{
    std::string path = archive_path(alternative);
    if (path.empty())
        return nullptr;
    return parse_arc_header(path.c_str());
}

archive_header *parse_archive_header(int i, const monte_object *job)
{
    if (job == nullptr || i < 0 || i >= job->count ||
        i >= static_cast<int>(job->alternatives.size())) {
        log_msg(L_ERROR, "alt is >= users_data->nalternatives in parse_archive_header()\n");
        return nullptr;
    }
    return parse_archive_header_in_alternative(&job->alternatives[static_cast<size_t>(i)]);
}

void free_archive_header(archive_header *header)
{
    delete header;
}

void free_archive_headers(std::vector<archive_header *> &headers)
{
    for (archive_header *h : headers)
        delete h;
    headers.clear();
}

int check_archive_years(const alternative_object *alternative, const archive_header *header)
{
    if (alternative->years > header->years) {
        log_msg(L_ERROR, "Alternative %s runs %d years, its flow archive holds only %d.\n",
                alternative->name.c_str(), alternative->years, header->years);
        return 0;
    }
    return 1;
}

archive_map *open_and_map_flow(const alternative_object *alternative)
{
    std::string path = archive_path(alternative);
    if (path.empty())
        return nullptr;
    return map_flow_file(path.c_str());
}

namespace {

// Indexes the blocks of an archive opened at its start; closes the file on
// every way out but an allocation that fails (see map_flow_file).
archive_map *index_archive(FILE *file, const char *path)
{
    bool saw_data = false;
    std::unique_ptr<archive_header> header(read_header(file, path, &saw_data));
    if (!header) {
        buf_close(file);
        return nullptr;
    }
    if (!saw_data) {
        log_msg(L_ERROR, "Couldn't find a start of data token!\n");
        buf_close(file);
        return nullptr;
    }
    long lines = static_cast<long>(header->ndams + header->nreaches) * header->nperiods;
    if (lines < 1) {
        log_msg(L_ERROR, "Flow archive {%s} has no data lines per game.\n", escaped_name(path).c_str());
        buf_close(file);
        return nullptr;
    }
    // Lines of the data are counted from the "data" line on, so that the
    // messages below name the archive's own line. A read that fails is no
    // end of the file: it was reported with its place, and the archive is
    // not indexed.
    const read_error_watch read_errors;
    auto read_failed = [&]() { return read_errors.met(); };
    errno = 0;
    const long data_start = std::ftell(file);
    if (data_start < 0) {
        buf_read_error(file, errno);
        buf_close(file);
        return nullptr;
    }
    // The archive ends before its last block: named with the line it ends
    // at, once the rest of it is counted, after the first line out of
    // place (a line missing there shifts every line after it). A seek or
    // read on the way that fails is said with the system's reason instead.
    auto too_short = [&]() -> archive_map * {
        if (!read_failed())
            report_first_line_out_of_place(file, *header, data_start);
        if (!read_failed()) {
            errno = 0;
            const bool moved = std::fseek(file, data_start, SEEK_SET) == 0;
            const int err = errno;
            reset_input(file);
            buf_set_line(file, header->data_line);
            if (!moved)
                buf_read_error(file, err);
        }
        if (!read_failed())
            skip_lines(file, LONG_MAX);
        if (!read_failed()) {
            // A last line without its newline is a line all the same.
            errno = 0;
            if (std::fseek(file, -1, SEEK_END) != 0) {
                buf_read_error(file, errno);
            } else {
                const int last = std::fgetc(file);
                if (last == EOF && std::ferror(file))
                    buf_read_error(file, errno);
                else if (last != '\n')
                    incr_buf_line(file);
            }
        }
        if (!read_failed())
            p_error(file, "Flow archive file is shorter than expected\n");
        buf_close(file);
        return nullptr;
    };
    // Every block needs `lines` newlines: counts that the rest of the file
    // cannot hold are refused before any index is sized by them. An archive
    // that cannot be looked at is said with the system's reason, as a read
    // of it that fails is.
    {
        errno = 0;
        long here = std::ftell(file);
        struct stat st {};
        if (here < 0 || fstat(fileno(file), &st) != 0) {
            buf_read_error(file, errno);
            buf_close(file);
            return nullptr;
        }
        if (static_cast<long double>(header->years) * header->games * lines >
            static_cast<long double>(st.st_size - here))
            return too_short();
    }
    std::unique_ptr<archive_map> map(new archive_map);
    map->games = header->games;
    map->years = header->years;
    map->offsets.assign(static_cast<size_t>(header->years),
                        std::vector<long>(static_cast<size_t>(header->games), 0L));
    bool complete = true;
    for (int y = 0; y < header->years && complete; ++y) {
        for (int g = 0; g < header->games; ++g) {
            errno = 0;
            long offset = std::ftell(file);
            if (offset < 0)
                buf_read_error(file, errno);
            if (offset < 0 || skip_lines(file, lines) != 0) {
                complete = false;
                break;
            }
            map->offsets[static_cast<size_t>(y)][static_cast<size_t>(g)] = offset;
        }
    }
    if (!complete)
        return too_short();
    // The tokenizer's line buffer is behind the file position: drop it.
    reset_input(file);
    char token[TOKEN_BUF_SIZE];
    if (pop_token(file, token, "archive -> ") == 0) {
        // Lines enough for a whole year more are more years; fewer, more
        // games of the last year.
        const int32_t line = buf_line(file);
        reset_input(file);
        long extra = 1;
        errno = 0;
        for (int c = 0; (c = std::getc(file)) != EOF;)
            if (c == '\n')
                ++extra;
        if (std::ferror(file)) {
            // The count stops at a read that failed, not at the end of the
            // file: the failure is said at the line it stopped in, and what
            // lies after the blocks is not known.
            buf_set_line(file, static_cast<int32_t>(std::min<long>(INT32_MAX - 1, line + extra - 1)));
            buf_read_error(file, errno);
            buf_close(file);
            return nullptr;
        }
        const bool years = static_cast<long double>(extra) >= static_cast<long double>(lines) * header->games;
        // A line without data, or one not the data line due, among the
        // blocks shifts every line after it: that line is the fault, not
        // games or years more. Data that cannot be read again were said
        // so, with the system's reason.
        const bool out_of_place = !read_failed() && report_first_line_out_of_place(file, *header, data_start);
        if (!out_of_place && !read_failed())
            p_error_at(line, buf_path(file), years ? "Found more years in archive than header claims!\n"
                                                   : "Found more games in archive than header claims!\n");
        buf_close(file);
        return nullptr;
    }
    buf_close(file);
    if (read_failed())
        return nullptr;
    return map.release();
}

} // namespace

archive_map *map_flow_file(const char *path)
{
    FILE *file = buf_open(path, "r");
    if (file == nullptr) {
        log_msg(L_ERROR, "Can't open file {%s}: %s\n", escaped_name(path).c_str(), buf_open_failure());
        return nullptr;
    }
    try {
        return index_archive(file, path);
    } catch (const std::bad_alloc &failure) {
        archive_out_of_memory(file, failure);
        return nullptr;
    }
}

void free_archive_map(archive_map *map)
{
    delete map;
}

std::vector<std::vector<long>> strip_offset_from_map(archive_map *map)
{
    std::vector<std::vector<long>> offsets;
    if (map != nullptr) {
        offsets = std::move(map->offsets);
        delete map;
    }
    return offsets;
}

int skip_lines(FILE *file, long n)
{
    // Read with std::getc: the stream's line count is looked up once, not
    // for every character of the archive.
    long skipped = 0;
    int c = 0;
    errno = 0;
    while (skipped < n && (c = std::getc(file)) != EOF)
        if (c == '\n')
            ++skipped;
    if (skipped > 0)
        buf_set_line(file, static_cast<int32_t>(
                               std::min<long>(INT32_MAX, buf_line(file) + skipped)));
    if (skipped == n)
        return 0;
    if (std::ferror(file))
        buf_read_error(file, errno);
    return -1;
}

int read_flow_and_spill_from_archive(int game, int year, const archive_header *header,
                                     game_spills_table *spills, FILE *file,
                                     const std::vector<long> &offsets, int elev_flag)
{
    if (game == 0 && year == 0)
        old_archive_warned = false;
    if (game < 0 || year < 0 || game >= header->games || year >= header->years ||
        game >= static_cast<int>(offsets.size())) {
        p_error(file, "%s\n\t%s %d and game %d.\n\t%s %d and max_game %d.\n",
                "The data file doesn't have data for the game or year you want.",
                "Looking for year", year, game, "The file has max_year", header->years,
                header->games);
        return -1;
    }
    errno = 0;
    if (std::fseek(file, offsets[static_cast<size_t>(game)], SEEK_SET) != 0) {
        report_block_not_reached(file, *header, year, game, errno);
        return -1;
    }
    // The tokenizer's line buffer belongs to the old position: drop it,
    // and count lines from the block's first line on.
    reset_input(file);
    {
        const long long per_block =
            static_cast<long long>(header->dams.size() + header->reaches.size()) * header->nperiods;
        const long long before = header->data_line +
                                 (static_cast<long long>(year) * header->games + game) * per_block;
        buf_set_line(file, static_cast<int32_t>(std::min<long long>(before, INT32_MAX - 1)));
    }
    log_msg(L_DEBUG, "Reading flow archive for year %d game %d\n", year, game);

    const bool newer = archive_is_newer(header) != 0;
    const int ndams = static_cast<int>(header->dams.size());
    const int nreaches = static_cast<int>(header->reaches.size());
    for (river_segment *dam : header->dams) {
        if (dam == nullptr)
            continue;
        std::fill(std::begin(dam->dam->flow), std::end(dam->dam->flow), 0.0f);
        if (!is_reach_or_headwater(dam->up))
            log_msg(L_ERROR, "%s\n Segment above %s (%s) is not %s\n",
                    "River configuration error detected!", dam->seg_name.c_str(),
                    dam->up ? dam->up->seg_name.c_str() : "", "a reach or headwater");
    }
    for (river_segment *reach : header->reaches)
        if (reach != nullptr)
            std::fill(std::begin(reach->reach->flow), std::end(reach->reach->flow), 0.0f);

    int p = 0;
    for (const period_list_struct *period = header->periods; period != nullptr;
         period = period->next, ++p) {
        const int first = period->start < 0 ? 0 : period->start;
        const int last = period->end > DAYS_IN_SEASON - 1 ? DAYS_IN_SEASON - 1 : period->end;
        for (int a = 0; a < ndams + nreaches; ++a) {
            const bool is_dam = a < ndams;
            if (newer == false && !old_archive_warned) {
                log_msg(L_WARNING,
                        "Reading old version (%d.%d) archive file!\n\tConsider creating archive with more recent "
                        "quelppp.\n",
                        header->major, header->minor);
                old_archive_warned = true;
            }
            char abbrev[TOKEN_BUF_SIZE];
            float elevation = 0.0f;
            game_spill record;
            int32_t line = 0;
            int status = read_data_line(file, newer, abbrev, &elevation, &record, &line);
            if (status != 0) {
                report_block_error(file, line, status, p, game, year);
                return -1;
            }
            if (spills != nullptr && a < spills->rows && p < spills->periods)
                spills->row(a)[p] = record;
            river_segment *seg = is_dam ? header->dams[static_cast<size_t>(a)]
                                        : header->reaches[static_cast<size_t>(a - ndams)];
            if (seg == nullptr)
                continue;
            // A line of another dam or reach would give this one its water.
            if (seg->abbrev != abbrev) {
                p_error_at(line, buf_path(file),
                           is_dam ? "dam %s found when %s expected.\n"
                                  : "reach %s found when %s expected.\n",
                           abbrev, seg->abbrev.c_str());
                return -1;
            }
            const float flow = record.total;
            if (!is_dam) {
                for (int d = first; d <= last; ++d)
                    seg->reach->flow[d] = flow;
                continue;
            }
            const bool set_elevation = elev_flag != 0 && newer;
            float delta = 0.0f;
            if (set_elevation && elevation != 0.0f) {
                delta = elevation - seg->dam->forebay_elevation;
                if (delta > 0.0f) {
                    // The pool cannot stand above its full pool: the game
                    // goes on with the pool full.
                    p_warning_at(line, buf_path(file),
                                 "Water elevation read from file (%.0f) for %s is higher than the max forebay "
                                 "elevation of the dam (%.0f): the full pool is taken, a drawdown of 0.\n",
                                 static_cast<double>(elevation), seg->seg_name.c_str(),
                                 static_cast<double>(seg->dam->forebay_elevation));
                    delta = 0.0f;
                }
            }
            float *change = set_elevation && is_reach_or_headwater(seg->up)
                                ? elevation_change_of(seg->up)
                                : nullptr;
            for (int d = first; d <= last; ++d) {
                seg->dam->flow[d] = flow;
                if (change != nullptr)
                    change[d] = delta;
            }
        }
    }
    return 0;
}

long archive_data_line(const archive_header *header, int year, int game, int period, int row)
{
    const long long rows = static_cast<long long>(header->dams.size() + header->reaches.size());
    return static_cast<long>(header->data_line +
                             (static_cast<long long>(year) * header->games + game) * rows * header->nperiods +
                             static_cast<long long>(period) * rows + row + 1);
}

namespace {

// Reads block (year, game) line by line as a game would, checking every
// line; each fault is said with its line. The number of faulty lines.
int check_block(FILE *file, const archive_header *header, int year, int game, long offset)
{
    errno = 0;
    if (std::fseek(file, offset, SEEK_SET) != 0) {
        report_block_not_reached(file, *header, year, game, errno);
        return 1;
    }
    reset_input(file);
    buf_set_line(file, static_cast<int32_t>(std::min<long>(
                           archive_data_line(header, year, game, 0, 0) - 1, INT32_MAX - 1)));
    const bool newer = archive_is_newer(header) != 0;
    const size_t ndams = header->dam_abbrevs.size();
    const size_t rows = ndams + header->reach_abbrevs.size();
    int faults = 0;
    for (int p = 0; p < header->nperiods; ++p) {
        for (size_t a = 0; a < rows; ++a) {
            char abbrev[TOKEN_BUF_SIZE];
            float elevation = 0.0f;
            game_spill record;
            int32_t line = 0;
            const long due = archive_data_line(header, year, game, p, static_cast<int>(a));
            const int status = read_data_line(file, newer, abbrev, &elevation, &record, &line,
                                              due < INT32_MAX ? static_cast<int32_t>(due) : 0);
            if (status != 0) {
                // The tokens of the rest of the block can no longer be
                // placed: the block's check ends here.
                if (status == LINE_OUT_OF_PLACE)
                    report_line_out_of_place(file, *header, line, "A line without data", year, game, p, a);
                else
                    report_block_error(file, line, status, p, game, year);
                return faults + 1;
            }
            const bool is_dam = a < ndams;
            const std::string &expected =
                is_dam ? header->dam_abbrevs[a] : header->reach_abbrevs[a - ndams];
            if (expected != abbrev) {
                p_error_at(line, buf_path(file),
                           is_dam ? "dam %s found when %s expected.\n"
                                  : "reach %s found when %s expected.\n",
                           abbrev, expected.c_str());
                ++faults;
            }
        }
    }
    return faults;
}

} // namespace

int check_archive_blocks(const alternative_object *alternative, const archive_header *header,
                         const std::vector<std::vector<long>> &offsets)
{
    if (alternative == nullptr || header == nullptr || header->path.empty())
        return 0;
    const int years = std::min<int>(alternative->years, static_cast<int>(offsets.size()));
    // The archive games the alternative's games take.
    std::vector<int> games;
    for (int g = 0; g < header->games; ++g) {
        const multi_data *multi = alternative->multi.get();
        const bool used = multi != nullptr ? g < static_cast<int>(multi->runs.size()) && multi->runs[g] > 0
                                           : g < alternative->games;
        if (used)
            games.push_back(g);
    }
    if (years < 1 || games.empty())
        return 0;
    FILE *file = buf_open(header->path.c_str(), "r");
    if (file == nullptr) {
        log_msg(L_ERROR, "Can't open file {%s}: %s\n", escaped_name(header->path).c_str(), buf_open_failure());
        return -1;
    }
    const long read_errors_before = buf_read_errors();
    int status = 0;
    try {
        for (int y = 0; y < years && status == 0; ++y) {
            const std::vector<long> &year = offsets[static_cast<size_t>(y)];
            for (int g : games) {
                if (g >= static_cast<int>(year.size()))
                    break;
                // The first faulty block is said whole; the rest would most
                // often repeat it.
                if (check_block(file, header, y, g, year[static_cast<size_t>(g)]) != 0 ||
                    buf_read_errors() != read_errors_before) {
                    status = -1;
                    break;
                }
            }
        }
    } catch (const std::bad_alloc &failure) {
        archive_out_of_memory(file, failure);
        return -1;
    }
    buf_close(file);
    return status;
}

std::vector<std::string> flow_archive_keywords()
{
    std::vector<std::string> words;
    for (const command_table_entry *e = arc_head_tokens; e->id != 0; ++e)
        words.emplace_back(e->keyword);
    return words;
}

std::vector<std::string> flow_archive_first_line_words()
{
    return {archive_magic + 1, archive_magic + 4};
}

std::vector<std::pair<float, float>> flow_archive_line_bounds()
{
    std::vector<std::pair<float, float>> bounds;
    for (const value_range &r : arc_line_ranges)
        bounds.emplace_back(r.min, r.max);
    return bounds;
}
