// The fates of every release at every element of its path after a game:
// finite numbers, and passed + censored + carried by transport never above
// the fish released (equal to them when nothing dies).
#include "engine/fish_accounting.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/records.h"
#include "engine/translist.h"

namespace {

// Sum of a season vector in double; clears `finite` when a value is not.
double sum_of(const float *v, bool &finite) {
    double t = 0.0;
    if (!v) return t;
    for (int k = 0; k < STEPS_IN_SEASON; ++k) {
        if (!std::isfinite(v[k])) finite = false;
        t += v[k];
    }
    return t;
}

// True when `target` is the segment of an element after `e` on the path.
bool lies_below(const rls_seg *e, const river_segment *target) {
    for (const rls_seg *x = e ? e->next : nullptr; x; x = x->next)
        if (x->seg == target) return true;
    return false;
}

// The fish that ran through the float arithmetic of a release's path, in
// fish, and the largest number of fish any one float held.
struct float_fish {
    double fish = 0.0;    // at least half the fish of every float made (below)
    double largest = 0.0; // the largest number of fish in one float
};

// Adds an element's fish: what entered it, what passed it and what was
// collected there for transport, each once, plus the fish-steps it held
// (for every step, the fish that had entered by its end and not yet passed
// or been collected, counting those that died there as held too). Every
// float the element makes holds part of these:
// - each entering lot is split into terms stored as floats (reach
//   arrivals, a dam's two slices, the hold-back of unsmolted fish): the
//   fish entering, once;
// - a passage, collected or censored value that sums terms adds each to a
//   partial sum no larger than its final value; the terms arriving in a
//   step of a reach come from lots that entered at distinct earlier steps
//   and have been held since, so the partial sums of the season add up to
//   no more than the fish-steps held and the fish passing;
// - a dam's forebay carries its fish from step to step through a float,
//   and a release site its unsmolted fish: the fish held, once a step;
// - transport multiplies and adds each collected lot once more.
// So the floats made hold at most twice the sum added here, and none
// holds more fish than were held, entered or passed in one step.
void add_element_fish(const float *in, const float *transported_in, const float *pass,
                      const float *collected, int steps, float_fish &f) {
    double entered = 0.0, passed = 0.0, held = 0.0, total = 0.0, largest = f.largest;
    for (int k = 0; k < steps; ++k) {
        const double n = static_cast<double>(in ? in[k] : 0.0f) +
                         (transported_in ? transported_in[k] : 0.0f);
        const double out = static_cast<double>(pass ? pass[k] : 0.0f) +
                           (collected ? collected[k] : 0.0f);
        entered += n;
        passed += out;
        total += std::fabs(n) + std::fabs(out);
        largest = std::fmax(largest, std::fmax(std::fabs(n), std::fabs(out)));
        if (entered > passed) {
            held += entered - passed;
            largest = std::fmax(largest, entered - passed);
        }
    }
    f.fish += held + total;
    f.largest = largest;
}

// The rounding a release's account may carry at an element, in fish. Each
// float made is off by a rounding error of at most u = FLT_EPSILON / 2 of
// its value x; rounding to nearest errs either way, and the errors of
// distinct floats are taken as independent with mean 0. By Hoeffding's
// inequality their sum exceeds lambda u sqrt(sum x^2) with probability at
// most 2 exp(-lambda^2 / 2), 4e-22 for lambda = 10, and sum x^2 is at
// most largest * sum x <= 2 largest fish for the floats of the elements
// down to the one checked (add_element_fish). At least a thousandth of a
// fish. Without the assumption the bound would be FLT_EPSILON * fish,
// linear in the length of the path; the games of the tests come to a few
// hundredths of this allowance, and a fish in 10,000 that goes missing at
// the end of a chain of 2,000 segments is found.
double rounding_allowance(const float_fish &f) {
    const double u = FLT_EPSILON / 2.0;
    return std::fmax(10.0 * u * std::sqrt(2.0 * f.largest * f.fish), 1e-3);
}

} // namespace

