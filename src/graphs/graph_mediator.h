// Graph mediators: one binds a graph window and its pane to one graph data
// token (owned) and a list of layers (sub-mediators, owned) that draw on
// the pane or handle one kind of mouse input. It saves, opens help, reloads
// on every global data update and follows the site under the pointer on
// the map. The editable mediator connects the edit buttons to an editable
// token and opens the schedule tool; the species mediator refills a
// passage histogram for the species picked in the window.
#pragma once

#include "app/events.h"
#include "graphs/data/broadcaster.h"
#include "kit/display.h"

#include <memory>
#include <vector>

class ZatGraphDataToken;
class ZatEditGraphDataToken;
class ZatGraphDialog;
class ZatGraphPane;
class ZatScheduleTool;

// Colour of series (and legend entry) i: 0 red, 1 and 2 blue, 3 black,
// 4 green, any further series red.
zColor graphSeriesColour(int i);

// Layer numbers.
enum {
    GRAPH_MED_ZOOM = 1008,
    GRAPH_MED_AXIS_Y = 1010,
    GRAPH_MED_AXIS_X = 1011,
    GRAPH_MED_LINES = 1014,
    GRAPH_MED_DRAW_DATA = 1015,
    GRAPH_MED_TEXT = 1016,
    GRAPH_MED_POSITION = 1020
};

// One layer of a graph pane. The base attaches evDraw to the pane's draw
// event; mouse layers attach to mouse events instead. A layer that draws
// sets its busy flag meanwhile so that a draw arriving then is ignored.
class ZatGraphSubMediator {
public:
    explicit ZatGraphSubMediator(ZatGraphPane *pane) : pane(pane) {}
    virtual ~ZatGraphSubMediator();
    ZatGraphSubMediator(const ZatGraphSubMediator &) = delete;
    ZatGraphSubMediator &operator=(const ZatGraphSubMediator &) = delete;
    virtual int isA() = 0;
    virtual void RegisterEvents();
    virtual void DetachEvents();
    virtual void evDraw() {}
    static void _evDraw(void *receiver);

protected:
    ZatGraphPane *pane;
    int busy = 0;
};

class ZatGraphMediator {
public:
    ZatGraphMediator(ZatGraphDialog *window, ZatGraphDataToken *token);
    virtual ~ZatGraphMediator();
    ZatGraphMediator(const ZatGraphMediator &) = delete;
    ZatGraphMediator &operator=(const ZatGraphMediator &) = delete;

    virtual void insertSubMediator(ZatGraphSubMediator *sub);
    virtual void removeSubMediator(int isA);
    virtual void cbRemove();
    virtual void cbGraphUpdate(const char *name, const int type);
    virtual void cbReload();
    void cbSave();
    void cbHelp();
    // Legend entries in the series colours, then the title line.
    void DrawLabels();

    static void _cbRemove(void *r);
    static void _cbGraphUpdate(void *r, const char *name, const int type);
    static void _cbReload(void *r);
    static void _cbSave(void *r);
    static void _cbHelp(void *r);

    ZatGraphDialog *window() const { return window_; }
    ZatGraphPane *pane() const { return pane_; }
    ZatGraphDataToken *token() const { return token_; }
    int subMediatorCount() const { return int(subs_.size()); }
    ZatGraphSubMediator *subMediator(int i) const { return subs_[i].get(); }

    utImplicit1<ZatGraphMediator *> evRemoved;

protected:
    void RegisterEvents();
    void DetachEvents();
    // Shows the token again after a refill: limits, title, caption, repaint.
    void showRefilled();

    ZatGraphDialog *window_;
    ZatGraphPane *pane_;
    ZatGraphDataToken *token_;
    utSmartCPtr<ZatGraphUpdateMed> broadcaster_;
    std::vector<std::unique_ptr<ZatGraphSubMediator>> subs_;
};

class ZatEditGraphMediator : public ZatGraphMediator {
public:
    ZatEditGraphMediator(ZatGraphDialog *window, ZatEditGraphDataToken *token);
    ~ZatEditGraphMediator() override;

    virtual void RegisterEvents();
    virtual void DetachEvents();
    // The graph window's OK, Apply and Apply All, the buttons that take
    // what the windows hold: each takes the schedule tool's range first
    // (takeScheduleTyped) in one step, whatever the kind of graph; refused,
    // nothing more is done and both windows stay open. Then okTaken,
    // applyTaken or applyAllTaken does what this kind of graph does.
    void cbOK();
    void cbApply();
    void cbApplyAll();
    // What was typed into the schedule tool and not set with "<<==" is
    // set now: true when there is no tool, nothing was typed or it was
    // set; false when refused (the tool's box said why, its fields keep
    // the text).
    bool takeScheduleTyped();
    void cbCancel();
    void cbReset();
    void cbResetAll();
    // A graph holding a range typed into its schedule tool and not set
    // stays on its site while the pointer passes others on the map.
    void cbGraphUpdate(const char *name, const int type) override;
    void cbSchedule();
    void cbInvalidate();
    void cbSchedToolRemove();
    ZatScheduleTool *scheduleTool() const { return tool_; }

protected:
    // OK after the schedule tool's range was taken: the edits are applied.
    // A kind whose OK may still be refused calls window_->keepOpen().
    virtual void okTaken();
    // Apply and Apply All after the range was taken: the token's.
    virtual void applyTaken();
    virtual void applyAllTaken();

private:
    // The step of OK, Apply and Apply All: the range typed taken, then
    // `then`; refused, the window is kept open and `then` not done.
    void taking(void (ZatEditGraphMediator::*then)());
    ZatEditGraphDataToken *editToken_;
    ZatScheduleTool *tool_ = nullptr;
};

class ZasGraphSpeciesMediator : public ZatGraphMediator {
public:
    ZasGraphSpeciesMediator(ZatGraphDialog *window, ZatGraphDataToken *token);
    ~ZasGraphSpeciesMediator() override;
    void cbGraphUpdate(const char *name, const int type) override;
    virtual void RegisterEvents();
    virtual void DetachEvents();
    void cbCombobox();
    static void _cbCombobox(void *r);
};
