// The release graph's token: the fish released per day by the release
// tool's current release (a copy the tool edits, never the run's own
// record). It reads and writes that copy instead of a data control's
// cache; the tool reaches it through the small editor interface below, so
// the token stays free of window code.
#pragma once

#include "app/events.h"
#include "graphs/data/editable_token.h"

struct release;

// What the token needs of the release tool.
class ZasReleaseEditor {
public:
    virtual ~ZasReleaseEditor() = default;
    // The copy being edited, or null.
    virtual release *currentRelease() = 0;
    // The copy differs from the run now.
    virtual void markCurrentChanged() = 0;
    virtual int currentChanged() = 0;
    virtual void cbApply() = 0;
    virtual void cbApplyAll() = 0;
    virtual void cbReset() = 0;
    virtual void cbResetAll() = 0;
    virtual void cbOK() = 0;
    virtual void cbCancel() = 0;

    utImplicit0 evRemove;     // the tool goes away
    utImplicit0 evInvalidate; // the local list or the current copy changed
};

class ZasReleaseEGDT : public ZatEditGraphDataToken {
public:
    // One series "Fish Released" of 366 days, no data control, help page 40.
    ZasReleaseEGDT(ZasReleaseEditor *tool, const char *titlePrefix);
    ~ZasReleaseEGDT() override;

    // Day d from the release day s holds the fish of half-day steps
    // 2(d - s) and 2(d - s) + 1; days before s are 0. Always 1.
    int Fill(const char *site, const char *species) override;
    int isDirty() override;
    void DetachEvents() override;
    void Apply() override;
    void ApplyAll() override;
    void Reset() override;
    void ResetAll() override;
    // Writes the graph into the current copy: a day whose value differs
    // from the copy's releases that many fish in its first half-day step
    // (none in the second); a day the user left alone keeps its split.
    // Marks the copy changed and tells the tool.
    void SetData() override;
    // Mouse edits not yet written (see SetData).
    void SetDirty() override;
    // 1 while the tool has a current release (the graph can be edited).
    int isWritable();
    void RegisterEvents();
    // The tool is gone: the token no longer touches it.
    void forgetTool();
    ZasReleaseEditor *tool() const { return tool_; }

private:
    ZasReleaseEditor *tool_;
};
