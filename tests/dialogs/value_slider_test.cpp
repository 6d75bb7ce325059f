// The value slider: its step, rounding, bar and pointer rules over tables
// of ranges, the value text formats, keys and pointer moves on a real
// control, and the value dialog with good and bad text.
#include "dialogs/value_slider.h"

#include "kit/app.h"
#include "kit/modal.h"
#include "dialogs/shots.h"
#include "dialogs/message_box_shot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// These non-numbers check that each rule below handles NaN and infinity without converting them.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

TEST(SliderRules, StepIsAPowerOfTenWithAHundredToAThousandSteps)
{
    // stepFor picks a power of ten that gives between 100 and 1000 steps. Over 0..1 the step 0.001
    // gives 1000 steps. Over 0..1001 the step 1 would give 1001, so 10 is used. Over 0..40000 the
    // step is 100, giving 400. An empty, reversed, infinite or NaN range gives 1.
    struct Case {
        double min, max, step;
    } cases[] = {
        {0, 1, 0.001}, {0, 10, 0.01}, {0, 1000, 1}, {0, 1001, 10}, {0, 100, 0.1},
        {0, 40000, 100}, {-5, 5, 0.01}, {3, 3, 1}, {2, 1, 1}, {0, Inf, 1}, {NaN, 1, 1},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(zatSlider::stepFor(c.min, c.max), c.step) << c.min << ".." << c.max;
}

TEST(SliderRules, KeyStepRoundsToTheGridThenMovesAndClamps)
{
    // stepFrom first rounds to the step grid, then moves one step and clamps. 0.237 rounds to
    // 0.24, giving 0.25 going up and 0.23 going down. At either end the value stays.
    struct Case {
        double value, step;
        int dir;
        double min, max, expect;
    } cases[] = {
        {0.237, 0.01, 1, 0, 1, 0.25},  // rounded to 0.24, one step up
        {0.237, 0.01, -1, 0, 1, 0.23},
        {1.0, 0.01, 1, 0, 1, 1.0},     // at the maximum it stays
        {0.0, 0.01, -1, 0, 1, 0.0},
        {5.0, 1, 1, 0, 1000, 6.0},
    };
    // Compared within 1e-12 because the grid arithmetic is done in binary floating point.
    for (const Case &c : cases)
        EXPECT_NEAR(zatSlider::stepFrom(c.value, c.step, c.dir, c.min, c.max), c.expect, 1e-12) << c.value;
}

TEST(SliderRules, BarLengthAndPointerValueNeverConvertANonNumber)
{
    // barLength is the value's share of the range times avail, kept within 0..avail: 0.5 of 0..1
    // over 100 gives 50, and 2 gives the full 100. A NaN or infinite value, an empty or infinite
    // range, or an avail of zero or less gives 0.
    struct Bar {
        double value, min, max;
        int avail, length;
    } bars[] = {
        {0.5, 0, 1, 100, 50}, {1, 0, 1, 100, 100}, {0, 0, 1, 100, 0}, {2, 0, 1, 100, 100},
        {-1, 0, 1, 100, 0}, {NaN, 0, 1, 100, 0}, {Inf, 0, 1, 100, 0}, {3, 3, 3, 100, 0},
        {0.5, 0, 1, 0, 0}, {0.5, 0, 1, -20, 0}, {0.5, 0, Inf, 100, 0},
    };
    for (const Bar &b : bars)
        EXPECT_EQ(zatSlider::barLength(b.value, b.min, b.max, b.avail), b.length) << b.value << " " << b.avail;

    struct Ptr {
        // valueAt maps a pointer offset onto 0..10. 25 of 100 gives 2.5. Offsets beyond either end
        // are clamped, and an avail of 0 gives the minimum.
        int a, avail;
        double expect;
    } ptrs[] = {{-10, 100, 0.0}, {0, 100, 0.0}, {25, 100, 2.5}, {100, 100, 10.0}, {500, 100, 10.0}, {5, 0, 0.0}};
    for (const Ptr &p : ptrs)
        EXPECT_DOUBLE_EQ(zatSlider::valueAt(p.a, p.avail, 0, 10), p.expect) << p.a;
}

TEST(SliderRules, ValueTextFormats)
{
    struct Case {
        double v;
        // The shown formats: 0.005 in exponent form, values below 1 with three decimals, and
        // values from 1 up with the given two decimals, so 12.3456 becomes "12.35".
        const char *text;
    } cases[] = {{0.005, "5.00e-03"}, {-0.005, "-5.00e-03"}, {0.5, "0.500"}, {12.3456, "12.35"}, {0, "0.000"},
                 {1, "1.00"}, {40000, "40000.00"}};
    for (const Case &c : cases)
        EXPECT_EQ(zatSlider::printValue(c.v, 2), c.text);
}

TEST(SliderRules, OnlyAWholeFiniteNumberParses)
{
    // Accepted: an optional sign, digits with at most one point, and surrounding spaces. Rejected:
    // exponents, hex, nan, inf, trailing text, and a value too large for a double.
    struct Case {
        const char *text;
        bool ok;
        double v;
    } cases[] = {{"0.5", true, 0.5}, {" 2 ", true, 2}, {"abc", false, 0},
                 {"1x", false, 0}, {"", false, 0}, {"nan", false, 0}, {"inf", false, 0}, {"-", false, 0},
                 // The forms of the data file's numbers, and nothing else.
                 {"+3.", true, 3}, {"-.25", true, -0.25}, {"-0", true, 0}, {"1e-3", false, 0}, {"0x10", false, 0},
                 {"1.2.3", false, 0},
                 {"1000000000000000000000000000000000000000", false, 0}};
    for (const Case &c : cases) {
        // -99 is a sentinel, so a refused text can be seen to leave the output untouched.
        double v = -99;
        EXPECT_EQ(zatSlider::parseNumber(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v) << c.text;
            // EXPECT_DOUBLE_EQ treats -0 and 0 as equal, so the sign is checked on its own.
            EXPECT_EQ(std::signbit(v), std::signbit(c.v)) << c.text; // "-0" is 0
        } else {
            EXPECT_EQ(v, -99) << c.text;
        }
    }
}

// ---- the control -------------------------------------------------------------------------

struct Heard {
    // Every announced change is recorded as a value and id pair. _cb receives the Heard object as
    // void* and casts it back.
    std::vector<std::pair<double, int>> calls;
    static void _cb(void *r, const double v, const int id) { static_cast<Heard *>(r)->calls.push_back({v, id}); }
};

class SliderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kitInit(); }
    void SetUp() override
    {
        frame = new zPopupFrame(nullptr, new zFrameSizer(0, 0, 300, 60), FRAME_NORMAL, "slider");
        // The slider is made with id 7, which each announcement below carries.
        slider = new ZatTrelkSlider(frame, new zFrameSizer(10, 10, 250, 30), 0, "TRELK", 7);
        slider->setRange(0, 1);
        slider->evChanged.attach(new utMaplet2<const double, const int>(&Heard::_cb, &heard));
        frame->show();
        slider->show();
        kitProcessEvents();
    }
    void TearDown() override
    {
        kitSetModalHook(nullptr);
        delete frame;
        // Pending events are run after the frame is deleted, so nothing of it is left for the next
        // test.
        kitProcessEvents();
    }
    zPopupFrame *frame = nullptr;
    ZatTrelkSlider *slider = nullptr;
    Heard heard;
};

