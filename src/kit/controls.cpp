// Controls on Qt widgets, wired so that only user actions notify, and the
// dialog frame built from a compiled-in layout.
#include "kit/controls.h"
#include "kit/app.h"
#include "kit/qt_private.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

zControl *ownerControl(QWidget *w) { return dynamic_cast<zControl *>(kitOwnerOf(w)); }

// Control setters in this file set kitSetting around the widget change they make, so a signal that
// the program's own change sets off stops here; only user actions, and the user* test helpers,
// reach kitNotify.
void notifyFrom(QWidget *w, int code)
{
    if (zControl *c = ownerControl(w))
        if (!c->kitSetting)
            c->kitNotify(code);
}

// A one-line field shows its text from the first character, as a field
// the program fills or the user leaves: a number wider than the field
// reads by its leading digits, never by a tail that looks like another
// number.
void showFromStart(QLineEdit *e)
{
    if (e)
        e->setCursorPosition(0);
}

// Reports focus loss of edit fields: the focus moving to another control
// of the field's window. A field whose window only stops being the active
// one (a click into another window, a box shown) is not left: it holds
// its window's focus still and has it back when the window is active
// again, so its check waits for the user to leave it there, or for the
// button that acts on what it holds. A field left shows its text from the
// start.
class FocusWatch : public QObject {
public:
    using QObject::QObject;
    // FocusWatch is installed on every edit field that makeNative builds, so each one-line and
    // multi-line field reports CN_KILLFOCUS through this filter.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent *>(e)->reason() != Qt::ActiveWindowFocusReason) {
            // The widget is held through a QPointer: if the CN_KILLFOCUS handler deletes the
            // field, w.data() becomes null and showFromStart, which checks for null, does nothing.
            QPointer<QWidget> w = static_cast<QWidget *>(o);
            notifyFrom(w, CN_KILLFOCUS);
            // Focus taken by a popup (a context menu, a combo list) still notifies, but leaves the
            // field's scroll where it was, so the user coming back sees the same characters.
            if (static_cast<QFocusEvent *>(e)->reason() != Qt::PopupFocusReason)
                showFromStart(qobject_cast<QLineEdit *>(w.data()));
        }
        // Returning false lets the focus event reach the field itself, so its own focus handling
        // still runs after the notification.
        return false;
    }
};

// A combo box that runs its window's hook each time its list is about to
// drop down (mouse or keys), before the list shows its entries.
class KitComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;
    void showPopup() override
    {
        // The hook runs only when kitHears accepts the owning window; the list drops down either
        // way.
        if (beforePopup && kitHears(kitOwnerOf(this)))
            beforePopup();
        QComboBox::showPopup();
    }
};

