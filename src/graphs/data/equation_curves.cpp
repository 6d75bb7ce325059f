// Equation factory and curve evaluators. x is the point index i unless a
// form says otherwise; own formulas compute in double precision, engine
// functions take x in single precision.
#include "graphs/data/equation_curves.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/data_container.h"
#include "app/ut_utilities.h"
#include "engine/dam_passage.h"
#include "engine/equation.h"
#include "engine/fish_equations.h"
#include "engine/gas.h"
#include "engine/gas_mortality.h"
#include "engine/records.h"
#include "graphs/data/token.h"

// Created on the first call of instance(); this file never deletes it.
ZatEquationFactory *ZatEquationFactory::instance_ = nullptr;

namespace {

// Value of parameter k (double 3k); 0 beyond what the container holds.
double P(datContainer *c, int k)
{
    // Each parameter occupies three doubles (value, min, max), the layout SetEquationData reads.
    // For example, k = 2 reads double 6.
    return c->getDouble(3 * k);
}

int pointsOf(const ZatGraphDataToken *t)
{
    // A negative point count gives an empty series instead of a negative loop bound.
    return t->nPoints > 0 ? t->nPoints : 0;
}

// Appends one series of N points; insert stores a non-finite value as 0.
template <class F> void appendSeries(ZatGraphDataToken *t, F f)
{
    // Values are appended after whatever the token already holds, which is why every process
    // clears values first. With N = 5 this appends f(0) through f(4).
    const int n = pointsOf(t);
    for (int i = 0; i < n; ++i)
        t->insert(f(static_cast<double>(i)), 0);
}

// The central curve, then with var > 0 the upper and lower band, each
// band(x, s) with s = +2 sqrt(var) and -2 sqrt(var).
template <class Centre, class Band>
int banded(ZatGraphDataToken *t, double var, Centre centre, Band band)
{
    // Series are stored back to back, centre first. nSeries tells the token how many N-point runs
    // values holds.
    t->values.clear();
    appendSeries(t, centre);
    if (var > 0.0) {
        // With var = 0.25, s = 2 × 0.5 = 1, so the bands are band(x, 1) and band(x, -1).
        const double s = 2.0 * std::sqrt(var);
        appendSeries(t, [&](double x) { return band(x, s); });
        appendSeries(t, [&](double x) { return band(x, -s); });
        t->nSeries = 3;
    } else {
        // A zero or negative variance draws the centre curve alone. The forms that pass 0.0 always
        // land here.
        t->nSeries = 1;
    }
    return 1;
}

// Index of the species named exactly `name` in specs, or -1.
int speciesIndex(const std::string &name)
{
    // The first exact match wins, so a repeated name resolves to the lower index.
    for (size_t k = 0; k < specs.size(); ++k)
        if (specs[k].name == name)
            return static_cast<int>(k);
    return -1;
}

// Index of the dam or additional powerhouse named `name` in phouses, or -1.
int powerhouseIndex(const std::string &name)
{
    // Null entries are skipped, so a gap in phouses never matches.
    for (size_t j = 0; j < phouses.size(); ++j)
        if (phouses[j] != nullptr && phouses[j]->seg_name == name)
            return static_cast<int>(j);
    return -1;
}

// The stock of a migration editor: the default stock of the species named
// `name`, else the stock of that name; null when neither exists.
const stock *stockNamed(const std::string &name)
{
    // A species name takes precedence over a stock of the same name.
    const int k = speciesIndex(name);
    if (k >= 0)
        return &specs[static_cast<size_t>(k)].stock;
    for (const auto &st : stocks)
        if (st && st->name == name)
            return st.get();
    return nullptr;
}

// A whole number from a parameter (a day), clamped into lo..hi.
int clampedIndex(double v, int lo, int hi)
{
    // NaN and both infinities map to lo.
    if (!std::isfinite(v))
        return lo;
    if (v <= lo)
        return lo;
    if (v >= hi)
        return hi;
    // Values strictly inside the range are truncated toward zero; for example, 12.7 within 0..365
    // gives 12.
    return static_cast<int>(v);
}

// Relative band of the two-parameter forms 13 and 14: r from the value
// and maximum of the third parameter.
template <class F> int relativeBand(datContainer *c, ZatGraphDataToken *t, F f)
{
    const double a = P(c, 0), b = P(c, 1);
    const double d6 = c->getDouble(6), d8 = c->getDouble(8);
    // Doubles 6 and 8 are the value and maximum of parameter 2. Both must be positive, or only the
    // centre is drawn. With value 0.1 and maximum 0.5, r = 0.2, and the bands use a and b scaled
    // by 1.2 and by 0.8.
    const double r = (d6 > 0.0 && d8 > 0.0) ? d6 / d8 : 0.0;
    t->values.clear();
    appendSeries(t, [&](double x) { return f(a, b, x); });
    if (r > 0.0) {
        appendSeries(t, [&](double x) { return f(a + a * r, b + b * r, x); });
        appendSeries(t, [&](double x) { return f(a - a * r, b - b * r, x); });
        t->nSeries = 3;
    } else {
        t->nSeries = 1;
    }
    return 1;
}

// The engine-backed forms: a record filled from the container.
equation recordFrom(ZatEquationBase *ev, datContainer *c)
{
    // Value-initialised, so fields SetEquationData does not set stay zero.
    equation rec{};
    ev->SetEquationData(&rec, c);
    return rec;
}

} // namespace

