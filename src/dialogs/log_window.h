// The message log window: the single window that shows the model's
// messages filtered by level and by the four log switches, keeps every
// shown message in its own temporary file (kept after a fatal end), saves
// what it shows (Save As), and switches the log levels from its Logging
// menu. Messages may arrive from the run thread.
#pragma once

#include "dialogs/text_out.h"

#include <atomic>
#include <cstddef>
#include <cstdio>

class ZatLogDialog : public ZatTextOutDialog {
public:
    // The window; made (at 10, 10, 760 x 300 under parent: 80 columns) when create is
    // non-zero and none exists. It widens, as far as the screen allows, to
    // show the widest message whole.
    static ZatLogDialog *instance(zWindow *parent, int create);
    ZatLogDialog(zWindow *parent, zSizer *sizer);
    ~ZatLogDialog() override;

    // Shows and records one message when its level is shown (0 always,
    // 1 to 4 by the switches, others never). Safe from the run thread.
    void addMessage(const char *text, int level);
    void SetChecks();
    int command(zCommandEvt *e) override;
    // Closes and removes the log file (normal program end); a file that
    // cannot be removed is said in a box.
    static void deleteLogFile();
    // Whether a message of this level is shown with the current switches.
    static bool levelShown(int level);
    // The entry installed for the engine's addToLogWindow: hands the
    // message to the window when one exists. Once a window has been made,
    // a message shown by level while none is open is written to the log
    // file and waits, within the pane's bound, for the next window; before
    // the first window it goes nowhere.
    static void handleMessage(const char *text, int level);
    // Characters of the messages waiting for the next window (any thread).
    static size_t waitingChars();

    static ZatLogDialog *m_pInstance;
    // The log file and its name, held by the record shared with the run
    // thread (app/log_record.h).
    static FILE *&logFile_;
    static char (&logFileName_)[1024];

    // Widens the window for the widest message so far (main thread).
    void fitToMessages();

private:
    void newLog();
    // Writes the lines the window shows into a file the user names; a
    // failure is said in a box. True when saved.
    [[nodiscard]] bool saveLogAs();
    // Shows a message in the pane (any thread, the record's lock held);
    // with forward, brings the window forward and widens it for the message.
    void showMessage(const char *text, bool forward = true);
    // Tells the first failed write to the log file with its reason (any
    // thread, the record's lock held).
    static void tellWriteFailure();
    // Characters of the widest message line shown (any thread), and the
    // width the window was last fitted to (main thread).
    std::atomic<int> widestMessage_{0};
    int fittedChars_ = 0;
};
