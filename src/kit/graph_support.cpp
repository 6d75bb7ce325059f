// Bitmap toggles, control colours and fonts, and simulated mouse input on
// Qt widgets.
#include "kit/graph_support.h"
#include "kit/qt_private.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// The face a pressed toggle shows: the strip's "down" face (the second),
// its grey ground darkened so a pressed toggle reads as pressed at a glance.
QPixmap pressedFaceOf(int bitmapResId)
{
    zBitmap bmp(bitmapResId);
    if (bmp.null())
        return QPixmap();
    QImage img = bmp.image();
    // A strip is six equal faces side by side, each at least as wide as tall: a 96 x 16 image
    // gives faces 16 wide, but a 20 x 20 image fails the test and is used whole.
    const bool strip = img.width() % 6 == 0 && img.width() / 6 >= img.height();
    const int w = strip ? img.width() / 6 : img.width();
    // Cuts out the second face (x from w) of a strip, or the whole image otherwise; RGB32 makes
    // every pixel opaque, so the comparison with qRgb values below can match.
    img = img.copy(strip ? w : 0, 0, w, img.height()).convertToFormat(QImage::Format_RGB32);
    const QRgb ground = qRgb(192, 192, 192), pressed = qRgb(150, 150, 150);
    // Only pixels exactly equal to the grey ground change; every other colour of the face is kept.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == ground)
                img.setPixel(x, y, pressed);
    return QPixmap::fromImage(img);
}

// Any code other than the right or middle button maps to the left button.
Qt::MouseButton qtButton(int b) { return b == MK_RBUTTON ? Qt::RightButton : b == MK_MBUTTON ? Qt::MiddleButton : Qt::LeftButton; }

// held may combine several MK_* bits; none gives an empty set.
Qt::MouseButtons qtButtons(int held)
{
    Qt::MouseButtons r;
    if (held & MK_LBUTTON) r |= Qt::LeftButton;
    if (held & MK_RBUTTON) r |= Qt::RightButton;
    if (held & MK_MBUTTON) r |= Qt::MiddleButton;
    return r;
}

} // namespace

zBitmapToggle::zBitmapToggle(zWindow *parent, zSizer *sizer, int id, int bitmapResId) : zWindow(parent, NoWidget{})
{
    auto *b = new QPushButton(kitParentWidget(parent));
    QSize size;
    QIcon face = kitButtonFace(bitmapResId, size);
    // A null pixmap, when the bitmap has no usable image, leaves the icon with only its normal
    // face; otherwise the darkened face becomes the checked (On) state.
    const QPixmap down = pressedFaceOf(bitmapResId);
    if (!down.isNull())
        face.addPixmap(down, QIcon::Normal, QIcon::On);
    b->setIcon(face);
    b->setIconSize(size);
    b->setCheckable(true);
    // NoFocus keeps a click on the toggle from taking the keyboard focus away from another
    // control.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet("QPushButton:checked { background-color: #a8a8a8; border: 2px inset #505050; }");
    setId(id);
    attachWidget(b, sizer);
    // clicked fires after a checkable button has flipped its state, so the parent's command
    // handler already reads the new pressed().
    QObject::connect(b, &QPushButton::clicked, b, [this]() {
        zWindow *p = this->parent();
        if (kitHears(this) && p) {
            kitDispatch g(p);
            zCommandEvt e(this->id(), 0, this);
            p->command(&e);
        }
    });
}

bool zBitmapToggle::pressed() const
{
    auto *b = qobject_cast<QPushButton *>(widget());
    return b && b->isChecked();
}

void zBitmapToggle::setPressed(bool on)
{
    auto *b = qobject_cast<QPushButton *>(widget());
    if (!b)
        return;
    // The button's signals stay blocked while its state changes, so no connected slot runs and no
    // command reaches the parent.
    QSignalBlocker block(b);
    b->setChecked(on);
}

void zBitmapToggle::click()
{
    // QPushButton::click emits clicked, so the parent gets the command as for a user's click.
    if (auto *b = qobject_cast<QPushButton *>(widget()))
        b->click();
}

void kitSetBackground(zWindow *w, zColor c)
{
    if (!w || !w->widget())
        return;
    QWidget *q = w->widget();
    QPalette pal = q->palette();
    // Window and Base both get the colour, so the plain ground and an entry-style widget's text
    // area match; autoFillBackground makes the ground painted.
    pal.setColor(QPalette::Window, QColor::fromRgb(c.rgb));
    pal.setColor(QPalette::Base, QColor::fromRgb(c.rgb));
    q->setPalette(pal);
    q->setAutoFillBackground(true);
}

void kitSetFont(zWindow *w, const zFont &f)
{
    if (w && w->widget())
        w->widget()->setFont(kitQFont(f));
}

void kitSendMouse(zWindow *w, kitMouseKind kind, zPoint p, int button, int held)
{
    if (!w)
        return;
    // Events go to the client widget, so p is taken in client-area coordinates.
    QWidget *q = w->clientWidget();
    if (!q)
        return;
    QPointF local(p.x, p.y);
    QPointF global = q->mapToGlobal(local);
    QEvent::Type t = kind == KIT_MOUSE_PRESS ? QEvent::MouseButtonPress
                     : kind == KIT_MOUSE_MOVE ? QEvent::MouseMove
                                              : QEvent::MouseButtonRelease;
    // A move carries no changing button; the held set alone tells what is down.
    Qt::MouseButton b = kind == KIT_MOUSE_MOVE ? Qt::NoButton : qtButton(button);
    QMouseEvent e(t, local, global, b, qtButtons(held), Qt::NoModifier);
    // sendEvent delivers at once, so the widget's handlers have run before this returns.
    QApplication::sendEvent(q, &e);
}

void kitSendFocusOut(zWindow *w)
{
    if (!w || !w->clientWidget())
        return;
    QFocusEvent e(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(w->clientWidget(), &e);
}

bool kitHasMouseGrab(zWindow *w)
{
    return w && w->clientWidget() && QWidget::mouseGrabber() == w->clientWidget();
}
