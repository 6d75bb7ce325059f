// Building blocks of the parameter windows: the record of one control
// placed in a window's table (ZatItem), the owner of a window's table of
// items (ZatRowColumnBox), a row of check boxes that announces (box, state,
// group id) (ZatCheckBoxGroup), a tab strip that frames its page area and
// announces page changes (ZatImpTabCtrl), a modal prompt for one line of
// text (ZatPromptForString), and a sizer that places a child by a rule
// computed from its parent's interior (ZatFnSizer).
#pragma once

#include "app/events.h"
#include "kit/controls.h"

#include <functional>
#include <string>
#include <vector>

// Ids and roles by which the mediators tell the controls of a table apart.
enum {
    ZAT_ID_DELTA = 5400,      // the "Delta" check-box group of the header row
    ZAT_ID_CHECKALL = 5600,   // the check-all group of the header row
    ZAT_ROLE_LABEL = 5025,    // a row label
    ZAT_ROLE_HEADER = 5030,   // a column header
    ZAT_ROLE_BOXROW = 5200,   // a row of check boxes of the check-box table
    ZAT_ROLE_VALUE = 5400,    // a row's value control
    ZAT_ROLE_GROUP = 5600     // a row's check-box group
};

// Places a child by a rule over the parent's interior, so a table of
// bands and percentages follows every size change of its window.
class ZatFnSizer : public zSizer {
public:
    using rule_t = std::function<zRect(const zRect &client)>;
    explicit ZatFnSizer(rule_t rule) : rule_(std::move(rule)) {}
    zRect place(const zRect &client) const override { return rule_ ? rule_(client) : client; }

private:
    rule_t rule_;
};

// A band of a rectangle: fractions or pixels cut off one side.
zRect zatTop(const zRect &r, int pixels);
zRect zatBottom(const zRect &r, int pixels);
zRect zatLeft(const zRect &r, int pixels);
zRect zatRight(const zRect &r, int pixels);
zRect zatInset(const zRect &r, int left, int top, int right, int bottom);
// The middle `height` pixels of a rectangle (all of it when lower).
zRect zatMiddle(const zRect &r, int height);

// One control placed in a table; owns the control.
class ZatItem {
public:
    ZatItem(zWindow *control, int row, int column, int id, int role)
        : control(control), row(row), column(column), id(id), role(role) {}
    virtual ~ZatItem();
    ZatItem(const ZatItem &) = delete;
    ZatItem &operator=(const ZatItem &) = delete;
    zWindow *control;
    int row, column, id, role;
};

// Walks a snapshot of a table's items in insertion order; next() gives
// null past the last.
class ZatItemIterator {
public:
    explicit ZatItemIterator(std::vector<ZatItem *> items) : items_(std::move(items)) {}
    ZatItem *next() { return i_ < items_.size() ? items_[i_++] : nullptr; }
    void reset() { i_ = 0; }

private:
    std::vector<ZatItem *> items_;
    size_t i_ = 0;
};

// The owner of a window's table of controls: deleting the box deletes
// every control inserted into it.
class ZatRowColumnBox {
public:
    ZatRowColumnBox(zWindow *parent, zSizer *sizer, const char * = nullptr, int = 0);
    ZatRowColumnBox(zWindow *parent, zRect rect, const char * = nullptr, int = 0);
    virtual ~ZatRowColumnBox();
    ZatRowColumnBox(const ZatRowColumnBox &) = delete;
    ZatRowColumnBox &operator=(const ZatRowColumnBox &) = delete;

    ZatItem *insert(zWindow *control, int row, int column, int id, int role);
    // A new iterator over the items in insertion order; the caller deletes it.
    virtual ZatItemIterator *getItemIterator();
    void setRows(int n, float *heights);
    void setCols(int n, float *widths);
    int itemCount() const { return static_cast<int>(items_.size()); }
    // The area the table lays its items out in, for the parent's interior.
    zRect area(const zRect &client) const;
    zWindow *parent() const { return parent_; }

private:
    int rows_ = 0, cols_ = 0;
    float *heights_ = nullptr, *widths_ = nullptr;
    std::vector<ZatItem *> items_;
    zSizer *sizer_ = nullptr;
    zWindow *parent_ = nullptr;
};

// A row of check boxes. Box i has command id groupId + i; a click
// announces (box index, new state, group id).
class ZatCheckBoxGroup : public zPane {
public:
    ZatCheckBoxGroup(zWindow *parent, zSizer *sizer, int groupId, const char *const *names, int count);
    ZatCheckBoxGroup(zWindow *parent, zRect rect, int groupId, const char *const *names, int count);
    ZatCheckBoxGroup(zWindow *parent, zSizer *sizer, int groupId, const std::vector<std::string> *names);
    ~ZatCheckBoxGroup() override;

    int command(zCommandEvt *e) override;
    // Sets box i without announcing; returns state, 0 for an index out of range.
    int setItem(int i, int state);
    // The state of box i; 0 out of range.
    int checkItem(int i) const;
    void showCBG(int i, int show);
    void setText(const char *const *texts, int n);
    void enableGroup();
    void disableGroup();
    int count() const { return count_; }
    int groupId() const { return groupId_; }
    // Box i itself (tests click it); null out of range.
    zCheckBox *box(int i) const;

    utImplicit3<const int, const int, const int> evChanged;

private:
    void build(const std::vector<std::string> &names);
    std::vector<ZatItem *> items_;
    int groupId_;
    int count_ = 0;
    int enabled_ = 1;
};

// A tab strip over a framed page area. The strip takes a band 40 pixels
// high at the top of the area its rule gives; pageArea() is what is left
// inside the frame. A page change announces (new page, previous page).
class ZatImpTabCtrl : public zTabCtrl {
public:
    ZatImpTabCtrl(zWindow *parent, ZatFnSizer::rule_t area, unsigned long style, const char *text, int id);
    ~ZatImpTabCtrl() override;
    // Adds a tab labelled text; the control keeps the label.
    void appendTab(const char *text);
    void onPageChange(int newPage, int oldPage);
    // Shows a page again without announcing it (a turn taken back).
    void turnBack(int page);
    // The page area inside the frame, for the parent's interior.
    zRect pageArea(const zRect &client) const;

    utImplicit2<const int, const int> evPageChanged;

private:
    ZatFnSizer::rule_t area_;
    std::vector<std::string> tabs_;
    zPaneControl *left_ = nullptr, *bottom_ = nullptr, *right_ = nullptr;
    int current_ = -1;
};

// Asks for one line of text (layout 828): runs modally in its constructor;
// the caller reads accepted() and entered() afterwards.
class ZatPromptForString : public zDialogFrame {
public:
    ZatPromptForString(zWindow *parent, const char *caption, const char *prompt, const char *initial);
    int command(zCommandEvt *e) override;
    int accepted() const { return accepted_; }
    const std::string &entered() const { return entered_; }
    // Runs before the modal loop starts (tests answer the prompt there).
    static std::function<void(ZatPromptForString *)> onOpen;

private:
    zEditLine *edit_ = nullptr;
    zStaticText *prompt_ = nullptr;
    int accepted_ = 0;
    std::string entered_;
};
