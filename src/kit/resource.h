// Compiled-in resources as the window kit reads them: dialog layouts with
// their control records, menus, strings and binary blobs (BMP bitmaps, the
// ICO icon, user data), found by number and kind through the program's
// lookup function zAppFindResource. Plain data, no window system types.
#pragma once

#include <cstddef>
#include <string>

// Resource kinds.
enum {
    RES_BITMAP = 2,
    RES_ICON = 3,
    RES_MENU = 4,
    RES_DIALOG = 5,
    RES_STRING = 6,
    RES_USERDATA = 10
};

// Control class codes of a control record; 0 means "class given by name".
enum {
    CTL_BUTTON = 0x80,
    CTL_EDIT = 0x81,
    CTL_STATIC = 0x82,
    CTL_LISTBOX = 0x83,
    CTL_SCROLLBAR = 0x84,
    CTL_COMBOBOX = 0x85
};

// Windows-style window and control bits understood by the kit.
enum : unsigned long {
    WS_VISIBLE = 0x10000000UL,
    WS_DISABLED = 0x08000000UL,
    WS_CAPTION = 0x00C00000UL,
    WS_BORDER = 0x00800000UL,
    WS_VSCROLL = 0x00200000UL,
    WS_HSCROLL = 0x00100000UL,
    WS_SYSMENU = 0x00080000UL,
    WS_THICKFRAME = 0x00040000UL,
    WS_GROUP = 0x00020000UL,
    WS_TABSTOP = 0x00010000UL,
    WS_MINIMIZEBOX = 0x00020000UL,
    WS_MAXIMIZEBOX = 0x00010000UL,
    WS_CHILD = 0x40000000UL,
    WS_POPUP = 0x80000000UL,

    BS_PUSHBUTTON = 0x0,
    BS_DEFPUSHBUTTON = 0x1,
    BS_CHECKBOX = 0x2,
    BS_AUTOCHECKBOX = 0x3,
    BS_RADIOBUTTON = 0x4,
    BS_3STATE = 0x5,
    BS_AUTO3STATE = 0x6,
    BS_GROUPBOX = 0x7,
    BS_AUTORADIOBUTTON = 0x9,
    BS_TYPEMASK = 0xF,

    ES_CENTER = 0x1,
    ES_RIGHT = 0x2,
    ES_MULTILINE = 0x4,
    ES_AUTOHSCROLL = 0x80,
    ES_READONLY = 0x800,

    SS_LEFT = 0x0,
    SS_CENTER = 0x1,
    SS_RIGHT = 0x2,
    SS_BLACKRECT = 0x4,
    SS_GRAYRECT = 0x5,
    SS_WHITERECT = 0x6,
    SS_BLACKFRAME = 0x7,
    SS_TYPEMASK = 0x1F,

    LBS_NOTIFY = 0x1,
    LBS_SORT = 0x2,
    LBS_MULTIPLESEL = 0x8,
    LBS_EXTENDEDSEL = 0x800,

    SBS_HORZ = 0x0,
    SBS_VERT = 0x1,

    CBS_SIMPLE = 0x1,
    CBS_DROPDOWN = 0x2,
    CBS_DROPDOWNLIST = 0x3,
    CBS_SORT = 0x100,

    DS_MODALFRAME = 0x80
};

// One control of a dialog layout. The list of a layout ends with a record
// whose class code is 0 and whose class name is null.
struct kitControlRecord {
    int classCode;          // CTL_* or 0 with className
    const char *className;  // only with class code 0, e.g. "zTabCtrl"
    int id;                 // -1 for labels never addressed
    const char *text;       // null for none
    unsigned long style;    // WS_* | control bits
    int x, y, cx, cy;       // dialog units
};

// One dialog layout.
struct kitDialogLayout {
    const kitControlRecord *controls;
    int id;
    unsigned long style;
    int x, y, cx, cy;       // dialog units
    const char *caption;    // null for none
    const char *fontName;   // null for the kit's default font
    int pointSize;
    int menuId;             // -1 for none
    int reserved;           // 0
};

// Menu item types.
enum { MENU_ITEM = 0, MENU_SEPARATOR = 1, MENU_POPUP = 2, MENU_POPUP_END = 3, MENU_END = 4 };
enum { MENU_CHECKED = 0x2 };

// One menu record; a menu is an array ending with a MENU_END record.
struct kitMenuItem {
    int id;             // -1 for a popup
    const char *text;   // "&" marks the mnemonic
    int type;           // MENU_*
    int flags;          // MENU_CHECKED
};

// Bitmaps (BMP file bytes), the icon (ICO file bytes) and user data.
struct kitBlob {
    const unsigned char *data;
    std::size_t size;
};

// The program's resource lookup: the object of that kind and number, or
// null. Dialogs give const kitDialogLayout*, menus const kitMenuItem*,
// strings const char*, bitmaps, icons and user data const kitBlob*.
const void *zAppFindResource(int id, int kind);

// A resource number, as the windows name their layouts, menus and strings.
class zResId {
public:
    explicit zResId(int id) : id_(id) {}
    int id() const { return id_; }
    // The string resource of this number; false and an empty text when none.
    bool loadStr(std::string &out) const;
private:
    int id_;
};

// Number of control records before the terminating record.
int kitControlCount(const kitDialogLayout *layout);