// Makes and wires one native control. Every signal handler finds the kit
// control through the widget at call time, so a control bound later by id
// receives the notifications.
QWidget *makeNative(int classCode, const char *className, unsigned long style, const char *text, QWidget *parent)
{
    QString t = kitQ(text);
    QWidget *w = nullptr;
    if (classCode == CTL_BUTTON) {
        // The type bits of the style pick the button kind; any kind that is not a check box, radio
        // button or group box becomes a push button.
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE: {
            auto *b = new QCheckBox(t, parent);
            QObject::connect(b, &QAbstractButton::clicked, b, [b]() { notifyFrom(b, CN_CLICKED); });
            w = b;
            break;
        }
        case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: {
            auto *b = new QRadioButton(t, parent);
            // Not exclusive by itself: the program sets the others.
            b->setAutoExclusive(false);
            QObject::connect(b, &QAbstractButton::clicked, b, [b]() {
                // Each click re-checks the button, so with exclusivity off a click never leaves a
                // radio button unchecked.
                b->setChecked(true);
                notifyFrom(b, CN_CLICKED);
            });
            w = b;
            break;
        }
        case BS_GROUPBOX: {
            auto *g = new QGroupBox(t, parent);
            // A group box is placed over the controls it frames; passing mouse events through
            // keeps clicks reaching the controls beneath it.
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            w = g;
            break;
        }
        default: {
            auto *b = new QPushButton(t, parent);
            // No push button becomes default merely by taking focus; only the one styled
            // BS_DEFPUSHBUTTON is default and takes Return.
            b->setAutoDefault(false);
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                b->setDefault(true);
            QObject::connect(b, &QAbstractButton::clicked, b, [b]() { notifyFrom(b, CN_CLICKED); });
            w = b;
            break;
        }
        }
    } else if (classCode == CTL_EDIT) {
        if (style & ES_MULTILINE) {
            auto *e = new QPlainTextEdit(t, parent);
            e->setReadOnly(style & ES_READONLY);
            // textChanged also fires when the program sets the text, so for multi-line fields it
            // is the kitSetting flag set by text() that keeps program changes silent.
            QObject::connect(e, &QPlainTextEdit::textChanged, e, [e]() { notifyFrom(e, CN_CHANGE); });
            w = e;
        } else {
            auto *e = new QLineEdit(t, parent);
            e->setReadOnly(style & ES_READONLY);
            if (style & ES_RIGHT) e->setAlignment(Qt::AlignRight);
            else if (style & ES_CENTER) e->setAlignment(Qt::AlignHCenter);
            // textEdited fires only for user edits, so a program setText is silent here even
            // without kitSetting; Return is reported as CN_RETURN.
            QObject::connect(e, &QLineEdit::textEdited, e, [e]() { notifyFrom(e, CN_CHANGE); });
            QObject::connect(e, &QLineEdit::returnPressed, e, [e]() { notifyFrom(e, CN_RETURN); });
            w = e;
        }
        // The watcher is made a child of the field, so it is deleted with it.
        w->installEventFilter(new FocusWatch(w));
    } else if (classCode == CTL_STATIC) {
        auto *l = new QLabel(t, parent);
        // Plain text, so a label holding '<' or '&' is shown as typed and never read as markup.
        l->setTextFormat(Qt::PlainText);
        switch (style & SS_TYPEMASK) {
        case SS_CENTER: l->setAlignment(Qt::AlignHCenter | Qt::AlignTop); break;
        case SS_RIGHT: l->setAlignment(Qt::AlignRight | Qt::AlignTop); break;
        case SS_BLACKRECT: l->setStyleSheet("background: black"); break;
        case SS_GRAYRECT: l->setStyleSheet("background: gray"); break;
        case SS_WHITERECT: l->setStyleSheet("background: white"); break;
        case SS_BLACKFRAME: l->setFrameStyle(QFrame::Box | QFrame::Plain); break;
        default: l->setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
        }
        // Only the text kinds whose type code is at most SS_RIGHT wrap their words; the rectangle
        // and frame kinds above it do not.
        l->setWordWrap((style & SS_TYPEMASK) <= SS_RIGHT);
        w = l;
    } else if (classCode == CTL_LISTBOX) {
        auto *l = new QListWidget(parent);
        l->setSortingEnabled(false); // sorted lists insert in byte order themselves
        // Both multiple and extended selection styles map to MultiSelection, where a click toggles
        // one entry.
        l->setSelectionMode((style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? QAbstractItemView::MultiSelection
                                                                           : QAbstractItemView::SingleSelection);
        QObject::connect(l, &QListWidget::itemSelectionChanged, l, [l]() { notifyFrom(l, CN_SELCHANGE); });
        QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l]() { notifyFrom(l, CN_DBLCLK); });
        w = l;
    } else if (classCode == CTL_SCROLLBAR) {
        auto *b = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
        // An empty range until the program sets one with setRange.
        b->setRange(0, 0);
        QObject::connect(b, &QScrollBar::valueChanged, b, [b]() {
            auto *s = dynamic_cast<zScrollBarCtrl *>(ownerControl(b));
            if (s) {
                // A program-set value returns here, so neither the parent nor the scroller hears
                // of it.
                if (s->kitSetting)
                    return;
                // tracking_ is true while the user drags the thumb, false for clicks, keys and
                // wheel moves.
                s->tracking_ = b->isSliderDown();
            }
            notifyFrom(b, CN_SCROLL);
            // While the thumb is held the scroller gets the tracking call; any other move counts
            // as settled.
            if (s)
                s->kitTellScroller(!b->isSliderDown());
        });
        // Moves during a drag were only tracked, so releasing the thumb sends the settled position
        // once.
        QObject::connect(b, &QScrollBar::sliderReleased, b, [b]() {
            if (auto *s = dynamic_cast<zScrollBarCtrl *>(ownerControl(b))) {
                s->tracking_ = false;
                s->kitTellScroller(true);
            }
        });
        w = b;
    } else if (classCode == CTL_COMBOBOX) {
        auto *c = new KitComboBox(parent);
        // Only the drop-down and simple styles, read from the low two style bits, give an editable
        // field; a drop-down list stays pick-only.
        c->setEditable((style & 0x3) == CBS_DROPDOWN || (style & 0x3) == CBS_SIMPLE);
        // NoInsert keeps Return in an editable combo from adding its text as a new entry.
        c->setInsertPolicy(QComboBox::NoInsert);
        // The sort flag is kept on the widget, where zComboBoxBase::add reads it, so a combo bound
        // from a layout keeps the layout's sorting.
        c->setProperty("kitSorted", bool(style & CBS_SORT));
        // activated fires only for a user's choice, not for setCurrentIndex, so programmatic
        // selection stays silent.
        QObject::connect(c, &QComboBox::activated, c, [c]() { notifyFrom(c, CN_SELCHANGE); });
        w = c;
    } else if (className && std::strcmp(className, "zTabCtrl") == 0) {
        auto *t2 = new QTabBar(parent);
        t2->setExpanding(false);
        QObject::connect(t2, &QTabBar::currentChanged, t2, [t2]() { notifyFrom(t2, CN_SELCHANGE); });
        w = t2;
    } else {
        // Any other class becomes a plain widget with no notifications.
        w = new QWidget(parent);
    }
    if (style & WS_DISABLED)
        w->setEnabled(false);
    return w;
}

// The registry is a function-local static, built on first use, so registrations made during static
// initialisation in other files find it ready.
std::map<std::string, kitControlFactory> &controlTypes()
{
    static std::map<std::string, kitControlFactory> types;
    return types;
}

