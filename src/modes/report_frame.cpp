// Report back end: pagination of the selected variables into fixed-width
// columns, the heading lines, the rows of values and period lists, and the
// temporary report files.
#include "modes/report_frame.h"

#include "engine/log.h"
#include "engine/period_list.h"
#include "files/output_helpers.h"
#include "modes/alt_reports.h"
#include "modes/report_vars.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Read by report_page_columns and write_period on every call, so a line length changed between
// pages or between calls alters the columns and the wrapping from then on.
int g_report_line_length = 80;

namespace {

// Each column's heading is spread over this many lines, one underscore-separated piece per line. A
// name with more pieces than this loses its leading pieces.
constexpr int HEADER_LINES = 5;

// Starts a continuation line of a period list, padded with blanks to the label width so the
// wrapped text lines up under the first value column.
void indent_line(FILE *file)
{
    std::fprintf(file, "\n%*s", REPORT_LABEL_WIDTH, "");
}

// The heading of one column: the name, or for an element of an array of
// several values the name followed by "_[n]".
std::string column_heading(const report_var &row, int element)
{
    std::string h = row.name;
    if (row.count > 1)
        h += "_[" + std::to_string(element) + "]";
    return h;
}

// Opens a new temporary report file (mode 0600, created exclusively) in
// $TMPDIR or /tmp; null when it cannot be made. `path` gets its name.
FILE *open_report_file(std::string *path)
{
    // An empty TMPDIR is treated like an unset one, so the file goes to /tmp.
    const char *dir = std::getenv("TMPDIR");
    std::string pattern = std::string((dir && *dir) ? dir : "/tmp") + "/quelpXXXXXX";
    // mkstemp rewrites the XXXXXX of its template in place, so it needs a writable, NUL-terminated
    // copy rather than the string's own buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return nullptr;
    // If fdopen fails it does not take the descriptor, so the descriptor must be closed here. The
    // file mkstemp created must also be unlinked, or an empty file is left behind.
    FILE *file = fdopen(fd, "w+");
    if (file == nullptr) {
        // The empty file made just now: nothing is lost or left in it.
        (void)close(fd);
        (void)unlink(name.data());
        return nullptr;
    }
    *path = name.data();
    return file;
}

// Closes a report file; on a failed write (`failed`: one found by its
// writer) the file is removed and the name cleared.
void close_report_file(FILE *file, std::string *path, bool failed)
{
    // The stream's error flag catches failed buffered writes that the writers never checked.
    // fclose can also fail while flushing what is still buffered.
    failed = failed || std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        perror_msg(path->c_str());
        // The unfinished report would stay in the temporary folder.
        if (unlink(path->c_str()) != 0 && errno != ENOENT)
            log_msg(L_ERROR, "unable to remove {%s}: %s\n", path->c_str(), std::strerror(errno));
        // The empty name is what write_report_file returns. Callers therefore see the same result
        // for a failed write as for a file that could not be opened, and have nothing to remove.
        path->clear();
    }
}

// Shared by both public entry points. With `only`, it writes that one category. With null, it
// writes every category with a chosen variable whose report_categories_set is nonzero: either some
// item is chosen, or the category has no item list (-1).
std::string write_report_file(const report_info *info, const report_choice *only,
                              const char *failure)
{
    std::string path;
    FILE *file = open_report_file(&path);
    if (file == nullptr) {
        log_lines(L_ERROR, failure);
        return std::string();
    }
    // A header that fails is reported by write_header; no data follow it.
    const bool header_failed = write_header(file, "Report Data", "none") != 0;
    if (!header_failed && only != nullptr) {
        write_data(file, info, only);
    } else if (!header_failed) {
        // The choices array ends at the entry whose name is null.
        for (const report_choice *c = info->choices; c->name != nullptr; ++c)
            if (report_variables_set(info, c) == 1 && report_categories_set(info, c) != 0)
                write_data(file, info, c);
    }
    // The header failure is passed in because it may not have set the stream's error flag. Passing
    // it still removes the file.
    close_report_file(file, &path, header_failed);
    return path;
}

} // namespace

