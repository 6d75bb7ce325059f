// Controls for typing numbers and text: an edit line that calls back on
// Return, and edit sliders (a label, a scroll bar and an edit field over a
// numeric range) that keep the three consistent, clamp typed values into
// the range and announce every user change as (value, id) or, in delta
// mode, (change, id). ZatImplicitScroller couples an existing scroll bar
// and edit line over a double range the same way.
#pragma once

#include "app/events.h"
#include "kit/controls.h"

#include <string>

// Pure position rules of the edit sliders, shared with the tests. lo and
// hi are the scroll bar's range. Fractions are computed in double; an
// empty range or a value that is not a number never becomes an int.
namespace zatEditSlider {
int posOf(double v, double min, double max, int lo, int hi);
double doubleAt(int pos, double min, double max, int lo, int hi);
long longAt(int pos, long min, long max, int lo, int hi);
}

class ZatEditLine : public zEditLine {
public:
    using callback_t = void (*)(void *receiver);
    // Bound to the edit control `id` of a dialog layout.
    ZatEditLine(zWindow *parent, int id, std::string *storage = nullptr, unsigned long style = 0);
    // Made in code.
    ZatEditLine(zWindow *parent, zSizer *sizer, unsigned long style, const char *text, int id);
    void setCallback(void *receiver, callback_t fn);
    // Return (line feed or carriage return) calls the callback when both
    // receiver and function are set; other keys go on as usual.
    int ch(zKeyEvt *e) override;

private:
    void wire();
    void *receiver_ = nullptr;
    callback_t fn_ = nullptr;
};

// A whole-number field the user left (focus lost or Return), as the tools
// with rows of slider and edit field read it. The text, blanks around it
// allowed, is read as the data file reads a whole number (idcReadWhole:
// a sign and digits) into *v: true. Any other text is
// refused: the field shows `inForce` again, so it never keeps a text that is
// not in force, `why` gets the reason ("\"abc\" is not a whole number.")
// and false is returned. The caller shows the reason once its own state is
// settled.
bool zatReadWholeField(zEditLine *field, long inForce, long *v, std::string *why);

class ZatImConScroller;

// Common part of the two edit sliders: label 25 % at the left, edit field
// 28 % at the right, scroll bar in between.
class ZatEditSliderBase : public zPane {
public:
    ~ZatEditSliderBase() override;
    void setText(const char *label);
    virtual void cbEditLineChanged() = 0;
    virtual void cbScrollBarChanged(const int pos) = 0;
    void enableAll(bool on);
    int kind() const { return kind_; }
    int deltaMode() const { return delta_; }
    void setDeltaMode(int on) { delta_ = on; }
    zScrollBarCtrl *scrollBar() const { return bar_; }
    ZatImConScroller *scroller() const { return scroller_; }
    zEditLine *editField() const { return edit_; }
    zStaticText *label() const { return label_; }
    int command(zCommandEvt *e) override;

protected:
    ZatEditSliderBase(zWindow *parent, zSizer *sizer, const char *label, int id, const char *format, long steps,
                      int kind);
    static void _cbScroll(void *receiver, const int pos);
    zScrollBarCtrl *bar_ = nullptr;
    ZatImConScroller *scroller_ = nullptr;
    zStaticText *label_ = nullptr;
    std::string format_;
    zEditLine *edit_ = nullptr;
    int id_;
    int busy_ = 0;
    int delta_ = 0;
    int kind_;
    long steps_;
};

class ZatEditSliderDouble : public ZatEditSliderBase {
public:
    enum { kindDouble = 5050 };
    ZatEditSliderDouble(zWindow *parent, zSizer *sizer, const char *label, int id, double min, double max,
                        const char *format, long steps);
    void setValue(double v);
    void setRange(double min, double max);
    int getPos(double v) const;
    double getDoubleValue(int pos) const;
    double value() const { return value_; }
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    void cbEditLineChanged() override;
    void cbScrollBarChanged(const int pos) override;
    utImplicit2<const double, const int> evChanged;

private:
    void writeField();
    double min_, max_, value_ = 0;
};

class ZatEditSliderLong : public ZatEditSliderBase {
public:
    enum { kindLong = 5100 };
    ZatEditSliderLong(zWindow *parent, zSizer *sizer, const char *label, int id, long min, long max,
                      const char *format);
    void setValue(long v);
    void setRange(long min, long max);
    int getPos(long v) const;
    long getLongValue(int pos) const;
    long value() const { return value_; }
    void cbEditLineChanged() override;
    void cbScrollBarChanged(const int pos) override;
    utImplicit2<const long, const int> evChanged;

private:
    void writeField();
    long min_, max_, value_ = 0;
};

// The scroller of an edit slider's bar: settled positions are announced,
// positions while the thumb is dragged only with live tracking.
class ZatImConScroller : public zControlScroller {
public:
    explicit ZatImConScroller(zScrollBarCtrl *bar) : zControlScroller(bar) {}
    int horzThumbPos() override;
    int horzThumbTrack() override;
    int liveTracking = 0;
    utImplicit1<const int> evPosition;

private:
    int busy_ = 0;
};

// Couples an existing scroll bar and edit line over [min, max] in `steps`
// positions; announces (value, bar id) or, in delta mode, (change, bar id).
class ZatImplicitScroller : public zControlScroller {
public:
    ZatImplicitScroller(zScrollBarCtrl *bar, zEditLine *edit, double min, double max, int steps);
    ~ZatImplicitScroller() override;
    int horzThumbPos() override;
    int horzThumbTrack() override { return 0; }
    // Moves the bar to v (clamped) and announces it like a user's change.
    void setSliderPosition(const double v);
    double value() const { return value_; }
    int deltaMode = 0;
    utImplicit2<const double, const int> evChanged;

private:
    void announce();
    zScrollBarCtrl *bar_;
    zEditLine *edit_;
    double value_ = 0, newValue_ = 0, change_ = 0, fraction_ = 0, max_, min_;
    int steps_;
    int busy_ = 0;
};
