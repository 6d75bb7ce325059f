// Drawing through the kit's display context: exclusive-or drawing undoes
// itself on any background, rectangles leave out their right and bottom
// edges, text is placed by its top-left corner, the lock nests, and the
// program's font names map to fixed installed faces.
#include "kit/app.h"
#include "kit/display.h"
#include "kit/window.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

struct Surface {
    QImage img;
    zDisplay dc;
    explicit Surface(unsigned rgb, int w = 40, int h = 30)
        : img(w, h, QImage::Format_RGB32), dc(&img)
    {
        // img is declared before dc, so the image exists before the display context is given its
        // address.
        img.fill(QColor::fromRgb(rgb));
        // 3780 dots per metre is about 96 dots per inch; fixing it on the image keeps text sizes
        // measured on the image from depending on the default resolution.
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
    }
};

class DisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kitInit(); }
};

TEST_F(DisplayTest, XorDrawingIsVisibleOnAnyBackgroundAndUndoesItself)
{
    // The mid greys are the hard cases: flipping the top bit turns 0x80 into 0x00, so the line
    // shows black, and 0x7F into 0xFF, so the line shows white.
    const unsigned backgrounds[] = {0xFFFFFF, 0x000000, 0x808080, 0x7F7F7F, 0xFF0000, 0x12AB34};
    for (unsigned bg : backgrounds) {
        SCOPED_TRACE(bg);
        Surface s(bg);
        QImage before = s.img.copy();
        // The pen is black, yet the checks below expect every channel to flip by exactly 0x80.
        // Exclusive-or mode is therefore expected to mask with 0x80 whatever the pen colour.
        s.dc.setXor(true);
        s.dc.pen(zPen(zColors::black));
        // A null brush leaves the inside undrawn, which the check at (17, 12) relies on.
        s.dc.brush(zBrush(zColors::black, BrushNull));
        // The path ends where it starts, at (5, 5). Each pass must still change that point only
        // once; a second flip there would cancel the first, and the corner check would fail.
        auto rubberBand = [&] {
            s.dc.moveTo(5, 5);
            s.dc.lineTo(30, 5);
            s.dc.lineTo(30, 20);
            s.dc.lineTo(5, 20);
            s.dc.lineTo(5, 5);
        };
        rubberBand();
        // Every corner and edge pixel changed, by 128 in each channel.
        for (auto [x, y] : {std::pair{5, 5}, {30, 5}, {30, 20}, {5, 20}, {17, 5}, {5, 12}}) {
            zColor c = s.dc.getPixel(x, y);
            zColor b = zColor::fromRgb(bg);
            EXPECT_EQ(c.red() ^ b.red(), 0x80u) << x << "," << y;
            EXPECT_EQ(c.green() ^ b.green(), 0x80u);
            EXPECT_EQ(c.blue() ^ b.blue(), 0x80u);
        }
        EXPECT_EQ(s.dc.getPixel(17, 12), zColor::fromRgb(bg)); // inside untouched
        // Drawing the same path again flips the same pixels back, so the image must equal the copy
        // taken before.
        rubberBand();
        EXPECT_EQ(s.img, before);
    }
}

TEST_F(DisplayTest, XorShapesAndTextUndoThemselves)
{
    Surface s(0x3366CC, 60, 40);
    QImage before = s.img.copy();
    s.dc.setXor(true);
    s.dc.brush(zBrush(zColors::black));
    for (int pass = 0; pass < 2; ++pass) {
        s.dc.rectangle(zRect(2, 2, 20, 15));
        s.dc.ellipse(zRect(25, 2, 55, 30));
        // Text drawn in exclusive-or must also cancel out on the second pass, just like the
        // shapes.
        s.dc.text(3, 20, "Xy");
        if (pass == 0) {
            EXPECT_NE(s.img, before);
        }
    }
    EXPECT_EQ(s.img, before);
}

