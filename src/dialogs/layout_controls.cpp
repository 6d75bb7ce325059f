// Table items, the row-column box, check-box groups, the framed tab strip
// and the one-line prompt.
#include "dialogs/layout_controls.h"

#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "kit/modal.h"

#include <algorithm>

// Each edge strip is at most r itself: a strip 40 pixels tall in a rect 30 high is the whole rect.
zRect zatTop(const zRect &r, int pixels) { return zRect(r.left, r.top, r.right, std::min(r.bottom, r.top + pixels)); }
zRect zatBottom(const zRect &r, int pixels) { return zRect(r.left, std::max(r.top, r.bottom - pixels), r.right, r.bottom); }
zRect zatLeft(const zRect &r, int pixels) { return zRect(r.left, r.top, std::min(r.right, r.left + pixels), r.bottom); }
zRect zatRight(const zRect &r, int pixels) { return zRect(std::max(r.left, r.right - pixels), r.top, r.right, r.bottom); }
zRect zatMiddle(const zRect &r, int height)
{
    // A rect no taller than height is returned whole; otherwise a band of that height is centred,
    // e.g. heights 100 and 20 give top r.top + 40.
    if (r.height() <= height)
        return r;
    int top = r.top + (r.height() - height) / 2;
    return zRect(r.left, top, r.right, top + height);
}
zRect zatInset(const zRect &r, int left, int top, int right, int bottom)
{
    zRect o(r.left + left, r.top + top, r.right - right, r.bottom - bottom);
    // Insets larger than the rect collapse it to zero width or height at its left or top instead
    // of reversing it.
    if (o.right < o.left) o.right = o.left;
    if (o.bottom < o.top) o.bottom = o.top;
    return o;
}

// ---- items and the row-column box --------------------------------------------------

ZatItem::~ZatItem()
{
    // An item owns its control and deletes it with itself.
    delete control;
}

// The label and id are unused. The box keeps the given sizer and deletes it in the destructor.
ZatRowColumnBox::ZatRowColumnBox(zWindow *parent, zSizer *sizer, const char *, int) : sizer_(sizer), parent_(parent) {}

ZatRowColumnBox::ZatRowColumnBox(zWindow *parent, zRect rect, const char *, int)
    : sizer_(new ZatFnSizer([rect](const zRect &) { return zatInset(rect, 10, 10, 10, 10); })), parent_(parent)
{
}

ZatRowColumnBox::~ZatRowColumnBox()
{
    // The box owns its items, which in turn own their controls.
    for (ZatItem *i : items_)
        delete i;
    items_.clear();
    delete sizer_;
    delete[] heights_;
    delete[] widths_;
}

ZatItem *ZatRowColumnBox::insert(zWindow *control, int row, int column, int id, int role)
{
    // Items are kept in insertion order; row, column, id and role are only stored.
    auto *item = new ZatItem(control, row, column, id, role);
    items_.push_back(item);
    return item;
}

// Returns a newly allocated iterator over the current items.
ZatItemIterator *ZatRowColumnBox::getItemIterator() { return new ZatItemIterator(items_); }

void ZatRowColumnBox::setRows(int n, float *heights)
{
    // The previous array is freed with delete[]. The given array is then kept and freed the same
    // way, so it must come from new[]. With n 0 no array is kept.
    delete[] heights_;
    rows_ = n;
    heights_ = n ? heights : nullptr;
}

void ZatRowColumnBox::setCols(int n, float *widths)
{
    delete[] widths_;
    cols_ = n;
    widths_ = n ? widths : nullptr;
}

// Without a sizer the client rect is used as it is.
zRect ZatRowColumnBox::area(const zRect &client) const { return sizer_ ? sizer_->place(client) : client; }

// ---- check-box group ------------------------------------------------------------------

ZatCheckBoxGroup::ZatCheckBoxGroup(zWindow *parent, zSizer *sizer, int groupId, const char *const *names, int count)
    : zPane(parent, sizer), groupId_(groupId)
{
    std::vector<std::string> n;
    // A null list or null entries become empty labels, so count boxes are made in every case.
    for (int i = 0; i < count; ++i) n.push_back(names && names[i] ? names[i] : "");
    build(n);
}

