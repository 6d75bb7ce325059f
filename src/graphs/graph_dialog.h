// The graph window: two toolbars (pointer position texts, save, print,
// help, follow-the-map toggle, species choice; y limits, fixed scale,
// double/halve, rounding, drawing methods, group scale), a title line, the
// drawing pane, a legend strip and, for editable graphs, a row of edit
// buttons. It builds controls and announces what the user does; the y
// scale it shows lives in the graph data token its mediator hands it.
#pragma once

#include "app/events.h"
#include "kit/controls.h"
#include "kit/display.h"

#include <string>
#include <vector>

class ZatGraphDataToken;
class ZatGraphPane;
class zBitmapToggle;
class zPrinterDisplay;

// Style bits.
enum {
    GRAPH_EDITABLE = 1,    // no "Done" button
    GRAPH_DATE_TEXT = 2,   // date text of the pointer position
    GRAPH_SPECIES = 4,     // species combo box (id 770)
    GRAPH_EDIT_BUTTONS = 8, // OK, Cancel, Apply, Reset, Apply All, Reset All, Schedule
    GRAPH_NO_FOLLOW = 16   // no follow-the-map toggle (id 703)
};

// The next multiple of the leading decade not below x (x > 1): 37 -> 40.
double graphRoundUp(double x);
// The largest multiple of the leading decade strictly below x, at least
// the decade itself (x > 1): 37 -> 30, 40 -> 30, 10 -> 10.
double graphRoundDown(double x);
// A y limit as the edit lines show it: as the axis labels it where that
// reads back as v (graphValueText), else the shortest text that does.
std::string graphLimitText(double v);
// The largest magnitude of a graph's y limits, either way: within it the
// range, the rows values are drawn on and the axis labels stay finite.
constexpr double kGraphYLimit = 1e300;
// "" for y limits a graph takes (finite, within kGraphYLimit either way);
// else the text of the box refusing them, naming the first it does not
// take: "Ymax 2e+300 is outside the range [-1e+300 - 1e+300].", and for
// nan, inf and -inf alike the windows' words (idcNotFinite): "Ymax inf is
// not a finite number."
std::string graphYLimitsRefusal(double yMin, double yMax);
// The limits typed into the Ymax and Ymin edit lines: "" and both set
// when the graph takes them; else the refusal, nothing set: a text that
// is no number ('Ymax "lots" is not a number.'), graphYLimitsRefusal, or
// "Ymax 3.00 is not above Ymin 5.00.".
std::string graphTypedYLimits(const std::string &maxText, const std::string &minText, double *yMin, double *yMax);

class ZatGraphDialog : public zDialogFrame {
public:
    // The parent and frame style have no effect: graph windows are
    // top-level frames; the sizer gives position and size.
    ZatGraphDialog(zWindow *parent, int style, zSizer *sizer, unsigned long frameStyle, const char *caption);
    ~ZatGraphDialog() override;

    void setDataToken(ZatGraphDataToken *token);
    ZatGraphDataToken *dataToken() const { return token_; }
    ZatGraphPane *pane() const { return pane_; }
    int style() const { return style_; }

    // Shows the token's y limits (rounded when rounding is on) and shares
    // them with the group when group scale is on.
    void scaleUpdated();
    // With a text: the title line. With null: draws the kept title on the
    // page being printed.
    void setTitleLabel(const char *text);
    const std::string &title() const { return title_; }
    // Adds a legend entry; -1 appends.
    void addLegendLabel(const char *label, zColor colour, int position);
    void drawLegend();
    int legendCount() const { return int(legendLabels_.size()); }
    std::string legendLabel(int i) const { return legendLabels_[i]; }
    zColor legendColour(int i) const { return legendColours_[i]; }

    void setPositionXLabel(const char *text);
    void setPositionYLabel(const char *text);
    void setPositionDateLabel(const char *text);
    std::string positionXLabel() const;
    std::string positionYLabel() const;
    std::string positionDateLabel() const;

    void addComboBoxText(const char *text);
    int getComboBoxText(std::string &text, int index);
    int selectComboBox(int index);
    zComboBoxBase *comboBox() const { return species_; }

    // Both y limits times 2 (or 0.5), automatic scaling off; limits that
    // would pass kGraphYLimit are refused with a box, the scale kept.
    void increaseScale();
    void decreaseScale();
    // Reads the typed limits (focus loss or Return in either edit line);
    // limits graphTypedYLimits refuses are refused with a box, the limits
    // in force shown again.
    void typedYMinMax();
    // Prints the pane with title and legend; the number of pages printed.
    int printMe();

    int command(zCommandEvt *e) override;
    int kill() override;
    virtual void cbRunStatusChanged();
    virtual void cbGroupYScaleChanged();
    static void _cbRunStatusChanged(void *receiver);
    static void _cbGroupYScaleChanged(void *receiver);
    static void _evDraw(void *receiver);
    void evDraw();

    // State of the toggles (tests and mediators).
    int follow() const { return follow_; }
    int autoScale() const { return autoScale_; }
    int rounding() const { return rounding_; }
    int groupScale() const { return groupScale_; }
    bool togglePressed(int id) const;
    zEditLine *yMaxEdit() const { return yMax_; }
    zEditLine *yMinEdit() const { return yMin_; }
    zWindow *buttonById(int id) const;
    // Called by a handler of evOK or evCancel: the window stays open (what
    // the button would close with was refused, and a box said why).
    void keepOpen() { keepOpen_ = true; }

    utImplicit0 evRemove, evCombobox, evSave, evHelp, evOK, evCancel, evApply, evReset, evApplyAll, evResetAll,
        evSchedule;

private:
    void buildGraphDialog(int style);
    void close(utImplicit0 &first);
    void redraw();
    void scale(double factor);
    // True when why is not empty: it is said in a box, followed by what
    // is kept.
    bool refusedLimits(const std::string &why, const char *kept);
    zWindow *strip(int gravity, int thickness);

    std::string title_;
    std::vector<zColor> legendColours_;
    std::vector<std::string> legendLabels_;
    int style_;
    zComboBoxBase *species_ = nullptr;
    zWindow *ok_ = nullptr, *apply_ = nullptr, *applyAll_ = nullptr;
    zStaticText *xText_ = nullptr, *yText_ = nullptr, *dateText_ = nullptr;
    zEditLine *yMax_ = nullptr, *yMin_ = nullptr;
    int yMaxChanged_ = 0, yMinChanged_ = 0;
    zPane *legend_ = nullptr;
    ZatGraphPane *pane_ = nullptr;
    std::vector<zBitmapToggle *> toggles_;
    std::vector<zWindow *> strips_;
    zStaticText *titleText_ = nullptr;
    int follow_ = 0, autoScale_ = 1, rounding_ = 0, groupScale_ = 0, closing_ = 0, guard_ = 0;
    bool keepOpen_ = false;
    ZatGraphDataToken *token_ = nullptr;
    utImplicit0 *groupEvent_ = nullptr;
};
