// Kit windows on Qt widgets: the link between a kit window and its widget,
// event forwarding, sizers, panes with backing images and frames with menus.
#include "kit/qt_private.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "kit/resource.h"
#include "kit/status.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <map>
#include <memory>

// ---- helpers ----------------------------------------------------------------

QString kitQ(const char *s) { return s ? QString::fromLocal8Bit(s) : QString(); }
std::string kitS(const QString &s) { return s.toLocal8Bit().toStdString(); }

static const char *kOwnerProp = "kitOwner";

zWindow *kitOwnerOf(QWidget *w)
{
    if (!w)
        return nullptr;
    return static_cast<zWindow *>(w->property(kOwnerProp).value<void *>());
}

kitLinkToken *kitLink(zWindow *owner, QWidget *w)
{
    w->setProperty(kOwnerProp, QVariant::fromValue<void *>(owner));
    auto token = std::make_shared<kitLinkToken>(kitLinkToken{owner});
    // The token outlives the connection; a window that lets go of its widget
    // clears it first, so only a widget destroyed by its native parent
    // takes its window along.
    QObject::connect(w, &QObject::destroyed, [token]() {
        zWindow *o = token->owner;
        if (!o)
            return;
        token->owner = nullptr;
        o->kitWidgetGone();
        if (!o->kitDestroying)
            delete o;
    });
    return token.get();
}

int kitMouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m)
{
    int k = 0;
    if (b & Qt::LeftButton) k |= MK_LBUTTON;
    if (b & Qt::RightButton) k |= MK_RBUTTON;
    if (b & Qt::MiddleButton) k |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) k |= MK_SHIFT;
    if (m & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

static int kitButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton: return MK_RBUTTON;
    case Qt::MiddleButton: return MK_MBUTTON;
    default: return MK_LBUTTON;
    }
}

// Where the mouse is, in the widget's pixels.
static zPoint kitMousePos(const QMouseEvent *e)
{
    return zPoint(int(e->position().x()), int(e->position().y()));
}

// A press, release or double click as the window sees it.
static zMouseClickEvt kitClick(const QMouseEvent *e)
{
    return zMouseClickEvt(kitMousePos(e), kitButton(e->button()), kitMouseKeys(e->buttons(), e->modifiers()));
}

QWidget *kitParentWidget(zWindow *w)
{
    return w ? w->clientWidget() : nullptr;
}

// ---- KitWidget ----------------------------------------------------------------

KitWidget::KitWidget(zWindow *o, Role r, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), owner(o), role(r)
{
    if (r == PaneCanvas) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::ClickFocus);
    }
}

void KitWidget::paintEvent(QPaintEvent *)
{
    if (role != PaneCanvas || !kitHears(owner))
        return;
    auto *pane = static_cast<zPane *>(owner);
    kitDispatch g(owner);
    pane->kitRender();
    QPainter p(this);
    p.drawImage(0, 0, pane->kitImage());
}

void KitWidget::resizeEvent(QResizeEvent *)
{
    if (!kitHears(owner) || role == FrameTop)
        return;
    if (role == Plain && owner->clientWidget() != this)
        return;
    kitDispatch g(owner);
    if (role == PaneCanvas) {
        auto *pane = static_cast<zPane *>(owner);
        pane->kitDirty = true;
    }
    owner->kitLayoutChildren();
    zSizeEvt e(width(), height());
    owner->size(&e);
}

void KitWidget::mousePressEvent(QMouseEvent *e)
{
    if (!kitHears(owner)) return;
    kitDispatch g(owner);
    zMouseClickEvt z = kitClick(e);
    owner->mouseButtonDown(&z);
}

void KitWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (!kitHears(owner)) return;
    kitDispatch g(owner);
    zMouseClickEvt z = kitClick(e);
    owner->mouseButtonUp(&z);
}

void KitWidget::mouseMoveEvent(QMouseEvent *e)
{
    if (!kitHears(owner)) return;
    kitDispatch g(owner);
    zMouseMoveEvt z(kitMousePos(e), kitMouseKeys(e->buttons(), e->modifiers()));
    owner->mouseMove(&z);
}

