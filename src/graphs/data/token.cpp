// Graph data token base: values, automatic y scaling and the graph data
// file.
#include "graphs/data/token.h"

#include "app/ut_utilities.h"
#include "files/safe_output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Null until the graph windows install it; until then fileSave does nothing.
void (*ZatGraphDataToken::fileSaveHook_)(ZatGraphDataToken *, zWindow *) = nullptr;

namespace {
// insert and store pass values through this, so values never holds NaN or infinity.
double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}
} // namespace

double graphRoundBeyond(double m)
{
    // Zero, negative, NaN (the comparison fails) and infinite values come back unchanged.
    if (!(m > 0) || !std::isfinite(m))
        return m;
    // k units of m's leading decade, the first k whose value lies clearly
    // above m (a decimal such as 0.3 is 2.999... tenths in binary).
    const double e = std::floor(std::log10(m));
    // at(k) is k × 10^e. For a negative e it divides by 10^-e. Example: m = 0.3 gives e = -1 and
    // 0.3 / 0.1 = 2.999…, so k = 3 and r = 0.3, which the check below rejects, giving 0.4.
    // Example: m = 37 gives e = 1, k = 4, r = 40.
    auto at = [e](double k) { return e < 0 ? k / std::pow(10.0, -e) : k * std::pow(10.0, e); };
    double k = std::floor(m / at(1.0)) + 1;
    double r = at(k);
    if (r <= m * (1 + 1e-9))
        r = at(++k);
    // When the next unit overflows (m near the largest double, r infinite), m itself is returned.
    return std::isfinite(r) && r > m ? r : m;
}

ZatGraphDataToken::ZatGraphDataToken(const char *prefix, const char *k, int request, int mapType, int mode,
                                     int whole)
    : requestId(request), wholeX(whole), yScaleMode(mode), titlePrefix(prefix ? prefix : ""),
      key(k ? k : ""), mapObjectType(mapType)
{
}

ZatGraphDataToken::~ZatGraphDataToken() = default;

int ZatGraphDataToken::Fill(const char *site, const char *)
{
    if (site != nullptr && site != key.c_str()) // a refill may pass the key itself
        key = site;
    return 0;
}

void ZatGraphDataToken::fileSave(zWindow *parent)
{
    if (fileSaveHook_ != nullptr)
        fileSaveHook_(this, parent);
}

void ZatGraphDataToken::writeHeader(FILE **file)
{
    FILE *f = *file;
    // getGraphTitle rebuilds the title from the prefix and key before it is written.
    std::fprintf(f, "%s\n", getGraphTitle().c_str());
    std::fprintf(f, "%s\n", xAxisText.c_str());
    std::fprintf(f, "X-axis    %s\n", legends.empty() ? "" : legends[0].c_str());
    for (size_t j = 1; j < legends.size(); ++j)
        std::fprintf(f, "%s\n", legends[j].c_str());
}

void ZatGraphDataToken::writeData(FILE **file)
{
    FILE *f = *file;
    for (int i = 0; i < nPoints; ++i) {
        // The point index is written, not its x value.
        std::fprintf(f, "%6i    ", i);
        for (int j = 0; j < nSeries; ++j)
            std::fprintf(f, "%13.2f   ", at(static_cast<unsigned>(j * nPoints + i)));
        std::fprintf(f, "\n");
    }
}

int ZatGraphDataToken::isDirty()
{
    return dirty;
}
void ZatGraphDataToken::setDirty()
{
    dirty = 1;
}
void ZatGraphDataToken::clearDirty()
{
    dirty = 0;
}
// The base class keeps no group; QUELP_GRAPH_SCALE_GROUP overrides these five in the leaf classes.
void ZatGraphDataToken::setGroupYMin(double) {}
void ZatGraphDataToken::setGroupYMax(double) {}
double ZatGraphDataToken::getGroupYMin()
{
    return 0.0;
}
double ZatGraphDataToken::getGroupYMax()
{
    return 10.0;
}
utImplicit0 *ZatGraphDataToken::evScaleChanged()
{
    return nullptr;
}

