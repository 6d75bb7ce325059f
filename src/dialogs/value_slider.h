// The value slider of the parameter tables: a red bar whose length shows
// the value within its range, followed by the value as text. Set with the
// left button, the arrow keys, or by typing into the "Slider Value" dialog
// that a right click opens. Every change made through setSliderValue is
// announced as (new value, control id); setSliderValueNN changes silently.
#pragma once

#include "app/events.h"
#include "kit/controls.h"

#include <string>

class ZatSliderVal;

// Colour codes of setColor.
enum ZatColor { ZatRed = 0, ZatGreen = 1, ZatBlue = 2, ZatBlack = 3 };

// Pure rules of the slider, shared with its tests.
namespace zatSlider {
// The keyboard step of a range: a power of ten with (max - min) / step in
// (100, 1000]; 1 for an empty or reversed range.
double stepFor(double min, double max);
// The value rounded to the step grid, moved by `steps` steps, clamped.
double stepFrom(double value, double step, int steps, double min, double max);
// Bar length in pixels over `avail` pixels; 0 for an empty range or a
// value that is not a number; never more than avail.
int barLength(double value, double min, double max, int avail);
// The value under a pointer `a` pixels into a bar of `avail` pixels
// (a clamped into [0, avail]); min when avail is not positive.
double valueAt(int a, int avail, double min, double max);
// The value text with the three formats of precision p.
std::string printValue(double v, int precision);
// A typed value: true and v when the whole text (blanks aside) is a
// number as the data file reads one (idcReadNumber).
bool parseNumber(const char *text, double *v);
}

class ZatTrelkSlider : public zPaneControl {
public:
    enum { kindValue = 5000 };
    ZatTrelkSlider(zWindow *parent, zSizer *sizer, unsigned long style, const char *text, int id);
    ZatTrelkSlider(zWindow *parent, int id);
    ~ZatTrelkSlider() override;

    void setRange(double min, double max);
    // Announced change: ignored while busy, outside [min, max] or unchanged.
    void setSliderValue(double v);
    void setSliderValue(int v) { setSliderValue(static_cast<double>(v)); }
    // The value under a pointer position.
    void setSliderValue(const zPoint &p);
    // Silent change with the same range and change test.
    void setSliderValueNN(double v);
    // Shows a model value silently, clamped into the range (a value that
    // is not a number shows the minimum), so a refill never leaves the
    // value of another row on show.
    void showModelValue(double v);
    const std::string &printValue(double v);
    void clearSliderValPtr() { valDialog_ = nullptr; }

    double value() const { return value_; }
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    double step() const { return step_; }
    int precision() const { return precision_; }
    const std::string &valueText() const { return text_; }
    void setColor(int code);
    int getColor() const { return color_; }
    ZatSliderVal *valueDialog() const { return valDialog_; }
    // Opens the value dialog (or shows the open one) as a right click does.
    void openValueDialog();

    int size(zSizeEvt *e) override;
    int mouseMove(zMouseMoveEvt *e) override;
    int mouseButtonUp(zMouseClickEvt *e) override;
    int mouseButtonDown(zMouseClickEvt *e) override;
    int focus(zFocusEvt *e) override;
    int draw(zDrawEvt *e) override;
    int ch(zKeyEvt *e) override;

    utImplicit2<const double, const int> evChanged;

private:
    void consCommon();
    int doKeyboard(int key);
    // Bar space: the interior width less the value text and margins.
    int barSpace();

    double value_ = 0, max_ = 10, min_ = 0, step_ = 0.01;
    int precision_ = 2;
    int color_ = 0;
    std::string fmtLarge_, fmtSmall_, fmtTiny_;
    std::string text_;
    int busy_ = 0;
    int focus_ = 0;
    ZatSliderVal *valDialog_ = nullptr;
};

// The "Slider Value" dialog (layout 815): the value in edit line 816 and
// the range in text 817. OK sets a number within the range; text that is
// not a number is refused with a message and the value stays.
class ZatSliderVal : public zDialogFrame {
public:
    explicit ZatSliderVal(ZatTrelkSlider *slider);
    ~ZatSliderVal() override;
    int command(zCommandEvt *e) override;
    zEditLine *edit() const { return edit_; }
    zStaticText *rangeText() const { return range_; }
    // What its OK does, for the OK of the slider's window, which would
    // otherwise close the dialog with what was typed: the value typed set
    // on the slider (nothing when the field still shows the value it
    // opened with) and the dialog closed, true; or the text refused with a
    // box, the dialog staying open with it, false.
    bool take();

private:
    // Its own OK sets the value shown also when nothing was typed.
    bool accept(bool untouchedToo);
    ZatTrelkSlider *slider_;
    zEditLine *edit_ = nullptr;
    zStaticText *range_ = nullptr;
    std::string shown_; // the field's text as opened
    int done_ = 0;
};

// Registers the control type "ZatTrelkSlider" for dialog layouts.
void zatRegisterSliderType();
