// The desktop main window started on the sample river (data/tarnvale.desc
// and base.dat in a scratch directory) with the map's hooks installed, for
// the map's window tests; every modal question is answered with OK, every
// window request of the map is recorded instead of opened, and a listener
// on the graph update broadcaster records what graphs are told.
#pragma once

#include "app/q1main.h"
#include "app/window_openers.h"
#include "dialogs/log_window.h"
#include "dialogs/log_window_hooks.h"
#include "graphs/data/broadcaster.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "kit/status.h"
#include "map/map_hover.h"
#include "map/map_mediator.h"
#include "map/map_pane.h"
#include "map/map_windows.h"
#include "map/model/map_hit.h"
#include "modes/startup.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace maptest {

struct request {
    int id;
    std::string site;
    bool operator==(const request &) const = default;
};

inline std::vector<request> &requests()
{
    static std::vector<request> r;
    return r;
}
inline std::vector<std::string> &graphUpdates()
{
    static std::vector<std::string> g;
    return g;
}
// A graph window following the map: records what it is told.
inline void graphUpdated(void *, const char *name, const int type)
{
    graphUpdates().push_back(std::string(name) + "/" + std::to_string(type));
}
inline std::vector<kitModalRequest> &asked()
{
    static std::vector<kitModalRequest> a;
    return a;
}
// The file name the printer setup question is answered with.
inline std::string &printFile()
{
    static std::string f;
    return f;
}

inline void answerEverything()
{
    kitSetModalHook([](const kitModalRequest &r) {
        asked().push_back(r);
        kitModalAnswer a;
        a.result = IDOK;
        if (r.kind == kitModalRequest::PrinterSetup)
            a.fileName = printFile();
        return a;
    });
}

inline std::string screenshot(const char *name) { return std::string(QUELP_BINARY_DIR "/screenshots/") + name; }

class SampleRiver : public ::testing::Test {
public:
    static inline std::string scratch;
    static inline int savedStderr = -1;

    static void SetUpTestSuite()
    {
        kitInit();
        mkdir(QUELP_BINARY_DIR "/screenshots", 0755);
        char dir[] = "/tmp/quelp1-mapXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch = dir;
        for (const char *f : {"tarnvale.desc", "base.dat"})
            std::ofstream(scratch + "/" + f) << read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/" + f);
        setenv("TMPDIR", dir, 1);
        ASSERT_EQ(chdir(dir), 0);
        savedStderr = dup(2);
        answerEverything();
        registerMapWindows();
        windowOpeners().request = [](int id, const std::string &site) {
            requests().push_back({id, site});
            return nullptr;
        };
        ZatGraphUpdateMed::instance()->evUpdate.attach(new ZatGraphUpdateMed::UpdateMaplet(&graphUpdated, nullptr));
        q1InstallNotifyHandlers();
        registerLogWindow();
        auto *w = new Q1Main;
        // A main window that does not make the map itself yet gets it here.
        if (!dynamic_cast<ZatMapPane *>(theMapPane_))
            windowOpeners().createMap(w);
        ASSERT_EQ(w->ModelStartup("", "quelp1"), 1);
        if (currentMap().map && currentMap().map->icons().empty())
            windowOpeners().readMap(w);
        w->SetUpMenu();
        w->show();
        kitProcessEvents();
    }
    static void TearDownTestSuite()
    {
        std::fflush(stderr);
        dup2(savedStderr, 2);
        std::clearerr(stderr);
        ZatLogDialog::deleteLogFile();
        delete ZatLogDialog::instance(nullptr, 0);
        if (currentMap().pane)
            windowOpeners().destroyMap(appWin);
        delete appWin;
        std::remove((scratch + "/" + quelp_stderr_name).c_str());
        for (const char *f : {"tarnvale.desc", "base.dat"})
            std::remove((scratch + "/" + f).c_str());
        rmdir(scratch.c_str());
        kitSetModalHook(nullptr);
        windowOpeners().request = nullptr;
        ZatGraphUpdateMed::UpdateMaplet key(&graphUpdated, nullptr);
        ZatGraphUpdateMed::instance()->evUpdate.detach(&key);
    }
    void SetUp() override
    {
        answerEverything();
        asked().clear();
        requests().clear();
        graphUpdates().clear();
    }

