// Graph window: toolbars, title, pane, legend and edit buttons, the y-limit
// commands, rounding, group scale, closing and printing.
#include "graphs/graph_dialog.h"

#include "app/data_control.h"
#include "app/idc_bounds.h"
#include "app/run_guard.h"
#include "app/q1main.h"
#include "dialogs/print_file.h"
#include "graphs/data/token.h"
#include "graphs/graph_layers.h"
#include "graphs/graph_pane.h"
#include "kit/app.h"
#include "kit/graph_support.h"
#include "kit/modal.h"
#include "kit/print.h"
#include "kit/status.h"
#include "engine/run_state.h"
#include "files/parse_utils.h"

#include <cmath>
#include <cstdlib>

namespace {

const zColor kGrey(192, 192, 192);
// The edit lines report through their own notify handlers (see watch below), so command never
// needs these ids.
const int kYMaxEditId = 801, kYMinEditId = 802;

// A toolbar strip or button row: its controls report to the graph window.
class GraphStrip : public zWindow {
public:
    GraphStrip(ZatGraphDialog *dlg, zWindow *parent, zSizer *sizer) : zWindow(parent, sizer), dlg_(dlg) {}
    // Controls on a strip send their commands to the graph window, so one switch in
    // ZatGraphDialog::command sees every toolbar and button id.
    int command(zCommandEvt *e) override { return dlg_->command(e); }

private:
    ZatGraphDialog *dlg_;
};

// Places a control at a fixed offset from the right edge of its strip.
class RightSizer : public zSizer {
public:
    RightSizer(int fromRight, int width, int top, int height) : r_(fromRight), w_(width), t_(top), h_(height) {}
    zRect place(const zRect &c) const override
    {
        // Example: fromRight 2 and width 40 on a strip whose right edge is 500 give left 458 and
        // right 498.
        return zRect(c.right - r_ - w_, c.top + t_, c.right - r_, c.top + t_ + h_);
    }

private:
    int r_, w_, t_, h_;
};

// The legend strip: a swatch and a label per entry.
class GraphLegendPane : public zPane {
public:
    GraphLegendPane(ZatGraphDialog *dlg, zWindow *parent, zSizer *sizer) : zPane(parent, sizer), dlg_(dlg)
    {
        setBackground(zColor(239, 239, 239));
    }
    int draw(zDrawEvt *) override
    {
        zDisplay *d = canvas();
        d->lock();
        zFont old = d->font(zFont("Helv", 9));
        d->setTextColor(zColors::black);
        // Each entry takes a 10-pixel gap, a 20-pixel swatch and 5 pixels, then 10 pixels per
        // label character; a 7-character label is 70 wide.
        int x = 0;
        const int top = 5; // the gap at the strip's top
        for (int i = 0; i < dlg_->legendCount(); ++i) {
            x += 10;
            zPen oldPen = d->pen(zPen(zColors::black));
            zBrush oldBrush = d->brush(zBrush(dlg_->legendColour(i)));
            d->rectangle(zRect(x, top + 2, x + 20, top + 22));
            // Pen and brush are restored after each swatch so the label's fill and text are drawn
            // with the old ones.
            d->pen(oldPen);
            d->brush(oldBrush);
            x += 25;
            std::string label = dlg_->legendLabel(i);
            int w = 10 * int(label.size());
            zRect r(x, top + 2, x + w, top + 22);
            d->fill(r, kGrey);
            d->textInRect(r, label.c_str(), 1);
            x += w;
        }
        d->font(old);
        d->unlock();
        return 1;
    }

private:
    ZatGraphDialog *dlg_;
};

} // namespace

// Rounds up to the next whole multiple of x's leading power of ten: 347 gives c = 100, k = 4,
// result 400; 300 stays 300. Callers only pass values above 1.
double graphRoundUp(double x)
{
    double c = std::pow(10.0, std::floor(std::log10(x)));
    double k = std::ceil(x / c);
    if (k < 1)
        k = 1;
    return k * c;
}

// One step below the ceiling multiple: 347 gives 300, but an exact 300 drops to 200. k is held at
// 1, so 150 and 100 both give 100 and the result never reaches 0.
double graphRoundDown(double x)
{
    double c = std::pow(10.0, std::floor(std::log10(x)));
    double k = std::ceil(x / c) - 1;
    if (k < 1)
        k = 1;
    return k * c;
}

