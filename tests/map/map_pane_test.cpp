// The map pane's pointer handling on the sample river's map: clicks
// against drags with their thresholds, normalised rectangles, middle drags
// as motion; the exclusive-or rubber band is visible on white and black
// and erasing it leaves the picture pixel for pixel as it was, also across
// a repaint during the drag; the draw mode and the pointer grab come back
// after the last button whatever happened in between; the hover discs on
// icons go without a trace.
#include "map_test_util.h"

#include "map/map_clicks.h"

namespace {

using namespace maptest;

std::vector<std::string> seen;

void spyPoint(void *tag, const zPoint p)
{
    seen.push_back(std::string(static_cast<const char *>(tag)) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
}
void spyRect(void *tag, const zRect r)
{
    seen.push_back(std::string(static_cast<const char *>(tag)) + " " + std::to_string(r.left) + "," +
                   std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom));
}

char tagMove[] = "move", tagL[] = "Lclick", tagM[] = "Mclick", tagR[] = "Rclick", tagLA[] = "Larea", tagRA[] = "Rarea";

class MapPane : public SampleRiver {
protected:
    static void SetUpTestSuite()
    {
        SampleRiver::SetUpTestSuite();
        // Rectangles are only recorded here, not zoomed to.
        mediator()->removeSubMediator(MAP_SUB_ZOOM);
        ZatMapPane *p = pane();
        p->evMouseMoved.attach(new utMaplet1<const zPoint>(&spyPoint, tagMove));
        p->evLButtonPressed.attach(new utMaplet1<const zPoint>(&spyPoint, tagL));
        p->evMButtonPressed.attach(new utMaplet1<const zPoint>(&spyPoint, tagM));
        p->evRButtonPressed.attach(new utMaplet1<const zPoint>(&spyPoint, tagR));
        p->evLButtonAreaSelection.attach(new utMaplet1<const zRect>(&spyRect, tagLA));
        p->evRButtonAreaSelection.attach(new utMaplet1<const zRect>(&spyRect, tagRA));
    }
    void SetUp() override
    {
        SampleRiver::SetUp();
        repaint();
        seen.clear();
        ASSERT_GT(pane()->visibleRect().width(), 400);
        ASSERT_GT(pane()->visibleRect().height(), 300);
        ASSERT_NE(pane()->getTransform(), nullptr);
    }
    void expectIdle(const char *what)
    {
        EXPECT_FALSE(pane()->anyButtonDown()) << what;
        EXPECT_FALSE(pane()->pointerGrabbed()) << what;
        EXPECT_FALSE(pane()->canvas()->xorMode()) << what;
        EXPECT_FALSE(pane()->rubberBandShown()) << what;
    }
};

struct pointerStep {
    char kind; // 'p' press, 'm' move, 'r' release
    int button; // MK_*; for moves the buttons held
    int x, y;
};

TEST_F(MapPane, ClicksAgainstDragsAndWhatEachAnnounces)
{
    // Far from every object, so no hover highlight changes the picture.
    zPoint e = emptySpot();
    const int x = e.x, y = e.y;
    auto at = [&](int dx, int dy) { return std::to_string(x + dx) + "," + std::to_string(y + dy); };
    struct Case {
        const char *what;
        std::vector<pointerStep> steps;
        std::vector<std::string> events;
    } cases[] = {
        {"left press and release in place", {{'p', MK_LBUTTON, 0, 0}, {'r', MK_LBUTTON, 0, 0}}, {"Lclick " + at(0, 0)}},
        {"right click", {{'p', MK_RBUTTON, 0, 0}, {'r', MK_RBUTTON, 0, 0}}, {"Rclick " + at(0, 0)}},
        {"left drag 11 x 11",
         {{'p', MK_LBUTTON, 0, 0}, {'m', MK_LBUTTON, 5, 5}, {'m', MK_LBUTTON, 11, 11}, {'r', MK_LBUTTON, 11, 11}},
         {"Larea " + at(0, 0) + "," + at(11, 11)}},
        {"left drag 10 x 50 is too narrow",
         {{'p', MK_LBUTTON, 0, 0}, {'m', MK_LBUTTON, 10, 50}, {'r', MK_LBUTTON, 10, 50}}, {}},
        {"drag back onto the anchor's row",
         {{'p', MK_LBUTTON, 0, 0}, {'m', MK_LBUTTON, 60, 30}, {'m', MK_LBUTTON, 60, 0}, {'r', MK_LBUTTON, 60, 0}}, {}},
        {"right drag up and left is normalised",
         {{'p', MK_RBUTTON, 50, 40}, {'m', MK_RBUTTON, 20, 20}, {'r', MK_RBUTTON, 0, 0}},
         {"Rarea " + at(0, 0) + "," + at(50, 40)}},
        {"middle drag is motion, then a click where released",
         {{'p', MK_MBUTTON, 0, 0}, {'m', MK_MBUTTON, 30, 30}, {'r', MK_MBUTTON, 40, 40}},
         {"move " + at(30, 30), "Mclick " + at(40, 40)}},
        {"plain motion", {{'m', 0, 7, 3}}, {"move " + at(7, 3)}},
    };
    const std::vector<unsigned> before = snapshot();
    for (const Case &c : cases) {
        seen.clear();
        for (const pointerStep &s : c.steps) {
            zPoint p(x + s.x, y + s.y);
            if (s.kind == 'p')
                press(p, s.button);
            else if (s.kind == 'm')
                move(p, s.button);
            else
                release(p, s.button);
        }
        EXPECT_EQ(seen, c.events) << c.what;
        expectIdle(c.what);
        EXPECT_TRUE(snapshot() == before) << c.what << ": the rubber band left pixels behind";
    }
}

TEST_F(MapPane, RubberBandShowsOnWhiteAndBlackAndErasesExactly)
{
    zPoint e = emptySpot();
    zDisplay *d = pane()->canvas();
    // A black block under half of the band.
    d->fill(zRect(e.x + 30, e.y - 100, e.x + 200, e.y + 100), zColors::black);
    pane()->showCanvas();
    const std::vector<unsigned> before = snapshot();
    press(e, MK_LBUTTON);
    move(zPoint(e.x + 60, e.y + 40), MK_LBUTTON);
    EXPECT_TRUE(pane()->rubberBandShown());
    zColor onWhite = d->getPixel(e.x + 10, e.y);      // top edge over white
    zColor onBlack = d->getPixel(e.x + 60, e.y + 20); // right edge over black
    EXPECT_NE(onWhite, zColors::white);
    EXPECT_NE(onBlack, zColors::black);
    EXPECT_NE(onWhite, onBlack);
    release(zPoint(e.x + 60, e.y + 40), MK_LBUTTON);
    EXPECT_TRUE(snapshot() == before);
    expectIdle("after the drag");
    EXPECT_EQ(seen, (std::vector<std::string>{"Larea " + std::to_string(e.x) + "," + std::to_string(e.y) + "," +
                                              std::to_string(e.x + 60) + "," + std::to_string(e.y + 40)}));
}

TEST_F(MapPane, ARepaintDuringTheDragKeepsTheBandAndTheMapClean)
{
    zPoint e = emptySpot();
    const std::vector<unsigned> clean = snapshot();
    press(e, MK_RBUTTON);
    move(zPoint(e.x + 40, e.y + 30), MK_RBUTTON);
    pane()->update(); // e.g. a release tool asked for a repaint
    EXPECT_TRUE(pane()->rubberBandShown());
    EXPECT_FALSE(snapshot() == clean) << "the band is shown again after the repaint";
    move(zPoint(e.x + 50, e.y + 35), MK_RBUTTON);
    release(zPoint(e.x + 50, e.y + 35), MK_RBUTTON);
    EXPECT_TRUE(snapshot() == clean) << "the map itself was drawn without exclusive-or";
    expectIdle("after the repaint");
}

TEST_F(MapPane, DrawModeAndGrabComeBackOnlyAfterTheLastButton)
{
    zPoint e = emptySpot();
    const std::vector<unsigned> before = snapshot();
    press(e, MK_LBUTTON);
    move(zPoint(e.x + 30, e.y + 30), MK_LBUTTON);
    press(zPoint(e.x + 5, e.y + 5), MK_RBUTTON); // a second button while dragging
    EXPECT_TRUE(pane()->pointerGrabbed());
    release(zPoint(e.x + 5, e.y + 5), MK_LBUTTON);
    EXPECT_TRUE(pane()->pointerGrabbed()) << "the right button is still held";
    EXPECT_TRUE(pane()->canvas()->xorMode());
    release(zPoint(e.x + 5, e.y + 5), MK_RBUTTON);
    expectIdle("after both buttons");
    // A release without its press changes nothing and leaves nothing held.
    release(e, MK_MBUTTON);
    expectIdle("after a stray release");
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(MapPane, HoverDiscsOnIconsComeAndGoWithoutATrace)
{
    for (int type : {MAP_RELEASE_SITE, MAP_DAM}) {
        zPoint at;
        mapObject *icon = nullptr;
        for (const auto &o : map()->icons())
            if (!icon && o->type() == type && spotFor(o.get(), &at))
                icon = o.get();
        ASSERT_NE(icon, nullptr) << type;
        move(emptySpot());
        const std::vector<unsigned> before = snapshot();
        move(at);
        EXPECT_FALSE(snapshot() == before) << icon->label() << " is shown highlighted";
        move(emptySpot());
        EXPECT_TRUE(snapshot() == before) << icon->label() << ": the highlight left pixels behind";
    }
}

} // namespace
