// The files a session runs on, and the one check every writer asks before
// it writes: no output replaces a file the session reads or another of its
// outputs. A batch run's files are those of its command line and of its
// run mode; the desktop program's are the river description, the -c file,
// every data file read with the files it included, the program itself,
// its log files, the summary once a scenario ran, the list of alternatives
// of the working directory with every file of every alternative it names
// or the directory holds, and the files the last Go ran on and wrote. Two names are one file when they are one file on the
// disk (device and inode), or, while either is not there, when their
// canonical names are equal. No Qt.
#pragma once

#include <string>
#include <vector>

#include "files/tokenizer.h"

struct program_args;
struct monte_object;

// A file of the session and what it is to it.
struct run_file {
    std::string what;            // "the river description", "the output of alternative first", ...
    std::string name;            // as the session names it (messages)
    std::string path;            // the name compared: absolute for a file noted (the working directory may change)
    bool input = false;          // read by the session
    bool result = false;         // a result a run writes (a summary, an alternative's output): the next
                                 // run that writes it replaces it
    bool written_by_run = false; // a result the run being checked writes
    bool read_by_games = false;  // read by the games of a Monte Carlo or real-time Monte Carlo run
    // A file the checks read for the names it holds (the list of
    // alternatives, an alternative's file, a data file and its includes)
    // and could not read, though it is there: the system's reason; what it
    // names is not known. Empty: read, or nothing at the name.
    std::string unread = {};
    bool read_failed = false;    // it opened, and a read of it failed part way
    std::string folder = {};     // the working directory it was noted in ("": the one of now)
    // Why it could not be read was said already, by the reading of the run
    // that met it (a batch Monte Carlo run's loader): the checks do not say
    // it again.
    bool unread_said = false;
    // A summary of the run's games (summary.dat, summary.altN): nothing but
    // a file may stand at its name.
    bool summary = false;
};

// Who asks to write.
enum class file_writer {
    // The season (batch -o, Save As): written back over a data file read
    // (and over a ".ctrl" data file's own parts), it is a save, except over
    // a file the games of a Monte Carlo run read.
    season_save,
    // Every other writer (graph data, the text and log windows' Save As,
    // print to a file): no file of the session.
    other,
};

// A name a writer was given that is a file of the session.
struct file_clash {
    std::string given;   // the name the writer was given
    std::string written; // the file it writes there: the given name, or a ".ctrl" name's part file
    std::string what;    // what the session's file is
    std::string name;    // the session's name for it, escaped as a message shows it
    bool may_be_program = false; // an executable file, with the program's own file not known
};
// "output file {given} is the same file as <what> {name}", or "output file
// {given} would write {written}, the same file as <what> {name}"; for a
// file that may be the program, "output file {given} is an executable
// file, and the program's own file is not known: it may be the program"
// (or "would write {written}, an executable file, ...").
std::string clash_text(const file_clash &clash);

// ---- the session's files, noted as they are read or made.

// A new session: everything noted before is forgotten (start-up).
void begin_session();
// The river description and the program's own file (empty: unknown; every
// writer then refuses an executable file, which may be the program).
void note_river_description(const std::string &name);
void note_program(const std::string &path);
// What one reading opened, `files` as the tokenizer recorded them (the
// file itself first, then what it included). A control file's replaces the
// one read before; a data file is read over the model in force, so what
// the data file readings before opened stays the session's ("a data file
// read before", "a file a data file read before includes"). A reading that
// opened nothing notes nothing.
enum class read_place { control_file, data_file };
void note_file_read(read_place place, const std::string &name, const std::vector<opened_input> &files);
// An output of the session (the Message Log's file, the standard error
// file, the summary once a scenario ran); replaces one of the same `what`.
void note_session_output(const std::string &what, const std::string &name);
// The files of the alternatives a Go runs (job_files of its job, see
// monte_run_refusal): after it they are the session's, with the list of
// alternatives of the working directory it ran from (also once the
// working directory is another), in place of those of the Go before. The inputs in force are put back after a Go, so a
// season saved over the data file read stays a save where a game read it.
void note_alternatives_run(const std::vector<run_file> &job);
// A file a batch Monte Carlo run's loader could not read, and said so with
// the reason (the list of alternatives, an alternative's file, by the name
// it read it by): when the checks before the run cannot read it either,
// they take it as said (run_file::unread_said), and so also each file an
// alternative's file includes.
void note_unread_said(const std::string &path);