// Both flags are needed: a token whose series are not run results is never reported as being
// computed.
bool ZatGraphDataToken::resultsBeingComputed() const { return runResults != 0 && isRunning() != 0; }

const char kResultsBeingComputed[] = "results being computed: wait for the run to end";

double ZatGraphDataToken::at(unsigned index) const
{
    return index < values.size() ? values[index] : 0.0;
}

std::string &ZatGraphDataToken::getGraphTitle()
{
    // A graph of no site (the Release Tool's, the Monte Analysis graph) is
    // titled by its prefix alone, with no blank after it.
    graphTitle = key.empty() ? titlePrefix : titlePrefix + " " + key;
    return graphTitle;
}

void ZatGraphDataToken::setYBounds(int fallback)
{
    if (!autoScale)
        return;
    // least and greatest start at 0, so every mode's range includes 0.
    yMin = yMax = 0.0;
    double least = 0.0, greatest = 0.0;
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        least = std::min(least, v);
        greatest = std::max(greatest, v);
        // Mode 2 follows the largest magnitude, so the range stays symmetric.
        if (yScaleMode == 2 && std::fabs(v) > std::fabs(yMax)) {
            yMax = std::fabs(v);
            yMin = -std::fabs(v);
        }
    }
    switch (yScaleMode) {
    case 0:
        // Example: values -5 to 12 give yMin -6 and yMax 12; the top is not rounded in this mode.
        yMax = greatest;
        yMin = least < 0 ? -graphRoundBeyond(-least) : 0.0;
        break;
    case 1:
        // Example: values -8 to 3 give yMin -8 and yMax 4.
        yMin = least;
        yMax = greatest > 0 ? graphRoundBeyond(greatest) : 0.0;
        break;
    default:
        break;
    }
    // Only a collapsed range is replaced, for instance when every value is zero or there are no
    // values.
    if (fallback && yMin == yMax) {
        switch (yScaleMode) {
        case 0:
            yMax = 10.0;
            break;
        case 1:
            yMin = -10.0;
            break;
        case 2:
            yMax = 10.0;
            yMin = -10.0;
            break;
        default:
            break;
        }
    }
}

void ZatGraphDataToken::insert(double value, int widen)
{
    value = finiteOrZero(value);
    values.push_back(value);
    if (!widen || !autoScale)
        return;
    switch (yScaleMode) {
    case 0:
        // The widening starts from the current yMin and yMax rather than 0. With yMin at -6, a
        // value of -5 changes nothing; -7 gives -8.
        if (value > yMax)
            yMax = value;
        else if (value < 0 && value <= yMin)
            yMin = -graphRoundBeyond(-value);
        break;
    case 1:
        if (value < yMin)
            yMin = value;
        else if (value > 0 && value >= yMax)
            yMax = graphRoundBeyond(value);
        break;
    case 2:
        if (std::fabs(value) > std::fabs(yMax)) {
            yMax = std::fabs(value);
            yMin = -std::fabs(value);
        }
        break;
    default:
        break;
    }
}

void ZatGraphDataToken::reserveZeros()
{
    // The product is taken in size_t so the int counts cannot overflow.
    const size_t n = static_cast<size_t>(nSeries) * static_cast<size_t>(nPoints);
    values.reserve(n);
    // Values already stored are kept; the vector only grows up to n and never shrinks.
    while (values.size() < n)
        values.push_back(0.0);
}

void ZatGraphDataToken::store(int index, double value)
{
    // Negative indices and indices past the end are ignored.
    if (index >= 0 && static_cast<size_t>(index) < values.size())
        values[static_cast<size_t>(index)] = finiteOrZero(value);
}

int ZatGraphDataToken::saveAs(const char *path)
{
    // Returns without touching the disk.
    if (path == nullptr || *path == '\0')
        return EINVAL;
    // Written to a temporary file renamed over the name only when complete:
    // a failed save keeps the earlier file.
    safe_output out;
    if (!out.open(path))
        return out.error();
    FILE *f = out.stream();
    writeHeader(&f);
    writeData(&f);
    // A failed commit returns the stream's error, and the temporary file is not renamed over the
    // name.
    return out.commit() ? 0 : out.error();
}
