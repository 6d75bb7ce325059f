// The value slider and its value dialog.
#include "dialogs/value_slider.h"

#include "app/idc_bounds.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "kit/modal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zatSlider {

// Finds the step by scaling a start of 1 by tens. Example: min 0, max 50 gives span 50; 50/1 is
// not above 1000, but 50/1 is at most 100, so the step becomes 0.1, and 50/0.1 = 500 ends the
// loop.
double stepFor(double min, double max)
{
    double step = 1.0;
    const double span = max - min;
    // The negated test also catches a NaN span. An infinite span would never leave the loops, so
    // it returns 1 as well.
    if (!(span > 0.0) || !std::isfinite(span))
        return step;
    while (span / step > 1000.0) step *= 10.0;
    while (span / step <= 100.0) step /= 10.0;
    return step;
}

double stepFrom(double value, double step, int steps, double min, double max)
{
    double v = value;
    if (step > 0.0 && std::isfinite(value))
        v = step * std::trunc((value + step / 2.0) / step);
    v += steps * step;
    // Clamping comes after the move, so a step past either end stops at that end.
    if (v > max) v = max;
    if (v < min) v = min;
    return v;
}

int barLength(double value, double min, double max, int avail)
{
    if (avail <= 0)
        return 0;
    const double span = max - min;
    if (!(span > 0.0) || !std::isfinite(span) || !std::isfinite(value))
        return 0;
    double f = (value - min) / span;
    // A value at or below min gives no bar. Example: barLength(5, 0, 10, 200) is f = 0.5, so 100
    // pixels.
    if (!(f > 0.0))
        return 0;
    if (f > 1.0)
        f = 1.0;
    return static_cast<int>(avail * f);
}

double valueAt(int a, int avail, double min, double max)
{
    if (avail <= 0)
        return min;
    if (a > avail) a = avail;
    if (a < 0) a = 0;
    // Linear map after clamping the pixel offset. Example: valueAt(50, 200, 0, 10) = 0 + 0.25 * 10
    // = 2.5.
    return min + (static_cast<double>(a) / avail) * (max - min);
}

std::string printValue(double v, int p)
{
    const std::string large = kitFormat("%%.%df", p), small = kitFormat("%%.%df", p + 1),
                      tiny = kitFormat("%%.%de", p);
    const double a = std::fabs(v);
    // Precision 2 builds "%.2f", "%.3f" and "%.2e". So 0.005 prints "5.00e-03", 0.5 prints "0.500"
    // and 12.5 prints "12.50". Zero falls to the middle format.
    if (a > 0.0 && a < 0.01)
        return kitFormat(tiny.c_str(), v);
    if (a < 1.0)
        return kitFormat(small.c_str(), v);
    return kitFormat(large.c_str(), v);
}

bool parseNumber(const char *text, double *v) { return idcReadNumber(text, v); }

} // namespace zatSlider

// ---- slider ---------------------------------------------------------------------------

ZatTrelkSlider::ZatTrelkSlider(zWindow *parent, zSizer *sizer, unsigned long style, const char *, int id)
    : zPaneControl(parent, sizer, id, style | WS_TABSTOP)
{
    consCommon();
}

ZatTrelkSlider::ZatTrelkSlider(zWindow *parent, int id) : zPaneControl(parent, nullptr, id, WS_TABSTOP)
{
    consCommon();
}

void ZatTrelkSlider::consCommon()
{
    fmtLarge_ = kitFormat("%%.%df", precision_);
    fmtSmall_ = kitFormat("%%.%df", precision_ + 1);
    fmtTiny_ = kitFormat("%%.%de", precision_);
    // Fills text_ so that the first draw and barSpace measure a value text.
    printValue(value_);
    kitTabFocus(this);
}

ZatTrelkSlider::~ZatTrelkSlider()
{
    // The pointer is cleared before the delete, so the dialog's destructor sees it no longer
    // registered and does not call back into the slider.
    ZatSliderVal *d = valDialog_;
    valDialog_ = nullptr;
    delete d;
}

void ZatTrelkSlider::setRange(double min, double max)
{
    min_ = min;
    max_ = max;
    // Only the keyboard step follows the new range; value_ is kept as it is and redrawn.
    step_ = zatSlider::stepFor(min, max);
    invalidate();
}

