// Passage of fish through a reach: travel time from the stock's migration
// rate and the water's velocity and temperature, spread in time by the
// first-passage (inverse Gaussian) distribution, survival from predation,
// gas bubble disease or age-dependent simple mortality, and the smolt
// hold-back of fish released in the reach. Time base: half-day steps
// counted from the start of the release's start day. Also holds the
// precomputed travel-time table of arrival vectors and its grid look-up.
#pragma once

struct river_segment;
struct release;
struct equation;

// Multiply-adds of the essential passage arithmetic since the process
// started: one per arrival term spread over the steps of a reach, five per
// release and six-hour slice split among a dam's routes. Read by the
// benchmark, which holds a game's time against it.
extern unsigned long long passage_multiply_adds;

// One bin of a grid: points lb + step, lb + 2*step, ..., ub. A bin list
// ends with a record whose ub and step are 0. `num` is filled when a
// table is built.
struct bin {
    double lb;
    double ub;
    double step;
    int num;
};

using vector_fn = double *(*)(double x, double y);

// Arrival vectors on a two-parameter grid, plus vectors computed on
// demand for parameters above the grid (the free list).
struct vector_table {
    bin *bins1 = nullptr;
    bin *bins2 = nullptr;
    int n1 = 0;
    int n2 = 0;
    double ***vectors = nullptr; // [first point][second point]
    // Per grid vector, column by column (index second point * n1 + first
    // point), so that passages with one spread read one short array: the
    // vector, its element count (vector[0]) and its first index m >= 1
    // with vector[m] >= 1, else its last index.
    struct grid_vector {
        const double *v;
        int count;
        int full;
    };
    grid_vector *by_column = nullptr;
    vector_fn compute = nullptr;
    double **free_list = nullptr;
    int free_count = 0;
    int free_capacity = 0;
};

// An arrival vector: element 0 the element count (element 0 and the final
// 1.0 included); elements 1..n the probability of having arrived within m
// steps; the last element 1.0. Null when memory runs out. The caller owns
// it (delete[]).
double *arrival(double mean, double spread, int max);
double *tvec_create(double mean, double spread);

// Grid points of a bin list from `start`: each bin starts at the previous
// bin's upper bound. 0, or -1 when the list is invalid.
int init_bins_from_ub(bin *bins, double start);
// Nearest grid point index of x (halves go up); -1 below the grid or for
// an empty list; the total point count above the grid.
int find_slot(const bin *bins, double x);
void scale_bins(bin *bins, double factor);

vector_table *create_vector_table(const bin *bins1, double start1, const bin *bins2,
                                  double start2, vector_fn compute);
// The vector of the nearest grid point, or one computed for exactly
// (x, y) when a value lies above the grid; null on failure, with *status
// set to 1 when a value lies below the grid. Owned by the table.
const double *get_vector(vector_table *table, double x, double y, int *status);
void destroy_vector_table(vector_table *table);

// The process-wide travel-time table over (mean travel time in steps,
// spread), built on first use.
vector_table *init_travel_table();
void destroy_travel_table();

// Moves every release whose path contains the reach through it for one
// game. 0, or -1 when the reach could not be computed.
int reach_model(river_segment *seg, int game);

// Passage of one release through one reach; returns the fish still in the
// reach when the season ends. All vectors start at the release's start
// step; `gas_mort` has two slices per step (or is null). This is the plain
// form, every survival term its own exponential and nothing kept between
// games; reach_model gives the same bits with the values it keeps from
// game to game (hazard survival factors per reach, migration time terms
// per release).
float do_seg_new(float *input, float *output, double distance, const float *velocity,
                 const float *water_temp, const double *gas_mort, const float *pred,
                 double migr_draw, const equation *migr_eqn, const float *migration_factor,
                 double v_var, int L, int start, int smolt_onset, int smolt_finish,
                 double length, int starts_here, release *rls);

// Drops every value the reach model keeps between games.
void clear_reach_memory();

// Simple-mortality survival of the release's species from step `from` to
// step `to`, aged from reference step `ref`.
double do_simple_mort(const release *rls, int ref, int from, int to);

// Keeps, per species, the cumulative simple-mortality survival by age as a
// double-precision logarithm (732 half-day steps), so ratios of very small
// survivals stay finite. `step_surv[i]` is the survival of half-day step i.
void set_log_surv_by_age(int species_index, const double *step_surv);
void clear_log_surv_by_age();
