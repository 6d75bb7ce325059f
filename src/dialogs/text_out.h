// Text-output windows: a scrolling pane of text lines that takes text in
// pieces (possibly from the run thread), folds repeated lines, keeps at
// most about a million characters, and lets the user select, copy, save
// and print; and the popup window that holds one such pane under a menu
// (the message log and the report windows are built on it).
#pragma once

#include "kit/modal.h"
#include "kit/window.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

class zPrinterDisplay;

class ZatTextOutPane : public zPane {
public:
    ZatTextOutPane(zWindow *parent, zSizer *sizer, int foldRepeats);
    ~ZatTextOutPane() override;

    // Appends text; lines end at '\n'. Safe from the run thread.
    void addStr(const char *text);
    void Clear();
    void SelectAll();
    void Copy();
    // Writes the lines of the pane into a file the user names under that
    // dialog title: a file the session runs on (see run_files.h) is
    // refused, an existing one confirmed, and the file is replaced whole,
    // so a failed save keeps the earlier file. A refusal or failure is told
    // in a box of that caption and style naming the file and the reason.
    // True when saved.
    [[nodiscard]] bool SaveAs(const char *title = "Save as...", const char *errorCaption = "Save As Error",
                              unsigned errorStyle = MB_OK | MB_ICONEXCLAMATION);
    unsigned nChar() const { return nChar_; }
    int nPages(zDisplay *display);

    int size(zSizeEvt *) override;
    int draw(zDrawEvt *) override;
    int mouseButtonDown(zMouseClickEvt *) override;
    int mouseButtonUp(zMouseClickEvt *) override;
    int mouseMove(zMouseMoveEvt *) override;
    int print(zPrinterDisplay *display, zRect *area) override;
    bool morePages() override;
    void scrolled(bool vertical, int pos) override;

    // What the pane holds (main thread).
    int lineCount() const { return int(lines_.size()); }
    std::string line(int i) const;
    const std::string &pendingText() const { return pending_; }
    int widestLine() const { return widest_; }
    bool selectionActive() const { return selActive_; }
    // first line, first column, last line, last column (exclusive)
    void selection(int &firstLine, int &firstCol, int &lastLine, int &lastCol) const;
    std::string selectedText() const;
    int vertPos() const { return vpos_; }
    int vertMax() const { return vmax_; }
    int horzMax() const { return hmax_; }
    int charWidth() const { return charW_; }
    int lineHeight() const { return lineH_; }
    bool drawSkipped() const { return skipped_; }

    static constexpr unsigned maxChars = 1000000;

private:
    void addLine(std::string line);
    void resetScrollValues();
    void syncScrollBars();
    void requestUpdate();
    bool charAt(zPoint p, int &line, int &col) const;
    void setMovingEnd(int line, int col);
    void drawLines(zDisplay *dc, int first, int last, int x0, int y0, bool withSelection);
    // Main-thread readers other than draw wait for an addition to finish.
    struct readGuard {
        ZatTextOutPane *p;
        explicit readGuard(ZatTextOutPane *pp);
        ~readGuard();
    };

    std::deque<std::string> lines_;
    std::string pending_;
    int repeating_ = 0;
    int repeatCount_ = 0;
    unsigned nChar_ = 0;
    int widest_ = 80;
    // The text's character width and line height, measured in the
    // constructor (sizes before the first drawing count lines with them)
    // and again at every drawing.
    int charW_ = 9, lineH_ = 15;
    void measureFont(zDisplay *dc);
    int fold_ = 0;
    bool selActive_ = false, dragging_ = false;
    int selFirstLine_ = 0, selLastLine_ = 0, selFirstCol_ = 0, selLastCol_ = 0;
    int anchorLine_ = 0, anchorCol_ = 0;
    zPoint lastPos_;
    bool printing_ = false, morePages_ = false;
    int printPage_ = 0, printPages_ = 0;
    std::atomic<int> drawing_{0}, adding_{0};
    // Scroll model in lines and characters; the bars follow on the main thread.
    std::atomic<int> visLines_{1}, visCols_{1};
    int vpos_ = 0, hpos_ = 0, vmax_ = 0, hmax_ = 0;
    bool skipped_ = false;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::atomic<bool> updatePosted_{false};
};

class ZatTextOutDialog : public zPopupFrame {
public:
    ZatTextOutDialog(zWindow *parent, zSizer *sizer, int menuId, const char *title, int foldRepeats);
    ~ZatTextOutDialog() override;
    void addString(const char *text);
    // Appends a file in pieces of at most 254 characters; nothing when it
    // cannot be opened. A file that cannot be opened or read whole is
    // logged with the system's reason.
    void addFile(const char *path);
    void bringForward();
    unsigned nChar() const;
    int command(zCommandEvt *e) override;
    ZatTextOutPane *pane() const { return pane_; }
    int helpPage() const { return helpPage_; }
protected:
    ZatTextOutPane *pane_ = nullptr;
    int helpPage_ = 83;
    void printPane();
};
