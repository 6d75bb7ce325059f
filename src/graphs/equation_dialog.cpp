// Equation editor window: layout of the position labels, the graph and the
// parameter rows.
#include "graphs/equation_dialog.h"

#include "dialogs/layout_controls.h"
#include "dialogs/value_slider.h"
#include "graphs/graph_pane.h"
#include "kit/dialog_geometry.h"
#include "kit/graph_support.h"

#include <algorithm>

namespace {
const zColor kGrey(192, 192, 192);
// Reserved at the bottom of the interior by area() and counted again in drawDialog's wanted
// height.
const int kButtonsHeight = 35; // the button bar and the gap above it
// The smallest graph height drawDialog allows for when it enlarges the window; the pane itself is
// only what is left between the labels and the rows.
const int kGraphMinHeight = 260;
} // namespace

ZatEquationDialogBase::ZatEquationDialogBase(zWindow *parent, const zResId &layout) : ZatDialogBase(parent, layout) {}

ZatEquationDialogBase::ZatEquationDialogBase(zWindow *parent, zSizer *sizer, unsigned long style, const char *title)
    : ZatDialogBase(parent, sizer, style, title)
{
}

// pane_ stays null until drawStandardLayout has run, so a window closed before its layout was
// built skips this.
ZatEquationDialogBase::~ZatEquationDialogBase()
{
    if (pane_)
        pane_->cancelPress();
}

// The base class handles the command, but this always returns 0 whatever the base did.
int ZatEquationDialogBase::command(zCommandEvt *e)
{
    ZatDialogBase::command(e);
    return 0;
}

