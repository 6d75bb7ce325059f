// Edit line and edit sliders: position rules over a table of ranges (empty
// ranges and non-numbers included), typed values clamped into the range,
// delta mode, bar moves, the Return callback, the implicit scroller and
// the reading of a whole-number field.
#include "dialogs/edit_line.h"

#include "dialogs/layout_controls.h"
#include "kit/app.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(EditSliderRules, PositionAndValueOverRanges)
{
    struct Case {
        double v, min, max;
        int lo, hi, pos;
    } cases[] = {
        {0.5, 0, 1, 0, 10000, 5000}, {1, 0, 1, 0, 10000, 10000}, {2, 0, 1, 0, 10000, 10000},
        {0, 0, 1, 0, 10000, 0},      {-1, 0, 1, 0, 10000, 0},     {0.33333, 0, 1, 0, 1000, 333},
        {NaN, 0, 1, 0, 100, 0},      {5, 5, 5, 0, 100, 100},      {4, 5, 5, 0, 100, 0},
        {1.5, 1, 2, 10, 20, 15},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zatEditSlider::posOf(c.v, c.min, c.max, c.lo, c.hi), c.pos) << c.v << " in " << c.min << ".." << c.max;

    struct Back {
        int pos, lo, hi;
        double min, max, v;
    } backs[] = {{5000, 0, 10000, 0, 1, 0.5}, {0, 0, 10000, 0, 1, 0}, {10000, 0, 10000, -2, 2, 2},
                 {7, 7, 7, 3, 9, 3}};
    for (const Back &b : backs)
        EXPECT_DOUBLE_EQ(zatEditSlider::doubleAt(b.pos, b.min, b.max, b.lo, b.hi), b.v) << b.pos;
    EXPECT_EQ(zatEditSlider::longAt(5, 0, 10, 0, 10), 5);
    EXPECT_EQ(zatEditSlider::longAt(3, 0, 10, 0, 4), 7); // 0.75 x 10, truncated
    EXPECT_EQ(zatEditSlider::longAt(2, 4, 9, 2, 2), 4);  // an empty bar range gives the minimum
}

struct Heard {
    std::vector<double> d;
    std::vector<long> l;
    std::vector<int> ids;
    static void _d(void *r, const double v, const int id) { static_cast<Heard *>(r)->d.push_back(v); static_cast<Heard *>(r)->ids.push_back(id); }
    static void _l(void *r, const long v, const int id) { static_cast<Heard *>(r)->l.push_back(v); static_cast<Heard *>(r)->ids.push_back(id); }
};

class EditSliderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kitInit(); }
    void SetUp() override
    {
        frame = new zPopupFrame(nullptr, new zFrameSizer(0, 0, 400, 120), FRAME_NORMAL, "edit sliders");
        frame->show();
    }
    void TearDown() override
    {
        delete frame;
        kitProcessEvents();
    }
    zPopupFrame *frame = nullptr;
    Heard heard;
};

TEST_F(EditSliderTest, TypedValuesAreClampedAndAnnounced)
{
    auto *s = new ZatEditSliderDouble(frame, new zFrameSizer(5, 5, 390, 30), "x", 3, 0.0, 2.0, nullptr, 1000);
    s->evChanged.attach(new utMaplet2<const double, const int>(&Heard::_d, &heard));
    struct Case {
        const char *typed;
        double announced;
        const char *field; // null: left as typed
        int pos;
    } cases[] = {
        {"5", 2, "2.000000", 1000}, {"-1", 0, "0.000000", 0}, {"1", 1, nullptr, 500},
        {"abc", 1, nullptr, 500}, // not a number: the value stays
        // Nor are forms the data file does not read.
        {"1e-1", 1, nullptr, 500}, {"0x1.8", 1, nullptr, 500},
    };
    for (const Case &c : cases) {
        s->editField()->userType(c.typed);
        ASSERT_FALSE(heard.d.empty()) << c.typed;
        EXPECT_DOUBLE_EQ(heard.d.back(), c.announced) << c.typed;
        EXPECT_EQ(heard.ids.back(), 3);
        EXPECT_EQ(s->editField()->text(), c.field ? c.field : c.typed);
        EXPECT_EQ(s->scrollBar()->pos(), c.pos) << c.typed;
    }
    // A settled bar position is announced and written into the field.
    s->scrollBar()->userDrag(250);
    EXPECT_DOUBLE_EQ(heard.d.back(), 0.5);
    EXPECT_EQ(s->editField()->text(), "0.500000");
    // After setRange the bar has 10001 positions: steps of 0.0001 over [0, 1].
    s->setRange(0.0, 1.0);
    EXPECT_EQ(s->scrollBar()->maxPos(), 10000);
    EXPECT_DOUBLE_EQ(s->getDoubleValue(1), 0.0001);
    // setValue keeps a value outside the range and shows the nearest end.
    heard.d.clear();
    s->setValue(3.0);
    EXPECT_DOUBLE_EQ(s->value(), 3.0);
    EXPECT_EQ(s->scrollBar()->pos(), 10000);
    EXPECT_TRUE(heard.d.empty());
}

