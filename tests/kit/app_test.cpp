// The kit's application services: modal questions answered through the
// hook, work posted from another thread, the window system's warnings kept
// off standard error, frame menus from resources, timers and help pages.
#include "kit/app.h"
#include "kit/controls.h"
#include "kit/dialog_geometry.h"
#include "kit/modal.h"
#include "kit/status.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QLabel>
#include <QThreadPool>
#include <QWidget>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Set by a test that ends its process: the program's last destructor, run
// after every exit handler, ends the process with the number of threads
// still there as its status.
bool statusIsThreadsAtTheEnd = false;

__attribute__((destructor)) void endWithTheThreadsLeft()
{
    if (!statusIsThreadsAtTheEnd)
        return;
    int threads = 0;
    for ([[maybe_unused]] const auto &t : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    _exit(threads);
}

class AppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kitInit(); }
    void TearDown() override { kitSetModalHook(nullptr); }
};

TEST_F(AppTest, MessageBoxesAreAnsweredThroughTheHook)
{
    std::vector<kitModalRequest> asked;
    struct { unsigned style; int answer; bool ok, yes, no, cancel; } cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, IDOK, true, false, false, false},
        {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, false, false, false, true},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES, false, true, false, false},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDNO, false, false, true, false},
    };
    for (auto &c : cases) {
        kitSetModalHook([&](const kitModalRequest &r) {
            asked.push_back(r);
            kitModalAnswer a;
            a.result = c.answer;
            return a;
        });
        zMessage m(nullptr, "File already exists, overwrite it?", "QUELP Passage", c.style);
        EXPECT_EQ(m.result(), c.answer);
        EXPECT_EQ(m.isOk(), c.ok);
        EXPECT_EQ(m.isYes(), c.yes);
        EXPECT_EQ(m.isNo(), c.no);
        EXPECT_EQ(m.isCancel(), c.cancel);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().kind, kitModalRequest::MessageBox);
        EXPECT_EQ(asked.back().style, c.style);
        EXPECT_EQ(asked.back().title, "QUELP Passage");
        EXPECT_EQ(asked.back().text, "File already exists, overwrite it?");
    }
    // The codes are the usual ones.
    EXPECT_EQ(IDOK, 1);
    EXPECT_EQ(IDCANCEL, 2);
    EXPECT_EQ(IDYES, 6);
    EXPECT_EQ(IDNO, 7);
}

TEST_F(AppTest, FileFormsReportTheChosenNameOrNothing)
{
    kitModalRequest seen;
    kitSetModalHook([&](const kitModalRequest &r) {
        seen = r;
        kitModalAnswer a;
        if (r.kind == kitModalRequest::FileSave) {
            a.result = IDOK;
            a.fileName = "out.txt";
        }
        return a; // open: cancelled
    });
    zFileSaveAsForm save(nullptr, "Save as...", "*.txt", {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}});
    EXPECT_TRUE(save.completed());
    EXPECT_EQ(save.name(), "out.txt");
    EXPECT_EQ(seen.title, "Save as...");
    EXPECT_EQ(seen.fileName, "*.txt");
    ASSERT_EQ(seen.filters.size(), 2u);
    EXPECT_EQ(seen.filters[1].second, "*.*");
    zFileOpenForm open(nullptr, "Flow Archive File", "", {{"All Files (*.*)", "*.*"}});
    EXPECT_FALSE(open.completed());
    EXPECT_EQ(open.name(), "");
    EXPECT_EQ(seen.kind, kitModalRequest::FileOpen);
}

