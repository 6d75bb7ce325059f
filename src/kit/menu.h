// Menus built in code (drop-downs with nested submenus, such as the menus
// that list the river's sites), lookup of any menu item of a frame's bar by
// its command id, a picture of the whole bar for tests, and the toolbar's
// spacers and captioned push buttons.
#pragma once

#include "kit/window.h"

#include <memory>
#include <string>
#include <vector>

// A menu under construction: items (id, caption), separators and submenus.
// A menu handed to kitAppendMenu (or to a parent menu) is owned there.
class zMenu {
public:
    struct Item {
        int id = 0;                 // 0 for separators and submenus
        std::string text;
        bool separator = false;
        std::unique_ptr<zMenu> sub; // submenu, or null
    };
    zMenu() = default;
    zMenu(const zMenu &) = delete;
    zMenu &operator=(const zMenu &) = delete;
    void append(int id, const char *text);
    void appendSeparator();
    // Adds a submenu; takes it.
    void appendPopup(const char *text, zMenu *sub);
    const std::vector<Item> &items() const { return items_; }
    int count() const { return int(items_.size()); }
private:
    std::vector<Item> items_;
};

// Appends a drop-down to the frame's menu bar (made when it has none) and
// takes the menu. Its items send their id to the frame's command handler
// and report highlighting through the frame's menuHighlight.
void kitAppendMenu(zFrameWin *frame, const char *title, zMenu *menu);

// Gives the items of a bar built from a menu resource (zFrameWin::setMenu)
// their ids, so the lookups below find them as well.
void kitTagMenuIds(zFrameWin *frame, int menuResId);

// Check mark and enabled state of the item with this id anywhere in the bar
// (every item with that id); the queries give false when there is none.
void kitMenuCheck(zFrameWin *frame, int id, bool checked);
bool kitMenuChecked(zFrameWin *frame, int id);
void kitMenuEnable(zFrameWin *frame, int id, bool enabled);
bool kitMenuEnabled(zFrameWin *frame, int id);
// A user's highlighting of an item (tests): the frame's menuHighlight runs.
bool kitMenuHover(zFrameWin *frame, int id);
// A user's choice of an item (tests): a checkable item flips its mark, then
// the command reaches the frame.
bool kitMenuTrigger(zFrameWin *frame, int id);

// The bar as the user sees it: drop-downs, items, separators, submenus.
struct kitMenuNode {
    std::string text;           // caption with its "&"
    int id = -1;                // -1 for drop-downs, submenus and untagged items
    bool separator = false;
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    std::vector<kitMenuNode> children;
};
std::vector<kitMenuNode> kitMenuBarTree(zFrameWin *frame);