// Byte-order position for a new entry of a sorted list.
template <typename Count, typename Item>
int sortedPosition(const char *text, Count count, Item item)
{
    // Upper-bound binary search: the new entry goes after every entry that compares equal or less
    // by strcmp. Example: entries "a","b","b","c" and text "b": mid 2 gives lo 3, mid 3 gives hi
    // 3, so it lands at 3.
    int lo = 0, hi = count();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (std::strcmp(item(mid).c_str(), text) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

// ---- zControl -----------------------------------------------------------------

zControl::zControl(zWindow *parent, unsigned long style) : zWindow(parent, NoWidget{}), style_(style) {}
zControl::~zControl() = default;

// Binding takes over the widget a layout already made under the same id, with that control's
// rectangle and style, and returns true; it returns false when it has to make a hidden widget of
// its own.
bool zControl::bind(zWindow *parent, int id, int classCode, const char *className)
{
    setId(id);
    zWindow *old = parent ? parent->childById(id) : nullptr;
    // setId has just run, so childById may find this control itself; that case falls through to a
    // new widget.
    if (old && old != this && old->widget()) {
        zRect g = old->geometry();
        if (auto *oc = dynamic_cast<zControl *>(old))
            style_ = oc->style();
        // The widget is released from the layout's control before that control is deleted, then
        // attached here at the same rectangle.
        QWidget *w = old->kitReleaseWidget();
        delete old;
        attachWidget(w, new zFrameSizer(g.left, g.top, g.width(), g.height()));
        return true;
    }
    // No such control in the layout: a hidden stand-in keeps the program safe.
    QWidget *w = makeNative(classCode, className, style_, nullptr, kitParentWidget(parent));
    w->hide();
    attachWidget(w, nullptr);
    return false;
}

void zControl::create(zWindow *parent, zSizer *sizer, int classCode, const char *className, unsigned long style,
                      const char *text, int id)
{
    style_ = style;
    setId(id);
    QWidget *w = makeNative(classCode, className, style, text, kitParentWidget(parent));
    attachWidget(w, sizer);
    // A control given a parent but no sizer has no place and stays hidden; all others are shown.
    if (parent && !sizer)
        w->hide();
    else
        w->setVisible(true);
}

void zControl::kitNotify(int code)
{
    // The window is marked as dispatching before either handler runs, so a
    // handler that closes it (Done) has it deleted after this returns, not
    // under the control still being notified.
    if (!kitHears(this))
        return;
    zWindow *p = parent();
    kitDispatch g(p);
    // The notify_ callback runs first, then the parent's command handler gets the control's id and
    // the code.
    if (notify_)
        notify_(this, code);
    // The command is skipped when the callback has already set the parent to be deleted.
    if (p && !p->kitDeletePending) {
        zCommandEvt e(id(), code, this);
        p->command(&e);
    }
}

void zControl::text(const char *t)
{
    QWidget *w = widget();
    if (!w) return;
    // kitSetting makes the widget's own change signals silent; a combo that is not editable
    // ignores the text.
    kitSetting = true;
    if (auto *b = qobject_cast<QAbstractButton *>(w)) b->setText(kitQ(t));
    else if (auto *e = qobject_cast<QLineEdit *>(w)) { e->setText(kitQ(t)); showFromStart(e); }
    else if (auto *pe = qobject_cast<QPlainTextEdit *>(w)) pe->setPlainText(kitQ(t));
    else if (auto *l = qobject_cast<QLabel *>(w)) l->setText(kitQ(t));
    else if (auto *g = qobject_cast<QGroupBox *>(w)) g->setTitle(kitQ(t));
    else if (auto *c = qobject_cast<QComboBox *>(w)) { if (c->isEditable()) c->setEditText(kitQ(t)); }
    kitSetting = false;
}

std::string zControl::text() const
{
    QWidget *w = widget();
    if (!w) return std::string();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return kitS(b->text());
    if (auto *e = qobject_cast<QLineEdit *>(w)) return kitS(e->text());
    if (auto *pe = qobject_cast<QPlainTextEdit *>(w)) return kitS(pe->toPlainText());
    if (auto *l = qobject_cast<QLabel *>(w)) return kitS(l->text());
    if (auto *g = qobject_cast<QGroupBox *>(w)) return kitS(g->title());
    // A combo box reports the text of its shown entry, or its edit text when editable.
    if (auto *c = qobject_cast<QComboBox *>(w)) return kitS(c->currentText());
    return std::string();
}

// ---- buttons ------------------------------------------------------------------

zButton::zButton(zWindow *parent, int id) : zControl(parent, 0) { bind(parent, id, CTL_BUTTON); }
zButton::zButton(zWindow *parent, zSizer *s, unsigned long style, const char *text, int id) : zControl(parent, style)
{
    create(parent, s, CTL_BUTTON, nullptr, style, text, id);
}

void zButton::click()
{
    // The click goes through the widget's clicked signal without kitSetting, so it notifies
    // exactly as a user click would.
    if (auto *b = qobject_cast<QAbstractButton *>(widget()))
        b->click();
}

bool zCheckBox::check() const
{
    auto *b = qobject_cast<QAbstractButton *>(widget());
    return b && b->isChecked();
}

void zCheckBox::check(bool on)
{
    if (auto *b = qobject_cast<QAbstractButton *>(widget())) {
        kitSetting = true;
        // Making the button checkable first lets this work on any button widget, push buttons
        // included.
        b->setCheckable(true);
        b->setChecked(on);
        kitSetting = false;
    }
}

// The type bits are forced to an automatic radio button, so makeNative builds a radio button
// whatever kind the caller's style named.
zRadioButton::zRadioButton(zWindow *parent, zSizer *s, unsigned long style, const char *text, int id)
    : zCheckBox(parent, s, (style & ~BS_TYPEMASK) | BS_AUTORADIOBUTTON, text, id, Raw{})
{
}

zStaticText::zStaticText(zWindow *parent, int id) : zControl(parent, 0) { bind(parent, id, CTL_STATIC); }
zStaticText::zStaticText(zWindow *parent, zSizer *s, unsigned long style, const char *text, int id)
    : zControl(parent, style)
{
    create(parent, s, CTL_STATIC, nullptr, style, text, id);
}

// ---- edit ---------------------------------------------------------------------

zEditLine::zEditLine(zWindow *parent, int id) : zControl(parent, 0) { bind(parent, id, CTL_EDIT); }
zEditLine::zEditLine(zWindow *parent, zSizer *s, unsigned long style, const char *text, int id)
    : zControl(parent, style)
{
    create(parent, s, CTL_EDIT, nullptr, style, text, id);
}

void zEditLine::setReadOnly(bool on)
{
    if (auto *e = qobject_cast<QLineEdit *>(widget())) e->setReadOnly(on);
    else if (auto *pe = qobject_cast<QPlainTextEdit *>(widget())) pe->setReadOnly(on);
}

void zEditLine::selectAll()
{
    if (auto *e = qobject_cast<QLineEdit *>(widget())) e->selectAll();
    else if (auto *pe = qobject_cast<QPlainTextEdit *>(widget())) pe->selectAll();
}

// kitFormat formats with the C library's rules, so the decimal point never depends on the window
// system's locale.
void zEditLine::setDouble(double v, const char *fmt) { text(kitFormat(fmt, v).c_str()); }
void zEditLine::setLong(long v) { text(kitFormat("%ld", v).c_str()); }

// strtod skips leading white space; trailing spaces and tabs are allowed, anything else fails, as
// does an empty field or a result out of range. Example: " 3.5 " gives 3.5; "3.5x" and "1e999"
// give false; v is untouched on failure.
bool zEditLine::getDouble(double &v) const
{
    std::string t = text();
    const char *s = t.c_str();
    char *end = nullptr;
    errno = 0;
    double x = std::strtod(s, &end);
    if (end == s) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end || errno == ERANGE) return false;
    v = x;
    return true;
}

// Same rules in base 10: "12" gives 12, but "12.5" fails because of the trailing ".5".
bool zEditLine::getLong(long &v) const
{
    std::string t = text();
    const char *s = t.c_str();
    char *end = nullptr;
    errno = 0;
    long x = std::strtol(s, &end, 10);
    if (end == s) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end || errno == ERANGE) return false;
    v = x;
    return true;
}