TEST_F(AppTest, WorkPostedFromAnotherThreadRunsOnTheMainThreadInOrder)
{
    std::vector<int> order;
    std::atomic<int> offMain{0};
    const int n = 2000;
    std::thread worker([&] {
        for (int i = 0; i < n; ++i)
            postToMainThread([&, i] {
                if (!isMainThread()) ++offMain;
                order.push_back(i);
            });
    });
    worker.join();
    for (int spins = 0; spins < 100 && int(order.size()) < n; ++spins)
        kitProcessEvents();
    ASSERT_EQ(int(order.size()), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(order[size_t(i)], i);
    EXPECT_EQ(offMain.load(), 0);
}

// Starts the kit and has the window system's pool run four pieces of work at
// once; returns when they are done, the pool's threads idle but there.
void startPooledThreads()
{
    kitInit();
    std::atomic<int> ran{0};
    for (int i = 0; i < 4; ++i)
        QThreadPool::globalInstance()->start([&ran] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++ran;
        });
    while (ran.load() < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The window system's pool of worker threads (it converts and scales large
// images on it) is joined at exit: the program ends with its main thread
// alone, not with threads that a leak check at exit would stop mid-start.
TEST_F(AppTest, PooledThreadsAreJoinedAtExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            statusIsThreadsAtTheEnd = true;
            startPooledThreads();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

// A process forked from the program (a death test, a child that runs a
// command) has none of the pool's threads: it ends at once, not waiting for
// threads that are not there.
TEST_F(AppTest, AForkedProcessEndsWithoutWaitingForThePool)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startPooledThreads();
            const pid_t child = fork();
            if (child == 0)
                std::exit(0);
            for (int waited = 0; waited < 1000; ++waited) {
                // How it ended aside: under the leak checker a forked copy of
                // a threaded process ends on a report about the threads it
                // has not.
                if (waitpid(child, nullptr, WNOHANG) == child)
                    _exit(40);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            kill(child, SIGKILL);
            _exit(42);
        },
        ::testing::ExitedWithCode(40), "");
}

TEST_F(AppTest, WindowSystemWarningsStayOffStandardError)
{
    char name[] = "/tmp/quelp1-kit-stderrXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    std::fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    qWarning("a warning of the window system");
    qDebug("a debug line of the window system");
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    off_t size = lseek(fd, 0, SEEK_END);
    close(fd);
    unlink(name);
    EXPECT_EQ(size, 0);
}

class MenuFrame : public zAppFrame {
public:
    MenuFrame() : zAppFrame(nullptr, new zFrameSizer(0, 0, 400, 300), FRAME_NORMAL, "menus") {}
    std::vector<int> got;
    int command(zCommandEvt *e) override
    {
        got.push_back(e->id);
        return 1;
    }
};

TEST_F(AppTest, MenusFromResourcesSendTheirIds)
{
    MenuFrame f;
    ASSERT_TRUE(f.setMenu(401));
    EXPECT_FALSE(f.setMenu(12345));
    EXPECT_TRUE(f.menuChecked(109));
    EXPECT_TRUE(f.menuChecked(110));
    EXPECT_FALSE(f.menuChecked(410));
    QAction *exitItem = nullptr;
    for (QAction *a : f.widget()->findChildren<QAction *>())
        if (a->text() == "&Exit") exitItem = a;
    ASSERT_NE(exitItem, nullptr);
    exitItem->trigger();
    ASSERT_EQ(f.got.size(), 1u);
    EXPECT_EQ(f.got[0], 416);
    f.menuCheck(109, false);
    EXPECT_FALSE(f.menuChecked(109));
}

TEST_F(AppTest, ToolbarAndStatusLine)
{
    MenuFrame f;
    zToolbar bar(&f);
    bar.addSpacer(9);
    bar.addButton(410, 410);
    bar.addButton(100, 100, true);
    bar.addTextButton(440, "UnZoom", 80);
    zStatusLineEZ status(&f);
    status.addField(10, 80);
    status.addField(5, 220);
    status.setText(0, "Reach 3");
    status.setText(5, "dam icon");
    EXPECT_EQ(status.text(0), "Reach 3");
    EXPECT_EQ(status.text(5), "dam icon");
    EXPECT_EQ(status.text(20), ""); // no such field
    bar.setPressed(100, true);
    EXPECT_TRUE(bar.pressed(100));
    EXPECT_TRUE(f.got.empty()); // pressing from code sends nothing
    bar.click(410);
    bar.click(100);
    bar.click(440);
    EXPECT_EQ(f.got, (std::vector<int>{410, 100, 440}));
    EXPECT_FALSE(bar.pressed(100));
    f.show();
    std::string png = std::string(QUELP_BINARY_DIR) + "/toolbar.png";
    EXPECT_TRUE(kitGrab(&f, png.c_str()));
}

// Field widths are given in pixels of the classic 8-point status font; the
// line's own, larger type must still show the widest texts written there
// whole (the map writes coordinates such as "LON: 143.90" into 80 pixels).
TEST_F(AppTest, StatusFieldsShowTheirWidestTextsWhole)
{
    struct Case { int id; int width; const char *text; };
    const Case cases[] = {
        {10, 80, "LAT: -40.15"},
        {20, 80, "LON: 143.90"},
        {30, 80, "LON: 146.45"},
        {5, 220, "Release: Upper Tarn Hatchery"},
    };
    MenuFrame f;
    zStatusLineEZ status(&f);
    for (const Case &c : cases) {
        status.addField(c.id, c.width);
        status.setText(c.id, c.text);
    }
    f.show();
    kitProcessEvents();
    const auto labels = f.widget()->findChildren<QLabel *>();
    for (const Case &c : cases) {
        const QLabel *shown = nullptr;
        for (const QLabel *l : labels)
            if (l->text() == QString::fromUtf8(c.text))
                shown = l;
        ASSERT_NE(shown, nullptr) << c.text;
        // The field's fixed width, whether or not the layout has run yet.
        EXPECT_EQ(shown->minimumWidth(), shown->maximumWidth()) << c.text;
        EXPECT_GE(shown->maximumWidth(), shown->sizeHint().width()) << c.text;
    }
    std::string png = std::string(QUELP_BINARY_DIR) + "/screenshots/status_line_fields.png";
    EXPECT_TRUE(kitGrab(&f, png.c_str()));
}

TEST_F(AppTest, TimerFiresItsCallbackOnTheEventLoop)
{
    int fired = 0;
    zTimer t(1, [&] { ++fired; });
    EXPECT_TRUE(t.active());
    EXPECT_EQ(t.interval(), 1);
    for (int i = 0; i < 200 && fired == 0; ++i) {
        usleep(2000);
        kitProcessEvents();
    }
    EXPECT_GT(fired, 0);
    t.stop();
    EXPECT_FALSE(t.active());
}

TEST_F(AppTest, HelpPagesComeFromTheHelpFile)
{
    char name[] = "/tmp/quelp1-helpXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(name);
        out << "@page 83\n<h1>Text windows</h1>\n@page 84\n<h1>Message log</h1>\n<p>Levels.</p>\n";
    }
    zHelp help(name);
    EXPECT_EQ(help.pageText(83), "<h1>Text windows</h1>\n");
    EXPECT_EQ(help.pageText(84), "<h1>Message log</h1>\n<p>Levels.</p>\n");
    EXPECT_EQ(help.pageText(8), "<p>Help page 8 is not written yet.</p>\n");
    help.jumpToPage(84);
    EXPECT_EQ(help.shownPage(), 84);
    unlink(name);
    zHelp none("/nonexistent/quelp1.zhp");
    EXPECT_EQ(none.pageText(1), "<p>Help page 1 is not written yet.</p>\n");
}

