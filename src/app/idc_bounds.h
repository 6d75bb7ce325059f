// Bounds of the values a window sets, taken from the data-file reader's
// range tables, so that a season saved from the desktop reads back: a
// typed value outside the reader's range is refused with the range, a
// value drawn with the mouse is held within it. The number fields of the
// windows read what the data file reads, and their messages say numbers
// so that they read back as the values compared.
#pragma once

#include <string>

#include "files/datafile.h"

struct idcBound {
    double lo;
    double hi;
    // The reader's row of `keyword` in `block`; unbounded without one.
    static idcBound of(range_block block, const char *keyword);
    // Whether the reader would take v: compared as the float the model
    // keeps, against the bounds as floats (as the reader compares them);
    // never nan or an infinity.
    bool holds(double v) const;
    // v held within the bounds (a value that is not a number stays so).
    double clamp(double v) const { return v < lo ? lo : v > hi ? hi : v; }
    // Whether the reader's range closes the values below (above). A row
    // that reaches a float's largest magnitude on a side leaves that side
    // to a check of its own (a negative number of fish, say), as does no
    // row at all.
    bool closedBelow() const;
    bool closedAbove() const;
    // "" for a value within the bounds, else idcOutsideRange(v, lo, hi).
    std::string refusal(double v) const;
};

// "<v> is outside the range [<lo> - <hi>].": the value in idcNumberText's
// form (as typed, without padding), the range as idcRangeText writes it, so
// a value refused by idcBound{lo, hi} never reads as one within the range.
// The one form of this message in the windows; a value that is not finite
// is said as idcNotFinite says it.
std::string idcOutsideRange(double v, double lo, double hi);
// "<v> is not a finite number.": the words for nan, inf and -inf wherever
// a window refuses a value ("nan is not a finite number.").
std::string idcNotFinite(double v);
// "[<lo> - <hi>]": each bound as the shortest plain decimal of the float
// it is compared as ("0.7" for a bound of 0.7 or 0.7f).
std::string idcRangeText(double lo, double hi);

// v in the fewest significant digits that read back as exactly v, written
// without an exponent ("9999999", "10000.001", "0"; -0 is "0"); with one
// only where the plain form takes more than 64 characters; "nan", "inf",
// "-inf" for those.
std::string idcNumberText(double v);

// The text a window puts into a number field for a value of the model: v
// as the float the model keeps, in the shortest plain decimal that reads
// back as that float ("0.65" for 0.65f), so the field reads back as the
// same value; a value that is no float's is written as idcNumberText.
std::string idcFieldText(double v);
// v as the model holds it: the nearest float, as a double (beyond a
// float's range the largest float of its sign; -0 is 0; not a number stays
// so). A window keeps an edited value in this form, so that what it lists
// is what the season holds once applied and saves.
double idcHeldValue(double v);

// A number typed into a window, read as the data file reads a number:
// blanks around it aside, an optional sign and digits with at most one
// period ("12", "-0.5", ".5", "+3."), a finite float; "-0" is 0. Hex,
// exponents, "inf", "nan", several periods and any other text are no
// number: false, *v unchanged.
bool idcReadNumber(const char *text, double *v);
// A number typed for a value no file holds (the analysis' bin size): the
// same, with an optional exponent after it ("1e-9", "2.5E+3", ".5e2").
bool idcReadNumberWithExponent(const char *text, double *v);
// The same form, its value as a double without a float's bound: one past
// a double's range reads as an infinity of its sign ("1e400"), one below
// it (not 0, yet "1e-400") as the least double of its sign.
bool idcReadDoubleWithExponent(const char *text, double *v);
// A whole number typed into a window, likewise: an optional sign and
// digits, within a long.
bool idcReadWhole(const char *text, long *v);
