// The mediator builder: turns a request id and a site name into its open
// window: the graph data token of the site, the graph window with its
// mediator and standard layers, or the equation editor, release tool,
// time-of-day window or schedule tables. The map's mouse tool, the menus
// and the tools open windows through it. One builder, shared by count.
#pragma once

#include "app/events.h"

class zWindow;
class ZatGraphDataToken;
class ZatEditGraphDataToken;
class ZatGraphDataTokenBuilder;
class ZatGraphDialog;
class ZatGraphMediator;

// The kinds of window a request opens (tests read them).
enum class GraphWindowKind { None, Graph, SpeciesGraph, EditGraph, EquationEditor, ReleaseTool };

class ZasMediatorBuilder {
public:
    // Made on first use with parent; later calls ignore parent.
    static utSmartCPtr<ZasMediatorBuilder> instance(zWindow *parent);
    int ref() { return ++refCount_; }
    int unref() { return --refCount_; }
    ~ZasMediatorBuilder();
    ZasMediatorBuilder(const ZasMediatorBuilder &) = delete;
    ZasMediatorBuilder &operator=(const ZasMediatorBuilder &) = delete;

    // Opens the window of the request id for the named site; always 0.
    int makeDialog(const int id, const char *name);
    // A read-only graph (style 2, 600 x 440) owning the token; null does nothing.
    int makeGraphDialog(ZatGraphDataToken *token);
    // A passage histogram with its species choice (style 6, 640 x 440).
    int makeSpeciesDialog(ZatGraphDataToken *token);
    // An editable graph (style | 11, 600 x 440) with the editing layer.
    ZatGraphDialog *makeEditGraphDialog(ZatEditGraphDataToken *token, int style);
    // The equation editor of an equation request id for a site (null: the
    // first listed); null for another id.
    zWindow *makeEquationDialog(const int id, const char *name);
    // Only 428, through the time-of-day window's hook.
    int makeTimeBaseDialog(const int id);
    // 512 the planned-spill days and fish spill lists, 519 the powerhouse
    // schedule list, through the schedule windows' hook.
    int makeScheduleDialog(const int id);

    // The last window opened (hooks return it), null when none was.
    zWindow *lastWindow() const { return last_; }
    GraphWindowKind lastKind() const { return lastKind_; }
    ZatGraphMediator *lastMediator() const { return lastMediator_; }
    // The large-screen choice of layouts: 1 10-point, 0 8-point, -1 as the
    // main window says (tests set it).
    static int largeLayouts_;
    static int largeScreen();
    // Makes the equation editor of a request id (installed with the
    // graph windows): the window, or null for an id without one.
    static zWindow *(*equationMaker_)(zWindow *parent, int id, const char *site, int large);

private:
    explicit ZasMediatorBuilder(zWindow *parent);
    ZatGraphDialog *openGraph(ZatGraphDataToken *token, int style, int width, GraphWindowKind kind);
    void opened(zWindow *w, GraphWindowKind kind, ZatGraphMediator *m);

    zWindow *parent_;
    int refCount_ = 0;
    ZatGraphDataTokenBuilder *tokenBuilder_;
    zWindow *last_ = nullptr;
    GraphWindowKind lastKind_ = GraphWindowKind::None;
    ZatGraphMediator *lastMediator_ = nullptr;
    static ZasMediatorBuilder *_instance;
};

// The standard layers of a graph window, each created, registered and
// inserted in drawing order: curves, y axis, x axis, zoom, position.
void addStandardLayers(ZatGraphMediator *mediator);