void KitWidget::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (!kitHears(owner)) return;
    kitDispatch g(owner);
    zMouseClickEvt z = kitClick(e);
    if (!owner->mouseDoubleClick(&z))
        owner->mouseButtonDown(&z);
}

// Escape leaves a window the way its Cancel button does: the button is
// pressed, so whatever Cancel does (drop the edits, stop, close) happens;
// a Cancel that is greyed leaves the window open. A window without one
// closes as its close box does. The program's main window stays.
bool kitEscape(zWindow *frame)
{
    QWidget *top = frame ? frame->widget() : nullptr;
    if (!top || !top->isWindow() || dynamic_cast<zAppFrame *>(frame))
        return false;
    for (QPushButton *b : top->findChildren<QPushButton *>()) {
        if (!b->isVisibleTo(top) || b->text().remove(QLatin1Char('&')) != QLatin1String("Cancel"))
            continue;
        if (b->isEnabled())
            b->click();
        return true;
    }
    top->close();
    return true;
}

namespace {
// Escape pressed while a list is dropped down (a combo box's list, a
// menu) is the list's: it closes the list only. Where the window system
// keeps the keyboard on the window under the list (the VNC and frame
// buffer platforms), the list closes when the key is first offered as a
// possible shortcut (ShortcutOverride) and the press itself then reaches
// the window, whose Escape would leave it too. The press of an Escape
// offered while a list was open goes to no window.
class PopupEscapeWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if (t != QEvent::ShortcutOverride && t != QEvent::KeyPress && t != QEvent::KeyRelease)
            return false;
        if (static_cast<QKeyEvent *>(e)->key() != Qt::Key_Escape)
            return false;
        if (t == QEvent::ShortcutOverride) {
            listHadIt_ = listHadIt_ || QApplication::activePopupWidget() != nullptr;
            return false;
        }
        const bool listsOwn = listHadIt_;
        if (t == QEvent::KeyRelease) {
            listHadIt_ = false;
            return false;
        }
        // A press that still finds a list open is the list's as usual.
        if (!listsOwn || QApplication::activePopupWidget())
            return false;
        listHadIt_ = false;
        e->accept();
        return true;
    }

private:
    // An Escape offered as a shortcut while a list was open, its press to come.
    bool listHadIt_ = false;
};
} // namespace

