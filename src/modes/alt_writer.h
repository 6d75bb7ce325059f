// Alternative file writer: writes one alternative in the grammar its reader
// takes, so that reading the file back gives the same alternative.
#pragma once

#include <cstdio>

struct alternative_object;

// 0, or the system's error number of the first failed checked line (then
// nothing more is written). The caller owns and closes the file.
int write_altern_data(FILE *file, const alternative_object *alternative);