TEST_F(DisplayTest, RectanglesExcludeRightAndBottomEdges)
{
    // zRect takes left, top, right, bottom. For (2, 2, 5, 5), pixels 2 to 4 are drawn, so (4, 4)
    // is red and (5, 5) stays white.
    struct Case { zRect r; zPoint inside, outside; } cases[] = {
        {zRect(2, 2, 5, 5), zPoint(4, 4), zPoint(5, 5)},
        {zRect(0, 0, 1, 1), zPoint(0, 0), zPoint(1, 0)},
        {zRect(10, 3, 20, 4), zPoint(19, 3), zPoint(19, 4)},
    };
    for (const Case &c : cases) {
        // Each rectangle is checked filled (null pen, red brush) and outlined (red pen, null
        // brush); both must leave out the same edges.
        for (bool outline : {false, true}) {
            Surface s(0xFFFFFF);
            s.dc.pen(outline ? zPen(zColors::red) : zPen(zColors::red, 1, PenNull));
            s.dc.brush(outline ? zBrush(zColors::white, BrushNull) : zBrush(zColors::red));
            s.dc.rectangle(c.r);
            EXPECT_EQ(s.dc.getPixel(c.inside.x, c.inside.y), zColors::red) << outline;
            EXPECT_EQ(s.dc.getPixel(c.outside.x, c.outside.y), zColors::white) << outline;
        }
    }
    Surface s(0xFFFFFF);
    // Left equals right, so the width is zero and not even the left column is painted.
    s.dc.fill(zRect(3, 3, 3, 10), zColors::red); // empty: nothing drawn
    EXPECT_EQ(s.dc.getPixel(3, 3), zColors::white);
}

TEST_F(DisplayTest, TextIsPlacedByItsTopLeftCorner)
{
    Surface s(0xFFFFFF, 80, 40);
    s.dc.font(zFont("Helv", 10));
    s.dc.text(10, 12, "HX");
    zDimension d = s.dc.getTextDim("HX");
    // The starting values lie outside the 80 x 40 image, so any ink replaces them. With no ink at
    // all, inkTop stays 1000 and the upper-bound check fails.
    int inkTop = 1000, inkLeft = 1000, inkBottom = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            if (s.dc.getPixel(x, y) != zColors::white) {
                inkTop = std::min(inkTop, y);
                inkLeft = std::min(inkLeft, x);
                inkBottom = std::max(inkBottom, y);
            }
    EXPECT_GE(inkTop, 12);
    // Ink must begin at y = 12 or below, but within the top half of the text height, so 12 is the
    // top of the text box and not its baseline.
    EXPECT_LE(inkTop, 12 + d.height / 2);
    EXPECT_GE(inkLeft, 10);
    EXPECT_LE(inkLeft, 12);
    EXPECT_LT(inkBottom, 12 + d.height);
}

TEST_F(DisplayTest, LockNestsAndTheSurfaceStaysOpenUntilTheLastUnlock)
{
    Surface s(0xFFFFFF);
    s.dc.lock();
    s.dc.lock();
    s.dc.unlock();
    EXPECT_EQ(s.dc.lockCount(), 1);
    s.dc.setPixel(1, 1, zColors::blue);
    s.dc.unlock();
    EXPECT_EQ(s.dc.lockCount(), 0);
    // Unlocking at zero keeps the count at zero rather than going negative.
    s.dc.unlock(); // one too many does no harm
    EXPECT_EQ(s.dc.lockCount(), 0);
    EXPECT_EQ(s.dc.getPixel(1, 1), zColors::blue);
}

