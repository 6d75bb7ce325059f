// Equation curve evaluators, id by id: a few points of every series
// against values computed here from the closed formulas, or through the
// engine function the form uses; the ids without a curve; series counts
// and x bounds per form; look-ups that fail; and no non-finite point.
#include "graphs/data/equation_curves.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/data_container.h"
#include "engine/dam_passage.h"
#include "engine/equation.h"
#include "engine/fish_equations.h"
#include "engine/flow.h"
#include "engine/gas.h"
#include "engine/gas_mortality.h"
#include "engine/records.h"
#include "graphs/data/token.h"
#include "support/fixture_river.h"

namespace {

// A container as the equation data controls make them: 35 doubles, 13
// strings, 3 ints; parameters from the default record of the id unless
// given, then overridden by `params`.
std::unique_ptr<datContainer> eqContainer(int id, std::initializer_list<double> params, const char *site = "",
                                          const char *species = "Chinook 1")
{
    // The three ints are id, parameter count and shown count. The three strings are site, species
    // and display name. These are the fields the evaluators read.
    auto c = std::make_unique<datContainer>(35, 13, 3);
    const equation *d = find_default_eq(id);
    c->setInt(0, id);
    c->setInt(1, d ? d->num_params : 0);
    c->setInt(2, d ? d->num_shown : 0);
    c->setString(0, site);
    c->setString(1, species);
    c->setString(2, d ? d->display_name : "");
    // Parameter k takes three doubles: its value at 3k, its minimum at 3k+1 and its maximum at
    // 3k+2. With no default record, the counts are 0 and nothing is copied.
    for (int k = 0; d && k < d->num_params; ++k) {
        c->setDouble(3 * k, d->param[k].value);
        c->setDouble(3 * k + 1, d->param[k].min);
        c->setDouble(3 * k + 2, d->param[k].max);
    }
    // Overrides replace only the values, in order, from parameter 0; each parameter's minimum and
    // maximum stay at the defaults.
    int k = 0;
    for (double v : params)
        c->setDouble(3 * k++, v);
    return c;
}

// The engine record of a container, built field by field here.
equation recordOf(const datContainer &c)
{
    // The record is value-initialised so every unset field is zero. The loop is capped at
    // `EQN_MAX_PARAMS`, so a larger stored count cannot write past the parameter array. Values are
    // narrowed to float, as the record holds them.
    equation e{};
    e.id = c.getInt(0);
    e.num_params = c.getInt(1);
    for (int k = 0; k < e.num_params && k < EQN_MAX_PARAMS; ++k)
        e.param[k].value = static_cast<float>(c.getDouble(3 * k));
    return e;
}

std::unique_ptr<ZatGraphDataToken> curveToken(int n)
{
    // The x range is 0..n with n points, so point i sits at x = i. The expected-value functions
    // therefore take the point index as x.
    auto t = std::make_unique<ZatGraphDataToken>("Curve", "", 0, 50, 0, 1);
    t->nPoints = n;
    t->xMin = 0;
    t->xMax = n;
    return t;
}

using Expect = std::function<double(int series, double x)>;

// `series` is the expected series count and `expect(series, x)` the wanted value. `tol` is
// relative. `thirdTriple` writes raw doubles at given container indices, such as the minimum or
// maximum slots of a parameter.
struct CurveCase {
    const char *name;
    int id;
    std::vector<double> params;
    int series;
    Expect expect;
    int points = 100;
    double tol = 1e-9;
    std::vector<std::pair<int, double>> thirdTriple = {}; // extra doubles (index, value)
};

// kBand2 = 2 * sqrt(4) = 4, the band half-width for a variance of 4.
const double kBand2 = 2.0 * std::sqrt(4.0); // var = 4

class EquationCurves : public ::testing::Test {
protected:
    void SetUp() override { FixtureRiver::build(); }
    void TearDown() override { FixtureRiver::destroy(); }

