// Dialog frame geometry for code-built parameter windows.
#include "kit/dialog_geometry.h"

#include "kit/qt_private.h"

#include <QLayout>

void kitSetClientSize(zWindow *frame, int w, int h)
{
    if (!frame || w < 1 || h < 1)
        return;
    QWidget *client = frame->clientWidget();
    QWidget *top = frame->widget();
    if (!client || !top)
        return;
    if (client->minimumSize() == client->maximumSize())
        client->setFixedSize(w, h);
    else {
        client->setMinimumSize(0, 0);
        client->resize(w, h);
    }
    if (top != client) {
        if (QLayout *l = top->layout())
            l->activate();
        top->adjustSize();
    }
}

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
    QColor c = QApplication::palette().color(QPalette::Window);
    return zColor(unsigned(c.red()), unsigned(c.green()), unsigned(c.blue()));
}