    static ZatMapPane *pane() { return currentMap().pane; }
    static ZasMapMedQuelp1 *mediator() { return currentMap().mediator; }
    static mapController *map() { return currentMap().map; }
    static zStatusLineEZ *status() { return appWin->statusLine_; }

    // Repaints the map now so the transform fits the pane as shown.
    static void repaint()
    {
        kitProcessEvents();
        pane()->update();
    }
    static mapObject *object(const char *label)
    {
        for (const mapObjectList *list : {&map()->icons(), &map()->geography()})
            for (const auto &o : *list)
                if (o->label() == label)
                    return o.get();
        return nullptr;
    }
    static void move(zPoint p, int keys = 0)
    {
        zMouseMoveEvt e(p, keys);
        pane()->mouseMove(&e);
    }
    static void press(zPoint p, int button)
    {
        zMouseClickEvt e(p, button, button);
        pane()->mouseButtonDown(&e);
    }
    static void release(zPoint p, int button)
    {
        zMouseClickEvt e(p, button, 0);
        pane()->mouseButtonUp(&e);
    }
    static void click(zPoint p, int button)
    {
        press(p, button);
        release(p, button);
    }
    // A pixel where the hover finds exactly this object: its icon's point,
    // or a point of a line (or near it, or the middle between two points)
    // that no icon covers and where the hover picks this line.
    static bool spotFor(const mapObject *o, zPoint *out)
    {
        ZatMercatorTransform &t = *pane()->getTransform();
        zRect v = pane()->visibleRect();
        std::vector<zPoint> tries;
        const auto &pts = o->points();
        for (size_t i = 0; i < pts.size(); ++i) {
            zPoint p = t(pts[i]);
            tries.push_back(p);
            // Just outside an icon's square on the same point, still within
            // the line's wider one (a headwater under a release site).
            for (zPoint d : {zPoint(12, 0), zPoint(-12, 0), zPoint(0, 12), zPoint(0, -12), zPoint(12, -12), zPoint(-12, -12)})
                tries.push_back(zPoint(p.x + d.x, p.y + d.y));
            if (i + 1 < pts.size()) {
                zPoint q = t(pts[i + 1]);
                tries.push_back(zPoint((p.x + q.x) / 2, (p.y + q.y) / 2));
            }
        }
        for (zPoint p : tries) {
            if (!v.contains(p))
                continue;
            mapObject *icon = mapHitIcon(*map(), t, p, kMapIconTolerance);
            bool isIcon = o->type() == MAP_DAM || o->type() == MAP_RELEASE_SITE;
            if (isIcon ? icon == o
                       : (!icon && mapHitGeography(*map(), t, p, 15, mapTie::LaterWins) == o)) {
                *out = p;
                return true;
            }
        }
        return false;
    }
    // A pixel with nothing of the map within 20 pixels.
    static zPoint emptySpot()
    {
        ZatMercatorTransform &t = *pane()->getTransform();
        zRect v = pane()->visibleRect();
        for (int y = 20; y < v.bottom - 20; y += 10)
            for (int x = 20; x < v.right - 20; x += 10)
                if (!mapHitIcon(*map(), t, zPoint(x, y), 20) && !mapHitGeography(*map(), t, zPoint(x, y), 20, mapTie::LaterWins))
                    return zPoint(x, y);
        return zPoint(1, 1);
    }
    // Every pixel of the map pane's backing image, to compare two states.
    static std::vector<unsigned> snapshot()
    {
        zDisplay *d = pane()->canvas();
        std::vector<unsigned> px;
        px.reserve(size_t(d->width()) * size_t(d->height()));
        for (int y = 0; y < d->height(); ++y)
            for (int x = 0; x < d->width(); ++x)
                px.push_back(d->getPixel(x, y).rgb);
        return px;
    }
};

} // namespace maptest
