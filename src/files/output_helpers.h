// Helpers shared by the text writers: the commented header of data and
// report files, one value in the format of its type, and the compressed
// array syntax ("[*] v", "[a:b] v", single values) of day, half-day and
// six-hour series, into a file or into the message log. A failed write
// gives its error number and is not said here: the caller, which knows
// the file, says it once.
#pragma once

#include <cstdio>

// Number formats of output_float by type code.
enum { OF_FLOAT2 = 0, OF_INT = 1, OF_FLOAT2B = 2, OF_FLOAT6 = 3, OF_FLOAT6B = 4 };

// Modes of float_array_value: element, sum or mean of a block.
enum { FA_ELEMENT = 0, FA_BLOCK_SUM = 1, FA_BLOCK_MEAN = 2 };

// Writes the header; `name` is the path of the file being written (its base
// name selects the saved comment lines). 0, or the system's error number
// of the first line that failed (the header stops there).
[[nodiscard]] int write_header(FILE *file, const char *title, const char *name);

// One value: `indent` tabs (-1: one blank), the keyword and a blank when a
// keyword is given, the value in its type's format, a newline when asked.
// 0, the system's error number, or 1 for an unknown type.
[[nodiscard]] int output_float(FILE *file, int indent, int type, int newline, const char *keyword, float value);

// While an output_round_trip_scope is alive on this thread, output_float
// writes a value whose type format would not read back as the same float
// with as many more fixed decimals as it takes: saving a data file never
// changes the model. Summaries and reports keep the plain formats.
class output_round_trip_scope {
public:
    output_round_trip_scope();
    ~output_round_trip_scope();
    output_round_trip_scope(const output_round_trip_scope &) = delete;
    output_round_trip_scope &operator=(const output_round_trip_scope &) = delete;

private:
    bool previous_;
};

float float_array_value(const float *values, int i, int mode, int block);

// The compressed array; the caller writes the keyword before it and the
// newline after it. 0, or the system's error number of the first failed
// write (the array stops there).
[[nodiscard]] int output_float_array(FILE *file, int count, const float *values, int mode, int block, int type);

void log_float_array(int level, int count, const float *values, int mode, int block);
void log_msg_float_array(int count, const float *values);
void log_raw_float_array(int count, const float *values);
