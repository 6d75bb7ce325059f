/*
 * Checks the built-in default equation table `eqn_dflt_tab` and `find_default_eq`, which looks
 * entries up by id. Lookup must return the table entry at the same index as the id, and null
 * outside the valid range. Ten sample rows are pinned field by field, including their first and
 * last used parameters. Every record must keep its counts and index within `EQN_MAX_PARAMS`. Every
 * used parameter must have a name and a value between its bounds, and every unused slot must be
 * fully zeroed.
 */
#include "engine/equation.h"

#include <gtest/gtest.h>

#include <string>

TEST(DefaultEquations, FoundByIdOnly)
{
    // The returned pointer must be the table entry at index `id`, so the table stays ordered by id
    // with no gaps.
    for (int id = 0; id < NUM_EQUATIONS; ++id) {
        const equation *eq = find_default_eq(id);
        ASSERT_NE(eq, nullptr) << id;
        EXPECT_EQ(eq->id, id);
        EXPECT_EQ(eq, &eqn_dflt_tab[id]);
    }
    EXPECT_EQ(find_default_eq(-1), nullptr);
    // Together with the next line, this fixes the upper end: 54 is found and 55 is not.
    EXPECT_EQ(find_default_eq(55), nullptr);
    EXPECT_STREQ(find_default_eq(54)->display_name, "FLUSH TURB5 Transport Merit");
}

TEST(DefaultEquations, RowsOfTheTable)
{
    struct Param {
        float value, min, max;
        const char *name;
    };
    // Expected counts, `index`, display name, and the first and last used parameters of one
    // record.
    struct Row {
        int id, shown, params, written, index;
        const char *display;
        Param first, last;
    } rows[] = {
        {0, 2, 2, 2, -1, "Y = a + b*T", {0, 0, 100, "  a"}, {0, 0, 10, "  b"}},
        {17, 3, 3, 3, -1, "gas spill 1", {2.469f, -2, 3, "  a"}, {-1.103f, -3, 2, "  c"}},
        {22, 5, 5, 4, 3, "Night FGE", {15, 1, 50, "z0"}, {90, 0, 300, "Smolt date"}},
        {24, 8, 8, 6, 5, "Seasonal Flow & Exper Migration",
         {1.2f, -10, 20, "Bmin"}, {100, 0, 300, "Release date"}},
        {27, 3, 3, 2, 1, "Populaton Density vs. Depth",
         {39, 0.01f, 100, "Dmode"}, {100, 0.01f, 100, "depth"}},
        {33, 7, 9, 8, -1, "Seasonal Flow & Exper Migration w/ Length",
         {1.2f, -10, 20, "Bmin"}, {0, 0, 1, "len"}},
        {34, 8, 8, 3, 2, "Density/Depth Dependent Gas Mort",
         {1.9e-05f, 0, 0.001f, "mlow"}, {10, 1, 50, "River vel"}},
        {38, 3, 3, 3, -1, "Y = C_max / (1 + exp( -alpha * (T - T_inf))",
         {63.617f, 0, 25000, "C_max"}, {18.5f, 0, 50, "T_inf"}},
        {46, 8, 8, 5, 4, "Forebay Delay Probability",
         {0.1f, 0.005f, 100, "A day"}, {0, 0, 365, "Julian date"}},
        {53, 2, 2, 2, -1, "Simple TURB5 Mortality",
         {8.87e-06f, 0, 0.001f, "A"}, {3.017f, 0, 10, "B"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.id);
        const equation *eq = find_default_eq(r.id);
        ASSERT_NE(eq, nullptr);
        EXPECT_EQ(eq->num_shown, r.shown);
        EXPECT_EQ(eq->num_params, r.params);
        EXPECT_EQ(eq->num_written, r.written);
        EXPECT_EQ(eq->index, r.index);
        EXPECT_STREQ(eq->display_name, r.display);
        const eqn_param &first = eq->param[0];
        // The last used slot is `param[params - 1]`, not `param[shown - 1]`. For example, id 33
        // shows 7 but has 9 parameters, so slot 8 ("len") is checked.
        const eqn_param &last = eq->param[r.params - 1];
        EXPECT_EQ(first.value, r.first.value);
        EXPECT_EQ(first.min, r.first.min);
        EXPECT_EQ(first.max, r.first.max);
        EXPECT_STREQ(first.name, r.first.name);
        EXPECT_EQ(last.value, r.last.value);
        EXPECT_EQ(last.min, r.last.min);
        EXPECT_EQ(last.max, r.last.max);
        EXPECT_STREQ(last.name, r.last.name);
    }
}

TEST(DefaultEquations, EveryRecordIsConsistent)
{
    for (const equation &eq : eqn_dflt_tab) {
        SCOPED_TRACE(eq.id);
        // These bounds make the `param[r.params - 1]` index in the previous test valid.
        ASSERT_GE(eq.num_params, 1);
        ASSERT_LE(eq.num_params, EQN_MAX_PARAMS);
        EXPECT_LE(eq.num_shown, eq.num_params);
        EXPECT_LE(eq.num_written, eq.num_params);
        // `index` is -1 or the slot of a used parameter. For example, id 22 uses 3 of its 5 slots.
        EXPECT_GE(eq.index, -1);
        EXPECT_LT(eq.index, eq.num_params);
        ASSERT_NE(eq.display_name, nullptr);
        for (int i = 0; i < EQN_MAX_PARAMS; ++i) {
            const eqn_param &p = eq.param[i];
            if (i < eq.num_params) {
                ASSERT_NE(p.name, nullptr) << i;
                EXPECT_LE(p.min, p.value) << i;
                EXPECT_LE(p.value, p.max) << i;
            } else {
                EXPECT_EQ(p.name, nullptr) << i;
                EXPECT_EQ(p.value, 0) << i;
                EXPECT_EQ(p.min, 0) << i;
                EXPECT_EQ(p.max, 0) << i;
            }
        }
    }
}

TEST(DefaultEquations, SharedNamesAndZeroDefaults)
{
    // Ids 31 and 32 share a display name, so names alone do not identify an equation.
    EXPECT_STREQ(find_default_eq(31)->display_name, "TDG Saturation > 100% by Distance");
    EXPECT_STREQ(find_default_eq(32)->display_name, "TDG Saturation > 100% by Distance");
    // The all-zero parameters of ids 3, 5 and 9 still pass the bounds check above, since 0 ≤ 0 ≤
    // 0.
    for (int id : {3, 5, 9}) {
        const equation *eq = find_default_eq(id);
        for (int i = 0; i < eq->num_params; ++i) {
            EXPECT_EQ(eq->param[i].value, 0) << id;
            EXPECT_EQ(eq->param[i].min, 0) << id;
            EXPECT_EQ(eq->param[i].max, 0) << id;
        }
    }
}