void ZatEquationBase::SetEquationData(equation *e, datContainer *c)
{
    if (e == nullptr || c == nullptr)
        return;
    // Ints 0 to 2 of the container hold the form id, the parameter count and the shown count.
    // Parameters follow as doubles 3k to 3k + 2.
    e->id = c->getInt(0);
    e->num_params = c->getInt(1);
    e->num_shown = c->getInt(2);
    const equation *dflt = find_default_eq(e->id);
    // The display name is taken from the default equation with the same id; an id without a
    // default gets an empty name.
    e->display_name = dflt != nullptr ? dflt->display_name : "";
    // The stored parameter count is clamped into 0..EQN_MAX_PARAMS, so a negative or oversized
    // count cannot index past param.
    const int count = std::clamp(e->num_params, 0, static_cast<int>(EQN_MAX_PARAMS));
    for (int k = 0; k < count; ++k) {
        // Value, minimum and maximum are narrowed from double to float, the precision the record
        // holds.
        e->param[k].value = static_cast<float>(c->getDouble(3 * k));
        e->param[k].min = static_cast<float>(c->getDouble(3 * k + 1));
        e->param[k].max = static_cast<float>(c->getDouble(3 * k + 2));
    }
}

// ---- factory ----------------------------------------------------------------

ZatEquationFactory *ZatEquationFactory::instance()
{
    if (instance_ == nullptr)
        instance_ = new ZatEquationFactory();
    return instance_;
}

ZatEquationBase *ZatEquationFactory::BuildEquation(int type)
{
    // The unsigned cast turns any negative type into a value above 54, so this one comparison
    // rejects both ends of the range.
    if (static_cast<unsigned>(type) > 54u)
        return nullptr;
    switch (type) {
    case 0: return new ZasEquationLinear0(type);
    case 1: return new ZasEquationLinear1(type);
    case 2: return new ZasEquationLinear2(type);
    case 3: return new ZasEquationLinear3(type);
    case 4: return new ZasEquationExp0(type);
    case 5: return new ZasEquationExp1(type);
    case 6: return new ZasEquationExp2(type);
    case 7: return new ZasEquationExp3(type);
    case 8: return new ZasEquationPower0(type);
    case 9: return new ZasEquationPower1(type);
    case 10: return new ZasEquationPower2(type);
    case 11: return new ZasEquationPower3(type);
    case 12: return new ZasEquationNSat0(type);
    case 13: return new ZasEquationFlAct(type);
    case 14: return new ZasEquationDelay0(type);
    case 16: return new ZasEquationLog0(type);
    case 17: return new ZasEquationNSat1(type);
    case 18: return new ZasEquationNSat2(type);
    case 19: return new ZasEquationGMort0(type);
    case 21: return new ZasEquationDelay1(type);
    case 22: return new ZasEquationFGE(type);
    case 23: return new ZasEquationNSat4(type);
    case 25: return new ZasEquationGMort1(type);
    case 26: return new ZasEquationGMort2(type);
    case 27: return new ZasEquationFDens(type);
    case 28: return new ZasEquationTrans(type);
    case 29: return new ZasEquationNSat5(type);
    case 30: return new ZasEquationNSat6(type);
    case 31: return new ZasEquationGasDist(type);
    case 34: return new ZasEquationGMort3(type);
    case 35: return new ZasEquationCube0(type);
    case 36: return new ZasEquationCube1(type);
    case 37: return new ZasEquationPredTemp1(type);
    case 38: return new ZasEquationPredTemp2(type);
    // All these types share one migration curve object, and it is built with type 24 whatever type
    // was requested.
    case 24: case 33: case 39: case 40: case 41: case 42: case 43: case 47: case 48:
        return new ZasEquationMigration(24);
    // These four types share one curve object, which is built with type 44.
    case 44: case 49: case 51: case 53:
        return new ZasEquationSimpleMort(44);
    // These four types share one curve object, which is built with type 45.
    case 45: case 50: case 52: case 54:
        return new ZasEquationFLUSHTrans(45);
    case 46: return new ZasEquationDelay3(type);
    default: return nullptr; // 15, 20, 32: no curve
    }
}

