// Alternative file reader: one Monte Carlo alternative's inputs (name,
// sources of flow, planned spill and elevations, flow archive, games, the
// data file of each year, the mapping of games onto archive games).
#include "files/alt_file.h"

#include "engine/heap.h"
#include "engine/log.h"
#include "engine/file_lookup.h"
#include "files/flow_archive.h"
#include "files/keywords.h"
#include "files/parse_utils.h"
#include "files/alternatives_list.h"
#include "files/monte_records.h"
#include "files/tokenizer.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <cstring>

namespace {

enum {
    ALT_ALTERNATIVE = 1,
    ALT_FLOW_ARCHIVE_NAME = 10,
    ALT_INPUT_FILES = 11,
    ALT_MULTI_DATA = 12,
    ALT_USE_SPILL_FROM = 13,
    ALT_USE_ELEV_FROM = 14,
    ALT_USE_FLOW_FROM = 15,
    ALT_NGAMES = 16,
    ALT_VERSION = 89,
    ALT_INCLUDE = 90,
    ALT_END = 91,
};

const command_table_entry alt_tokens[] = {
    {ALT_VERSION, "version"},
    {ALT_INCLUDE, "include"},
    {ALT_ALTERNATIVE, "alternative"},
    {0, ""},
};

const command_table_entry single_alt_tokens[] = {
    {ALT_FLOW_ARCHIVE_NAME, "flow_archive_name"},
    {ALT_USE_FLOW_FROM, "use_flow_from"},
    {ALT_NGAMES, "ngames"},
    {ALT_USE_SPILL_FROM, "use_spill_from"},
    {ALT_USE_ELEV_FROM, "use_elev_from"},
    {ALT_INPUT_FILES, "input_files"},
    {ALT_MULTI_DATA, "multi_data"},
    {ALT_INCLUDE, "include"},
    {ALT_END, "end"},
    {0, ""},
};

const command_list *top_list()
{
    static command_list *list = com_create_list(nullptr, alt_tokens);
    return list;
}

const command_list *block_list()
{
    static command_list *list = com_create_list(nullptr, single_alt_tokens);
    return list;
}

// Next token of the current file; at the end of an included file reading
// goes on in the file that included it. -1 at the end of the file this
// reader opened.
int alt_pop(parse_context *&context, char *word, const char *prompt)
{
    for (;;) {
        if (pop_token(context->file, word, prompt) == 0)
            return 0;
        if (context->including == nullptr)
            return -1;
        context = return_after_parse(context);
    }
}

// Reads an integer through the include chain; 1 on success.
int read_int_ctx(parse_context *&context, int *value, const char *prompt)
{
    char token[TOKEN_BUF_SIZE];
    if (alt_pop(context, token, prompt) < 0)
        return 0;
    if (!word_to_int(token, value)) {
        push_last_token(context->file);
        return 0;
    }
    return 1;
}

// Reads one source word ("archive" selects the archive).
int read_source(parse_context *&context, const char *eof_msg, int8_t archive_value,
                int8_t *target)
{
    char token[TOKEN_BUF_SIZE];
    if (alt_pop(context, token, "source -> ") < 0) {
        p_warning(context->file, "%s", eof_msg);
        return 0;
    }
    *target = std::strcmp(token, "archive") == 0 ? archive_value : 0;
    return 1;
}

// "multi_data": archive games, years, then the runs. A refused value drops
// this statement only (the numbers after it are skipped with it: no
// statement starts with one) and the block goes on.
void read_multi(parse_context *&context, alternative_object *alternative)
{
    int games = 0, years = 0;
    if (!read_int_ctx(context, &games, "multi games -> ")) {
        p_error(context->file, "Error looking for number of games.\n");
        return;
    }
    if (!read_int_ctx(context, &years, "multi years -> ")) {
        p_error(context->file, "Error looking for number of years.\n");
        return;
    }
    if (games < 1 || years < 1) {
        log_msg(L_ERROR, "%s (%d) read from alternative %s.\n",
                games < 1 ? "Invalid number of games" : "Invalid number of years",
                games < 1 ? games : years, alternative->name.c_str());
        skip_all_numbers(context->file);
        return;
    }
    auto multi = std::make_unique<multi_data>();
    multi->archive_games = games;
    multi->years = years;
    long total = 0;
    for (int j = 0; j < games; ++j) {
        int run = 0;
        if (!read_int_ctx(context, &run, "multi runs -> ")) {
            p_error(context->file, "Error looking for multi data.\n");
            return;
        }
        if (run < 0) {
            p_error(context->file, "Error looking for multi data.\n");
            skip_all_numbers(context->file);
            return;
        }
        multi->runs.push_back(run);
        total += run;
        if (total > MAX_ALTERNATIVE_GAMES) {
            p_error(context->file, "multi data ask for more than %d games\n", MAX_ALTERNATIVE_GAMES);
            skip_all_numbers(context->file);
            return;
        }
    }
    multi->total_runs = static_cast<int32_t>(total);
    alternative->multi = std::move(multi);
}

// "input_files": the count, then one name per year. 0 when the file ended
// before the last name (the block ends); a refused count drops only this
// statement.
int read_input_files(parse_context *&context, alternative_object *alternative)
{
    int n = 0;
    if (!read_int_ctx(context, &n, "input files -> ") || n < 0) {
        p_error(context->file, "Error while looking for the number of years.\n");
        return 1;
    }
    // The names are taken as they are read: the list grows with the file,
    // never with the count it claims.
    alternative->years = 0;
    alternative->input_files.clear();
    for (int i = 0; i < n; ++i) {
        char token[TOKEN_BUF_SIZE];
        if (alt_pop(context, token, "input file -> ") < 0) {
            p_error(context->file, "Unexpected EOF while looking for input file name %d.\n",
                    i + 1);
            return 0;
        }
        // A name not whole (cut to a word's length, or going on past its
        // word) names no year's file: the year
        // keeps its place with none, and fails to read.
        alternative->input_files.push_back(name_read_whole(context->file, "input file", token) ? token : "");
        alternative->years = i + 1;
    }
    return 1;
}

// Where the block took its flows from the archive ("use_flow_from
// archive"), for the message when it names no archive.
struct flow_from_place {
    int line = 0;
    std::string path;
};

alternative_object *read_block(parse_context *&context, alternative_object *alternative,
                               flow_from_place &flow_from);

} // namespace

