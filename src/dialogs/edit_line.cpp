// Edit line with a Return callback, the double and long edit sliders and
// the implicit scroller.
#include "dialogs/edit_line.h"

#include "app/idc_bounds.h"
#include "dialogs/layout_controls.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"

#include <cmath>
#include <cstdio>

namespace zatEditSlider {

// Maps a value onto the bar's range [lo, hi] by its fraction of [min, max], truncated toward lo.
// For example, v 2.5 in [0, 10] with lo 0 and hi 100 gives f 0.25 and position 25.
int posOf(double v, double min, double max, int lo, int hi)
{
    // A NaN or infinite value goes to lo before the comparisons below, which would all be false
    // for NaN.
    if (!std::isfinite(v))
        return lo;
    // Values at or beyond either end return that end directly, so the fraction below lies strictly
    // between 0 and 1.
    if (v >= max)
        return hi;
    if (v <= min)
        return lo;
    const double span = max - min;
    // An empty, reversed or non-finite range cannot give a fraction, so lo is returned instead of
    // dividing.
    if (!(span > 0.0) || !std::isfinite(span))
        return lo;
    double f = (v - min) / span; // in (0, 1) here
    return lo + static_cast<int>(std::trunc(f * (hi - lo)));
}

// Inverse of posOf: pos 25 on a bar 0..100 over [0, 10] gives 0 + 25 / 100 * 10 = 2.5. Positions
// outside [lo, hi] are not clamped.
double doubleAt(int pos, double min, double max, int lo, int hi)
{
    // A single-position bar would divide by zero, so it maps to min.
    if (hi == lo)
        return min;
    return min + (static_cast<double>(pos) - lo) / (static_cast<double>(hi) - lo) * (max - min);
}

// The same rule for whole numbers. The span is taken in double so that max - min is not computed
// in long, and the product is truncated toward zero. For example, pos 5000 of 0..10000 over [0, 7]
// gives 3.5, hence 3.
long longAt(int pos, long min, long max, int lo, int hi)
{
    if (hi == lo)
        return min;
    double f = (static_cast<double>(pos) - lo) / (static_cast<double>(hi) - lo);
    return min + static_cast<long>(std::trunc(f * (static_cast<double>(max) - static_cast<double>(min))));
}

} // namespace zatEditSlider

// ---- edit line ------------------------------------------------------------------------

ZatEditLine::ZatEditLine(zWindow *parent, int id, std::string *storage, unsigned long) : zEditLine(parent, id)
{
    // The initial text is taken from storage only when one is given.
    if (storage)
        text(storage->c_str());
    // Return can arrive as a CN_RETURN notification as well as a key through ch, so both paths
    // call the same receiver and function.
    wire();
}

ZatEditLine::ZatEditLine(zWindow *parent, zSizer *sizer, unsigned long style, const char *text, int id)
    : zEditLine(parent, sizer, style, text, id)
{
    wire();
}

void ZatEditLine::wire()
{
    setNotify([this](zControl *, int code) {
        // Nothing happens until setCallback has supplied both a receiver and a function.
        if (code == CN_RETURN && receiver_ && fn_)
            fn_(receiver_);
    });
}

// Passing null for either argument turns the Return callback off in both wire and ch.
void ZatEditLine::setCallback(void *receiver, callback_t fn)
{
    receiver_ = receiver;
    fn_ = fn;
}

int ZatEditLine::ch(zKeyEvt *e)
{
    // Only the low byte is compared, so any key code whose low byte is a line feed or carriage
    // return counts as Return too.
    int low = e->key & 0xff;
    if (receiver_ && fn_ && (e->key == KEY_RETURN || low == 0x0a || low == 0x0d)) {
        fn_(receiver_);
        // Returning 1 consumes the key, so the base edit line never sees this Return.
        return 1;
    }
    // Other keys, and Return while no callback is set, go on to the base edit line.
    return zEditLine::ch(e);
}