std::string graphLimitText(double v)
{
    // The axis' form where it reads back as v ("10.00", "2e+11"), else the
    // shortest text that does ("0.125", "123456789").
    const std::string shown = graphValueText(v);
    // Non-finite values skip the read-back test (nan never compares equal) and keep the axis
    // wording.
    if (!std::isfinite(v) || std::strtod(shown.c_str(), nullptr) == v)
        return shown;
    return number_text(v);
}

std::string graphYLimitsRefusal(double yMin, double yMax)
{
    const struct {
        const char *name;
        // Ymax is checked before Ymin in each loop, so when both are bad the message names Ymax.
        double v;
    } limits[] = {{"Ymax", yMax}, {"Ymin", yMin}};
    // nan, inf and -inf in the words every window uses for them.
    for (const auto &l : limits)
        if (!std::isfinite(l.v))
            return std::string(l.name) + " " + idcNotFinite(l.v);
    // Values here are already finite; each must lie within plus or minus kGraphYLimit.
    for (const auto &l : limits)
        if (!(std::fabs(l.v) <= kGraphYLimit))
            return std::string(l.name) + " " + graphValueText(l.v) + " is outside the range [" +
                   graphValueText(-kGraphYLimit) + " - " + graphValueText(kGraphYLimit) + "].";
    // An empty string means both limits are accepted; callers test empty().
    return {};
}

namespace {
// The number a limit's text holds: the whole text but the blanks around
// it ("inf" and numbers past a double's range are numbers, infinite).
bool typedLimit(const std::string &text, double *v)
{
    const char *s = text.c_str();
    char *end = nullptr;
    const double x = std::strtod(s, &end);
    // Nothing parsed, as for "" or "abc", is not a number. strtod itself skips leading blanks.
    if (end == s)
        return false;
    // Only trailing blanks and tabs may follow the number; "12x" is refused.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    *v = x;
    return true;
}
} // namespace

std::string graphTypedYLimits(const std::string &maxText, const std::string &minText, double *yMin, double *yMax)
{
    double mx = 0, mn = 0;
    // Ymax's text is checked first, so its error wins when both are bad.
    if (!typedLimit(maxText, &mx))
        return "Ymax \"" + maxText + "\" is not a number.";
    if (!typedLimit(minText, &mn))
        return "Ymin \"" + minText + "\" is not a number.";
    std::string why = graphYLimitsRefusal(mn, mx);
    // The order test runs only after both limits pass the range test; equal limits such as 5 and 5
    // are refused.
    if (why.empty() && !(mn < mx))
        why = "Ymax " + graphLimitText(mx) + " is not above Ymin " + graphLimitText(mn) + ".";
    // The outputs are written only on acceptance, both together, so a refusal leaves the caller's
    // values untouched.
    if (why.empty()) {
        *yMin = mn;
        *yMax = mx;
    }
    return why;
}

// The parent and flags arguments are ignored; the frame is made without a parent and deletes
// itself on close.
ZatGraphDialog::ZatGraphDialog(zWindow *, int style, zSizer *sizer, unsigned long, const char *caption)
    : zDialogFrame(nullptr, sizer, FRAME_NORMAL, caption), style_(style)
{
    setDeleteOnClose(true);
    buildGraphDialog(style);
    show();
    // Called once here so the edit buttons start in the right enabled state before any run status
    // event arrives.
    cbRunStatusChanged();
    GERunStatusChanged_.attach(new utMaplet0(&ZatGraphDialog::_cbRunStatusChanged, this));
}

ZatGraphDialog::~ZatGraphDialog()
{
    // When close or kill has not already run, listeners still get the cancel and remove events
    // exactly once; closing_ stops them being sent again.
    if (!closing_) {
        closing_ = 1;
        evCancel.notify();
        evRemove.notify();
    }
    if (pane_)
        pane_->cancelPress();
    // Detached with a maplet built from the same callback and object, so the group stops calling
    // into a deleted window.
    if (groupEvent_) {
        utMaplet0 key(&ZatGraphDialog::_cbGroupYScaleChanged, this);
        groupEvent_->detach(&key);
    }
    utMaplet0 key(&ZatGraphDialog::_cbRunStatusChanged, this);
    GERunStatusChanged_.detach(&key);
}