fish_account account_fish(const release *rls, const rls_seg *element, int game) {
    fish_account a;
    if (!rls || !element) return a;
    bool finite = true;
    a.released = sum_of(rls->number, finite);
    for (const rls_seg *e = rls->path; e; e = e->next) {
        const rls_seg_data *d = game_record(e, game);
        if (d) {
            if (!std::isfinite(d->censored)) finite = false;
            a.censored += d->censored;
            const double collected = sum_of(d->collected.get(), finite);
            // Fish collected here for a point below `element` are on their
            // way past it; those for a point above it have landed there
            // and are counted among its passage or censored fish.
            const river_segment *s = e->seg;
            const translist *T = s && s->dam ? s->dam->transport.get() : nullptr;
            if (collected != 0.0 &&
                (!T || lies_below(element, T->target_seg) || !lies_below(e, T->target_seg)))
                a.carried += collected;
        }
        if (e == element) {
            if (d) {
                a.passed = sum_of(d->passage, finite);
                for (const auto *v : {&d->transported_in, &d->entering, &d->turbine_entry,
                                      &d->bypass_entry, &d->spillway_entry, &d->bypass_exit,
                                      &d->turbine_exit, &d->spillway_exit, &d->transport_exit})
                    sum_of(v->get(), finite);
            }
            break;
        }
    }
    a.finite = finite && std::isfinite(a.accounted());
    return a;
}

int check_fish_fates(int game, bool no_mortality, std::string *first_problem,
                     double *largest_share) {
    if (largest_share) *largest_share = 0.0;
    if (!current) return 0;
    int failures = 0;
    for (const release *r = current->releases; r; r = r->next) {
        // The fish let go after the season: one float sum of their lots,
        // each partial sum at most their total.
        float_fish chain;
        for (int k = release_season_steps(r); k < STEPS_IN_SEASON; ++k)
            chain.largest += std::fabs(r->number[k]);
        for (int k = release_season_steps(r); k < STEPS_IN_SEASON; ++k)
            if (r->number[k] != 0.0f) chain.fish += chain.largest;
        const float *in = r->number;
        int in_steps = release_season_steps(r);
        for (const rls_seg *e = r->path; e; e = e->next) {
            const rls_seg_data *d = game_record(e, game);
            if (!d) {
                in = nullptr;
                continue;
            }
            add_element_fish(in, d->transported_in.get(), d->passage, d->collected.get(),
                             in ? in_steps : STEPS_IN_SEASON, chain);
            in = d->passage;
            in_steps = STEPS_IN_SEASON;
            const fish_account a = account_fish(r, e, game);
            const double allowance = rounding_allowance(chain);
            if (largest_share && a.finite) {
                const double gap = no_mortality ? std::fabs(a.accounted() - a.released)
                                                : a.accounted() - a.released;
                *largest_share = std::fmax(*largest_share, gap / allowance);
            }
            const char *wrong = nullptr;
            if (!a.finite)
                wrong = "a number that is not finite";
            else if (a.accounted() > a.released + allowance)
                wrong = "more fish than released";
            else if (no_mortality && a.accounted() < a.released - allowance)
                wrong = "fish without a fate";
            if (!wrong) continue;
            if (failures++ == 0 && first_problem) {
                char text[512];
                std::snprintf(text, sizeof text,
                              "release %s %s at %s, game %d: %s (released %.3f, passed %.3f, "
                              "censored %.3f, carried by transport %.3f)",
                              r->species ? r->species->name.c_str() : "",
                              r->site ? r->site->name.c_str() : "",
                              e->seg ? e->seg->seg_name.c_str() : "", game, wrong, a.released,
                              a.passed, a.censored, a.carried);
                *first_problem = text;
            }
        }
    }
    return failures;
}