bool zatReadWholeField(zEditLine *field, long inForce, long *v, std::string *why)
{
    // The typed text is kept here because the field is rewritten below on failure.
    const std::string typed = field->text();
    if (idcReadWhole(typed.c_str(), v))
        return true;
    *why = kitFormat("\"%s\" is not a whole number.", typed.c_str());
    // The value in force goes back into both the field and *v, so on false the caller still holds
    // a valid number.
    field->text(kitFormat("%ld", inForce).c_str());
    *v = inForce;
    return false;
}

// ---- edit sliders -------------------------------------------------------------------------

ZatEditSliderBase::ZatEditSliderBase(zWindow *parent, zSizer *sizer, const char *label, int id,
                                     const char *format, long steps, int kind)
    : zPane(parent, sizer), id_(id), kind_(kind), steps_(steps)
{
    setBackground(kitDialogBackground());
    setId(id);
    // Label 25 % at the left, edit field 28 % at the right, the bar between.
    label_ = new zStaticText(this, new ZatFnSizer([](const zRect &c) {
        return zRect(c.left, c.top, c.left + c.width() * 25 / 100, c.bottom);
    }), SS_CENTER, label ? label : "", id);
    bar_ = new zScrollBarCtrl(this, new ZatFnSizer([](const zRect &c) {
        return zRect(c.left + c.width() * 25 / 100, c.top, c.right - c.width() * 28 / 100, c.bottom);
    }), SBS_HORZ, id);
    edit_ = new zEditLine(this, new ZatFnSizer([](const zRect &c) {
        return zRect(c.right - c.width() * 28 / 100, c.top, c.right, c.bottom);
    }), WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, "", id);
    // With no format, writeField falls back to %lf or %ld.
    if (format)
        format_ = format;
    // The bar has steps + 1 positions starting at 0. A zero or negative steps gives a bar of 0..0,
    // where doubleAt and longAt return min.
    bar_->setRange(0, static_cast<int>(steps > 0 ? steps : 0));
    bar_->setPos(0);
    // The slider owns this scroller. Its position events come back through _cbScroll with this
    // slider as the receiver.
    scroller_ = new ZatImConScroller(bar_);
    bar_->setScroller(scroller_);
    scroller_->evPosition.attach(new utMaplet1<const int>(&ZatEditSliderBase::_cbScroll, this));
    label_->show();
    bar_->show();
    edit_->show();
    show();
}

ZatEditSliderBase::~ZatEditSliderBase()
{
    // The scroller is detached from the bar before it is deleted, so the bar is not left holding a
    // freed scroller.
    if (bar_)
        bar_->setScroller(nullptr);
    delete scroller_;
    delete label_;
    delete bar_;
    delete edit_;
}

void ZatEditSliderBase::_cbScroll(void *receiver, const int pos)
{
    // Static trampoline: the receiver arrives as void* and is cast back to the slider that
    // attached it.
    static_cast<ZatEditSliderBase *>(receiver)->cbScrollBarChanged(pos);
}

int ZatEditSliderBase::command(zCommandEvt *e)
{
    // Only text changes of the slider's own edit field are handled; every other command returns 0.
    if (e->control == edit_ && e->notifyCode == CN_CHANGE) {
        cbEditLineChanged();
        return 1;
    }
    return 0;
}

void ZatEditSliderBase::setText(const char *label)
{
    // A label change is ignored while a value change is being processed.
    if (!busy_ && label_)
        label_->text(label ? label : "");
}

void ZatEditSliderBase::enableAll(bool on)
{
    bar_->enable(on);
    label_->enable(on);
    edit_->enable(on);
}

ZatEditSliderDouble::ZatEditSliderDouble(zWindow *parent, zSizer *sizer, const char *label, int id, double min,
                                         double max, const char *format, long steps)
    : ZatEditSliderBase(parent, sizer, label, id, format, steps, kindDouble), min_(min), max_(max)
{
    writeField();
}

void ZatEditSliderDouble::writeField()
{
    // An empty format falls back to %lf; any given format must take one double.
    edit_->text(kitFormat(format_.empty() ? "%lf" : format_.c_str(), value_).c_str());
}