zWindow *ZatGraphDialog::strip(int gravity, int thickness)
{
    // Every strip is kept in strips_ so buttonById can search their children.
    auto *s = new GraphStrip(this, this, new zGravSizer(zGravity(gravity), thickness));
    strips_.push_back(s);
    return s;
}

void ZatGraphDialog::buildGraphDialog(int style)
{
    const int h = 23, y = 2;
    // First toolbar.
    zWindow *t1 = strip(GravTop, 27);
    int x = 2;
    // place hands out a sizer at the current x and advances x by its width; gaps between groups
    // are added to x directly.
    auto place = [&](int w) {
        auto *sz = new zFrameSizer(x, y, w, h);
        x += w;
        return sz;
    };
    // Done uses 706, the Cancel id, so command closes through evCancel for it.
    if (!(style & GRAPH_EDITABLE))
        new zDefPushButton(t1, place(50), BS_DEFPUSHBUTTON, "Done", 706);
    x += 20;
    xText_ = new zStaticText(t1, place(80), SS_LEFT, "", -1);
    x += 20;
    yText_ = new zStaticText(t1, place(100), SS_LEFT, "", -1);
    kitSetBackground(xText_, kGrey);
    kitSetBackground(yText_, kGrey);
    if (style & GRAPH_DATE_TEXT) {
        x += 20;
        dateText_ = new zStaticText(t1, place(80), SS_LEFT, "", -1);
        kitSetBackground(dateText_, kGrey);
    }
    x += 9;
    new zBitmapButton(t1, place(25), 411, 411);
    new zBitmapButton(t1, place(25), 102, 102);
    new zBitmapButton(t1, place(25), 104, 104);
    x += 10;
    // Toggles are collected so togglePressed and the setPressed loops can find them by id; without
    // GRAPH_NO_FOLLOW's absence, 703 is missing and reads as not pressed.
    if (!(style & GRAPH_NO_FOLLOW))
        toggles_.push_back(new zBitmapToggle(t1, place(25), 703, 703));
    if (style & GRAPH_SPECIES) {
        x += 20;
        // The drop-down list opens below the box by itself.
        species_ = new zComboBoxBase(t1, new zFrameSizer(x, y, 120, h), CBS_DROPDOWNLIST | WS_VSCROLL, 770);
        x += 120;
    }

    // Second toolbar.
    zWindow *t2 = strip(GravTop, 27);
    x = 2;
    // The captions sit 4 pixels lower and are 4 shorter to line up with the edit boxes' text.
    new zStaticText(t2, new zFrameSizer(x, y + 4, 40, h - 4), SS_RIGHT, "Ymax:", -1);
    x += 40;
    yMax_ = new zEditLine(t2, place(80), WS_BORDER | ES_AUTOHSCROLL, "", kYMaxEditId);
    x += 10;
    new zStaticText(t2, new zFrameSizer(x, y + 4, 40, h - 4), SS_RIGHT, "Ymin:", -1);
    x += 40;
    yMin_ = new zEditLine(t2, place(80), WS_BORDER | ES_AUTOHSCROLL, "", kYMinEditId);
    x += 10;
    toggles_.push_back(new zBitmapToggle(t2, place(25), 111, 111));
    x += 10;
    new zBitmapButton(t2, place(25), 112, 112);
    new zBitmapButton(t2, place(25), 113, 113);
    x += 10;
    toggles_.push_back(new zBitmapToggle(t2, place(30), 114, 114));
    x += 10;
    // 115 to 118 act as one radio group in command, each picking a draw method.
    for (int id = 115; id <= 118; ++id)
        toggles_.push_back(new zBitmapToggle(t2, place(25), id, id));
    x += 10;
    toggles_.push_back(new zBitmapToggle(t2, place(25), 119, 119));
    // A change only marks the box as typed; the limits are read when the box loses focus or Return
    // is pressed, so half-typed numbers never rescale the graph.
    auto watch = [this](zEditLine *e, int *changed) {
        e->setNotify([this, changed](zControl *, int code) {
            if (code == CN_CHANGE)
                *changed = 1;
            else if (code == CN_KILLFOCUS || code == CN_RETURN)
                typedYMinMax();
        });
    };
    watch(yMax_, &yMaxChanged_);
    watch(yMin_, &yMinChanged_);

    // Title line.
    zWindow *t3 = strip(GravTop, 30);
    titleText_ = new zStaticText(t3, new zSizer, SS_CENTER, "", -1);
    kitSetFont(titleText_, zFont("Helv", 11, 700));

    // Edit buttons, packed from the right edge.
    if (style & GRAPH_EDIT_BUTTONS) {
        zWindow *row = strip(GravBottom, 25);
        struct B {
            int id;
            const char *text;
            int w;
        } buttons[] = {{710, "OK", 40},     {706, "Cancel", 50},     {707, "Apply", 50},       {712, "Reset", 50},
                       {708, "Apply All", 70}, {713, "Reset All", 70}, {714, "Schedule", 70}};
        // right grows by each width, so the buttons pack leftward in array order: OK sits 2 to 42
        // from the right edge, Cancel 42 to 92, Schedule leftmost.
        int right = 2;
        for (const B &b : buttons) {
            auto *sz = new RightSizer(right, b.w, 1, 23);
            zWindow *w = b.id == 710 ? static_cast<zWindow *>(new zDefPushButton(row, sz, BS_DEFPUSHBUTTON, b.text, b.id))
                                     : new zPushButton(row, sz, BS_PUSHBUTTON, b.text, b.id);
            // These three are kept so cbRunStatusChanged can enable or disable them.
            if (b.id == 710) ok_ = w;
            if (b.id == 707) apply_ = w;
            if (b.id == 708) applyAll_ = w;
            right += b.w;
        }
    }
    // Legend strip (a 5-pixel gap at its top) and the pane in the rest.
    legend_ = new GraphLegendPane(this, this, new zGravSizer(GravBottom, 30));
    pane_ = new ZatGraphPane(this, new zSizer);
    // The draw hook adds the title and legend only while the pane is printing.
    pane_->evDraw.attach(new utMaplet0(&ZatGraphDialog::_evDraw, this));
    relayout();
}

