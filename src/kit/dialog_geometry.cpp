// Dialog frame geometry for code-built parameter windows, and top-level
// windows kept inside the available screen.
#include "kit/dialog_geometry.h"

#include "kit/qt_private.h"

#include <QGuiApplication>
#include <QLayout>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

// Does nothing for a null frame, a width or height below 1, or a frame lacking either widget; once
// the client has its new size, kitFitFrameToClient sizes the frame around it.
void kitSetClientSize(zWindow *frame, int w, int h)
{
    if (!frame || w < 1 || h < 1)
        return;
    QWidget *client = frame->clientWidget();
    QWidget *top = frame->widget();
    if (!client || !top)
        return;
    // A client whose minimum equals its maximum was fixed from its layout, so it is fixed again at
    // the new size. Otherwise the minimum is dropped to zero first, so an earlier layout minimum
    // cannot stop resize from shrinking it.
    if (client->minimumSize() == client->maximumSize())
        client->setFixedSize(w, h);
    else {
        client->setMinimumSize(0, 0);
        client->resize(w, h);
    }
    kitFitFrameToClient(frame);
}

namespace {
// The scrolled view a frame's client area lies in, or null.
QScrollArea *clientView(QWidget *client)
{
    // A QScrollArea keeps its widget inside a viewport child, so the view is the client's
    // grandparent; the widget() check rejects a scroll area that only holds the client further
    // down.
    QWidget *viewport = client ? client->parentWidget() : nullptr;
    auto *view = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    return view && view->widget() == client ? view : nullptr;
}
} // namespace

// Returns for a null frame, a missing widget, or a frame that is its own client area, where there
// is nothing to fit around.
void kitFitFrameToClient(zWindow *frame)
{
    QWidget *client = frame ? frame->clientWidget() : nullptr;
    QWidget *top = frame ? frame->widget() : nullptr;
    if (!client || !top || top == client)
        return;
    if (QScrollArea *view = clientView(client)) {
        // The frame grows or shrinks with the client area, so that the
        // view (which asks for all of it) would show it whole; the screen
        // has the last word.
        view->updateGeometry();
        // Invalidating the layout drops its cached hints, so top->sizeHint() reflects the view's
        // updated hint.
        if (QLayout *l = top->layout())
            l->invalidate();
        const QSize whole = top->sizeHint();
        // Only a frame that already has a maximum gets a new one: the whole size plus one
        // scroll-bar extent in each direction.
        if (top->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) {
            const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
            top->setMaximumSize(whole + QSize(bar, bar));
        }
        // A plain resize, not a fixed size, so kitKeepOnScreen can still shrink the frame
        // afterwards.
        top->resize(whole);
    } else {
        // Without a view, activating the layout applies the client's new size now, so adjustSize
        // reads current hints.
        if (QLayout *l = top->layout())
            l->activate();
        top->adjustSize();
    }
    if (top->isVisible())
        kitKeepOnScreen(frame);
}

// Either output pointer may be null; both sizes are 0 for a null frame or widget.
void kitFrameSize(zWindow *frame, int *w, int *h)
{
    int fw = 0, fh = 0;
    if (frame && frame->widget()) {
        QRect g = frame->widget()->frameGeometry();
        fw = g.width();
        fh = g.height();
    }
    if (w) *w = fw;
    if (h) *h = fh;
}

void kitTabFocus(zWindow *w)
{
    if (w && w->clientWidget())
        w->clientWidget()->setFocusPolicy(Qt::StrongFocus);
}

#include "kit/display.h"

#include <QApplication>
#include <QPalette>

zColor kitDialogBackground()
{
    // Only red, green and blue are kept; alpha is dropped.
    QColor c = QApplication::palette().color(QPalette::Window);
    return zColor(unsigned(c.red()), unsigned(c.green()), unsigned(c.blue()));
}

void kitFramePosition(zWindow *frame, int *x, int *y)
{
    QPoint p = frame && frame->widget() ? frame->widget()->pos() : QPoint();
    if (x) *x = p.x();
    if (y) *y = p.y();
}

namespace {
// Override area from kitSetAvailableScreen; while empty, the real screen is used.
QRect testArea;

QRect availableArea()
{
    if (!testArea.isEmpty())
        return testArea;
    QScreen *s = QGuiApplication::primaryScreen();
    // 800 x 600 at the origin when there is no primary screen.
    return s ? s->availableGeometry() : QRect(0, 0, 800, 600);
}
} // namespace

zRect kitAvailableScreen()
{
    QRect a = availableArea();
    // zRect takes left, top, right and bottom, with right and bottom exclusive: an area at (0, 0)
    // that is 1920 wide gives right = 1920.
    return zRect(a.x(), a.y(), a.x() + a.width(), a.y() + a.height());
}

void kitSetAvailableScreen(const zRect &r)
{
    testArea = r.empty() ? QRect() : QRect(r.left, r.top, r.width(), r.height());
}

