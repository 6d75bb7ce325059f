// Passage of fish through a dam, per six-hour slice: delay and predation
// in the forebay, the split among spillway, bypass (guided by screens) and
// the turbines of each powerhouse with the survival of each route,
// tailrace predation, and, while transport runs, the collection of guided
// fish for barges or trucks. The dam decides day by day when transport
// starts and stops. Fish vectors are half-day steps from the release's
// start day.
#pragma once

struct river_segment;
struct stock;
struct equation;
struct rls_seg_data;

// Route fractions and survivals of one slice.
struct route_record {
    double spill_surv;
    double turbine_surv;
    double bypass_surv;
    double fb_surv_slice;   // forebay survival over a quarter day
    double fb_surv_short;   // over a sixteenth of a day
    double fb_surv_transit; // over the mean forebay transit time
    double tr_surv;         // tailrace survival
    double guided;
    double guided_transported;
    double pass_prob;       // 1 - delay probability
    double turbine_share;   // route tracking only
    double spill_share;     // route tracking only
    bool held;              // no water passes the dam: every fish stays in the forebay
};

// Moves every release whose path crosses the dam through it for the game.
// 0, or -1 when memory runs out or transport delivery fails.
int dam_model(river_segment *dam, int game);

// Forgets the route records dam_model remembers from game to game (they are
// also renewed by themselves whenever one of their inputs changes).
void forget_dam_routes();

// Fills the route record for species `spec` on `day`, slice `slice` (0..3)
// of the day; X is the transported share of guided fish, age the days
// since smolt onset. temp_response, when given, holds the stock's predator
// temperature response at the dam per half-day step (else it is computed).
void pass_surv(river_segment *dam, int spec, const stock *st, int day, int slice, double X,
               double age, route_record *R, int route_tracking,
               const float *temp_response = nullptr);

// Fish guidance efficiency adjusted for age (days) and forebay drawdown (ft).
float compute_fge(float base, const equation *fge_equation, double age, double drawdown);

// The FGE curve in percent for the equation window: which 0 night mean,
// 1 night low, 2 night high (-1 when low equals high).
float compute_fge_eqn_val(double age, const equation *fge_equation, int phouse, int spec,
                          int which);

// Probability that a fish arriving at the forebay is held there over the
// slice, exp(-0.25 (daylight a_day + (1 - daylight) a_night + b_flow
// velocity + b_spill spill + b_date day)). Parameters outside the delay
// equation's range can make the exponent positive: a probability is at
// most 1, so the result is too. A NaN comes out as NaN (the dam model
// stops the game on it).
double delay_prob(double a_day, double a_night, double b_flow, double b_spill, double b_date,
                  double daylight, double velocity, double spill, double day);
// Forebay delay probability of slice `season_slice` (4 day + slice) and
// half-day step `step` of the season; 0 at a dam without a forebay
// velocity (dam_model says so).
double dam_delay_prob(river_segment *dam, const equation *delay_equation, int day,
                      int season_slice, int step);

// Fish passage efficiency per step: 1 - turbine entries / entries (1 where
// nothing entered). 1, or 0 when a vector is missing.
int compute_fpe(float *result, const rls_seg_data *record);