// ---- closed formulas ------------------------------------------------------------

int ZasEquationLinear0::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    // The variance is fixed at 0, so this form always draws one straight line.
    return banded(t, 0.0, [&](double x) { return a + b * x; }, [](double, double) { return 0.0; });
}

int ZasEquationLinear1::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    auto f = [&](double x) { return a + b * x; };
    // The band is a constant offset, f(x) ± 2√var, the same at every x.
    return banded(t, P(c, 2), f, [&](double x, double s) { return f(x) + s; });
}

int ZasEquationLinear2::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    auto f = [&](double x) { return a + b * x; };
    // The band widens linearly. With s = 1 at x = 10, the upper band is f(10) + 10.
    return banded(t, P(c, 2), f, [&](double x, double s) { return f(x) + s * x; });
}

int ZasEquationLinear3::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    auto f = [&](double x) { return a + b * x; };
    // The band widens with x squared. With s = 1 at x = 3, the upper band is f(3) + 9.
    return banded(t, P(c, 2), f, [&](double x, double s) { return f(x) + s * x * x; });
}

int ZasEquationExp0::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    // Here the band enters the exponent, so the upper curve is the centre multiplied by e^s.
    return banded(
        t, P(c, 2), [&](double x) { return b * std::exp(a * x); },
        [&](double x, double s) { return b * std::exp(a * x + s); });
}

int ZasEquationExp1::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    auto f = [&](double x) { return b * std::exp(a * x); };
    return banded(t, P(c, 2), f, [&](double x, double s) { return f(x) + s; });
}

int ZasEquationExp2::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    auto f = [&](double x) { return b * std::exp(a * x); };
    return banded(t, P(c, 2), f, [&](double x, double s) { return f(x) + s * x; });
}

int ZasEquationExp3::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    auto f = [&](double x) { return b * std::exp(a * x); };
    return banded(t, P(c, 2), f, [&](double x, double s) { return f(x) + s * x * x; });
}

int ZasEquationPower0::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    // The band shifts the exponent: x^(a+s) above and x^(a−s) below.
    return banded(
        t, P(c, 2), [&](double x) { return b * std::pow(x, a); },
        [&](double x, double s) { return b * std::pow(x, a + s); });
}

int ZasEquationPower1::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    auto f = [&](double x) { return b * std::pow(x, a); };
    return banded(t, P(c, 2), f, [&](double x, double s) { return f(x) + s; });
}

int ZasEquationPower2::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    // x is divided by 100 before the power. At x = 50 with a = 2 and b = 1, the centre is 0.25.
    auto f = [&](double x) { return b * std::pow(x / 100.0, a); };
    return banded(t, P(c, 2), f, [&](double x, double s) { return f(x) + s * x; });
}

int ZasEquationPower3::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    auto f = [&](double x) { return b * std::pow(x, a); };
    return banded(t, P(c, 2), f, [&](double x, double s) { return f(x) + s * x * x; });
}

int ZasEquationNSat0::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1), k = P(c, 2);
    // The variance is fixed at 0, so this saturation form is always a single series.
    return banded(
        t, 0.0, [&](double x) { return b * x + a * (1.0 - std::exp(-k * x)); },
        [](double, double) { return 0.0; });
}

int ZasEquationNSat4::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1), h = P(c, 2);
    return banded(
        t, 0.0,
        [&](double x) {
            if (x == 0.0 && h == 0.0)
                return a; // the limit of a*X/(h + X) as X falls to 0 with h = 0
            // With h = 0 and x > 0 this reduces to b·x + a.
            return b * x + a * x / (h + x);
        },
        [](double, double) { return 0.0; });
}

