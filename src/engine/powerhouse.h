// Powerhouses of a dam and daylight at the dam: whether a six-hour slice
// lies in a powerhouse schedule, the powerhouses in priority order, the
// split of the non-spilled flow among them per slice, the default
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
// four slices of `day`, in priority order up to each one's capacity.
void set_powerhouse_fractions(river_segment *dam, int day);
// Powerhouse shares of every slice 0 for the dam and its additional
// powerhouses.
void clear_powerhouse_fractions(river_segment *dam);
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