TEST_F(EditSliderTest, DeltaModeAnnouncesTheChange)
{
    auto *s = new ZatEditSliderLong(frame, new zFrameSizer(5, 40, 390, 30), "n", 9, 0, 10, nullptr);
    s->evChanged.attach(new utMaplet2<const long, const int>(&Heard::_l, &heard));
    EXPECT_EQ(s->scrollBar()->maxPos(), 10); // steps = max - min
    s->setValue(3L);
    s->setDeltaMode(1);
    s->editField()->userType("7");
    ASSERT_EQ(heard.l.size(), 1u);
    EXPECT_EQ(heard.l[0], 4);
    EXPECT_EQ(heard.ids[0], 9);
    s->scrollBar()->userDrag(2);
    EXPECT_EQ(heard.l.back(), -5);
    EXPECT_EQ(s->editField()->text(), "2");
    // Text that is no whole number leaves the value: no change.
    for (const char *typed : {"5 fish", "5.5", "0x5"}) {
        s->editField()->userType(typed);
        EXPECT_EQ(heard.l.back(), 0) << typed;
        EXPECT_EQ(s->value(), 2) << typed;
    }
}

TEST_F(EditSliderTest, LiveTrackingDecidesWhetherDraggingReports)
{
    auto *s = new ZatEditSliderDouble(frame, new zFrameSizer(5, 5, 390, 30), "x", 1, 0.0, 1.0, nullptr, 100);
    s->evChanged.attach(new utMaplet2<const double, const int>(&Heard::_d, &heard));
    s->scrollBar()->setPos(40);
    s->scroller()->horzThumbTrack();
    EXPECT_TRUE(heard.d.empty());
    s->scroller()->liveTracking = 1;
    s->scroller()->horzThumbTrack();
    ASSERT_EQ(heard.d.size(), 1u);
    EXPECT_DOUBLE_EQ(heard.d[0], 0.4);
}

TEST_F(EditSliderTest, ReturnCallsTheCallbackOnlyWhenOneIsSet)
{
    auto *e = new ZatEditLine(frame, new zFrameSizer(5, 80, 100, 24), WS_BORDER, "", 44);
    e->show();
    int calls = 0;
    zKeyEvt ret(KEY_RETURN, 0, "\r");
    e->ch(&ret); // no callback: handled as usual
    e->userReturn();
    EXPECT_EQ(calls, 0);
    e->setCallback(&calls, [](void *r) { ++*static_cast<int *>(r); });
    EXPECT_EQ(e->ch(&ret), 1);
    zKeyEvt lf(0x0a, 0, "\n");
    EXPECT_EQ(e->ch(&lf), 1);
    e->userReturn();
    zKeyEvt a('a', 0, "a");
    e->ch(&a);
    EXPECT_EQ(calls, 3);
}

// A whole-number field left by the user: a whole number is read; any other
// text is refused with its reason and the field shows the value in force.
TEST_F(EditSliderTest, WholeFieldReadsNumbersAndRefusesOtherText)
{
    auto *e = new zEditLine(frame, new zFrameSizer(5, 80, 100, 24), WS_BORDER, "", 45);
    struct Case {
        const char *typed;
        bool read;
        long v;
        const char *field;
    } cases[] = {
        {"42", true, 42, "42"},     {" -7 ", true, -7, " -7 "},
        {"abc", false, 15, "15"},   {"", false, 15, "15"},
        {"7.5", false, 15, "15"},   {"12 days", false, 15, "15"},
        {"99999999999999999999", false, 15, "15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        e->userType(c.typed);
        long v = -1;
        std::string why;
        EXPECT_EQ(zatReadWholeField(e, 15, &v, &why), c.read);
        EXPECT_EQ(v, c.v);
        EXPECT_EQ(e->text(), c.field);
        EXPECT_EQ(why, c.read ? std::string() : std::string("\"") + c.typed + "\" is not a whole number.");
    }
}

TEST_F(EditSliderTest, ImplicitScrollerClampsAndHandlesAnEmptyRange)
{
    auto *bar = new zScrollBarCtrl(frame, new zFrameSizer(5, 5, 200, 20), SBS_HORZ, 31);
    auto *edit = new zEditLine(frame, new zFrameSizer(210, 5, 80, 20), WS_BORDER, "", 32);
    {
        ZatImplicitScroller sc(bar, edit, 0.0, 10.0, 100);
        sc.evChanged.attach(new utMaplet2<const double, const int>(&Heard::_d, &heard));
        sc.setSliderPosition(25.0);
        EXPECT_EQ(bar->pos(), 100);
        EXPECT_DOUBLE_EQ(heard.d.back(), 10.0);
        EXPECT_EQ(heard.ids.back(), 31);
        EXPECT_EQ(edit->text(), "10.000000");
        sc.deltaMode = 1;
        sc.setSliderPosition(4.0);
        EXPECT_DOUBLE_EQ(heard.d.back(), -6.0);
        bar->userDrag(50);
        EXPECT_DOUBLE_EQ(heard.d.back(), 1.0); // 4 -> 5
        sc.setSliderPosition(NaN);
        EXPECT_EQ(bar->pos(), 0);
    }
    ZatImplicitScroller flat(bar, edit, 2.0, 2.0, 100);
    flat.setSliderPosition(2.0);
    EXPECT_EQ(bar->pos(), 0);
}

} // namespace
