// The message log window and the engine's entry addToLogWindow. The log
// file is created once per process in the temporary directory under a
// unique name ("quelp1XXXXXX.logfile", readable only by the user) and
// outlives the window; New empties it, Save As copies it. Messages logged
// while the window is closed still go to the file and wait for the next
// window, so closing it loses nothing.
#include "dialogs/log_window.h"

#include "engine/log.h"
#include "engine/notify.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "kit/modal.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <cstring>
#include <unistd.h>

ZatLogDialog *ZatLogDialog::m_pInstance = nullptr;
FILE *ZatLogDialog::logFile_ = nullptr;
char ZatLogDialog::logFileName_[1024] = "";
std::mutex ZatLogDialog::instanceMutex_;
bool ZatLogDialog::writeFailed_ = false;
bool ZatLogDialog::windowMade_ = false;

namespace {
// Messages shown while no window is open, oldest first, with their
// characters; guarded by instanceMutex_. Bounded as the pane is: the
// oldest go first.
std::deque<std::string> waitingMessages;
size_t waitingTotal = 0;

// Installs the window's entry once, keeping the other window handlers.
void installHandler()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    notify_handlers h = set_notify_handlers(notify_handlers{});
    h.log_window = ZatLogDialog::handleMessage;
    set_notify_handlers(h);
}
}

void ZatLogDialog::handleMessage(const char *text, int level)
{
    std::lock_guard<std::mutex> lock(instanceMutex_);
    if (m_pInstance) {
        m_pInstance->addMessage(text, level);
        return;
    }
    if (!windowMade_ || !text || !levelShown(level))
        return;
    writeToFile(text);
    waitingMessages.emplace_back(text);
    waitingTotal += waitingMessages.back().size();
    while (waitingTotal > ZatTextOutPane::maxChars && waitingMessages.size() > 1) {
        waitingTotal -= waitingMessages.front().size();
        waitingMessages.pop_front();
    }
}

size_t ZatLogDialog::waitingChars()
{
    std::lock_guard<std::mutex> lock(instanceMutex_);
    return waitingTotal;
}

ZatLogDialog *ZatLogDialog::instance(zWindow *parent, int create)
{
    if (create && !m_pInstance) {
        auto *w = new ZatLogDialog(parent, new zFrameSizer(10, 10, 760, 300));
        std::lock_guard<std::mutex> lock(instanceMutex_);
        m_pInstance = w;
        // What came while no window was open; already in the file.
        for (const std::string &text : waitingMessages)
            w->showMessage(text.c_str(), false);
        waitingMessages.clear();
        waitingTotal = 0;
        w->fitToMessages();
    }
    return m_pInstance;
}

ZatLogDialog::ZatLogDialog(zWindow *parent, zSizer *sizer)
    : ZatTextOutDialog(parent, sizer, 423, "Log Window", 1)
{
    setDeleteOnClose(true);
    SetChecks();
    helpPage_ = 84;
    if (!logFile_)
        openLogFile();
    installHandler();
    windowMade_ = true;
}

ZatLogDialog::~ZatLogDialog()
{
    std::lock_guard<std::mutex> lock(instanceMutex_);
    if (m_pInstance == this)
        m_pInstance = nullptr;
}

// The file is made with a unique name, created exclusively with mode 0600,
// in $TMPDIR or /tmp: nobody else can have made it or read it.
void ZatLogDialog::openLogFile()
{
    const char *dir = std::getenv("TMPDIR");
    if (!dir || !*dir || std::strlen(dir) > sizeof logFileName_ - 32)
        dir = "/tmp";
    std::snprintf(logFileName_, sizeof logFileName_, "%s/quelp1XXXXXX.logfile", dir);
    int fd = mkstemps(logFileName_, 8);
    if (fd < 0) {
        logFileName_[0] = '\0';
        return;
    }
    logFile_ = fdopen(fd, "w+");
    if (!logFile_) {
        close(fd);
        unlink(logFileName_);
        logFileName_[0] = '\0';
    }
}

bool ZatLogDialog::levelShown(int level)
{
    switch (level) {
    case L_ERROR: return true;
    case L_WARNING: return log_warning.load() != 0;
    case L_MESSAGE: return log_message.load() != 0;
    case L_RAW: return log_raw.load() != 0;
    case L_DEBUG: return log_debug.load() != 0;
    default: return false;
    }
}

void ZatLogDialog::addMessage(const char *text, int level)
{
    if (!text || !levelShown(level))
        return;
    showMessage(text);
    writeToFile(text);
}