bool ZatGraphDialog::togglePressed(int id) const
{
    for (zBitmapToggle *t : toggles_)
        if (t->id() == id)
            return t->pressed();
    return false;
}

// Only direct children of the strips are searched; null when no strip holds the id, as for the
// edit buttons without GRAPH_EDIT_BUTTONS.
zWindow *ZatGraphDialog::buttonById(int id) const
{
    for (zWindow *s : strips_)
        if (zWindow *c = s->childById(id))
            return c;
    return nullptr;
}

void ZatGraphDialog::setDataToken(ZatGraphDataToken *token)
{
    // The previous token's group event is detached first so its scale changes no longer reach this
    // window; a null token leaves the window with no group at all.
    if (groupEvent_) {
        utMaplet0 key(&ZatGraphDialog::_cbGroupYScaleChanged, this);
        groupEvent_->detach(&key);
        groupEvent_ = nullptr;
    }
    token_ = token;
    if (!token)
        return;
    autoScale_ = token->autoScale;
    for (zBitmapToggle *t : toggles_)
        if (t->id() == 111)
            t->setPressed(!autoScale_);
    // A token without a group event leaves groupEvent_ null, and command then pops the group
    // toggle straight back up.
    groupEvent_ = token->evScaleChanged();
    if (groupEvent_)
        groupEvent_->attach(new utMaplet0(&ZatGraphDialog::_cbGroupYScaleChanged, this));
}

void ZatGraphDialog::redraw()
{
    if (pane_)
        pane_->invalidate();
}

void ZatGraphDialog::scaleUpdated()
{
    if (!token_)
        return;
    double v = token_->yMax;
    // Rounding happens only with toggle 114 on, outside group propagation (guard_), and for
    // magnitudes between 1 and 1e20. The maximum is pushed outward: 347 becomes 400, -347 becomes
    // -300.
    if (rounding_ && !guard_ && std::fabs(v) > 1 && std::fabs(v) < 1e20) {
        v = v > 0 ? graphRoundUp(v) : -graphRoundDown(-v);
        token_->yMax = v;
        redraw();
    }
    // The box shows the limit whether or not it was rounded; clearing the changed flag keeps this
    // refresh from being read as a typed edit.
    yMax_->text(graphLimitText(v).c_str());
    yMaxChanged_ = 0;
    v = token_->yMin;
    if (rounding_ && !guard_ && std::fabs(v) > 1 && std::fabs(v) < 1e20) {
        // The minimum is pushed the other way: 347 becomes 300, -347 becomes -400.
        v = v > 0 ? graphRoundDown(v) : -graphRoundUp(-v);
        token_->yMin = v;
        redraw();
    }
    yMin_->text(graphLimitText(v).c_str());
    yMinChanged_ = 0;
    // guard_ is held while the group is told, so this window's own cbGroupYScaleChanged returns at
    // once instead of looping back.
    if (groupEvent_ && groupScale_ && !guard_) {
        guard_ = 1;
        token_->setGroupYMax(token_->yMax);
        token_->setGroupYMin(token_->yMin);
        groupEvent_->notify();
        guard_ = 0;
    }
}