void ZatEditSliderDouble::setValue(double v)
{
    // setValue moves the bar and rewrites the field but never notifies evChanged. It is ignored
    // while a change callback runs.
    if (busy_)
        return;
    value_ = v;
    bar_->setPos(getPos(v));
    writeField();
    invalidate();
}

void ZatEditSliderDouble::setRange(double min, double max)
{
    min_ = min;
    max_ = max;
    // After a range change the bar always gets positions 0..10000, whatever steps the constructor
    // received. value_ is not clamped into the new range here.
    bar_->setRange(0, 10000);
}

// The bar's current range supplies lo and hi.
int ZatEditSliderDouble::getPos(double v) const { return zatEditSlider::posOf(v, min_, max_, bar_->minPos(), bar_->maxPos()); }

double ZatEditSliderDouble::getDoubleValue(int pos) const
{
    return zatEditSlider::doubleAt(pos, min_, max_, bar_->minPos(), bar_->maxPos());
}

void ZatEditSliderDouble::cbEditLineChanged()
{
    // While busy_ is set, any callback reached through writeField or setPos returns at once, so
    // each user change is announced once.
    if (busy_)
        return;
    busy_ = 1;
    double old = value_, v = 0;
    std::string t = edit_->text();
    // Read as the data file reads a number; other text leaves the value.
    if (idcReadNumber(t.c_str(), &v))
        value_ = v;
    // Out-of-range values are pinned and the field is rewritten. In [0, 10], typing 12 gives 10
    // and the field shows 10. Text that is not a number keeps the old value but is still
    // announced.
    if (value_ > max_ || value_ < min_) {
        value_ = value_ > max_ ? max_ : min_;
        writeField();
    }
    // In delta mode the change is sent (old 4, new 10 sends 6); otherwise the new value is sent.
    evChanged.notify(delta_ ? value_ - old : value_, id_);
    // The bar follows the settled value last.
    bar_->setPos(getPos(value_));
    busy_ = 0;
}

void ZatEditSliderDouble::cbScrollBarChanged(const int pos)
{
    if (busy_)
        return;
    busy_ = 1;
    double old = value_;
    // The bar is already at pos, so only the value and the field are updated from it.
    value_ = getDoubleValue(pos);
    writeField();
    evChanged.notify(delta_ ? value_ - old : value_, id_);
    busy_ = 0;
}

// The bar's range is max - min, so each position is one whole step. For example, [3, 10] gives
// 0..7, and position 4 reads as 3 + 4 = 7.
ZatEditSliderLong::ZatEditSliderLong(zWindow *parent, zSizer *sizer, const char *label, int id, long min, long max,
                                     const char *format)
    : ZatEditSliderBase(parent, sizer, label, id, format, max - min, kindLong), min_(min), max_(max)
{
    writeField();
}

void ZatEditSliderLong::writeField()
{
    // An empty format falls back to %ld; any given format must take one long.
    edit_->text(kitFormat(format_.empty() ? "%ld" : format_.c_str(), value_).c_str());
}

void ZatEditSliderLong::setValue(long v)
{
    if (busy_)
        return;
    value_ = v;
    bar_->setPos(getPos(v));
    writeField();
    invalidate();
}

void ZatEditSliderLong::setRange(long min, long max)
{
    min_ = min;
    max_ = max;
    bar_->setRange(0, 10000);
}

int ZatEditSliderLong::getPos(long v) const
{
    // Values at or below min_ go straight to the bar's first position.
    if (v <= min_)
        return bar_->minPos();
    return zatEditSlider::posOf(static_cast<double>(v), static_cast<double>(min_), static_cast<double>(max_),
                                bar_->minPos(), bar_->maxPos());
}

long ZatEditSliderLong::getLongValue(int pos) const
{
    return zatEditSlider::longAt(pos, min_, max_, bar_->minPos(), bar_->maxPos());
}

