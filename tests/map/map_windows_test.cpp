// The map in the main window through its hooks, on the sample river: the
// map drawn with dams, reaches, headwaters and release sites (screenshots
// with the grid on and off), the grid toggle keeping one grid layer drawn
// last, icons that follow releases and transport, and Print Map writing a
// one-page PDF without disturbing the screen's projection, and a print
// that fails leaving the map as on the screen.
#include "map_test_util.h"

#include "app/ut_utilities.h"
#include "dialogs/message_box_shot.h"
#include "engine/records.h"
#include "engine/translist.h"
#include "map/map_layers.h"
#include "support/full_disk.h"

#include <QApplication>
#include <QFontMetrics>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

using namespace maptest;

class MapWindows : public SampleRiver {
protected:
    void SetUp() override
    {
        SampleRiver::SetUp();
        repaint();
    }
    // Every pixel of the map as shown.
    static std::vector<zColor> picture()
    {
        zDisplay *d = pane()->canvas();
        std::vector<zColor> out;
        for (int y = 0; y < d->height(); ++y)
            for (int x = 0; x < d->width(); ++x)
                out.push_back(d->getPixel(x, y));
        return out;
    }
    static int countColour(zColor c)
    {
        zDisplay *d = pane()->canvas();
        int n = 0;
        for (int y = 0; y < d->height(); ++y)
            for (int x = 0; x < d->width(); ++x)
                n += d->getPixel(x, y) == c;
        return n;
    }
};

TEST_F(MapWindows, TheSampleRiverIsDrawnWithAndWithoutTheGrid)
{
    ASSERT_NE(dynamic_cast<ZatMapPane *>(theMapPane_), nullptr);
    EXPECT_EQ(mediator()->countSubMediators(MAP_SUB_GRID_LINES), 1) << "grid lines are on at start";
    // The home extent shows every icon; the icon bitmap covers its point.
    ZatMercatorTransform &t = *pane()->getTransform();
    for (const auto &o : map()->icons()) {
        zPoint p = t(o->points()[0]);
        EXPECT_TRUE(pane()->visibleRect().contains(p)) << o->label();
        EXPECT_NE(pane()->canvas()->getPixel(p.x, p.y), zColors::white) << o->label();
    }
    EXPECT_GT(countColour(zColor(0, 0, 255)), 200) << "the reaches in blue";
    EXPECT_TRUE(kitGrab(appWin, screenshot("map_main_grid.png").c_str()));

    const int greyWithGrid = countColour(zColor(128, 128, 128));
    windowOpeners().showGrid(false);
    repaint();
    EXPECT_EQ(mediator()->countSubMediators(MAP_SUB_GRID_LINES), 0);
    EXPECT_LT(countColour(zColor(128, 128, 128)), greyWithGrid);
    EXPECT_TRUE(kitGrab(appWin, screenshot("map_main_nogrid.png").c_str()));

    windowOpeners().showGrid(true);
    windowOpeners().showGrid(true);
    repaint();
    EXPECT_EQ(mediator()->countSubMediators(MAP_SUB_GRID_LINES), 1) << "switching on twice gives one grid";
    EXPECT_EQ(countColour(zColor(128, 128, 128)), greyWithGrid);
}