void ZatGraphDialog::setTitleLabel(const char *text)
{
    // With text the title is stored and shown on the title strip; with null the stored title is
    // painted on the printed page instead, and nothing happens when not printing.
    if (text) {
        title_ = text;
        titleText_->text(text);
        return;
    }
    if (!pane_ || !pane_->isPrinting())
        return;
    zDisplay *d = pane_->display();
    d->lock();
    zPen oldPen = d->pen(zPen(zColors::black, 1, PenSolid));
    zFont oldFont = d->font(zFont("Arial", 9));
    zDimension x = d->getTextDim("X");
    zRect r = pane_->getGraphRegion(x.width, x.height);
    zDimension t = d->getTextDim(title_.c_str());
    d->setTextColor(zColors::black);
    // Centred over the graph region, one text height above its top.
    d->text(r.left + (r.width() - t.width) / 2, r.top - t.height, title_.c_str());
    d->font(oldFont);
    d->pen(oldPen);
    d->unlock();
}

void ZatGraphDialog::addLegendLabel(const char *label, zColor colour, int position)
{
    std::string l = label ? label : "";
    // -1 or any position past the end appends; other negative positions insert at the front.
    // Colours and labels stay the same length, matched by index.
    if (position == -1 || position >= int(legendLabels_.size())) {
        legendColours_.push_back(colour);
        legendLabels_.push_back(l);
    } else {
        int p = position < 0 ? 0 : position;
        legendColours_.insert(legendColours_.begin() + p, colour);
        legendLabels_.insert(legendLabels_.begin() + p, l);
    }
    if (legend_)
        legend_->invalidate();
}

void ZatGraphDialog::drawLegend()
{
    if (!pane_ || !pane_->isPrinting())
        return;
    zDisplay *d = pane_->display();
    d->lock();
    zPen oldPen = d->pen(zPen(zColors::black, 1, PenSolid));
    zFont oldFont = d->font(zFont("Arial", 9));
    zDimension x = d->getTextDim("X");
    zRect r = pane_->getGraphRegion(x.width, x.height);
    d->setTextColor(zColors::black);
    const int h = x.height;
    // Printed entries sit three text heights below the graph region, starting 50 in; each swatch
    // is one text height square and the next entry starts 4 heights after the label.
    int left = r.left + 50;
    for (size_t i = 0; i < legendLabels_.size(); ++i) {
        zBrush oldBrush = d->brush(zBrush(legendColours_[i]));
        d->rectangle(zRect(left, r.bottom + 3 * h, left + h, r.bottom + 4 * h));
        d->brush(oldBrush);
        int tx = left + h + h * 3 / 2;
        d->text(tx, r.bottom + 3 * h, legendLabels_[i].c_str());
        left = tx + d->getTextDim(legendLabels_[i].c_str()).width + 4 * h;
    }
    d->font(oldFont);
    d->pen(oldPen);
    d->unlock();
}

// xText_ and yText_ are always built, so they need no null check; dateText_ exists only with
// GRAPH_DATE_TEXT.
void ZatGraphDialog::setPositionXLabel(const char *text) { xText_->text(text); }
void ZatGraphDialog::setPositionYLabel(const char *text) { yText_->text(text); }
void ZatGraphDialog::setPositionDateLabel(const char *text)
{
    if (dateText_)
        dateText_->text(text);
}
std::string ZatGraphDialog::positionXLabel() const { return xText_->text(); }
std::string ZatGraphDialog::positionYLabel() const { return yText_->text(); }
std::string ZatGraphDialog::positionDateLabel() const { return dateText_ ? dateText_->text() : std::string(); }

void ZatGraphDialog::addComboBoxText(const char *text)
{
    if (species_)
        species_->add(text);
}

