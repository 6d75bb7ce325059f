// Monte Carlo index file reader: the alternative's name, its years, and the
// release keys and segment names its output file holds.
#include "files/mc_index_file.h"

#include "engine/escaped_name.h"
#include "engine/heap.h"
#include "engine/log.h"
#include "files/keywords.h"
#include "files/parse_utils.h"
#include "files/tokenizer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <memory>
#include <new>

namespace {

// Ids of the index file's keywords; they start at 1 because com_reference gives 0 for a word that
// matches none, and the table below ends at its id-0 row.
enum {
    IX_YEARS = 1,
    IX_NUMBER_OF_RELEASES = 2,
    IX_NUMBER_OF_SEGMENTS = 3,
    IX_RELEASE = 4,
    IX_SEGMENT = 5,
    IX_ALTERNATIVE = 6,
    IX_END = 7,
};

// Words may be shortened while they stay unique in this sorted list: "y" already gives IX_YEARS,
// since no other keyword begins with y, while the two count keywords must go past their shared
// "number_of_" to be told apart.
const command_table_entry index_tokens[] = {
    {IX_YEARS, "years"},       {IX_NUMBER_OF_RELEASES, "number_of_releases"},
    {IX_NUMBER_OF_SEGMENTS, "number_of_segments"},
    {IX_RELEASE, "release"},   {IX_SEGMENT, "segment"},
    {IX_ALTERNATIVE, "alternative"}, {IX_END, "end"},
    {0, ""},
};

// Built on first call; if com_create_list throws, the static stays uninitialized and the next call
// builds it again, which is why callers catch bad_alloc around this call.
const command_list *index_list()
{
    static command_list *list = com_create_list(nullptr, index_tokens);
    return list;
}

} // namespace

// Works left to right and looks at the next character before that one is changed: "A+B+~10~" gives
// "A(B)[10]", the first + seeing B, the second seeing ~, the first ~ seeing 1 and the last ~ the
// string's end.
char *release_to_word(char *text)
{
    for (char *c = text; *c != '\0'; ++c) {
        if (*c == '+')
            *c = c[1] == '~' ? ')' : '(';
        else if (*c == '~')
            *c = c[1] != '\0' ? '[' : ']';
    }
    return text;
}

void monte_index_free(monte_index *index)
{
    delete index;
}

