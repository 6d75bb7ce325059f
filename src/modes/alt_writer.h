// Alternative file writer: writes one alternative in the grammar its reader
// takes, so that reading the file back gives the same alternative.
#pragma once

#include <cstdio>

struct alternative_object;

// Every field the record holds is written, so that the file reads back into
// the same record, except what the reader derives or leaves to its caller:
// the games of an alternative whose flows come from the archive (its game
// table or its archive gives them), a game count below 1 (no count chosen
// yet; the reader's caller gives the default), and an empty archive name.
// 0, or the system's error number of the first line that failed (then
// nothing more is written; the number is left in errno too, and nothing is
// said: the caller, which knows the file, says it once). The caller owns
// and closes the file.
[[nodiscard]] int write_altern_data(FILE *file, const alternative_object *alternative);