// index -1 means the current selection. Returns -1 with text unchanged when there is no box, no
// selection or an index out of range; otherwise fills text and returns the index.
int ZatGraphDialog::getComboBoxText(std::string &text, int index)
{
    if (!species_)
        return -1;
    if (index == -1)
        index = species_->selection();
    if (index < 0 || index >= species_->count())
        return -1;
    text = species_->item(index);
    return index;
}

int ZatGraphDialog::selectComboBox(int index)
{
    if (!species_)
        return -1;
    // An index out of range leaves the selection alone; the return is the selection in force
    // either way.
    if (index >= 0 && index < species_->count())
        species_->selection(index);
    return species_->selection();
}

bool ZatGraphDialog::refusedLimits(const std::string &why, const char *kept)
{
    // An empty reason means nothing was refused and no message is shown; otherwise the reason and
    // the note about what stays are shown together.
    if (why.empty())
        return false;
    zMessage(this, (why + " " + kept).c_str(), caption().c_str(), MB_OK | MB_ICONINFORMATION);
    return true;
}

void ZatGraphDialog::scale(double factor)
{
    // The scaled limits are tested before anything changes: yMin 10 and yMax 100 doubled would
    // become 20 and 200, and a refusal leaves the scale as it is.
    if (refusedLimits(graphYLimitsRefusal(token_->yMin * factor, token_->yMax * factor), "The scale stays as it is."))
        return;
    // Any manual rescale turns autoscale off and presses toggle 111 to match.
    autoScale_ = 0;
    for (zBitmapToggle *t : toggles_)
        if (t->id() == 111)
            t->setPressed(true);
    token_->autoScale = 0;
    token_->yMax *= factor;
    token_->yMin *= factor;
    scaleUpdated();
    redraw();
}

void ZatGraphDialog::increaseScale()
{
    // scale reads token_ without a check, so both callers test it here.
    if (token_)
        scale(2.0);
}

void ZatGraphDialog::decreaseScale()
{
    if (token_)
        scale(0.5);
}

void ZatGraphDialog::typedYMinMax()
{
    // Nothing happens when neither box was typed in since the last scaleUpdated, so losing focus
    // after no edit does not re-read the boxes.
    if (!token_ || (!yMaxChanged_ && !yMinChanged_))
        return;
    // Limits the graph does not take (no number, past kGraphYLimit, Ymax
    // not above Ymin) are refused, the limits in force shown again.
    double mx = 0, mn = 0;
    const std::string why = graphTypedYLimits(yMax_->text(), yMin_->text(), &mn, &mx);
    if (!why.empty()) {
        scaleUpdated(); // first: the box takes the focus from the edit line
        refusedLimits(why, "The limits in force stay.");
        return;
    }
    autoScale_ = 0;
    for (zBitmapToggle *t : toggles_)
        if (t->id() == 111)
            t->setPressed(true);
    token_->autoScale = 0;
    token_->yMax = mx;
    token_->yMin = mn;
    scaleUpdated();
    redraw();
}

int ZatGraphDialog::printMe()
{
    if (!pane_)
        return 0;
    // Returns 0 when no printer is available or the setup is cancelled.
    zPrinterDisplay display;
    if (!display.isValid() || !display.printerSetup(this))
        return 0;
    return zatPrintToFile(this, pane_, &display, title_.c_str());
}

void ZatGraphDialog::close(utImplicit0 &first)
{
    // closing_ makes a second close a no-op.
    if (closing_)
        return;
    keepOpen_ = false;
    first.notify();
    // If keepOpen_ is true after the handlers of first have run, the window stays open and the
    // flag is cleared for the next attempt.
    if (keepOpen_) {
        keepOpen_ = false;
        return;
    }
    evRemove.notify();
    // closing_ is set before destroy so the destructor does not send cancel and remove again.
    closing_ = 1;
    destroy();
}

