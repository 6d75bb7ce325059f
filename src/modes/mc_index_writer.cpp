// Monte Carlo index writer: the distinct release keys and river segments of
// an alternative's output file, written as its index file.
#include "modes/mc_index_writer.h"

#include "files/safe_output.h"
#include "modes/mc_output_writer.h"

#include "engine/log.h"
#include "files/mc_output_file.h"
#include "files/tokenizer.h"
#include "files/alternatives_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

char index_name_buf[256];

std::string release_key(const rls *r)
{
    return r->site + "(" + r->species + ")[" + std::to_string(r->date) + "]";
}

// Whether a line failed to be written; errno then holds its reason.
bool failed(int printed)
{
    if (printed >= 0)
        return false;
    if (errno == 0)
        errno = EIO;
    return true;
}

} // namespace

char *word_to_release(char *text)
{
    for (char *c = text; *c != '\0'; ++c) {
        if (*c == '(' || *c == ')')
            *c = '+';
        else if (*c == '[' || *c == ']')
            *c = '~';
    }
    return text;
}

int list_include_string(std::vector<std::string> *list, const char *text, int *count)
{
    for (const std::string &s : *list)
        if (s == text)
            return -1;
    list->emplace_back(text);
    if (count != nullptr)
        ++*count;
    log_msg(L_DEBUG, "String list element %s added!\n", text);
    return 1;
}

int create_release_and_segment_lists(const at_struct *at, int *nreleases, int *nsegments,
                                     std::vector<std::string> *releases,
                                     std::vector<std::string> *segments)
{
    releases->clear();
    segments->clear();
    *nreleases = 0;
    *nsegments = 0;
    if (at->years_read < 1 || at->year.empty() || at->year[0].releases == nullptr) {
        log_msg(L_ERROR, "Bogus data for release lists!\n");
        return 0;
    }
    const rls *first = at->year[0].releases;
    std::string key = release_key(first);
    log_msg(L_DEBUG, "Initializing release list with %s\n", key.c_str());
    releases->push_back(key);
    *nreleases = 1;
    if (first->segs != nullptr) {
        log_msg(L_DEBUG, "Initializing segment list with %s\n", first->segs->name.c_str());
        segments->push_back(first->segs->name);
        *nsegments = 1;
    }
    for (int y = 0; y < at->years_read && y < static_cast<int>(at->year.size()); ++y) {
        for (const rls *r = at->year[static_cast<size_t>(y)].releases; r != nullptr; r = r->next) {
            for (const river_seg_info *s = r->segs; s != nullptr; s = s->next)
                list_include_string(segments, s->name.c_str(), nsegments);
            list_include_string(releases, release_key(r).c_str(), nreleases);
        }
    }
    return 1;
}

const char *monte_index_filename(const char *name)
{
    if (name == nullptr || 2 * std::strlen(name) + 5 >= sizeof index_name_buf) {
        log_msg(L_ERROR, "alternative name too large for buffer\n");
        return nullptr;
    }
    std::snprintf(index_name_buf, sizeof index_name_buf, "%s/%s.%s", name, name, "ind");
    return index_name_buf;
}

int write_monte_index_to(FILE *file, const at_struct *at)
{
    if (at->years_read < 1 || at->year.empty() || at->year[0].releases == nullptr) {
        log_msg(L_WARNING, "No releases in monte carlo!  No data for index file!\n");
        return -1;
    }
    // The reason of the first failure stays in errno for the caller, which
    // knows the file and says it.
    auto fail = []() { return -1; };
    errno = 0;
    if (failed(std::fprintf(file, "# Monte Carlo Index file generated automatically by QUELP\n")) ||
        failed(std::fprintf(file, "# DO NOT EDIT; this file will be overwritten without warning\n")) ||
        failed(std::fprintf(file, " %s %s\n", "alternative", at->alternative.c_str())) ||
        failed(std::fprintf(file, " %s %d\n", "years", at->years)))
        return fail();
    std::vector<std::string> releases, segments;
    int nreleases = 0, nsegments = 0;
    if (!create_release_and_segment_lists(at, &nreleases, &nsegments, &releases, &segments))
        return -1;
    errno = 0; // the lists' messages may have left one
    if (failed(std::fprintf(file, " %s %d\n", "number_of_releases", nreleases)))
        return fail();
    for (const std::string &key : releases) {
        std::string w = name_to_word(key);
        word_to_release(w.data());
        if (failed(std::fprintf(file, "  %s %s\n", "release", w.c_str())))
            return fail();
    }
    if (failed(std::fprintf(file, " %s %d\n", "number_of_segments", nsegments)))
        return fail();
    for (const std::string &name : segments) {
        if (failed(std::fprintf(file, "  %s %s\n", "segment", name_to_word(name).c_str())))
            return fail();
    }
    if (failed(std::fprintf(file, "%s\n", "end")))
        return fail();
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        if (errno == 0)
            errno = EIO;
        return fail();
    }
    return 0;
}

int write_monte_index(const char *path, const at_struct *at)
{
    if (at->years_read < 1 || at->year.empty() || at->year[0].releases == nullptr) {
        log_msg(L_WARNING, "No releases in monte carlo!  No data for index file!\n");
        return -1;
    }
    safe_output index;
    if (!index.open(path)) {
        log_msg(L_ERROR, "can't open file {%s} for writing\n", path);
        return -1;
    }
    if (write_monte_index_to(index.stream(), at) != 0) {
        index.abandon(errno);
        return -1;
    }
    return index.commit() ? 0 : -1;
}

int write_index_from_output(const char *output_path, safe_output *index)
{
    at_struct *at = parse_at_input(output_path);
    if (at == nullptr)
        return -1;
    int result = write_monte_index_to(index->stream(), at);
    const int err = errno;
    at_struct_free(at);
    errno = err;
    return result;
}

int write_index_from_outline(const written_outline &outline, safe_output *index)
{
    // The outline as a reader of the file would hold it: blanks restored,
    // lists in reverse file order, one year entry per announced year.
    auto blanks = [](std::string word) {
        for (char &c : word)
            if (c == '_')
                c = ' ';
        return word;
    };
    at_struct at;
    at.alternative = outline.alternative;
    at.years = outline.years;
    at.year.assign(static_cast<size_t>(outline.years > 0 ? outline.years : 0), at_year{});
    for (const auto &block : outline.year_blocks) {
        if (at.years_read >= at.years)
            break;
        at_year &y = at.year[static_cast<size_t>(at.years_read++)];
        for (const written_outline::release_words &w : block) {
            rls *r = new rls;
            r->next = y.releases;
            y.releases = r;
            r->species = blanks(w.species);
            r->site = blanks(w.site);
            r->date = w.date;
            for (const std::string &segment : w.segments) {
                river_seg_info *seg = new river_seg_info;
                seg->name = blanks(segment);
                seg->next = r->segs;
                r->segs = seg;
            }
        }
    }
    return write_monte_index_to(index->stream(), &at);
}

int make_monte_index_from_output(const char *name)
{
    const char *out = monte_output_name(name);
    if (out == nullptr)
        return -1;
    at_struct *at = parse_at_input(out);
    if (at == nullptr)
        return -1;
    const char *path = monte_index_filename(name);
    int result = path ? write_monte_index(path, at) : -1;
    at_struct_free(at);
    return result;
}