// Keywords may come in any order; each count line sizes its list, and the release or segment lines
// after it fill that list in file order. Reading stops at "end" or at the end of the file, and the
// index is returned only if no read failed.
monte_index *parse_monte_index(const char *path)
{
    // The unique_ptr frees the index on every early return; only the final release() hands it to
    // the caller.
    std::unique_ptr<monte_index> index(new (std::nothrow) monte_index);
    if (!index) {
        log_msg(L_ERROR, "No memory to create monte index!\n");
        return nullptr;
    }
    FILE *file = buf_open(path, "r");
    if (file == nullptr) {
        log_msg(L_MESSAGE, "can't open file {%s}: %s\n", escaped_name(path).c_str(), buf_open_failure());
        return nullptr;
    }
    auto fail = [&]() -> monte_index * {
        buf_close(file);
        return nullptr;
    };
    // A read that fails is no end of the file: it is reported with its
    // place and the index is not taken.
    const read_error_watch read_errors;
    // Every release and segment takes a line of its own: a count the file
    // cannot hold is refused before any list is sized by it.
    struct stat st {};
    // When fstat fails the size is 0, so the check below then allows counts of at most 1.
    const long file_size = fstat(fileno(file), &st) == 0 ? static_cast<long>(st.st_size) : 0;
    bool have_releases = false, have_segments = false;
    int releases_read = 0, segments_read = 0;
    // Without its keyword list the file's lines would read as unknown
    // commands: the file is not read.
    const command_list *keywords = nullptr;
    try {
        keywords = index_list();
    } catch (const std::bad_alloc &failure) {
        p_out_of_memory(buf_line(file), path, allocation_what(failure), "Monte Carlo index file");
        return fail();
    }
    char token[TOKEN_BUF_SIZE];
    for (;;) {
        if (pop_token(file, token, "") < 0) {
            // pop_token also stops on a failed read; only a clean end of file without "end" gives
            // the warning and keeps what was read.
            if (read_errors.met())
                return fail();
            log_msg(L_WARNING, "No end of file marker in monte index file %s\n", path);
            break;
        }
        char word[TOKEN_BUF_SIZE];
        lowercase(token, word);
        int id = com_reference(keywords, word);
        if (id == IX_END) {
            // A shortfall only warns: the missing names stay "" in the lists.
            if (releases_read != index->nreleases)
                log_msg(L_WARNING, "Index file %s contains only %d releases, claims %d\n", path,
                        releases_read, index->nreleases);
            if (segments_read != index->nsegments)
                log_msg(L_WARNING, "Index file %s contains only %d segments, claims %d\n", path,
                        segments_read, index->nsegments);
            break;
        }
        switch (id) {
        case IX_YEARS:
            if (!read_int_quiet(file, &index->years)) {
                p_error(file, "Error parsing # of years in index file {%s}.  %s\n", escaped_name(path).c_str(),
                        "Aborting");
                return fail();
            }
            break;
        case IX_NUMBER_OF_RELEASES:
        case IX_NUMBER_OF_SEGMENTS: {
            const bool rel = id == IX_NUMBER_OF_RELEASES;
            int n = 0;
            if (!read_int_quiet(file, &n) || n < 0) {
                p_error(file, "Error parsing # of %s in index file {%s}.  %s\n",
                        rel ? "releases" : "segments", escaped_name(path).c_str(), "Aborting");
                return fail();
            }
            // About 8 bytes per entry line at least: an 800-byte file allows 800 / 8 + 1 = 101
            // entries, so a claim of 102 is refused.
            if (n > file_size / 8 + 1) {
                p_error(file, "Index file {%s} claims %d %s but holds only %ld bytes.\n", escaped_name(path).c_str(), n,
                        rel ? "releases" : "segments", file_size);
                return fail();
            }
            // assign replaces the list of an earlier count line, and the counter is set back to 0
            // below, so a repeated count line drops the names read before it.
            try {
                (rel ? index->releases : index->segments).assign(static_cast<size_t>(n), "");
            } catch (const std::bad_alloc &) {
                log_msg(L_ERROR, rel ? "No memory for index releases!\n"
                                     : "No memory for index segments!\n");
                return fail();
            }
            (rel ? index->nreleases : index->nsegments) = n;
            (rel ? have_releases : have_segments) = true;
            (rel ? releases_read : segments_read) = 0;
            break;
        }
        case IX_RELEASE:
        case IX_SEGMENT: {
            const bool rel = id == IX_RELEASE;
            // Without a count there is no list to store into, so the whole index is refused.
            if (!(rel ? have_releases : have_segments)) {
                log_msg(L_ERROR,
                        rel ? "release token read before # of releases token.  %s\n"
                            : "segment token read before # of segments token.  %s\n",
                        "Aborting");
                return fail();
            }
            if (pop_token(file, token, "") < 0) {
                p_error(file, "Unexpected EOF reading monte index {%s}  %s\n", escaped_name(path).c_str(), "Aborting");
                return fail();
            }
            // Underscores become blanks first; release keys are then decoded from their + and ~
            // form.
            unders_to_spaces(token);
            if (rel)
                release_to_word(token);
            std::vector<std::string> &list = rel ? index->releases : index->segments;
            int &read = rel ? releases_read : segments_read;
            // Names past the declared count are not stored, but the counter still grows, so the
            // end check reports the true number read.
            if (read < static_cast<int>(list.size()))
                list[static_cast<size_t>(read)] = token;
            else if (rel)
                log_msg(L_WARNING, "Read release number %d, index claims only %d!\n", read + 1,
                        static_cast<int>(list.size()));
            else
                log_msg(L_WARNING, "Read segment number %d, index claims only %d!\n", read + 1,
                        static_cast<int>(list.size()));
            ++read;
            break;
        }
        case IX_ALTERNATIVE:
            if (pop_token(file, token, "") < 0) {
                p_error(file, "Unexpected EOF reading monte index {%s}  %s\n", escaped_name(path).c_str(), "Aborting");
                return fail();
            }
            index->name = token;
            break;
        default:
            // An unknown word is reported and skipped; reading goes on with the next token.
            unknown_command(file, token);
            break;
        }
    }
    // A read that failed anywhere, even where the loop did not stop for it, drops the whole index.
    if (read_errors.met())
        return fail();
    buf_close(file);
    return index.release();
}
