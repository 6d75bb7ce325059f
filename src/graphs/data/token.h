// Graph data token: the model behind every graph window. One or more
// series of values sharing one x axis (a site's 366 daily values, an
// equation curve, a Monte Carlo summary), with titles, legends, the shown
// y and x ranges and the flags that tell the window how to treat them.
// Series s point i is stored at s * points + i.
//
// A token never keeps a pointer into the model: it keeps the site's name
// (its key) and looks the record up again on every fill.
//
// Also the graph data file: the text file a graph window saves its series
// into (header lines, then "%6i    " for the point index and "%13.2f   "
// per series on each line).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/events.h"

class zWindow;

// The y range and scale event shared by every graph of one kind (the group
// y-scale): a graph window stores a new common range and notifies the event;
// every window of the group takes the range on notification.
struct GraphScaleGroup {
    double groupYMin_ = 0.0;
    double groupYMax_ = 0.0;
    utImplicit0 evScaleChanged_;
};

class ZatGraphDataToken {
public:
    // yScaleMode: 0 values not negative (range 0 up), 1 values not positive
    // (range from the minimum up to 0), 2 signed (range symmetric about 0).
    // A value on the other side of 0 than its mode says still lies inside
    // the range: it widens the range past 0 to a round value beyond it.
    ZatGraphDataToken(const char *titlePrefix, const char *key, int requestId, int mapObjectType,
                      int yScaleMode, int wholeX);
    virtual ~ZatGraphDataToken();
    ZatGraphDataToken(const ZatGraphDataToken &) = delete;
    ZatGraphDataToken &operator=(const ZatGraphDataToken &) = delete;

    // Refills the values from the model for the named site (species where
    // the class uses one). Nonzero: the values were refilled, the caller
    // rescales and redraws. The base stores a non-null site as the key and
    // returns 0.
    virtual int Fill(const char *site, const char *species);
    // The window side of saving: asks for a file name through the hook the
    // graph windows install (fileSaveHook_) and writes the file with saveAs.
    // Nothing without a hook.
    virtual void fileSave(zWindow *parent);
    // Header lines of the graph data file: the graph title, the x-axis text,
    // "X-axis    " followed by the first legend, then each further legend.
    virtual void writeHeader(FILE **file);
    // One line per point: the index ("%6i    "), then every series' value
    // at that point ("%13.2f   ").
    virtual void writeData(FILE **file);
    virtual int isDirty();
    virtual void setDirty();
    virtual void clearDirty();
    // Group y-scale; the base has none (no event, range 0 to 10).
    virtual void setGroupYMin(double v);
    virtual void setGroupYMax(double v);
    virtual double getGroupYMin();
    virtual double getGroupYMax();
    virtual utImplicit0 *evScaleChanged();

    // A run works and the series are run results: what the token holds is
    // no result (zeros), and the results will be whole only when it ends.
    bool resultsBeingComputed() const;

    // The stored value at index; 0.0 at or beyond the number stored.
    double at(unsigned index) const;
    // Title prefix, one blank, key (the prefix alone without a key); stored
    // in graphTitle and returned.
    std::string &getGraphTitle();
    // Recomputes the y range from the values when auto-scale is on; with a
    // nonzero fallback an empty range becomes 0..10, -10..0 or -10..10 by
    // mode. Non-finite values are ignored. Mode 0 runs from 0, or from
    // below the least value when one is negative (-5 gives -6), up to the
    // greatest; mode 1 likewise mirrored.
    void setYBounds(int fallback);
    // Appends one value (a non-finite value is stored as 0); with widen
    // nonzero and auto-scale on, widens the y range by the mode's rule.
    void insert(double value, int widen);

    // Writes the graph data file: header and data into a new file beside
    // `path`, then renamed over it, so an existing file is replaced only by
    // a complete one. 0 on success; nonzero (nothing changed on disk) when
    // the file cannot be made or written.
    [[nodiscard]] int saveAs(const char *path);

    // Installed by the graph windows: refuses while the results are being
    // computed, else shows the save dialog and the overwrite question, then
    // calls saveAs and reports a failure.
    static void (*fileSaveHook_)(ZatGraphDataToken *token, zWindow *parent);

    int requestId;        // the request id that produced the token (4400 for histograms, the equation id for curves)
    int wholeX;           // pointer position shows x as a whole number
    int wholeY = 0;       // pointer position shows y as a whole number
    int yScaleMode;       // 0, 1 or 2 (see the constructor)
    int nSeries = 0;      // series count
    int nPoints = 0;      // points of each series
    std::string titlePrefix;
    std::string graphTitle;
    std::string xAxisText; // under the x axis; second line of the saved file
    std::string yAxisText;
    std::string key;       // the site's name, or an equation's display name
    std::string species;   // species filter of passage histograms; empty or "all": every species
    int mapObjectType;     // 10 reach, 40 release site, 50 dam, 100 headwater, 0 none
    double yMin = 0.0, yMax = 0.0;
    double xMin = 0.0, xMax = 0.0;
    double xLabelScale = 1.0; // factor on x tick values; at exactly 1.0 printed whole
    int dirty = 0;
    int helpPage = 1;
    int inputFlag = 0;        // editable input: never marked out of date
    int outputValidIndex = 0; // GOutputsValid_ index: 0 flow and river conditions, 1 passage
    int fixedData = 0;        // reload redraws without calling Fill
    int validityMarks = 1;    // draw the marks of a dirty or out-of-date series
    // The series are results of a run (dam, reach and passage graphs): while
    // a run works they are being computed again and none are shown or saved.
    int runResults = 0;
    int autoScale = 1;        // setYBounds and insert recompute the y range
    int indexAxis = 0;        // one x tick per point, points at equal steps (histograms)
    // Set by the site tokens on every fill: 0 when the key names no site of
    // the token's kind (then nothing was read from the model).
    int siteFound = 1;
    std::vector<std::string> legends; // one per series
    std::vector<double> values;       // series s point i at s * nPoints + i

protected:
    // Makes room for nSeries * nPoints zeros (the leaf constructors).
    void reserveZeros();
    // Stores a value in place (non-finite stored as 0); ignored out of range.
    void store(int index, double value);
};

// What a graph of run results says across its plot while they are being
// computed.
extern const char kResultsBeingComputed[];

// The round value a range widened past 0 ends at for a value of magnitude
// m > 0: the first whole number of units of m's leading decade above m
// (5 -> 6, 0.5 -> 0.6, 10 -> 20, 37 -> 40), so the value is drawn inside
// the plot rather than on its edge. m itself where that is no finite
// number above m.
double graphRoundBeyond(double m);

// The five group operations of a leaf class, reading and writing the group
// held by `group` (a GraphScaleGroup).
#define QUELP_GRAPH_SCALE_GROUP(group)                                                                                 \
    void setGroupYMin(double v) override { (group).groupYMin_ = v; }                                                   \
    void setGroupYMax(double v) override { (group).groupYMax_ = v; }                                                   \
    double getGroupYMin() override { return (group).groupYMin_; }                                                      \
    double getGroupYMax() override { return (group).groupYMax_; }                                                      \
    utImplicit0 *evScaleChanged() override { return &(group).evScaleChanged_; }
