// Start-up of the window system, the main-thread work queue, timers, the
// clipboard, help pages, icons and printf-style formatting.
#include "kit/app.h"
#include "kit/controls.h"
#include "kit/qt_private.h"
#include "kit/resource.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextBrowser>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {
QApplication *theApp = nullptr;
int fakeArgc = 1;
char fakeName[] = "quelp1";
char *fakeArgv[] = {fakeName, nullptr};

// The window system's own diagnostics never reach the program's standard
// error, which the program captures and shows to the user.
// A fatal one (no display to open) still says why the program stops.
void dropQtMessages(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "quelp1: %s\n", msg.toLocal8Bit().constData());
}

// The window system draws and converts large images on its pool of worker
// threads, and leaves that pool running when the program ends. At exit the
// pool is emptied and its threads joined, so that the program ends with no
// thread of its own still starting or stopping while the process winds down
// (a leak check at exit stops and reads every thread). A process forked from
// the program has none of the pool's threads, only their records: it ends
// without waiting for them.
pid_t poolOwner = 0;

// The name the window system gives the pool's threads, as the system shows
// it for each thread of the process.
bool pooledThreadsRemain()
{
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "Thread (pooled)")
            return true;
    }
    return false;
}

void joinPooledThreads()
{
    if (getpid() != poolOwner)
        return;
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool)
        return;
    pool->waitForDone(5000);
    // The pool's threads are detached: once they have said they are done,
    // they still have to end. Wait for that, a second at most.
    for (int waited = 0; waited < 500 && pooledThreadsRemain(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void joinPooledThreadsAtExit()
{
    static bool registered = false;
    if (!registered) {
        poolOwner = getpid();
        registered = std::atexit(joinPooledThreads) == 0;
    }
}
}

void kitInit(int *argc, char **argv)
{
    if (theApp || QCoreApplication::instance()) {
        if (!theApp)
            theApp = qobject_cast<QApplication *>(QCoreApplication::instance());
        joinPooledThreadsAtExit();
        kitWatchPopupKeys();
        return;
    }
    qInstallMessageHandler(dropQtMessages);
    if (!argc || !argv) {
        argc = &fakeArgc;
        argv = fakeArgv;
    }
    theApp = new QApplication(*argc, argv);
    joinPooledThreadsAtExit();
    kitWatchPopupKeys();
    // The window system sets the user's locale; numbers are read and
    // written with the C library's rules, so the numeric part stays "C".
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    QFont f("DejaVu Sans");
    f.setPixelSize(13);
    QApplication::setFont(f);
}

bool kitReady() { return QCoreApplication::instance() != nullptr; }

zApp::zApp(int *argc, char **argv) { kitInit(argc, argv); }
zApp::~zApp() = default;

int zApp::go() { return QApplication::exec(); }
void zApp::quit(int code) { QCoreApplication::exit(code); }

int zApp::screenWidth()
{
    kitInit();
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 800;
}

void postToMainThread(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void kitProcessEvents()
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- timers -------------------------------------------------------------------

struct zTimer::Impl {
    QTimer timer;
    std::function<void()> fn;
};

zTimer::zTimer(int ms, std::function<void()> fn) : d(std::make_unique<Impl>())
{
    kitInit();
    d->fn = std::move(fn);
    d->timer.setInterval(ms);
    QObject::connect(&d->timer, &QTimer::timeout, [this]() { fire(); });
    d->timer.start();
}
zTimer::~zTimer() { d->timer.stop(); }
void zTimer::start() { d->timer.start(); }
void zTimer::stop() { d->timer.stop(); }
bool zTimer::active() const { return d->timer.isActive(); }
int zTimer::interval() const { return d->timer.interval(); }
void zTimer::fire()
{
    if (d->fn) {
        auto fn = d->fn; // the callback may delete this timer
        fn();
    }
}

// ---- clipboard ----------------------------------------------------------------

void zClipboard::clear()
{
    kitInit();
    QGuiApplication::clipboard()->clear();
}
void zClipboard::add(const char *text)
{
    kitInit();
    QGuiApplication::clipboard()->setText(kitQ(text));
}
std::string zClipboard::getText() const
{
    kitInit();
    return kitS(QGuiApplication::clipboard()->text());
}

// ---- help ---------------------------------------------------------------------

namespace {

// The help window: the page over a row holding its Close button. Escape
// closes it as the close box does (it has no Cancel); closed either way,
// it is only hidden, and the next page shows in it again. Its frame is
// kept on the screen it is shown on, made smaller where the screen is.
class HelpWindow : public zPopupFrame {
public:
    enum { kClose = 1, kMargin = 8, kButtonW = 80, kButtonH = 26 };
    HelpWindow() : zPopupFrame(nullptr, new zFrameSizer(40, 30, 520, 420 + kRow), FRAME_NORMAL, "Help")
    {
        page_ = new Page(this, new Place([](const zRect &c) {
            return zRect(c.left, c.top, c.right, std::max(c.top, c.bottom - kRow));
        }));
        close_ = new zPushButton(this, new Place([](const zRect &c) {
            return zRect(c.right - kMargin - kButtonW, c.bottom - kMargin - kButtonH, c.right - kMargin,
                         c.bottom - kMargin);
        }), WS_TABSTOP | BS_DEFPUSHBUTTON, "Close", kClose);
    }
    int command(zCommandEvt *e) override
    {
        if (e->id != kClose)
            return 0;
        hide();
        return 1;
    }
    void showPage(const QString &html)
    {
        page_->browser()->setHtml(html);
        show();
        widget()->raise();
        page_->browser()->setFocus();
    }

private:
    static constexpr int kRow = kButtonH + 2 * kMargin;
    // A child placed by a rule over the frame's client area.
    class Place : public zSizer {
    public:
        explicit Place(zRect (*rule)(const zRect &)) : rule_(rule) {}
        zRect place(const zRect &client) const override { return rule_(client); }

    private:
        zRect (*rule_)(const zRect &);
    };
    // The page's text, read only; it scrolls.
    class Page : public zWindow {
    public:
        Page(zWindow *parent, zSizer *sizer) : zWindow(parent, NoWidget{})
        {
            attachWidget(new QTextBrowser(kitParentWidget(parent)), sizer);
        }
        QTextBrowser *browser() const { return static_cast<QTextBrowser *>(widget()); }
    };
    Page *page_ = nullptr;
    zPushButton *close_ = nullptr;
};

} // namespace

struct zHelp::Impl {
    HelpWindow *view = nullptr;
};

zHelp::zHelp(const char *fileName) : file_(fileName ? fileName : "quelp1.zhp"), d(std::make_unique<Impl>()) {}

zHelp::~zHelp() { delete d->view; }

zWindow *zHelp::window() const { return d->view; }

zHelp &zHelp::app()
{
    static zHelp *help = new zHelp("quelp1.zhp"); // lives as long as the process
    return *help;
}

// The help file is read where the program runs, then beside the program.
static std::string readHelpFile(const std::string &name)
{
    std::ifstream in(name);
    if (!in && QCoreApplication::instance()) {
        std::string there = kitS(QCoreApplication::applicationDirPath()) + "/" + name;
        in.open(there);
    }
    if (!in)
        return std::string();
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string zHelp::pageText(long page) const
{
    std::string all = readHelpFile(file_);
    std::string mark = "@page " + std::to_string(page) + "\n";
    size_t at = all.compare(0, mark.size(), mark) == 0 ? 0 : all.find("\n" + mark);
    if (at != std::string::npos) {
        size_t start = at == 0 ? mark.size() : at + 1 + mark.size();
        size_t end = all.find("\n@page ", start);
        return all.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
    }
    return kitFormat("<p>Help page %ld is not written yet.</p>\n", page);
}

void zHelp::jumpToPage(long page)
{
    kitInit();
    shown_ = page;
    if (!d->view)
        d->view = new HelpWindow;
    d->view->showPage(kitQ(pageText(page).c_str()));
}

// ---- icons --------------------------------------------------------------------

QIcon kitIcon(int resId)
{
    static std::map<int, QIcon> cache;
    auto it = cache.find(resId);
    if (it != cache.end())
        return it->second;
    QIcon icon;
    if (auto *b = static_cast<const kitBlob *>(zAppFindResource(resId, RES_ICON))) {
        QImage img;
        if (img.loadFromData(b->data, int(b->size), "ICO"))
            icon = QIcon(QPixmap::fromImage(img));
    }
    cache[resId] = icon;
    return icon;
}

// ---- formatting ---------------------------------------------------------------

std::string kitFormat(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(size_t(n));
    }
    va_end(ap2);
    return out;
}

bool zResId::loadStr(std::string &out) const
{
    auto *s = static_cast<const char *>(zAppFindResource(id_, RES_STRING));
    out = s ? s : "";
    return s != nullptr;
}

int kitControlCount(const kitDialogLayout *layout)
{
    int n = 0;
    if (!layout || !layout->controls)
        return 0;
    for (const kitControlRecord *c = layout->controls; c->classCode != 0 || c->className != nullptr; ++c)
        ++n;
    return n;
}

bool kitGrab(zWindow *w, const char *path)
{
    if (!w || !w->widget() || !path)
        return false;
    kitProcessEvents();
    // The folder of the picture is made when missing (a fresh build tree).
    QDir().mkpath(QFileInfo(kitQ(path)).absolutePath());
    return w->widget()->grab().save(kitQ(path), "PNG");
}

#if defined(__SANITIZE_ADDRESS__)
// The font library keeps a few bytes of its configuration for the life of
// the process; the leak checker of sanitizer builds is told so.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