void kitWatchPopupKeys()
{
    // Goes with the application it watches.
    static QPointer<PopupEscapeWatch> watch;
    if (watch || !QCoreApplication::instance())
        return;
    watch = new PopupEscapeWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

void kitSendWindowSystemKey(zWindow *w, int key)
{
    QWidget *top = w && w->widget() ? w->widget()->window() : nullptr;
    QWindow *win = top ? top->windowHandle() : nullptr;
    if (!win)
        return;
    const Qt::Key code = key == KEY_ESCAPE ? Qt::Key_Escape : key == KEY_RETURN ? Qt::Key_Return : Qt::Key(key);
    const QString text = key == KEY_ESCAPE ? QString(QChar(0x1b)) : key == KEY_RETURN ? QStringLiteral("\r") : QString();
    for (QEvent::Type t : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(t, code, Qt::NoModifier, text);
        QApplication::sendEvent(win, &e);
    }
}

void kitSendKey(zWindow *w, int key)
{
    QWidget *top = w && w->widget() ? w->widget()->window() : nullptr;
    if (!top)
        return;
    QWidget *to = top->focusWidget() ? top->focusWidget() : top;
    static const std::map<int, Qt::Key> named = {
        {KEY_RETURN, Qt::Key_Return}, {KEY_ESCAPE, Qt::Key_Escape}, {KEY_TAB, Qt::Key_Tab},
        {KEY_LEFT, Qt::Key_Left},     {KEY_RIGHT, Qt::Key_Right},   {KEY_UP, Qt::Key_Up},
        {KEY_DOWN, Qt::Key_Down},     {KEY_PRIOR, Qt::Key_PageUp},  {KEY_NEXT, Qt::Key_PageDown},
        {KEY_HOME, Qt::Key_Home},     {KEY_END, Qt::Key_End},       {KEY_DELETE, Qt::Key_Delete}};
    const auto it = named.find(key);
    const int code = it != named.end() ? int(it->second) : QChar(char16_t(key)).toUpper().unicode();
    const QString text = key == KEY_RETURN ? QStringLiteral("\r")
                         : key == KEY_ESCAPE ? QString(QChar(0x1b))
                         : it != named.end() ? QString() : QString(QChar(char16_t(key)));
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

void KitWidget::keyPressEvent(QKeyEvent *e)
{
    if (!kitHears(owner)) return QWidget::keyPressEvent(e);
    kitDispatch g(owner);
    int key = 0;
    switch (e->key()) {
    case Qt::Key_Return: case Qt::Key_Enter: key = KEY_RETURN; break;
    case Qt::Key_Escape: key = KEY_ESCAPE; break;
    case Qt::Key_Tab: key = KEY_TAB; break;
    case Qt::Key_Left: key = KEY_LEFT; break;
    case Qt::Key_Right: key = KEY_RIGHT; break;
    case Qt::Key_Up: key = KEY_UP; break;
    case Qt::Key_Down: key = KEY_DOWN; break;
    case Qt::Key_PageUp: key = KEY_PRIOR; break;
    case Qt::Key_PageDown: key = KEY_NEXT; break;
    case Qt::Key_Home: key = KEY_HOME; break;
    case Qt::Key_End: key = KEY_END; break;
    case Qt::Key_Delete: key = KEY_DELETE; break;
    default: key = e->text().isEmpty() ? 0 : e->text().at(0).unicode(); break;
    }
    int mods = kitMouseKeys({}, e->modifiers());
    zKeyEvt z(key, mods, kitS(e->text()));
    if (owner->ch(&z))
        return;
    // Escape that no control took leaves the window.
    if (key == KEY_ESCAPE && role == FrameTop && kitEscape(owner))
        return;
    QWidget::keyPressEvent(e);
}

void KitWidget::focusInEvent(QFocusEvent *)
{
    if (!kitHears(owner)) return;
    kitDispatch g(owner);
    zFocusEvt z(true);
    owner->focus(&z);
}

void KitWidget::focusOutEvent(QFocusEvent *)
{
    if (!kitHears(owner)) return;
    kitDispatch g(owner);
    zFocusEvt z(false);
    owner->focus(&z);
}

void KitWidget::closeEvent(QCloseEvent *e)
{
    if (!kitHears(owner) || role != FrameTop)
        return QWidget::closeEvent(e);
    kitDispatch g(owner);
    if (!owner->kill()) {
        e->ignore();
        return;
    }
    // A window kept for its next showing is hidden, as a Close button
    // hides it: a close taken by the window system would also take down
    // its native window, and shown again the window would not be drawn.
    // The program's main window closes.
    if (!owner->deleteOnClose() && !dynamic_cast<zAppFrame *>(owner)) {
        e->ignore();
        hide();
        return;
    }
    e->accept();
    if (owner->deleteOnClose())
        owner->destroy();
}

// ---- zWindow ------------------------------------------------------------------

zWindow::zWindow(zWindow *parent, zSizer *sizer, unsigned long style) : parent_(parent)
{
    kitInit();
    auto *w = new KitWidget(this, KitWidget::Plain, kitParentWidget(parent));
    if (style & WS_BORDER)
        w->setStyleSheet("border: 1px solid black");
    attachWidget(w, sizer);
}

zWindow::zWindow(zWindow *parent, NoWidget) : parent_(parent)
{
    kitInit();
}

void zWindow::attachWidget(QWidget *w, zSizer *sizer)
{
    widget_ = w;
    sizer_.reset(sizer);
    link_ = kitLink(this, w);
    if (parent_)
        parent_->kitAdopt(this);
    if (parent_ && sizer_ && !w->isWindow())
        setGeometry(sizer_->place(parent_->getClientRect()));
}

void *zWindow::operator new(std::size_t size) { return ::operator new(size); }
void zWindow::operator delete(void *storage) { ::operator delete(storage); }

void zWindow::operator delete(zWindow *w, std::destroying_delete_t)
{
    // The destructors of the derived classes run before ~zWindow; their
    // members and the objects their handlers captured go first, so the cut
    // is made here, ahead of all of them.
    w->kitSilence();
    void *storage = dynamic_cast<void *>(w);
    w->~zWindow();
    ::operator delete(storage);
}

void zWindow::kitSilence()
{
    silent_ = true;
    for (zWindow *c : children_)
        if (c && !c->silent_)
            c->kitSilence();
}

zWindow::~zWindow()
{
    // A window not made with new (a modal dialog on the stack) is silenced
    // here, before its widget is hidden and deleted.
    kitSilence();
    kitDestroying = true;
    if (parent_)
        parent_->kitOrphan(this);
    for (zWindow *c : children_)
        c->parent_ = nullptr;
    if (link_)
        link_->owner = nullptr;
    link_ = nullptr;
    if (widget_) {
        QWidget *w = widget_;
        widget_ = nullptr;
        w->setProperty(kOwnerProp, QVariant());
        if (auto *kw = dynamic_cast<KitWidget *>(w))
            kw->owner = nullptr;
        w->hide();
        delete w; // children whose windows still exist go with it
    }
}

void zWindow::kitWidgetGone()
{
    widget_ = nullptr;
    link_ = nullptr;
}

QWidget *zWindow::kitReleaseWidget()
{
    QWidget *w = widget_;
    if (link_)
        link_->owner = nullptr;
    link_ = nullptr;
    widget_ = nullptr;
    if (w)
        w->setProperty(kOwnerProp, QVariant());
    return w;
}

void zWindow::kitAdopt(zWindow *child) { children_.push_back(child); }

void zWindow::kitOrphan(zWindow *child)
{
    for (auto it = children_.begin(); it != children_.end(); ++it)
        if (*it == child) {
            children_.erase(it);
            return;
        }
}

// True while a handler of the window or of one of its child windows runs
// (a button in a strip of a frame): deleting the window then would free
// the child under its own running handler.
static bool kitDispatchingIn(const zWindow *w)
{
    if (w->kitDispatchDepth > 0)
        return true;
    for (const zWindow *c : w->children())
        if (c && kitDispatchingIn(c))
            return true;
    return false;
}

void zWindow::destroy()
{
    if (widget_ && kitDispatchingIn(this)) {
        if (kitDeletePending)
            return;
        kitDeletePending = true;
        widget_->hide();
        QTimer::singleShot(0, widget_, [this]() { delete this; });
        return;
    }
    delete this;
}

void zWindow::show(int mode)
{
    if (!widget_) return;
    if (mode == SW_HIDE) {
        widget_->hide();
        return;
    }
    // A window opened where a larger screen would have room for it comes
    // inside this one; one already shown stays where the user put it.
    const bool top = widget_->isWindow();
    const bool place = top && !widget_->isVisible();
    if (place)
        kitKeepOnScreen(this);
    if (mode == SW_SHOWNOACTIVATE && top) {
        widget_->setAttribute(Qt::WA_ShowWithoutActivating);
        widget_->show();
        widget_->raise();
        widget_->setAttribute(Qt::WA_ShowWithoutActivating, false);
        if (place)
            kitKeepOnScreen(this);
        return;
    }
    widget_->show();
    if (top)
        widget_->raise();
    if (place)
        kitKeepOnScreen(this);
}

void zWindow::hide() { if (widget_) widget_->hide(); }
bool zWindow::isVisible() const { return widget_ && widget_->isVisible(); }
void zWindow::enable(bool on) { if (widget_) widget_->setEnabled(on); }
bool zWindow::isEnabled() const { return widget_ && widget_->isEnabled(); }
void zWindow::setFocus() { if (widget_) widget_->setFocus(); }

void zWindow::caption(const char *text)
{
    if (widget_) widget_->setWindowTitle(kitQ(text));
}

std::string zWindow::caption() const
{
    return widget_ ? kitS(widget_->windowTitle()) : std::string();
}

QIcon kitIcon(int resId);

void zWindow::setIcon(int iconResId)
{
    if (widget_) widget_->setWindowIcon(kitIcon(iconResId));
}

// A shown top-level window the program moves or resizes (a cascade, a
// widening) goes through the same fit as one being shown. The program's
// main window keeps the size its own commands give it (it is fitted when
// first shown).
static void kitRefit(zWindow *w)
{
    QWidget *top = w->widget();
    if (top && top->isWindow() && top->isVisible() && !dynamic_cast<zAppFrame *>(w))
        kitKeepOnScreen(w);
}

void zWindow::move(int x, int y)
{
    if (!widget_) return;
    widget_->move(x, y);
    kitRefit(this);
}

void zWindow::resize(int w, int h)
{
    if (!widget_) return;
    widget_->resize(w, h);
    kitRefit(this);
}

void zWindow::setGeometry(const zRect &r)
{
    if (!widget_) return;
    widget_->setGeometry(r.left, r.top, r.width(), r.height());
    kitRefit(this);
}

zRect zWindow::geometry() const
{
    if (!widget_) return zRect();
    QRect g = widget_->geometry();
    return zRect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
}

zRect zWindow::getClientRect() const
{
    QWidget *c = clientWidget();
    if (!c) return zRect();
    return zRect(0, 0, c->width(), c->height());
}

QWidget *zWindow::clientWidget() const { return widget_; }

void zWindow::invalidate()
{
    if (auto *p = dynamic_cast<zPane *>(this))
        p->kitDirty = true;
    if (QWidget *c = clientWidget())
        c->update();
}

void zWindow::invalidate(const zRect &) { invalidate(); }

void zWindow::relayout()
{
    kitLayoutChildren();
    zRect r = getClientRect();
    zSizeEvt e(r.width(), r.height());
    size(&e);
}

void zWindow::setSizer(zSizer *s)
{
    sizer_.reset(s);
    if (parent_) parent_->kitLayoutChildren();
}

zRect zGravSizer::place(const zRect &c) const
{
    switch (g_) {
    case GravTop: return zRect(c.left, c.top, c.right, c.top + t_);
    case GravBottom: return zRect(c.left, c.bottom - t_, c.right, c.bottom);
    case GravLeft: return zRect(c.left, c.top, c.left + t_, c.bottom);
    case GravRight: return zRect(c.right - t_, c.top, c.right, c.bottom);
    }
    return c;
}

// Gravity children take their strips in creation order; filling children
// get what is left; fixed ones keep their rectangle.
void zWindow::kitLayoutChildren()
{
    zRect rest = getClientRect();
    for (zWindow *c : children_) {
        if (!c->sizer_ || !c->widget_ || c->widget_->isWindow())
            continue;
        if (auto *g = dynamic_cast<zGravSizer *>(c->sizer_.get())) {
            zRect r = g->place(rest);
            c->setGeometry(r);
            if (r.top == rest.top && r.right == rest.right && r.left == rest.left && r.bottom != rest.bottom)
                rest.top = r.bottom;
            else if (r.bottom == rest.bottom && r.left == rest.left && r.right == rest.right)
                rest.bottom = r.top;
            else if (r.left == rest.left)
                rest.left = r.right;
            else
                rest.right = r.left;
        }
    }
    for (zWindow *c : children_) {
        if (!c->sizer_ || !c->widget_ || c->widget_->isWindow())
            continue;
        if (dynamic_cast<zGravSizer *>(c->sizer_.get()))
            continue;
        c->setGeometry(c->sizer_->place(rest));
    }
}

zWindow *zWindow::childById(int id) const
{
    for (zWindow *c : children_)
        if (c->id_ == id)
            return c;
    return nullptr;
}

void zWindow::captureMouse() { if (QWidget *c = clientWidget()) c->grabMouse(); }
void zWindow::releaseMouse() { if (QWidget *c = clientWidget()) c->releaseMouse(); }

// ---- zPane --------------------------------------------------------------------

struct zPane::Impl {
    KitWidget *canvas = nullptr;
    QScrollBar *vbar = nullptr, *hbar = nullptr;
    QImage image;
    zColor back = zColors::white;
    std::unique_ptr<zDisplay> display;
};

zPane::zPane(zWindow *parent, zSizer *sizer, unsigned long style)
    : zWindow(parent, NoWidget{}), p(std::make_unique<Impl>())
{
    QWidget *pw = kitParentWidget(parent);
    bool bars = style & (WS_VSCROLL | WS_HSCROLL);
    QWidget *top;
    if (bars) {
        top = new QWidget(pw);
        auto *grid = new QGridLayout(top);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        p->canvas = new KitWidget(this, KitWidget::PaneCanvas, top);
        grid->addWidget(p->canvas, 0, 0);
        if (style & WS_VSCROLL) {
            p->vbar = new QScrollBar(Qt::Vertical, top);
            p->vbar->setRange(0, 0);
            grid->addWidget(p->vbar, 0, 1);
            QObject::connect(p->vbar, &QScrollBar::actionTriggered, top, [this](int) {
                QTimer::singleShot(0, p->canvas, [this]() {
                    if (kitHears(this))
                        scrolled(true, p->vbar->value());
                });
            });
        }
        if (style & WS_HSCROLL) {
            p->hbar = new QScrollBar(Qt::Horizontal, top);
            p->hbar->setRange(0, 0);
            grid->addWidget(p->hbar, 1, 0);
            QObject::connect(p->hbar, &QScrollBar::actionTriggered, top, [this](int) {
                QTimer::singleShot(0, p->canvas, [this]() {
                    if (kitHears(this))
                        scrolled(false, p->hbar->value());
                });
            });
        }
    } else {
        p->canvas = new KitWidget(this, KitWidget::PaneCanvas, pw);
        top = p->canvas;
    }
    p->canvas->setMouseTracking(true);
    p->image = QImage(1, 1, QImage::Format_RGB32);
    p->image.setDotsPerMeterX(3780);
    p->image.setDotsPerMeterY(3780);
    p->display = std::make_unique<zDisplay>(&p->image);
    attachWidget(top, sizer ? sizer : (parent ? new zSizer : nullptr));
}

zPane::~zPane()
{
    // When the pane goes because its native widget is being destroyed
    // (widget() is then null), a canvas that is that very widget is left
    // alone: it is no longer a whole object. A canvas inside a frame with
    // scroll bars is still alive then and is let go like any other.
    if (p->canvas == nullptr)
        return;
    bool canvas_is_dying = widget() == nullptr && !p->vbar && !p->hbar;
    if (!canvas_is_dying)
        p->canvas->owner = nullptr;
}

QWidget *zPane::clientWidget() const { return p->canvas; }

QImage &zPane::kitImage()
{
    QSize want(std::max(1, p->canvas ? p->canvas->width() : 1), std::max(1, p->canvas ? p->canvas->height() : 1));
    if (p->image.size() != want && p->display->lockCount() == 0) {
        // The display context keeps its device pointer: swap pixels in place.
        p->image = QImage(want, QImage::Format_RGB32);
        p->image.setDotsPerMeterX(3780); // 96 dpi, so font sizes are stable
        p->image.setDotsPerMeterY(3780);
        p->image.fill(QColor::fromRgb(p->back.rgb));
        kitDirty = true;
    }
    return p->image;
}

zDisplay *zPane::canvas()
{
    kitImage();
    return p->display.get();
}

void zPane::setBackground(zColor c) { p->back = c; kitDirty = true; }
zColor zPane::background() const { return p->back; }

void zPane::kitRender()
{
    QImage &img = kitImage();
    if (!kitDirty)
        return;
    kitDirty = false;
    if (p->display->lockCount() > 0)
        return; // someone is drawing right now; show what is there
    img.fill(QColor::fromRgb(p->back.rgb));
    zDrawEvt e(zRect(0, 0, img.width(), img.height()));
    p->display->lock();
    draw(&e);
    p->display->unlock();
}

void zPane::showCanvas() { if (p->canvas) p->canvas->update(); }

void zPane::setScrollRange(bool vertical, int min, int max, int page, int step)
{
    QScrollBar *b = vertical ? p->vbar : p->hbar;
    if (!b) return;
    QSignalBlocker block(b);
    b->setRange(min, max);
    b->setPageStep(page);
    b->setSingleStep(step);
}

void zPane::setScrollPos(bool vertical, int pos)
{
    QScrollBar *b = vertical ? p->vbar : p->hbar;
    if (!b) return;
    QSignalBlocker block(b);
    b->setValue(pos);
}

int zPane::scrollPos(bool vertical) const
{
    QScrollBar *b = vertical ? p->vbar : p->hbar;
    return b ? b->value() : 0;
}

int zPane::scrollMax(bool vertical) const
{
    QScrollBar *b = vertical ? p->vbar : p->hbar;
    return b ? b->maximum() : 0;
}

zPaneControl::zPaneControl(zWindow *parent, zSizer *sizer, int id, unsigned long style)
    : zPane(parent, sizer, style)
{
    setId(id);
}

zBitmapPane::zBitmapPane(zWindow *parent, zSizer *sizer, const zBitmap &bmp)
    : zPane(parent, sizer), bmp_(bmp)
{
}

int zBitmapPane::draw(zDrawEvt *)
{
    if (!bmp_.null())
        canvas()->bitmap(bmp_, getClientRect());
    return 1;
}

// ---- frames -------------------------------------------------------------------

struct zFrameWin::Impl {
    KitWidget *top = nullptr;
    KitWidget *client = nullptr;
    QVBoxLayout *topArea = nullptr;
    QVBoxLayout *bottomArea = nullptr;
    QMenuBar *bar = nullptr;
    QScrollArea *scroll = nullptr; // holds the client area once it scrolls
    std::map<int, QAction *> actions;
};

namespace {

// A scrolled view that wishes for room for all of its widget.
class KitScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QWidget *w = widget();
        if (!w)
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return w->size().expandedTo(w->minimumSize()) + QSize(frame, frame);
    }
};

} // namespace

