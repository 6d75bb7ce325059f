// The "Mouse Tool" window: for each kind of map object (dam, release site,
// reach, headwater) and each mouse button, the window a click opens. A
// single instance, made hidden with the main window and shown by its Mouse
// Tool command; closing only hides it, so the choices last as long as the
// program.
#pragma once

#include "kit/controls.h"

#include <vector>

class mapObject;

class ZasMouseTool : public zDialogFrame {
public:
    enum typeCategory { DAM = 0, RELEASE_SITE = 1, REACH = 2, HEADWATER = 3 };
    enum mouseButton { LEFT = 0, MIDDLE = 1, RIGHT = 2 };

    // The tool, made on first use (layout 810 on a large screen, else 838)
    // and not shown.
    static ZasMouseTool *instance(zWindow *parent);
    // The tool when it exists, else null.
    static ZasMouseTool *existing() { return instance_; }

    ZasMouseTool(zWindow *parent, const zResId &layout);
    ~ZasMouseTool() override;
    int command(zCommandEvt *e) override;
    int kill() override;

    virtual void initializeComboBoxes();
    // Opens the window chosen for the entry (a combo box id) for the
    // clicked object; clicks on empty map, unknown entries, "No Operation"
    // and a missing object open nothing.
    virtual void dialogBuildRequest(const int entry, mapObject *icon, mapObject *geography);
    virtual void addEntry(const char *label, int requestId, mouseButton button, typeCategory category);

    // The request id the entry's current choice opens (-1 for no entry).
    int requestIdFor(int entry) const;
    zComboBoxBase *comboBox(typeCategory c, mouseButton b) const { return combos_[c][b]; }

private:
    static ZasMouseTool *instance_;
    zComboBoxBase *combos_[4][3] = {};
    zWindow *parent_ = nullptr;
    std::vector<int> requestIds_[4][3];
};
