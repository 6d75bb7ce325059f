// A field typed into and a button then pressed with the mouse, as a user
// does it: the field holds the keyboard focus of its active window, and
// the press moves the focus to the button (the field hears of its loss
// first) before the release clicks it. A button of another window is
// pressed as a click there is: that window becomes the active one first.
#pragma once

#include "kit/app.h"
#include "kit/controls.h"

#include <QTest>
#include <QWidget>

// True when the field held the focus as the press came (else the press
// shows nothing of a field left).
inline bool typeThenPress(zEditLine *field, const char *text, zWindow *button)
{
    QWidget *f = field->widget();
    f->window()->activateWindow();
    kitProcessEvents();
    f->setFocus(Qt::MouseFocusReason);
    kitProcessEvents();
    field->userType(text);
    const bool focused = f->hasFocus();
    if (QWidget *other = button->widget()->window(); other != f->window()) {
        other->activateWindow();
        kitProcessEvents();
    }
    QTest::mouseClick(button->widget(), Qt::LeftButton);
    kitProcessEvents();
    return focused;
}
