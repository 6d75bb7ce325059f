// Powerhouses of a dam and daylight at the dam: whether a six-hour slice
// lies in a powerhouse schedule, the powerhouses in priority order, the
// split of the non-spilled flow among them per slice with the sum the dam
// model scales their shares by where rounding leaves it off 1, the default
// all-hours schedule, and the proportion of each slice between sunrise and
// sunset at the dam's latitude.
#pragma once

struct river_segment;
struct period_list_struct;

// 1 when the middle hour of season slice `slice` (0..1463) lies in an hour
// range of the first day range of `schedule` that ends on or after the
// slice's day; else 0.
int dam_slice_in_schedule(const period_list_struct *schedule, int slice);
// The powerhouse of the dam with priority j (the dam itself or one of its
// additional powerhouses), or null.
river_segment *find_priority_phouse(river_segment *dam, int j);
// Shares of the day's non-spilled flow through each powerhouse for the
// four slices of `day`, in priority order up to each one's capacity, and
// the dam's share divisors of those slices.
void set_powerhouse_fractions(river_segment *dam, int day);
// Powerhouse shares of every slice 0 for the dam and its additional
// powerhouses (and so no share divisor).
void clear_powerhouse_fractions(river_segment *dam);
// The running powerhouses of a dam take all the water that is not spilled,
// so all the fish that are not: their shares of season slice `slice` add
// up to 1 but for rounding. The sum of the shares (as double, in the order
// of the powerhouse chain) where it is further from 1 than the shares' own
// float rounding, which the dam model then divides the powerhouses' route
// terms by; 0 where they are left as they are (no powerhouse runs, or the
// sum is 1 within that rounding). With `spec` >= 0, a powerhouse without
// data for that species takes no fish and counts for nothing.
double powerhouse_share_divisor(const river_segment *dam, int slice, int spec = -1);
// Works out the dam's phouse_share_divisor of every slice from the shares
// as they are, after they were set other than by set_powerhouse_fractions.
void set_powerhouse_share_divisors(river_segment *dam);
// A new schedule: days 0 to 365, hours 0 to 24. Null when memory runs out.
period_list_struct *make_default_phouse_schedule();
// Frees the powerhouse schedule of every dam and additional powerhouse.
void remove_all_phouse_scheds();
// Fills the dam's 1464 daylight proportions from the latitude of its
// upstream end.
void compute_daylight_proportions(river_segment *dam);
// Sunrise and sunset (hours, solar time) of day 0..365 at a latitude in
// degrees. Beyond the polar circles the sun stays up (0, 24) or down
// (12, 12).
void get_sun(int day, double latitude, float *sunrise, float *sunset);
// Share of slice k (0..3) of a day that lies between sunrise and sunset.
float daylight_proportion(int k, float sunrise, float sunset);
