// Focus-in notification for kit controls (see focus_watch.h).
#include "kit/focus_watch.h"

#include "kit/app.h"
#include "kit/qt_private.h"
#include "kit/window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QWidget>

namespace {

class FocusInWatch : public QObject {
public:
    FocusInWatch(QObject *parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::FocusIn && fn_ && kitHears(kitOwnerOf(static_cast<QWidget *>(o))))
            fn_();
        return false;
    }

private:
    std::function<void()> fn_;
};

} // namespace

void kitOnFocusIn(zWindow *control, std::function<void()> fn)
{
    QWidget *w = control ? control->widget() : nullptr;
    if (!w)
        return;
    w->installEventFilter(new FocusInWatch(w, std::move(fn)));
}

void kitGiveFocus(zWindow *control)
{
    QWidget *w = control ? control->widget() : nullptr;
    if (!w)
        return;
    // Offscreen windows are never active: deliver the focus event directly.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(w, &in);
    kitProcessEvents();
}

zWindow *kitFocusControl()
{
    // The application's focus widget is already the new one when the old
    // one hears of its loss.
    return kitOwnerOf(QApplication::focusWidget());
}