ZatCheckBoxGroup::ZatCheckBoxGroup(zWindow *parent, zRect rect, int groupId, const char *const *names, int count)
    : ZatCheckBoxGroup(parent, new zFrameSizer(rect.left, rect.top, rect.width(), rect.height()), groupId, names, count)
{
}

ZatCheckBoxGroup::ZatCheckBoxGroup(zWindow *parent, zSizer *sizer, int groupId, const std::vector<std::string> *names)
    : zPane(parent, sizer), groupId_(groupId)
{
    build(names ? *names : std::vector<std::string>());
}

void ZatCheckBoxGroup::build(const std::vector<std::string> &names)
{
    // The dialog's own colour, so a row of boxes reads as part of it.
    setBackground(kitDialogBackground());
    count_ = static_cast<int>(names.size());
    for (int i = 0; i < count_; ++i) {
        const int n = count_;
        auto *sz = new ZatFnSizer([i, n](const zRect &c) {
            // Box i takes the i-th of n equal columns, leaving 2 pixels at its left. With width
            // 300 and 3 boxes, box 1 spans 102..200.
            int x0 = c.left + c.width() * i / n, x1 = c.left + c.width() * (i + 1) / n;
            return zRect(x0 + 2, c.top, x1, c.bottom);
        });
        // Ids run from groupId_ + i, which command maps back to the index.
        auto *b = new zCheckBox(this, sz, WS_TABSTOP, names[size_t(i)].c_str(), groupId_ + i);
        b->show();
        items_.push_back(new ZatItem(b, 0, i, groupId_ + i, 0));
    }
    show();
}

ZatCheckBoxGroup::~ZatCheckBoxGroup()
{
    for (ZatItem *i : items_)
        delete i;
}

zCheckBox *ZatCheckBoxGroup::box(int i) const
{
    // An index outside 0..count_-1 gives null.
    return i >= 0 && i < count_ ? static_cast<zCheckBox *>(items_[size_t(i)]->control) : nullptr;
}

int ZatCheckBoxGroup::command(zCommandEvt *e)
{
    // Ids outside the group give no box, so 0 is returned and the command goes on.
    int index = e->id - groupId_;
    zCheckBox *b = box(index);
    if (!b)
        return 0;
    // Announces (index, 1 if checked else 0, group id).
    evChanged.notify(index, b->check() ? 1 : 0, groupId_);
    return 1;
}

int ZatCheckBoxGroup::setItem(int i, int state)
{
    zCheckBox *b = box(i);
    if (!b)
        return 0;
    b->check(state != 0);
    // Returns state as passed, not reduced to 0 or 1, or 0 when there is no such box.
    return state;
}

int ZatCheckBoxGroup::checkItem(int i) const
{
    zCheckBox *b = box(i);
    return b && b->check() ? 1 : 0;
}

void ZatCheckBoxGroup::showCBG(int i, int show)
{
    if (zCheckBox *b = box(i)) {
        if (show) b->show();
        else b->hide();
    }
}

void ZatCheckBoxGroup::setText(const char *const *texts, int n)
{
    // texts must hold at least the smaller of n and count_ entries; entries beyond count_ are
    // ignored.
    for (int i = 0; i < n && i < count_; ++i)
        box(i)->text(texts[i]);
}

void ZatCheckBoxGroup::enableGroup()
{
    // enabled_ is set only here and in disableGroup, not by changes to single boxes.
    enabled_ = 1;
    for (int i = 0; i < count_; ++i) box(i)->enable(true);
}

void ZatCheckBoxGroup::disableGroup()
{
    enabled_ = 0;
    for (int i = 0; i < count_; ++i) box(i)->enable(false);
}

// ---- tab strip ------------------------------------------------------------------------------