zRect ZatEquationDialogBase::area(const zRect &client) const
{
    // The interior is the client area less a 10-pixel margin on each side, less topHeight_ at the
    // top and the button bar at the bottom. If topHeight_ leaves no room, bottom is clamped to
    // top, giving an empty rectangle instead of an inverted one.
    zRect r = zatInset(client, 10, 10, 10, 10);
    r.top += topHeight_;
    r.bottom -= kButtonsHeight;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

zRect ZatEquationDialogBase::rowsBox(const zRect &client) const
{
    zRect a = area(client);
    // The rows take rowCount * 30 + 10 pixels at the bottom of the area (4 rows: 130), but never
    // start above the area's top.
    return zRect(a.left, std::max(a.top, a.bottom - (rowCount * 30 + 10)), a.right, a.bottom);
}

zRect ZatEquationDialogBase::rowRect(const zRect &client, int i) const
{
    zRect b = rowsBox(client);
    // Rows start 5 pixels into the box, 30 apart, each 29 high; the spare pixel at r.bottom is
    // where that row's divider line sits.
    const int top = b.top + 5 + 30 * i;
    return zRect(b.left, top, b.right, top + 29);
}

void ZatEquationDialogBase::drawDialog(unsigned int n)
{
    if (n)
        topHeight_ = int(n);
    // Room for the labels, a readable graph and every row.
    zRect in = getClientRect();
    // 20 is the two 10-pixel margins and 50 the label strip above the pane. Example: topHeight_ 60
    // and 3 rows give 20+60+50+260+90+10+35 = 525. The window only grows, it is never shrunk.
    const int want = 20 + topHeight_ + 50 + kGraphMinHeight + rowCount * 30 + 10 + kButtonsHeight;
    if (in.height() < want)
        kitSetClientSize(this, in.width(), want);
    show();
    buildDefaultButtons();
}

void ZatEquationDialogBase::drawStandardLayout(int)
{
    // Each position label is 80 by 20 pixels, 15 below the area top, at 20, 120 and 220 from its
    // left edge.
    auto labelAt = [this](int left) {
        return new ZatFnSizer([this, left](const zRect &c) {
            zRect a = area(c);
            return zRect(a.left + left, a.top + 15, a.left + left + 80, a.top + 35);
        });
    };
    xLabel_ = new zStaticText(this, labelAt(20), SS_LEFT, "", -1);
    yLabel_ = new zStaticText(this, labelAt(120), SS_LEFT, "", -1);
    dateLabel_ = new zStaticText(this, labelAt(220), SS_LEFT, "", -1);
    for (zStaticText *l : {xLabel_, yLabel_, dateLabel_})
        kitSetBackground(l, kGrey);
    xLabel_->show();
    yLabel_->show();
    // The date label stays hidden until showPositionDateLabel turns it on.
    dateLabel_->hide();

    buildRowColumnControl(new ZatFnSizer([this](const zRect &c) { return rowsBox(c); }));
    // Row controls are only made when buildRowColumnControl has left a grid; otherwise no rows or
    // dividers exist and rowsLaidOut() is 0.
    if (grid_) {
        for (int i = 0; i < rowCount; ++i) {
            auto *label = new zStaticText(this, new ZatFnSizer([this, i](const zRect &c) {
                zRect r = rowRect(c, i);
                return zatMiddle(zRect(r.left, r.top, r.left + r.width() / 5, r.bottom), 17);
            }), SS_CENTER, "", i);
            evControlRegistration.notify(grid_->insert(label, i + 1, 0, i, ZAT_ROLE_LABEL));
            auto *slider = new ZatTrelkSlider(this, new ZatFnSizer([this, i](const zRect &c) {
                zRect r = rowRect(c, i);
                // The slider fills the right four fifths of the row, 2 pixels in from its top and
                // bottom.
                return zRect(r.left + r.width() / 5, r.top + 2, r.right, r.bottom - 2);
            }), 0, "", i);
            evControlRegistration.notify(grid_->insert(slider, i + 1, 0, i, ZAT_ROLE_VALUE));
            auto *line = new zStaticText(this, new ZatFnSizer([this, i](const zRect &c) {
                zRect r = rowRect(c, i);
                return zRect(r.left, r.bottom, r.right, r.bottom + 1);
            }), SS_BLACKFRAME, "", -1);
            line->hide();
            // dividers_ is indexed by row, which setDividerParam and dividerShown rely on.
            dividers_.push_back(line);
        }
    }
    pane_ = new ZatGraphPane(this, new ZatFnSizer([this](const zRect &c) {
        zRect a = area(c);
        // The pane lies between the label strip (50 below the area top) and the top of the rows
        // box, so it shrinks as rows are added.
        return zRect(a.left, a.top + 50, a.right, rowsBox(c).top);
    }));
    pane_->show();
    // Shown again so the divider index set before the rows existed applies.
    const int d = divider_;
    // d equals divider_, so without this sentinel setDividerParam would return early and leave the
    // new dividers hidden.
    divider_ = -2;
    setDividerParam(d);
    relayout();
    show();
}

void ZatEquationDialogBase::setDividerParam(int n)
{
    // Setting the index already in force does nothing, not even re-showing its line.
    if (n == divider_)
        return;
    divider_ = n;
    // Any n outside 0..size-1, such as -1, hides every divider.
    for (int i = 0; i < int(dividers_.size()); ++i)
        i == n ? dividers_[size_t(i)]->show() : dividers_[size_t(i)]->hide();
}

bool ZatEquationDialogBase::dividerShown(int row) const
{
    return row >= 0 && row < int(dividers_.size()) && dividers_[size_t(row)]->isVisible();
}

// Before drawStandardLayout the labels are null: setters then do nothing and getters return an
// empty string.
void ZatEquationDialogBase::setPositionXLabel(const char *text) { if (xLabel_) xLabel_->text(text); }
void ZatEquationDialogBase::setPositionYLabel(const char *text) { if (yLabel_) yLabel_->text(text); }
void ZatEquationDialogBase::setPositionDateLabel(const char *text) { if (dateLabel_) dateLabel_->text(text); }
std::string ZatEquationDialogBase::positionXLabel() const { return xLabel_ ? xLabel_->text() : std::string(); }
std::string ZatEquationDialogBase::positionYLabel() const { return yLabel_ ? yLabel_->text() : std::string(); }
std::string ZatEquationDialogBase::positionDateLabel() const { return dateLabel_ ? dateLabel_->text() : std::string(); }

void ZatEquationDialogBase::showPositionDateLabel(int show)
{
    if (!dateLabel_)
        return;
    // Any nonzero value shows the label.
    show ? dateLabel_->show() : dateLabel_->hide();
}

bool ZatEquationDialogBase::positionDateShown() const { return dateLabel_ && dateLabel_->isVisible(); }
