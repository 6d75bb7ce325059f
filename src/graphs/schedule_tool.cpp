// Schedule tool: the period list of an editable series and the range
// setter, through the series' editable token.
#include "graphs/schedule_tool.h"

#include "app/data_control.h"
#include "app/idc_bounds.h"
#include "app/run_guard.h"
#include "app/q1main.h"
#include "app/ut_utilities.h"
#include "dialogs/dialog_base.h"
#include "graphs/data/editable_token.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "engine/run_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
int layoutFor(int large)
{
    if (large < 0)
        large = appWin ? appWin->largeScreen_ : (zApp::largeScreen() ? 1 : 0);
    return large ? 601 : 845;
}

// Days as their runs: "day 20", "days 20-27", "days 20-22, 25".
std::string daysText(const std::vector<int> &days)
{
    std::string runs;
    for (size_t i = 0; i < days.size();) {
        size_t j = i;
        while (j + 1 < days.size() && days[j + 1] == days[j] + 1) ++j;
        runs += (runs.empty() ? "" : ", ") + (j > i ? kitFormat("%d-%d", days[i], days[j]) : kitFormat("%d", days[i]));
        i = j + 1;
    }
    return (days.size() == 1 ? "day " : "days ") + runs;
}
} // namespace

ZatScheduleTool::ZatScheduleTool(zWindow *, ZatEditGraphDataToken *token, int large)
    : zDialogFrame(nullptr, zResId(layoutFor(large))), token_(token)
{
    setDeleteOnClose(true);
    caption("Schedule Tool");
    list_ = new zListBoxUnsorted(this, 602);
    start_ = new zEditLine(this, 603);
    stop_ = new zEditLine(this, 604);
    value_ = new zEditLine(this, 605);
    unset_ = ZatUnsetRange({start_, stop_, value_});
    legend_ = new zStaticText(this, 608);
    title_ = new zStaticText(this, 607);
    startDate_ = new zStaticText(this, 611);
    stopDate_ = new zStaticText(this, 612);
    ok_ = new zDefPushButton(this, 710);
    apply_ = new zPushButton(this, 707);
    applyAll_ = new zPushButton(this, 708);
    zRect in = getClientRect();
    const zPoint corners[4] = {{0, 0}, {in.right - 10, 0}, {in.right - 10, in.bottom - 10}, {0, in.bottom - 10}};
    for (int i = 0; i < 4; ++i)
        marks_[i] = new zBitmapPane(this, new zFrameSizer(corners[i].x, corners[i].y, 10, 10), zBitmap(108));
    FillFromToken();
    AttachEvents();
    setIcon(818);
    show();
    cbRunStatusChanged();
}

ZatScheduleTool::~ZatScheduleTool()
{
    DetachEvents();
    evClosing.notify();
    evClosing.clear();
}

void ZatScheduleTool::AttachEvents()
{
    token_->evFilled.attach(new utMaplet0(&ZatScheduleTool::_cbFilled, this));
    token_->evInvalidate.attach(new utMaplet0(&ZatScheduleTool::_cbInvalidate, this));
    GERunStatusChanged_.attach(new utMaplet0(&ZatScheduleTool::_cbRunStatusChanged, this));
}

void ZatScheduleTool::DetachEvents()
{
    utMaplet0 f(&ZatScheduleTool::_cbFilled, this), i(&ZatScheduleTool::_cbInvalidate, this),
        r(&ZatScheduleTool::_cbRunStatusChanged, this);
    token_->evFilled.detach(&f);
    token_->evInvalidate.detach(&i);
    GERunStatusChanged_.detach(&r);
}

void ZatScheduleTool::_cbFilled(void *r) { static_cast<ZatScheduleTool *>(r)->cbFilled(); }
void ZatScheduleTool::_cbInvalidate(void *r) { static_cast<ZatScheduleTool *>(r)->cbInvalidate(); }
void ZatScheduleTool::_cbRunStatusChanged(void *r) { static_cast<ZatScheduleTool *>(r)->cbRunStatusChanged(); }