ZatImpTabCtrl::ZatImpTabCtrl(zWindow *parent, ZatFnSizer::rule_t area, unsigned long style, const char *, int id)
    : zTabCtrl(parent, new ZatFnSizer([area](const zRect &c) { return zatTop(area(c), 40); }), style, id), area_(area)
{
    // The page area's frame: white at the left, black below and at the right.
    auto strip = [&](ZatFnSizer::rule_t r, zColor col) {
        // The frame strips are children of parent, not of the tab control, and are placed from
        // parent's client by the given rules.
        auto *p = new zPaneControl(parent, new ZatFnSizer(std::move(r)), -1);
        p->setBackground(col);
        p->show();
        return p;
    };
    // Below the 40-pixel tab row: a 1-pixel white line at the left, a 1-pixel black line at the
    // bottom and a 2-pixel black line at the right. pageArea returns the rect inside them.
    left_ = strip([area](const zRect &c) { zRect a = area(c); return zRect(a.left, a.top + 40, a.left + 1, a.bottom); },
                  zColors::white);
    bottom_ = strip([area](const zRect &c) { zRect a = area(c); return zRect(a.left, a.bottom - 1, a.right, a.bottom); },
                    zColors::black);
    right_ = strip([area](const zRect &c) { zRect a = area(c); return zRect(a.right - 2, a.top + 40, a.right, a.bottom); },
                   zColors::black);
    setNotify([this](zControl *, int code) {
        // current_ still holds the previous page here, so it is passed as the old page before
        // onPageChange replaces it.
        if (code == CN_SELCHANGE)
            onPageChange(current(), current_);
    });
    show();
}

ZatImpTabCtrl::~ZatImpTabCtrl()
{
    delete left_;
    delete bottom_;
    delete right_;
}

void ZatImpTabCtrl::appendTab(const char *text)
{
    tabs_.push_back(text ? text : "");
    addTab(tabs_.back().c_str());
    // The first appended tab sets current_ from the control, so the first change reports a real
    // old page.
    if (current_ < 0)
        current_ = current();
}

void ZatImpTabCtrl::onPageChange(int newPage, int oldPage)
{
    current_ = newPage;
    evPageChanged.notify(newPage, oldPage);
}

void ZatImpTabCtrl::turnBack(int page)
{
    // current_ is set directly, so the next change reports this page as the old one.
    setCurrent(page);
    current_ = page;
}

zRect ZatImpTabCtrl::pageArea(const zRect &client) const
{
    zRect a = area_(client);
    // For example, area 0,0,400,300 gives 1,40,398,299.
    return zRect(a.left + 1, a.top + 40, a.right - 2, a.bottom - 1);
}

// ---- prompt ----------------------------------------------------------------------------------

std::function<void(ZatPromptForString *)> ZatPromptForString::onOpen;

ZatPromptForString::ZatPromptForString(zWindow *parent, const char *caption, const char *prompt, const char *initial)
    : zDialogFrame(parent, zResId(828))
{
    this->caption(caption ? caption : "");
    setIcon(818);
    // dynamic_cast yields null when the control is missing or of another type; both pointers are
    // checked before use.
    edit_ = dynamic_cast<zEditLine *>(control(640));
    prompt_ = dynamic_cast<zStaticText *>(control(650));
    if (prompt_)
        prompt_->text(prompt ? prompt : "");
    if (edit_ && initial)
        edit_->text(initial);
    // onOpen is posted so that it runs after modal() has started. It is checked again when it
    // runs, since it may have been cleared by then.
    if (onOpen)
        postToMainThread([this]() {
            if (onOpen)
                onOpen(this);
        });
    // modal() is the last step, so the caption, prompt and initial text are all set before the
    // dialog runs.
    modal();
}

int ZatPromptForString::command(zCommandEvt *e)
{
    switch (e->id) {
    case 710:
        // Command 710 copies the text and sets accepted_ before ending with 710.
        entered_ = edit_ ? edit_->text() : std::string();
        accepted_ = 1;
        endModal(710);
        return 1;
    case 706:
    // 706 and IDCANCEL both end with 706 and leave entered_ and accepted_ unchanged.
    case IDCANCEL:
        endModal(706);
        return 1;
    default:
        // Other commands are not handled here.
        return 0;
    }
}