int ZasEquationFlAct::process(datContainer *c, ZatGraphDataToken *t)
{
    // The slope b applies per hundred units of x. With a = 1, b = 0.5 and x = 40, the centre is
    // 0.8.
    return relativeBand(c, t, [](double a, double b, double x) { return a - b * x / 100.0; });
}

int ZasEquationDelay0::process(datContainer *c, ZatGraphDataToken *t)
{
    // For b > 0, every curve starts at 1 at x = 0 and falls at a rate set by a.
    return relativeBand(c, t, [](double a, double b, double x) { return std::exp(-a * std::pow(x, b)); });
}

int ZasEquationLog0::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1);
    // The logarithm is undefined at 0, so every series draws 0 at x = 0.
    auto f = [&](double x) { return x == 0.0 ? 0.0 : a + b * std::log(x); };
    return banded(t, P(c, 2), f, [&](double x, double s) { return x == 0.0 ? 0.0 : f(x) + s; });
}

int ZasEquationCube0::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1), k = P(c, 2);
    auto f = [&](double x) { return a * x + b * x * x + k * x * x * x; };
    // Three coefficients come first, so the variance is parameter 3, double 9.
    return banded(t, P(c, 3), f, [&](double x, double s) { return f(x) + s; });
}

int ZasEquationCube1::process(datContainer *c, ZatGraphDataToken *t)
{
    const double a = P(c, 0), b = P(c, 1), k = P(c, 2);
    auto f = [&](double x) {
        // x is scaled down by 100 and the result scaled back up. At x = 50 with only a = 1 set, u
        // = 0.5 and the value is 50.
        const double u = x / 100.0;
        return 100.0 * (a * u + b * u * u + k * u * u * u);
    };
    return banded(t, P(c, 3), f, [&](double x, double s) { return f(x) + s; });
}

// ---- transport mortality ------------------------------------------------------

void ZasEquationTrans::process_line(datContainer *c, ZatGraphDataToken *t, double o)
{
    // The parameter order is tt1, m1, tt2, m2. The offset o shifts the two levels, never the
    // breakpoints.
    const double tt1 = P(c, 0), tt2 = P(c, 2);
    // The shifted levels are clamped to 0..1 before use, so a large offset cannot push a line
    // outside 0..100.
    const double m1 = std::clamp(P(c, 1) + o, 0.0, 1.0);
    const double m2 = std::clamp(P(c, 3) + o, 0.0, 1.0);
    appendSeries(t, [&](double x) {
        double v;
        // When the breakpoints are equal or inverted, the line is flat at 0.
        if (tt1 >= tt2)
            v = 0.0;
        else if (x <= tt1)
            v = m1;
        else if (x >= tt2)
            v = m2;
        else
            v = m1 + (x - tt1) * (m2 - m1) / (tt2 - tt1);
        // Interpolation example: with tt1 = 10, tt2 = 20, m1 = 0.1 and m2 = 0.3, x = 15 gives 0.2,
        // drawn as 20.
        return v * 100.0;
    });
}

int ZasEquationTrans::process(datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    // Doubles 12 to 14 are parameter 4's value, minimum and maximum in the 3k layout. The value is
    // added to the centre line as well.
    const double mean = c->getDouble(12), low = c->getDouble(13), high = c->getDouble(14);
    process_line(c, t, mean);
    // Bands are drawn only when low < high, upper before lower, the same order banded uses.
    if (low < high) {
        process_line(c, t, high);
        process_line(c, t, low);
        t->nSeries = 3;
    } else {
        t->nSeries = 1;
    }
    return 1;
}

// ---- engine-backed forms ----------------------------------------------------------

