// The message log window and the engine's entry addToLogWindow. The log
// file is created once per process in the temporary directory under a
// unique name ("quelp1XXXXXX.logfile", readable only by the user) and
// outlives the window; New empties it. Save As writes what the window
// shows (the lines of its pane), whatever became of the file. Messages
// logged while the window is closed still go to the file and wait for the
// next window, so closing it loses nothing.
#include "dialogs/log_window.h"
#include "engine/escaped_name.h"

#include "app/log_record.h"
#include "dialogs/dialog_base.h"
#include "engine/log.h"
#include "engine/notify.h"
#include "files/safe_output.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "kit/modal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <string>
#include <cstring>
#include <unistd.h>

ZatLogDialog *ZatLogDialog::m_pInstance = nullptr;
FILE *&ZatLogDialog::logFile_ = theLogRecord().file;
char (&ZatLogDialog::logFileName_)[1024] = theLogRecord().fileName;

namespace {
logRecord &record = theLogRecord();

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
    std::lock_guard<std::mutex> lock(record.mutex);
    if (m_pInstance) {
        m_pInstance->addMessage(text, level);
        return;
    }
    // Bounded as the pane is: the oldest go first.
    if (text && levelShown(level) && logWaitWhileClosed(record, text, ZatTextOutPane::maxChars))
        tellWriteFailure();
}

size_t ZatLogDialog::waitingChars()
{
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.waitingTotal;
}

ZatLogDialog *ZatLogDialog::instance(zWindow *parent, int create)
{
    if (create && !m_pInstance) {
        auto *w = new ZatLogDialog(parent, new zFrameSizer(10, 10, 760, 300));
        std::lock_guard<std::mutex> lock(record.mutex);
        m_pInstance = w;
        // What came while no window was open; already in the file.
        for (const std::string &text : record.waiting)
            w->showMessage(text.c_str(), false);
        record.waiting.clear();
        record.waitingTotal = 0;
        w->fitToMessages();
    }
    return m_pInstance;
}

ZatLogDialog::ZatLogDialog(zWindow *parent, zSizer *sizer)
    : ZatTextOutDialog(parent, sizer, 423, "Message Log", 1)
{
    setDeleteOnClose(true);
    SetChecks();
    helpPage_ = 84;
    logWindowMade(record);
    installHandler();
}

ZatLogDialog::~ZatLogDialog()
{
    std::lock_guard<std::mutex> lock(record.mutex);
    if (m_pInstance == this)
        m_pInstance = nullptr;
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
    if (logWrite(record, text))
        tellWriteFailure();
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
            std::lock_guard<std::mutex> lock(record.mutex);
            if (m_pInstance) {
                m_pInstance->bringForward();
                m_pInstance->fitToMessages();
            }
        });
    }
    pane_->addStr(text);
}

void ZatLogDialog::tellWriteFailure()
{
    // Said once, with the reason (the lock is held here); later messages
    // still reach the pane.
    const std::string text =
        kitFormat("Unable to write the log file %s: %s.", escaped_name(logFileName_).c_str(),
                  std::strerror(record.writeError));
    postToMainThread([text]() { zMessage(m_pInstance, text.c_str(), "Log File Error", MB_OK | MB_ICONEXCLAMATION); });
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
    bool emptied = true;
    int err = 0;
    {
        // Messages from the run thread wait while the file is cut.
        std::lock_guard<std::mutex> lock(record.mutex);
        if (!logFile_)
            return;
        // Lines still buffered are cut away next whether they reach the
        // file or not (a stream whose write failed drops its buffer).
        (void)std::fflush(logFile_);
        emptied = ftruncate(fileno(logFile_), 0) == 0;
        err = errno;
        std::rewind(logFile_);
        record.writeFailed = false;
    }
    if (!emptied) {
        zMessage(this, kitFormat("Unable to empty the log file %s: %s.", escaped_name(logFileName_).c_str(), std::strerror(err)).c_str(),
                 "Log File Error", MB_OK | MB_ICONEXCLAMATION);
    }
}

// Saves what the window shows. The log file is not copied: once a write
// to it failed (a full disk), it no longer holds what the window shows.
bool ZatLogDialog::saveLogAs()
{
    return pane_->SaveAs("Save log as...", "Log Save Error", MB_OK);
}

void ZatLogDialog::deleteLogFile()
{
    std::string left;
    int err = 0;
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        if (logFile_) {
            // Closed to be removed: nothing written to it is kept.
            (void)std::fclose(logFile_);
            logFile_ = nullptr;
        }
        if (logFileName_[0]) {
            if (unlink(logFileName_) != 0 && errno != ENOENT) {
                err = errno;
                left = logFileName_;
            }
            forget_temporary(logFileName_);
        }
    }
    // The file holds the session's messages: one left behind is said.
    if (!left.empty()) {
        const std::string text = kitFormat("Unable to remove the log file %s: %s.", escaped_name(left).c_str(), std::strerror(err));
        zMessage(m_pInstance, text.c_str(), "Log File Error", MB_OK | MB_ICONEXCLAMATION);
    }
}

int ZatLogDialog::command(zCommandEvt *e)
{
    switch (e->cmd()) {
    case 413: newLog(); return 1;
    case 412:
        // A failure was told in its box.
        (void)saveLogAs();
        return 1;
    case 419: log_warning.store(!log_warning.load()); SetChecks(); return 1;
    case 420: log_message.store(!log_message.load()); SetChecks(); return 1;
    case 421: log_raw.store(!log_raw.load()); SetChecks(); return 1;
    case 422: log_debug.store(!log_debug.load()); SetChecks(); return 1;
    // The page in the program's help window, as every window shows its own.
    case 730: zatHelp(84); return 1;
    default: return ZatTextOutDialog::command(e);
    }
}
