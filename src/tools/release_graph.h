// The release graph: the graph window the Release Tool opens beside
// itself, showing the fish released per day by the tool's current release.
// The user redraws the days with the mouse (only while the tool has a
// current release) or by day ranges in the Schedule Tool. Its buttons act
// on the tool (Apply, Apply All, Reset, Reset All; OK and Cancel close the
// tool; OK, Apply and Apply All take the Schedule Tool's range first, as
// every editable graph's do), and it closes when the tool goes.
#pragma once

#include "graphs/graph_mediator.h"
#include "graphs/graph_mouse.h"

class ZasReleaseEGDT;
class ZasReleaseEditor;
class ZatGraphDialog;

class ZasReleaseEGM : public ZatEditGraphMediator {
public:
    ZasReleaseEGM(ZatGraphDialog *window, ZasReleaseEGDT *token, ZasReleaseEditor *tool);
    ~ZasReleaseEGM() override;

    void RegisterEvents() override;
    void DetachEvents() override;
    void cbCancel();
    void cbReset();
    void cbResetAll();
    void cbInvalidate();
    void cbScheduleForward();
    // The tool is going: the graph window closes with it (unless the window
    // is the one closing the tool).
    void cbReltoolRemove();
    int closing() const { return closing_; }

protected:
    // OK, after the base took the schedule tool's range: the tool's OK,
    // which applies everything and closes both windows, or refuses a value
    // typed into the tool (both then stay open).
    void okTaken() override;
    // Apply and Apply All, after the base took the range: the tool's.
    void applyTaken() override;
    void applyAllTaken() override;

private:
    ZasReleaseEGDT *releaseToken_;
    ZasReleaseEditor *tool_;
    int closing_ = 0;
};

// Mouse editing of the release graph: the left button edits only while
// the tool has a current release.
class ZasReleaseMedDrawData : public ZasGraphMedDrawData {
public:
    ZasReleaseMedDrawData(ZatGraphPane *pane, ZasReleaseEGDT *token);
    ~ZasReleaseMedDrawData() override;
    void RegisterEvents() override;
    void DetachEvents() override;
    void onLButtonPressed(const zPoint p);
    void onMovedLButtonPressed(const zPoint p);
    void onLButtonAreaSelection(const zRect r);

private:
    ZasReleaseEGDT *releaseToken_;
};

// Builds the release graph over the token (style 11, 600 x 440 at 40, 40)
// with its layers; returns its mediator (window() the window), which owns
// the token from then on and goes with the window.
ZasReleaseEGM *zasOpenReleaseGraph(ZasReleaseEditor *tool, ZasReleaseEGDT *token);
