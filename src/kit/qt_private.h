// Window-kit internals shared by the kit's sources: the native widget that
// forwards window-system events to its kit window. Never included outside
// src/kit.
#pragma once

#include "kit/window.h"

#include <QIcon>
#include <QImage>
#include <QWidget>

// Keeps a kit window's handlers from deleting it under a running handler.
struct kitDispatch {
    zWindow *w;
    explicit kitDispatch(zWindow *win) : w(win) { if (w) ++w->kitDispatchDepth; }
    ~kitDispatch() { if (w) --w->kitDispatchDepth; }
};

// True when the window may be told of something: it exists and its
// destruction has not begun (zWindow::kitSilence).
inline bool kitHears(const zWindow *w) { return w && !w->kitSilent(); }

// The native widget of plain windows, frames, frame client areas and pane
// canvases.
class KitWidget : public QWidget {

public:
    enum Role { Plain, FrameTop, FrameClient, PaneCanvas };
    KitWidget(zWindow *owner, Role role, QWidget *parent, Qt::WindowFlags flags = {});
    zWindow *owner;
    Role role;
protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};

// Installs, once, the application's watch that keeps an Escape meant for a
// dropped-down list from reaching the window under it (kitInit).
void kitWatchPopupKeys();

// Links a native widget to its kit window: when the widget is destroyed by
// its native parent, the kit window goes with it.
struct kitLinkToken {
    zWindow *owner;
};
kitLinkToken *kitLink(zWindow *owner, QWidget *w);
zWindow *kitOwnerOf(QWidget *w);
int kitMouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m);
QString kitQ(const char *s);
std::string kitS(const QString &s);

// The face of a toolbar bitmap (a strip of six button states of equal
// width: the first); `size` gets the face's size.
QIcon kitButtonFace(int bitmapResId, QSize &size);