// Pixels of the screen where the window lies that differ from what the
// window draws itself: 0 while the screen shows it, all of them where a
// window taken for shown is not on the screen.
int pixelsNotOnTheScreen(zWindow *w)
{
    QWidget *top = w->widget();
    kitProcessEvents();
    const QImage own = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = top->mapToGlobal(QPoint(0, 0));
    const QImage seen = QGuiApplication::primaryScreen()
                            ->grabWindow(0, at.x(), at.y(), top->width(), top->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    if (seen.size() != own.size())
        return own.width() * own.height();
    int differ = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            differ += seen.pixel(x, y) != own.pixel(x, y);
    return differ;
}

// The help window fits the screen it is shown on (a 640 x 480 one and a
// smaller one), with its Close button whole. Each way of leaving it (its
// Close button, Escape, the close box) leaves it able to open again: the
// next page shows it, the screen showing its page, the keys going to it,
// and it is the window-system window shown before: left, it was hidden,
// not taken down (one taken down by its close and shown again stays blank
// on a display). Shot as reopened after Escape.
TEST_F(AppTest, HelpWindowFitsTheScreenAndClosesWithItsButtonAndEscape)
{
    zHelp help("/nonexistent/quelp1.zhp");
    EXPECT_EQ(help.window(), nullptr);
    for (const zRect screen : {zRect(0, 0, 640, 480), zRect(0, 0, 400, 300)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + " x " + std::to_string(screen.height()));
        kitSetAvailableScreen(screen);
        WId shown = 0; // the window the screen showed it in before
        for (const char *how : {"Close", "Escape", "close box", "Close"}) {
            SCOPED_TRACE(how);
            help.jumpToPage(7);
            kitProcessEvents();
            zWindow *w = help.window();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->isVisible());
            EXPECT_EQ(pixelsNotOnTheScreen(w), 0);
            if (shown) {
                EXPECT_EQ(w->widget()->winId(), shown) << "shown in a window the screen did not show before";
            }
            shown = w->widget()->winId();
            EXPECT_EQ(QGuiApplication::focusWindow(), w->widget()->windowHandle()); // the keys go to it
            EXPECT_EQ(w->caption(), "Help");
            const zRect f = kitFrameRect(w);
            EXPECT_TRUE(f.left >= screen.left && f.top >= screen.top && f.right <= screen.right &&
                        f.bottom <= screen.bottom)
                << f.left << ", " << f.top << ", " << f.right << ", " << f.bottom;
            zButton *close = nullptr;
            for (zWindow *c : w->children())
                if (auto *b = dynamic_cast<zPushButton *>(c); b && b->text() == "Close")
                    close = b;
            ASSERT_NE(close, nullptr);
            EXPECT_TRUE(kitWhollyShown(close));
            if (screen.width() == 640 && *how == 'c') {
                std::filesystem::create_directories(QUELP_BINARY_DIR "/screenshots");
                EXPECT_TRUE(kitGrab(w, QUELP_BINARY_DIR "/screenshots/help_window_640x480.png"));
            }
            if (*how == 'C')
                close->click();
            else if (*how == 'E')
                QTest::keyClick(w->widget()->windowHandle(), Qt::Key_Escape);
            else
                w->widget()->windowHandle()->close(); // as the window system closes it
            kitProcessEvents();
            EXPECT_FALSE(w->isVisible());
        }
    }
    kitSetAvailableScreen(zRect());
}

TEST_F(AppTest, ClipboardHoldsText)
{
    zClipboard c;
    c.clear();
    c.add("line 1\nline 2");
    EXPECT_EQ(c.getText(), "line 1\nline 2");
}

} // namespace
