// Keeping and putting back the water of the river that games write over
// (see water_inputs.h).
#include "engine/water_inputs.h"

#include <algorithm>

#include "engine/basin.h"
#include "engine/flow.h"
#include "engine/records.h"

namespace {

// Copies the first n values into a vector; values must point at at least n floats.
std::vector<float> copy_of(const float *values, int n)
{
    return std::vector<float>(values, values + n);
}

// Writes back only when the kept vector has exactly n values, so an empty one (a basin that was
// absent when saving) leaves the array as it is.
void put_back(const std::vector<float> &kept, float *values, int n)
{
    if (static_cast<int>(kept.size()) == n)
        std::copy(kept.begin(), kept.end(), values);
}

} // namespace

saved_water save_water_inputs()
{
    saved_water saved;
    // One entry per segment, in list order from river_mouth, which restore_water_inputs relies on.
    // A segment with a dam is saved as a dam even if it has other parts; one with none keeps only
    // derived_flow.
    for (river_segment *s = river_mouth; s != nullptr; s = s->next) {
        saved_water::segment e;
        e.seg = s;
        e.derived_flow = s->derived_flow;
        if (s->dam) {
            const dam_part &d = *s->dam;
            e.flow_max = d.flow_max;
            e.flow = copy_of(d.flow, DAYS_IN_SEASON);
            // Without a basin, basin_volume stays empty and put_back later skips it.
            if (d.storage_basin)
                e.basin_volume = copy_of(d.storage_basin->basin_volume, DAYS_IN_SEASON);
        } else if (s->reach) {
            const reach_part &r = *s->reach;
            e.flow_max = r.flow_max;
            e.volume = r.volume;
            e.flow = copy_of(r.flow, DAYS_IN_SEASON);
            e.loss = copy_of(r.loss, DAYS_IN_SEASON);
            e.elevation_change = copy_of(r.elevation_change, DAYS_IN_SEASON);
        } else if (s->headw) {
            const headwater_part &h = *s->headw;
            e.flow_max = h.flow_max;
            e.flow_coef = h.flow_coef;
            e.flow = copy_of(h.flow, DAYS_IN_SEASON);
            e.raised_at_start = h.raised_at_start;
            e.elevation_change = copy_of(h.elevation_change, DAYS_IN_SEASON);
            // Water temperature is kept per step (STEPS_IN_SEASON), not per day like the other
            // series.
            e.water_temp = copy_of(h.water_temp, STEPS_IN_SEASON);
        }
        saved.segments.push_back(std::move(e));
    }
    return saved;
}

void restore_water_inputs(const saved_water &saved)
{
    river_segment *s = river_mouth;
    // Walks the river in the same order as saving and pairs each saved entry with the segment at
    // the same position.
    for (const saved_water::segment &e : saved.segments) {
        // Stops at the first segment that differs from the saved one, so a river changed since
        // saving gets back only the matching leading segments.
        if (s == nullptr || s != e.seg)
            break;
        s->derived_flow = e.derived_flow;
        if (s->dam) {
            dam_part &d = *s->dam;
            d.flow_max = e.flow_max;
            put_back(e.flow, d.flow, DAYS_IN_SEASON);
            if (d.storage_basin)
                put_back(e.basin_volume, d.storage_basin->basin_volume, DAYS_IN_SEASON);
        } else if (s->reach) {
            reach_part &r = *s->reach;
            r.flow_max = e.flow_max;
            r.volume = e.volume;
            put_back(e.flow, r.flow, DAYS_IN_SEASON);
            put_back(e.loss, r.loss, DAYS_IN_SEASON);
            put_back(e.elevation_change, r.elevation_change, DAYS_IN_SEASON);
        } else if (s->headw) {
            headwater_part &h = *s->headw;
            h.flow_max = e.flow_max;
            h.flow_coef = e.flow_coef;
            put_back(e.flow, h.flow, DAYS_IN_SEASON);
            h.raised_at_start = e.raised_at_start;
            put_back(e.elevation_change, h.elevation_change, DAYS_IN_SEASON);
            put_back(e.water_temp, h.water_temp, STEPS_IN_SEASON);
        }
        s = s->next;
    }
    // Called even when no entry was put back.
    invalidate_water();
}