int ZatGraphDialog::command(zCommandEvt *e)
{
    const int id = e->cmd();
    if (!token_) {
        // Without a token every command is consumed; a close still closes.
        if (id == 706 || id == 710) {
            closing_ = 1;
            destroy();
        }
        return 1;
    }
    auto pressed = [&](int tid) { return togglePressed(tid) ? 1 : 0; };
    switch (id) {
    case 102: printMe(); return 1;
    case 104: evHelp.notify(); return 1;
    case 111:
        // Pressed means manual limits; released turns autoscale back on and lets the token
        // recompute its bounds.
        autoScale_ = pressed(111) ? 0 : 1;
        token_->autoScale = autoScale_;
        if (autoScale_) {
            token_->setYBounds(1);
            scaleUpdated();
            redraw();
        }
        return 1;
    case 112: increaseScale(); return 1;
    case 113: decreaseScale(); return 1;
    case 114:
        // Turning rounding on rounds the limits in force; turning it off under autoscale
        // recomputes the unrounded bounds.
        rounding_ = pressed(114);
        if (rounding_) {
            scaleUpdated();
        } else if (autoScale_) {
            token_->setYBounds(1);
            redraw();
            scaleUpdated();
        }
        return 1;
    case 115: case 116: case 117: case 118:
        // Only the clicked draw toggle stays pressed; drawMethod gets 1 to 4.
        for (zBitmapToggle *t : toggles_)
            if (t->id() >= 115 && t->id() <= 118)
                t->setPressed(t->id() == id);
        pane_->drawMethod(id - 114);
        redraw();
        return 1;
    case 119:
        // Without a group event the toggle is popped back up. If the group's limits differ this
        // window adopts them; if they are equal it seeds the group with its own limits.
        groupScale_ = pressed(119);
        if (groupScale_) {
            if (!groupEvent_) {
                for (zBitmapToggle *t : toggles_)
                    if (t->id() == 119)
                        t->setPressed(false);
                groupScale_ = 0;
            } else if (token_->getGroupYMin() != token_->getGroupYMax()) {
                cbGroupYScaleChanged();
            } else {
                token_->setGroupYMax(token_->yMax);
                token_->setGroupYMin(token_->yMin);
            }
        } else if (autoScale_) {
            token_->setYBounds(1);
            scaleUpdated();
            redraw();
        }
        return 1;
    case 411: evSave.notify(); return 1;
    case 703: follow_ = pressed(703); return 1;
    case 706: close(evCancel); return 1;
    case 710: close(evOK); return 1;
    case 707: evApply.notify(); return 1;
    case 708: evApplyAll.notify(); return 1;
    case 712: evReset.notify(); return 1;
    case 713: evResetAll.notify(); return 1;
    case 714: evSchedule.notify(); return 1;
    case 770:
        // Only a selection change is reported; other box notifications are consumed.
        if (e->notifyCode == CN_SELCHANGE)
            evCombobox.notify();
        return 1;
    // 0 tells the caller the command was not handled.
    default: return 0;
    }
}

int ZatGraphDialog::kill()
{
    // Listeners get the cancel and remove events once, as in the destructor.
    if (!closing_) {
        evCancel.notify();
        evRemove.notify();
        closing_ = 1;
    }
    if (pane_)
        pane_->cancelPress();
    return 1;
}

void ZatGraphDialog::cbRunStatusChanged()
{
    if (!(style_ & GRAPH_EDIT_BUTTONS))
        return;
    // With edit buttons, OK, Apply and Apply All are disabled while a run is active.
    const bool on = !runActive();
    for (zWindow *b : {ok_, apply_, applyAll_})
        if (b)
            b->enable(on);
}

void ZatGraphDialog::cbGroupYScaleChanged()
{
    // Ignored when group scaling is off or the change is this window's own (guard_).
    if (!groupScale_ || guard_ || !token_)
        return;
    // guard_ also stops the scaleUpdated below from rounding the group's limits and from sending
    // them back to the group.
    guard_ = 1;
    token_->yMax = token_->getGroupYMax();
    token_->yMin = token_->getGroupYMin();
    redraw();
    scaleUpdated();
    guard_ = 0;
}

// Static callbacks for the maplets; r is the window the maplet was made with.
void ZatGraphDialog::_cbRunStatusChanged(void *r) { static_cast<ZatGraphDialog *>(r)->cbRunStatusChanged(); }
void ZatGraphDialog::_cbGroupYScaleChanged(void *r) { static_cast<ZatGraphDialog *>(r)->cbGroupYScaleChanged(); }
void ZatGraphDialog::_evDraw(void *r) { static_cast<ZatGraphDialog *>(r)->evDraw(); }

void ZatGraphDialog::evDraw()
{
    // On screen the title strip and legend pane already show these, so they are drawn only onto a
    // printed page.
    if (!pane_ || !pane_->isPrinting())
        return;
    setTitleLabel(nullptr);
    drawLegend();
}
