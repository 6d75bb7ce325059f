// Status line and toolbars on Qt widgets placed in a frame's top and
// bottom areas.
#include "kit/status.h"
#include "kit/controls.h"
#include "kit/display.h"
#include "kit/qt_private.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QPushButton>

#include <algorithm>
#include <map>

namespace {

// The main field gives way to the fixed fields and the clock: it takes the
// room they leave, however long its text, and shows as much of the text as
// fits, cut with an ellipsis. The whole text is kept.
class elidingLabel : public QLabel {
public:
    explicit elidingLabel(QWidget *parent) : QLabel(parent)
    {
        // An ignored horizontal size policy makes the row disregard the label's size hint, so a
        // long text never widens the line; with a minimum width of 0 the fixed fields and the
        // clock keep their room and the main field can shrink to nothing.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }
    void setWholeText(const QString &t)
    {
        whole_ = t;
        // The shown text is recomputed whenever the whole text or the width changes, so a resize
        // after a long text shows more or less of it.
        fit();
    }
    const QString &wholeText() const { return whole_; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        fit();
    }

private:
    void fit()
    {
        // Room is the contents width less the margin on both sides and twice the indent (a
        // negative indent counts as 0), never below 0: a contents width of 200, margin 2 and
        // indent -1 give 196.
        const int room = std::max(0, contentsRect().width() - 2 * margin() - 2 * std::max(0, indent()));
        // The base class setter is called directly so that whole_ keeps the full text while the
        // label shows the elided copy; wholeText, not text(), gives back what was set.
        QLabel::setText(fontMetrics().elidedText(whole_, Qt::ElideRight, room));
    }
    QString whole_;
};

} // namespace

// Field 0 is in the map as well as in main, so fieldRect(0) finds it; the timer and the labels are
// children of bar and go with it.
struct zStatusLineEZ::Impl {
    QWidget *bar = nullptr;
    elidingLabel *main = nullptr;
    QHBoxLayout *row = nullptr;
    std::map<int, QLabel *> fields;
    QLabel *clock = nullptr;
    QTimer *tick = nullptr;
};

static QLabel *sunkenLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Plain text, so a field's text is shown as written, never read as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

zStatusLineEZ::zStatusLineEZ(zFrameWin *frame) : d(std::make_unique<Impl>())
{
    d->bar = new QWidget(frame->widget());
    d->row = new QHBoxLayout(d->bar);
    d->row->setContentsMargins(2, 1, 2, 1);
    d->row->setSpacing(2);
    auto *main = new elidingLabel(d->bar);
    main->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    main->setTextFormat(Qt::PlainText);
    // Stretch 1 gives the main field all the width the fixed fields and the clock leave.
    d->row->addWidget(main, 1);
    d->fields[0] = main;
    d->main = main;
    frame->kitAddBottom(d->bar);
    frame->kitSetStatusLine(this);
}

zStatusLineEZ::~zStatusLineEZ() = default;

// Field widths are pixels of the classic 8-point status font; the line
// shows the application's larger type, so a width grows by the ratio of
// the two fonts' average character widths (rounded up) and its text fits.
static int widthInLineFont(int width, const QLabel *l)
{
    zDimension classic = kitDialogBaseUnits(zFont("MS Sans Serif", 8));
    QFontMetrics fm(l->font());
    int w = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The string has 52 letters, so w / 26 is twice the average letter width, and adding 1 before
    // halving rounds it: w = 364 gives 14, then 7.
    int own = (w / 26 + 1) / 2;
    if (classic.width <= 0 || own <= classic.width)
        return width;
    // Widths only grow and are rounded up: with own 7, a classic width of 6 and width 100, (700 +
    // 5) / 6 = 117.
    return (width * own + classic.width - 1) / classic.width;
}

void zStatusLineEZ::addField(int id, int width)
{
    QLabel *l = sunkenLabel(d->bar);
    // The width is measured in the label's own font, so the label is made first.
    l->setFixedWidth(widthInLineFont(width, l));
    d->row->addWidget(l);
    d->fields[id] = l;
}

void zStatusLineEZ::addClock()
{
    d->clock = sunkenLabel(d->bar);
    d->row->addWidget(d->clock);
    d->tick = new QTimer(d->bar);
    QLabel *c = d->clock;
    auto update = [c]() { c->setText(QTime::currentTime().toString(QStringLiteral("hh:mm"))); };
    QObject::connect(d->tick, &QTimer::timeout, c, update);
    // Filled at once so the clock is not blank until the first tick; a tick every 30 seconds keeps
    // the minute shown at most 30 seconds late.
    update();
    d->tick->start(30000);
}

void zStatusLineEZ::setText(int field, const char *text)
{
    // Field 0 goes through the eliding label so the whole text is kept; an id that was never added
    // is ignored.
    if (field == 0)
        d->main->setWholeText(kitQ(text));
    else if (auto it = d->fields.find(field); it != d->fields.end())
        it->second->setText(kitQ(text));
}

std::string zStatusLineEZ::text(int field) const
{
    if (field == 0)
        return kitS(d->main->wholeText());
    auto it = d->fields.find(field);
    return it == d->fields.end() ? std::string() : kitS(it->second->text());
}

zRect zStatusLineEZ::fieldRect(int field) const
{
    QLabel *l = nullptr;
    // -1 means the clock; when no clock was added it is null and the result is an empty rectangle.
    if (field == -1)
        l = d->clock;
    else if (auto it = d->fields.find(field); it != d->fields.end())
        l = it->second;
    if (!l)
        return zRect();
    const QPoint at = l->mapTo(l->window(), QPoint(0, 0));
    // Right and bottom are the left and top plus the width and height.
    return zRect(at.x(), at.y(), at.x() + l->width(), at.y() + l->height());
}

void zStatusLineEZ::show(bool on) { d->bar->setVisible(on); }

// ---- toolbar ------------------------------------------------------------------

// Toolbar bitmaps are strips of six button states of equal width; the
// face shown is the first.
QIcon kitButtonFace(int bitmapResId, QSize &size)
{
    zBitmap bmp(bitmapResId);
    if (bmp.null())
        return QIcon();
    QImage img = bmp.image();
    // Only a strip whose width divides by six into parts at least as wide as tall is cut: 150×22
    // gives a 25×22 face, while 100×22 is used whole.
    if (img.width() % 6 == 0 && img.width() / 6 >= img.height())
        img = img.copy(0, 0, img.width() / 6, img.height());
    size = img.size();
    return QIcon(QPixmap::fromImage(img));
}

struct zToolbar::Impl {
    zFrameWin *frame = nullptr;
    QToolBar *bar = nullptr;
    std::map<int, QToolButton *> buttons;
};

zToolbar::zToolbar(zFrameWin *frame) : d(std::make_unique<Impl>())
{
    d->frame = frame;
    d->bar = new QToolBar(frame->widget());
    d->bar->setMovable(false);
    d->bar->setIconSize(QSize(25, 22));
    d->bar->setContentsMargins(0, 0, 0, 0);
    frame->kitAddTop(d->bar);
}

zToolbar::~zToolbar() = default;

void zToolbar::addButton(int commandId, int bitmapResId, bool toggle)
{
    auto *b = new QToolButton(d->bar);
    QSize size;
    b->setIcon(kitButtonFace(bitmapResId, size));
    b->setCheckable(toggle);
    b->setAutoRaise(false);
    zFrameWin *frame = d->frame;
    QObject::connect(b, &QToolButton::clicked, b, [frame, commandId]() { frame->sendCommand(commandId); });
    d->bar->addWidget(b);
    b->setIconSize(size);
    b->setFixedSize(size + QSize(4, 4));
    // A second button with the same command id takes over the entry; the earlier one stays on the
    // bar but setPressed, enable and click no longer reach it.
    d->buttons[commandId] = b;
}

void zToolbar::addSeparator() { d->bar->addSeparator(); }

void zToolbar::addSpacer(int width)
{
    auto *w = new QWidget(d->bar);
    w->setFixedSize(width, 1);
    d->bar->addWidget(w);
}

void zToolbar::addTextButton(int commandId, const char *text, int width)
{
    auto *b = new QToolButton(d->bar);
    b->setText(kitQ(text));
    b->setAutoRaise(false);
    b->setFixedSize(width, 22);
    zFrameWin *frame = d->frame;
    QObject::connect(b, &QToolButton::clicked, b, [frame, commandId]() { frame->sendCommand(commandId); });
    d->bar->addWidget(b);
    d->buttons[commandId] = b;
}

void zToolbar::setPressed(int commandId, bool pressed)
{
    auto it = d->buttons.find(commandId);
    if (it == d->buttons.end()) return;
    // Signals are blocked while the state is set; commands go out only on clicked. Making the
    // button checkable lets even a plain button keep the pressed state.
    QSignalBlocker block(it->second);
    it->second->setCheckable(true);
    it->second->setChecked(pressed);
}

bool zToolbar::pressed(int commandId) const
{
    auto it = d->buttons.find(commandId);
    return it != d->buttons.end() && it->second->isChecked();
}

void zToolbar::enable(int commandId, bool on)
{
    auto it = d->buttons.find(commandId);
    if (it != d->buttons.end()) it->second->setEnabled(on);
}

void zToolbar::show(bool on) { d->bar->setVisible(on); }
bool zToolbar::isVisible() const { return d->bar->isVisible(); }

void zToolbar::click(int commandId)
{
    auto it = d->buttons.find(commandId);
    // click() emits clicked, so the frame gets the command as from a mouse click; a disabled
    // button does nothing.
    if (it != d->buttons.end()) it->second->click();
}

zBitmapButton::zBitmapButton(zWindow *parent, zSizer *sizer, int id, int bitmapResId)
    : zWindow(parent, NoWidget{})
{
    auto *b = new QPushButton(kitParentWidget(parent));
    QSize size;
    b->setIcon(kitButtonFace(bitmapResId, size));
    b->setIconSize(size);
    setId(id);
    attachWidget(b, sizer);
    QObject::connect(b, &QPushButton::clicked, b, [this]() {
        zWindow *p = this->parent();
        // Nothing is sent once this button's destruction has begun or when it has no parent; the
        // guard on the parent defers the parent's deletion until its command handler returns.
        if (kitHears(this) && p) {
            kitDispatch g(p);
            zCommandEvt e(this->id(), CN_CLICKED, this);
            p->command(&e);
        }
    });
}