    // Runs the evaluator of the case and checks every point of every series.
    void check(const CurveCase &c, const char *site = "Lower Dam", const char *species = "Chinook 1")
    {
        SCOPED_TRACE(c.name);
        auto ev = std::unique_ptr<ZatEquationBase>(ZatEquationFactory::instance()->BuildEquation(c.id));
        ASSERT_NE(ev, nullptr);
        auto cont = eqContainer(c.id, {}, site, species);
        for (size_t k = 0; k < c.params.size(); ++k)
            cont->setDouble(3 * static_cast<int>(k), c.params[k]);
        for (auto [i, v] : c.thirdTriple)
            cont->setDouble(i, v);
        auto t = curveToken(c.points);
        // A stale value is planted so the size check proves `process` replaces the values instead
        // of appending: with one series of 100 points the size must be 100, not 101.
        t->values = {42.0}; // stale values are dropped
        ASSERT_EQ(ev->process(cont.get(), t.get()), 1);
        ASSERT_EQ(t->nSeries, c.series);
        ASSERT_EQ(t->values.size(), static_cast<size_t>(c.series * c.points));
        for (int s = 0; s < c.series; ++s)
            for (int i = 0; i < c.points; ++i) {
                // Series lie back to back, so point i of series s is at s * points + i; for
                // example, series 1 point 0 of a 100-point case is at 100.
                const double got = t->at(static_cast<unsigned>(s * c.points + i));
                ASSERT_TRUE(std::isfinite(got)) << "series " << s << " point " << i;
                const double want = c.expect(s, i);
                // The tolerance is relative above 1 and absolute below it. A wanted value of 250
                // with 1e-9 allows 2.5e-7; a wanted value of 0.3 allows 1e-9.
                ASSERT_NEAR(got, want, c.tol * std::max(1.0, std::fabs(want))) << "series " << s << " point " << i;
            }
    }
};

// Centre, upper, lower with additive band s * g(x).
Expect additive(std::function<double(double)> f, std::function<double(double)> g, double s)
{
    // Series 0 is the centre f(x), series 1 is f + s*g, and series 2 is f - s*g.
    return [=](int series, double x) {
        return f(x) + (series == 0 ? 0.0 : series == 1 ? s * g(x) : -s * g(x));
    };
}

TEST_F(EquationCurves, ClosedFormulaTable)
{
    auto one = [](double) { return 1.0; };
    auto lin = [](double x) { return 2.0 + 0.5 * x; };
    auto ex = [](double x) { return 3.0 * std::exp(0.01 * x); };
    auto pw = [](double x) { return 2.0 * std::pow(x, 0.5); };
    // s04 = 2 * sqrt(0.04) = 0.4. For forms 4 and 8 it is added to or taken from the exponent
    // rather than the value.
    const double s04 = 2.0 * std::sqrt(0.04);
    const std::vector<CurveCase> cases = {
        {"0 linear", 0, {2, 0.5}, 1, [&](int, double x) { return lin(x); }},
        {"1 var 0", 1, {2, 0.5, 0}, 1, [&](int, double x) { return lin(x); }},
        {"1 var 4", 1, {2, 0.5, 4}, 3, additive(lin, one, kBand2)},
        {"2", 2, {2, 0.5, 4}, 3, additive(lin, [](double x) { return x; }, kBand2)},
        {"3", 3, {2, 0.5, 4}, 3, additive(lin, [](double x) { return x * x; }, kBand2)},
        {"4 exp band in exponent", 4, {0.01, 3, 0.04}, 3,
         [&](int s, double x) { return 3.0 * std::exp(0.01 * x + (s == 0 ? 0 : s == 1 ? s04 : -s04)); }},
        {"5", 5, {0.01, 3, 4}, 3, additive(ex, one, kBand2)},
        {"6", 6, {0.01, 3, 4}, 3, additive(ex, [](double x) { return x; }, kBand2)},
        {"7", 7, {0.01, 3, 4}, 3, additive(ex, [](double x) { return x * x; }, kBand2)},
        {"8 power band in exponent", 8, {0.5, 2, 0.04}, 3,
         [&](int s, double x) { return 2.0 * std::pow(x, 0.5 + (s == 0 ? 0 : s == 1 ? s04 : -s04)); }},
        {"8 negative exponent: 0 at x = 0", 8, {-1, 2, 0}, 1,
         [](int, double x) { return x == 0 ? 0.0 : 2.0 / x; }},
        {"9", 9, {0.5, 2, 4}, 3, additive(pw, one, kBand2)},
        {"10 p0 = 1, p1 = 100 is y = x", 10, {1, 100, 0}, 1, [](int, double x) { return x; }},
        {"10 band", 10, {2, 50, 4}, 3,
         additive([](double x) { return 50.0 * (x / 100) * (x / 100); }, [](double x) { return x; }, kBand2)},
        {"11", 11, {0.5, 2, 4}, 3, additive(pw, [](double x) { return x * x; }, kBand2)},
        {"12", 12, {10, 0.1, 0.05}, 1,
         [](int, double x) { return 0.1 * x + 10.0 * (1.0 - std::exp(-0.05 * x)); }},
        {"13 no band", 13, {90, 50}, 1, [](int, double x) { return 90.0 - 50.0 * x / 100.0; }},
        {"13 relative band", 13, {90, 50}, 3,
         [](int s, double x) {
             // With the extra doubles written at indices 6 and 8, the expected upper and lower
             // curves scale every parameter by 1.2 and 0.8.
             const double k = s == 0 ? 1.0 : s == 1 ? 1.2 : 0.8;
             return 90.0 * k - 50.0 * k * x / 100.0;
         },
         100, 1e-9, {{6, 0.1}, {8, 0.5}}},
        {"14 relative band", 14, {0.01, 1.5}, 3,
         [](int s, double x) {
             const double k = s == 0 ? 1.0 : s == 1 ? 1.2 : 0.8;
             return std::exp(-0.01 * k * std::pow(x, 1.5 * k));
         },
         100, 1e-9, {{6, 0.1}, {8, 0.5}}},
        {"14 maximum 0: no band", 14, {0.01, 1.5}, 1,
         [](int, double x) { return std::exp(-0.01 * std::pow(x, 1.5)); }, 100, 1e-9, {{6, 0.1}, {8, 0}}},
        {"16 log, 0 at x = 0", 16, {1, 2, 4}, 3,
         [](int s, double x) {
             // The log is undefined at x = 0, and the evaluator draws that point as 0 on all three
             // series.
             if (x == 0) return 0.0;
             return 1.0 + 2.0 * std::log(x) + (s == 0 ? 0 : s == 1 ? 4.0 : -4.0);
         }},
        {"23 h = 0", 23, {5, 0.1, 0}, 1, [](int, double x) { return x == 0 ? 5.0 : 0.1 * x + 5.0; }},
        {"23 h > 0", 23, {5, 0.1, 2}, 1, [](int, double x) { return 0.1 * x + 5.0 * x / (2.0 + x); }},
        {"35 cubic", 35, {1, 0.01, 0.0001, 4}, 3,
         additive([](double x) { return x + 0.01 * x * x + 0.0001 * x * x * x; }, one, kBand2)},
        {"36 p0 = 1 is y = x", 36, {1, 0, 0, 0}, 1, [](int, double x) { return x; }},
        {"36 scaled cubic", 36, {0.5, 0.2, 0.1, 0}, 1,
         [](int, double x) {
             const double u = x / 100;
             return 100 * (0.5 * u + 0.2 * u * u + 0.1 * u * u * u);
         }},
        {"28 with band", 28, {5, 0.1, 20, 0.6}, 3,
         [](int s, double x) {
             // Form 28 ramps linearly from m1 at x <= 5 to m2 at x >= 20, with offsets taken from
             // indices 12, 13 and 14. For example, at x = 12.5 the centre has m1 = 0.15 and m2 =
             // 0.65, giving v = 0.15 + 7.5 * 0.5 / 15 = 0.4, drawn as 40.
             const double o = s == 0 ? 0.05 : s == 1 ? 0.1 : 0.01;
             const double m1 = 0.1 + o, m2 = 0.6 + o;
             const double v = x <= 5 ? m1 : x >= 20 ? m2 : m1 + (x - 5) * (m2 - m1) / 15;
             return 100 * v;
         },
         100, 1e-9, {{12, 0.05}, {13, 0.01}, {14, 0.1}}},
        {"28 tt1 >= tt2 draws 0", 28, {20, 0.1, 20, 0.6}, 1, [](int, double) { return 0.0; }},
        {"28 clamped into [0, 1]", 28, {5, 0.1, 20, 0.95}, 1,
         [](int, double x) {
             // The upper end, 0.95 - 0.2 = 0.75, stays inside [0, 1], so only the lower end is
             // clamped.
             const double m1 = 0.0, m2 = 0.75; // 0.1 - 0.2 held at 0
             return 100 * (x <= 5 ? m1 : x >= 20 ? m2 : m1 + (x - 5) * (m2 - m1) / 15);
         },
         100, 1e-9, {{12, -0.2}, {13, 0}, {14, 0}}},
    };
    for (const CurveCase &c : cases)
        check(c);
    // The 28 case with an offset of +0.2 on m2 = 0.95: clamp at 1 from above.
    CurveCase upper{"28 clamped above", 28, {5, 0.9, 20, 0.95}, 1,
                    [](int, double x) { return 100 * (x <= 5 ? 1.0 : 1.0); }, 100, 1e-9, {{12, 0.2}}};
    check(upper);
}

TEST_F(EquationCurves, EngineBackedFormsMatchTheEngine)
{
    // Fill the flows so the gas curve has incoming gas to carry.
    ASSERT_EQ(compute_all_flow(), 0);
    river_segment *lower = FixtureRiver::seg("Lower Dam");
    const species *chinook = &specs[0];
    // The engine helper builds the same container the evaluator will see and turns it into an
    // engine record with `recordOf`. The expected value is then the engine function applied to
    // that record, so both sides start from the same parameters.
    auto engine = [](int id, std::initializer_list<double> params, const char *site, const char *sp,
                     std::function<double(const equation &, int, double)> f) {
        auto cont = eqContainer(id, params, site, sp);
        const equation rec = recordOf(*cont);
        return std::function<double(int, double)>([rec, f](int s, double x) { return f(rec, s, x); });
    };
    struct Case {
        const char *name;
        int id;
        const char *site;
        int series, points;
        std::function<double(int, double)> want;
    };
    std::vector<Case> cases;
    // The gas saturation forms are checked against `compute_generic_nsat` on the Lower Dam's dam
    // record, at 250 points.
    for (int id : {17, 18, 29, 30})
        cases.push_back({"gas saturation", id, "Lower Dam", 1, 250,
                         engine(id, {}, "Lower Dam", "Chinook 1", [lower](const equation &e, int, double x) {
                             return compute_generic_nsat(static_cast<float>(x), &e, lower->dam.get());
                         })});
    for (int id : {25, 26, 34})
        cases.push_back({"gas mortality", id, "", 1, 50,
                         engine(id, {}, "", "Chinook 1", [chinook](const equation &e, int, double x) {
                             return compute_gmort_eqn(static_cast<float>(x), &e, chinook);
                         })});
    // Form 19 by its own formula: rate mlow*x up to crit, plus mhi*(x - crit) above.
    cases.push_back({"gas mortality 19 closed", 19, "", 1, 50, [](int, double x) {
                         // With the parameters set in `own` (0.01, 0.05, 10), x = 20 gives a rate
                         // of 0.2 + 0.5 = 0.7, and 100 * (1 - e^-0.7) is about 50.3.
                         const double rate = x <= 10 ? 0.01 * x : 0.01 * x + 0.05 * (x - 10);
                         return 100.0 * (1.0 - std::exp(-rate));
                     }});
    cases.push_back({"density", 27, "", 1, 100,
                     engine(27, {}, "", "Chinook 1", [](const equation &e, int, double x) {
                         return compute_fdens_eqn(static_cast<float>(x), &e);
                     })});
    // Form 22 is looked up by powerhouse name and run for the Steelhead species; the loop below
    // picks that species for this id only. Each of its three series is passed to the engine
    // function as `s`.
    cases.push_back({"fge", 22, "Lower Dam Powerhouse 2", 3, 100,
                     engine(22, {}, "Lower Dam Powerhouse 2", "Steelhead", [](const equation &e, int s, double x) {
                         int j = 0;
                         while (phouses[j]->seg_name != "Lower Dam Powerhouse 2")
                             ++j;
                         return compute_fge_eqn_val(static_cast<float>(x), &e, j, 1, s);
                     })});
    for (int id : {24, 33, 39, 40, 41, 42, 43, 47, 48})
        cases.push_back({"migration", id, "", 3, 170,
                         engine(id, {}, "", "Chinook 1", [chinook](const equation &e, int s, double i) {
                             // Migration points start at day 80, so point i is evaluated at i +
                             // 80. With 170 points this gives the x bounds 80 to 250 checked
                             // below.
                             return compute_migr_eqn_val(static_cast<float>(i + 80), &e, &chinook->stock, s);
                         })});
    cases.push_back({"pred temp 37 closed", 37, "", 1, 61,
                     [](int, double i) { return static_cast<double>(static_cast<float>(1.5 * std::exp(0.1 * (i / 2)))); }});
    cases.push_back({"pred temp 38 closed", 38, "", 1, 61, [](int, double i) {
                         return static_cast<double>(static_cast<float>(10.0 / (1.0 + std::exp(-0.5 * (i / 2 - 12)))));
                     }});
    cases.push_back({"simple mortality 44 closed", 44, "", 1, 100, [](int, double x) {
                         const double a = 2, b = 0.1, r0 = 0.01, e = a * std::exp(-b * x);
                         // The parameters a = 2, b = 0.1 and r0 = 0.01 come from `own`; with x =
                         // 0, e = 2 and the value is 0.01 + 0.1 * (1 - 2/3).
                         return static_cast<double>(static_cast<float>(r0 + b * (1 - e / (e + 1))));
                     }});
    for (int id : {49, 51, 53})
        cases.push_back({"simple mortality", id, "", 1, 100,
                         engine(id, {}, "", "Chinook 1", [](const equation &e, int, double x) {
                             return compute_SimpleMort_eqn(static_cast<float>(x), &e);
                         })});
    cases.push_back({"merit 45 closed", 45, "", 1, 100, [](int, double i) {
                         // For merit, x is the point index over 100, narrowed to float as the
                         // evaluator narrows it.
                         const double x = static_cast<float>(i / 100);
                         return static_cast<double>(static_cast<float>(1.0 / (2.0 * (3.0 * std::exp(-4.0 * x) + 1))));
                     }});
    for (int id : {50, 52, 54})
        cases.push_back({"merit dividing by x", id, "", 1, 100, [](int, double i) {
                             // These forms divide by x.
                             if (i == 0) return 0.0; // undefined at x = 0: drawn as 0
                             const double x = static_cast<float>(i / 100);
                             return static_cast<double>(
                                 static_cast<float>((1.0 / (std::exp(-(x - 0.5) / 0.2) + 1)) / x));
                         }});
    cases.push_back({"delay by hour", 46, "Lower Dam", 1, 24, [lower](int, double h) {
                         const int day = 120;
                         // The daylight table has four entries per day, and h / 6 picks the
                         // quarter. Hour 13 reads entry 4 * 120 + 2. The day is 120 because the
                         // day parameter in `own` is 120.2.
                         const double lam = lower->dam->daylight[4 * day + static_cast<int>(h) / 6];
                         return std::exp(-0.25 * (lam * 1 + (1 - lam) * 2 + 3 * 0.5 + 0.01 * 0.3 + 0.01 * day));
                     }});
    river_segment *fork = FixtureRiver::seg("Fork Reach");
    cases.push_back({"gas distribution", 31, "Fork Reach", 2, 100, [fork](int s, double i) {
                         // The slice is 4 * 150, taken from the parameter 150.1 in `own`. x runs
                         // over i * 10 / 99, so point 99 lands exactly on 10.
                         float a = 0, b = 0;
                         compute_gas_eqn_val(fork, 4 * 150, static_cast<float>(i) * 10.0f / 99.0f, &a, &b);
                         return static_cast<double>(s == 0 ? a : b);
                     }});

    // These are the parameters written over the defaults for the forms checked by their own
    // formula or needing a day. Each list fills values from parameter 0.
    const std::vector<std::pair<int, std::vector<double>>> own = {
        {19, {0.01, 0.05, 10}},      {37, {1.5, 0.1}},       {38, {10, 0.5, 12}},
        {44, {2, 0.1, 0.01}},        {45, {3, 4, 2}},        {50, {0.5, 0.2}},
        {52, {0.5, 0.2}},            {54, {0.5, 0.2}},       {46, {1, 2, 3, 0.01, 0.01, 0.5, 0.3, 120.2}},
        {31, {150.1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.id));
        auto ev = std::unique_ptr<ZatEquationBase>(ZatEquationFactory::instance()->BuildEquation(c.id));
        ASSERT_NE(ev, nullptr);
        // Form 22 needs a species that the powerhouse's coefficients are kept for; every other
        // form uses Chinook 1.
        const char *sp = c.id == 22 ? "Steelhead" : "Chinook 1";
        auto cont = eqContainer(c.id, {}, c.site, sp);
        for (const auto &[id, params] : own)
            if (id == c.id)
                for (size_t k = 0; k < params.size(); ++k)
                    cont->setDouble(3 * static_cast<int>(k), params[k]);
        auto t = curveToken(c.points);
        ASSERT_EQ(ev->process(cont.get(), t.get()), 1);
        ASSERT_EQ(t->nSeries, c.series);
        ASSERT_EQ(t->values.size(), static_cast<size_t>(c.series * c.points));
        for (int s = 0; s < c.series; ++s)
            for (int i = 0; i < c.points; ++i) {
                const double got = t->at(static_cast<unsigned>(s * c.points + i));
                ASSERT_TRUE(std::isfinite(got)) << s << "/" << i;
                double want = c.want(s, i);
                // A non-finite expected value is compared as 0, because the evaluator draws such
                // points as 0.
                if (!std::isfinite(want))
                    want = 0.0;
                ASSERT_NEAR(got, want, 1e-6 * std::max(1.0, std::fabs(want))) << "series " << s << " point " << i;
            }
        // Each family sets its own x range. Migration runs over days and the temperature forms
        // over 0 to 30 degrees. Gas distribution runs over the reach length; the others keep the
        // 0..points range from `curveToken`.
        if (std::string(c.name) == "migration") {
            EXPECT_EQ(t->xMin, 80.0);
            EXPECT_EQ(t->xMax, 250.0);
        } else if (c.id == 37 || c.id == 38) {
            EXPECT_EQ(t->xMin, 0.0);
            EXPECT_EQ(t->xMax, 30.0);
        } else if (c.id == 31) {
            EXPECT_EQ(t->xMax, 10.0); // the reach's length
        } else {
            EXPECT_EQ(t->xMax, c.points);
        }
    }
}

TEST_F(EquationCurves, GasCurveHasSomethingToShowAfterTheFlows)
{
    // Gas above saturation entering the fork reach on both sides.
    ASSERT_EQ(compute_all_flow(), 0);
    gas_dist *in = FixtureRiver::seg("Fork Reach")->reach->gas_in;
    ASSERT_NE(in, nullptr);
    // Index 0 and index 1 are the two sides of the reach, given different levels so the two series
    // differ.
    for (int k = 0; k < SLICES_IN_SEASON; ++k) {
        in->gas[0][k] = 20.0f;
        in->gas[1][k] = 10.0f;
    }
    auto ev = std::unique_ptr<ZatEquationBase>(ZatEquationFactory::instance()->BuildEquation(31));
    auto cont = eqContainer(31, {150}, "Fork Reach");
    auto t = curveToken(100);
    ASSERT_EQ(ev->process(cont.get(), t.get()), 1);
    EXPECT_EQ(t->nSeries, 2);
    double largest = 0;
    for (double v : t->values)
        largest = std::max(largest, v);
    EXPECT_GT(largest, 0.0);
    // The last point lies at the reach's lower end.
    float a = 0, b = 0;
    // Slice 600 (4 * 150) at x = 10, the reach's lower end, must equal the last point of each
    // series: index 99 for series 0 and 199 for series 1.
    compute_gas_eqn_val(FixtureRiver::seg("Fork Reach"), 600, 10.0f, &a, &b);
    EXPECT_EQ(t->at(99), a);
    EXPECT_EQ(t->at(199), b);
}

TEST_F(EquationCurves, FactoryIdsAndStoredTypes)
{
    ZatEquationFactory *f = ZatEquationFactory::instance();
    EXPECT_EQ(f, ZatEquationFactory::instance());
    // Ids without a curve give no evaluator, as do ids out of range and negative ids.
    for (int id : {15, 20, 32, 55, 100, -1, -55})
        EXPECT_EQ(f->BuildEquation(id), nullptr) << id;
    for (int id = 0; id <= 54; ++id) {
        if (id == 15 || id == 20 || id == 32)
            continue;
        std::unique_ptr<ZatEquationBase> ev(f->BuildEquation(id));
        ASSERT_NE(ev, nullptr) << id;
        // Forms that share an evaluator report the family's first id as their type: 24 for the
        // migration ids, 44 for simple mortality and 45 for merit. Every other id reports itself.
        int want = id;
        for (int m : {24, 33, 39, 40, 41, 42, 43, 47, 48})
            if (id == m) want = 24;
        for (int m : {44, 49, 51, 53})
            if (id == m) want = 44;
        for (int m : {45, 50, 52, 54})
            if (id == m) want = 45;
        EXPECT_EQ(ev->type, want) << id;
    }
}

TEST_F(EquationCurves, EveryIdOnItsDefaultsGivesFiniteSeriesOfN)
{
    // Each id with its default parameters on the fixture river, keys that
    // exist: one, two or three whole series of N finite points.
    for (int id = 0; id <= 54; ++id) {
        // Ids with no evaluator are skipped, so the loop covers only those that draw.
        std::unique_ptr<ZatEquationBase> ev(ZatEquationFactory::instance()->BuildEquation(id));
        if (!ev)
            continue;
        SCOPED_TRACE(id);
        const char *site = id == 31 ? "Fork Reach" : "Lower Dam";
        auto cont = eqContainer(id, {}, site, "Chinook 1");
        // Form 46 draws one point per hour of a day, 24 in all.
        const int n = id == 46 ? 24 : 100;
        auto t = curveToken(n);
        ASSERT_EQ(ev->process(cont.get(), t.get()), 1);
        ASSERT_GE(t->nSeries, 1);
        ASSERT_LE(t->nSeries, 3);
        ASSERT_EQ(t->values.size(), static_cast<size_t>(t->nSeries * n));
        for (double v : t->values)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(EquationCurves, FailedLookUpsLeaveTheTokenEmpty)
{
    struct Case {
        int id;
        const char *site, *species;
        // A value of -1 means `process` leaves `nSeries` at its planted 7. Forms 21 and 46 set it
        // to 1 before their look-up fails. The values are expected empty in every case.
        int seriesAfter; // -1: unchanged
    } cases[] = {
        {17, "No Dam", "Chinook 1", -1}, {19, "", "Nobody", -1},       {27, "", "Nobody", -1},
        {22, "No Dam", "Chinook 1", -1}, {22, "Lower Dam", "Nobody", -1}, {24, "", "Nobody", -1},
        {44, "", "Nobody", -1},          {45, "", "Nobody", -1},       {31, "No Reach", "", -1},
        {31, "Lower Dam", "", -1},       {21, "", "Nobody", 1},        {46, "Lower Dam", "Nobody", 1},
        {46, "No Dam", "Chinook 1", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.site + " " + c.species);
        std::unique_ptr<ZatEquationBase> ev(ZatEquationFactory::instance()->BuildEquation(c.id));
        auto cont = eqContainer(c.id, {}, c.site, c.species);
        auto t = curveToken(100);
        // The planted series count and values show which fields a failed look-up clears.
        t->nSeries = 7;
        t->values = {1, 2, 3};
        EXPECT_EQ(ev->process(cont.get(), t.get()), 0);
        EXPECT_TRUE(t->values.empty());
        EXPECT_EQ(t->nSeries, c.seriesAfter < 0 ? 7 : c.seriesAfter);
    }
}

TEST_F(EquationCurves, MigrationUsesANamedStockAndDelayClampsTheDay)
{
    // A stock name that is no species: that stock's coefficients.
    auto ev = std::unique_ptr<ZatEquationBase>(ZatEquationFactory::instance()->BuildEquation(39));
    auto cont = eqContainer(39, {}, "", "Wild Stock");
    const stock *wild = nullptr;
    for (const auto &s : stocks)
        if (s->name == "Wild Stock")
            wild = s.get();
    ASSERT_NE(wild, nullptr);
    auto t = curveToken(170);
    ASSERT_EQ(ev->process(cont.get(), t.get()), 1);
    const equation rec = recordOf(*cont);
    // Point 20 lies at day 20 + 80 = 100, which is checked on each of the three series v = 0, 1,
    // 2.
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(t->at(v * 170 + 20), compute_migr_eqn_val(100.0f, &rec, wild, v));

    // "Julian date" 400 and -7 use days 365 and 0.
    river_segment *lower = FixtureRiver::seg("Lower Dam");
    // A day outside 0..365 is held at the nearest end: 400 reads day 365 and -7 reads day 0.
    for (auto [julian, day] : {std::pair{400.0, 365}, std::pair{-7.0, 0}}) {
        auto d = std::unique_ptr<ZatEquationBase>(ZatEquationFactory::instance()->BuildEquation(46));
        auto dc = eqContainer(46, {1, 2, 0, 0, 0.01, 0, 0, julian}, "Lower Dam");
        auto dt = curveToken(24);
        ASSERT_EQ(d->process(dc.get(), dt.get()), 1);
        // Hour 23 falls in quarter 23 / 6 = 3 of its day's daylight entries.
        const double lam = lower->dam->daylight[4 * day + 3];
        // With the parameters 1, 2, 0, 0, 0.01, 0, 0, only the daylight mix of 1 and 2 and the
        // 0.01 * day term remain in the exponent.
        EXPECT_NEAR(dt->at(23), std::exp(-0.25 * (lam + (1 - lam) * 2 + 0.01 * day)), 1e-12) << julian;
    }
}

TEST_F(EquationCurves, ShortContainerReadsZeroBeyondItsCount)
{
    // A container of 4 doubles: parameter 1 and above read as 0.
    datContainer small(4, 13, 3);
    // The id is 1 with 3 parameters, so p0 = 5 sits at double 0 and p1 = 2 at double 3. The
    // variance would be at double 6, past the 4 stored, so it reads 0 and one series is drawn: 5 +
    // 2 * 9 = 23 at x = 9.
    small.setInt(0, 1);
    small.setInt(1, 3);
    small.setDouble(0, 5);
    small.setDouble(3, 2);
    auto ev = std::unique_ptr<ZatEquationBase>(ZatEquationFactory::instance()->BuildEquation(1));
    auto t = curveToken(10);
    ASSERT_EQ(ev->process(&small, t.get()), 1);
    EXPECT_EQ(t->nSeries, 1);
    EXPECT_EQ(t->at(9), 5 + 2 * 9.0);

    // A parameter count beyond the record's ten slots fills ten.
    equation e{};
    datContainer big(35, 13, 3);
    big.setInt(0, 24);
    big.setInt(1, 50);
    // Double 27 is 3 * 9, the value of parameter 9. The count of 50 is held to the record's ten
    // slots, so that parameter is the last one filled.
    big.setDouble(27, 9.5);
    ev->SetEquationData(&e, &big);
    EXPECT_EQ(e.param[9].value, 9.5f);
    // The display name is taken from the default record of the container's id, 24.
    EXPECT_STREQ(e.display_name, find_default_eq(24)->display_name);
    // These calls pass a null record and then a null container.
    ev->SetEquationData(nullptr, &big);
    ev->SetEquationData(&e, nullptr);
}

TEST_F(EquationCurves, PredatorTemperatureWithAForeignIdDrawsNothing)
{
    auto ev = std::unique_ptr<ZatEquationBase>(ZatEquationFactory::instance()->BuildEquation(37));
    auto cont = eqContainer(37, {1, 0.1});
    // Once the stored id is changed to a form the temperature evaluator does not draw, `process`
    // returns 0 and leaves the values empty.
    cont->setInt(0, 5); // not a temperature response form
    auto t = curveToken(61);
    EXPECT_EQ(ev->process(cont.get(), t.get()), 0);
    EXPECT_TRUE(t->values.empty());
}

} // namespace
