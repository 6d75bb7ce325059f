// Gas bubble mortality: the mortality rate per six-hour slice of fish in a
// reach where the dissolved gas (percent above saturation) exceeds what
// their depth compensates, integrated over the reach length (miles) and
// the fish's triangular depth distribution (feet), with the gas decaying
// downstream; and the curves of the gas mortality equations.
#pragma once

struct river_segment;
struct gas_dist;
struct equation;
struct species;

// Reach values of one computation: length L (miles), mean depth d (feet),
// gas loss rates per mile K and Ktheta of the two gas terms.
struct gm_reach {
    double L;
    double d;
    double K;
    double Ktheta;
};

// The fish depth distribution: a triangle on [0, Dbot] peaking at Dmode,
// cut at zmax = min(d, Dbot); slopes s1 below and s1 + s2 above Dmode.
struct gm_depth {
    double Dbot;
    double Dmode;
    double zmax;
    double s1;
    double s2;
};

// Coefficients of the gas mortality equation: low rate, high rate and the
// critical gas level.
struct gm_coef {
    double mlow;
    double mhi;
    double crit;
};

// exp(-x) from a table of resolution 0.0001 over 0..5; 0 beyond 5 and for
// NaN, 1 for a negative x (gas never grows along the reach).
double exp_lookup(double x);
void make_exp_vec();
void free_exp_vec();

// Depth values for water depth d from the fish depth equation (Dmode p0,
// Dbot p1).
gm_depth make_depth_values(const equation *depth_equation, double d);

// Fills out[1464] with the gas mortality rate of every slice of the reach
// (0 or more); returns the first slice whose rate is not a finite number,
// or -1.
int compute_gas_mort_vec(double *out, const river_segment *reach, const gas_dist *gas_in,
                         const float *gasA, const float *gasB, const equation *gas_equation,
                         const equation *depth_equation);

double compute_gas_mort(double x0, double x1, double f, double gA, double gB, double dx,
                        const gm_reach &r, const gm_depth &dv, const gm_coef &c);
double base_gas_mort(double x0, double x1, double gA, double dx, double K, const gm_coef &c);
double high_gas_mort(double x0, double x1, double gA, double g2, double Ktheta, double K,
                     const gm_depth &dv, const gm_coef &c);

// Mortality in percent at gas level x for the equation window.
float compute_gmort_eqn(double x, const equation *eqn, const species *spec);
double compute_gmort1(double x, const equation *eqn);
double compute_gmort2(double x, const equation *eqn, const species *spec);
double futhork(double a, double c);

// Gas bubble mortality vectors reused while their inputs stay exactly the
// same. A reach's entry remembers the reach inputs of its last computation
// (velocity and cross-section per step, width, length, gas loss rate, the
// incoming gas on both sides with its flow share and side, the mixed and
// difference series, the run's dissipation exponent) compared bit for bit,
// and one vector per pair of gas and depth equations (their parameters
// compared bit for bit). Any difference computes afresh, so the vectors
// are always those compute_gas_mort_vec would give.
struct gas_mort_cache;

// The cache of `reach` checked against its current inputs: emptied when
// any differs. Call once per reach computation, before gas_mort_cached.
gas_mort_cache *gas_mort_cache_for(const river_segment *reach, const gas_dist *gas_in,
                                   const float *gasA, const float *gasB);

// The 1464-slice vector for these equations, computed on first use, and
// in *first_nonfinite what compute_gas_mort_vec returned for it. Valid
// until the next gas_mort_cache_for call of the same reach.
const double *gas_mort_cached(gas_mort_cache *cache, const river_segment *reach,
                              const gas_dist *gas_in, const float *gasA, const float *gasB,
                              const equation *gas_equation, const equation *depth_equation,
                              int *first_nonfinite = nullptr);

// Drops every cached vector (the memory goes back).
void clear_gas_mort_caches();