void ZatTrelkSlider::setSliderValue(double v)
{
    // busy_ is set while evChanged listeners run, so a listener that sets the slider again is
    // ignored rather than re-entering.
    if (busy_)
        return;
    // The negated range test also refuses NaN.
    if (!(v >= min_ && v <= max_) || v == value_)
        return;
    busy_ = 1;
    // The value and its text are updated before the notification, so listeners that read value()
    // or valueText() see the new value.
    value_ = v;
    printValue(v);
    evChanged.notify(v, id());
    busy_ = 0;
    invalidate();
}

void ZatTrelkSlider::setSliderValueNN(double v)
{
    if (!(v >= min_ && v <= max_) || v == value_)
        return;
    value_ = v;
    printValue(v);
    invalidate();
}

void ZatTrelkSlider::showModelValue(double v)
{
    if (std::isnan(v))
        v = min_;
    if (v > max_) v = max_;
    if (v < min_) v = min_;
    if (v == value_)
        return;
    value_ = v;
    printValue(v);
    invalidate();
}

const std::string &ZatTrelkSlider::printValue(double v)
{
    text_ = zatSlider::printValue(v, precision_);
    return text_;
}

void ZatTrelkSlider::setColor(int code)
{
    color_ = code;
    static const zColor colors[] = {zColor(255, 0, 0), zColor(0, 255, 0), zColor(0, 0, 255), zColor(0, 0, 0)};
    if (code >= 0 && code < 4) {
        setBackground(colors[code]);
        invalidate();
    }
}

int ZatTrelkSlider::barSpace()
{
    zDisplay *d = canvas();
    d->lock();
    zFont old = d->font(zFont("Arial", 10));
    int w = d->getTextDim(text_.c_str()).width;
    d->font(old);
    d->unlock();
    // The same width that draw passes to barLength: client right edge less the text width and 6
    // pixels of margin.
    return getClientRect().right - w - 6;
}

void ZatTrelkSlider::setSliderValue(const zPoint &p)
{
    if (busy_)
        return;
    int W = barSpace();
    if (W <= 0)
        return;
    // The bar starts 2 pixels in from the left edge, so the pointer offset is taken from there.
    setSliderValue(zatSlider::valueAt(p.x - 2, W, min_, max_));
}

