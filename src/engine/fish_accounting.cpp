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

// The rounding a release's account may carry at the `elements`-th element
// of its path, in fish. Every number of the records is a float, and every
// float made (a product stored, a sum added to) is off by at most
// u = FLT_EPSILON / 2 of its value, which is part of the fish released.
// Along one element a fish's count runs through float sums as long as the
// season: a reach adds each step's arrivals into its passage and censored
// counts and carries delayed fish from step to step, a dam carries the
// forebay's fish from step to step, and the fish let go after the season
// are summed step by step. That is at most two chains of STEPS_IN_SEASON
// roundings per element, n = 2 * STEPS_IN_SEASON * elements in all, so
// |error| <= n * u * released = STEPS_IN_SEASON * elements * FLT_EPSILON *
// released (8.7e-5 of the fish released per element; a thousandth of a
// fish at least). The errors mostly cancel, so this is far above what a
// game shows, and far below any fish that go missing for a cause.
double rounding_allowance(double released, int elements) {
    const double n_eps = static_cast<double>(STEPS_IN_SEASON) * elements * FLT_EPSILON;
    return std::fmax(n_eps * released, 1e-3);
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

int check_fish_fates(int game, bool no_mortality, std::string *first_problem) {
    if (!current) return 0;
    int failures = 0;
    for (const release *r = current->releases; r; r = r->next) {
        int elements = 0;
        for (const rls_seg *e = r->path; e; e = e->next) {
            ++elements;
            if (!game_record(e, game)) continue;
            const fish_account a = account_fish(r, e, game);
            const double allowance = rounding_allowance(a.released, elements);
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
