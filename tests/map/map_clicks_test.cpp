// Hover and clicks on the sample river's map, for each kind of object: the
// status-line texts, what open graphs are told, and the request each mouse
// button makes through the mouse tool's defaults; leaving an object; a
// click before any hover; zoom to a dragged rectangle and unzoom back to
// the home extent by clicks on empty map and by the UnZoom command.
#include "map_test_util.h"

#include "map/model/map_extents.h"

#include <cstdlib>

namespace {

using namespace maptest;

class MapClicks : public SampleRiver {
protected:
    void SetUp() override
    {
        SampleRiver::SetUp();
        repaint();
        move(emptySpot());
        graphUpdates().clear();
    }
    // The first object of the type that the pointer can rest on alone.
    static mapObject *reachable(int type, zPoint *spot)
    {
        for (const mapObjectList *list : {&map()->icons(), &map()->geography()})
            for (const auto &o : *list)
                if (o->type() == type && spotFor(o.get(), spot))
                    return o.get();
        return nullptr;
    }
};

TEST_F(MapClicks, EachKindOfObjectNamesItselfAndOpensItsDefaultWindows)
{
    struct Case {
        int type;
        int field;          // status-line field of its name
        const char *format; // text in that field
        int left, middle, right; // requests made by the mouse tool's defaults (0: none)
    } cases[] = {
        {MAP_DAM, 0, "Dam: %s", 4400, 4001, 4000},
        {MAP_RELEASE_SITE, 5, "Release: %s", 0, 0, 4500},
        {MAP_REACH, 0, "Reach: %s", 4401, 4106, 4104},
        {MAP_HEADWATER, 0, "Headwater: %s", 0, 4200, 4202},
    };
    for (const Case &c : cases) {
        zPoint at;
        mapObject *o = reachable(c.type, &at);
        ASSERT_NE(o, nullptr) << "no object of type " << c.type << " can be hovered alone";
        const std::string name = o->label();
        move(emptySpot());
        graphUpdates().clear();
        requests().clear();

        move(at);
        EXPECT_EQ(status()->text(c.field), kitFormat(c.format, name.c_str())) << name;
        EXPECT_EQ(o->highlight, 1) << name;
        EXPECT_EQ(graphUpdates(), (std::vector<std::string>{name + "/" + std::to_string(c.type)}));
        ZatMercatorTransform &t = *pane()->getTransform();
        EXPECT_EQ(status()->text(10), kitFormat("LAT: %.2f°", t.revY(at.y)));
        EXPECT_EQ(status()->text(20), kitFormat("LON: %.2f°", t.revX(at.x, at.y)));

        if (c.type == MAP_REACH || c.type == MAP_DAM) {
            std::string shot = std::string("map_main_hover_") + (c.type == MAP_DAM ? "dam" : "reach") + ".png";
            EXPECT_TRUE(kitGrab(appWin, screenshot(shot.c_str()).c_str()));
        }
        // Moving within the same object tells nobody again.
        move(zPoint(at.x, at.y));
        EXPECT_EQ(graphUpdates().size(), 1u) << name;

        std::vector<request> expected;
        for (int id : {c.left, c.middle, c.right})
            if (id)
                expected.push_back({id, name});
        for (int button : {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON})
            click(at, button);
        EXPECT_EQ(requests(), expected) << name;
        EXPECT_TRUE(asked().empty()) << name << ": " << (asked().empty() ? "" : asked()[0].text);
    }
}

// The sample's hatchery lies at the foot of Thistle Dam, on the dam's own
// point: both icons are drawn and each one names itself and opens its own
// windows when the pointer is on it.
TEST_F(MapClicks, TheHatcheryAndTheDamOnOnePointCanEachBeHoveredAndClicked)
{
    mapObject *dam = object("Thistle Dam");
    mapObject *site = object("Thistle Hatchery");
    ASSERT_NE(dam, nullptr);
    ASSERT_NE(site, nullptr);
    ASSERT_EQ(dam->points()[0].compareTo(site->points()[0]), 0);
    ZatMercatorTransform &t = *pane()->getTransform();
    const zPoint damAt = mapIconCentre(t, *dam), siteAt = mapIconCentre(t, *site);
    EXPECT_GE(std::abs(damAt.y - siteAt.y), kMapIconStackStep);
    // Both icons are on the picture: each has pixels of its own around
    // where it is drawn, unlike the map beside it.
    zDisplay *d = pane()->canvas();
    for (zPoint at : {damAt, siteAt}) {
        const unsigned beside = d->getPixel(at.x + 40, at.y).rgb;
        int drawn = 0;
        for (int y = at.y - 4; y <= at.y + 4; ++y)
            for (int x = at.x - 7; x <= at.x + 7; ++x)
                drawn += d->getPixel(x, y).rgb != beside ? 1 : 0;
        EXPECT_GT(drawn, 20) << at.x << "," << at.y;
    }
    const struct Case {
        mapObject *o;
        zPoint at;
        int field;
        const char *format;
        int right; // the request of the right button
    } cases[] = {{dam, damAt, 0, "Dam: %s", 4000}, {site, siteAt, 5, "Release: %s", 4500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.o->label());
        move(emptySpot());
        requests().clear();
        move(c.at);
        EXPECT_EQ(status()->text(c.field), kitFormat(c.format, c.o->label().c_str()));
        EXPECT_EQ(c.o->highlight, 1);
        EXPECT_EQ(dam->highlight + site->highlight, 1);
        if (c.o == site) {
            EXPECT_TRUE(kitGrab(appWin, screenshot("map_hatchery_below_its_dam.png").c_str()));
        }
        click(c.at, MK_RBUTTON);
        EXPECT_EQ(requests(), (std::vector<request>{{c.right, c.o->label()}}));
    }
    move(emptySpot());
}

TEST_F(MapClicks, LeavingALineForEmptyMapClearsItsNameOnce)
{
    zPoint at;
    mapObject *reach = reachable(MAP_REACH, &at);
    ASSERT_NE(reach, nullptr);
    std::vector<std::string> announced;
    struct spy {
        static void cb(void *r, const int code, void *o)
        {
            auto *list = static_cast<std::vector<std::string> *>(r);
            list->push_back(std::to_string(code) + (o ? " " + static_cast<mapObject *>(o)->label() : " null"));
        }
    };
    pane()->evAnnounce.attach(new utMaplet2<const int, void *>(&spy::cb, &announced));
    move(at);
    move(emptySpot());
    move(emptySpot());
    utMaplet2<const int, void *> key(&spy::cb, &announced);
    pane()->evAnnounce.detach(&key);
    EXPECT_EQ(announced, (std::vector<std::string>{"131 " + reach->label(), "131 null"}));
    EXPECT_EQ(status()->text(0), "");
    EXPECT_EQ(reach->highlight, 0);
    EXPECT_TRUE(graphUpdates().size() == 1) << "graphs are told only on entering";
}

TEST_F(MapClicks, ZoomToADraggedRectangleAndBackToTheHomeExtent)
{
    const mapCordset home = mediator()->extents().home();
    EXPECT_EQ(home, mapCordset(map()->westBound + 1, map()->northBound + 1, map()->eastBound - 1, map()->southBound - 1));
    ASSERT_EQ(mediator()->extents().depth(), 1);

    zRect v = pane()->visibleRect();
    zRect r(v.width() / 2 - 50, v.height() / 2 - 25, v.width() / 2 + 50, v.height() / 2 + 25);
    const mapCordset expected = zoomExtent(*pane()->getTransform(), v, r);
    press(zPoint(r.right, r.bottom), MK_LBUTTON);
    move(zPoint(r.left + 20, r.top + 10), MK_LBUTTON);
    move(zPoint(r.left, r.top), MK_LBUTTON);
    release(zPoint(r.left, r.top), MK_LBUTTON);
    EXPECT_EQ(mediator()->extents().depth(), 2);
    EXPECT_EQ(mediator()->extents().current(), expected);
    EXPECT_NEAR(pane()->getTransform()->getOffsetY(), expected.north, 1e-12) << "repainted with the new extent";
    kitGrab(appWin, screenshot("map_main_zoomed.png").c_str());

    // Right click on empty map: one level back; then UnZoom twice, the
    // second finding only the home extent.
    click(emptySpot(), MK_RBUTTON);
    EXPECT_EQ(mediator()->extents().depth(), 1);
    EXPECT_EQ(mediator()->extents().current(), home);
    windowOpeners().unZoom();
    EXPECT_EQ(mediator()->extents().depth(), 0);
    windowOpeners().unZoom();
    EXPECT_EQ(mediator()->extents().current(), home);
    EXPECT_NEAR(pane()->getTransform()->getOffsetY(), home.north, 1e-12);
    EXPECT_TRUE(requests().empty()) << "clicks on empty map open nothing";
}

} // namespace
