// Spill at dams: the planned spill fraction of each six-hour slice built
// from a dam's fish spill hours and planned spill periods, the final spill
// fraction of each slice from the plan, the spill capacity and what the
// powerhouses can take, the spill passage equation for fish, and freeing
// the spill schedules.
#pragma once

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/random.h"

struct river_segment;
struct dam_part;

// set_dam_planned_spill for every dam.
void set_planned_spill();
// Rebuilds the dam's 1464 planned spill fractions.
void set_dam_planned_spill(river_segment *dam);
// The four final spill fractions of `day` from the day's flow.
void set_final_spill(river_segment *dam, int day);
// Fraction (0..1) of the fish of species `spec` arriving at the dam in
// slice `slice` (0..3) of `day` that pass over the spillway. The
// equation's value is clamped to 0..1 (an infinite one to 0 or 1); a NaN
// is no fraction at all and is returned as NaN, on which the dam model
// stops the game.
double spill_prob(const dam_part *dam, int spec, int day, int slice);

// The spill passage equation of one species and slice split in two: what
// depends only on the slice's spill and the equation's parameters
// (spill_terms_of), and the deviates drawn per call (spill_prob_of). The
// dam model prepares the terms once for all releases of a species in a
// slice. spill_prob_of(spill_terms_of(...)) equals spill_prob: the same
// operations on the same values in the same order, and the same draws.
struct spill_terms {
    double x = 0.0;      // percentage of the flow spilled; 0: nothing drawn
    int id = 0;          // equation id
    bool fixed = false;  // variance suppressed: deviates are 0, none drawn
    bool v_positive = false, w_positive = false;
    double sqrt_v = 0.0, sqrt_w = 0.0; // deviate scales when positive
    double a = 0.0, b = 0.0;
    double base = 0.0;   // the part of the equation without deviates
};
spill_terms spill_terms_of(const dam_part *dam, int spec, int day, int slice);

// The terms of a slice in which no powerhouse runs and the flow spills:
// the spillway is the only open route, so every fish leaving the forebay
// takes it and spill_prob_of gives exactly 1. The equation's deviates are
// still drawn (one, or two for equations 35 and 36), so that the draws
// after it keep their place in the sequence, but not used.
inline spill_terms spill_only_terms(spill_terms t)
{
    if (t.x == 0.0) return t;
    t.v_positive = t.w_positive = false;
    if (t.id == 36) {
        t.base = 1.0;   // base + 0 / 100
    } else {
        if (t.id != 35) t.id = 1;
        t.base = 100.0; // (base + 0) / 100
    }
    return t;
}

[[gnu::always_inline]] inline double spill_prob_of(const spill_terms &t)
{
    const double x = t.x;
    if (x == 0.0) return 0.0;
    const double z = t.fixed ? 0.0 : normal_sample();
    // A variance below 0 (bad input) counts as none rather than making NaN.
    const double e = t.v_positive ? t.sqrt_v * z : 0.0;

    double r;
    switch (t.id) {
    case 0:
    case 1: r = (t.base + e) / 100.0; break;              // a + b x
    case 2: r = (t.base + x * e) / 100.0; break;          // a + b x
    case 3: r = (t.base + x * x * e) / 100.0; break;      // a + b x
    case 4: r = t.b * std::exp(t.base + e) / 100.0; break; // a x
    case 5: r = (t.base + e) / 100.0; break;              // b exp(a x)
    case 6: r = (t.base + x * e) / 100.0; break;          // b exp(a x)
    case 7: r = (t.base + x * x * e) / 100.0; break;      // b exp(a x)
    case 8: r = t.b * std::pow(x, t.a + e) / 100.0; break;
    case 9: r = (t.base + e) / 100.0; break;              // b x^a
    case 10: r = (t.base + x * e) / 100.0; break;         // b (x / 100)^a
    case 11: r = (t.base + x * x * e) / 100.0; break;     // b x^a
    case 16: r = (t.base + e) / 100.0; break;             // a + b log(x)
    case 35:
    case 36: {
        const double z2 = t.fixed ? 0.0 : normal_sample();
        const double noise = t.w_positive ? t.sqrt_w * z2 : 0.0;
        if (t.id == 35)
            r = (t.base + noise) / 100.0;  // a x + b x^2 + v x^3
        else
            r = t.base + noise / 100.0;    // a x/100 + b x^2/1e4 + v x^3/1e6
        break;
    }
    default: r = 0.0; break;
    }
    // Clamped to 0..1. r lands above 1 about as often as not, at random,
    // so where SSE2 is there the clamp is done without branches: maxsd and
    // minsd return their second operand (r) when the comparison fails,
    // so a NaN or a -0.0 comes out as it went in, as with the branches.
#if defined(__SSE2__)
    r = _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(0.0), _mm_set_sd(r)));
    r = _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(1.0), _mm_set_sd(r)));
    return r;
#else
    if (r < 0.0) return 0.0;
    if (r > 1.0) return 1.0;
    return r;
#endif
}
// Frees the fish spill and planned spill lists of every dam.
void remove_all_spill_scheds();