void ZatLogDialog::showMessage(const char *text, bool forward)
{
    int widest = 0;
    for (const char *line = text; *line;) {
        const char *end = std::strchr(line, '\n');
        const int len = int(end ? end - line : std::strlen(line));
        widest = std::max(widest, len);
        line += len + (end ? 1 : 0);
    }
    for (int seen = widestMessage_.load(); widest > seen && !widestMessage_.compare_exchange_weak(seen, widest);) {
    }
    if (forward && isMainThread()) {
        bringForward();
        fitToMessages();
    } else if (forward) {
        // The window itself is touched on the main thread only.
        postToMainThread([]() {
            std::lock_guard<std::mutex> lock(instanceMutex_);
            if (m_pInstance) {
                m_pInstance->bringForward();
                m_pInstance->fitToMessages();
            }
        });
    }
    pane_->addStr(text);
}

void ZatLogDialog::writeToFile(const char *text)
{
    if (logFile_ && !writeFailed_) {
        if (std::fputs(text, logFile_) < 0 || std::fflush(logFile_) != 0) {
            // Said once; later messages still reach the pane.
            writeFailed_ = true;
            postToMainThread([]() {
                zMessage(m_pInstance, kitFormat("Unable to write the log file %s.", logFileName_).c_str(),
                         "Log File Error", MB_OK | MB_ICONEXCLAMATION);
            });
        }
    }
}

void ZatLogDialog::fitToMessages()
{
    // The pane keeps room for 80 columns at least.
    const int chars = std::max(80, widestMessage_.load());
    if (chars <= fittedChars_ || !pane_)
        return;
    fittedChars_ = chars;
    // Two characters to spare beside the widest line.
    const int need = (chars + 2) * pane_->charWidth();
    const int have = pane_->getClientRect().width();
    if (need <= have)
        return;
    int frameW = 0, frameH = 0;
    kitFrameSize(this, &frameW, &frameH);
    const zRect g = geometry();
    const int most = kitAvailableScreen().width() - std::max(0, frameW - g.width());
    const int w = std::min(g.width() + need - have, most);
    if (w > g.width()) {
        resize(w, g.height());
        kitKeepOnScreen(this);
    }
}

void ZatLogDialog::SetChecks()
{
    menuCheck(419, log_warning.load() != 0);
    menuCheck(420, log_message.load() != 0);
    menuCheck(421, log_raw.load() != 0);
    menuCheck(422, log_debug.load() != 0);
}

// Empties the pane and the file. The file is cut to nothing through its
// open descriptor rather than opened again by name.
void ZatLogDialog::newLog()
{
    pane_->Clear();
    if (!logFile_)
        return;
    std::fflush(logFile_);
    if (ftruncate(fileno(logFile_), 0) != 0) {
        zMessage(this, kitFormat("Unable to empty the log file %s.", logFileName_).c_str(), "Log File Error",
                 MB_OK | MB_ICONEXCLAMATION);
    }
    std::rewind(logFile_);
    writeFailed_ = false;
}

void ZatLogDialog::saveLogAs()
{
    if (!logFile_)
        return;
    safe_output out;
    if (!openTextSaveFile(this, "Save log as...", "Log Save Error", MB_OK, out))
        return;
    bool ok = true;
    std::fflush(logFile_);
    std::rewind(logFile_);
    char piece[249];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece - 1, logFile_)) > 0)
        if (std::fwrite(piece, 1, n, out.stream()) != n) {
            ok = false;
            break;
        }
    if (std::ferror(logFile_))
        ok = false;
    std::clearerr(logFile_);
    std::fseek(logFile_, 0, SEEK_END);
    // The copy replaces the earlier file only when it is whole.
    const std::string name = out.path();
    if (ok)
        ok = out.commit();
    else
        out.discard();
    if (!ok)
        zMessage(this, ("Unable to write file " + name + ".").c_str(), "Log Save Error", MB_OK);
}

void ZatLogDialog::deleteLogFile()
{
    if (logFile_) {
        std::fclose(logFile_);
        logFile_ = nullptr;
    }
    if (logFileName_[0])
        unlink(logFileName_);
}

int ZatLogDialog::command(zCommandEvt *e)
{
    switch (e->cmd()) {
    case 413: newLog(); return 1;
    case 412: saveLogAs(); return 1;
    case 419: log_warning.store(!log_warning.load()); SetChecks(); return 1;
    case 420: log_message.store(!log_message.load()); SetChecks(); return 1;
    case 421: log_raw.store(!log_raw.load()); SetChecks(); return 1;
    case 422: log_debug.store(!log_debug.load()); SetChecks(); return 1;
    case 730: zHelp::app().jumpToPage(84); return 1;
    default: return ZatTextOutDialog::command(e);
    }
}
