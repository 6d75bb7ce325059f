// Text of numbers as the Monte Carlo output file writes them: a value with
// two decimals ("%.2f") and whole numbers ("%d", "%3d"),
// written straight into a line buffer instead of through printf, with the
// very bytes printf would give.
#pragma once

#include <cstddef>

// Whether the exact formatting of format_hundredths may be used now: the
// floating-point rounding mode is to nearest and the decimal point of the
// C library's locale is '.'. Otherwise printf's own rounding or decimal
// point would differ, and format_hundredths must not be called.
bool hundredths_exact_now();

// Writes value as "%.2f" does under the conditions above, into out (room
// for `size` characters and the closing zero); returns the length, as
// snprintf does. The value times 100 is rounded exactly from its binary
// value (ties to even), the sign of -0 and of negative values that round
// to zero is kept; values beyond 2^57 in size, infinities and NaNs are
// handed to snprintf.
int format_hundredths(double value, char *out, size_t size);

// Writes value as "%*d" does with width 0 to 3 (right-aligned in `width`
// characters, longer when it needs more) into out (room for 12 characters
// and the closing zero); returns the length.
int format_int(int value, int width, char *out);