TEST_F(DisplayTest, FontNamesMapToFixedFaces)
{
    Surface s(0xFFFFFF);
    s.dc.font(zFont("Helv", 9));
    zDimension helv = s.dc.getTextDim("Passage 1234");
    for (const char *alias : {"Arial", "MS Sans Serif"}) {
        s.dc.font(zFont(alias, 9));
        EXPECT_EQ(s.dc.getTextDim("Passage 1234"), helv) << alias;
    }
    // The stock font is fixed pitch: "i" and "W" have the same width, and four "i" are four "W"
    // wide. "Helv" is proportional, as the last check shows.
    s.dc.font(zFont::stock(11));
    EXPECT_EQ(s.dc.getTextDim("i").width, s.dc.getTextDim("W").width); // fixed pitch
    EXPECT_EQ(s.dc.getTextDim("iiii").width, 4 * s.dc.getTextDim("W").width);
    s.dc.font(zFont("Helv", 9));
    EXPECT_LT(s.dc.getTextDim("i").width, s.dc.getTextDim("W").width);
}

// A pane that counts its draws.
class CountingPane : public zPane {
public:
    using zPane::zPane;
    int draws = 0;
    int draw(zDrawEvt *) override
    {
        ++draws;
        // Only the 4 x 4 top-left corner is painted, so pixel (15, 15) shows what survives between
        // draws.
        canvas()->fill(zRect(0, 0, 4, 4), zColors::green);
        return 1;
    }
};

TEST_F(DisplayTest, PaneDrawsIntoItsImageOnlyWhenInvalidated)
{
    zWindow top(nullptr);
    top.resize(50, 40);
    CountingPane pane(&top, new zFrameSizer(0, 0, 50, 40));
    pane.kitRender();
    EXPECT_EQ(pane.draws, 1);
    EXPECT_EQ(pane.canvas()->getPixel(1, 1), zColors::green);
    // Exclusive-or drawing between paints stays until the next invalidate.
    pane.canvas()->setXor(true);
    pane.canvas()->fill(zRect(10, 10, 20, 20), zColors::black);
    pane.canvas()->setXor(false);
    // Without invalidate, rendering must not call draw again, so the exclusive-or square stays.
    // White 0xFF with its top bit flipped gives 0x7F.
    pane.kitRender();
    EXPECT_EQ(pane.draws, 1);
    EXPECT_EQ(pane.canvas()->getPixel(15, 15), zColor(0x7F, 0x7F, 0x7F));
    pane.invalidate();
    // After invalidate the redraw must bring (15, 15) back to white even though draw never paints
    // there.
    pane.kitRender();
    EXPECT_EQ(pane.draws, 2);
    EXPECT_EQ(pane.canvas()->getPixel(15, 15), zColors::white);
}

// A pane that records its destruction.
class WatchedPane : public zPane {
public:
    WatchedPane(zWindow *parent, zSizer *sizer, unsigned long style, bool *gone)
        : zPane(parent, sizer, style), gone_(gone) {}
    ~WatchedPane() override { *gone_ = true; }

private:
    bool *gone_;
};

TEST_F(DisplayTest, PaneGoesWithItsWindow)
{
    // Deleting the window destroys the pane's native canvas first; the
    // pane then goes without touching the canvas (checked by the sanitizers).
    for (unsigned long style : {0ul, static_cast<unsigned long>(WS_VSCROLL | WS_HSCROLL)}) {
        bool gone = false;
        auto *top = new zWindow(nullptr);
        top->resize(50, 40);
        // The test does not keep or delete the pane; it expects deleting top to destroy it, which
        // sets gone.
        new WatchedPane(top, new zFrameSizer(0, 0, 50, 40), style, &gone);
        delete top;
        EXPECT_TRUE(gone) << style;
    }
}

TEST_F(DisplayTest, NumbersFollowTheCLibrary)
{
    // %5.2f pads to five characters, giving " 3.14"; %e keeps six digits after the point.
    EXPECT_EQ(kitFormat("%g|%5.2f|%e", 1.5, 3.14159, 12345.678), "1.5| 3.14|1.234568e+04");
    EXPECT_EQ(kitFormat("%d", 1234567), "1234567");
}

} // namespace
