// The files of a session and the check of every writer against them.
#include "modes/run_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/escaped_name.h"
#include "engine/file_lookup.h"
#include "engine/log.h"
#include "engine/run_state.h"
#include "files/alt_file.h"
#include "files/alternatives_list.h"
#include "files/datafile.h"
#include "files/datafile_writer.h"
#include "files/flow_archive.h"
#include "files/monte_records.h"
#include "files/safe_output.h"
#include "modes/command_line.h"
#include "modes/mc_index_writer.h"
#include "modes/summary.h"
#include "modes/realtime.h"

namespace {

// ---- names --------------------------------------------------------------------

std::vector<std::string> path_parts(const std::string &path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

std::string dir_part(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The working directory of now ("" when it cannot be told).
std::string working_directory()
{
    return current_working_directory();
}

// The name from the working directory of now: a file noted keeps meaning
// the same file when the desktop program changes its working directory.
std::string absolute(const std::string &name)
{
    if (name.empty() || name[0] == '/')
        return name;
    const std::string here = working_directory();
    return here.empty() ? name : here + "/" + name;
}

// The name a message gives a file of the session: its name as the session
// knows it, unless that is a name from another working directory than the
// one of now (a file noted before a Go to another folder), which would
// read as a file of this one: then its absolute name in the directory it
// was noted in, "." and ".." taken out.
std::string shown_name(const run_file &f)
{
    if (f.folder.empty() || f.name.empty() || f.name[0] == '/' || f.folder == working_directory())
        return escaped_name(f.name);
    return escaped_name((std::filesystem::path(f.folder) / f.name).lexically_normal().string());
}

// Where a name given to the run is read: under the name, else beside the
// program.
std::string found_path(const std::string &name)
{
    if (::access(name.c_str(), F_OK) == 0)
        return name;
    char found[PATH_MAX];
    return find_quelp_file(name.c_str(), found) ? std::string(found) : name;
}

// Where a year's data file is read (as the Monte Carlo driver finds it).
std::string year_path(const std::string &name)
{
    char found[PATH_MAX];
    return find_quelp_file(name.c_str(), found) ? std::string(found) : name;
}

// ---- each file known once ---------------------------------------------------------

// The names of files of a list (files of the session, files a run opened).
template <typename File>
std::vector<std::string> paths_of(const std::vector<File> &files)
{
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const File &f : files)
        paths.push_back(f.path);
    return paths;
}

// The names of one check, each known once: the file it is on the disk
// (device and inode) when it is there, and its canonical name, made only
// when a name it is compared with is not there. Two names are one file as
// same_file says.
class known_names {
public:
    struct known {
        bool there = false;
        dev_t device = 0;
        ino_t inode = 0;
        std::optional<std::string> canonical;
    };
    const known &of(const std::string &name)
    {
        const auto [at, added] = names_.try_emplace(name);
        struct stat st {};
        if (added && ::stat(name.c_str(), &st) == 0)
            at->second = {true, st.st_dev, st.st_ino, std::nullopt};
        return at->second;
    }
    const std::string &canonical(const std::string &name)
    {
        of(name);
        known &k = names_.at(name);
        if (!k.canonical)
            k.canonical = canonical_name(name);
        return *k.canonical;
    }
    bool same(const std::string &a, const std::string &b)
    {
        const known &ka = of(a), &kb = of(b); // the map's nodes stay where they are
        if (ka.there && kb.there)
            return ka.device == kb.device && ka.inode == kb.inode;
        return canonical(a) == canonical(b);
    }

private:
    std::unordered_map<std::string, known> names_;
};

using file_id = std::pair<dev_t, ino_t>;

// A list of names, found by file: the places in it of the names that are
// the same file as a name, by one look-up by its file (and by its
// canonical name among the names not there; among all where it is not
// there), not by a comparison with each.
class file_index {
public:
    file_index(known_names &names, std::vector<std::string> paths) : names_(names), paths_(std::move(paths))
    {
        for (size_t i = 0; i < paths_.size(); ++i) {
            const known_names::known &k = names_.of(paths_[i]);
            if (k.there)
                there_[{k.device, k.inode}].push_back(i);
            else
                missing_.push_back(i);
        }
    }
    // In the order of the list.
    std::vector<size_t> same_as(const std::string &name)
    {
        std::vector<size_t> at;
        auto add = [&at](const std::vector<size_t> *places) {
            if (places != nullptr)
                at.insert(at.end(), places->begin(), places->end());
        };
        const known_names::known &k = names_.of(name);
        if (k.there) {
            const auto same = there_.find({k.device, k.inode});
            add(same != there_.end() ? &same->second : nullptr);
            if (!missing_.empty())
                add(found(by_canonical(missing_, missing_by_canonical_), names_.canonical(name)));
        } else {
            add(found(by_canonical(everyone(), all_by_canonical_), names_.canonical(name)));
        }
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        return at;
    }

private:
    using by_name = std::unordered_map<std::string, std::vector<size_t>>;
    // The places given by their canonical names, made at the first look-up.
    by_name &by_canonical(const std::vector<size_t> &places, std::optional<by_name> &made)
    {
        if (!made) {
            made.emplace();
            for (size_t i : places)
                (*made)[names_.canonical(paths_[i])].push_back(i);
        }
        return *made;
    }
    static const std::vector<size_t> *found(const by_name &map, const std::string &canonical)
    {
        const auto at = map.find(canonical);
        return at != map.end() ? &at->second : nullptr;
    }
    std::vector<size_t> everyone() const
    {
        std::vector<size_t> all(paths_.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        return all;
    }

    known_names &names_;
    std::vector<std::string> paths_;
    std::map<file_id, std::vector<size_t>> there_;
    std::vector<size_t> missing_;
    std::optional<by_name> missing_by_canonical_, all_by_canonical_;
};

// The files a run opened, found by a name: the first that name is (the
// file opened by it, or the file opened then, should the name hold
// another now).
class opened_index {
public:
    opened_index(known_names &names, const std::vector<opened_input> &opened)
        : names_(names), by_name_(names, paths_of(opened))
    {
        for (size_t i = 0; i < opened.size(); ++i)
            by_file_.try_emplace({opened[i].device, opened[i].inode}, i);
    }
    std::optional<size_t> first(const std::string &name)
    {
        std::optional<size_t> first;
        const known_names::known &k = names_.of(name);
        if (const auto at = by_file_.find({k.device, k.inode}); k.there && at != by_file_.end())
            first = at->second;
        const std::vector<size_t> same = by_name_.same_as(name);
        if (!same.empty() && (!first || same.front() < *first))
            first = same.front();
        return first;
    }

private:
    known_names &names_;
    file_index by_name_;
    std::map<file_id, size_t> by_file_;
};


// ---- the session ------------------------------------------------------------------

// What was noted of the session, under one lock (the writers ask on the
// main thread while a run thread may note nothing; tests start sessions
// one after another in one process).
struct session_record {
    std::mutex lock;
    struct noted_files {
        std::vector<run_file> river, program;
        bool program_unknown = false; // noted with no file: the system did not say it
        std::vector<run_file> control, data; // the file read first, then what it included
        std::vector<std::vector<run_file>> data_before; // each data file reading before the last one
        std::vector<run_file> outputs;
        std::vector<run_file> last_go;
        // The files the run's loader could not read and said so, by the
        // names it read them by.
        std::unordered_set<std::string> unread_said;
        // The list of alternatives as the batch Monte Carlo run read it.
        std::optional<list_reading> run_list;
    } n;
};

session_record &session()
{
    static session_record record;
    return record;
}

run_file noted(run_file f)
{
    f.path = absolute(f.path);
    f.folder = working_directory();
    return f;
}

// A file the session reads (by its games, when `games`).
run_file input_file(const std::string &what, const std::string &name, bool games = false)
{
    return {.what = what, .name = name, .path = name, .input = true, .read_by_games = games};
}

// A result of a run: the run being checked writes it when `written`.
run_file result_file(const std::string &what, const std::string &name, bool written)
{
    return {.what = what, .name = name, .path = name, .result = true, .written_by_run = written};
}

const char alternatives_list[] = ".quelp1-alts";

// Notes on a file of the session that the checks could not read it.
void note_unread(run_file &f, const unread_input &u)
{
    f.unread = u.reason;
    f.read_failed = u.part_way;
}

// The list of alternatives as a reading of the checks' own finds it (the
// desktop program, a batch run of another mode): read as the run reads
// it, quietly (its faults of form are the run's to say). Nothing at the
// name, or no regular file there, is no list.
list_reading read_listed_texts()
{
    list_reading reading;
    if (::access(alternatives_list, F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return reading; // no list: nothing to open
    FILE *file = buf_open(alternatives_list, "r");
    if (file == nullptr) {
        if (buf_open_left_unread())
            reading.unread = buf_open_failure();
        return reading;
    }
    buf_quiet(file);
    for (listed_alternative &entry : read_alternatives_to_run(file, false))
        reading.texts.push_back(std::move(entry.name));
    if (const int err = buf_read_failure(file)) {
        reading.unread = std::strerror(err);
        reading.part_way = true;
    }
    buf_close(file);
    return reading;
}

// The names the list of alternatives (whose entry is `list`) holds, loaded
// or not, and in *places how many places the list numbers (the names it
// refuses and the lines it skips keep theirs), as `reading` found them: a
// line's text names one alternative; a text no alternative can have (two
// words, a mark no name holds, a name too long) opens nothing. A list
// there that could not be opened, or whose read failed, is noted on `list`
// (the names after it are not known).
std::vector<std::string> listed_alternatives(run_file &list, const list_reading &reading, size_t *places)
{
    std::vector<std::string> names;
    *places = reading.texts.size();
    for (const std::string &text : reading.texts)
        if (!text.empty() && listed_alternative_fault(text.c_str()) == nullptr)
            names.push_back(text);
    if (!reading.unread.empty())
        note_unread(list, {alternatives_list, reading.unread, reading.part_way});
    return names;
}

// The files of an alternative that are the run's whether it loaded or not:
// its file, and its output and index (kept, or written by a run of it).
void add_alternative_files(std::vector<run_file> &files, const std::string &name, bool runs)
{
    files.push_back(input_file("the file of alternative " + name, name + "/" + name + ".alt"));
    if (const char *out = monte_output_name(name.c_str()))
        files.push_back(result_file("the output of alternative " + name, out, runs));
    if (const char *index = monte_index_filename(name.c_str()))
        files.push_back(result_file("the index of alternative " + name, index, runs));
}

// The files an alternative's file includes.
void add_alternative_includes(std::vector<run_file> &files, const std::string &name,
                              const std::vector<std::string> &includes)
{
    for (const std::string &included : includes)
        files.push_back(input_file("a file the file of alternative " + name + " includes", included));
}

// What a look at a data file found: the files it includes, and those of
// it and them that could not be read.
struct include_scan_found {
    std::vector<std::string> includes;
    std::vector<unread_input> unread;
};
include_scan_found scan_data_file(const std::string &path)
{
    include_scan_found found;
    found.includes = data_file_includes(path.c_str(), &found.unread);
    return found;
}

// Adds a data file (`what`, the name it is read by at `path`) and the files
// it includes (`included_what`), as `scan` found them, each noted unread
// where it could not be read.
void add_data_file(std::vector<run_file> &files, run_file file, const std::string &included_what,
                   const include_scan_found &scan, bool games)
{
    const size_t first = files.size();
    files.push_back(std::move(file));
    for (const std::string &included : scan.includes)
        files.push_back(input_file(included_what, included, games));
    for (const unread_input &u : scan.unread) {
        // The data file by the name it was looked at by, an include by its
        // name found.
        const std::string &looked = files[first].path;
        for (size_t i = first; i < files.size(); ++i)
            if (i == first ? u.path == looked : u.path == files[i].path) {
                note_unread(files[i], u);
                break;
            }
    }
}

// The files each year data file looked at includes: a data file several
// alternatives take their years from is looked at once per look at the
// files (and read only when it changed since it was read last,
// data_file_includes).
using include_scans = std::unordered_map<std::string, include_scan_found>;

// The data file of each of an alternative's years (each name once), with
// what it includes; read by the games of the run being checked when `games`.
void add_year_files(std::vector<run_file> &files, const std::string &name, const std::vector<std::string> &years,
                    include_scans &scans, bool games)
{
    std::vector<std::string> seen;
    for (const std::string &year : years) {
        if (year.empty() || std::find(seen.begin(), seen.end(), year) != seen.end())
            continue;
        seen.push_back(year);
        const std::string path = year_path(year);
        auto scan = scans.find(path);
        if (scan == scans.end())
            scan = scans.emplace(path, scan_data_file(path)).first;
        run_file year_file = input_file("a data file of alternative " + name, found_path(year), games);
        year_file.path = path;
        add_data_file(files, year_file, "a file a data file of alternative " + name + " includes", scan->second,
                      games);
    }
}

// The files of the alternatives of a Monte Carlo job (see job_files).
void add_job_files(std::vector<run_file> &files, const monte_object &job, include_scans &scans)
{
    const int loaded = std::min(job.count, static_cast<int>(job.alternatives.size()));
    for (int j = 0; j < loaded; ++j) {
        const alternative_object &alt = job.alternatives[static_cast<size_t>(j)];
        const std::string name = alt.name;
        add_alternative_files(files, name, true);
        if (job.flags & MONTE_SUMMARY_EACH_GAME) {
            const std::string summaries = game_summaries_name(job, j);
            files.push_back(result_file("the game summaries of alternative " + name, summaries, true));
            files.back().summary = true;
        }
        add_year_files(files, name, alt.input_files, scans, true);
        if (alt.flow_source == FLOW_FROM_ARCHIVE && !alt.flow_archive.empty()) {
            const std::string archive = archive_path(&alt);
            files.push_back(input_file("the flow archive of alternative " + name, archive, true));
        }
    }
}

// The study of the working directory, as its files say now: the list of
// alternatives, and every alternative it names or the directory holds
// (those the Monte Carlo tool lists) that `loaded` does not hold already
// (the batch run's job gives those), each with every file it reads and
// writes: its file and what that includes, its output and index, the data
// file of each year with what that includes, and its flow archive; and the
// game summaries a run of them may write. The batch run and the desktop
// program refuse the same files of it. Its games are not this run's: a
// season saved over the data file read stays a save where one of them
// reads it too (the desktop program puts back the inputs in force after a
// Go).
//
// A batch Monte Carlo run's own reading of the list, when `run_list`, gives
// its names (the list is not read again).
void add_study_alternatives(std::vector<run_file> &files, const std::vector<std::string> &loaded,
                            include_scans &scans, bool run_list = false)
{
    std::unordered_set<std::string> said;
    std::optional<list_reading> run_read;
    {
        session_record &s = session();
        std::lock_guard<std::mutex> guard(s.lock);
        said = s.n.unread_said;
        if (run_list)
            run_read = s.n.run_list;
    }
    files.push_back(input_file("the list of alternatives", alternatives_list));
    size_t places = 0;
    std::vector<std::string> names =
        listed_alternatives(files.back(), run_read ? *run_read : read_listed_texts(), &places);
    files.back().unread_said = said.count(alternatives_list) != 0;
    std::unordered_set<std::string> named(names.begin(), names.end());
    for (const std::string &name : alternatives_in_directory(false))
        if (named.insert(name).second)
            names.push_back(name);
    const std::unordered_set<std::string> in_job(loaded.begin(), loaded.end());
    for (const std::string &name : names) {
        if (in_job.count(name) != 0)
            continue;
        const size_t alternative_file = files.size(); // the file of the alternative, first
        add_alternative_files(files, name, false);
        const char *file = monte_altern_name(name.c_str());
        if (file == nullptr || !valid_alternative_name(name.c_str()))
            continue;
        const alternative_file_names reads = alternative_file_reads(file);
        add_alternative_includes(files, name, reads.includes);
        for (const unread_input &u : reads.unread) {
            if (u.path == files[alternative_file].path) {
                note_unread(files[alternative_file], u);
                continue;
            }
            files.push_back(input_file("a file the file of alternative " + name + " includes", u.path));
            note_unread(files.back(), u);
        }
        // The loader that could not read the alternative's file said why,
        // of it or of a file it includes (the year files it never read).
        if (said.count(files[alternative_file].path) != 0)
            for (size_t i = alternative_file; i < files.size(); ++i)
                files[i].unread_said = true;
        add_year_files(files, name, reads.years, scans, false);
        for (const std::string &archive : reads.archives) {
            // Where the reader finds it: beside the working directory the
            // alternative is read in.
            alternative_object named;
            named.directory = current_dir() != nullptr ? current_dir() : "";
            named.flow_archive = archive;
            files.push_back(input_file("the flow archive of alternative " + name, archive_path(&named)));
        }
    }
    // A run may write a summary of each game of each alternative it runs,
    // numbered by its place in the list, or in the order the desktop
    // program runs them (a job's own are noted already).
    std::unordered_set<std::string> paths;
    for (const run_file &f : files)
        paths.insert(f.path);
    for (size_t n = 1; n <= std::max(places, names.size()); ++n) {
        const std::string summaries = "summary.alt" + std::to_string(n);
        if (paths.count(summaries) == 0)
            files.push_back(result_file("the game summaries of alternative " + std::to_string(n) + " of a run",
                                        summaries, false));
    }
}

// What the batch run mode reads and writes besides the files noted.
void add_run_mode_files(std::vector<run_file> &files)
{
    const int mode = run_mode.mode.load();
    if (mode == 1) {
        const std::vector<run_file> scenario = scenario_run_outputs();
        files.insert(files.end(), scenario.begin(), scenario.end());
    }
    if (mode == 3 || mode == 4) {
        // The real-time Monte Carlo run's game reads the real-time data
        // file; the real-time scenario's season is the -f file itself.
        const std::string data = found_path(rt_datafile());
        add_data_file(files, input_file("the real-time data file", data, mode == 4),
                      "a file the real-time data file includes", scan_data_file(data), mode == 4);
        for (const char *ending : {"real", "out", "ind"})
            files.push_back(result_file("the real-time output", std::string("realtime/realtime.") + ending, true));
        if (mode == 4)
            files.push_back(input_file("the real-time flow archive", "flow.archive", true));
    }
    include_scans scans;
    if (mode != 2) {
        // The study's files are no output of a scenario or a real-time run
        // either.
        add_study_alternatives(files, {}, scans);
        return;
    }
    std::vector<std::string> loaded;
    if (const monte_object *job = run_mode.job.load()) {
        add_job_files(files, *job, scans);
        const int count = std::min(job->count, static_cast<int>(job->alternatives.size()));
        for (int j = 0; j < count; ++j)
            loaded.push_back(job->alternatives[static_cast<size_t>(j)].name);
    }
    // An alternative that failed to load keeps its earlier files. The
    // list is the one the run read.
    add_study_alternatives(files, loaded, scans, true);
}

// ---- the check ------------------------------------------------------------------

// What a file that is not a regular file is.
const char *kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

// False, with the reason, when a name the -o file writes is there and is
// no regular file: the -o name itself, unless a ".ctrl" name, is looked at
// through its links (a link is written at the file it names); a ".ctrl"
// name and its part files as they are (a link there is replaced).
bool writable_kind(const std::string &given, const std::string &written, bool is_given)
{
    struct stat st {}, own {};
    if (::lstat(written.c_str(), &own) != 0)
        return true;
    const bool link = S_ISLNK(own.st_mode);
    if (link && (!is_given || output_file_names(given.c_str()).size() > 1))
        return true;
    if (link && ::stat(written.c_str(), &st) != 0)
        return true; // a link to a file not there yet: it is made
    if (!link)
        st = own;
    if (S_ISREG(st.st_mode))
        return true;
    if (is_given)
        log_msg(L_ERROR, "output file {%s} is %s%s, not a regular file: run not started\n",
                escaped_name(given).c_str(), link ? "a link to " : "", kind_of(st.st_mode));
    else
        log_msg(L_ERROR, "output file {%s} would write {%s}, which is %s, not a regular file: run not started\n",
                escaped_name(given).c_str(), escaped_name(written).c_str(), kind_of(st.st_mode));
    return false;
}

// Says that the -o file cannot be written at `written`, one of the names
// it writes (`given` itself, or a part file of a ".ctrl" name), and why.
void say_output_unwritable(const std::string &given, const std::string &written, const std::string &why)
{
    if (written == given)
        log_msg(L_ERROR, "output file {%s} cannot be written: %s: run not started\n", escaped_name(given).c_str(),
                why.c_str());
    else
        log_msg(L_ERROR, "output file {%s} would write {%s}, which cannot be written: %s: run not started\n",
                escaped_name(given).c_str(), escaped_name(written).c_str(), why.c_str());
}

// False, with the reason, when the folder a name the -o file writes
// would be made in is not there, is no folder, or may not be written by
// this process (the file is written beside its name and renamed over it).
bool folder_takes(const std::string &given, const std::string &written)
{
    const std::string folder = dir_part(written);
    std::string why;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        why = errno == ENOENT ? "is not there" : std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
        why = "is not a folder";
    else if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        why = std::string("cannot be written: ") + std::strerror(errno);
    if (why.empty())
        return true;
    say_output_unwritable(given, written, "its folder {" + escaped_name(folder) + "} " + why);
    return false;
}

std::string capitalised(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The box text of a list of refusals, each a sentence of its own.
std::string box_text(const std::vector<std::string> &refusals, const char *ending)
{
    std::string text;
    for (const std::string &r : refusals)
        text += (text.empty() ? "" : "\n") + capitalised(r) + ": " + ending + ".";
    return text;
}

} // namespace

std::string clash_text(const file_clash &c)
{
    if (c.may_be_program)
        return "output file {" + escaped_name(c.given) + "} " +
               (c.written == c.given ? std::string("is an executable file")
                                     : "would write {" + escaped_name(c.written) + "}, an executable file") +
               ", and the program's own file is not known: it may be the program";
    if (c.written == c.given)
        return "output file {" + escaped_name(c.given) + "} is the same file as " + c.what + " {" + c.name + "}";
    return "output file {" + escaped_name(c.given) + "} would write {" + escaped_name(c.written) +
           "}, the same file as " + c.what + " {" + c.name + "}";
}

void begin_session()
{
    session_record &s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    s.n = {};
}

void note_alternatives_listed(const list_reading &reading)
{
    session_record &s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    s.n.run_list = reading;
}

void note_unread_said(const std::string &path)
{
    session_record &s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    s.n.unread_said.insert(path);
}

void note_river_description(const std::string &name)
{
    session_record &s = session();
    const std::string found = found_path(name);
    std::lock_guard<std::mutex> guard(s.lock);
    s.n.river = {noted(input_file("the river description", found))};
}

void note_program(const std::string &path)
{
    session_record &s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    s.n.program.clear();
    s.n.program_unknown = path.empty();
    if (!path.empty())
        s.n.program.push_back(noted(input_file("the program", path)));
}

void note_file_read(read_place place, const std::string &name, const std::vector<opened_input> &files)
{
    const bool control = place == read_place::control_file;
    const char *const file_what = control ? "the output control file" : "the data file";
    const char *const include_what =
        control ? "a file the output control file includes" : "a file the data file includes";
    std::vector<run_file> read;
    for (size_t i = 0; i < files.size(); ++i) {
        read.push_back(i == 0 ? input_file(file_what, name) : input_file(include_what, files[i].path));
        read.back().path = files[i].path;
        read.back() = noted(read.back());
    }
    if (read.empty())
        return;
    session_record &s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    if (control) {
        s.n.control = std::move(read);
        return;
    }
    // A data file is read over the model in force: what the readings
    // before opened stays the session's. A reading of the same data file
    // again takes the place of the one before.
    if (!s.n.data.empty()) {
        for (run_file &f : s.n.data)
            f.what = &f == &s.n.data.front() ? "a data file read before" : "a file a data file read before includes";
        s.n.data_before.push_back(std::move(s.n.data));
    }
    auto &before = s.n.data_before;
    before.erase(std::remove_if(before.begin(), before.end(),
                                [&read](const std::vector<run_file> &r) {
                                    return same_file(r.front().path, read.front().path);
                                }),
                 before.end());
    s.n.data = std::move(read);
}

void note_session_output(const std::string &what, const std::string &name)
{
    run_file output;
    output.what = what;
    output.name = output.path = name;
    // The summary is a run's result; the log files are not.
    output.result = what == "the summary";
    session_record &s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    s.n.outputs.erase(std::remove_if(s.n.outputs.begin(), s.n.outputs.end(),
                                   [&what](const run_file &f) { return f.what == what; }),
                    s.n.outputs.end());
    if (!name.empty())
        s.n.outputs.push_back(noted(output));
}

void note_alternatives_run(const std::vector<run_file> &job)
{
    std::vector<run_file> files;
    for (run_file f : job) {
        // Once the run is over they are earlier results and inputs. The
        // desktop program puts back the inputs in force after a Go, so
        // the season saved over the data file read is the season read,
        // also where a game read it.
        f.written_by_run = false;
        f.read_by_games = false;
        files.push_back(noted(f));
    }
    // And the list of alternatives the run was started from: the study's
    // is the working directory's at each look, this one stays the
    // session's after a Go to another folder.
    files.push_back(noted(input_file("the list of alternatives", alternatives_list)));
    session_record &s = session();
    std::lock_guard<std::mutex> guard(s.lock);
    s.n.last_go = std::move(files);
}

std::vector<run_file> job_files(const monte_object &job)
{
    std::vector<run_file> files;
    include_scans scans;
    add_job_files(files, job, scans);
    return files;
}

std::vector<run_file> session_files(bool run_mode_files)
{
    std::vector<run_file> files;
    {
        session_record &s = session();
        std::lock_guard<std::mutex> guard(s.lock);
        for (const std::vector<run_file> *part : {&s.n.river, &s.n.control, &s.n.data})
            files.insert(files.end(), part->begin(), part->end());
        // The files the data file readings before opened, each once, as
        // the latest reading of it says.
        const size_t read = files.size() - s.n.data.size();
        for (auto r = s.n.data_before.rbegin(); r != s.n.data_before.rend(); ++r)
            for (const run_file &f : *r)
                if (std::none_of(files.begin() + static_cast<long>(read), files.end(),
                                 [&f](const run_file &g) { return same_file(g.path, f.path); }))
                    files.push_back(f);
        for (const std::vector<run_file> *part : {&s.n.program, &s.n.outputs, &s.n.last_go})
            files.insert(files.end(), part->begin(), part->end());
    }
    if (run_mode_files)
        add_run_mode_files(files);
    else {
        include_scans scans;
        add_study_alternatives(files, {}, scans);
    }
    return files;
}

std::string canonical_name(const std::string &path)
{
    // parts: the name so far; its last `missing` parts are not on the
    // disk (taken as text), those before them a name without links.
    std::vector<std::string> parts;
    size_t missing = 0;
    if (path.empty() || path[0] != '/') {
        const std::string here = current_working_directory();
        if (!here.empty())
            parts = path_parts(here);
    }
    std::vector<std::string> rest = path_parts(path);
    std::reverse(rest.begin(), rest.end()); // the next part at the back
    int links = 0;
    auto joined = [&parts]() {
        std::string name;
        for (const std::string &p : parts)
            name += "/" + p;
        return name.empty() ? std::string("/") : name;
    };
    while (!rest.empty()) {
        const std::string part = rest.back();
        rest.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            if (missing > 0)
                --missing;
            continue;
        }
        if (missing == 0) {
            const std::string name = (parts.empty() ? "" : joined()) + "/" + part;
            struct stat st {};
            if (::lstat(name.c_str(), &st) != 0) {
                missing = 1;
                parts.push_back(part);
                continue;
            }
            if (S_ISLNK(st.st_mode) && links < 40) {
                char target[PATH_MAX];
                const ssize_t n = ::readlink(name.c_str(), target, sizeof target - 1);
                if (n > 0) {
                    ++links;
                    target[n] = '\0';
                    std::vector<std::string> more = path_parts(target);
                    for (auto it = more.rbegin(); it != more.rend(); ++it)
                        rest.push_back(*it);
                    if (target[0] == '/')
                        parts.clear();
                    continue;
                }
            }
            parts.push_back(part);
            continue;
        }
        parts.push_back(part);
        ++missing;
    }
    return joined();
}

bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return canonical_name(a) == canonical_name(b);
}

std::string output_write_name(const std::string &given)
{
    struct stat st {};
    // A control file's set is written at the name given, its parts beside
    // it: never where a link there leads (its parts would be named after
    // and placed beside another name, or the set written as one file).
    if (output_file_names(given.c_str()).size() > 1)
        return given;
    if (::lstat(given.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return given;
    char real[PATH_MAX];
    if (::stat(given.c_str(), &st) == 0)
        return ::realpath(given.c_str(), real) != nullptr ? std::string(real) : given;
    // A link to a file not there yet: the name at the end of its links.
    std::string name = given;
    for (int links = 0; links < 40 && ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++links) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(name.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break;
        target[n] = '\0';
        name = target[0] == '/' ? std::string(target) : dir_part(name) + "/" + target;
    }
    return name;
}

namespace {

// A reading of a data file: the file, then what it included.
using reading = std::vector<std::string>;

// write_clashes, where a season save may also write back over `more`
// readings than the session's data files.
std::vector<file_clash> clashes_of(const std::string &given, file_writer writer, const std::vector<run_file> &files,
                                   const std::vector<opened_input> *opened, const std::vector<reading> &more)
{
    known_names names;
    const bool save = writer == file_writer::season_save;
    const std::vector<std::string> written_names =
        save ? output_file_names(output_write_name(given).c_str(), given.c_str()) : std::vector<std::string>{given};
    // A save at the name of the data file read writes back what that
    // reading opened: the data file, and a control file's parts.
    // So may a save at the name of a data file read before: the model in
    // force was read from it too.
    std::vector<std::string> own;
    if (save) {
        std::vector<reading> readings;
        {
            session_record &s = session();
            std::lock_guard<std::mutex> guard(s.lock);
            readings.push_back(paths_of(s.n.data));
            for (const std::vector<run_file> &r : s.n.data_before)
                readings.push_back(paths_of(r));
        }
        readings.insert(readings.end(), more.begin(), more.end());
        const std::string at = output_write_name(given);
        for (const reading &r : readings)
            if (own.empty() && !r.empty() && names.same(at, r.front()))
                own = r;
    }
    file_index session_files(names, paths_of(files));
    std::optional<opened_index> run_read;
    if (opened != nullptr)
        run_read.emplace(names, *opened);
    bool program_unknown;
    {
        session_record &s = session();
        std::lock_guard<std::mutex> guard(s.lock);
        program_unknown = s.n.program_unknown;
    }
    std::vector<file_clash> clashes;
    for (const std::string &written : written_names) {
        // Where the system did not say which file the program is, an
        // executable file may be it: never replaced with a data file.
        struct stat st;
        if (program_unknown && stat(written.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
            clashes.push_back({given, written, "", "", true});
            continue;
        }
        const bool saved_back =
            std::any_of(own.begin(), own.end(), [&](const std::string &p) { return names.same(written, p); });
        bool said = false;
        for (const size_t i : session_files.same_as(written)) {
            const run_file &f = files[i];
            if (saved_back && f.input && !f.read_by_games)
                continue;
            said = true;
            // A file the session knows twice (an alternative the list names
            // and the last Go ran) is said once.
            if (std::none_of(clashes.begin(), clashes.end(), [&](const file_clash &c) {
                    return c.written == written && c.what == f.what && c.name == shown_name(f);
                }))
                clashes.push_back({given, written, f.what, shown_name(f)});
        }
        if (said || !run_read || saved_back)
            continue;
        if (const std::optional<size_t> i = run_read->first(written))
            clashes.push_back({given, written, "a file the run read", (*opened)[*i].path});
    }
    return clashes;
}

} // namespace

std::vector<file_clash> write_clashes(const std::string &given, file_writer writer,
                                      const std::vector<run_file> &files, const std::vector<opened_input> *opened)
{
    return clashes_of(given, writer, files, opened, {});
}

std::string write_refusal(const std::string &name, file_writer writer)
{
    const std::vector<run_file> files = session_files(false);
    std::vector<std::string> said;
    for (const file_clash &c : write_clashes(name, writer, files))
        said.push_back(clash_text(c));
    // A file of the study that could not be read may name the file: what
    // it names is not known, so the name is refused, as a batch run's -o
    // is (each such file once).
    std::unordered_set<std::string> unread;
    for (const run_file &f : files)
        if (!f.unread.empty() && unread.insert(f.path).second)
            said.push_back("output file {" + escaped_name(name) + "} cannot be checked against " + f.what + " {" + shown_name(f) +
                           "}, which could not be read (" + f.unread + ")");
    return box_text(said, "not written");
}

std::vector<std::string> output_clashes(const std::vector<run_file> &outputs, const std::vector<run_file> &files,
                                        const std::vector<opened_input> *opened)
{
    std::vector<std::string> clashes;
    std::unordered_set<std::string> known_clashes;
    auto said = [](const run_file &o, const std::string &what, const std::string &name) {
        return o.what + " {" + shown_name(o) + "} is the same file as " + what + " {" + name + "}";
    };
    known_names names;
    file_index by_file(names, paths_of(files));
    std::optional<opened_index> run_read;
    if (opened != nullptr)
        run_read.emplace(names, *opened);
    // The first output of each file of the run's: what it is and its name.
    auto key = [](const run_file &f) { return f.what + '\0' + f.path; };
    std::unordered_map<std::string, size_t> first_output;
    for (size_t i = 0; i < outputs.size(); ++i)
        first_output.try_emplace(key(outputs[i]), i);
    for (size_t i = 0; i < outputs.size(); ++i) {
        const run_file &o = outputs[i];
        bool clash = false;
        for (const size_t j : by_file.same_as(o.path)) {
            const run_file &f = files[j];
            // Results of runs before are replaced; the output itself, and
            // one said already with the one it is the same file as, pass.
            if (f.result && !f.written_by_run)
                continue;
            const auto at = first_output.find(key(f));
            if (at != first_output.end() && at->second <= i)
                continue;
            clash = true;
            const std::string text = said(o, f.what, shown_name(f));
            if (known_clashes.insert(text).second)
                clashes.push_back(text);
        }
        if (clash || !run_read)
            continue;
        if (const std::optional<size_t> j = run_read->first(o.path))
            clashes.push_back(said(o, "a file the run read", (*opened)[*j].path));
    }
    return clashes;
}

std::vector<run_file> scenario_run_outputs()
{
    run_file summary = result_file("the summary", scenario_summary_name, true);
    summary.summary = true;
    return {summary};
}

std::vector<std::string> run_output_names(const std::vector<run_file> &files)
{
    std::vector<std::string> names;
    for (const run_file &f : files)
        if (f.written_by_run)
            names.push_back(f.name);
    return names;
}

std::string scenario_run_refusal()
{
    return box_text(output_clashes(scenario_run_outputs(), session_files(false)), "run not started");
}

std::string monte_run_refusal(const std::vector<run_file> &job)
{
    std::vector<run_file> files = job;
    std::vector<run_file> outputs;
    for (const run_file &f : files)
        if (f.written_by_run)
            outputs.push_back(f);
    const std::vector<run_file> session = session_files(false);
    files.insert(files.end(), session.begin(), session.end());
    return box_text(output_clashes(outputs, files), "run not started");
}

int name_length_error(const std::string &name)
{
    if (name.size() >= PATH_MAX)
        return ENAMETOOLONG;
    // The longest part the file system of each folder takes; a folder not
    // there yet is made on the one of the folder above it.
    long longest = NAME_MAX;
    size_t at = 0;
    while (at < name.size()) {
        const size_t slash = std::min(name.find('/', at), name.size());
        if (slash > at) {
            const std::string folder = at == 0 ? "." : name.substr(0, at);
            if (const long taken = ::pathconf(folder.c_str(), _PC_NAME_MAX); taken > 0)
                longest = taken;
            if (static_cast<long>(slash - at) > longest)
                return ENAMETOOLONG;
        }
        at = slash + 1;
    }
    return 0;
}

bool run_files_were_read(const std::vector<run_file> &files, const char *ending)
{
    bool whole = true;
    std::unordered_set<std::string> said; // a file several alternatives read, once
    for (const run_file &f : files) {
        if (f.unread.empty() || !said.insert(f.path).second)
            continue;
        if (f.unread_said) {
            whole = whole && !f.read_failed;
            continue;
        }
        const std::string name = shown_name(f);
        if (f.read_failed) {
            log_msg(L_ERROR, "%s {%s} could not be read whole: %s: %s\n", f.what.c_str(), name.c_str(),
                    f.unread.c_str(), ending);
            whole = false;
        } else {
            log_msg(L_WARNING, "%s {%s} could not be read: %s; the files it names are not known\n", f.what.c_str(),
                    name.c_str(), f.unread.c_str());
        }
    }
    return whole;
}

bool output_name_is_free(const program_args &args, output_check when, const std::vector<run_file> &files)
{
    if (!args.output_file.set)
        return true;
    const std::string &given = args.output_file.value;
    const bool before = when == output_check::before_the_run;
    const char *ending = before ? "run not started" : "not written";
    bool free = true;
    if (before) {
        const std::vector<std::string> written_names = output_file_names(output_write_name(given).c_str(), given.c_str());
        for (size_t i = 0; i < written_names.size(); ++i) {
            // The last name written is the given one, through its links.
            const bool is_given = i + 1 == written_names.size();
            const std::string &written = is_given ? given : written_names[i];
            if (const int err = name_length_error(written_names[i])) {
                say_output_unwritable(given, written, std::strerror(err));
                free = false;
                continue;
            }
            free = writable_kind(given, written, is_given) && free;
        }
    }
    if (!free)
        return false;
    // A Monte Carlo run's model ends with the last game's water, never the
    // season read: the -f file, and what its reading opened, are no place
    // to save it back to, whoever else reads them.
    std::vector<run_file> checked = files;
    const int mode = run_mode.mode.load();
    if (mode == 2 || mode == 4) {
        session_record &s = session();
        std::lock_guard<std::mutex> guard(s.lock);
        for (run_file &f : checked)
            if (std::any_of(s.n.data.begin(), s.n.data.end(),
                            [&f](const run_file &d) { return d.what == f.what && d.path == f.path; }))
                f.read_by_games = true;
    }
    // A real-time scenario without -f reads the real-time data file as a
    // scenario reads its -f file: its season may be written back there.
    std::vector<reading> rt_season;
    if (mode == 3 && !args.data_file.set) {
        const std::string data = found_path(rt_datafile());
        rt_season.push_back({data});
        for (const std::string &included : data_file_includes(data.c_str()))
            rt_season.back().push_back(included);
    }
    // Before the run: the files it will read and write, and those it read
    // already; after it, also every file it read while it ran.
    const std::vector<opened_input> opened = buf_opened_files();
    for (const file_clash &c : clashes_of(given, file_writer::season_save, checked, &opened, rt_season)) {
        log_msg(L_ERROR, "%s: %s\n", clash_text(c).c_str(), ending);
        free = false;
    }
    // A file of the run that could not be read may name the -o file.
    if (std::any_of(files.begin(), files.end(), [](const run_file &f) { return !f.unread.empty(); })) {
        log_msg(L_ERROR, "output file {%s} cannot be checked against the files of the run that could not be read: %s\n",
                escaped_name(given).c_str(), ending);
        free = false;
    }
    // Before the run, a name whose folder cannot take the file: found now,
    // not after every game.
    if (free && before) {
        std::vector<std::string> folders; // each said once
        for (const std::string &written : output_file_names(output_write_name(given).c_str(), given.c_str()))
            if (std::find(folders.begin(), folders.end(), dir_part(written)) == folders.end()) {
                folders.push_back(dir_part(written));
                free = folder_takes(given, written) && free;
            }
    }
    // Then the writer's own look: the temporary of each file it writes is
    // made as the write after the games makes it, and removed, so that a
    // name, folder or kind that write would refuse is refused now.
    if (free && before) {
        const std::string write_name = output_write_name(given);
        std::string failed, why;
        if (reserve_output_file(write_name.c_str(), &failed, &why, given.c_str()) != 0) {
            say_output_unwritable(given, failed == write_name ? given : failed, why);
            free = false;
        }
    }
    return free;
}

bool run_outputs_are_free(const std::vector<run_file> &files)
{
    std::vector<run_file> outputs;
    for (const run_file &f : files)
        if (f.written_by_run)
            outputs.push_back(f);
    const std::vector<opened_input> opened = buf_opened_files();
    const std::vector<std::string> clashes = output_clashes(outputs, files, &opened);
    for (const std::string &c : clashes)
        log_msg(L_ERROR, "%s: run not started\n", c.c_str());
    // An output whose name the system refuses, or whose folder is there
    // and may not be written, would fail only after every game was
    // played: found now, as an -o file's is. Then the writer's own look at
    // each output whose folder is there: its temporary is made as the
    // write makes it, and removed; what that refuses (a FIFO or a folder
    // at the name, a working folder removed) refuses the run. A folder not
    // there yet is the run's own to make (the real-time one). Every output
    // of the run is looked at, an alternative's too: the run's outputs are
    // placed together at its end, so one that could not be written would
    // drop them all.
    bool writable = true;
    std::unordered_map<std::string, bool> folders; // each looked at once: may be written
    for (const run_file &f : outputs) {
        const std::string name = shown_name(f);
        if (const int err = name_length_error(f.path)) {
            log_msg(L_ERROR, "%s {%s} cannot be written: %s: run not started\n", f.what.c_str(), name.c_str(),
                    std::strerror(err));
            writable = false;
            continue;
        }
        const std::string folder = dir_part(f.path);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const auto [looked, first] = folders.try_emplace(folder, true);
        if (first && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            const char *why = std::strerror(errno);
            looked->second = false;
            log_msg(L_ERROR, "%s {%s} cannot be written: its folder {%s} cannot be written: %s: run not started\n",
                    f.what.c_str(), name.c_str(), escaped_name(folder == "." ? working_directory() : folder).c_str(),
                    why);
            writable = false;
        }
        if (!looked->second)
            continue;
        safe_output reserved(false);
        if (reserved.open(f.path)) {
            reserved.discard();
            // Its placing takes the lock of its folder: what stands at the
            // lock file's name and would keep it out is found now.
            std::string blocked;
            if (lock_file_blocked(f.path, &blocked) != 0) {
                log_msg(L_ERROR, "%s {%s} cannot be written: %s: run not started\n", f.what.c_str(), name.c_str(),
                        blocked.c_str());
                writable = false;
            }
            continue;
        }
        struct stat at {};
        if (::lstat(f.path.c_str(), &at) == 0 && !S_ISREG(at.st_mode) && !S_ISLNK(at.st_mode))
            log_msg(L_ERROR, "%s {%s} is %s, not a regular file: run not started\n", f.what.c_str(), name.c_str(),
                    kind_of(at.st_mode));
        else
            log_msg(L_ERROR, "%s {%s} cannot be written: %s: run not started\n", f.what.c_str(), name.c_str(),
                    reserved.reason().c_str());
        writable = false;
    }
    return clashes.empty() && writable;
}
