// Alternative file writer: one alternative in the grammar its reader takes.
#include "modes/alt_writer.h"

#include "files/monte_records.h"

#include <cerrno>

namespace {

// The error number of the line that failed (EIO when the system left
// none), left in errno too: the caller, which knows the file, says it.
int failed()
{
    if (errno == 0)
        errno = EIO;
    return errno;
}

const char *source_word(bool archive)
{
    return archive ? "archive" : "user_data";
}

} // namespace

int write_altern_data(FILE *file, const alternative_object *alt)
{
    const char *name = alt->name.empty() ? " " : alt->name.c_str();
    bool has_archive = !alt->flow_archive.empty();
    errno = 0;
    if (std::fprintf(file, "%s %d\n", "version", 7) < 0)
        return failed();
    if (std::fprintf(file, "%s %s\n", "alternative", name) < 0)
        return failed();
    if (std::fprintf(file, "\t%s %s\n", "use_flow_from", source_word(alt->flow_source != 0)) < 0)
        return failed();
    if (alt->flow_source != FLOW_FROM_ARCHIVE && alt->games >= 1 &&
        std::fprintf(file, "\t%s %d\n", "ngames", alt->games) < 0)
        return failed();
    if (has_archive &&
        std::fprintf(file, "\t%s %s\n", "flow_archive_name", alt->flow_archive.c_str()) < 0)
        return failed();
    // The sources are written whatever the flows: left out, they would read
    // back as the reader's defaults rather than as the record held them.
    if (std::fprintf(file, "\t%s %s\n", "use_spill_from",
                     source_word(alt->spill_source == SPILL_FROM_ARCHIVE)) < 0)
        return failed();
    if (std::fprintf(file, "\t%s %s\n", "use_elev_from",
                     source_word(alt->elev_source == ELEV_FROM_ARCHIVE)) < 0)
        return failed();
    if (alt->multi) {
        const multi_data &m = *alt->multi;
        if (std::fprintf(file, "\t%s %d %d", "multi_data", m.archive_games, m.years) < 0)
            return failed();
        int n = static_cast<int>(m.runs.size());
        for (int i = 0; i < n; ++i)
            if (std::fprintf(file, "%s%d%s", i % 5 == 0 ? "\t\t" : " ", m.runs[i],
                             (i + 1) % 5 == 0 ? "\n" : "") < 0)
                return failed();
        // The line ends after the last count (or at once without any).
        if ((n % 5 != 0 || n == 0) && std::fputc('\n', file) == EOF)
            return failed();
    }
    if (std::fprintf(file, "\t%s %d\n", "input_files", alt->years) < 0)
        return failed();
    for (int i = 0; i < alt->years; ++i) {
        const std::string *f =
            i < static_cast<int>(alt->input_files.size()) ? &alt->input_files[i] : nullptr;
        if (std::fprintf(file, "%s%s\n", i == 0 ? " " : "\t\t",
                         f && !f->empty() ? f->c_str() : "No_Filename") < 0)
            return failed();
    }
    if (std::fprintf(file, "%send %s (%s)\n\n", "", "alternative", name) < 0)
        return failed();
    return 0;
}