// For a one-line field textEdited is emitted by hand, so typed text notifies as a user edit;
// setPlainText already emits textChanged for a multi-line field.
void zEditLine::userType(const char *t)
{
    if (auto *e = qobject_cast<QLineEdit *>(widget())) {
        e->setText(kitQ(t));
        emit e->textEdited(e->text());
    } else if (auto *pe = qobject_cast<QPlainTextEdit *>(widget())) {
        pe->setPlainText(kitQ(t));
    }
}

std::string zEditLine::shownText() const
{
    auto *e = qobject_cast<QLineEdit *>(widget());
    if (!e)
        return text();
    // The characters between the field's left and right inner edges, as
    // the field scrolls its text when it draws it.
    (void)e->grab();
    const int y = e->height() / 2;
    // Positions at x 1 and width minus 2, halfway down, bound the visible characters inside the
    // frame.
    const int from = e->cursorPositionAt(QPoint(1, y));
    const int to = e->cursorPositionAt(QPoint(e->width() - 2, y));
    return kitS(e->text().mid(from, to - from));
}

void zEditLine::userReturn()
{
    if (auto *e = qobject_cast<QLineEdit *>(widget()))
        emit e->returnPressed();
}

// ---- list box -----------------------------------------------------------------

static QListWidget *listOf(const zWindow *w) { return qobject_cast<QListWidget *>(w->widget()); }

zListBox::zListBox(zWindow *parent, int id) : zListBox(parent, id, true, false) {}
zListBox::zListBox(zWindow *parent, zSizer *s, unsigned long style, int id) : zListBox(parent, s, style, id, true, false) {}