alternative_object *parse_single_alternative(parse_context *&context,
                                             alternative_object *alternative)
{
    flow_from_place flow_from;
    alternative_object *read = read_block(context, alternative, flow_from);
    // Flows from the archive need the archive's name: without one there
    // is nothing to read the games' water from.
    if (read != nullptr && read->flow_source == FLOW_FROM_ARCHIVE && read->flow_archive.empty()) {
        const char *name = read->name.c_str();
        if (flow_from.line > 0)
            p_error_at(flow_from.line, flow_from.path.c_str(),
                       "alternative %s uses flow from the archive but names no flow archive\n", name);
        else
            p_error(context->file,
                    "alternative %s uses flow from the archive but names no flow archive\n", name);
    }
    return read;
}

namespace {

alternative_object *read_block(parse_context *&context, alternative_object *alternative,
                               flow_from_place &flow_from)
{
    char token[TOKEN_BUF_SIZE];
    if (alt_pop(context, token, "alternative name -> ") < 0) {
        p_warning(context->file,
                  "Unexpected EOF at begining of alternative file.  File not read.\n");
        return nullptr;
    }
    alternative->multi.reset();
    alternative->directory = current_dir() ? current_dir() : "";
    alternative->source_path = buf_path(context->file);
    alternative->source_line = buf_line(context->file);
    if (!name_read_whole(context->file, "alternative name", token)) {
        alternative->name.clear();
    } else if (valid_alternative_name(token)) {
        alternative->name = token;
    } else {
        // The name names the alternative's directory and files: never take
        // one that could point elsewhere.
        p_error(context->file, "Alternative name {%s} is not a usable directory name; ignored.\n",
                escaped_name(token).c_str());
        alternative->name.clear();
    }
    for (;;) {
        if (alt_pop(context, token, "alternative -> ") < 0) {
            p_error(context->file, "EOF detected while parsing alternative.\n");
            return alternative;
        }
        char word[TOKEN_BUF_SIZE];
        lowercase(token, word);
        int id = com_reference(block_list(), word);
        if (id == ALT_USE_FLOW_FROM && context->version <= 1)
            id = ALT_USE_SPILL_FROM;
        switch (id) {
        case ALT_FLOW_ARCHIVE_NAME:
            if (alt_pop(context, token, "flow archive -> ") < 0) {
                p_warning(context->file, "Unexpected EOF while looking for flow archive name.\n");
                return alternative;
            }
            if (name_read_whole(context->file, "flow archive", token))
                set_flow_archive(alternative, token);
            break;
        case ALT_USE_FLOW_FROM:
            if (!read_source(context, "Unexpected EOF while looking for flow selection.\n",
                             FLOW_FROM_ARCHIVE, &alternative->flow_source))
                return alternative;
            flow_from.line = buf_line(context->file);
            flow_from.path = buf_path(context->file);
            break;
        case ALT_USE_SPILL_FROM:
            if (!read_source(context, "Unexpected EOF while looking for spill source.\n",
                             SPILL_FROM_ARCHIVE, &alternative->spill_source))
                return alternative;
            break;
        case ALT_USE_ELEV_FROM:
            if (!read_source(context, "Unexpected EOF while looking for elev source.\n",
                             ELEV_FROM_ARCHIVE, &alternative->elev_source))
                return alternative;
            break;
        case ALT_NGAMES: {
            // A refused count drops this statement only: the games keep
            // what the record held and the block goes on.
            int games = 0;
            if (!read_int_ctx(context, &games, "ngames -> "))
                p_error(context->file, "Error while looking for the number of games.\n");
            else if (games < 1 || games > MAX_ALTERNATIVE_GAMES)
                p_error(context->file, "number of games %d outside 1 to %d\n", games,
                        MAX_ALTERNATIVE_GAMES);
            else
                alternative->games = games;
            break;
        }
        case ALT_INPUT_FILES:
            if (!read_input_files(context, alternative))
                return alternative;
            break;
        case ALT_MULTI_DATA:
            read_multi(context, alternative);
            break;
        case ALT_INCLUDE:
            context = include_to_parse(context);
            break;
        case ALT_END:
            reset_input(context->file);
            return alternative;
        default:
            unknown_command(context->file, token);
            break;
        }
    }
}

// The statements of an alternative file, to its end.
void read_alternative_file(parse_context *&context, alternative_object *alternative)
{
    char token[TOKEN_BUF_SIZE];
    while (alt_pop(context, token, "Alternative File -> ") == 0) {
        char word[TOKEN_BUF_SIZE];
        lowercase(token, word);
        switch (com_reference(top_list(), word)) {
        case ALT_ALTERNATIVE:
            if (parse_single_alternative(context, alternative) == nullptr)
                break;
            if (alternative->flow_source == FLOW_FROM_ARCHIVE) {
                if (alternative->multi) {
                    alternative->games = alternative->multi->total_runs;
                } else if (alternative->flow_archive.empty()) {
                    // Reported with the block: it names no archive.
                } else if (archive_header *header =
                               parse_archive_header_in_alternative(alternative)) {
                    alternative->games = header->games;
                    free_archive_header(header);
                } else {
                    log_msg(L_ERROR, "Can't parse flow archive\n");
                }
            }
            break;
        case ALT_VERSION: {
            int version = 0;
            if (read_int_ctx(context, &version, "version -> "))
                context->version = version;
            else
                p_error(context->file, "Parsing version %s\n", " ");
            break;
        }
        case ALT_INCLUDE:
            context = include_to_parse(context);
            break;
        default:
            unknown_command(context->file, token);
            break;
        }
    }
}

} // namespace