void kitKeepOnScreen(zWindow *frame)
{
    QWidget *top = frame ? frame->widget() : nullptr;
    // Child windows and null frames are left alone.
    if (!top || !top->isWindow())
        return;
    const QRect area = availableArea();
    if (area.isEmpty())
        return;
    // A window not shown yet has its size from its layout only once the
    // layout has run.
    if (QLayout *l = top->layout())
        l->activate();
    // The decorations are known only once the window system shows them.
    const QRect inner = top->geometry();
    const QRect outer = top->frameGeometry();
    // Decoration sizes, clamped at zero because frameGeometry can match geometry before the window
    // system adds a frame.
    const int extraW = std::max(0, outer.width() - inner.width());
    const int extraH = std::max(0, outer.height() - inner.height());
    int w = inner.width(), h = inner.height();
    // The largest interior that still fits; for example, an area 1024 wide with 16 pixels of
    // decorations gives maxW = 1008.
    const int maxW = area.width() - extraW, maxH = area.height() - extraH;
    // A frame that cannot shrink enough scrolls its client area instead.
    if (top->minimumWidth() > maxW || top->minimumHeight() > maxH)
        if (auto *f = dynamic_cast<zFrameWin *>(frame); f && f->kitScrollClient()) {
            // Once the client scrolls, the frame's minimum no longer binds, so the current size is
            // read again from the widget.
            w = top->width();
            h = top->height();
        }
    // The width never drops below maxW or below the minimum. With w 1200, minimum 900 and maxW
    // 1000 the result is 1000; with minimum 1100 it stays 1100.
    if (w > maxW)
        w = std::max(std::min(top->minimumWidth(), w), maxW);
    if (h > maxH)
        h = std::max(std::min(top->minimumHeight(), h), maxH);
    // Resizes only when a size changed.
    if (w != inner.width() || h != inner.height())
        top->resize(w, h);
    const int fw = w + extraW, fh = h + extraH;
    int x = outer.x(), y = outer.y();
    // Overflow to the right or bottom moves the frame back first. The clamps below then win, so a
    // frame larger than the area keeps its top-left corner visible: with area x 0, width 1000 and
    // fw 1100, x goes to -100, then to 0.
    if (x + fw > area.x() + area.width())
        x = area.x() + area.width() - fw;
    if (y + fh > area.y() + area.height())
        y = area.y() + area.height() - fh;
    x = std::max(x, area.x());
    y = std::max(y, area.y());
    if (x != outer.x() || y != outer.y())
        top->move(x, y);
}

int kitMaxClientWidth(zWindow *frame)
{
    const QRect area = availableArea();
    QWidget *top = frame ? frame->widget() : nullptr;
    QWidget *client = frame ? frame->clientWidget() : nullptr;
    // Without both widgets, or when they are the same widget, nothing is taken off and the whole
    // area width is returned, at least 1.
    int extra = 0;
    if (top && client && top != client) {
        if (QLayout *l = top->layout())
            l->activate();
        // What holds the client area in the frame (the client itself, or
        // the scrolled view it lies in).
        QWidget *holder = client;
        // Climbs to the ancestor that is a direct child of the frame.
        while (holder->parentWidget() && holder->parentWidget() != top)
            holder = holder->parentWidget();
        // Decorations plus margins around the holder: a frame 820 wide around a holder 780 wide
        // gives 40, so an area 1024 wide allows 984.
        extra = std::max(0, top->frameGeometry().width() - holder->width());
    }
    return std::max(1, area.width() - extra);
}

void kitScrollIntoView(zWindow *control)
{
    QWidget *w = control ? control->widget() : nullptr;
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *view = qobject_cast<QScrollArea *>(p)) {
            // Only the nearest enclosing scroll area is scrolled, with no margin around the
            // control.
            view->ensureWidgetVisible(w, 0, 0);
            return;
        }
}

bool kitWhollyShown(zWindow *win)
{
    QWidget *w = win ? win->widget() : nullptr;
    if (!w || !w->isVisible())
        return false;
    const QRect whole(w->mapToGlobal(QPoint(0, 0)), w->size());
    QRect shown = whole;
    // Each ancestor's global rectangle is intersected, so a scroll viewport that hides part of the
    // window shrinks shown.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        shown &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    return shown == whole && availableArea().contains(whole);
}

int kitListFitWidth(zWindow *list)
{
    auto *l = list ? qobject_cast<QListWidget *>(list->widget()) : nullptr;
    if (!l)
        return 0;
    // Polishing applies the style first, so the size hint and frame width use its metrics.
    l->ensurePolished();
    const int text = l->count() > 0 ? l->sizeHintForColumn(0) : 0;
    const int bar = l->verticalScrollBar() ? l->verticalScrollBar()->sizeHint().width() : 0;
    // Adds 4 pixels of slack; for example, text 120 wide, a 1-pixel frame and a 16-pixel bar give
    // 142.
    return text + 2 * l->frameWidth() + bar + 4;
}

std::vector<zWindow *> kitShownWindows()
{
    std::vector<zWindow *> out;
    // Hidden widgets, and widgets for which kitOwnerOf gives no window, are left out.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (zWindow *owner = kitOwnerOf(w))
                out.push_back(owner);
    return out;
}

zRect kitFrameRect(zWindow *frame)
{
    QWidget *top = frame ? frame->widget() : nullptr;
    // A null frame or widget gives a default zRect.
    if (!top)
        return zRect();
    QRect g = top->frameGeometry();
    return zRect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
}
