// Alternative file (name/name.alt below the working directory): the inputs
// of one Monte Carlo alternative in the keyword language of the data files:
// its name, where flows, planned spill and elevations come from, the flow
// archive, the games, the data file of each year and the mapping of games
// onto archive games. Read into an alternative_object.
#pragma once

#include <string>
#include <vector>

#include "files/tokenizer.h"

struct alternative_object;
struct parse_context;

// Most games an alternative may ask for in a year ("ngames", or the sum of
// the runs of "multi_data"): every game keeps statistics of every release
// at every segment for the whole year.
constexpr int MAX_ALTERNATIVE_GAMES = 100000;

// Reads the file into the record in place (values the file does not name
// keep what the record held). 1 when the file cannot be opened or a read
// of it (or of an include) fails, else 0 whatever errors the file held. A name that is not a single path component
// is logged and not taken (the record is then left without a name). A
// refused value (a count out of range, a word where a number belongs) is
// logged with file and line and drops only its own statement: the record
// keeps what it held for that field and the rest of the block is read.
int open_and_parse_alternative(const char *path, alternative_object *alternative);

// Reads one block after the keyword "alternative"; the alternative, or null
// when the block has no name or memory ran out. May move `context` into
// and out of included files.
alternative_object *parse_single_alternative(parse_context *&context,
                                             alternative_object *alternative);

// What a reading of the alternative file would open and name, found by
// following its statements without taking them (nothing is said: the
// reading proper says the file's faults): the files it includes, as the
// reader opens them (each name relative to the directory of the file
// naming it, within the reader's limits), and as the file writes them the
// data file of every year of every "input_files" and every
// "flow_archive_name". Also each file it found there and could not read
// (the alternative file by the name given, an include by the name found;
// not a name with nothing at it, nor one that is no regular file): what
// such a file names is not known.
struct alternative_file_names {
    std::vector<std::string> includes, years, archives;
    std::vector<unread_input> unread;
};
alternative_file_names alternative_file_reads(const char *path);

// The keywords the reader takes, from its own tables: at the top level of
// the file (`block` false) or inside an "alternative" block. Case is
// ignored and a keyword may be shortened while it stays unique in its list.
std::vector<std::string> alternative_file_keywords(bool block);