// The map holds the magnitudes of a river's latitudes and longitudes (a
// river near 12 degrees south is drawn as one near 12 north), so the grid
// labels and the pointer's place on the status line give the degrees
// alone, never a hemisphere the map cannot tell, in one form (a degree
// sign) that fits the status line's fields. Two views: a river near 12
// degrees south just east of the zero meridian (magnitudes 12.2 to 12.8
// and 0.2 to 0.8, shown a degree wider as the map shows a river), and the
// sample river as at start-up.
TEST_F(MapWindows, GridLabelsAndThePointersPlaceGiveTheDegreesAlone)
{
    struct Case {
        const char *what;
        bool zoomed;
        mapCordset extent;
        std::vector<std::string> labels; // parallels from the bottom up, then meridians from the right
        const char *shot;
    } cases[] = {
        {"a river near 12 S, 0.5 E", true, mapCordset(1.8, 13.8, -0.8, 11.2),
         {"12°", "13°", "-1°", "0°", "1°", "2°"}, "map_grid_degrees_south_east"},
        {"the sample river", false, mapCordset(),
         {"39°", "40°", "41°", "42°", "141°", "142°", "143°", "144°", "145°", "146°"}, "map_grid_degrees_sample"},
    };
    auto *grid = static_cast<ZasMapMedGridLines *>(mediator()->subMediator(MAP_SUB_GRID_LINES));
    ASSERT_NE(grid, nullptr);
    const QFontMetrics metrics(QApplication::font());
    const std::regex degrees("(LAT|LON): -?[0-9]+\\.[0-9]{2}°");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.zoomed)
            mediator()->pushCoordset(c.extent);
        repaint();
        EXPECT_EQ(grid->drawnLabels(), c.labels);
        const zRect v = pane()->visibleRect();
        move(zPoint((v.left + v.right) / 2, (v.top + v.bottom) / 2));
        for (int field : {10, 20}) {
            const std::string text = status()->text(field);
            EXPECT_TRUE(std::regex_match(text, degrees)) << text;
            // The field's frame takes a pixel on each side.
            EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(text)), status()->fieldRect(field).width() - 2)
                << text;
        }
        EXPECT_TRUE(kitGrab(appWin, screenshot((std::string(c.shot) + ".png").c_str()).c_str()));
        if (c.zoomed)
            mediator()->popCoordset();
    }
    // The widest places the map shows fit too: it holds magnitudes (up to
    // 90 and 180 degrees) and shows a degree around them.
    for (auto [field, widest] : {std::pair<int, const char *>{10, "LAT: 91.00°"}, {20, "LON: 181.00°"}})
        EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(widest)), status()->fieldRect(field).width() - 2)
            << widest;
    repaint();
}

TEST_F(MapWindows, IconsFollowReleasesAndTransport)
{
    auto *icons = static_cast<ZasMapMedIcons *>(mediator()->subMediator(MAP_SUB_ICONS));
    mapObject *dam = nullptr, *site = nullptr;
    for (const auto &o : map()->icons()) {
        if (!dam && o->type() == MAP_DAM) {
            river_segment *seg = getRiverSegmentHandle(o->label().c_str(), 1);
            if (seg && !seg->dam->transport)
                dam = o.get();
        }
        if (!site && o->type() == MAP_RELEASE_SITE)
            site = o.get();
    }
    ASSERT_TRUE(dam && site);
    // The sample data releases fish at every site: without the run's
    // releases for a moment, the site shows the plain flag.
    ::release *keep = current->releases;
    EXPECT_EQ(icons->iconIndex(site), 4);
    current->releases = nullptr;
    EXPECT_EQ(icons->iconIndex(dam), 2);
    EXPECT_EQ(icons->iconIndex(site), 0);
    // Give the site a release and the dam a transport record, for a moment.
    river_segment *seg = getRiverSegmentHandle(dam->label().c_str(), 1);
    seg->dam->transport = std::make_unique<translist>();
    rel_site *rs = nullptr;
    for (rel_site *s = release_site; s; s = s->next)
        if (s->name == site->label())
            rs = s;
    ASSERT_NE(rs, nullptr);
    ::release r;
    r.site = rs;
    current->releases = &r;
    EXPECT_EQ(icons->iconIndex(dam), 6);
    EXPECT_EQ(icons->iconIndex(site), 4);
    EXPECT_EQ(icons->bitmap(6).width(), 17);
    EXPECT_EQ(icons->bitmap(4).width(), 21);
    current->releases = nullptr;
    seg->dam->transport.reset();
    EXPECT_EQ(icons->iconIndex(dam), 2);
    EXPECT_EQ(icons->iconIndex(site), 0);
    current->releases = keep;
}