// The list of alternatives as a batch Monte Carlo run's loader read it
// (batch_init): the text of each line that names something, in the list's
// order ("" for a line it could not take: it keeps its place), and, where
// the list is there but was not read whole, the system's reason
// (`part_way`: it opened and a read failed part way; else it could not be
// opened). The checks before that run take the list's names from here,
// never from a reading of their own: one reading of the list per run, so
// the names checked are the names run. A new session forgets it.
struct list_reading {
    std::vector<std::string> texts;
    std::string unread = {};
    bool part_way = false;
};
void note_alternatives_listed(const list_reading &reading);

// Every file of the session. With `run_mode_files` (a batch run) also what
// its run mode reads and writes: the summary, the real-time files, the
// loaded alternatives' year files (with their includes) and archives.
// The study of the working directory is the session's in every run mode of
// a batch run and always in the desktop program, alike: the list of
// alternatives, and every alternative it names or the directory holds
// (those the Monte Carlo tool lists), as their files say at the call (in
// the desktop program from start-up and after a Go, New, Rename or Delete
// of the tool alike): each one's file and what that includes, output,
// index, year data files with what they include, flow archive, and the
// game summaries a run may write ("summary.altN").
std::vector<run_file> session_files(bool run_mode_files);

// ---- the check.

// The name a path has on the disk, to compare two names of one file: made
// absolute, each symbolic link in it followed, "." and repeated "/" taken
// out, ".." taking back the part before it (by its text from the first
// part that is not there). Two spellings of a file not made yet give one
// name.
std::string canonical_name(const std::string &path);
// True when the two names are one file (see the head of this file).
bool same_file(const std::string &a, const std::string &b);

// The name the -o file is written at: a symbolic link at the given name is
// followed to the file it names, which is replaced while the link stays;
// any other name, and a ".ctrl" name (a set is written at the name given,
// its parts beside it, a link there replaced), as given. What is written
// is the given name's kind (write_output_file's `named`).
std::string output_write_name(const std::string &given);

// Each file of `files` (and, when given, of `opened`: "a file the run
// read") that the writer would replace at `given`: a season save writes
// the given name through its links and, for a ".ctrl" name, each part
// file; other writers the given name. A season save at the name of the
// data file read (the last reading's or one before) may write over the
// files that reading opened (the data file and its includes), unless a
// Monte Carlo run's games read them.
std::vector<file_clash> write_clashes(const std::string &given, file_writer writer,
                                      const std::vector<run_file> &files,
                                      const std::vector<opened_input> *opened = nullptr);

// The desktop writers' check: "" when `name` may be written, else the text
// of the writer's box: each file of the session it is ("Output file {x} is
// the same file as the river description {tarnvale.desc}: not written."),
// and each file of the study that is there and could not be read, which
// may name it ("Output file {x} cannot be checked against the list of
// alternatives {.quelp1-alts}, which could not be read (Permission
// denied): not written."), as a batch run's -o is refused then.
std::string write_refusal(const std::string &name, file_writer writer);

// Each output of `outputs` that is another file of `files` or, when
// given, of `opened`: "<what> {name} is the same file as <what> {name}".
// A run replaces the results of runs before it (the summary of the
// scenario before, an alternative's output), not what it reads, the other
// outputs it writes, or the session's log files.
std::vector<std::string> output_clashes(const std::vector<run_file> &outputs, const std::vector<run_file> &files,
                                        const std::vector<opened_input> *opened = nullptr);

