// Equations of the fish themselves: the migration rate of a stock and its
// seasonal factor, predator activity by water temperature and the
// resulting predation rate, simple mortality by age, the transport merit,
// and the density of fish over depth. Evaluation is in double precision.
#pragma once

#include "engine/equation.h"

struct stock;

// Seasonal migration factor at t days since day 0.
float mb1factor(const equation *eqn, double t);
// Migration rate per step: factor = seasonal factor, u = flow term (miles
// per day), v = water temperature, time = days since the reference day,
// length = fish length, w = steps per day (2 in the model, 1 for curves).
double compute_migr_eqn(const equation *eqn, double factor, double u, double v,
                        double time, double length, double w);
// The part of compute_migr_eqn that depends on the time alone, for the
// equations that have one (24 and 33): 2 (Bmax - Bmin) / (1 + exp(-Alpha2
// time)); 0 for the others. With it, compute_migr_eqn_with_time_term gives
// exactly compute_migr_eqn, so a caller may keep the term while time and
// equation stay the same.
double migr_time_term(const equation *eqn, double time);
double compute_migr_eqn_with_time_term(const equation *eqn, double time_term, double factor,
                                       double u, double v, double length, double w);

// compute_migr_eqn_with_time_term of one equation and fish length, with
// the part of equations 24 and 33 that depends on neither flow, time nor
// temperature (2 Bmin - Bmax, and the length term of 33) formed once; the
// same operations on the same values otherwise. The reach model makes one
// per passage and evaluates it at every step with fish.
struct migr_rate_of_fish {
    migr_rate_of_fish(const equation *eqn, double length);
    double operator()(double time_term, double factor, double u, double v, double w) const {
        if (!logistic) return compute_migr_eqn_with_time_term(eqn, time_term, factor, u, v, length, w);
        double rate = base + factor * u + time_term;
        if (with_length) rate += length_term;
        return rate / w;
    }

private:
    const equation *eqn;
    double length;
    bool logistic;    // equation 24 or 33
    bool with_length; // equation 33
    double base = 0.0;
    double length_term = 0.0;
};
// Curve of a migration equation at day t for the equation windows; which
// selects the stock's migration multiplier (0 mean, 1 low, 2 high).
float compute_migr_eqn_val(double t, const equation *eqn, const stock *st, int which);
// Predator activity at water temperature T (deg C). An unknown id is fatal.
float pred_temp_response(const equation *eqn, double T);
// coef * density * pred_temp_response(eqn, T).
float pred_rate(double coef, double density, double T, const equation *eqn);
// The same with the response already known: coef * density * response.
inline float pred_rate_of(double coef, double density, float response) {
    return static_cast<float>(coef * density * static_cast<double>(response));
}

// Predator temperature responses of one place (a reach or a dam) per
// half-day step, reused while the place's temperatures (compared bit for
// bit) and the equation (its kind and parameters) stay the same.
struct temp_response_cache;
// The place's cache checked against its 732 step temperatures: emptied
// when any differs. Call once per computation of the place.
temp_response_cache *temp_response_cache_for(const void *place, const float *temps);
// pred_temp_response(eqn, temps[i]) for every step i, computed on first
// use. Valid until the next temp_response_cache_for call of the place.
// A response below 0 (parameters outside the equation's range) is taken
// as 0: predators do not feed fish. When `bad_step` is given it receives
// the first step whose response is not a finite number, or -1: a game
// must not go on with it.
const float *temp_response_vec(temp_response_cache *cache, const equation *eqn,
                               int *bad_step = nullptr);
// Drops every cached response.
void clear_temp_response_caches();
// A game met a value of an equation that is not a finite number: logs
// "<kind> equation <id> of <whose> gives <value> at <where> on day <day>"
// as an error and returns -1, the result of a reach or dam that stops the
// game.
int equation_fault(const char *kind, const equation *eqn, const char *whose, const char *where,
                   int day, double value);
// The first step from `from` on (of 732) whose value is not a finite
// number, or -1.
int first_nonfinite_step(const float *v, int from);
// Simple mortality rate per day at an age in days.
float compute_SimpleMort_eqn(double age, const equation *eqn);
// Transport merit at x.
float compute_FLUSHTrans_eqn(double x, const equation *eqn);
// Fraction of the fish per foot of depth at depth x for a triangular
// density on [0, Dbot] peaking at Dmode, cut at the water depth.
double compute_fdens(double x, double Dmode, double Dbot, double depth);
// The density of a fish depth equation in percent; -1 for Dmode > Dbot.
float compute_fdens_eqn(double x, const equation *eqn);