std::string ZatScheduleTool::Format(int start, int stop, double value)
{
    return kitFormat("%d-%d: ", start, stop) + idcFieldText(value);
}

bool ZatScheduleTool::marksShown() const { return marks_[0] && marks_[0]->isVisible(); }

void ZatScheduleTool::FillFromToken()
{
    const bool dirty = token_->isDirty() != 0;
    for (zWindow *m : marks_)
        if (m)
            dirty ? m->show() : m->hide();
    list_->clear();
    list_->hide();
    const int n = token_->nPoints;
    if (n > 0) {
        int start = 0;
        double v = token_->at(0);
        for (int i = 1; i < n; ++i) {
            if (token_->at(unsigned(i)) != v) {
                list_->add(Format(start, i - 1, v).c_str());
                start = i;
                v = token_->at(unsigned(i));
            }
        }
        list_->add(Format(start, n - 1, v).c_str());
    }
    list_->show();
    title_->text(token_->getGraphTitle().c_str());
    legend_->text(token_->legends.empty() ? "" : token_->legends[0].c_str());
}

// A field holding a whole day of the season (0 is Jan 1, 59 Feb 29, 365
// Dec 31) shows its date; anything else shows none.
void ZatScheduleTool::showDates()
{
    for (auto [field, date] : {std::pair{start_, startDate_}, std::pair{stop_, stopDate_}}) {
        long day = -1;
        std::string text;
        if (idcReadWhole(field->text().c_str(), &day) && day >= 0 && day <= 365)
            formatDate(int(day), &text);
        date->text(text.c_str());
    }
}

void ZatScheduleTool::cbRunStatusChanged()
{
    // The buttons that write wait for any run's end. "<<==" with its three
    // fields edits the series, kept through a scenario run but dropped at a
    // Monte Carlo run's end: off only during one. The period list only
    // fills the fields.
    const bool on = !runActive(), edits = !runEndDropsEdits();
    for (zWindow *b : {ok_, apply_, applyAll_})
        b->enable(on);
    for (zWindow *b : {static_cast<zWindow *>(start_), static_cast<zWindow *>(stop_), static_cast<zWindow *>(value_)})
        b->enable(edits);
    if (zWindow *set = control(609))
        set->enable(edits);
}

bool ZatScheduleTool::takeTyped()
{
    return unset_.take([this] { return setRange(); });
}

