// Alternatives list: the known alternative names of the working directory,
// sorted by byte order, with a cursor, a free flag per entry, the file names
// of an alternative, change detection of the list file and output files, and
// the reader of the list of alternatives to run.
#include "files/alternatives_list.h"

#include "engine/log.h"
#include "files/parse_utils.h"
#include "files/tokenizer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <unistd.h>
#include <vector>

namespace {

struct altern_entry {
    std::string name;
    int32_t flag = 0;
    file_state seen;           // output file at the last check
};

std::vector<altern_entry> altern_tree;  // ascending byte order, no duplicates
size_t cursor = 0;                      // == size(): past the end
file_stamp alts_stamp;                  // ".quelp1-alts" at the last check
timespec check_save{};                  // last check of the output files

// The alternative_listings_together scopes alive, and the directories
// they said cannot name an alternative.
int listings_together = 0;
std::vector<std::string> said_unnamable;

char output_name_buf[256];
char altern_name_buf[256];

// Lower bound of the name in the sorted list.
size_t find_pos(const char *name)
{
    auto it = std::lower_bound(altern_tree.begin(), altern_tree.end(), name,
                               [](const altern_entry &e, const char *n) {
                                   return std::strcmp(e.name.c_str(), n) < 0;
                               });
    return static_cast<size_t>(it - altern_tree.begin());
}

bool later(const timespec &a, const timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

const char *form_name(const char *name, const char *ext, char *buf, const char *overrun)
{
    if (name == nullptr)
        return nullptr;
    size_t len = std::strlen(name);
    if (2 * len + 5 >= 256) {
        if (len >= 256)
            log_lines(L_ERROR, overrun);
        else
            log_msg(L_ERROR, "alternative name too large for buffer\n");
        return nullptr;
    }
    std::snprintf(buf, 256, "%s/%s.%s", name, name, ext);
    return buf;
}

} // namespace

const char *alternative_name_fault(const char *name)
{
    const char *not_one = "is not a single directory name";
    if (name == nullptr || name[0] == '\0')
        return not_one;
    if (std::strchr(name, '/') != nullptr)
        return not_one;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return not_one;
    // Its files' names, name/name.ext, fit one name of 255 characters.
    if (std::strlen(name) > static_cast<size_t>(MAX_ALTERN_NAME))
        return "is longer than 125 characters";
    // The readers expand a leading "~" as a home directory: "~/~.alt"
    // would be read from there while the outputs go to "./~".
    if (name[0] == '~')
        return "begins with \"~\", which file names take for a home directory";
    return nullptr;
}

int valid_alternative_name(const char *name)
{
    return alternative_name_fault(name) == nullptr ? 1 : 0;
}

bool deleted_alternative_leftover(const char *name)
{
    static const char kDeleted[] = ".deleted.";
    const size_t unique = 6, middle = sizeof kDeleted - 1;
    const size_t length = name ? std::strlen(name) : 0;
    if (length < 1 + middle + unique || name[0] != '~')
        return false;
    const char *tail = name + length - unique;
    if (std::strncmp(tail - middle, kDeleted, middle) != 0)
        return false;
    // The letters and digits of the C locale, whatever locale is in force.
    for (size_t i = 0; i < unique; ++i) {
        const char c = tail[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

alternative_listings_together::alternative_listings_together() { ++listings_together; }

alternative_listings_together::~alternative_listings_together()
{
    if (--listings_together == 0)
        said_unnamable.clear();
}

namespace {

// Whether the directory that cannot name an alternative is to be said:
// once inside alternative_listings_together scopes, else every time.
bool say_unnamable(const char *name)
{
    if (listings_together == 0)
        return true;
    if (std::find(said_unnamable.begin(), said_unnamable.end(), name) != said_unnamable.end())
        return false;
    said_unnamable.emplace_back(name);
    return true;
}

} // namespace

std::vector<std::string> alternatives_in_directory(bool report, bool *opened)
{
    std::vector<std::string> names;
    DIR *dir = opendir(".");
    if (opened)
        *opened = dir != nullptr;
    if (dir == nullptr) {
        if (report)
            log_msg(L_ERROR, "Unable to open current directory.\n");
        return names;
    }
    while (dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (stat(name, &st) != 0) {
            if (report)
                log_msg(L_MESSAGE, "Can't stat file %s\n", escaped_name(name).c_str());
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            continue;
        if (!valid_alternative_name(name)) {
            if (report && !deleted_alternative_leftover(name) && say_unnamable(name))
                log_msg(L_WARNING, "Directory %s cannot name an alternative; skipped.\n", escaped_name(name).c_str());
            continue;
        }
        const char *alt = monte_altern_name(name);
        if (alt != nullptr && access(alt, R_OK) == 0)
            names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool alternatives_of_directory(std::vector<std::string> *names)
{
    bool opened = false;
    try {
        *names = alternatives_in_directory(true, &opened);
    } catch (const std::bad_alloc &) {
        log_msg(L_ERROR, "no memory for the list of alternatives\n");
        return false;
    }
    return opened;
}

int altern_update_directory()
{
    empty_altern_list();
    std::vector<std::string> names;
    if (!alternatives_of_directory(&names))
        return 0;
    for (const std::string &name : names)
        if (altern_list_add(name.c_str()) == 0)
            return 0;
    return 1;
}

int altern_list_add(const char *name)
{
    if (name == nullptr || name[0] == '\0') {
        log_msg(L_ERROR, "Illegal alternative name flagged in altern_list\n");
        return 0;
    }
    if (!valid_alternative_name(name)) {
        log_msg(L_ERROR, "Illegal alternative name flagged in altern_list\n");
        return 0;
    }
    size_t pos = find_pos(name);
    if (pos < altern_tree.size() && altern_tree[pos].name == name) {
        log_msg(L_WARNING, "Trying to add existing list element %s!\n", name);
        cursor = pos;
        return -1;
    }
    altern_entry entry;
    entry.name = name;
    altern_tree.insert(altern_tree.begin() + static_cast<long>(pos), std::move(entry));
    cursor = pos;
    return 1;
}

void altern_list_remove(const char *name)
{
    if (name == nullptr)
        return;
    size_t pos = find_pos(name);
    if (pos < altern_tree.size() && altern_tree[pos].name == name) {
        altern_tree.erase(altern_tree.begin() + static_cast<long>(pos));
        if (cursor > pos)
            --cursor;
        if (cursor > altern_tree.size())
            cursor = altern_tree.size();
    }
}

void empty_altern_list()
{
    altern_tree.clear();
    cursor = 0;
}

void reset_altern_list()
{
    cursor = 0;
}

void inc_altern_list()
{
    if (cursor < altern_tree.size())
        ++cursor;
}

const char *get_current_list_altern()
{
    return cursor < altern_tree.size() ? altern_tree[cursor].name.c_str() : nullptr;
}

int32_t get_current_altern_list_flag()
{
    return cursor < altern_tree.size() ? altern_tree[cursor].flag : -1;
}

void set_current_altern_list_flag(int32_t value)
{
    if (cursor < altern_tree.size())
        altern_tree[cursor].flag = value;
}

void clear_all_altern_flags()
{
    for (altern_entry &e : altern_tree)
        e.flag = 0;
    cursor = altern_tree.size();
}

int search_altern_list(const char *name)
{
    if (name == nullptr) {
        cursor = altern_tree.size();
        return 0;
    }
    size_t pos = find_pos(name);
    if (pos < altern_tree.size() && altern_tree[pos].name == name) {
        cursor = pos;
        return 1;
    }
    cursor = altern_tree.size();
    return 0;
}

int altern_exists(const char *name)
{
    return search_altern_list(name);
}

int get_altern_list_size()
{
    return static_cast<int>(altern_tree.size());
}

int get_current_list_item_number()
{
    return static_cast<int>(cursor);
}

std::string listed_text_of_line(const char *line)
{
    std::string text(line);
    text.erase(std::min(text.find_first_of("#\n"), text.size()));
    // Only a blank is taken off: any other byte (a letter of another
    // alphabet, a control character) belongs to the text, which is then
    // no name and refused with its line.
    static const char blanks[] = " \t\r\v\f";
    const size_t last = text.find_last_not_of(blanks);
    if (last == std::string::npos)
        return std::string();
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(blanks));
    return text;
}

std::vector<listed_alternative> read_alternatives_to_run(FILE *file, bool say_repeats)
{
    std::vector<listed_alternative> names;
    std::unordered_map<std::string, int> first_line;  // name -> line first listed
    // One name a line: the line's text without its comment and the blanks
    // around it. A text that is not one word comes as it is, for the
    // caller to refuse at its line.
    // A byte-order mark some editors save at the start of a text is no
    // byte of the first name.
    static const char byte_order_mark[] = "\xEF\xBB\xBF";
    bool first_line_read = false;
    while (const char *read = Read_Line(file)) {
        const int line = buf_line(file);
        if (!first_line_read && std::strncmp(read, byte_order_mark, sizeof byte_order_mark - 1) == 0)
            read += sizeof byte_order_mark - 1;
        first_line_read = true;
        // A line too long to take is said by the reader and given empty.
        if (buf_line_skipped(file)) {
            names.push_back({std::string(), line});
            continue;
        }
        const std::string text = listed_text_of_line(read);
        if (text.empty())
            continue;
        const auto [first, fresh] = first_line.emplace(text, line);
        if (!fresh) {
            if (say_repeats)
                p_warning(file, "Alternative %s is listed again (first at line %d); it runs once.\n",
                          escaped_name(text).c_str(), first->second);
            continue;
        }
        names.push_back({text, line});
    }
    return names;
}

bool listed_text_is_one_word(const char *text)
{
    if (text == nullptr)
        return false;
    for (const char *c = text; *c != '\0'; ++c) {
        const char one[2] = {*c, '\0'};
        if (!reads_as_one_word(one))
            return false;
    }
    return true;
}

const char *listed_alternative_fault(const char *name)
{
    if (!listed_text_is_one_word(name))
        return "is not one word of letters, digits and . _ + - ~";
    return alternative_name_fault(name);
}

const char *monte_output_name(const char *name)
{
    return form_name(name, "out", output_name_buf, "Buffer overrun determining output name\n");
}

const char *monte_altern_name(const char *name)
{
    return form_name(name, "alt", altern_name_buf,
                     "Buffer overrun determining alternative name\n");
}

int working_directory_modified(file_stamp *last)
{
    file_stamp *seen = last ? last : &alts_stamp;
    struct stat st;
    if (stat(".quelp1-alts", &st) != 0) {
        log_msg(L_ERROR, "Can't access .quelp1-alts in the current working directory!\n");
        return -1;
    }
    const file_state now = state_of(st);
    if (now == *seen)
        return 0;
    *seen = now;
    return 1;
}

int altern_files_modified(timespec *last_check)
{
    timespec *check = last_check ? last_check : &check_save;
    int result = 0;
    size_t i = 0;
    while (i < altern_tree.size()) {
        altern_entry &e = altern_tree[i];
        const output_change change = alternative_output_change(e.name.c_str(), *check, &e.seen);
        if (change == output_change::unreadable) {
            log_msg(L_MESSAGE, "Alternative %s no longer accessible, %s\n", e.name.c_str(),
                    "removing from list");
            altern_tree.erase(altern_tree.begin() + static_cast<long>(i));
            result = -1;
            continue;
        }
        e.flag = change == output_change::changed ? 1 : 0;
        if (change == output_change::changed && result >= 0)
            ++result;
        ++i;
    }
    cursor = altern_tree.size();
    set_altern_updated_flag(check);
    return result;
}

output_change alternative_output_change(const char *name, const timespec &last_check, file_state *seen)
{
    const char *out = monte_output_name(name);
    if (out == nullptr || access(out, R_OK) != 0) {
        *seen = file_state{};
        return output_change::unreadable;
    }
    struct stat st {};
    if (stat(out, &st) != 0) {
        const char *text = std::strerror(errno);
        log_msg(L_WARNING, "Can't access alternative %s, Error %s\n", name, text ? text : "");
        return output_change::same;
    }
    // A file seen before is compared whole, its status change time too:
    // the size and modification time of a file rewritten in place can be
    // put back, its status change time not.
    const file_state now = state_of(st);
    const bool changed = later(st.st_mtim, last_check) || (seen->there && !(*seen == now));
    *seen = now;
    return changed ? output_change::changed : output_change::same;
}

void set_altern_updated_flag(timespec *holder)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    *(holder ? holder : &check_save) = now;
}