namespace {

int gasSaturation(ZatEquationBase *ev, datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    // String 0 of the container names the dam.
    const river_segment *dam = getRiverSegmentHandle(c->getString(0).c_str(), DAM_SEG);
    // A missing dam, or a segment without dam data, returns 0 with values left empty.
    if (dam == nullptr || !dam->dam)
        return 0;
    const equation rec = recordFrom(ev, c);
    appendSeries(t, [&](double x) {
        // The engine receives x as a float and returns a float, which is widened back for storage.
        return static_cast<double>(compute_generic_nsat(static_cast<float>(x), &rec, dam->dam.get()));
    });
    t->nSeries = 1;
    return 1;
}

int gasMortality(ZatEquationBase *ev, datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    // String 1 of the container names the species. An unknown name returns 0 with values left
    // empty.
    const int k = speciesIndex(c->getString(1));
    if (k < 0)
        return 0;
    const equation rec = recordFrom(ev, c);
    const species *sp = &specs[static_cast<size_t>(k)];
    appendSeries(t, [&](double x) {
        return static_cast<double>(compute_gmort_eqn(static_cast<float>(x), &rec, sp));
    });
    t->nSeries = 1;
    return 1;
}

int predatorTemperature(ZatEquationBase *ev, datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    const equation rec = recordFrom(ev, c);
    // Any other form would end the program inside the engine.
    if (rec.id != 0 && rec.id != 37 && rec.id != 38)
        return 0;
    appendSeries(t, [&](double i) {
        // Index i maps to temperature i/2. With 61 points, x runs from 0 to 30, matching the axis
        // set below.
        return static_cast<double>(pred_temp_response(&rec, static_cast<float>(i / 2.0)));
    });
    t->nSeries = 1;
    // The axis is labelled in temperature, not in point index.
    t->xMin = 0.0;
    t->xMax = 30.0;
    return 1;
}

} // namespace

int ZasEquationNSat1::process(datContainer *c, ZatGraphDataToken *t)
{
    return gasSaturation(this, c, t);
}
int ZasEquationNSat2::process(datContainer *c, ZatGraphDataToken *t)
{
    return gasSaturation(this, c, t);
}
int ZasEquationNSat5::process(datContainer *c, ZatGraphDataToken *t)
{
    return gasSaturation(this, c, t);
}
int ZasEquationNSat6::process(datContainer *c, ZatGraphDataToken *t)
{
    return gasSaturation(this, c, t);
}

int ZasEquationGMort0::process(datContainer *c, ZatGraphDataToken *t)
{
    return gasMortality(this, c, t);
}
int ZasEquationGMort1::process(datContainer *c, ZatGraphDataToken *t)
{
    return gasMortality(this, c, t);
}
int ZasEquationGMort2::process(datContainer *c, ZatGraphDataToken *t)
{
    return gasMortality(this, c, t);
}
int ZasEquationGMort3::process(datContainer *c, ZatGraphDataToken *t)
{
    return gasMortality(this, c, t);
}

int ZasEquationPredTemp1::process(datContainer *c, ZatGraphDataToken *t)
{
    return predatorTemperature(this, c, t);
}
int ZasEquationPredTemp2::process(datContainer *c, ZatGraphDataToken *t)
{
    return predatorTemperature(this, c, t);
}

int ZasEquationFDens::process(datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    // The species must exist even though the curve itself is computed from the record alone.
    if (speciesIndex(c->getString(1)) < 0)
        return 0;
    const equation rec = recordFrom(this, c);
    appendSeries(t, [&](double x) { return static_cast<double>(compute_fdens_eqn(static_cast<float>(x), &rec)); });
    t->nSeries = 1;
    return 1;
}

int ZasEquationFGE::process(datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    // Both the powerhouse (string 0) and the species (string 1) must resolve before the engine is
    // called with their indices.
    const int j = powerhouseIndex(c->getString(0));
    const int k = speciesIndex(c->getString(1));
    if (j < 0 || k < 0)
        return 0;
    const equation rec = recordFrom(this, c);
    // The engine is called with v = 0, 1 and 2, in that order, giving three back-to-back series.
    for (int v = 0; v < 3; ++v)
        appendSeries(t, [&](double x) {
            return static_cast<double>(compute_fge_eqn_val(static_cast<float>(x), &rec, j, k, v));
        });
    t->nSeries = 3;
    return 1;
}

int ZasEquationMigration::process(datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    const stock *st = stockNamed(c->getString(1));
    if (st == nullptr)
        return 0;
    const equation rec = recordFrom(this, c);
    for (int v = 0; v < 3; ++v)
        appendSeries(t, [&](double i) {
            // Index i maps to day i + 80. With 171 points, the last point falls on day 250, the
            // xMax set below.
            return static_cast<double>(compute_migr_eqn_val(static_cast<float>(i + 80.0), &rec, st, v));
        });
    t->nSeries = 3;
    t->xMin = 80.0;
    t->xMax = 250.0;
    return 1;
}

int ZasEquationSimpleMort::process(datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    // An unknown species returns 0 with values left empty.
    if (speciesIndex(c->getString(1)) < 0)
        return 0;
    const equation rec = recordFrom(this, c);
    appendSeries(t, [&](double x) {
        return static_cast<double>(compute_SimpleMort_eqn(static_cast<float>(x), &rec));
    });
    t->nSeries = 1;
    return 1;
}