// A list bound to a layout keeps the layout's sorting and selection style;
// the class decides only for a list the layout does not have.
zListBox::zListBox(zWindow *parent, int id, bool sorted, bool multi) : zControl(parent, 0), sorted_(sorted)
{
    if (bind(parent, id, CTL_LISTBOX)) {
        // A bound list follows the layout's LBS_SORT; multiple selection can be widened by the
        // layout but never narrowed.
        sorted_ = style_ & LBS_SORT;
        multi = multi || (style_ & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
    }
    if (auto *l = listOf(this))
        l->setSelectionMode(multi ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

zListBox::zListBox(zWindow *parent, zSizer *s, unsigned long style, int id, bool sorted, bool multi)
    : zControl(parent, style), sorted_(sorted)
{
    // The multi flag becomes LBS_MULTIPLESEL in the style, which makeNative turns into
    // MultiSelection.
    create(parent, s, CTL_LISTBOX, nullptr, multi ? (style | LBS_MULTIPLESEL) : style, nullptr, id);
}

int zListBox::add(const char *text)
{
    QListWidget *l = listOf(this);
    if (!l) return -1;
    // Sorted lists insert after any equal entries; unsorted ones append.
    int at = sorted_ ? sortedPosition(text, [&] { return count(); }, [&](int i) { return item(i); }) : l->count();
    return insert(at, text);
}

int zListBox::insert(int index, const char *text)
{
    QListWidget *l = listOf(this);
    if (!l) return -1;
    // An index that is negative or past the end appends; the index actually used is returned.
    if (index < 0 || index > l->count()) index = l->count();
    kitSetting = true;
    l->insertItem(index, kitQ(text));
    kitSetting = false;
    return index;
}

bool zListBox::remove(int index)
{
    QListWidget *l = listOf(this);
    if (!l || index < 0 || index >= l->count()) return false;
    kitSetting = true;
    // takeItem gives the item to the caller, so it is deleted here.
    delete l->takeItem(index);
    kitSetting = false;
    return true;
}

void zListBox::clear()
{
    if (QListWidget *l = listOf(this)) {
        kitSetting = true;
        l->clear();
        kitSetting = false;
    }
}

int zListBox::count() const
{
    QListWidget *l = listOf(this);
    return l ? l->count() : 0;
}

std::string zListBox::item(int index) const
{
    QListWidget *l = listOf(this);
    if (!l || index < 0 || index >= l->count()) return std::string();
    return kitS(l->item(index)->text());
}

int zListBox::find(const char *text) const
{
    for (int i = 0, n = count(); i < n; ++i)
        if (item(i) == text) return i;
    return -1;
}

// The first selected index in list order, -1 for none or an empty list; in a multi-selection list
// the others are ignored.
int zListBox::selection() const
{
    QListWidget *l = listOf(this);
    if (!l || l->count() == 0) return -1;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected()) return i;
    return -1;
}

void zListBox::selection(int index)
{
    QListWidget *l = listOf(this);
    if (!l) return;
    kitSetting = true;
    l->clearSelection();
    if (index >= 0 && index < l->count()) {
        l->item(index)->setSelected(true);
        // NoUpdate moves the current row without changing the selection just made.
        l->setCurrentRow(index, QItemSelectionModel::NoUpdate);
        l->scrollToItem(l->item(index));
    }
    kitSetting = false;
}

bool zListBox::selected(int index) const
{
    QListWidget *l = listOf(this);
    return l && index >= 0 && index < l->count() && l->item(index)->isSelected();
}

void zListBox::select(int index, bool on)
{
    QListWidget *l = listOf(this);
    if (!l || index < 0 || index >= l->count()) return;
    kitSetting = true;
    l->item(index)->setSelected(on);
    kitSetting = false;
}

void zListBox::itemData(int index, long data)
{
    QListWidget *l = listOf(this);
    if (!l || index < 0 || index >= l->count()) return;
    // The value is stored as a 64-bit integer under Qt::UserRole.
    l->item(index)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
}

long zListBox::itemData(int index) const
{
    QListWidget *l = listOf(this);
    if (!l || index < 0 || index >= l->count()) return -1;
    const QVariant v = l->item(index)->data(Qt::UserRole);
    // An entry with no data gives -1, the same as a stored -1 or an index out of range.
    return v.isValid() ? static_cast<long>(v.toLongLong()) : -1;
}

std::vector<int> zListBox::selections() const
{
    std::vector<int> out;
    for (int i = 0, n = count(); i < n; ++i)
        if (selected(i)) out.push_back(i);
    return out;
}

void zListBox::userSelect(int index)
{
    QListWidget *l = listOf(this);
    if (!l || index < 0 || index >= l->count()) return;
    // A single-selection list selects through the current row, which emits itemSelectionChanged; a
    // multi-selection list toggles the entry, as a click does.
    if (l->selectionMode() == QAbstractItemView::SingleSelection)
        l->setCurrentRow(index);
    else
        l->item(index)->setSelected(!l->item(index)->isSelected());
}

// ---- combo box ----------------------------------------------------------------

static QComboBox *comboOf(const zWindow *w) { return qobject_cast<QComboBox *>(w->widget()); }

zComboBoxBase::zComboBoxBase(zWindow *parent, int id) : zControl(parent, 0) { bind(parent, id, CTL_COMBOBOX); }
zComboBoxBase::zComboBoxBase(zWindow *parent, zSizer *s, unsigned long style, int id) : zControl(parent, style)
{
    create(parent, s, CTL_COMBOBOX, nullptr, style, nullptr, id);
}

int zComboBoxBase::add(const char *text)
{
    QComboBox *c = comboOf(this);
    if (!c) return -1;
    bool sorted = c->property("kitSorted").toBool();
    int at = sorted ? sortedPosition(text, [&] { return count(); }, [&](int i) { return item(i); }) : c->count();
    kitSetting = true;
    // Example: entry 2 shown and a new entry at 1: the shown entry moves to 3 and stays shown;
    // inserted at 3 it stays 2; no entry shown (-1) stays -1.
    int keep = c->currentIndex();
    c->insertItem(at, kitQ(text));
    // Adding never changes which entry is shown, as with the usual combo box.
    c->setCurrentIndex(keep >= at && keep >= 0 ? keep + 1 : keep);
    kitSetting = false;
    return at;
}

void zComboBoxBase::clear()
{
    if (QComboBox *c = comboOf(this)) {
        kitSetting = true;
        c->clear();
        kitSetting = false;
    }
}

int zComboBoxBase::count() const
{
    QComboBox *c = comboOf(this);
    return c ? c->count() : 0;
}

std::string zComboBoxBase::item(int index) const
{
    QComboBox *c = comboOf(this);
    if (!c || index < 0 || index >= c->count()) return std::string();
    return kitS(c->itemText(index));
}

int zComboBoxBase::find(const char *text) const
{
    for (int i = 0, n = count(); i < n; ++i)
        if (item(i) == text) return i;
    return -1;
}

int zComboBoxBase::selection() const
{
    QComboBox *c = comboOf(this);
    // -1 for an empty combo, whatever currentIndex holds.
    return c && c->count() > 0 ? c->currentIndex() : -1;
}

void zComboBoxBase::selection(int index)
{
    QComboBox *c = comboOf(this);
    if (!c) return;
    kitSetting = true;
    // An index out of range clears the shown entry.
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    kitSetting = false;
}

void zComboBoxBase::onBeforePopup(std::function<void()> fn)
{
    if (auto *c = dynamic_cast<KitComboBox *>(comboOf(this)))
        c->beforePopup = std::move(fn);
}

void zComboBoxBase::userDrop()
{
    if (QComboBox *c = comboOf(this))
        c->showPopup();
}

bool zComboBoxBase::listShown() const
{
    QComboBox *c = comboOf(this);
    // The dropped list lives in a popup window of its own; it counts as shown only when that
    // window differs from the combo's and is visible.
    QWidget *list = c ? c->view()->window() : nullptr;
    return list && list != c->window() && list->isVisible();
}

void zComboBoxBase::userSelect(int index)
{
    QComboBox *c = comboOf(this);
    if (!c || index < 0 || index >= c->count()) return;
    c->setCurrentIndex(index);
    // activated is emitted by hand so the choice notifies as a user's would.
    emit c->activated(index);
}

// ---- scroll bar ---------------------------------------------------------------

static QScrollBar *barOf(const zWindow *w) { return qobject_cast<QScrollBar *>(w->widget()); }

zScrollBarCtrl::zScrollBarCtrl(zWindow *parent, int id) : zControl(parent, 0) { bind(parent, id, CTL_SCROLLBAR); }
zScrollBarCtrl::zScrollBarCtrl(zWindow *parent, zSizer *s, unsigned long style, int id) : zControl(parent, style)
{
    create(parent, s, CTL_SCROLLBAR, nullptr, style, nullptr, id);
}

void zScrollBarCtrl::setRange(int min, int max)
{
    if (QScrollBar *b = barOf(this)) {
        kitSetting = true;
        b->setRange(min, max);
        kitSetting = false;
    }
}
int zScrollBarCtrl::minPos() const { QScrollBar *b = barOf(this); return b ? b->minimum() : 0; }
int zScrollBarCtrl::maxPos() const { QScrollBar *b = barOf(this); return b ? b->maximum() : 0; }
void zScrollBarCtrl::setPos(int p)
{
    if (QScrollBar *b = barOf(this)) {
        kitSetting = true;
        b->setValue(p);
        kitSetting = false;
    }
}
int zScrollBarCtrl::pos() const { QScrollBar *b = barOf(this); return b ? b->value() : 0; }
void zScrollBarCtrl::setPageStep(int p) { if (QScrollBar *b = barOf(this)) b->setPageStep(p); }
void zScrollBarCtrl::setLineStep(int s) { if (QScrollBar *b = barOf(this)) b->setSingleStep(s); }
// No kitSetting here, so valueChanged notifies and the scroller gets a settled position, the
// slider not being down.
void zScrollBarCtrl::userMove(int p) { if (QScrollBar *b = barOf(this)) b->setValue(p); }

void zScrollBarCtrl::userDrag(int p)
{
    QScrollBar *b = barOf(this);
    if (!b) return;
    // With the slider held the value change reports tracking to the scroller.
    b->setSliderDown(true);
    b->setValue(p);
    b->setSliderDown(false); // lets go: the settled position follows
}

void zScrollBarCtrl::setScroller(zControlScroller *s)
{
    // Each side is told of the other, so scroller and bar point to each other.
    scroller_ = s;
    if (s) s->setScrollBar(this);
}

bool zScrollBarCtrl::vertical() const
{
    QScrollBar *b = barOf(this);
    return b && b->orientation() == Qt::Vertical;
}

void zScrollBarCtrl::kitTellScroller(bool settled)
{
    if (!scroller_) return;
    // Settled positions go to the ThumbPos calls, drags to the ThumbTrack calls, for the bar's
    // direction.
    if (vertical())
        settled ? scroller_->vertThumbPos() : scroller_->vertThumbTrack();
    else
        settled ? scroller_->horzThumbPos() : scroller_->horzThumbTrack();
}

// Selects the first entry whose text matches exactly and returns its index; when none matches the
// selection is left as it was and -1 is returned.
int setExactSelection(zComboBoxBase *box, const char *text)
{
    if (!box || !text) return -1;
    int i = box->find(text);
    if (i >= 0) box->selection(i);
    return i;
}

// ---- tab control --------------------------------------------------------------

static QTabBar *tabsOf(const zWindow *w) { return qobject_cast<QTabBar *>(w->widget()); }

zTabCtrl::zTabCtrl(zWindow *parent, int id) : zControl(parent, 0) { bind(parent, id, 0, "zTabCtrl"); }
zTabCtrl::zTabCtrl(zWindow *parent, zSizer *s, unsigned long style, int id) : zControl(parent, style)
{
    create(parent, s, 0, "zTabCtrl", style, nullptr, id);
}
int zTabCtrl::addTab(const char *text)
{
    QTabBar *t = tabsOf(this);
    if (!t) return -1;
    kitSetting = true;
    int i = t->addTab(kitQ(text));
    kitSetting = false;
    return i;
}
int zTabCtrl::count() const { QTabBar *t = tabsOf(this); return t ? t->count() : 0; }
// -1 when there are no tabs.
int zTabCtrl::current() const { QTabBar *t = tabsOf(this); return t && t->count() ? t->currentIndex() : -1; }
void zTabCtrl::setCurrent(int index)
{
    if (QTabBar *t = tabsOf(this)) {
        kitSetting = true;
        t->setCurrentIndex(index);
        kitSetting = false;
    }
}
// No kitSetting, so the currentChanged signal notifies as a user's choice.
void zTabCtrl::userSelect(int index) { if (QTabBar *t = tabsOf(this)) t->setCurrentIndex(index); }

// ---- custom control types -----------------------------------------------------

void zControlType::registerType(const char *name, kitControlFactory factory)
{
    // Registering a name again replaces its earlier factory.
    controlTypes()[name] = std::move(factory);
}

const kitControlFactory *zControlType::find(const char *name)
{
    auto it = controlTypes().find(name ? name : "");
    return it == controlTypes().end() ? nullptr : &it->second;
}

// ---- dialog frame -------------------------------------------------------------

struct zDialogFrame::ModalLoop {
    QEventLoop loop;
};

zDimension kitDialogBaseUnits(const zFont &f)
{
    kitInit();
    QFontMetrics fm(kitQFont(f));
    // Example: if the 52 letters measure 312 pixels, 312/26 is 12 and (12+1)/2 gives a base width
    // of 6.
    int w = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Average width of the 52 letters, rounded to whole pixels.
    return zDimension((w / 26 + 1) / 2, fm.height());
}

static zFont layoutFont(const kitDialogLayout *l)
{
    if (!l || !l->fontName)
        return zFont("MS Sans Serif", 8);
    return zFont(l->fontName, l->pointSize > 0 ? l->pointSize : 8);
}

static unsigned long frameStyleOf(const kitDialogLayout *l)
{
    // Caption and system menu always; a sizing border only for layouts with WS_THICKFRAME.
    unsigned long s = FRAME_CAPTION | FRAME_SYSMENU;
    if (l && (l->style & WS_THICKFRAME)) s |= FRAME_SIZEBORDER;
    return s;
}

zDialogFrame::zDialogFrame(zWindow *parent, const zResId &layoutId)
    : zFrameWin(parent, nullptr,
                frameStyleOf(static_cast<const kitDialogLayout *>(zAppFindResource(layoutId.id(), RES_DIALOG))), "")
{
    // The layout is looked up again after the base class, which needed it only for its style;
    // without one the frame stays empty.
    layout_ = static_cast<const kitDialogLayout *>(zAppFindResource(layoutId.id(), RES_DIALOG));
    if (!layout_)
        return;
    zFont font = layoutFont(layout_);
    zDimension base = kitDialogBaseUnits(font);
    baseX_ = base.width;
    baseY_ = base.height;
    caption(layout_->caption ? layout_->caption : "");
    clientWidget()->setFont(kitQFont(font));
    if (layout_->menuId != -1)
        setMenu(layout_->menuId);
    // The layout's size is in dialog units, converted with the base units just measured.
    zPoint size = duToPixels(layout_->cx, layout_->cy);
    clientWidget()->setMinimumSize(size.x, size.y);
    if (!(layout_->style & WS_THICKFRAME))
        clientWidget()->setFixedSize(size.x, size.y);
    widget()->resize(size.x, size.y);
    // The visible bit of the layout is ignored: the dialog shows when asked.
    QWidget *lastText = nullptr; // a static text made from the previous record
    // The records end at one with class code 0 and no class name.
    for (const kitControlRecord *c = layout_->controls; c && (c->classCode || c->className); ++c) {
        zPoint at = duToPixels(c->x, c->y);
        zPoint ext = duToPixels(c->cx, c->cy);
        auto *sz = new zFrameSizer(at.x, at.y, ext.x, ext.y);
        zWindow *made = nullptr;
        if (c->classCode == 0) {
            if (const kitControlFactory *fac = zControlType::find(c->className)) {
                // A registered factory places its window itself from the rectangle, so the sizer
                // made for it is not used and is deleted.
                made = (*fac)(this, *c, zRect(at.x, at.y, at.x + ext.x, at.y + ext.y));
                delete sz;
            } else if (std::strcmp(c->className, "zTabCtrl") == 0) {
                made = new zTabCtrl(this, sz, c->style, c->id);
            } else {
                made = new zPaneControl(this, sz, c->id);
            }
        } else {
            switch (c->classCode) {
            case CTL_BUTTON:
                switch (c->style & BS_TYPEMASK) {
                case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE:
                    made = new zCheckBox(this, sz, c->style, c->text, c->id); break;
                case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON:
                    made = new zRadioButton(this, sz, c->style, c->text, c->id); break;
                case BS_GROUPBOX:
                    made = new zGroupBox(this, sz, c->style, c->text, c->id); break;
                default:
                    made = new zPushButton(this, sz, c->style, c->text, c->id); break;
                }
                break;
            case CTL_EDIT: made = new zEditLine(this, sz, c->style, c->text, c->id); break;
            case CTL_STATIC: made = new zStaticText(this, sz, c->style, c->text, c->id); break;
            case CTL_LISTBOX:
                // Multiple or extended selection makes a zMultiList, LBS_SORT a sorted list, and
                // anything else an unsorted one.
                made = (c->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? static_cast<zListBox *>(new zMultiList(this, sz, c->style, c->id))
                       : (c->style & LBS_SORT) ? new zListBox(this, sz, c->style, c->id)
                                               : new zListBoxUnsorted(this, sz, c->style, c->id);
                break;
            case CTL_SCROLLBAR: made = new zScrollBarCtrl(this, sz, c->style, c->id); break;
            case CTL_COMBOBOX: made = new zComboBoxBase(this, sz, c->style, c->id); break;
            default: made = new zPaneControl(this, sz, c->id); break;
            }
        }
        if (made) {
            // Setting the id again gives windows made by a factory the record's id too.
            made->setId(c->id);
            if (made->widget())
                made->widget()->setVisible(c->style & WS_VISIBLE);
        }
        // A control made right after a static text is paired with that text as its label. Example:
        // "Name:" then an edit field pairs them; two texts in a row pair nothing, and the second
        // becomes the candidate.
        const bool isText = c->classCode == CTL_STATIC;
        QWidget *native = made ? made->widget() : nullptr;
        if (native && !isText && lastText)
            labels_.emplace_back(native, lastText);
        lastText = isText ? native : nullptr;
    }
}

zDialogFrame::zDialogFrame(zWindow *parent, zSizer *sizer, unsigned long frameStyle, const char *title)
    : zFrameWin(parent, sizer, frameStyle, title)
{
}

zDialogFrame::~zDialogFrame()
{
    // A frame destroyed while modal quits its loop, so modal() can return.
    if (loop_)
        loop_->loop.quit();
}

zPoint zDialogFrame::duToPixels(int x, int y) const
{
    // Rounded as the usual dialog unit conversion does.
    auto mul = [](int v, int base, int div) { return (v * base + (v >= 0 ? div / 2 : -div / 2)) / div; };
    return zPoint(mul(x, baseX_, 4), mul(y, baseY_, 8));
}

zWindow *zDialogFrame::control(int id) const { return childById(id); }

zWindow *zDialogFrame::labelOf(int id) const
{
    const zWindow *w = control(id);
    if (!w || !w->widget())
        return nullptr;
    // labels_ holds native widgets, matched against this control's widget.
    for (const auto &[field, text] : labels_)
        if (field == w->widget()) {
            // Found among the live children, so a text deleted since is
            // never reached.
            for (zWindow *c : children())
                if (c->widget() == text)
                    return c;
            return nullptr;
        }
    return nullptr;
}

std::vector<int> zDialogFrame::controlIds() const
{
    std::vector<int> ids;
    for (zWindow *c : children())
        ids.push_back(c->id());
    return ids;
}

int zDialogFrame::modal()
{
    ModalLoop m;
    loop_ = &m;
    inModal_ = true;
    // 2 is the result when the loop ends without endModal being called with another code.
    modalResult_ = 2;
    if (QWidget *w = widget())
        w->setWindowModality(Qt::ApplicationModal);
    show();
    // The loop runs until endModal or the destructor quits it; then the window is hidden and the
    // result returned.
    m.loop.exec();
    inModal_ = false;
    loop_ = nullptr;
    if (QWidget *w = widget())
        w->hide();
    return modalResult_;
}

void zDialogFrame::endModal(int code)
{
    modalResult_ = code;
    if (loop_)
        loop_->loop.quit();
}

int zDialogFrame::kill()
{
    // A modal frame ends its loop with 2 and returns 0; otherwise command id 2, the code modal()
    // uses when closed without a result, goes to command() and 1 is returned.
    if (inModal_) {
        endModal(2);
        return 0;
    }
    zCommandEvt e(2);
    command(&e);
    return 1;
}