int open_and_parse_alternative(const char *path, alternative_object *alternative)
{
    parse_context *context = open_to_parse(path);
    if (context == nullptr)
        return 1;
    // A read that fails (in the file or an include) looks like its end: it
    // was reported with its place, and the file counts as not read. Memory
    // that runs out stops the reading where it was, with the file and line;
    // the alternative counts as not loaded.
    const read_error_watch read_errors;
    try {
        read_alternative_file(context, alternative);
    } catch (const std::bad_alloc &failure) {
        p_out_of_memory(buf_line(context->file), buf_path(context->file), allocation_what(failure),
                        "alternative file");
        close_all_parse(context);
        return 1;
    }
    close_all_parse(context);
    return read_errors.met() ? 1 : 0;
}

alternative_file_names alternative_file_reads(const char *path)
{
    alternative_file_names found;
    if (path == nullptr || path[0] == '\0')
        return found;
    // The files being read, the one this reading opened first, each with
    // the directory its includes are relative to.
    struct open_file {
        FILE *file;
        std::string path, dir;
    };
    std::vector<open_file> chain;
    include_budget budget; // the reading's limits of its includes
    // `shown`: the name the file is told by when it cannot be read.
    auto open = [&chain, &found](const std::string &full, const std::string &shown) {
        FILE *file = buf_open(full.c_str(), "r");
        if (file == nullptr) {
            if (buf_open_left_unread())
                found.unread.push_back({shown, buf_open_failure(), false});
            return false;
        }
        buf_quiet(file);
        const size_t slash = full.rfind('/');
        chain.push_back({file, full, slash == std::string::npos ? std::string() : full.substr(0, slash + 1)});
        return true;
    };
    // The innermost file closed; a read of it that failed is told.
    auto close_innermost = [&chain, &found, path]() {
        if (const int err = buf_read_failure(chain.back().file))
            found.unread.push_back({chain.size() == 1 ? std::string(path) : chain.back().path,
                                    std::strerror(err), true});
        buf_close(chain.back().file);
        chain.pop_back();
    };
    // The next word as the reader takes it: at the end of an included
    // file, reading goes on in the file that included it.
    auto next = [&chain, &close_innermost](char *word) {
        for (;;) {
            if (pop_token(chain.back().file, word, "") == 0)
                return true;
            if (chain.size() == 1)
                return false;
            close_innermost();
        }
    };
    if (!open(include_target(path, ""), path))
        return found;
    bool in_block = false;
    char token[TOKEN_BUF_SIZE], word[TOKEN_BUF_SIZE];
    while (next(token)) {
        lowercase(token, word);
        const int id = com_reference(in_block ? block_list() : top_list(), word);
        if (id == ALT_INCLUDE) {
            // The name is the next word of the same file; one not whole
            // (longer than a word, or going on past it) is refused.
            if (pop_token(chain.back().file, token, "") != 0 || !buf_name_whole(chain.back().file))
                continue;
            const std::string target = include_target(token, chain.back().dir);
            bool reading = false;
            for (const open_file &f : chain)
                reading = reading || f.path == target;
            if (budget.passed || reading || chain.size() > static_cast<size_t>(MAX_INCLUDE_DEPTH) ||
                !budget.file_allowed() || !open(target, target))
                continue;
            if (!budget.take(chain.back().file)) {
                close_innermost();
                continue;
            }
            found.includes.push_back(target);
        } else if (!in_block && id == ALT_ALTERNATIVE) {
            // The name, whole: the rest of one the reader refuses is not
            // taken for the block's next words, as the reader does not.
            in_block = next(token);
            if (in_block) (void)buf_name_whole(chain.back().file);
        } else if (in_block && id == ALT_END) {
            reset_input(chain.back().file);
            in_block = false;
        } else if (in_block && id == ALT_INPUT_FILES) {
            int count = 0;
            if (!next(token))
                break;
            if (!word_to_int(token, &count)) {
                push_last_token(chain.back().file);
                continue;
            }
            for (int i = 0; i < count && next(token); ++i)
                if (buf_name_whole(chain.back().file))
                    found.years.push_back(token);
        } else if (in_block && id == ALT_FLOW_ARCHIVE_NAME) {
            if (next(token) && buf_name_whole(chain.back().file))
                found.archives.push_back(token);
        } else if (in_block && (id == ALT_USE_FLOW_FROM || id == ALT_USE_SPILL_FROM || id == ALT_USE_ELEV_FROM)) {
            next(token); // the source
        } else if (id == 0 && !is_float(token)) {
            // A word the reader does not know costs it the rest of its line.
            reset_input(chain.back().file);
        }
    }
    while (!chain.empty())
        close_innermost();
    return found;
}

std::vector<std::string> alternative_file_keywords(bool block)
{
    std::vector<std::string> words;
    for (const command_table_entry *e = block ? single_alt_tokens : alt_tokens; e->id != 0; ++e)
        words.emplace_back(e->keyword);
    return words;
}