// The files of the alternatives of a Monte Carlo job: each one's file,
// output and index (written by the run), game summaries when the job asks
// for them, year data files with what they include, and flow archive (read
// by its games).
std::vector<run_file> job_files(const monte_object &job);

// The desktop program's runs: "" when the run may start, else the text of
// its box, before anything is written. A scenario writes "summary.dat" of
// the working directory; a Go the outputs of the alternatives of its job,
// whose files (job_files) it is given.
std::string scenario_run_refusal();
std::string monte_run_refusal(const std::vector<run_file> &job);

// What a scenario writes: its summary, by the name its writer gives it
// (both programs' scenario runs).
std::vector<run_file> scenario_run_outputs();
// The names of the files of `files` the run being checked writes
// (written_by_run), in order: what a run looks beside for what a run
// ended at once left (say_leftover_temporaries).
std::vector<std::string> run_output_names(const std::vector<run_file> &files);

// ENAMETOOLONG when the system refuses `name` for its length, else 0: the
// whole name must be shorter than PATH_MAX, and each of its parts no
// longer than the file system it is made on takes (NAME_MAX of the folder
// it is in, or of the nearest folder above it that is there).
int name_length_error(const std::string &name);

// ---- the batch run.

enum class output_check {
    before_the_run, // what the run reads and writes, and every file read so far
    after_the_run,  // every file the run read while it ran
};
// Says each file of `files` the checks could not read (run_file::unread),
// once, naming it, what it is to the run and the system's reason, unless
// the run's reading said it already (run_file::unread_said): one that
// could not be opened is a warning (what it names is not known: an -o name
// is then refused, output_name_is_free); one whose read failed part way an
// error, ending with `ending` (what becomes of the run). False when a read
// failed: the run fails. Call before the first game with the run's files
// (session_files(true)).
bool run_files_were_read(const std::vector<run_file> &files, const char *ending);

// True when the -o name of a batch run (and, for a ".ctrl" name, each part
// file it writes) is a file that can be written and no file of the run
// (session_files(true), and every file the run has read: the tokenizer
// notes each one it opens). Writing back the -f data file (with a ".ctrl"
// file's own parts; in a real-time scenario without -f, the real-time data
// file, which it reads as its -f file) is a save over the file read, except in a Monte Carlo
// run (-m, -i), whose model is never the season read: there the -f file
// and what its reading opened are refused whatever reads them. Before the
// run the -o name must not be a FIFO, device, directory or socket (through
// its links), no name it writes may be one the system refuses for its
// length (name_length_error), and the folder of each name it writes must
// be there, be a folder and be writable; then the writer makes the
// temporary of each name it writes, as the write after the run will, and
// removes it (reserve_output_file), so that whatever that write would
// meet refuses the run now: such a name is refused with the
// reason (the system's, where it gave one); so is
// any -o name when a file of the run could not be read (what that file
// names, which the -o file could be, is not known). False,
// with every collision said naming
// both files, otherwise. Call before the first game (after the job of a
// Monte Carlo run is loaded), and again after the run, before the -o file
// is written: files the run read while it ran are known then.
// `files` are the run's (session_files(true), looked at once for both
// checks before the run); none after it.
bool output_name_is_free(const program_args &args, output_check when, const std::vector<run_file> &files = {});
// True when no output the batch run writes at a name of its own (summary,
// real-time outputs, each alternative's output, index and game summaries)
// is a file it reads or another of its outputs; and, of those it writes
// (but the outputs and indexes of a Monte Carlo run over the list, whose
// alternatives fail one by one), none has a name the system refuses for
// its length (name_length_error), none is to be made in a folder that is
// there and may not be written, and each one's temporary, made and
// removed by safe_output as its write makes it, can be made (in a folder
// that is there; one not there yet is the run's to make); of every output
// (those of a run over the list too), none has anything but a file at its
// name. Else false, each said with the system's reason. Call before the
// first game, after the job is loaded, with the run's files
// (session_files(true)).
bool run_outputs_are_free(const std::vector<run_file> &files);