int ZasEquationFLUSHTrans::process(datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    if (speciesIndex(c->getString(1)) < 0)
        return 0;
    const equation rec = recordFrom(this, c);
    // At x = 0 the merit forms that divide by x are undefined: drawn as 0.
    appendSeries(t, [&](double i) {
        // x is passed as i/100, so point 50 evaluates 0.5.
        return static_cast<double>(compute_FLUSHTrans_eqn(static_cast<float>(i / 100.0), &rec));
    });
    t->nSeries = 1;
    return 1;
}

int ZasEquationGasDist::process(datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    river_segment *reach = getRiverSegmentHandle(c->getString(0).c_str(), REACH_SEG);
    if (reach == nullptr || !reach->reach)
        return 0;
    const float length = reach->reach->length;
    // xMax becomes the reach length, so the points are read as distances along the reach.
    t->xMax = length;
    const int n = pointsOf(t);
    // Parameter 0 is multiplied by 4 and truncated into the season's slices. For example, 2.6
    // gives 10.4, which becomes slice 10.
    const int slice = clampedIndex(P(c, 0) * 4.0, 0, SLICES_IN_SEASON - 1);
    const gas_dist *in = reach->reach->gas_in;
    // Before the first flow computation the reach has no incoming gas: flat 0.
    const bool ready = in != nullptr && in->fraction != nullptr && in->gas[0] != nullptr && in->gas[1] != nullptr;
    std::vector<double> first(static_cast<size_t>(n), 0.0), second(static_cast<size_t>(n), 0.0);
    for (int i = 0; ready && i < n; ++i) {
        // Point i lies at i·length/(N − 1). With length 10 and 11 points they are 1 unit apart; a
        // single point sits at 0.
        const float d = n > 1 ? static_cast<float>(i) * length / static_cast<float>(n - 1) : 0.0f;
        float a = 0.0f, b = 0.0f;
        // Each call yields two outputs at distance d, one for each of the two series.
        compute_gas_eqn_val(reach, slice, d, &a, &b);
        first[static_cast<size_t>(i)] = a;
        second[static_cast<size_t>(i)] = b;
    }
    // Values are gathered in two vectors first, so all first values precede all second values and
    // form two back-to-back series.
    for (double v : first)
        t->insert(v, 0);
    for (double v : second)
        t->insert(v, 0);
    t->nSeries = 2;
    return 1;
}

int ZasEquationDelay1::process(datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    // nSeries is set before the check, so a failure still leaves the token with one empty series.
    t->nSeries = 1;
    if (speciesIndex(c->getString(1)) < 0)
        return 0;
    // Once the species is found, this form draws a flat line at 0.
    appendSeries(t, [](double) { return 0.0; });
    return 1;
}

int ZasEquationDelay3::process(datContainer *c, ZatGraphDataToken *t)
{
    t->values.clear();
    t->nSeries = 1;
    if (speciesIndex(c->getString(1)) < 0)
        return 0;
    const river_segment *dam = getRiverSegmentHandle(c->getString(0).c_str(), DAM_SEG);
    if (dam == nullptr || !dam->dam)
        return 0;
    const double aDay = P(c, 0), aNight = P(c, 1), bFlow = P(c, 2), bSpill = P(c, 3), bDate = P(c, 4);
    const double vel = P(c, 5), spill = P(c, 6);
    // Adding 0.001 lifts a day stored as 11.9999 to 12 before truncation; the result is then
    // clamped to the season.
    const int day = clampedIndex(P(c, 7) + 0.001, 0, DAYS_IN_SEASON - 1);
    appendSeries(t, [&](double x) {
        const int hour = static_cast<int>(x);
        // x is the hour of the day, and hour/6 picks the slice within it. Hour 13 of day 2 gives
        // slice 2·SLICES_PER_DAY + 2, clamped to the season.
        const int slice = std::clamp(day * SLICES_PER_DAY + hour / 6, 0, SLICES_IN_SEASON - 1);
        // The dam's daylight value for that slice enters delay_prob as lam; the other inputs are
        // fixed for the whole curve.
        const double lam = dam->dam->daylight[slice];
        return delay_prob(aDay, aNight, bFlow, bSpill, bDate, lam, vel, spill, day);
    });
    return 1;
}