// Example: an 80-character line gives (80-21)/11 = 5 columns. Lengths of 104, 140 and 1024 give 7,
// 10 and 91. A line shorter than one column after the label still gets one.
int report_page_columns()
{
    int cols = (g_report_line_length - REPORT_LABEL_WIDTH) / REPORT_COLUMN_WIDTH;
    return cols < 1 ? 1 : cols;
}

// Resumes where the last call stopped (`state`) and fills the page up to report_page_columns
// columns. Unselected variables are skipped. When the page is full or the table ends, it saves the
// next variable and element in `state` for the next call.
int get_next_var_list(const report_var *table, const report_struct *selection,
                      report_pager *state, report_page *page)
{
    page->entries.clear();
    const int capacity = report_page_columns();
    int used = 0;
    int v = state->next_var;
    int e = state->next_element;
    // The loop stops at the table's null-name terminator. Moving to the next variable always
    // restarts at its element 0.
    for (; table[v].name != nullptr; ++v, e = 0) {
        // A selection shorter than the table leaves the variables past its end unselected.
        const bool selected = v < static_cast<int>(selection->selected.size()) &&
                              selection->selected[static_cast<size_t>(v)] != 0;
        if (!selected)
            continue;
        const report_var &row = table[v];
        // Period-list variables carry a count of 0 in the tables and take one column's place as a
        // whole page.
        if (row.count <= 0) {
            // A period list stands alone on its page.
            if (used > 0)
                break;
            page->entries.push_back({v, 0, 1});
            // Marking the page full and stepping past the variable keeps the next call from
            // placing it again.
            used = capacity;
            ++v;
            e = 0;
            break;
        }
        const int left = row.count - e;
        const int room = capacity - used;
        // The whole remainder of the variable fits, so the loop goes on to the next variable.
        if (left <= room) {
            page->entries.push_back({v, e, row.count});
            used += left;
            continue;
        }
        // Splits an array across pages. Example: capacity 5, used 3, a 5-element array at e = 0:
        // room is 2, so this page gets elements [0,2) and the next page starts with [2,5).
        if (room > 0) {
            page->entries.push_back({v, e, e + room});
            e += room;
        }
        // With room 0 the page is full. v and e are kept, so the next call resumes at this
        // variable and element.
        break;
    }
    state->next_var = v;
    state->next_element = e;
    // Once the terminator is reached, state stays there, so every later call with the same pager
    // also returns 0.
    return page->entries.empty() ? 0 : 1;
}

void write_report_header(FILE *file, const report_var *table, const report_page *page)
{
    // Each heading line collects one 11-character cell per column, in page order.
    std::string lines[HEADER_LINES];
    auto add_column = [&](const std::string &heading) {
        std::vector<std::string> pieces;
        size_t start = 0;
        for (;;) {
            // Consecutive underscores yield empty pieces, each of which takes a heading line of
            // its own.
            size_t u = heading.find('_', start);
            pieces.push_back(heading.substr(start, u == std::string::npos ? u : u - start));
            if (u == std::string::npos)
                break;
            start = u + 1;
        }
        // The last piece goes on the last line, earlier ones above it.
        int line = HEADER_LINES - 1;
        std::string column[HEADER_LINES];
        for (size_t p = pieces.size(); p-- > 0 && line >= 0; --line)
            column[line] = pieces[p];
        char cell[REPORT_COLUMN_WIDTH + 1];
        for (int l = 0; l < HEADER_LINES; ++l) {
            // The precision also truncates: each piece is right-justified in the column width, and
            // a piece longer than 11 characters keeps only its first 11.
            std::snprintf(cell, sizeof cell, "%*.*s", REPORT_COLUMN_WIDTH, REPORT_COLUMN_WIDTH,
                          column[l].c_str());
            lines[l] += cell;
        }
    };
    for (const report_page_entry &entry : page->entries) {
        const report_var &row = table[entry.var];
        // A period list gets one column headed by its bare name, matching the single column
        // get_next_var_list reserves for it.
        if (row.count <= 0) {
            add_column(row.name);
            continue;
        }
        for (int el = entry.first; el < entry.end; ++el)
            add_column(column_heading(row, el));
    }
    // Each heading line starts with label-width blanks so the headings sit over the values after
    // the 21-character row labels.
    for (const std::string &l : lines)
        std::fprintf(file, "%*s%s\n", REPORT_LABEL_WIDTH, "", l.c_str());
}

