// Fish accounting of a played game: at every segment of a release's path,
// each fish released has one fate -- it has passed the segment, it is
// censored at the segment or above it (still travelling or held when the
// season ended, or let go after the season), it is being carried past the
// segment by transport, or it died. So passed + censored + carried never
// exceeds the fish released, and with every mortality off it equals them.
// Every number of the game's records must be finite. The tests and the
// fuzz targets call this after a game; the engine itself does not.
#pragma once

#include <string>

struct release;
struct rls_seg;

// The fates of one release at one element of its path in one game.
struct fish_account {
    double released = 0.0;  // the release's fish, all steps
    double passed = 0.0;    // the element's passage
    double censored = 0.0;  // censored at this element and every one above
    double carried = 0.0;   // collected at or above the element for a point below it
    bool finite = true;     // every value of the element's record is finite

    double accounted() const { return passed + censored + carried; }
};

// The account of release `rls` at path element `element` for `game`
// (the element's record must exist).
fish_account account_fish(const release *rls, const rls_seg *element, int game);

// Checks every release at every path element of `game`: every number
// finite and no more fish accounted for than released; with
// `no_mortality` also none fewer. The allowance for rounding is
// FLT_EPSILON of the fish that ran through the float arithmetic of the
// elements down to the one checked: the fish entering, passing and
// collected there, and the fish-steps held there (fish in a reach or a
// forebay, step after step) -- at least a thousandth of a fish. Returns
// the number of elements that fail and describes the first in
// `first_problem` (when given); `largest_share` (when given) gets the
// largest gap between the fish accounted for and released (fish created
// only, unless `no_mortality`) as a share of its allowance.
int check_fish_fates(int game, bool no_mortality, std::string *first_problem = nullptr,
                     double *largest_share = nullptr);
