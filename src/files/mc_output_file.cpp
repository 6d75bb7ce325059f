// Monte Carlo output file reader: alternative, years, games, then per year
// the releases with their own statistics and, per chosen river segment, the
// statistics of every game.
#include "files/mc_output_file.h"

#include "engine/heap.h"
#include "engine/log.h"
#include "engine/records.h"
#include "files/keywords.h"
#include "files/parse_utils.h"
#include "files/tokenizer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <new>

namespace {

// Keyword ids of the output file; 0 stays free for "no match" from com_reference and for the
// table's closing row.
enum {
    AT_ALTERNATIVE = 1,
    AT_YEARS = 2,
    AT_GAMES = 3,
    AT_YEAR = 4,
    AT_RELEASE = 5,
    AT_AGE = 6,
    AT_STATS = 7,
    AT_GAME = 8,
    AT_RIVER_SEGMENT = 9,
    AT_END = 10,
    AT_FLOW_INDICATOR = 11,
    AT_SMOLT = 12,
};

// "game" is a beginning of "games", and "year" of "years": a word then needs the whole shorter
// keyword, so "gam" matches neither while "game" gives AT_GAME and "games" AT_GAMES.
const command_table_entry at_tokens[] = {
    {AT_ALTERNATIVE, "alternative"}, {AT_YEARS, "years"},
    {AT_GAMES, "games"},             {AT_YEAR, "year"},
    {AT_RELEASE, "release"},         {AT_AGE, "age"},
    {AT_STATS, "stats"},             {AT_GAME, "game"},
    {AT_RIVER_SEGMENT, "river_segment"}, {AT_END, "end"},
    {AT_FLOW_INDICATOR, "flow_indicator"}, {AT_SMOLT, "smolt"},
    {0, ""},
};

// Built once on first call; a throw from com_create_list leaves it unbuilt and the next call tries
// again.
const command_list *at_list()
{
    static command_list *list = com_create_list(nullptr, at_tokens);
    return list;
}

// How a run of statistics lines ended.
enum {
    // Also returned when a read fails, since pop_token stops either way.
    HS_EOF = -1,
    HS_LEFT = 0,         // "river_segment", "flow_indicator" left for the caller, or "end"
    HS_END_RELEASE = 1,  // "end release": the release is complete
    HS_NEXT = 2,         // "release" or "year" left for the top level
};

// Lowercases first, so keywords match in any case.
int keyword_of(const command_list *keywords, const char *token)
{
    char word[TOKEN_BUF_SIZE];
    lowercase(token, word);
    return com_reference(keywords, word);
}

// Next token as an integer: 1 read, 0 not an integer (token put back),
// -1 end of file.
int next_int(FILE *file, int *value)
{
    char token[TOKEN_BUF_SIZE];
    if (pop_token(file, token, "") < 0)
        return -1;
    // Pushing the token back lets the caller try it as a keyword; this is how optional numbers at
    // the end of a line are probed.
    if (!word_to_int(token, value)) {
        push_last_token(file);
        return 0;
    }
    return 1;
}

// Next token as a number: 1 read, 0 not a number (token put back), -1 end.
int next_float(FILE *file, float *value)
{
    char token[TOKEN_BUF_SIZE];
    if (pop_token(file, token, "") < 0)
        return -1;
    if (!word_to_float(token, value)) {
        push_last_token(file);
        return 0;
    }
    return 1;
}

// Game records the file may still size: every game of a segment takes a
// line of its own in a real output file, so a count the rest of the file
// cannot hold is refused before anything is sized by it.
thread_local long game_record_budget = 0;

// Days of a stats line lie within two seasons of the release.
bool plausible_day(int day)
{
    return day >= -DAYS_IN_SEASON && day <= 2 * DAYS_IN_SEASON;
}

// The numbers of one "stats" line into the record.
void read_stats_line(FILE *file, rls_stats *s)
{
    // A stats line holds two day numbers and six values, then either nothing more, seven more in
    // the older fifteen-number form, or nine more in the seventeen-number form; the two longer
    // forms place the route values in different fields.
    int first = 0, last = 0;
    if (next_int(file, &first) != 1 || next_int(file, &last) != 1 || !plausible_day(first) ||
        !plausible_day(last)) {
        // A bad day: the whole line goes, so its numbers cannot slide into
        // the fields of the lines that follow.
        p_warning(file, "Error parsing release.  Line discarded.\n");
        reset_input(file);
        return;
    }
    s->first_day = first;
    s->last_day = last;
    float *const base[6] = {&s->total, &s->mean, &s->median, &s->mode, &s->std_dev, &s->avg_flow};
    for (float *target : base) {
        // A short line keeps the values already stored and leaves the rest of the record
        // unchanged.
        if (next_float(file, target) != 1) {
            p_warning(file, "Error parsing release data.\n");
            return;
        }
    }
    float extra[9] = {};
    float probe = 0.0f;
    // A non-number here is pushed back by next_float, so the keyword that follows is read by the
    // caller.
    if (next_float(file, &probe) != 1)
        return;  // eight numbers: the route values stay 0
    extra[0] = probe;
    for (int k = 1; k < 7; ++k) {
        if (next_float(file, &extra[k]) != 1) {
            p_error(file, "Error parsing release data.\n");
            return;
        }
    }
    // A sixteenth number tells the seventeen-number form from the fifteen-number one; when it is
    // not a number it was pushed back.
    if (next_float(file, &probe) == 1) {
        extra[7] = probe;
        if (next_float(file, &extra[8]) != 1) {
            p_error(file, "Error parsing release data.\n");
            return;
        }
        float *const full[9] = {&s->bypass_out, &s->spillway_out, &s->turbine_out,
                                &s->transport_out, &s->total_in,  &s->bypass_in,
                                &s->spillway_in, &s->turbine_in,   &s->transport_in};
        for (int k = 0; k < 9; ++k)
            *full[k] = extra[k];
        return;
    }
    // The older fifteen-number form.
    float *const older[7] = {&s->bypass_out, &s->spillway_out, &s->turbine_out, &s->transport_in,
                             &s->transport_out, &s->total_in, &s->turbine_in};
    // In this form bypass_in and spillway_in are not set, and transport_in takes the fourth extra
    // value, not the ninth.
    for (int k = 0; k < 7; ++k)
        *older[k] = extra[k];
}

// Game and stats lines into stats[0..count-1]; see HS_*.
int hist_sum(FILE *file, rls_stats *stats, int count, at_struct *at, const command_list *kw)
{
    // Starting on stats[0] lets a release's own stats line (count 1) stand without a game line;
    // with count 0 every stats line is discarded.
    rls_stats *current = count > 0 ? &stats[0] : nullptr;
    char token[TOKEN_BUF_SIZE];
    for (;;) {
        if (pop_token(file, token, "") < 0)
            return HS_EOF;
        switch (keyword_of(kw, token)) {
        case AT_GAME: {
            int g = 0;
            int got = next_int(file, &g);
            if (got != 1) {
                p_warning(file, "Error parsing game number.  Line discarded.\n");
                reset_input(file);
                current = nullptr;
                if (got < 0)
                    return HS_EOF;
                break;
            }
            // Game numbers in the file are 0-based; the message shows them 1-based. After a bad
            // game number, stats lines are discarded until a valid game line.
            if (g >= 0 && g < count) {
                current = &stats[g];
            } else {
                log_msg(L_ERROR, "Illegal game read from datafile!\n");
                log_msg(L_ERROR, "Data file claims %d games, read game number %ld\n", at->games,
                        static_cast<long>(g) + 1);
                current = nullptr;
            }
            break;
        }
        case AT_STATS:
            if (current == nullptr) {
                p_warning(file, "Release stats without game number.  Line discarded.\n");
                reset_input(file);
            } else {
                read_stats_line(file, current);
            }
            break;
        case AT_RIVER_SEGMENT:
        case AT_FLOW_INDICATOR:
            // Put back so parse_rls reads the keyword and its name itself.
            push_last_token(file);
            return HS_LEFT;
        case AT_RELEASE:
        case AT_YEAR:
            push_last_token(file);
            return HS_NEXT;
        case AT_END: {
            char next[TOKEN_BUF_SIZE];
            // "end release" closes the release; any other "end" line, or one cut by the end of the
            // file, gives HS_LEFT. The rest of the line is dropped either way.
            bool release_end = pop_token(file, next, "") == 0 &&
                               keyword_of(kw, next) == AT_RELEASE;
            reset_input(file);
            return release_end ? HS_END_RELEASE : HS_LEFT;
        }
        default:
            unknown_command(file, token);
            break;
        }
    }
}

// The budget is shared by every segment of the file: with 1600 bytes it starts at 1600 / 16 + 64 =
// 164, so one segment of 100 games leaves 64 and a second of 100 is refused. A count of 0 or less
// sizes an empty list.
rls_stats *zeroed_games(river_seg_info *seg, int games)
{
    if (games > game_record_budget) {
        log_msg(L_ERROR, "Output file claims %d games per segment, more than it holds.\n", games);
        return nullptr;
    }
    game_record_budget -= games > 0 ? games : 0;
    try {
        seg->games.assign(static_cast<size_t>(games > 0 ? games : 0), rls_stats{});
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return seg->games.data();
}

// Takes the first entry off the year's list again.
void drop_first(at_year *year)
{
    // Removes the head, which parse_rls calls only while its new release is still the head.
    rls *r = year->releases;
    year->releases = r->next;
    r->next = nullptr;
    free_releases(r);
}

} // namespace

// A year's release list is freed here by hand, with its segments and their games.
at_struct::~at_struct()
{
    for (at_year &y : year) {
        free_releases(y.releases);
        y.releases = nullptr;
    }
}

// Walks the list deleting each node; a segment's games vector goes with it.
void free_segs(river_seg_info *list)
{
    while (list != nullptr) {
        river_seg_info *next = list->next;
        delete list;
        list = next;
    }
}

// Each release frees its segment list before the node itself.
void free_releases(rls *list)
{
    while (list != nullptr) {
        rls *next = list->next;
        free_segs(list->segs);
        delete list;
        list = next;
    }
}

void at_struct_free(at_struct *at)
{
    delete at;
}

// A null keyword list means the reader's own; the HS_* status is not passed on.
void parse_hist_sum(FILE *file, rls_stats *stats, int count, at_struct *at,
                    const command_list *keywords)
{
    hist_sum(file, stats, count, at, keywords ? keywords : at_list());
}

// Reads one release after its keyword: species, site, date, a "smolt" or "age" keyword with the
// onset, the release's own stats, then segment blocks and a flow indicator until "end release".
// The release goes at the head of the year's list, so a year's releases end up in reverse file
// order; only a release cut before its site is taken off again.
void parse_rls(FILE *file, at_struct *at, at_year *year, const command_list *keywords)
{
    const command_list *kw = keywords ? keywords : at_list();
    rls *r = new (std::nothrow) rls;
    if (r == nullptr) {
        log_msg(L_ERROR, "No memory for release\n");
        return;
    }
    r->next = year->releases;
    year->releases = r;

    char token[TOKEN_BUF_SIZE];
    if (pop_token(file, token, "") < 0) {
        p_warning(file, "Unexpected EOF parsing release species.\n");
        drop_first(year);
        return;
    }
    r->species = unders_to_spaces(token);
    if (pop_token(file, token, "") < 0) {
        p_warning(file, "Unexpected EOF parsing release location.\n");
        drop_first(year);
        return;
    }
    r->site = unders_to_spaces(token);
    int date = 0;
    int got = next_int(file, &date);
    if (got == 1) {
        // A negative date is kept as 0.
        if (date < 0) {
            p_warning(file, "signed value %d read for unsigned release date! %s\n", date,
                      "Discarded");
            date = 0;
        }
        r->date = date;
    } else {
        p_warning(file, "Error parsing release date in {%s}. Line discarded.\n",
                  at->path.c_str());
        reset_input(file);
        if (got < 0)
            return;
    }

    if (pop_token(file, token, "") < 0) {
        p_warning(file, "Unexpected EOF parsing smolt onset.\n");
        return;
    }
    int id = keyword_of(kw, token);
    // When the keyword is missing the token is put back and read as the onset value itself.
    if (id != AT_SMOLT && id != AT_AGE) {
        p_warning(file, "Species smolt onset token not found.\n");
        push_last_token(file);
    }
    float onset = 0.0f;
    got = next_float(file, &onset);
    if (got == 1) {
        r->smolt_onset = onset;
    } else {
        p_warning(file, "Error parsing smolt onset.  Line discarded.\n");
        reset_input(file);
        if (got < 0)
            return;
    }

    int status = hist_sum(file, &r->stats, 1, at, kw);
    // Without segments the release's own statistics end at its closing
    // line; a release or year keyword ends it too.
    if (status != HS_LEFT)
        return;

    for (;;) {
        if (pop_token(file, token, "") < 0)
            return;
        switch (keyword_of(kw, token)) {
        case AT_RIVER_SEGMENT: {
            if (pop_token(file, token, "") < 0) {
                p_warning(file, "Unexpected EOF parsing river segment.\n");
                return;
            }
            river_seg_info *seg = new (std::nothrow) river_seg_info;
            if (seg == nullptr) {
                log_msg(L_ERROR, "No memory for river segment\n");
                return;
            }
            seg->name = unders_to_spaces(token);
            // Segments go at the head as well, in reverse file order.
            seg->next = r->segs;
            r->segs = seg;
            // Sized by the games count read so far: a games line that comes after the release
            // leaves 0 slots, and every stats line of the segment is then discarded.
            rls_stats *games = zeroed_games(seg, at->games);
            if (games == nullptr && at->games > 0) {
                log_msg(L_ERROR, "No room for the games of river segment %s\n", seg->name.c_str());
                return;
            }
            status = hist_sum(file, games, at->games, at, kw);
            if (status != HS_LEFT)
                return;
            break;
        }
        case AT_FLOW_INDICATOR:
            if (pop_token(file, token, "") < 0) {
                p_error(file, "Unexpected EOF parsing flow indicator.\n");
                return;
            }
            r->flow_indicator = unders_to_spaces(token);
            break;
        case AT_END: {
            if (pop_token(file, token, "") < 0) {
                p_warning(file, "Unexpected EOF parsing end release.\n");
                return;
            }
            int what = keyword_of(kw, token);
            // The rest of an "end" line is dropped; an end of something other than the release
            // lets the loop go on.
            reset_input(file);
            if (what == AT_RELEASE)
                return;
            break;
        }
        case AT_RELEASE:
        case AT_YEAR:
            // The release lacked its closing line: leave the keyword to the
            // top level instead of losing the next release.
            push_last_token(file);
            return;
        default:
            unknown_command(file, token);
            break;
        }
    }
}

// Reads the whole file into a new at_struct; an empty file is removed from disk and gives null, as
// does a failed open, a failed read or a count the file's size cannot hold.
at_struct *parse_at_input(const char *path)
{
    at_struct *at = new (std::nothrow) at_struct;
    if (at == nullptr) {
        log_msg(L_ERROR, "No memory for at_data\n");
        return nullptr;
    }
    FILE *file = buf_open(path, "r");
    if (file == nullptr) {
        log_msg(L_MESSAGE, "can't open file {%s}: %s\n", path, buf_open_failure());
        delete at;
        return nullptr;
    }
    // A read that fails is no end of the file: it is reported with its
    // place and the file is not taken (nor removed as empty).
    const read_error_watch read_errors;
    int c = buf_getc(file);
    if (c == EOF && read_errors.met()) {
        buf_close(file);
        delete at;
        return nullptr;
    }
    if (c == EOF) {
        log_msg(L_WARNING, "Empty file {%s}\n", path);
        buf_close(file);
        // An empty file is deleted; if that fails, only a message is logged.
        if (std::remove(path) != 0)
            log_msg(L_MESSAGE, "Can't remove empty file!\n");
        delete at;
        return nullptr;
    }
    // The peeked character goes back so the tokenizer sees the file from its start.
    std::ungetc(c, file);
    at->path = path;
    struct stat st {};
    const long file_size = fstat(fileno(file), &st) == 0 ? static_cast<long>(st.st_size) : 0;
    // Reset per file: about 16 bytes per game record, plus 64 to spare for small files.
    game_record_budget = file_size / 16 + 64;

    auto fail = [&]() -> at_struct * {
        buf_close(file);
        delete at;
        return nullptr;
    };
    at_year *current_year = nullptr;
    // Without its keyword list the file's lines would read as unknown
    // commands: the file is not read.
    const command_list *kw = nullptr;
    try {
        kw = at_list();
    } catch (const std::bad_alloc &failure) {
        p_out_of_memory(buf_line(file), path, allocation_what(failure), "Monte Carlo output file");
        return fail();
    }
    char token[TOKEN_BUF_SIZE];
    while (pop_token(file, token, "") == 0) {
        switch (keyword_of(kw, token)) {
        case AT_ALTERNATIVE:
            if (pop_token(file, token, "") < 0) {
                p_error(file, "Unexpected EOF.\n");
                return fail();
            }
            at->alternative = token;
            break;
        case AT_YEARS: {
            int years = 0;
            if (next_int(file, &years) != 1) {
                p_error(file, "Error parsing # of years in.  Aborting.\n");
                return fail();
            }
            if (years < 0) {
                p_error(file, "Signed value read for unsigned variable %s\n",
                        "# of years!  Discarding.");
                years = 0;
            }
            // Every year takes a "year" line of its own.
            if (years > file_size / 7 + 1) {
                p_error(file, "Output file claims %d years but holds only %ld bytes.\n", years,
                        file_size);
                return fail();
            }
            // The releases of years from an earlier years line are freed before assign replaces
            // those years.
            for (at_year &y : at->year)
                free_releases(y.releases);
            try {
                at->year.assign(static_cast<size_t>(years), at_year{});
            } catch (const std::bad_alloc &) {
                log_msg(L_ERROR, "No memory for release years.\n");
                at->year.clear();
                return fail();
            }
            at->years = years;
            at->years_read = 0;
            current_year = nullptr;
            break;
        }
        case AT_GAMES: {
            int games = 0;
            if (next_int(file, &games) != 1) {
                p_error(file, "Error parsing # of games.  Aborting.\n");
                return fail();
            }
            if (games < 0) {
                p_error(file, "Signed value read for unsigned variable %s\n",
                        "# of games!  Discarding.");
                games = 0;
            }
            // Only releases read after this line get per-game slots of this count.
            at->games = games;
            break;
        }
        case AT_YEAR: {
            // Year lines beyond the declared count end the reading: what was read is returned and
            // the rest of the file is not read.
            if (at->years_read >= at->years) {
                p_warning(file, "Discarding extras years in input.\n");
                buf_close(file);
                return at;
            }
            // The slot is taken even when its number cannot be read, so the following releases
            // still belong to it.
            current_year = &at->year[static_cast<size_t>(at->years_read++)];
            int number = 0;
            int got = next_int(file, &number);
            if (got != 1) {
                p_warning(file, "Error parsing release year. Line discarded.\n");
                reset_input(file);
            } else if (number < 0) {
                p_warning(file, "Signed value %d read for unsigned %s!  %s\n", number,
                          "variable release year", "Discarding");
                current_year->year = 0;
            } else {
                current_year->year = number;
            }
            break;
        }
        case AT_RELEASE:
            // A release before any year line, or right after a years line, is not read; its words
            // then come to the top level as unknown commands.
            if (current_year == nullptr) {
                log_msg(L_WARNING, "Invalid data for parse_rls!\n");
                break;
            }
            parse_rls(file, at, current_year, kw);
            break;
        default:
            unknown_command(file, token);
            break;
        }
    }
    // A read failure anywhere drops everything read.
    if (read_errors.met())
        return fail();
    buf_close(file);
    return at;
}