// Only the first 0.25 is announced. The repeat, the out-of-range value, NaN and the NN setter
// produce no call, yet the NN setter still changes the value.
TEST_F(SliderTest, SetValueAnnouncesChangesWithinTheRangeOnly)
{
    slider->setSliderValue(0.25);
    slider->setSliderValue(0.25);           // unchanged: silent
    slider->setSliderValue(1.0001);         // above the maximum: ignored
    slider->setSliderValue(NaN);            // not a number: ignored
    slider->setSliderValueNN(0.75);         // silent change
    ASSERT_EQ(heard.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(heard.calls[0].first, 0.25);
    EXPECT_EQ(heard.calls[0].second, 7);
    EXPECT_DOUBLE_EQ(slider->value(), 0.75);
    EXPECT_EQ(slider->valueText(), "0.750");
}

TEST_F(SliderTest, ModelValuesShowClampedIntoTheRange)
{
    struct Case {
        double shown, value;
    } cases[] = {{0.4, 0.4}, {7, 1}, {-3, 0}, {NaN, 0}, {Inf, 1}};
    slider->setSliderValueNN(0.5);
    for (const Case &c : cases) {
        slider->showModelValue(c.shown);
        EXPECT_DOUBLE_EQ(slider->value(), c.value) << c.shown;
    }
    EXPECT_TRUE(heard.calls.empty());
}

TEST_F(SliderTest, ArrowKeysStepDownLeftAndUpRightAndDown)
{
    slider->setSliderValueNN(0.5);
    struct Case {
        int key;
        double after;
    } cases[] = {{KEY_RIGHT, 0.501}, {KEY_DOWN, 0.502}, {KEY_LEFT, 0.501}, {KEY_UP, 0.5}};
    for (const Case &c : cases) {
        zKeyEvt k(c.key, 0, "");
        EXPECT_EQ(slider->ch(&k), 1);
        EXPECT_NEAR(slider->value(), c.after, 1e-12) << c.key;
    }
    zKeyEvt other('a', 0, "a");
    // A key that is not an arrow is left unhandled and returns 0.
    EXPECT_EQ(slider->ch(&other), 0);
    // At the maximum a step up announces nothing.
    slider->setSliderValueNN(1.0);
    heard.calls.clear();
    zKeyEvt right(KEY_RIGHT, 0, "");
    slider->ch(&right);
    EXPECT_TRUE(heard.calls.empty());
}

TEST_F(SliderTest, PointerLeftOfTheBarGivesTheMinimumAndPastTheTextTheMaximum)
{
    slider->setSliderValueNN(0.5);
    zMouseClickEvt down(zPoint(-30, 10), MK_LBUTTON, MK_LBUTTON);
    slider->mouseButtonDown(&down);
    EXPECT_DOUBLE_EQ(slider->value(), 0.0);
    zMouseMoveEvt drag(zPoint(10000, 10), MK_LBUTTON);
    slider->mouseMove(&drag);
    EXPECT_DOUBLE_EQ(slider->value(), 1.0);
    zMouseClickEvt up(zPoint(10000, 10), MK_LBUTTON, 0);
    slider->mouseButtonUp(&up);
    // Two announcements: the press at 0 and the drag to 1. The release at the same point adds
    // none.
    EXPECT_EQ(heard.calls.size(), 2u);
}

TEST_F(SliderTest, EmptyRangeDrawsAndTakesThePointerWithoutAFault)
{
    // An empty range 3..3 gets the step 1. Drawing it and clicking on it leave the value at 3.
    slider->setRange(3, 3);
    EXPECT_DOUBLE_EQ(slider->step(), 1.0);
    slider->invalidate();
    slider->kitRender();
    zMouseClickEvt down(zPoint(100, 10), MK_LBUTTON, MK_LBUTTON);
    slider->mouseButtonDown(&down);
    EXPECT_DOUBLE_EQ(slider->value(), 3.0);
}

TEST_F(SliderTest, RightClickOpensOneValueDialog)
{
    zMouseClickEvt right(zPoint(20, 10), MK_RBUTTON, MK_RBUTTON);
    slider->mouseButtonDown(&right);
    ZatSliderVal *d = slider->valueDialog();
    ASSERT_NE(d, nullptr);
    // A second right-click keeps the dialog already open.
    slider->mouseButtonDown(&right);
    EXPECT_EQ(slider->valueDialog(), d);
    EXPECT_EQ(d->rangeText()->text(), "[0 - 1]");
    EXPECT_EQ(d->edit()->text(), "0");
    // The dialog is also saved as a screenshot for review.
    std::string png = shotPath("slider-value-dialog");
    EXPECT_TRUE(kitGrab(d, png.c_str()));
}

// The dialog's field holds the value in a form it reads back as the same
// value, and its range is never rounded.
TEST_F(SliderTest, ValueDialogShowsTheValueAsItReadsItBack)
{
    // Every row here is expected to be accepted, so any message box fails the test and shows its
    // text.
    kitSetModalHook([](const kitModalRequest &r) {
        ADD_FAILURE() << r.text;
        return kitModalAnswer{IDOK, ""};
    });
    struct Case {
        double min, max, value;
        const char *field, *range;
    } cases[] = {
        {0, 1e7, 9999999, "9999999", "[0 - 10000000]"},
        {0, 1, double(0.65f), "0.65", "[0 - 1]"},
        {-5, 50, 0.1, "0.1", "[-5 - 50]"},
        {0, 1e9, 123456789, "123456789", "[0 - 1000000000]"},
        // A range end that is a float of the model (0.7f lies below 0.7):
        // the value at that end, typed as shown, is taken.
        {0.1f, 0.7f, double(0.7f), "0.7", "[0.1 - 0.7]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        slider->setRange(c.min, c.max);
        slider->setSliderValueNN(c.value);
        slider->openValueDialog();
        ZatSliderVal *d = slider->valueDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->edit()->text(), c.field);
        EXPECT_EQ(d->rangeText()->text(), c.range);
        zCommandEvt ok(1);
        d->command(&ok);
        kitProcessEvents();
        EXPECT_EQ(slider->valueDialog(), nullptr);
        // Compared as floats because two rows take their value from a float of the model.
        EXPECT_EQ(float(slider->value()), float(c.value));
    }
}

TEST_F(SliderTest, ValueDialogSetsANumberAndRefusesOtherText)
{
    std::vector<std::string> said;
    // Each box text is recorded and answered with OK, so a refusal does not block the test.
    kitSetModalHook([&](const kitModalRequest &r) {
        said.push_back(r.text);
        return kitModalAnswer{IDOK, ""};
    });
    struct Case {
        const char *text;
        bool accepted;
        double value;
        const char *said; // the refusal, if any
    } cases[] = {
        {"abc", false, 0.25, "\"abc\" is not a number."},
        {"", false, 0.25, "\"\" is not a number."},
        {"0.6", true, 0.6, nullptr},
        {"1", true, 1.0, nullptr},
        {"0", true, 0.0, nullptr},
        {"1.5", false, 0.25, "1.5 is outside the range [0 - 1]."},
        {"-0.01", false, 0.25, "-0.01 is outside the range [0 - 1]."},
        {"7", false, 0.25, "7 is outside the range [0 - 1]."},
        {"1.0000001", false, 0.25, "1.0000001 is outside the range [0 - 1]."},
        {"0x1", false, 0.25, "\"0x1\" is not a number."},
    };
    for (const Case &c : cases) {
        // Each row starts from 0.25, so a refused text is seen to leave the value as it was.
        slider->setSliderValueNN(0.25);
        said.clear();
        slider->openValueDialog();
        ZatSliderVal *d = slider->valueDialog();
        ASSERT_NE(d, nullptr);
        d->edit()->userType(c.text);
        zCommandEvt ok(1);
        d->command(&ok);
        kitProcessEvents();
        EXPECT_DOUBLE_EQ(slider->value(), c.value) << c.text;
        // Refused text says so and leaves the dialog open for a correction.
        EXPECT_EQ(said.size(), c.accepted ? 0u : 1u) << c.text;
        // Only rows with a refusal text check the first box.
        if (c.said && !said.empty()) {
            EXPECT_EQ(said[0], c.said);
        }
        EXPECT_EQ(slider->valueDialog() == nullptr, c.accepted) << c.text;
        if (slider->valueDialog()) {
            // The typed text stays for the correction.
            EXPECT_EQ(slider->valueDialog()->edit()->text(), c.text);
            // Only the "1.5" refusal is also captured as a screenshot.
            if (std::string(c.text) == "1.5") {
                kitProcessEvents();
                EXPECT_TRUE(kitGrab(slider->valueDialog(), shotPath("slider-value-refused").c_str()));
            }
            // Cancel closes the dialog, so the next row opens a fresh one.
            zCommandEvt cancel(2);
            slider->valueDialog()->command(&cancel);
            kitProcessEvents();
        }
        EXPECT_EQ(slider->valueDialog(), nullptr);
    }
    // The refusal as the user sees it.
    kitSetModalHook(nullptr);
    slider->openValueDialog();
    slider->valueDialog()->edit()->userType("1.5");
    auto shot = shootNextMessageBox("slider-value-refused-box");
    zCommandEvt ok(1);
    slider->valueDialog()->command(&ok);
    EXPECT_TRUE(shot->taken);
    EXPECT_EQ(shot->text, "1.5 is outside the range [0 - 1].");
    // The refusal leaves the dialog open, and it is then cancelled to close it.
    ASSERT_NE(slider->valueDialog(), nullptr);
    zCommandEvt cancel(2);
    slider->valueDialog()->command(&cancel);
    kitProcessEvents();
}

} // namespace