int report_write_var(FILE *file, const report_var *row, const void *record, int index, int first,
                     int end)
{
    // A kind outside RV_FLOAT..RV_OUTPUT is rejected before anything is written. do_report then
    // stops the row at this variable.
    if (row->vartype < RV_FLOAT || row->vartype > RV_OUTPUT) {
        log_msg(L_WARNING, "Report tool:Invalid vartype\n");
        return -1;
    }
    // A record whose lookup failed (already logged there) writes no cells and counts as success.
    if (record == nullptr)
        return 0;
    for (int el = first; el < end; ++el) {
        const report_value v = row->get(record, index, el);
        switch (row->vartype) {
        // An absent value still writes an 11-character blank cell, so later columns stay under
        // their headings.
        case RV_INT:
        case RV_SPEC_INT:
            if (v.present)
                std::fprintf(file, "%11d", v.i);
            else
                std::fprintf(file, "%11s", "");
            break;
        case RV_PERIOD:
            // The period text is written with its column count starting at the label width, so
            // wrapping is measured from the first value column.
            write_period(file, v.period, REPORT_LABEL_WIDTH, 0);
            break;
        case RV_OUTPUT:
            if (v.present)
                std::fprintf(file, "%11.2f", v.f);
            break;
        // The remaining float kinds (plain, per-species and array values) are written like
        // integers, with a blank cell when absent.
        default:
            if (v.present)
                std::fprintf(file, "%11.2f", v.f);
            else
                std::fprintf(file, "%11s", "");
            break;
        }
    }
    return 0;
}

void do_report(FILE *file, const report_var *table, const report_page *page, const void *record,
               int index)
{
    for (const report_page_entry &entry : page->entries) {
        const report_var *row = &table[entry.var];
        // Period lists have count 0, so their single element is forced to [0,1) whatever range the
        // entry holds.
        const int end = row->count <= 0 ? 1 : entry.end;
        if (report_write_var(file, row, record, index, entry.first, end) < 0)
            return;
    }
    std::fputc('\n', file);
}

int write_period(FILE *file, const period_list_struct *list, int column, int nested)
{
    const int width = g_report_line_length;
    char text[64];
    // `column` tracks the printed position so each piece can wrap before it would reach the line
    // length. Example at width 80: with column 75 and "120-150" (n = 7), 82 >= 80, so a new line
    // indented to column 21 is started and the text ends at column 28.
    for (const period_list_struct *p = list; p != nullptr; p = p->next) {
        int n = std::snprintf(text, sizeof text, "%d-%d", p->start, p->end);
        if (column + n >= width) {
            indent_line(file);
            column = REPORT_LABEL_WIDTH;
        }
        std::fputs(text, file);
        column += n;
        // A sub-list is written recursively with nested set. Its entries therefore print only
        // their ranges, and the ":value" appears only on top-level entries without a sub-list.
        if (p->sub_list != nullptr) {
            int sub = std::snprintf(text, sizeof text, "%d-%d", p->sub_list->start, p->sub_list->end);
            // Checks room for the opening parenthesis plus the sub-list's first range, so "(" is
            // not left alone at a line end.
            if (column + sub + 1 > width) {
                indent_line(file);
                column = REPORT_LABEL_WIDTH;
            }
            std::fputc('(', file);
            ++column;
            column = write_period(file, p->sub_list, column, 1);
            std::fputc(')', file);
            ++column;
        } else if (!nested) {
            // Only four columns are reserved here, though ":%3.2f" writes at least five characters
            // (":0.50").
            if (column + 4 >= width) {
                indent_line(file);
                column = REPORT_LABEL_WIDTH;
            }
            n = std::snprintf(text, sizeof text, ":%3.2f", p->value);
            std::fputs(text, file);
            column += n;
        }
        // The separator goes only between entries, never after the last one.
        if (p->next != nullptr) {
            std::fputs(", ", file);
            column += 2;
        }
    }
    // The column reached is returned so a recursive caller can go on tracking the position after
    // the ")".
    return column;
}

