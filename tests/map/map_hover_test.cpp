// Hovering over the sample river's map: the pointer going straight from
// one kind of object onto the other (a dam onto the release site drawn 16
// pixels from it, a release site onto a reach, and back) leaves only the
// object under the pointer highlighted and named in the status line, and
// the map looks as if the pointer had come onto it from empty map.
#include "map_test_util.h"

#include "map/model/map_hit.h"

namespace {

using namespace maptest;

std::vector<std::string> announced;

void spyAnnounce(void *, const int code, void *object)
{
    if (code != MAP_ANN_HOVER_SITE && code != MAP_ANN_HOVER_GEO)
        return;
    auto *o = static_cast<mapObject *>(object);
    announced.push_back(std::to_string(code) + " " + (o ? o->label() : std::string("null")));
}

class MapHover : public SampleRiver {
protected:
    static void SetUpTestSuite()
    {
        SampleRiver::SetUpTestSuite();
        pane()->evAnnounce.attach(new utMaplet2<const int, void *>(&spyAnnounce, nullptr));
    }
    void SetUp() override
    {
        SampleRiver::SetUp();
        repaint();
        move(emptySpot());
        announced.clear();
    }
    // Where the hover finds this object: an icon where it is drawn (icons
    // on one point stand apart), a line where no icon covers it.
    static zPoint spot(const mapObject *o)
    {
        ZatMercatorTransform &t = *pane()->getTransform();
        if (o->type() == MAP_DAM || o->type() == MAP_RELEASE_SITE) {
            const zPoint p = mapIconCentre(t, *o);
            EXPECT_EQ(mapHitIcon(*map(), t, p, kMapIconTolerance), o) << o->label();
            return p;
        }
        zPoint p;
        EXPECT_TRUE(spotFor(o, &p)) << o->label();
        return p;
    }
    static std::string nameOf(const mapObject *o)
    {
        switch (o->type()) {
        case MAP_DAM: return "Dam: " + o->label();
        case MAP_RELEASE_SITE: return "Release: " + o->label();
        case MAP_REACH: return "Reach: " + o->label();
        default: return "Headwater: " + o->label();
        }
    }
};

TEST_F(MapHover, StraightOntoAnObjectOfTheOtherKindLeavesOnlyThatOneShown)
{
    // A reach the pointer can stand on away from every icon.
    const mapObject *reach = nullptr;
    zPoint unused;
    for (const auto &o : map()->geography())
        if (!reach && o->type() == MAP_REACH && spotFor(o.get(), &unused))
            reach = o.get();
    ASSERT_NE(reach, nullptr);
    mapObject *dam = object("Thistle Dam"), *site = object("Thistle Hatchery");
    ASSERT_NE(dam, nullptr);
    ASSERT_NE(site, nullptr);
    const zPoint damAt = spot(dam), siteAt = spot(site);
    // The two icons stand close enough for one move to go from one to the other.
    ASSERT_LE(std::abs(damAt.x - siteAt.x) + std::abs(damAt.y - siteAt.y), 16);

    struct Case {
        const mapObject *from, *to;
        const char *shot; // screenshot of the arrival, or null
    } cases[] = {
        {dam, site, "map_hover_dam_to_site.png"},
        {site, dam, "map_hover_site_to_dam.png"},
        {site, reach, nullptr},
        {reach, site, nullptr},
    };
    for (const Case &c : cases) {
        const std::string what = c.from->label() + " -> " + c.to->label();
        const bool toSite = c.to->type() == MAP_RELEASE_SITE;
        const int leftCode = toSite ? MAP_ANN_HOVER_GEO : MAP_ANN_HOVER_SITE;
        const int onCode = toSite ? MAP_ANN_HOVER_SITE : MAP_ANN_HOVER_GEO;
        // The map with the pointer on the object, come from empty map.
        move(spot(c.to));
        const std::vector<unsigned> alone = snapshot();
        move(emptySpot());

        move(spot(c.from));
        announced.clear();
        move(spot(c.to));
        EXPECT_EQ(c.from->highlight, 0) << what;
        EXPECT_EQ(c.to->highlight, 1) << what;
        EXPECT_EQ(announced, (std::vector<std::string>{std::to_string(leftCode) + " null",
                                                       std::to_string(onCode) + " " + c.to->label()}))
            << what;
        EXPECT_EQ(status()->text(toSite ? 5 : 0), nameOf(c.to)) << what;
        EXPECT_EQ(status()->text(toSite ? 0 : 5), "") << what;
        EXPECT_TRUE(snapshot() == alone) << what << ": the object left keeps a highlight on the map";
        if (c.shot) {
            kitProcessEvents();
            EXPECT_TRUE(kitGrab(appWin, screenshot(c.shot).c_str()));
        }
        move(emptySpot());
        EXPECT_EQ(c.to->highlight, 0) << what;
        EXPECT_EQ(status()->text(0), "") << what;
        EXPECT_EQ(status()->text(5), "") << what;
    }
}

} // namespace
