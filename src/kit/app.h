// The application object of the window kit: start-up of the window system,
// the event loop, passing work from the run thread to the main thread,
// timers, the clipboard, help pages and printf-style number formatting.
#pragma once

#include <functional>
#include <memory>
#include <string>

class zWindow;

// Starts the window system once per process (argc/argv may be null). The
// window system's own warnings are dropped so they never reach the
// program's captured standard error.
void kitInit(int *argc = nullptr, char **argv = nullptr);
// True once kitInit has run.
bool kitReady();

class zApp {
public:
    zApp(int *argc = nullptr, char **argv = nullptr);
    ~zApp();
    // The program's entry, written by the application (not by the kit).
    static void zAppEntry(const char *commandLine);
    // Runs the event loop until quit(); returns the loop's exit code.
    static int go();
    static void quit(int code = 0);
    // Width of the screen in pixels.
    static int screenWidth();
    // The 10-point layouts are used when the screen is wider than 1024 pixels.
    static bool largeScreen() { return screenWidth() > 1024; }
};

// Queues fn to run on the main thread's event loop; callable from any
// thread. Windows are touched only on the main thread: the run thread
// reaches them only through this.
void postToMainThread(std::function<void()> fn);
// True on the thread that started the window system.
bool isMainThread();
// Runs pending events and posted work (tests and modal loops).
void kitProcessEvents();

// A repeating timer on the main thread.
class zTimer {
public:
    zTimer(int milliseconds, std::function<void()> fn);
    ~zTimer();
    zTimer(const zTimer &) = delete;
    zTimer &operator=(const zTimer &) = delete;
    void start();
    void stop();
    bool active() const;
    int interval() const;
    void fire(); // runs the callback now (tests)
private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The system clipboard, text only.
class zClipboard {
public:
    void clear();
    void add(const char *text);
    std::string getText() const;
};

// Help: the help file "quelp1.zhp" holds numbered pages of simple HTML,
// each starting with a line "@page N". jumpToPage shows page N in the help
// window; a page that is not written yet says so. The window fits the
// screen, and its Close button and Escape close it.
class zHelp {
public:
    explicit zHelp(const char *fileName = "quelp1.zhp");
    ~zHelp();
    // The program's help on "quelp1.zhp", for windows without a main window.
    static zHelp &app();
    void jumpToPage(long page);
    // The text of a page as the help window would show it.
    std::string pageText(long page) const;
    long shownPage() const { return shown_; }
    // The help window, null before the first page (tests).
    zWindow *window() const;
    std::string fileName() const { return file_; }
private:
    std::string file_;
    long shown_ = 0;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Saves a picture of a window as a PNG file (for review of layouts).
bool kitGrab(zWindow *w, const char *path);

// printf-style formatting with the C library's rules (never the window
// system's number formatting).
std::string kitFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