void write_data(FILE *file, const report_info *info, const report_choice *c)
{
    // Both failures log a message and write nothing for this category.
    if (c->variables == nullptr) {
        log_msg(L_MESSAGE, "No variables set!\n");
        return;
    }
    report_struct *items = nullptr;
    if (c->items != nullptr) {
        // The items function may rebuild a kept list from the current river, species or stocks.
        items = c->items();
        if (items == nullptr) {
            log_msg(L_MESSAGE, "No locations set!\n");
            return;
        }
    }
    // The category's table number indexes the report_info's table array, so the choice's number
    // and the array's order must agree.
    const report_var *table = info->tables[c->table];
    report_pager pager;
    report_page page;
    // Each page writes its heading and then one row per selected item. A long variable selection
    // therefore repeats every item's rows on each page.
    while (get_next_var_list(table, c->variables, &pager, &page)) {
        write_report_header(file, table, &page);
        if (items == nullptr) {
            // A category without an item list has a single record, looked up with an empty name
            // and labelled with the category name.
            std::fprintf(file, "%21.21s", c->name);
            do_report(file, table, &page, c->lookup(""), 0);
            continue;
        }
        std::fputc('\n', file);
        for (int i = 0; i < items->count; ++i) {
            if (!items->selected[static_cast<size_t>(i)])
                continue;
            const char *name = items->names[static_cast<size_t>(i)].c_str();
            if (c->index == nullptr) {
                // The item name is padded or cut to the 21-character label width.
                std::fprintf(file, "%21.21s", name);
                do_report(file, table, &page, c->lookup(name), 0);
                continue;
            }
            // With a second-level list, the item name gets its own line (cut at 80 characters) and
            // the rows beneath it are labelled by the second-level names.
            std::fprintf(file, "%-80.80s\n", name);
            if (c->index2 != nullptr) {
                // With a third-level index, the rows under this item are written by
                // altern_report_output_loop instead of the loop below.
                altern_report_output_loop(file, table, &page, c->lookup(name));
                continue;
            }
            const report_struct *second = c->index();
            if (second == nullptr)
                continue;
            // The record is looked up once per item. Each selected second-level position j is
            // passed as the row index, which the per-species accessors use to pick the species
            // entry.
            const void *record = c->lookup(name);
            for (int j = 0; j < second->count; ++j) {
                if (!second->selected[static_cast<size_t>(j)])
                    continue;
                std::fprintf(file, "%21.21s", second->names[static_cast<size_t>(j)].c_str());
                do_report(file, table, &page, record, j);
            }
        }
    }
    // Called once, after every page of the category has been written.
    free_at_struct_results();
}

std::string write_current_report_file(const report_info *info, const report_choice *category)
{
    // Only the logged text differs from write_all_report_file's failure.
    return write_report_file(info, category, "Couldn't open a temporary file in the report tool.\n");
}

std::string write_all_report_file(const report_info *info)
{
    return write_report_file(info, nullptr, "Couldn't open a temporary file in the report stuff.\n");
}