TEST_F(MapWindows, PrintMapWritesOnePageAndKeepsTheScreenProjection)
{
    printFile() = screenshot("map_print.pdf");
    std::remove(printFile().c_str());
    const double scaleBefore = pane()->getTransform()->getScale();
    windowOpeners().printMap();
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0].kind, kitModalRequest::PrinterSetup);
    std::ifstream in(printFile(), std::ios::binary);
    ASSERT_TRUE(in.good()) << printFile();
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string pdf = ss.str();
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    size_t pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 1u);
    ASSERT_NE(pane()->getTransform(), nullptr);
    EXPECT_DOUBLE_EQ(pane()->getTransform()->getScale(), scaleBefore) << "hover after printing uses the screen's transform";
    EXPECT_EQ(pane()->isPrintMode(), 0);
    // A file that cannot be made: the reason is told, the map is as before.
    asked().clear();
    printFile() = "/nonexistent-quelp1-folder/map.pdf";
    windowOpeners().printMap();
    ASSERT_EQ(asked().size(), 2u);
    EXPECT_EQ(asked()[1].title, "Print Error");
    EXPECT_EQ(asked()[1].text, "Unable to print to file /nonexistent-quelp1-folder/map.pdf: No such file or directory.");
    EXPECT_EQ(pane()->isPrintMode(), 0);
    EXPECT_DOUBLE_EQ(pane()->getTransform()->getScale(), scaleBefore);
    // The pages printed come back: none after a failure, one for the map.
    EXPECT_EQ(pane()->printMap(nullptr), 0);
    printFile() = screenshot("map_print_again.pdf");
    std::remove(printFile().c_str());
    EXPECT_EQ(pane()->printMap(nullptr), 1);
}

// A print whose pages cannot be written (a full disk): the box gives the
// system's reason, and the map, repainted while the box is up as the
// window system does, is drawn as on the screen, not as on the page.
TEST_F(MapWindows, AFailedPrintLeavesTheMapAsOnTheScreen)
{
    const std::string folder = scratch + "/full";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    printFile() = folder + "/map.pdf";
    const std::string said = "Unable to print to file " + printFile() + ": No space left on device.";
    const std::vector<zColor> before = picture();
    const double scaleBefore = pane()->getTransform()->getScale();
    static std::vector<zColor> underTheBox;
    underTheBox.clear();
    {
        fulldisk::Full full(folder);
        kitSetModalHook([](const kitModalRequest &r) {
            asked().push_back(r);
            if (r.kind == kitModalRequest::MessageBox) {
                pane()->kitRender();
                underTheBox = picture();
            }
            kitModalAnswer a;
            a.result = IDOK;
            a.fileName = printFile();
            return a;
        });
        EXPECT_EQ(pane()->printMap(nullptr), 0);
    }
    ASSERT_EQ(asked().size(), 2u);
    EXPECT_EQ(asked()[1].title, "Print Error");
    EXPECT_EQ(asked()[1].text, said);
    EXPECT_TRUE(underTheBox == before) << "the map under the box is drawn as on the screen";
    pane()->kitRender();
    EXPECT_EQ(pane()->isPrintMode(), 0);
    ASSERT_NE(pane()->getTransform(), nullptr);
    EXPECT_DOUBLE_EQ(pane()->getTransform()->getScale(), scaleBefore);
    EXPECT_TRUE(picture() == before) << "the map is drawn with the screen's icons and projection";
    EXPECT_TRUE(kitGrab(appWin, screenshot("map_after_failed_print.png").c_str()));

    // The box as the user sees it, over the map.
    std::shared_ptr<MessageBoxShot> shot;
    {
        fulldisk::Full full(folder);
        answerFileDialogThenShowBoxes(printFile());
        shot = shootNextMessageBox("map_print_failed_box");
        windowOpeners().printMap();
    }
    EXPECT_TRUE(shot->taken);
    EXPECT_EQ(shot->text, said);
    EXPECT_TRUE(picture() == before);
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "nothing is left of the print";
}

} // namespace