int ZatTrelkSlider::draw(zDrawEvt *)
{
    zDisplay *d = canvas();
    d->lock();
    zRect r = getClientRect();
    zFont oldFont = d->font(zFont("Arial", 10));
    const zDimension dim = d->getTextDim(text_.c_str());
    const int w = dim.width;
    if (focus_) {
        zPen op = d->pen(zPen(zColors::black, 1, PenDot));
        zBrush ob = d->brush(zBrush(zColors::white, BrushNull));
        d->rectangle(zRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
        d->pen(op);
        d->brush(ob);
    }
    // A slider that takes no edit (a Monte Carlo run works) is drawn greyed.
    const bool on = isEnabled();
    const zColor ink = on ? zColors::black : zColor(128, 128, 128);
    int L = zatSlider::barLength(value_, min_, max_, r.right - w - 6);
    if (L > 0) {
        zPen op = d->pen(zPen(ink, 1));
        zBrush ob = d->brush(zBrush(on ? zColors::red : zColor(200, 200, 200)));
        // The bar spans from left + 2 to L + 2, matching the offset that setSliderValue(zPoint)
        // subtracts.
        d->rectangle(zRect(r.left + 2, r.top + 3, L + 2, r.bottom - 3));
        d->pen(op);
        d->brush(ob);
    }
    d->setTextColor(ink);
    d->setBackOpaque(false);
    // The number sits in the middle of the bar's height.
    d->text(L + 4, r.top + std::max(3, (r.height() - dim.height) / 2), text_.c_str());
    zPen op = d->pen(zPen(ink, 1));
    zBrush ob = d->brush(zBrush(zColors::black, BrushNull));
    d->rectangle(r);
    d->pen(op);
    d->brush(ob);
    d->font(oldFont);
    d->unlock();
    return 1;
}

int ZatTrelkSlider::size(zSizeEvt *)
{
    invalidate();
    return 1;
}

int ZatTrelkSlider::mouseButtonDown(zMouseClickEvt *e)
{
    setFocus();
    if (e->lbutton()) {
        // Capturing keeps drags outside the control moving the value; mouseButtonUp releases the
        // capture.
        captureMouse();
        setSliderValue(e->pos);
    } else {
        // Any press other than the left button opens the value dialog.
        openValueDialog();
    }
    return 1;
}

int ZatTrelkSlider::mouseMove(zMouseMoveEvt *e)
{
    if (e->isButtonDown(MK_LBUTTON))
        setSliderValue(e->pos);
    return 1;
}

int ZatTrelkSlider::mouseButtonUp(zMouseClickEvt *e)
{
    if (e->lbutton()) {
        releaseMouse();
        setSliderValue(e->pos);
    }
    return 1;
}

void ZatTrelkSlider::openValueDialog()
{
    // At most one dialog per slider; a second request re-shows the open one.
    if (valDialog_)
        valDialog_->show();
    else
        valDialog_ = new ZatSliderVal(this);
}

int ZatTrelkSlider::focus(zFocusEvt *e)
{
    focus_ = e->gainFocus ? 1 : 0;
    invalidate();
    return 1;
}

int ZatTrelkSlider::ch(zKeyEvt *e) { return doKeyboard(e->key); }

// Left and Up step down, Right and Down step up.
int ZatTrelkSlider::doKeyboard(int key)
{
    int dir = 0;
    if (key == KEY_LEFT || key == KEY_UP)
        dir = -1;
    else if (key == KEY_RIGHT || key == KEY_DOWN)
        dir = 1;
    else
        return 0;
    // Example: step 0.01 at value 0.237, Right gives 0.24 + 0.01 = 0.25. The result goes through
    // the announced setter, so listeners hear it.
    setSliderValue(zatSlider::stepFrom(value_, step_, dir, min_, max_));
    return 1;
}

// ---- value dialog ------------------------------------------------------------------------

ZatSliderVal::ZatSliderVal(ZatTrelkSlider *slider) : zDialogFrame(slider, zResId(815)), slider_(slider)
{
    setIcon(818);
    // A control that is missing or of another type leaves the pointer null; every use below checks
    // for that.
    edit_ = dynamic_cast<zEditLine *>(control(816));
    range_ = dynamic_cast<zStaticText *>(control(817));
    // Kept so that accept can tell whether the user changed the field.
    shown_ = idcFieldText(slider->value());
    if (edit_)
        edit_->text(shown_.c_str());
    if (range_)
        range_->text(idcRangeText(slider->minimum(), slider->maximum()).c_str());
    show();
}

ZatSliderVal::~ZatSliderVal()
{
    // The slider's pointer is cleared only if it still names this dialog.
    if (slider_ && slider_->valueDialog() == this)
        slider_->clearSliderValPtr();
}

bool ZatSliderVal::take() { return accept(false); }

bool ZatSliderVal::accept(bool untouchedToo)
{
    // After the dialog has closed once, further OKs report success without acting again.
    if (done_)
        return true;
    std::string t = edit_ ? edit_->text() : std::string();
    if (untouchedToo || t != shown_) {
        double v = 0;
        if (!zatSlider::parseNumber(t.c_str(), &v)) {
            zMessage(this, kitFormat("\"%s\" is not a number.", t.c_str()).c_str(), "Slider Value",
                     MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        // A value outside the slider's range is refused; the box stays
        // open with the typed text to correct. The range is compared as
        // the model's floats are, so a value taken may lie a float's
        // rounding beyond an end: it is set at that end.
        const idcBound range{slider_->minimum(), slider_->maximum()};
        if (!range.holds(v)) {
            zMessage(this, idcOutsideRange(v, range.lo, range.hi).c_str(), "Slider Value",
                     MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        slider_->setSliderValue(range.clamp(v));
    }
    // The slider's pointer is dropped before destroy, so a later right click creates a new dialog
    // instead of showing this one.
    done_ = 1;
    slider_->clearSliderValPtr();
    destroy();
    return true;
}

int ZatSliderVal::command(zCommandEvt *e)
{
    if (done_)
        return 1;
    switch (e->id) {
    // Command 1 sets the field's value even when untouched; command 2 closes without setting
    // anything.
    case 1:
        accept(true);
        return 1;
    case 2:
        done_ = 1;
        slider_->clearSliderValPtr();
        destroy();
        return 1;
    default:
        return 0;
    }
}

void zatRegisterSliderType()
{
    // Each layout record builds a slider placed at the record's pixel rectangle, carrying the
    // record's style, text and id.
    zControlType::registerType("ZatTrelkSlider", [](zWindow *dialog, const kitControlRecord &rec, const zRect &px) {
        auto *s = new ZatTrelkSlider(dialog, new zFrameSizer(px.left, px.top, px.width(), px.height()), rec.style,
                                     rec.text ? rec.text : "", rec.id);
        s->show();
        return static_cast<zWindow *>(s);
    });
}