bool ZatScheduleTool::setRange()
{
    // The fields keep what was typed for after the run.
    if (zatEditRefused(this, "Schedule Tool"))
        return false;
    // Each field is read whole, as the data file reads a number: "abc",
    // "12 days" or "0x10" is refused rather than read as 0, 12 or 16.
    long startDay = 0, stopDay = 0;
    double value = 0;
    const bool startRead = idcReadWhole(start_->text().c_str(), &startDay),
               stopRead = idcReadWhole(stop_->text().c_str(), &stopDay);
    const bool valueRead = idcReadNumber(value_->text().c_str(), &value);
    const int start = int(std::clamp(startDay, -1L, long(token_->nPoints)));
    const int stop = int(std::clamp(stopDay, -1L, long(token_->nPoints)));
    const char *refusal = nullptr;
    // The reader's range alone decides a side it closes (a temperature
    // down to -5 is taken in a series drawn from 0 up); the series' sign
    // holds only where the reader leaves that side open, and bounds the
    // range the refusal names there.
    const idcBound &bound = token_->bound;
    idcBound taken = bound;
    if (token_->yScaleMode == 0 && !bound.closedBelow())
        taken.lo = std::max(taken.lo, 0.0);
    if (token_->yScaleMode == 1 && !bound.closedAbove())
        taken.hi = std::min(taken.hi, 0.0);
    const std::string outside = taken.refusal(value);
    if (!valueRead)
        refusal = "Value must be a number";
    else if (!startRead)
        refusal = "Start must be a whole number";
    else if (!stopRead)
        refusal = "Stop must be a whole number";
    else if (value < 0 && token_->yScaleMode == 0 && !bound.closedBelow())
        refusal = "Value must be non-negative";
    else if (value > 0 && token_->yScaleMode == 1 && !bound.closedAbove())
        refusal = "Value must be non-positive";
    else if (!outside.empty())
        refusal = outside.c_str(); // the data file could not take it back
    else if (start < 0)
        refusal = "Start must be non-negative";
    else if (stop < 0)
        refusal = "Stop must be non-negative";
    else if (start >= token_->nPoints)
        refusal = "Start is beyond end of graph";
    else if (stop >= token_->nPoints)
        refusal = "Stop is beyond end of graph";
    else if (stop < start)
        refusal = "Start cannot be after Stop";
    if (refusal) {
        zMessage(this, refusal, "Schedule Tool", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // A value taken lies within the range as a float; held within it.
    value = taken.clamp(value);
    for (int d = start; d <= stop && d < int(token_->values.size()); ++d)
        token_->values[size_t(d)] = value;
    token_->SetData();
    sayHeld(start, stop, value);
    // Scroll the changed period into view and choose it.
    for (int i = 1; i < list_->count(); ++i) {
        if (std::atoi(list_->item(i).c_str()) >= start) {
            int further = i + 8 < list_->count() ? i + 8 : list_->count() - 1;
            list_->selection(further);
            list_->selection(i);
            break;
        }
    }
    unset_.noteShown();
    return true;
}

void ZatScheduleTool::sayHeld(int start, int stop, double value)
{
    std::vector<int> set, other;
    double lo = 0, hi = 0;
    for (int d = start; d <= stop && d < token_->nPoints; ++d) {
        const double held = idcHeldValue(token_->at(unsigned(d)));
        if (held == idcHeldValue(value)) {
            set.push_back(d);
            continue;
        }
        lo = other.empty() ? held : std::min(lo, held);
        hi = other.empty() ? held : std::max(hi, held);
        other.push_back(d);
    }
    if (other.empty())
        return;
    std::string said = idcFieldText(value) + " could not be set on " + daysText(other) +
                       (other.size() == 1 ? ", which holds " : ", which hold ") + idcFieldText(lo) +
                       (hi > lo ? " to " + idcFieldText(hi) : std::string()) +
                       (set.empty() ? "." : "; it was set on " + daysText(set) + ".");
    zMessage(this, said.c_str(), "Schedule Tool", MB_OK | MB_ICONINFORMATION);
}

int ZatScheduleTool::command(zCommandEvt *e)
{
    // The buttons that take what the tool holds (OK, Apply, Apply All)
    // set what was typed and not set first, here; refused, the tool stays
    // open with its box said and nothing is applied.
    const int id = e->cmd();
    if ((id == 707 || id == 708 || id == 710) && !takeTyped())
        return 1;
    switch (id) {
    case 602: {
        if (e->notifyCode != CN_SELCHANGE && e->notifyCode != CN_DBLCLK)
            return 1;
        int sel = list_->selection();
        if (sel < 0)
            return 1;
        std::string t = list_->item(sel);
        size_t dash = t.find('-');
        size_t colon = t.find(':');
        size_t blank = t.find(' ');
        start_->text(t.substr(0, dash).c_str());
        if (dash != std::string::npos && colon != std::string::npos && colon > dash)
            stop_->text(t.substr(dash + 1, colon - dash - 1).c_str());
        if (blank != std::string::npos)
            value_->text(t.substr(blank + 1).c_str());
        showDates();
        unset_.noteShown();
        return 1;
    }
    case 603:
    case 604:
    case 605:
        if (e->notifyCode != CN_CHANGE)
            return 0;
        unset_.typing();
        showDates();
        return 1;
    case 609: setRange(); return 1;
    case 706:
        token_->Reset();
        destroy();
        return 1;
    case 707: token_->Apply(); return 1;
    case 708: token_->ApplyAll(); return 1;
    case 710: destroy(); return 1;
    case 712: token_->Reset(); return 1;
    case 713: token_->ResetAll(); return 1;
    case 730:
        zatHelp(95);
        return 1;
    default: return 0;
    }
}

int ZatScheduleTool::kill() { return 1; }
