// Text-output pane and window. Lines arrive in pieces, possibly from the
// run thread while the main thread draws: an addition waits while a draw
// runs, and a draw that meets an addition in progress is skipped (the
// addition asks for a new draw when it ends).
#include "dialogs/text_out.h"
#include "engine/escaped_name.h"

#include "dialogs/dialog_base.h"
#include "dialogs/print_file.h"
#include "engine/log.h"
#include "files/safe_output.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "kit/print.h"
#include "modes/run_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
const std::vector<std::pair<std::string, std::string>> textFilters = {
    {"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
}

// ---- pane -----------------------------------------------------------------------

ZatTextOutPane::ZatTextOutPane(zWindow *parent, zSizer *sizer, int foldRepeats)
    : zPane(parent, sizer, WS_VSCROLL | WS_HSCROLL), fold_(foldRepeats),
      alive_(std::make_shared<std::atomic<bool>>(true))
{
    setBackground(zColors::white);
    zDisplay *dc = canvas();
    dc->lock();
    measureFont(dc);
    dc->unlock();
    resetScrollValues();
    syncScrollBars();
    show();
}

void ZatTextOutPane::measureFont(zDisplay *dc)
{
    dc->font(zFont::stock(11));
    charW_ = std::max(1, dc->getTextDim("X").width);
    zFontMetrics m = dc->fontMetrics();
    lineH_ = std::max(1, m.height + m.externalLeading);
}

ZatTextOutPane::~ZatTextOutPane()
{
    *alive_ = false;
}

ZatTextOutPane::readGuard::readGuard(ZatTextOutPane *pp) : p(pp)
{
    for (;;) {
        p->drawing_.store(1);
        if (!p->adding_.load())
            return;
        p->drawing_.store(0);
        std::this_thread::yield();
    }
}

ZatTextOutPane::readGuard::~readGuard() { p->drawing_.store(0); }

std::string ZatTextOutPane::line(int i) const
{
    return i >= 0 && i < int(lines_.size()) ? lines_[size_t(i)] : std::string();
}

void ZatTextOutPane::selection(int &firstLine, int &firstCol, int &lastLine, int &lastCol) const
{
    firstLine = selFirstLine_;
    firstCol = selFirstCol_;
    lastLine = selLastLine_;
    lastCol = selLastCol_;
}

void ZatTextOutPane::addStr(const char *text)
{
    if (!text)
        return;
    adding_.store(1);
    while (drawing_.load())
        std::this_thread::yield();

    pending_ += text;
    std::string taken;
    size_t lastBreak = pending_.rfind('\n');
    if (lastBreak == std::string::npos) {
        adding_.store(0);
        return;
    }
    taken = pending_.substr(0, lastBreak + 1);
    pending_.erase(0, lastBreak + 1);

    size_t start = 0;
    while (start < taken.size()) {
        size_t nl = taken.find('\n', start);
        std::string raw = taken.substr(start, nl - start);
        start = nl + 1;
        // Tab stops every eight columns of the line as expanded so far.
        std::string line;
        for (char c : raw) {
            if (c == '\t')
                line.append(size_t(8 - line.size() % 8), ' ');
            else
                line.push_back(c);
        }
        addLine(std::move(line));
    }

    while (nChar_ > maxChars && !lines_.empty()) {
        nChar_ -= unsigned(lines_.front().size());
        lines_.pop_front();
        if (vpos_ > 0)
            --vpos_;
        if (anchorLine_ > 0)
            --anchorLine_;
        if (selActive_) {
            if (selFirstLine_ > 0)
                --selFirstLine_;
            if (selLastLine_ >= 2)
                --selLastLine_;
            else
                selActive_ = false;
        }
    }
    resetScrollValues();
    adding_.store(0);
    requestUpdate();
}

void ZatTextOutPane::addLine(std::string line)
{
    if (fold_ && !line.empty()) {
        if (repeating_) {
            if (lines_.size() >= 2 && line == lines_[lines_.size() - 2]) {
                ++repeatCount_;
                nChar_ -= unsigned(lines_.back().size());
                lines_.pop_back();
            } else {
                repeating_ = 0;
            }
        } else if (!lines_.empty() && line == lines_.back()) {
            repeating_ = 1;
            repeatCount_ = 2;
        }
        // repeatCount_ counts the equal lines, the first one among them; the
        // notice tells how often that first line came again.
        if (repeating_)
            line = kitFormat("The preceding line was repeated %d times.", repeatCount_ - 1);
    }
    nChar_ += unsigned(line.size());
    widest_ = std::max(widest_, int(line.size()));
    lines_.push_back(std::move(line));
    resetScrollValues();
    vpos_ = vmax_;
}

void ZatTextOutPane::resetScrollValues()
{
    int vis = std::max(1, visLines_.load());
    int cols = std::max(1, visCols_.load());
    vmax_ = std::max(0, int(lines_.size()) - vis);
    hmax_ = std::max(0, widest_ - cols);
    vpos_ = std::clamp(vpos_, 0, vmax_);
    hpos_ = std::clamp(hpos_, 0, hmax_);
}

void ZatTextOutPane::syncScrollBars()
{
    int vis = std::max(1, visLines_.load()), cols = std::max(1, visCols_.load());
    setScrollRange(true, 0, vmax_, std::min(vis, std::max(1, vmax_)), 1);
    setScrollRange(false, 0, hmax_, std::min(cols, std::max(1, hmax_)), 1);
    setScrollPos(true, vpos_);
    setScrollPos(false, hpos_);
}

// Window-system calls happen on the main thread; from the run thread they
// are posted there (once until the posted update has run).
void ZatTextOutPane::requestUpdate()
{
    if (isMainThread()) {
        syncScrollBars();
        invalidate();
        return;
    }
    if (updatePosted_.exchange(true))
        return;
    auto alive = alive_;
    postToMainThread([this, alive]() {
        if (!*alive)
            return;
        updatePosted_.store(false);
        {
            readGuard g(this);
            resetScrollValues();
        }
        syncScrollBars();
        invalidate();
    });
}

void ZatTextOutPane::Clear()
{
    {
        readGuard g(this);
        lines_.clear();
        widest_ = 80;
        nChar_ = 0;
        repeating_ = 0;
        repeatCount_ = 0;
        selActive_ = false;
        dragging_ = false;
        vpos_ = hpos_ = 0;
        resetScrollValues();
    }
    syncScrollBars();
    invalidate();
}

void ZatTextOutPane::SelectAll()
{
    {
        readGuard g(this);
        if (lines_.empty())
            return;
        selActive_ = true;
        selFirstLine_ = 0;
        selFirstCol_ = 0;
        selLastLine_ = int(lines_.size()) - 1;
        selLastCol_ = int(lines_.back().size());
    }
    invalidate();
}

std::string ZatTextOutPane::selectedText() const
{
    if (!selActive_ || lines_.empty())
        return std::string();
    int n = int(lines_.size());
    int fl = std::clamp(selFirstLine_, 0, n - 1), ll = std::clamp(selLastLine_, 0, n - 1);
    auto part = [&](int l, int from, int to) {
        const std::string &s = lines_[size_t(l)];
        from = std::clamp(from, 0, int(s.size()));
        to = std::clamp(to, from, int(s.size()));
        return s.substr(size_t(from), size_t(to - from));
    };
    if (fl == ll)
        return part(fl, selFirstCol_, selLastCol_);
    std::string out = part(fl, selFirstCol_, int(lines_[size_t(fl)].size()));
    for (int l = fl + 1; l < ll; ++l)
        out += "\n" + lines_[size_t(l)];
    out += "\n" + part(ll, 0, selLastCol_);
    return out;
}

void ZatTextOutPane::Copy()
{
    std::string text;
    {
        readGuard g(this);
        if (!selActive_)
            return;
        text = selectedText();
    }
    zClipboard clip;
    clip.clear();
    clip.add(text.c_str());
}

namespace {

// Asks for a text file to save into under that dialog title, refuses a
// file the session runs on, has the user confirm overwriting an existing
// file, and opens `out` for it. False when the user cancels, or (after
// saying so in a message box of that caption and style) when the name is
// refused or the file cannot be opened.
bool openTextSaveFile(zWindow *parent, const char *title, const char *errorCaption, unsigned errorStyle,
                      safe_output &out)
{
    zFileSaveAsForm form(parent, title, "*.txt", textFilters);
    if (!form.completed())
        return false;
    const char *name = form.name().c_str();
    // Never over a file the session runs on.
    const std::string refusal = write_refusal(name, file_writer::other);
    if (!refusal.empty()) {
        zMessage(parent, refusal.c_str(), errorCaption, errorStyle);
        return false;
    }
    if (!kitConfirmOverwrite(parent, name))
        return false;
    if (!out.open(name)) {
        zMessage(parent, (std::string("Unable to open file ") + name + ": " + out.reason() + ".").c_str(), errorCaption,
                 errorStyle);
        return false;
    }
    return true;
}

} // namespace

bool ZatTextOutPane::SaveAs(const char *title, const char *errorCaption, unsigned errorStyle)
{
    // The box below tells every failure; logged as well, the failure would
    // bring the log window forward over the box.
    safe_output out(false);
    if (!openTextSaveFile(this, title, errorCaption, errorStyle, out))
        return false;
    int err = 0;
    {
        readGuard g(this);
        for (const std::string &l : lines_)
            if (std::fprintf(out.stream(), "%s\n", l.c_str()) < 0) {
                err = errno != 0 ? errno : EIO;
                break;
            }
    }
    // A full disk shows up at the latest when the file is closed; the
    // earlier file stays unless everything was written.
    const std::string name = out.path();
    std::string reason;
    if (err != 0) {
        out.discard();
        reason = std::strerror(err);
    } else if (!out.commit()) {
        reason = out.reason();
    }
    if (reason.empty())
        return true;
    zMessage(this, ("Unable to write file " + escaped_name(name) + ": " + reason + ".").c_str(), errorCaption, errorStyle);
    return false;
}

int ZatTextOutPane::size(zSizeEvt *)
{
    zRect r = getClientRect();
    visLines_.store(std::max(1, r.height() / std::max(1, lineH_)));
    visCols_.store(std::max(1, r.width() / std::max(1, charW_)));
    {
        readGuard g(this);
        // A view that showed the newest line keeps showing it.
        bool atEnd = vpos_ == vmax_;
        resetScrollValues();
        if (atEnd)
            vpos_ = vmax_;
    }
    syncScrollBars();
    invalidate();
    return 1;
}

void ZatTextOutPane::scrolled(bool vertical, int pos)
{
    {
        readGuard g(this);
        if (vertical)
            vpos_ = std::clamp(pos, 0, vmax_);
        else
            hpos_ = std::clamp(pos, 0, hmax_);
    }
    invalidate();
}

// Draws lines first..last with line `first` at y0 and column 0 at x0.
void ZatTextOutPane::drawLines(zDisplay *dc, int first, int last, int x0, int y0, bool withSelection)
{
    for (int l = first; l <= last; ++l) {
        const std::string &s = lines_[size_t(l)];
        int y = y0 + (l - first) * lineH_;
        int len = int(s.size());
        int a = len, b = len; // selected columns [a, b)
        if (withSelection && selActive_ && l >= selFirstLine_ && l <= selLastLine_) {
            a = l == selFirstLine_ ? std::min(selFirstCol_, len) : 0;
            b = l == selLastLine_ ? std::min(selLastCol_, len) : len;
            if (b < a)
                b = a;
        }
        dc->setBackOpaque(false);
        dc->setTextColor(zColors::black);
        if (a > 0)
            dc->text(x0, y, s.c_str(), a);
        if (b > a) {
            dc->fill(zRect(x0 + a * charW_, y, x0 + b * charW_, y + lineH_), zColors::black);
            dc->setTextColor(zColors::white);
            dc->text(x0 + a * charW_, y, s.c_str() + a, b - a);
            dc->setTextColor(zColors::black);
        }
        if (len > b)
            dc->text(x0 + b * charW_, y, s.c_str() + b, len - b);
    }
}

int ZatTextOutPane::draw(zDrawEvt *e)
{
    drawing_.store(1);
    if (adding_.load()) {
        skipped_ = true;
        drawing_.store(0);
        kitDirty = true; // the addition's redraw paints it
        return 1;
    }
    skipped_ = false;
    zDisplay *dc = canvas();
    dc->lock();
    measureFont(dc);
    if (!lines_.empty()) {
        int n = int(lines_.size());
        int first = std::min(e->clip.top / lineH_ + vpos_, n - 1);
        int last = std::min(e->clip.bottom / lineH_ + vpos_, n - 1);
        drawLines(dc, first, last, -hpos_ * charW_, (first - vpos_) * lineH_, true);
    }
    dc->unlock();
    drawing_.store(0);
    return 1;
}

bool ZatTextOutPane::charAt(zPoint p, int &line, int &col) const
{
    if (lines_.empty())
        return false; // no line to point at
    int n = int(lines_.size());
    line = std::clamp(p.y / lineH_ + vpos_, 0, n - 1);
    int len = int(lines_[size_t(line)].size());
    col = std::clamp(p.x / charW_ + hpos_, 0, len);
    return true;
}

int ZatTextOutPane::mouseButtonDown(zMouseClickEvt *e)
{
    if (!e->lbutton())
        return 0;
    {
        readGuard g(this);
        int l, c;
        if (!charAt(e->pos, l, c)) {
            selActive_ = false;
            return 1;
        }
        anchorLine_ = selFirstLine_ = selLastLine_ = l;
        anchorCol_ = selFirstCol_ = selLastCol_ = c;
        selActive_ = true;
        dragging_ = true;
        lastPos_ = e->pos;
    }
    captureMouse();
    invalidate();
    return 1;
}

void ZatTextOutPane::setMovingEnd(int l, int c)
{
    if (l < anchorLine_ || (l == anchorLine_ && c < anchorCol_)) {
        selFirstLine_ = l; selFirstCol_ = c;
        selLastLine_ = anchorLine_; selLastCol_ = anchorCol_;
    } else {
        selFirstLine_ = anchorLine_; selFirstCol_ = anchorCol_;
        selLastLine_ = l; selLastCol_ = c;
    }
}

int ZatTextOutPane::mouseMove(zMouseMoveEvt *e)
{
    if (!dragging_ || !e->isButtonDown(MK_LBUTTON))
        return 0;
    {
        readGuard g(this);
        zRect r = getClientRect();
        // Outside the interior the text scrolls one step toward the pointer.
        if (e->pos.x < 0 && hpos_ > 0) --hpos_;
        if (e->pos.x >= r.right && hpos_ < hmax_) ++hpos_;
        if (e->pos.y < 0 && vpos_ > 0) --vpos_;
        if (e->pos.y >= r.bottom && vpos_ < vmax_) ++vpos_;
        int l, c;
        if (charAt(zPoint(std::clamp(e->pos.x, 0, std::max(0, r.right - 1)), std::clamp(e->pos.y, 0, std::max(0, r.bottom - 1))), l, c))
            setMovingEnd(l, c);
        lastPos_ = e->pos;
    }
    syncScrollBars();
    invalidate();
    return 1;
}

int ZatTextOutPane::mouseButtonUp(zMouseClickEvt *e)
{
    if (!e->lbutton() || !dragging_)
        return 0;
    {
        readGuard g(this);
        dragging_ = false;
        if (selFirstLine_ == selLastLine_ && selFirstCol_ == selLastCol_)
            selActive_ = false;
    }
    releaseMouse();
    invalidate();
    return 1;
}

int ZatTextOutPane::nPages(zDisplay *display)
{
    // Measured without opening the surface (a printer would start a job).
    zFont old = display->font(zFont::stock(11));
    zFontMetrics m = display->fontMetrics();
    display->font(old);
    int perPage = std::max(1, display->height() / std::max(1, m.height + m.externalLeading));
    readGuard g(this);
    return (int(lines_.size()) + perPage - 1) / perPage;
}

int ZatTextOutPane::print(zPrinterDisplay *display, zRect *)
{
    printing_ = true;
    int pages = nPages(display);
    readGuard g(this);
    display->lock();
    display->font(zFont::stock(11));
    zFontMetrics m = display->fontMetrics();
    int lh = std::max(1, m.height + m.externalLeading);
    int perPage = std::max(1, display->height() / lh);
    int page = display->currentPage();
    int first = (page - 1) * perPage;
    int last = std::min(page * perPage - 1, int(lines_.size()) - 1);
    display->setTextColor(zColors::black);
    for (int l = first; l <= last; ++l)
        display->text(0, (l - first) * lh, lines_[size_t(l)].c_str());
    display->unlock();
    printPage_ = page;
    printPages_ = pages;
    morePages_ = page < pages;
    printing_ = false;
    return 1;
}

bool ZatTextOutPane::morePages() { return morePages_; }

// ---- window -----------------------------------------------------------------------

ZatTextOutDialog::ZatTextOutDialog(zWindow *parent, zSizer *sizer, int menuId, const char *title, int foldRepeats)
    : zPopupFrame(parent, sizer, FRAME_NORMAL, title)
{
    setMenu(menuId);
    pane_ = new ZatTextOutPane(this, new zSizer, foldRepeats);
    show();
    relayout();
}

ZatTextOutDialog::~ZatTextOutDialog()
{
    delete pane_;
}

void ZatTextOutDialog::addString(const char *text) { pane_->addStr(text); }

void ZatTextOutDialog::addFile(const char *path)
{
    FILE *f = path ? std::fopen(path, "r") : nullptr;
    if (!f) {
        if (path)
            perror_msg(path);
        return;
    }
    char piece[255];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece - 1, f)) > 0) {
        piece[n] = '\0';
        addString(piece);
    }
    // A read error is no end of the file: the text shown is cut short.
    if (std::ferror(f))
        perror_msg(path);
    (void)std::fclose(f); // only read: every read was checked above
}

void ZatTextOutDialog::bringForward() { show(SW_SHOWNOACTIVATE); }

unsigned ZatTextOutDialog::nChar() const { return pane_->nChar(); }

void ZatTextOutDialog::printPane()
{
    zPrinterDisplay display;
    if (!display.isValid())
        return;
    if (display.firstPage() < 1)
        display.setFirstPage(1);
    int pages = pane_->nPages(&display);
    if (display.lastPage() > pages)
        display.setLastPage(pages);
    if (!display.printerSetup(this))
        return;
    // A failure was told in its box; the window goes on as it was.
    (void)zatPrintToFile(this, pane_, &display, "Quelp Gather - Log");
}

int ZatTextOutDialog::command(zCommandEvt *e)
{
    switch (e->cmd()) {
    case 102: printPane(); return 1;
    case 412:
        // A failure was told in its box; the window goes on as it was.
        (void)pane_->SaveAs();
        return 1;
    case 414: destroy(); return 1;
    case 417: pane_->Copy(); return 1;
    case 418: pane_->SelectAll(); return 1;
    // The page in the program's help window, as every window shows its own.
    case 730: zatHelp(helpPage_); return 1;
    default: return 0;
    }
}
