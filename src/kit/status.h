// The status line (a main text field that gives way to the others, numbered
// fields of fixed width and a clock) and toolbars of bitmap buttons that
// send commands to their frame.
#pragma once

#include "kit/window.h"

#include <memory>
#include <string>

class zFrameWin;

class zStatusLineEZ {
public:
    explicit zStatusLineEZ(zFrameWin *frame);
    ~zStatusLineEZ();
    // Adds a field with this id and width in pixels after the main field 0.
    void addField(int id, int width);
    // Adds a clock at the right end.
    void addClock();
    void setText(int field, const char *text);
    std::string text(int field) const;
    // Where a field, or the clock for -1, lies in its top-level window, in
    // pixels; empty for a field the line does not have.
    zRect fieldRect(int field) const;
    void show(bool on);
private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A toolbar along the top of a frame. A button shows a bitmap resource and
// sends its command id to the frame; a toggle button stays pressed.
class zToolbar {
public:
    explicit zToolbar(zFrameWin *frame);
    ~zToolbar();
    // The button shows the first of the six button states of the bitmap strip.
    void addButton(int commandId, int bitmapResId, bool toggle = false);
    void addTextButton(int commandId, const char *text, int width);
    void addSpacer(int width);
    void addSeparator();
    void setPressed(int commandId, bool pressed); // no command is sent
    bool pressed(int commandId) const;
    void enable(int commandId, bool on);
    void show(bool on);
    bool isVisible() const;
    void click(int commandId); // a user click (tests)
private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A push button showing a bitmap, placed in any window; sends its id.
class zBitmapButton : public zWindow {
public:
    zBitmapButton(zWindow *parent, zSizer *sizer, int id, int bitmapResId);
};