void ZatEditSliderLong::cbEditLineChanged()
{
    if (busy_)
        return;
    busy_ = 1;
    long old = value_, v = 0;
    std::string t = edit_->text();
    // Text that is not a whole number keeps value_, and the result is still announced below.
    if (idcReadWhole(t.c_str(), &v))
        value_ = v;
    if (value_ > max_ || value_ < min_) {
        value_ = value_ > max_ ? max_ : min_;
        writeField();
    }
    evChanged.notify(delta_ ? value_ - old : value_, id_);
    bar_->setPos(getPos(value_));
    busy_ = 0;
}

void ZatEditSliderLong::cbScrollBarChanged(const int pos)
{
    if (busy_)
        return;
    busy_ = 1;
    long old = value_;
    value_ = getLongValue(pos);
    writeField();
    evChanged.notify(delta_ ? value_ - old : value_, id_);
    busy_ = 0;
}

// ---- scrollers ----------------------------------------------------------------------------

int ZatImConScroller::horzThumbPos()
{
    // Announces the bar's settled position unless an announcement is already running or no bar is
    // attached. It returns 1 in every case.
    if (busy_ || !scrollBar())
        return 1;
    busy_ = 1;
    evPosition.notify(scrollBar()->pos());
    busy_ = 0;
    return 1;
}

int ZatImConScroller::horzThumbTrack()
{
    // Positions during a drag are announced only while liveTracking is non-zero; otherwise only
    // the settled position arrives, through horzThumbPos.
    if (busy_ || !scrollBar() || !liveTracking)
        return 1;
    busy_ = 1;
    evPosition.notify(scrollBar()->pos());
    busy_ = 0;
    return 1;
}

ZatImplicitScroller::ZatImplicitScroller(zScrollBarCtrl *bar, zEditLine *edit, double min, double max, int steps)
    : zControlScroller(bar), bar_(bar), edit_(edit), max_(max), min_(min), steps_(steps)
{
    bar_->setRange(0, steps);
    bar_->setPos(0);
    // The page step is a tenth of steps by integer division: 100 gives 10, and fewer than 10 gives
    // 0.
    bar_->setPageStep(steps / 10);
    bar_->setScroller(this);
    bar_->show();
    edit_->show();
}

ZatImplicitScroller::~ZatImplicitScroller()
{
    // The scroller is detached only when the bar still points at it, so a scroller set later is
    // not cleared.
    if (bar_ && bar_->scroller() == this)
        bar_->setScroller(nullptr);
}

void ZatImplicitScroller::announce()
{
    // Sends the change in delta mode and the value otherwise, tagged with the bar's id.
    evChanged.notify(deltaMode ? change_ : value_, bar_->id());
}

int ZatImplicitScroller::horzThumbPos()
{
    if (busy_)
        return 1;
    busy_ = 1;
    // For example, steps 100, bar at 30 and range [0, 2] give fraction 0.3 and value 0.6. Zero
    // steps give min_.
    fraction_ = steps_ > 0 ? static_cast<double>(bar_->pos()) / steps_ : 0.0;
    newValue_ = min_ + (max_ - min_) * fraction_;
    edit_->text(kitFormat("%2f", newValue_).c_str());
    // change_ is measured from the last value held before value_ is replaced.
    change_ = newValue_ - value_;
    value_ = newValue_;
    announce();
    busy_ = 0;
    return 1;
}

void ZatImplicitScroller::setSliderPosition(const double v)
{
    if (busy_)
        return;
    busy_ = 1;
    double c = v;
    // A NaN or infinite input becomes min_, and the clamps keep the position within 0..steps_.
    if (!std::isfinite(c)) c = min_;
    if (c > max_) c = max_;
    if (c < min_) c = min_;
    const double span = max_ - min_;
    int pos = 0;
    if (span > 0.0 && std::isfinite(span))
        pos = static_cast<int>(std::trunc((c - min_) / span * steps_));
    bar_->setPos(pos);
    change_ = c - value_;
    value_ = c;
    // Unlike the edit sliders' setValue, this announces the move, and it does so before the field
    // text is updated.
    announce();
    edit_->text(kitFormat("%2f", c).c_str());
    bar_->invalidate();
    busy_ = 0;
}