zFrameWin::zFrameWin(zWindow *parent, zSizer *sizer, unsigned long frameStyle, const char *title)
    : zWindow(parent, NoWidget{}), f(std::make_unique<Impl>())
{
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (frameStyle & FRAME_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (frameStyle & FRAME_MINBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (frameStyle & FRAME_MAXBOX) flags |= Qt::WindowMaximizeButtonHint;
    f->top = new KitWidget(this, KitWidget::FrameTop, parent ? parent->widget() : nullptr, flags);
    auto *v = new QVBoxLayout(f->top);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    f->topArea = new QVBoxLayout;
    f->topArea->setSpacing(0);
    v->addLayout(f->topArea);
    f->client = new KitWidget(this, KitWidget::FrameClient, f->top);
    v->addWidget(f->client, 1);
    f->bottomArea = new QVBoxLayout;
    f->bottomArea->setSpacing(0);
    v->addLayout(f->bottomArea);
    f->top->setWindowTitle(kitQ(title));
    if (!(frameStyle & FRAME_SIZEBORDER))
        v->setSizeConstraint(QLayout::SetFixedSize);
    attachWidget(f->top, nullptr);
    if (sizer) {
        zRect r = sizer->place(zRect(0, 0, 640, 480));
        f->top->move(r.left, r.top);
        f->top->resize(r.width(), r.height());
        delete sizer;
    }
    setIcon(818);
}

zFrameWin::~zFrameWin()
{
    if (f->client) f->client->owner = nullptr;
}

QWidget *zFrameWin::clientWidget() const { return f->client; }

bool zFrameWin::kitScrollClient()
{
    if (f->scroll)
        return false;
    auto *v = static_cast<QVBoxLayout *>(f->top->layout());
    v->activate();
    const QSize natural = f->top->size();
    const bool fixed = v->sizeConstraint() == QLayout::SetFixedSize;
    auto *area = new KitScrollArea(f->top);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    delete v->replaceWidget(f->client, area);
    area->setWidget(f->client);
    // Shown now, not when the window system gets round to it: the frame
    // is measured right after.
    area->show();
    f->scroll = area;
    // Room for all of the client area with the scroll bars, where the
    // screen has it (the caller fits the frame to the screen).
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    const QSize whole = natural + QSize(bar, bar);
    if (fixed) {
        // A frame of fixed size may now be smaller than its client area,
        // never larger than all of it.
        v->setSizeConstraint(QLayout::SetDefaultConstraint);
        f->top->setMinimumSize(0, 0);
        f->top->setMaximumSize(whole);
    }
    v->activate();
    f->top->resize(whole);
    return true;
}

void zFrameWin::kitAddTop(QWidget *w) { f->topArea->addWidget(w); }
void zFrameWin::kitAddBottom(QWidget *w) { f->bottomArea->addWidget(w); }

bool zFrameWin::setMenu(int menuResId)
{
    auto *items = static_cast<const kitMenuItem *>(zAppFindResource(menuResId, RES_MENU));
    if (!items)
        return false;
    if (!f->bar) {
        f->bar = new QMenuBar(f->top);
        f->bar->setNativeMenuBar(false);
        static_cast<QVBoxLayout *>(f->top->layout())->setMenuBar(f->bar);
    }
    f->bar->clear();
    f->actions.clear();
    std::vector<QMenu *> stack;
    for (const kitMenuItem *m = items; m->type != MENU_END; ++m) {
        switch (m->type) {
        case MENU_POPUP: {
            QMenu *menu = stack.empty() ? f->bar->addMenu(kitQ(m->text)) : stack.back()->addMenu(kitQ(m->text));
            stack.push_back(menu);
            break;
        }
        case MENU_POPUP_END:
            if (!stack.empty()) stack.pop_back();
            break;
        case MENU_SEPARATOR:
            if (!stack.empty()) stack.back()->addSeparator();
            break;
        default: {
            QAction *a = stack.empty() ? f->bar->addAction(kitQ(m->text)) : stack.back()->addAction(kitQ(m->text));
            int id = m->id;
            if (m->flags & MENU_CHECKED) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            QObject::connect(a, &QAction::triggered, f->top, [this, id]() { sendCommand(id); });
            QObject::connect(a, &QAction::hovered, f->top, [this, id]() {
                if (kitHears(this))
                    menuHighlight(id);
            });
            f->actions[id] = a;
        }
        }
    }
    return true;
}

void zFrameWin::addMenuPopup(const char *title, const std::vector<std::pair<int, std::string>> &items)
{
    if (!f->bar) {
        f->bar = new QMenuBar(f->top);
        f->bar->setNativeMenuBar(false);
        static_cast<QVBoxLayout *>(f->top->layout())->setMenuBar(f->bar);
    }
    QMenu *menu = f->bar->addMenu(kitQ(title));
    for (const auto &it : items) {
        if (it.first == 0) {
            menu->addSeparator();
            continue;
        }
        QAction *a = menu->addAction(kitQ(it.second.c_str()));
        int id = it.first;
        QObject::connect(a, &QAction::triggered, f->top, [this, id]() { sendCommand(id); });
        QObject::connect(a, &QAction::hovered, f->top, [this, id]() {
                if (kitHears(this))
                    menuHighlight(id);
            });
        f->actions[id] = a;
    }
}

void zFrameWin::menuCheck(int id, bool checked)
{
    auto it = f->actions.find(id);
    if (it == f->actions.end()) return;
    it->second->setCheckable(true);
    it->second->setChecked(checked);
}

bool zFrameWin::menuChecked(int id) const
{
    auto it = f->actions.find(id);
    return it != f->actions.end() && it->second->isChecked();
}

void zFrameWin::menuEnable(int id, bool enabled)
{
    auto it = f->actions.find(id);
    if (it != f->actions.end()) it->second->setEnabled(enabled);
}

int zFrameWin::sendCommand(int id)
{
    if (!kitHears(this))
        return 0;
    kitDispatch g(this);
    zCommandEvt e(id);
    return command(&e);
}
