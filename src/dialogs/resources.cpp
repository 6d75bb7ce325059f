// The program's compiled-in resources: dialog layouts (in an 8-point and a
// 10-point form where the screen size chooses), the three menus, the
// status-line help strings, the toolbar, mark and map-icon bitmaps, the
// window icon and one user data block, with the lookup by kind and number.
// Bitmap and icon pixels are drawn here in code and encoded as BMP and ICO
// bytes on first use.
#include "dialogs/resources.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- control record helpers ---------------------------------------------------

constexpr unsigned long V = WS_VISIBLE | WS_CHILD;
// V marks a visible child control and VT also gives it WS_TABSTOP, so the Tab key can reach it.
// Most helpers below OR one of these two into the style they build. Group boxes and labels take V
// alone, so tabbing never stops on them.
constexpr unsigned long VT = V | WS_TABSTOP;

// A plain push button with a tab stop. Any bits passed in extra are OR-ed into the style after
// BS_PUSHBUTTON.
constexpr kitControlRecord button(int id, const char *text, int x, int y, int cx, int cy, unsigned long extra = 0)
{
    return {CTL_BUTTON, nullptr, id, text, VT | BS_PUSHBUTTON | extra, x, y, cx, cy};
}
// BS_DEFPUSHBUTTON marks the dialog's default button, the one Enter activates. Each layout below
// gives this style to at most one button: OK, Done or Save.
constexpr kitControlRecord defButton(int id, const char *text, int x, int y, int cx, int cy)
{
    return {CTL_BUTTON, nullptr, id, text, VT | BS_DEFPUSHBUTTON, x, y, cx, cy};
}
// BS_AUTOCHECKBOX flips its own check mark on each click. The vis argument replaces V, so a table
// can pass HIDDEN to create the box unseen. WS_TABSTOP is added in either case.
constexpr kitControlRecord check(int id, const char *text, int x, int y, int cx, int cy, unsigned long vis = V)
{
    return {CTL_BUTTON, nullptr, id, text, vis | WS_TABSTOP | BS_AUTOCHECKBOX, x, y, cx, cy};
}
// BS_RADIOBUTTON, unlike the auto style, does not check itself when clicked. The dialog's code
// must set the check on the clicked button and clear it on the others in the same set.
constexpr kitControlRecord radio(int id, const char *text, int x, int y, int cx, int cy)
{
    return {CTL_BUTTON, nullptr, id, text, VT | BS_RADIOBUTTON, x, y, cx, cy};
}
// A frame with a caption drawn around other controls. It gets V only, with no tab stop, because a
// group box never takes focus.
constexpr kitControlRecord group(int id, const char *text, int x, int y, int cx, int cy)
{
    return {CTL_BUTTON, nullptr, id, text, V | BS_GROUPBOX, x, y, cx, cy};
}
// ES_AUTOHSCROLL lets typed text run past the box's width by scrolling, rather than stopping at
// the right edge. The vis and extra arguments work as in check and list.
constexpr kitControlRecord edit(int id, int x, int y, int cx, int cy, unsigned long vis = V, unsigned long extra = 0)
{
    return {CTL_EDIT, nullptr, id, nullptr, vis | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | extra, x, y, cx, cy};
}
// A static text control with no tab stop. Alignment defaults to SS_LEFT, and the tables pass
// SS_CENTER or SS_RIGHT for centred titles and right-aligned figures. Labels that no code needs to
// address share the id -1.
constexpr kitControlRecord label(int id, const char *text, int x, int y, int cx, int cy, unsigned long vis = V,
                                 unsigned long align = SS_LEFT)
{
    return {CTL_STATIC, nullptr, id, text, vis | align, x, y, cx, cy};
}
// LBS_NOTIFY makes the list box tell its parent about selection changes and double clicks. The
// extra bits carry LBS_SORT or LBS_MULTIPLESEL where c827 and c830 pass them.
constexpr kitControlRecord list(int id, int x, int y, int cx, int cy, unsigned long vis = V, unsigned long extra = 0)
{
    return {CTL_LISTBOX, nullptr, id, nullptr, vis | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | extra, x, y, cx, cy};
}
// CBS_DROPDOWNLIST allows picking from the list only, never typing. For a Windows combo box, the
// cy given in a dialog template covers the opened list as well. That is why c821 gives 120 where
// the tool layouts give 14.
constexpr kitControlRecord combo(int id, int x, int y, int cx, int cy, unsigned long vis = V)
{
    return {CTL_COMBOBOX, nullptr, id, nullptr, vis | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, cx, cy};
}
// A horizontal scroll bar. The Release and Transport tools pair each one with an edit field on the
// same row.
constexpr kitControlRecord hscroll(int id, int x, int y, int cx, int cy)
{
    return {CTL_SCROLLBAR, nullptr, id, nullptr, VT | SBS_HORZ, x, y, cx, cy};
}
// Class constant 0 plus a class name string creates a control of a registered window class, such
// as "zTabCtrl" in c302. It gets only VT and no text.
constexpr kitControlRecord named(const char *cls, int id, int x, int y, int cx, int cy)
{
    return {0, cls, id, nullptr, VT, x, y, cx, cy};
}
// An all-zero record closes every control array below, and cNone consists of nothing else. The
// arrays carry no length, so a new array must also end with this record.
constexpr kitControlRecord endControls() { return {0, nullptr, 0, nullptr, 0, 0, 0, 0, 0}; }

// The window style of every layout, because layout() always passes DLG: a pop-up window with title
// bar, system menu and modal frame, visible as soon as it is created.
constexpr unsigned long DLG = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;

// ---- fixed layouts --------------------------------------------------------------

const kitControlRecord c302[] = {
    named("zTabCtrl", 306, 7, 7, 285, 120),
    defButton(1, "OK", 184, 134, 50, 14),
    button(305, "Print", 242, 134, 50, 14),
    endControls()};

// A single list box with zero position and size. Layout 303 pairs it with a zero-size layout that
// has no caption.
const kitControlRecord c303[] = {
    list(304, 0, 0, 0, 0),
    endControls()};

// Cancel takes id 2, the Windows IDCANCEL value. The three centred labels 101 to 103 sit 10 units
// apart. Layout 400 gives this dialog no font name and 0 points.
const kitControlRecord c400[] = {
    button(2, "Cancel", 38, 38, 50, 14),
    label(101, "Printing", 8, 6, 111, 8, V, SS_CENTER),
    label(102, "Page", 8, 16, 111, 8, V, SS_CENTER),
    label(103, "Band", 8, 26, 111, 8, V, SS_CENTER),
    endControls()};

// Ids 1 and 2 are the standard IDOK and IDCANCEL values. The empty label 817 sits under the edit
// box 816, even though it is listed before it.
const kitControlRecord c815[] = {
    defButton(1, "OK", 129, 6, 50, 14),
    button(2, "Cancel", 129, 24, 50, 14),
    label(817, "", 8, 30, 112, 10),
    edit(816, 8, 10, 112, 13),
    endControls()};

// Only the two standard buttons. The rest of this dialog's content is not part of the template.
const kitControlRecord c819[] = {
    defButton(1, "OK", 129, 6, 50, 14),
    button(2, "Cancel", 129, 23, 50, 14),
    endControls()};

// Time-of-day and select dialogs: the site and species boxes; rows are code-built.
const kitControlRecord c821[] = {
    combo(770, 10, 4, 110, 120),
    combo(771, 130, 4, 110, 120),
    endControls()};

// The c821 pair of boxes with a third combo, 772, added to the right. This makes the layouts 822
// and 833 400 units wide.
const kitControlRecord c822[] = {
    combo(770, 10, 4, 110, 120),
    combo(771, 130, 4, 110, 120),
    combo(772, 250, 4, 140, 120),
    endControls()};

// The same two combo boxes as c821, kept in a separate array. Layouts 824 and 842 use it at 300 by
// 250, while c821's layouts are 300 by 200.
const kitControlRecord c824[] = {
    combo(770, 10, 4, 110, 120),
    combo(771, 130, 4, 110, 120),
    endControls()};

// The prompt text goes in label 650 and the answer in edit 640. Cancel and OK here use 706 and
// 710, the ids the tool layouts use, rather than 2 and 1.
const kitControlRecord c828[] = {
    label(650, "Static", 10, 8, 174, 20),
    edit(640, 10, 32, 174, 13),
    button(706, "Cancel", 80, 62, 50, 14),
    defButton(710, "OK", 136, 62, 50, 14),
    endControls()};

// A three-way choice: 707 saves, 712 discards and 706 cancels. The question is a label with id -1.
const kitControlRecord c829[] = {
    label(-1, "Save all edited data before changing directory?", 6, 4, 173, 10),
    defButton(707, "Save", 6, 20, 50, 14),
    button(712, "Discard", 67, 20, 50, 14),
    button(706, "Cancel", 128, 20, 50, 14),
    endControls()};

// Label 760 is the only label here with an id and no text. The black frame is written out as a
// full record because no helper sets SS_BLACKFRAME. It is listed after the labels it surrounds and
// spans x 8 to 292 and y 4 to 200.
const kitControlRecord c847[] = {
    label(-1, "QUELP Passage", 10, 8, 280, 12, V, SS_CENTER),
    label(-1, "A model of juvenile salmon and steelhead", 10, 22, 280, 10, V, SS_CENTER),
    label(-1, "migrating downstream through a regulated river.", 10, 32, 280, 10, V, SS_CENTER),
    label(760, "", 10, 48, 280, 10, V, SS_CENTER),
    label(-1, "The model moves every release of fish from its", 10, 64, 280, 10, V, SS_CENTER),
    label(-1, "release site to the river mouth, through reaches", 10, 74, 280, 10, V, SS_CENTER),
    label(-1, "and past dams, and reports passage and survival.", 10, 84, 280, 10, V, SS_CENTER),
    label(-1, "Flow, storage, water temperature, dissolved gas", 10, 100, 280, 10, V, SS_CENTER),
    label(-1, "and spill are computed for every river segment.", 10, 110, 280, 10, V, SS_CENTER),
    label(-1, "Scenario runs show one season; Monte Carlo runs", 10, 126, 280, 10, V, SS_CENTER),
    label(-1, "compare alternatives over many years and games.", 10, 136, 280, 10, V, SS_CENTER),
    label(-1, "Help: see the Help menu, or press Help", 10, 152, 280, 10, V, SS_CENTER),
    label(-1, "in any dialog for the page about it.", 10, 162, 280, 10, V, SS_CENTER),
    label(-1, "Messages of every run are kept in the", 10, 176, 280, 10, V, SS_CENTER),
    label(-1, "Message Log (File menu).", 10, 186, 280, 10, V, SS_CENTER),
    {CTL_STATIC, nullptr, -1, nullptr, V | SS_BLACKFRAME, 8, 4, 284, 196},
    defButton(710, "OK", 125, 204, 50, 14),
    endControls()};

// Label 760 starts with a file name text and is the only label here with an id. The OK button uses
// 710, as in c847.
const kitControlRecord c849[] = {
    label(-1, "QUELP Passage has encountered a fatal error.", 8, 8, 183, 10),
    label(-1, "For more information, see the file quelp1.stderr or the file", 8, 24, 183, 20),
    label(760, "quelp1XXXXXX.logfile", 8, 46, 183, 10),
    defButton(710, "OK", 74, 64, 50, 14),
    endControls()};

// A control array with no controls, only its end record. Layouts 823 and 841 use it.
const kitControlRecord cNone[] = {endControls()};

// ---- tool layouts -------------------------------------------------------------------
constexpr unsigned long HIDDEN = WS_CHILD; // shown later by the window that needs it

// Schedule dialog: site and second-key boxes, the periods, edit boxes with
// their labels, the hour check box, the arrow button and the button row.
const kitControlRecord c600[] = {
    combo(770, 10, 6, 120, 14),
    combo(771, 140, 6, 120, 14, HIDDEN),
    label(607, "", 10, 24, 282, 10),
    label(630, "Periods", 10, 38, 130, 8),
    list(620, 10, 48, 130, 168),
    label(631, "", 150, 38, 60, 8, HIDDEN),
    list(621, 150, 48, 60, 80, HIDDEN),
    label(650, "", 220, 38, 72, 8),
    edit(640, 220, 48, 72, 12),
    label(651, "", 220, 64, 72, 8),
    edit(641, 220, 74, 72, 12),
    label(652, "", 220, 90, 72, 8),
    edit(642, 220, 100, 72, 12),
    label(653, "", 220, 116, 72, 8, HIDDEN),
    edit(643, 220, 126, 72, 12, HIDDEN),
    check(680, "on", 150, 134, 60, 10, HIDDEN),
    button(609, "<<==", 150, 150, 60, 14),
    button(711, "Help", 11, 226, 36, 14),
    button(713, "Reset All", 51, 226, 36, 14),
    button(708, "Apply All", 91, 226, 36, 14),
    button(712, "Reset", 131, 226, 36, 14),
    button(707, "Apply", 171, 226, 36, 14),
    button(706, "Cancel", 211, 226, 36, 14),
    defButton(710, "OK", 251, 226, 36, 14),
    endControls()};

// Schedule Tool: the periods of a series and one range to set; the day
// fields' dates (611, 612) stand at the right of their names.
const kitControlRecord c601[] = {
    label(607, "", 10, 6, 266, 10),
    list(602, 10, 20, 150, 140),
    label(608, "", 10, 162, 150, 10),
    button(609, "<<==", 166, 70, 32, 14),
    label(-1, "Start Day", 204, 20, 36, 8),
    label(611, "", 240, 20, 36, 8, V, SS_RIGHT),
    edit(603, 204, 30, 72, 12),
    label(-1, "Stop Day", 204, 48, 36, 8),
    label(612, "", 240, 48, 36, 8, V, SS_RIGHT),
    edit(604, 204, 58, 72, 12),
    label(-1, "Value", 204, 76, 72, 8),
    edit(605, 204, 86, 72, 12),
    button(730, "Help", 10, 174, 35, 14),
    button(713, "Reset All", 48, 174, 35, 14),
    button(708, "Apply All", 86, 174, 35, 14),
    button(712, "Reset", 124, 174, 35, 14),
    button(707, "Apply", 162, 174, 35, 14),
    button(706, "Cancel", 200, 174, 35, 14),
    defButton(710, "OK", 238, 174, 35, 14),
    endControls()};

// Mouse Tool: what each button opens on each kind of map object.
const kitControlRecord c810[] = {
    label(-1, "Left Button", 90, 8, 105, 8, V, SS_CENTER),
    label(-1, "Middle Button", 202, 8, 105, 8, V, SS_CENTER),
    label(-1, "Right Button", 314, 8, 105, 8, V, SS_CENTER),
    label(-1, "On Dam", 10, 24, 76, 8),
    combo(2300, 90, 22, 105, 14), combo(2340, 202, 22, 105, 14), combo(2366, 314, 22, 105, 14),
    label(-1, "On Release", 10, 42, 76, 8),
    combo(2310, 90, 40, 105, 14), combo(2350, 202, 40, 105, 14), combo(2367, 314, 40, 105, 14),
    label(-1, "On Reach", 10, 60, 76, 8),
    combo(2320, 90, 58, 105, 14), combo(2360, 202, 58, 105, 14), combo(2368, 314, 58, 105, 14),
    label(-1, "On Headwater", 10, 78, 76, 8),
    combo(2330, 90, 76, 105, 14), combo(2365, 202, 76, 105, 14), combo(2369, 314, 76, 105, 14),
    defButton(709, "Done", 314, 104, 50, 14),
    button(711, "Help", 369, 104, 50, 14),
    endControls()};

// Runtime Settings: three option bits and the mortality model.
const kitControlRecord c811[] = {
    check(812, "variance suppression", 10, 8, 180, 10),
    check(813, "predator density / volume interaction", 10, 22, 180, 10),
    check(814, "age dependent fge", 10, 36, 180, 10),
    group(-1, "Mortality Model", 10, 52, 180, 40),
    radio(670, "Gas and Pred Mortality", 20, 64, 160, 10),
    radio(672, "Simple Mortality", 20, 77, 160, 10),
    button(711, "Help", 10, 114, 34, 14),
    button(712, "Reset", 47, 114, 34, 14),
    button(707, "Apply", 84, 114, 34, 14),
    button(2, "Cancel", 121, 114, 34, 14),
    defButton(1, "OK", 158, 114, 34, 14),
    endControls()};

// Release Tool: the release chosen by site, species and stock, and its days
// and length as sliders with edit fields.
const kitControlRecord c825[] = {
    label(800, "New Release", 10, 4, 100, 8),
    label(801, "Existing Release", 120, 4, 100, 8),
    label(-1, "Release Site", 10, 16, 95, 8),
    combo(770, 10, 26, 95, 14),
    label(-1, "Species", 110, 16, 95, 8),
    combo(771, 110, 26, 95, 14),
    label(-1, "Stock", 210, 16, 96, 8),
    combo(772, 210, 26, 96, 14),
    label(-1, "Existing releases", 10, 44, 150, 8),
    combo(773, 10, 54, 200, 14),
    label(802, "", 250, 72, 56, 8),
    label(-1, "Release Start", 10, 84, 88, 8),
    hscroll(750, 100, 84, 142, 10),
    edit(640, 250, 82, 56, 12),
    label(-1, "Smoltification Onset", 10, 100, 88, 8),
    hscroll(751, 100, 100, 142, 10),
    edit(641, 250, 98, 56, 12),
    label(-1, "Smoltification Done", 10, 116, 88, 8),
    hscroll(752, 100, 116, 142, 10),
    edit(642, 250, 114, 56, 12),
    label(-1, "Release Length (mm)", 10, 132, 88, 8),
    hscroll(753, 100, 132, 142, 10),
    edit(643, 250, 130, 56, 12),
    button(700, "Create This Release", 10, 150, 90, 14),
    button(701, "Delete This Release", 106, 150, 90, 14),
    check(715, "Select With Mouse", 206, 152, 100, 10),
    button(711, "Help", 10, 170, 40, 14),
    button(713, "Reset All", 53, 170, 40, 14),
    button(708, "Apply All", 96, 170, 40, 14),
    button(712, "Reset", 139, 170, 40, 14),
    button(707, "Apply", 182, 170, 40, 14),
    button(706, "Cancel", 225, 170, 40, 14),
    defButton(710, "OK", 268, 170, 40, 14),
    endControls()};

// Transport Tool: the transport of one dam, its start, restart, stop,
// separation and speed rows, each a slider with an edit field.
const kitControlRecord c826[] = {
    label(800, "New Transport", 10, 4, 100, 8),
    label(801, "Existing Transport", 120, 4, 100, 8),
    label(-1, "Transport Dam", 10, 16, 95, 8),
    combo(770, 10, 26, 95, 14),
    label(-1, "Release Reach", 112, 16, 95, 8),
    combo(771, 112, 26, 95, 14),
    label(-1, "Existing Transports", 214, 16, 96, 8),
    combo(772, 214, 26, 96, 14),
    label(802, "", 250, 44, 60, 8),
    group(790, "Start Transportation", 6, 54, 308, 34),
    combo(773, 12, 66, 90, 14),
    label(-1, "0", 106, 68, 8, 8),
    hscroll(750, 116, 68, 120, 10),
    label(650, "365", 238, 68, 18, 8),
    edit(640, 258, 66, 50, 12),
    label(-1, "Restart Transportation", 12, 94, 100, 8),
    radio(670, "never", 116, 94, 50, 10),
    radio(671, "once", 170, 94, 50, 10),
    radio(672, "as necessary", 224, 94, 84, 10),
    combo(774, 12, 106, 90, 14),
    label(-1, "0", 106, 108, 8, 8),
    hscroll(751, 116, 108, 120, 10),
    label(651, "2000", 238, 108, 18, 8),
    edit(641, 258, 106, 50, 12),
    group(791, "Stop Transportation", 6, 124, 308, 54),
    label(-1, "on day", 12, 136, 92, 8),
    label(-1, "0", 106, 136, 8, 8),
    hscroll(752, 116, 136, 120, 10),
    label(-1, "365", 238, 136, 18, 8),
    edit(642, 258, 134, 50, 12),
    label(-1, "or if daily count below", 12, 150, 92, 8),
    label(-1, "0", 106, 150, 8, 8),
    hscroll(753, 116, 150, 120, 10),
    label(-1, "2000", 238, 150, 18, 8),
    edit(643, 258, 148, 50, 12),
    label(-1, "for # required days", 12, 164, 92, 8),
    label(-1, "0", 106, 164, 8, 8),
    hscroll(754, 116, 164, 120, 10),
    label(-1, "365", 238, 164, 18, 8),
    edit(644, 258, 162, 50, 12),
    group(792, "Separation", 6, 182, 308, 56),
    label(-1, "when flow > (kcfs)", 12, 194, 92, 8),
    label(-1, "0", 106, 194, 8, 8),
    hscroll(755, 116, 194, 120, 10),
    label(-1, "250", 238, 194, 18, 8),
    edit(645, 258, 192, 50, 12),
    label(-1, "Terminate when", 12, 210, 50, 8),
    combo(765, 64, 208, 80, 14),
    label(-1, "passage > (%):", 150, 210, 60, 8),
    label(-1, "0", 106, 224, 8, 8),
    hscroll(756, 116, 224, 120, 10),
    label(-1, "100", 238, 224, 18, 8),
    edit(646, 258, 222, 50, 12),
    label(-1, "Transport speed (mi/day)", 12, 246, 92, 8),
    label(-1, "0", 106, 246, 8, 8),
    hscroll(757, 116, 246, 120, 10),
    label(-1, "500", 238, 246, 18, 8),
    edit(647, 258, 244, 50, 12),
    button(610, "Separation Success Fractions", 10, 264, 120, 14),
    button(700, "Create This Transport", 136, 264, 84, 14),
    button(701, "Delete This Transport", 226, 264, 84, 14),
    button(711, "Help", 10, 300, 40, 14),
    button(713, "Reset All", 53, 300, 40, 14),
    button(708, "Apply All", 96, 300, 40, 14),
    button(712, "Reset", 139, 300, 40, 14),
    button(707, "Apply", 182, 300, 40, 14),
    button(706, "Cancel", 225, 300, 40, 14),
    defButton(710, "OK", 268, 300, 40, 14),
    endControls()};

// Monte Carlo tool: alternatives to run, the alternative being edited
// (sources, flow archive, games, yearly input files) and the run control.
const kitControlRecord c827[] = {
    label(-1, "Alternatives to run", 10, 6, 110, 8),
    list(620, 10, 16, 110, 222, V, LBS_SORT | LBS_MULTIPLESEL),
    label(650, "Current directory", 128, 6, 80, 8),
    edit(640, 128, 16, 180, 12),
    button(724, "Go", 312, 15, 24, 14),
    button(717, "...", 340, 15, 24, 14),
    label(-1, "Alternative being edited:", 128, 34, 120, 8),
    {CTL_COMBOBOX, nullptr, 770, nullptr, VT | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, 128, 44, 120, 14},
    button(700, "New", 254, 44, 34, 14),
    button(701, "Delete", 292, 44, 36, 14),
    button(716, "Rename", 332, 44, 36, 14),
    group(790, "Alternative being edited", 124, 62, 244, 176),
    label(-1, "Flow from:", 130, 74, 50, 8),
    radio(670, "archive", 184, 74, 50, 10),
    radio(671, "user data", 238, 74, 60, 10),
    label(651, "flow archive:", 130, 88, 50, 8),
    edit(641, 184, 86, 120, 12),
    button(725, "Use", 308, 85, 26, 14),
    button(718, "...", 338, 85, 24, 14),
    label(678, "Planned spill from:", 130, 104, 70, 8),
    radio(672, "archive", 204, 104, 50, 10),
    radio(673, "user data", 258, 104, 60, 10),
    label(679, "Elevation from:", 130, 118, 70, 8),
    radio(674, "archive", 204, 118, 50, 10),
    radio(675, "user data", 258, 118, 60, 10),
    list(621, 130, 132, 110, 46, V, LBS_SORT),
    label(652, "year", 246, 132, 32, 8),
    edit(642, 280, 130, 82, 12),
    label(-1, "# games", 246, 148, 32, 8),
    edit(643, 280, 146, 82, 12),
    button(719, "<<==", 246, 162, 50, 14),
    button(720, "<<== All", 302, 162, 60, 14),
    label(-1, "yearly input files", 130, 182, 110, 8),
    list(622, 130, 192, 110, 42),
    label(-1, "# files", 246, 182, 32, 8),
    edit(644, 280, 180, 50, 12),
    button(726, "Use", 334, 179, 28, 14),
    label(-1, "filename", 246, 198, 32, 8),
    edit(645, 280, 196, 60, 12),
    button(721, "...", 344, 195, 18, 14),
    button(722, "<<==", 246, 214, 50, 14),
    button(723, "<<== All", 302, 214, 60, 14),
    group(791, "Run control", 6, 242, 362, 80),
    check(681, "Lock current output settings", 12, 254, 140, 10),
    check(680, "Write supplemental data", 12, 268, 140, 10),
    button(530, "Run", 12, 284, 50, 14),
    button(727, "Cancel Run", 68, 284, 60, 14),
    label(-1, "Alt Games", 160, 256, 50, 8),
    label(760, "", 214, 256, 30, 8, V, SS_RIGHT),
    label(690, "", 250, 256, 110, 8),
    label(-1, "Alt Years", 160, 272, 50, 8),
    label(761, "", 214, 272, 30, 8, V, SS_RIGHT),
    label(691, "", 250, 272, 110, 8),
    label(-1, "Alternatives", 160, 288, 50, 8),
    label(762, "", 214, 288, 30, 8, V, SS_RIGHT),
    label(692, "", 250, 288, 110, 8),
    button(711, "Help", 10, 328, 46, 14),
    button(713, "Reset All", 61, 328, 46, 14),
    button(708, "Apply All", 112, 328, 46, 14),
    button(712, "Reset", 163, 328, 46, 14),
    button(707, "Apply", 214, 328, 46, 14),
    button(706, "Cancel", 265, 328, 46, 14),
    defButton(710, "OK", 316, 328, 46, 14),
    endControls()};

// Report tools: line length and category, four selection lists, the buttons.
const kitControlRecord c830[] = {
    label(-1, "Line Length:", 10, 8, 50, 8),
    combo(770, 62, 6, 50, 14),
    label(-1, "Category:", 124, 8, 40, 8),
    combo(771, 166, 6, 110, 14),
    label(630, "", 10, 26, 96, 8),
    list(620, 10, 36, 96, 184, V, LBS_MULTIPLESEL),
    label(631, "", 112, 26, 138, 8),
    list(621, 112, 36, 138, 184, V, LBS_MULTIPLESEL),
    label(632, "", 256, 26, 80, 8),
    list(622, 256, 36, 80, 184, V, LBS_MULTIPLESEL),
    label(633, "", 342, 26, 110, 8),
    list(623, 342, 36, 110, 184, V, LBS_MULTIPLESEL),
    button(728, "View", 10, 228, 50, 14),
    button(729, "View All", 66, 228, 50, 14),
    button(712, "Clear", 122, 228, 50, 14),
    button(713, "Clear All", 178, 228, 50, 14),
    defButton(709, "Done", 346, 228, 50, 14),
    button(711, "Help", 402, 228, 50, 14),
    endControls()};

// Alternative comparison: two alternatives side by side, the passage point,
// the kind of data and the two result lines.
const kitControlRecord c831[] = {
    label(-1, "Alternative 1", 10, 6, 180, 8),
    combo(770, 10, 16, 180, 14),
    label(-1, "Alternative 2", 214, 6, 180, 8),
    combo(774, 214, 16, 180, 14),
    label(-1, "Year", 10, 36, 180, 8),
    combo(771, 10, 46, 180, 14),
    label(-1, "Year", 214, 36, 180, 8),
    combo(765, 214, 46, 180, 14),
    label(-1, "Release", 10, 66, 180, 8),
    combo(772, 10, 76, 180, 14),
    label(-1, "Release", 214, 66, 180, 8),
    combo(766, 214, 76, 180, 14),
    label(-1, "Passage Point", 10, 96, 180, 8),
    combo(773, 10, 106, 180, 14),
    label(-1, "Data Type:", 214, 96, 60, 8),
    radio(670, "Survival", 214, 108, 60, 10),
    radio(671, "Travel Time", 280, 108, 70, 10),
    label(630, "", 10, 126, 384, 8),
    label(631, "", 10, 136, 384, 8),
    button(707, "Compute", 10, 150, 50, 14),
    defButton(709, "Done", 290, 150, 50, 14),
    button(711, "Help", 344, 150, 50, 14),
    endControls()};

// Monte Carlo analysis: choice of alternative, year, release and passage
// point; histogram and day-of-passage statistics; route fractions; plot.
const kitControlRecord c832[] = {
    label(-1, "Alternative:", 10, 6, 76, 8),
    combo(770, 10, 16, 76, 14),
    label(-1, "Year:", 92, 6, 34, 8),
    combo(771, 92, 16, 34, 14),
    label(-1, "Release:", 132, 6, 140, 8),
    combo(772, 132, 16, 140, 14),
    label(-1, "Passage Point:", 278, 6, 78, 8),
    combo(773, 278, 16, 78, 14),
    group(790, "Histogram Statistics", 6, 36, 170, 86),
    label(-1, "Mean", 12, 48, 74, 8), label(630, "", 90, 48, 80, 8, V, SS_RIGHT),
    label(-1, "Std Dev", 12, 60, 74, 8), label(631, "", 90, 60, 80, 8, V, SS_RIGHT),
    label(-1, "Coeff Var", 12, 72, 74, 8), label(632, "", 90, 72, 80, 8, V, SS_RIGHT),
    label(-1, "Skew", 12, 84, 74, 8), label(633, "", 90, 84, 80, 8, V, SS_RIGHT),
    label(-1, "Kurtosis", 12, 96, 74, 8), label(634, "", 90, 96, 80, 8, V, SS_RIGHT),
    label(-1, "# of Games", 12, 108, 74, 8), label(635, "", 90, 108, 80, 8, V, SS_RIGHT),
    group(791, "Day of Passage", 186, 36, 170, 86),
    label(-1, "Mean", 192, 48, 74, 8), label(650, "", 270, 48, 80, 8, V, SS_RIGHT),
    label(-1, "Median", 192, 60, 74, 8), label(651, "", 270, 60, 80, 8, V, SS_RIGHT),
    label(-1, "Mode", 192, 72, 74, 8), label(652, "", 270, 72, 80, 8, V, SS_RIGHT),
    label(-1, "First", 192, 84, 74, 8), label(653, "", 270, 84, 80, 8, V, SS_RIGHT),
    label(-1, "Last", 192, 96, 74, 8), label(654, "", 270, 96, 80, 8, V, SS_RIGHT),
    label(-1, "Std Dev", 192, 108, 74, 8), label(655, "", 270, 108, 80, 8, V, SS_RIGHT),
    group(795, "Route Passage Fractions", 6, 126, 170, 98),
    label(-1, "Bypass", 12, 138, 90, 8), label(780, "", 110, 138, 60, 8, V, SS_RIGHT),
    label(-1, "Turbine", 12, 150, 90, 8), label(781, "", 110, 150, 60, 8, V, SS_RIGHT),
    label(-1, "Spillway", 12, 162, 90, 8), label(782, "", 110, 162, 60, 8, V, SS_RIGHT),
    label(-1, "Transport", 12, 174, 90, 8), label(783, "", 110, 174, 60, 8, V, SS_RIGHT),
    label(-1, "FPE", 12, 186, 90, 8), label(784, "", 110, 186, 60, 8, V, SS_RIGHT),
    label(-1, "Premort Transport", 12, 198, 90, 8), label(785, "", 110, 198, 60, 8, V, SS_RIGHT),
    label(-1, "Postmort Transport", 12, 210, 90, 8), label(786, "", 110, 210, 60, 8, V, SS_RIGHT),
    group(792, "Data Type", 186, 126, 80, 34),
    radio(670, "Survival", 192, 136, 70, 10),
    radio(671, "Travel Time", 192, 148, 70, 10),
    group(793, "Graph Type", 272, 126, 84, 34),
    radio(672, "Frequency", 278, 136, 74, 10),
    radio(673, "Cumulative", 278, 148, 74, 10),
    group(794, "Histogram Control", 186, 164, 170, 26),
    label(-1, "Bin Size:", 192, 175, 40, 8),
    edit(640, 236, 173, 60, 12),
    button(707, "Plot", 186, 196, 40, 14),
    button(728, "Print", 230, 196, 40, 14),
    defButton(709, "Done", 274, 196, 40, 14),
    button(711, "Help", 318, 196, 38, 14),
    label(787, "", 186, 214, 170, 16),
    endControls()};

// Builds one dialog description around a control array. The style is always DLG, and fixed zeros
// fill the fields between style and size and the last field. The font defaults to "Helv", and menu
// defaults to -1, which no layout below overrides.
constexpr kitDialogLayout layout(const kitControlRecord *c, int id, int cx, int cy, const char *caption,
                                 int points, const char *font = "Helv", int menu = -1)
{
    return {c, id, DLG, 0, 0, cx, cy, caption, font, points, menu, 0};
}

// Most dialogs appear twice: once with 10 points and once with 8 points under a second id, both
// sharing the same control array and size. For example, 600 and 840 both use c600. Windows dialog
// units scale with the font, so the 8-point form comes out smaller on screen. An edit to a shared
// array changes both forms. Lookups take the first matching id, so each id must appear only once.
const kitDialogLayout layouts[] = {
    layout(c302, 302, 299, 156, "Message Log", 8),
    layout(c303, 303, 0, 0, nullptr, 8),
    layout(c400, 400, 127, 58, "Print", 0, nullptr),
    layout(c600, 600, 302, 250, "IDD_SCHEDULE", 10),
    layout(c600, 840, 302, 250, "IDD_SCHEDULE", 8),
    layout(c601, 601, 286, 193, "Schedule Tool", 10),
    layout(c601, 845, 286, 193, "Schedule Tool", 8),
    layout(c810, 810, 428, 126, "Mouse Tool", 10),
    layout(c810, 838, 428, 126, "Mouse Tool", 8),
    layout(c811, 811, 200, 137, "Runtime Settings", 10),
    layout(c811, 839, 200, 137, "Runtime Settings", 8),
    layout(c815, 815, 186, 55, "Slider Value", 10),
    layout(c819, 819, 186, 75, "Generic Dialog Box", 8, "MS Sans Serif"),
    layout(c821, 821, 300, 200, "Time Base Dialog", 10),
    layout(c821, 834, 300, 200, "Time Base Dialog", 8),
    layout(c822, 822, 400, 261, "Equation Dialog 1", 10),
    layout(c822, 833, 400, 261, "Equation Dialog 1", 8),
    layout(cNone, 823, 300, 250, "List Base Dialog", 10),
    layout(cNone, 841, 300, 250, "List Base Dialog", 8),
    layout(c824, 824, 300, 250, "Time Base Dialog", 10),
    layout(c824, 842, 300, 250, "Time Base Dialog", 8),
    layout(c825, 825, 316, 190, "IDD_RELEASETOOL", 10),
    layout(c825, 844, 316, 190, "IDD_RELEASETOOL", 8),
    layout(c826, 826, 320, 321, "IDD_TRANSPORTTOOL", 10),
    layout(c826, 846, 320, 321, "IDD_TRANSPORTTOOL", 8),
    layout(c827, 827, 374, 349, "Monte Carlo", 10),
    layout(c827, 837, 374, 349, "Monte Carlo", 8),
    layout(c828, 828, 194, 87, "Prompt for a String", 10),
    layout(c829, 829, 185, 39, "Monte Carlo Tool", 10),
    layout(c830, 830, 458, 250, "IDD_DATAREPORTTOOL", 10),
    layout(c830, 843, 458, 250, "IDD_DATAREPORTTOOL", 8),
    layout(c831, 831, 404, 170, "IDD_MONTEALTCOMPARE", 10),
    layout(c831, 835, 404, 170, "IDD_MONTEALTCOMPARE", 8),
    layout(c832, 832, 362, 234, "IDD_MONTEANALYSIS", 10),
    layout(c832, 836, 362, 234, "IDD_MONTEANALYSIS", 8),
    layout(c847, 847, 300, 224, "About QUELP Passage", 10),
    layout(c847, 848, 300, 224, "About QUELP Passage", 8),
    layout(c849, 849, 199, 84, "QUELP Passage", 10),
    layout(c849, 850, 199, 84, "QUELP Passage", 8),
};

// ---- menus ----------------------------------------------------------------------

const kitMenuItem menu401[] = {
    {-1, "&File", MENU_POPUP, 0},
    {410, "&Open...", MENU_ITEM, 0},
    {412, "&Save As...", MENU_ITEM, 0},
    {0, nullptr, MENU_SEPARATOR, 0},
    {102, "&Print Map...", MENU_ITEM, 0},
    {103, "&Mouse Tool", MENU_ITEM, 0},
    {302, "Message &Log", MENU_ITEM, 0},
    {0, nullptr, MENU_SEPARATOR, 0},
    {416, "&Exit", MENU_ITEM, 0},
    {0, nullptr, MENU_POPUP_END, 0},
    {-1, "&View", MENU_POPUP, 0},
    {440, "&UnZoom", MENU_ITEM, 0},
    {109, "&Grid", MENU_ITEM, MENU_CHECKED},
    {110, "&Map", MENU_ITEM, MENU_CHECKED},
    {0, nullptr, MENU_POPUP_END, 0},
    {0, nullptr, MENU_END, 0}};

// A menu is a flat array. An entry with MENU_POPUP and id -1 opens a submenu that runs to its
// MENU_POPUP_END. MENU_SEPARATOR entries have no id or text, and MENU_END closes the menu. The
// last field holds flags such as MENU_CHECKED. Item 730 sits at the top level, outside any popup.
const kitMenuItem menu423[] = {
    {-1, "&File", MENU_POPUP, 0},
    {413, "&New", MENU_ITEM, 0},
    {412, "Save &As...", MENU_ITEM, 0},
    {102, "&Print...", MENU_ITEM, 0},
    {414, "&Close", MENU_ITEM, 0},
    {0, nullptr, MENU_POPUP_END, 0},
    {-1, "&Edit", MENU_POPUP, 0},
    {417, "&Copy", MENU_ITEM, 0},
    {418, "&Select All", MENU_ITEM, 0},
    {0, nullptr, MENU_POPUP_END, 0},
    {-1, "&Logging", MENU_POPUP, 0},
    {419, "&Warning", MENU_ITEM, 0},
    {420, "&Message", MENU_ITEM, 0},
    {421, "&Raw", MENU_ITEM, 0},
    {422, "&Debug", MENU_ITEM, 0},
    {0, nullptr, MENU_POPUP_END, 0},
    {730, "&Help", MENU_ITEM, 0},
    {0, nullptr, MENU_END, 0}};

// The same items as menu423 without New and the Logging popup. Save As (412) and Print (102) keep
// the ids that menu401 and menu423 use.
const kitMenuItem menu445[] = {
    {-1, "&File", MENU_POPUP, 0},
    {412, "Save &As...", MENU_ITEM, 0},
    {102, "&Print...", MENU_ITEM, 0},
    {414, "&Close", MENU_ITEM, 0},
    {0, nullptr, MENU_POPUP_END, 0},
    {-1, "&Edit", MENU_POPUP, 0},
    {417, "&Copy", MENU_ITEM, 0},
    {418, "&Select All", MENU_ITEM, 0},
    {0, nullptr, MENU_POPUP_END, 0},
    {730, "&Help", MENU_ITEM, 0},
    {0, nullptr, MENU_END, 0}};

// Pairs a menu id with its item array so zAppFindResource and resourceIds can reach the three
// menus through one table.
struct menuEntry {
    int id;
    // Points at the first item. No count is kept, so the MENU_END entry marks where the menu
    // stops.
    const kitMenuItem *items;
};
// Searched from the front, so the first entry with a given id wins.
const menuEntry menus[] = {{401, menu401}, {423, menu423}, {445, menu445}};

// ---- strings ----------------------------------------------------------------

struct stringEntry {
    // The key shared with menu items and toolbar bitmaps: for example, 102 names the Print menu
    // item, the printer bitmap and its hint here.
    int id;
    // The hint text returned as is for RES_STRING.
    const char *text;
};
// Status-line help keyed by command id. Pairs such as 100 and 109, or 105 and 110, share one text,
// so a toolbar id and a menu id for the same action show the same hint.
const stringEntry strings[] = {
    {100, "Show or hide grid lines on map."},
    {102, "Print the current view."},
    {103, "Assign actions to mouse clicks."},
    {104, "Table of Contents."},
    {105, "Minimizes the map section of the program."},
    {106, "Moving the mouse over a icon will bring up help."},
    {109, "Show or hide grid lines on map."},
    {110, "Minimizes the map section of the program."},
    {302, "Show the Message Log."},
    {410, "Open a new data configuration file."},
    {411, "Save current configuration."},
    {412, "Save current configuration as..."},
    {416, "Exit Quelp 1."},
    {424, "Tool for editing releases."},
    {426, "Edit predator density for reaches."},
    {427, "Edit predator densities at dams."},
    {428, "Edit predation probability parameters."},
    {430, "Edit river parameters."},
    {431, "Edit predation coefficients for reaches."},
    {432, "Edit predation coefficients for forebays."},
    {433, "Edit predation coefficients for tailraces."},
    {434, "Edit velocity variation parameters."},
    {435, "Edit migration rate variance parameters."},
    {436, "Edit migration equations."},
    {437, "Edit gas mortality equation."},
    {440, "Undoes most recent map zooming operation."},
    {450, "Keyword Glossary."},
    {451, "Parameter Glossary."},
    {452, "Data File Descriptions."},
    {453, "Edit predation temperature response equations."},
    {454, "Edit simple (FLUSH) mortality equation."},
    {455, "Edit (FLUSH) transport merit equation."},
    {456, "Edit predator distribution coefficients."},
    {458, "Edit X-T predator mortality coefficients."},
    {459, "Display gas distribution in reaches."},
    {503, "Edit maximum flows of unregulated headwaters."},
    {507, "Create headwater flows for ficticious year."},
    {509, "Edit transportation policies at dams."},
    {510, "Edit transport mortality equation."},
    {511, "Edit equation relating spill to passage in spill."},
    {512, "Edit spill schedules."},
    {513, "Edit spill capacities."},
    {514, "Edit equations for dissolved gas production."},
    {517, "Edit delay equation."},
    {518, "Edit powerhouse capacities."},
    {519, "Edit powerhouse schedules."},
    {520, "Edit powerhouse priorities."},
    {521, "Edit powerhouse spill thresholds."},
    {522, "Edit tailrace lengths."},
    {523, "Edit mortality rates at dams."},
    {524, "Edit fish guidance efficiency parameters."},
    {525, "Edit fish guidance efficiency equations."},
    {528, "Run scenario."},
    {529, "Run Monte Carlo simulation."},
    {531, "Edit fundamental runtime modes and options."},
    {532, "A guide to help you get started and using Quelp 1."},
    {533, "Introduction."},
    {534, "About Quelp1."},
    {535, "Select data to be output when model is run."},
    {538, "Cancel running simulation."},
    {539, "Run input data report tool."},
    {540, "Run monte carlo data report tool."},
    {541, "Run monte carlo alternative comparison tool."},
    {542, "Run monte carlo analysis tool."},
    {545, "Edit gas theta values for dams."},
    {546, "Edit gas theta values for reaches."},
    {547, "Edit flow entrainment coefficients."},
};

// ---- pixels -------------------------------------------------------------------

// Colour indices: the sixteen standard colours come first in every palette.
enum { BLACK = 0, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE };
// RGB triples in the order of the colour enum: the sixteen standard Windows colours. palette()
// copies them to the first sixteen entries of both the 4-bit and the 8-bit palettes, so an index
// from the enum means the same colour at either depth.
const uint8_t standard16[16][3] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
                                   {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
                                   {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
// Index 16 of 8-bit pictures: salmon pink for the fish of the icon.
enum { SALMON = 16 };

// A w by h picture of palette indices, stored row by row from the top, with pixel (x, y) at index
// y * w + x. All drawing goes through set, which silently drops pixels outside the picture. Shapes
// may therefore extend past the edges.
struct raster {
    int w, h;
    std::vector<uint8_t> px;
    // Every pixel starts as colour c. The size is multiplied in size_t rather than int.
    raster(int w_, int h_, uint8_t c) : w(w_), h(h_), px(size_t(w_) * size_t(h_), c) {}
    // The bounds check is the one clipping rule for every drawing method and for blit. Pixels at
    // negative or too-large positions are dropped rather than written.
    void set(int x, int y, uint8_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    // Right and bottom are exclusive, so fill(0, 0, w, h, c) covers the whole picture, and x1 <=
    // x0 draws nothing.
    void fill(int x0, int y0, int x1, int y1, uint8_t c) // exclusive right and bottom
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) set(x, y, c);
    }
    // Draws with inclusive line ends at x1 - 1 and y1 - 1, so frame outlines exactly the area fill
    // would paint with the same arguments. For example, (0, 0, 10, 10) paints columns and rows 0
    // and 9.
    void frame(int x0, int y0, int x1, int y1, uint8_t c)
    {
        line(x0, y0, x1 - 1, y0, c);
        line(x0, y1 - 1, x1 - 1, y1 - 1, c);
        line(x0, y0, x0, y1 - 1, c);
        line(x1 - 1, y0, x1 - 1, y1 - 1, c);
    }
    // An integer Bresenham line that works in every direction. Both end points are drawn. Tracing
    // (0, 0) to (3, 1): dx 3, dy -1, err 2. The pixels come out as (0, 0), (1, 0), (2, 1), (3, 1).
    void line(int x0, int y0, int x1, int y1, uint8_t c)
    {
        int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        // dy is kept negative, so err = dx + dy balances the two axes and each step adds to err in
        // one direction and subtracts in the other.
        int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            set(x0, y0, c);
            // The end test comes before stepping, so a line from a point to itself draws one
            // pixel. The loop stops exactly on the end point.
            if (x0 == x1 && y0 == y1) break;
            // e2 may trigger both branches at once, giving a diagonal step. For a steep line, the
            // x branch stays off until enough error builds up.
            int e2 = 2 * err;
            if (e2 >= dy) { err += dy; x0 += sx; }
            if (e2 <= dx) { err += dx; y0 += sy; }
        }
    }
    // Tests each pixel's centre (x + 0.5, y + 0.5) against the ellipse scaled to a unit circle.
    // The whole picture is scanned, so the centre and radii may be fractional or lie outside it.
    void ellipse(double cx, double cy, double rx, double ry, uint8_t c, bool filled = true)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
                double r = u * u + v * v;
                // The outline keeps the band 0.55 <= r <= 1, whose inner edge lies at about 0.74
                // of the radius. With rx 6, the ring covers roughly 4.45 to 6 pixels from the
                // centre along x, so thickness grows with size.
                if (filled ? r <= 1.0 : (r <= 1.0 && r >= 0.55)) set(x, y, c);
            }
    }
    // Fills pixel centres that lie inside or on the triangle, using the sign of each edge's cross
    // product. The whole picture is scanned.
    void triangle(double ax, double ay, double bx, double by, double cx, double cy, uint8_t c)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double px_ = x + 0.5, py_ = y + 0.5;
                double d1 = (px_ - bx) * (ay - by) - (ax - bx) * (py_ - by);
                double d2 = (px_ - cx) * (by - cy) - (bx - cx) * (py_ - cy);
                double d3 = (px_ - ax) * (cy - ay) - (cx - ax) * (py_ - ay);
                bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
                // A point is outside only if the edge values have mixed signs. This makes the test
                // work for either vertex order, and pixels exactly on an edge, where a value is
                // zero, are kept.
                if (!(neg && pos)) set(x, y, c);
            }
    }
    // Copies every pixel of src, including its background colour, so the pasted picture is an
    // opaque rectangle. The offsets may be negative. Parts beyond this picture's edges are clipped
    // by set.
    void blit(const raster &src, int ox, int oy)
    {
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x) set(ox + x, oy + y, src.px[size_t(y) * size_t(src.w) + size_t(x)]);
    }
};

// Little-endian: low byte first, as BMP and ICO headers require.
void put16(std::vector<uint8_t> &b, unsigned v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
// A 32-bit value written as its low 16 bits, then its high 16 bits, also giving little-endian
// order.
void put32(std::vector<uint8_t> &b, uint32_t v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }

// Builds a full palette of 1 << bits entries: 16 entries (64 bytes) for 4-bit pictures, 256
// entries (1024 bytes) for 8-bit ones. Indices 0 to 15 are the standard colours. Index 16 is
// salmon (250, 128, 114). Each later index i is grey (i, i, i), so 200 gives (200, 200, 200).
std::vector<uint8_t> palette(int bits)
{
    std::vector<uint8_t> p;
    int n = 1 << bits;
    for (int i = 0; i < n; ++i) {
        uint8_t r, g, b;
        if (i < 16) { r = standard16[i][0]; g = standard16[i][1]; b = standard16[i][2]; }
        else if (i == SALMON) { r = 250; g = 128; b = 114; }
        else { r = g = b = uint8_t(i); }
        // Each entry is blue, green, red, then a zero byte, the byte order of a DIB colour table.
        p.push_back(b); p.push_back(g); p.push_back(r); p.push_back(0);
    }
    return p;
}

// Pixel rows bottom-up, each padded to four bytes.
std::vector<uint8_t> dibPixels(const raster &r, int bits)
{
    std::vector<uint8_t> out;
    // Each row is rounded up to a whole number of 32-bit words. At 8 bits a 150-pixel strip needs
    // 150 bytes, padded to 152. At 4 bits an 18-pixel icon needs 72 bits (9 bytes), padded to 12.
    int rowBytes = ((r.w * bits + 31) / 32) * 4;
    // Rows are written from the last to the first, because a DIB with a positive height in its
    // header is stored bottom-up.
    for (int y = r.h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(rowBytes), 0);
        for (int x = 0; x < r.w; ++x) {
            uint8_t c = r.px[size_t(y) * size_t(r.w) + size_t(x)];
            // At 8 bits each pixel is one byte. Otherwise pixels are packed two to a byte, with
            // even x in the high nibble and odd x in the low one. Every caller passes 4 or 8. At 4
            // bits, c & 15 keeps only the low nibble, so index 16 would turn into 0.
            if (bits == 8) row[size_t(x)] = c;
            else row[size_t(x / 2)] |= uint8_t((c & 15) << ((x % 2) ? 0 : 4));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Writes the 40-byte DIB information header: size, width, height, one plane, bit count, no
// compression, pixel byte count, 3780 pixels per metre (about 96 dpi) on both axes, colours used,
// and a zero count of important colours.
void infoHeader(std::vector<uint8_t> &b, int w, int h, int bits, size_t imageBytes)
{
    put32(b, 40); put32(b, uint32_t(w)); put32(b, uint32_t(h)); put16(b, 1); put16(b, unsigned(bits));
    put32(b, 0); put32(b, uint32_t(imageBytes)); put32(b, 3780); put32(b, 3780);
    // The colours-used field claims the full 1 << bits entries, which matches what palette()
    // writes. Both the BMP pixel offset and the ICO body sizes depend on the two agreeing.
    put32(b, uint32_t(1 << bits)); put32(b, 0);
}

// A 14-byte file header ("BM", total size, two zero reserved fields, pixel offset) followed by the
// information header, palette and pixels. For a 25-pixel button strip (150 by 22 at 8 bits):
// palette 1024 bytes, pixels 152 × 22 = 3344, offset 1078, file size 4422.
std::vector<uint8_t> encodeBmp(const raster &r, int bits)
{
    std::vector<uint8_t> pal = palette(bits), pix = dibPixels(r, bits), b;
    // The pixels start right after the 14-byte file header, the 40-byte information header and the
    // palette, whose size follows from the bit depth.
    uint32_t offset = 14 + 40 + uint32_t(pal.size());
    b.push_back('B'); b.push_back('M');
    put32(b, offset + uint32_t(pix.size())); put32(b, 0); put32(b, offset);
    infoHeader(b, r.w, r.h, bits, pix.size());
    b.insert(b.end(), pal.begin(), pal.end());
    b.insert(b.end(), pix.begin(), pix.end());
    return b;
}

// An ICO file of square images, each with its colour depth; no transparency.
std::vector<uint8_t> encodeIco(const std::vector<std::pair<raster, int>> &images)
{
    // Each image becomes a DIB without a file header: information header, palette, colour pixels,
    // then a 1-bit mask. The bodies are built first because the directory in front of them needs
    // their sizes.
    std::vector<std::vector<uint8_t>> bodies;
    for (const auto &im : images) {
        const raster &r = im.first;
        int bits = im.second;
        std::vector<uint8_t> pal = palette(bits), pix = dibPixels(r, bits), body;
        // The mask has one bit per pixel, with rows padded to four bytes. A 32-pixel row takes 4
        // bytes, so a 32 by 32 image adds 128 bytes.
        int maskRow = ((r.w + 31) / 32) * 4;
        // The header height is doubled because an icon image counts the colour rows and the mask
        // rows together. The byte count includes the mask.
        infoHeader(body, r.w, r.h * 2, bits, pix.size() + size_t(maskRow * r.h));
        body.insert(body.end(), pal.begin(), pal.end());
        body.insert(body.end(), pix.begin(), pix.end());
        // An all-zero mask marks every pixel as opaque, so the colour picture shows in full.
        body.insert(body.end(), size_t(maskRow * r.h), 0);
        bodies.push_back(body);
    }
    std::vector<uint8_t> b;
    // The directory header: a reserved zero, type 1 for an icon, and the number of images.
    put16(b, 0); put16(b, 1); put16(b, unsigned(images.size()));
    // The first body follows the 6-byte header and one 16-byte entry per image. With the two
    // images used here, the bodies start at 38. A 32 by 32 body takes 744 bytes at 4 bits and 2216
    // at 8 bits, so the second starts at 782.
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const raster &r = images[i].first;
        int bits = images[i].second;
        b.push_back(uint8_t(r.w)); b.push_back(uint8_t(r.h));
        // The colour count is 16 for a 4-bit image and 0 at 8 bits or more, the value the format
        // uses for 256 or more colours.
        b.push_back(bits >= 8 ? 0 : uint8_t(1 << bits)); b.push_back(0);
        put16(b, 1); put16(b, unsigned(bits));
        // The body size and offset must add up exactly, since each offset is the previous one plus
        // the previous body's size.
        put32(b, uint32_t(bodies[i].size())); put32(b, offset);
        offset += uint32_t(bodies[i].size());
    }
    for (const auto &body : bodies) b.insert(b.end(), body.begin(), body.end());
    return b;
}

// ---- toolbar pictures -----------------------------------------------------------

// One 25 x 22 (or 30 x 22) button face with its picture.
raster buttonFace(int w, int glyph, int state)
{
    // Draws one toolbar button face. The state runs from 0 to 5, in the order buttonStrip lays
    // out. States 1 and 3 draw pressed, and state 2 draws the picture greyed.
    raster r(w, 22, SILVER);
    bool down = state == 1 || state == 3;
    // A pressed face swaps the light and shadow colours, so the bevel looks sunken rather than
    // raised.
    uint8_t hi = down ? GRAY : WHITE, lo = down ? WHITE : GRAY;
    // The outer light edge is on top and left and the black edge on bottom and right. The inner
    // shadow runs one pixel inside the black edge.
    r.line(0, 0, w - 1, 0, hi); r.line(0, 0, 0, 21, hi);
    r.line(0, 21, w - 1, 21, BLACK); r.line(w - 1, 0, w - 1, 21, BLACK);
    r.line(1, 20, w - 2, 20, lo); r.line(w - 2, 1, w - 2, 20, lo);
    // A pressed button shifts its picture one pixel right and down, so it seems to move with the
    // bevel.
    int o = down ? 1 : 0;
    // The picture's centre: x 12 on a 25-pixel face, 15 on a 30-pixel one, and y 11. Every glyph
    // below is drawn around this point.
    int cx = w / 2 + o, cy = 11 + o;
    uint8_t ink = state == 2 ? GRAY : BLACK;
    // In the disabled state every colour passed through col becomes grey. Fills given WHITE or
    // SILVER directly, such as the printer's paper or the disk label, keep their colour. Outlines
    // use ink.
    auto col = [&](uint8_t c) { return state == 2 ? uint8_t(GRAY) : c; };
    // The glyph numbers are the same as the command ids in the menus and hint strings, such as 102
    // for print and 410 for open.
    switch (glyph) {
    case 100: // grid lines
        for (int i = -6; i <= 6; i += 4) { r.line(cx + i, cy - 7, cx + i, cy + 7, col(NAVY)); r.line(cx - 7, cy + i, cx + 7, cy + i, col(NAVY)); }
        break;
    case 102: // printer
        r.fill(cx - 8, cy - 2, cx + 9, cy + 5, col(GRAY)); r.frame(cx - 8, cy - 2, cx + 9, cy + 5, ink);
        r.fill(cx - 5, cy - 8, cx + 6, cy - 1, WHITE); r.frame(cx - 5, cy - 8, cx + 6, cy - 1, ink);
        r.fill(cx - 5, cy + 3, cx + 6, cy + 8, WHITE); r.frame(cx - 5, cy + 3, cx + 6, cy + 8, ink);
        break;
    case 103: // mouse
        // A white ellipse filled first, then its ring drawn over it in ink. A horizontal line and
        // a short vertical one split off the buttons, and a slanted line forms the cord.
        r.ellipse(cx + 0.5, cy + 1.5, 6, 8, col(WHITE)); r.ellipse(cx + 0.5, cy + 1.5, 6, 8, ink, false);
        r.line(cx - 5, cy - 1, cx + 6, cy - 1, ink); r.line(cx, cy - 7, cx, cy - 1, ink);
        r.line(cx, cy - 8, cx + 3, cy - 10, ink);
        break;
    case 104: // question mark
        r.ellipse(cx + 0.5, cy - 3.5, 5, 4.5, ink, false);
        // Blanks a small patch at the lower left of the ring with the face colour, leaving a hook
        // shape. The stem and dot are then drawn below it.
        r.fill(cx - 5, cy - 3, cx - 2, cy, SILVER);
        r.fill(cx, cy, cx + 2, cy + 3, ink); r.fill(cx, cy + 5, cx + 2, cy + 7, ink);
        break;
    case 105: // map: land and a river
        r.fill(cx - 8, cy - 7, cx + 9, cy + 8, col(OLIVE)); r.frame(cx - 8, cy - 7, cx + 9, cy + 8, ink);
        for (int x = -7; x <= 7; ++x) {
            // The river follows y = round(3 sin(0.6 x)) for x from -7 to 7 and is two pixels
            // thick. For x = 3, sin(1.8) is about 0.97, so the river sits at cy + 3.
            int y = int(std::lround(3.0 * std::sin(x * 0.6)));
            r.set(cx + x, cy + y, col(BLUE)); r.set(cx + x, cy + y + 1, col(BLUE));
        }
        break;
    case 106: // arrow pointer
        r.triangle(cx - 5, cy - 8, cx - 5, cy + 6, cx + 5, cy + 2, col(WHITE));
        r.line(cx - 5, cy - 8, cx - 5, cy + 6, ink); r.line(cx - 5, cy - 8, cx + 5, cy + 2, ink);
        break;
    case 410: // open folder
        r.fill(cx - 8, cy - 5, cx + 8, cy + 7, col(YELLOW)); r.frame(cx - 8, cy - 5, cx + 8, cy + 7, ink);
        r.fill(cx - 8, cy - 7, cx - 2, cy - 4, col(YELLOW)); r.frame(cx - 8, cy - 7, cx - 2, cy - 4, ink);
        break;
    case 411: // disk
        r.fill(cx - 8, cy - 8, cx + 9, cy + 9, col(NAVY));
        r.fill(cx - 5, cy - 8, cx + 6, cy - 2, WHITE); r.fill(cx - 4, cy + 3, cx + 5, cy + 9, SILVER);
        break;
    case 528: r.triangle(cx - 5, cy - 8, cx - 5, cy + 8, cx + 7, cy, col(GREEN)); break; // run
    case 538: r.fill(cx - 6, cy - 6, cx + 7, cy + 7, col(RED)); r.frame(cx - 6, cy - 6, cx + 7, cy + 7, ink); break; // stop
    case 111: // fixed scale: two bars clamped
        r.fill(cx - 7, cy - 7, cx + 8, cy - 5, ink); r.fill(cx - 7, cy + 6, cx + 8, cy + 8, ink);
        r.line(cx, cy - 5, cx, cy + 5, col(BLUE));
        break;
    case 112: r.triangle(cx - 7, cy + 5, cx + 7, cy + 5, cx, cy - 7, col(NAVY)); break; // double the range
    case 113: r.triangle(cx - 7, cy - 5, cx + 7, cy - 5, cx, cy + 7, col(NAVY)); break; // halve the range
    case 114: // rounded limits: ticks on an axis
        // Ticks at -10, -5, 0, 5 and 10 along the bottom axis. Glyph 114 is the only one drawn on
        // a 30-pixel slot.
        r.line(cx - 10, cy + 6, cx + 10, cy + 6, ink);
        for (int i = -10; i <= 10; i += 5) r.line(cx + i, cy + 3, cx + i, cy + 6, ink);
        r.line(cx - 10, cy - 6, cx + 10, cy - 6, col(BLUE));
        break;
    case 115: r.line(cx - 8, cy + 6, cx + 8, cy - 6, col(RED)); break; // drawing method 1: lines
    case 116: // method 2: steps
        r.line(cx - 8, cy + 6, cx - 3, cy + 6, col(RED)); r.line(cx - 3, cy + 6, cx - 3, cy, col(RED));
        r.line(cx - 3, cy, cx + 3, cy, col(RED)); r.line(cx + 3, cy, cx + 3, cy - 6, col(RED));
        r.line(cx + 3, cy - 6, cx + 8, cy - 6, col(RED));
        break;
    case 117: // method 3: bars
        r.fill(cx - 8, cy + 1, cx - 4, cy + 8, col(RED)); r.fill(cx - 2, cy - 3, cx + 2, cy + 8, col(RED));
        r.fill(cx + 4, cy - 7, cx + 8, cy + 8, col(RED));
        break;
    case 118: // method 4: points
        // Five 2 by 2 dots at cx + i, cy - i/2 for i from -8 to 8. The dot at the left sits 4 rows
        // below the centre and the one at the right 4 rows above.
        for (int i = -8; i <= 8; i += 4) r.fill(cx + i - 1, cy - i / 2 - 1, cx + i + 1, cy - i / 2 + 1, col(RED));
        break;
    case 119: // group scale: three equal bars
        // Bars at -6, 0 and 6, each 3 pixels wide and 13 tall.
        for (int i = -6; i <= 6; i += 6) r.fill(cx + i - 1, cy - 6, cx + i + 2, cy + 7, col(TEAL));
        break;
    case 703: // follow the map: target
        r.ellipse(cx + 0.5, cy + 0.5, 7, 7, col(RED), false);
        r.line(cx - 9, cy, cx + 9, cy, ink); r.line(cx, cy - 9, cx, cy + 9, ink);
        break;
    // An unknown glyph number leaves the bare bevelled face.
    default: break;
    }
    return r;
}

// A strip of six button states: up, down, disabled, down and focused, up and
// focused, up again (the toolbar uses the first ones).
raster buttonStrip(int slot, int glyph)
{
    // Six faces side by side, each slot pixels wide. A 25-pixel slot gives a 150 by 22 strip.
    raster r(slot * 6, 22, SILVER);
    for (int s = 0; s < 6; ++s) {
        raster face = buttonFace(slot, glyph, s);
        // States 3 to 5 add a grey inner frame from (2, 2) to (slot - 3, 19) as a focus mark. It
        // is drawn on the face before pasting.
        if (s >= 3) face.frame(2, 2, slot - 2, 20, GRAY);
        // Face s goes to x = s × slot. Since each face is exactly one slot wide, blit covers the
        // strip without overlap.
        r.blit(face, s * slot, 0);
    }
    return r;
}

// ---- map icons ----------------------------------------------------------------

// Release site: a flag on a pole; with releases a filled green fish beside it.
raster releaseIcon(int w, int h, bool withRelease)
{
    // All coordinates are fractions of w and h, so the small and large icons are the same picture
    // drawn at different sizes.
    raster r(w, h, WHITE);
    if (withRelease) {
        r.ellipse(w * 0.45, h * 0.5, w * 0.33, h * 0.3, GREEN);
        r.triangle(w * 0.72, h * 0.5, w * 0.98, h * 0.15, w * 0.98, h * 0.85, GREEN);
        // The eye's radius is held to at least one pixel. At 21 by 13, w × 0.04 is only 0.84, so
        // without the limit the eye could fall between pixel centres and vanish.
        r.ellipse(w * 0.25, h * 0.42, std::max(1.0, w * 0.04), std::max(1.0, h * 0.07), BLACK);
    } else {
        r.triangle(w * 0.08, h * 0.5, w * 0.92, h * 0.1, w * 0.92, h * 0.9, LIME);
        // The outline uses truncated integer corners, mirrored on the right as w - 1 - int(0.08
        // w). For 18 by 10, this gives x from 1 to 16 and rows 1, 5 and 8.
        int x0 = int(w * 0.08);
        r.line(x0, int(h * 0.5), w - 1 - int(w * 0.08), int(h * 0.1), BLACK);
        r.line(x0, int(h * 0.5), w - 1 - int(w * 0.08), h - 1 - int(h * 0.1), BLACK);
        r.line(w - 1 - int(w * 0.08), int(h * 0.1), w - 1 - int(w * 0.08), h - 1 - int(h * 0.1), BLACK);
    }
    return r;
}

// Dam: a grey wall across blue water; with transport a red barge arrow.
raster damIcon(int w, int h, bool transport)
{
    raster r(w, h, WHITE);
    // The wall is a quarter of the width but at least 2 pixels: 3 for width 13, 13 for width 52.
    // It is centred by the (w - wall) / 2 offset.
    int wall = std::max(2, w / 4);
    r.fill(0, 0, w, h, AQUA);
    r.fill((w - wall) / 2, 0, (w - wall) / 2 + wall, h, GRAY);
    r.frame((w - wall) / 2, 0, (w - wall) / 2 + wall, h, BLACK);
    if (transport) {
        int y = h / 2;
        // The barge bar reaches at least one row above and below the middle row. For height 12, it
        // covers rows 5 to 7.
        r.fill(w / 8, y - std::max(1, h / 8), w - w / 8, y + std::max(1, h / 8) + 1, RED);
        r.triangle(w - w / 8.0, y - h * 0.3, w - w / 8.0, y + h * 0.3 + 1, w - 0.5, y + 0.5, RED);
    }
    // The black border is drawn last so it covers the ends of the wall and barge at the edges.
    r.frame(0, 0, w, h, BLACK);
    return r;
}

// ---- icon -----------------------------------------------------------------------

raster iconImage(bool full)
{
    // The window icon: a 32 by 32 navy square.
    raster r(32, 32, NAVY);
    // Diagonal stripes in the lower twelve rows, three pixels wide and repeating every nine. In
    // row 20, columns 7 to 9 and 16 to 18 are blue.
    for (int y = 20; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (((x + y) / 3) % 3 == 0) r.set(x, y, BLUE);
    // Index 16 exists only in the 8-bit palette. The 4-bit image must use RED, since dibPixels
    // keeps only the low nibble and 16 would become black.
    uint8_t body = full ? uint8_t(SALMON) : uint8_t(RED);
    r.ellipse(14, 14, 10, 6, body);
    r.triangle(22, 14, 30, 7, 30, 21, body);
    r.ellipse(9, 12.5, 1.5, 1.5, BLACK);
    r.line(5, 18, 15, 18, WHITE);
    return r;
}

// ---- blob table -------------------------------------------------------------------

struct blobStore {
    // The encoded BMP bytes by bitmap id. The vectors are filled only in the constructor and never
    // changed afterwards.
    std::map<int, std::vector<uint8_t>> bitmaps;
    std::vector<uint8_t> icon;
    // Each blob points into the matching vector in bitmaps. The pointers stay valid only because
    // neither map changes after construction and std::map keeps its elements in place.
    std::map<int, kitBlob> bitmapBlobs;
    kitBlob iconBlob{};
    blobStore()
    {
        // Each of these glyphs becomes a six-state strip with 25-pixel slots, at 8 bits.
        const int buttons[] = {100, 102, 103, 104, 105, 106, 111, 112, 113, 115, 116, 117, 118, 119, 410, 411, 528, 538, 703};
        for (int id : buttons) bitmaps[id] = encodeBmp(buttonStrip(25, id), 8);
        bitmaps[114] = encodeBmp(buttonStrip(30, 114), 8);
        // 107: a banner in the program's colours, not loaded by any window.
        raster banner(240, 30, NAVY);
        // The wave top lies at 15 + round(6 sin(x / 12)), between rows 9 and 21. Everything below
        // it down to row 29 is blue.
        for (int x = 0; x < 240; ++x) {
            int y = 15 + int(std::lround(6.0 * std::sin(x / 12.0)));
            banner.fill(x, y, x + 1, 30, BLUE);
        }
        // The 32-pixel icon is pasted at y -1 on a 30-row banner, so its first and last rows are
        // clipped away.
        banner.blit(iconImage(true), 4, -1);
        bitmaps[107] = encodeBmp(banner, 8);
        // 108: the corner mark of unapplied changes.
        raster mark(10, 10, RED);
        // A 10 by 10 red square with a maroon border, encoded at 8 bits like the toolbar strips.
        mark.frame(0, 0, 10, 10, MAROON);
        bitmaps[108] = encodeBmp(mark, 8);
        // Map icons come in small and large pairs at 4 bits: 8000 and 8002 release sites, 8001 and
        // 8003 dams, 8004 and 8005 dams with transport, 8006 and 8007 sites with releases.
        bitmaps[8000] = encodeBmp(releaseIcon(18, 10, false), 4);
        bitmaps[8002] = encodeBmp(releaseIcon(72, 34, false), 4);
        bitmaps[8001] = encodeBmp(damIcon(13, 8, false), 4);
        bitmaps[8003] = encodeBmp(damIcon(52, 33, false), 4);
        bitmaps[8004] = encodeBmp(damIcon(17, 12, true), 4);
        bitmaps[8005] = encodeBmp(damIcon(68, 49, true), 4);
        bitmaps[8006] = encodeBmp(releaseIcon(21, 13, true), 4);
        bitmaps[8007] = encodeBmp(releaseIcon(80, 42, true), 4);
        // Built only after every bitmap is encoded, so each blob's pointer and size describe the
        // final bytes.
        for (auto &b : bitmaps) bitmapBlobs[b.first] = kitBlob{b.second.data(), b.second.size()};
        // Two images in one icon: a 4-bit one with a red fish and an 8-bit one with a salmon fish.
        // The icon vector must be assigned before iconBlob takes its data pointer.
        icon = encodeIco({{iconImage(false), 4}, {iconImage(true), 8}});
        iconBlob = kitBlob{icon.data(), icon.size()};
    }
};

// The store is built on the first call, so encoding happens only when a bitmap or the icon is
// first looked up, or bitmap ids are listed. Menus, layouts, strings and user data never trigger
// it.
const blobStore &blobs()
{
    static const blobStore store; // built once, thread-safe
    return store;
}

// Nine bytes: seven letters and two zero bytes. sizeof counts all nine, so the blob's size
// includes both zeros.
const unsigned char userData301[9] = {'T', 'e', 's', 't', 'i', 'n', 'g', 0, 0};
const kitBlob userBlob301{userData301, sizeof userData301};

} // namespace

// The kind decides what the returned pointer points to: a kitBlob for bitmaps, the icon and user
// data, the first kitMenuItem for menus, a kitDialogLayout for dialogs, and the text for strings.
// An unknown id or kind gives nullptr. Tables are searched from the front, so the first match
// wins.
const void *zAppFindResource(int id, int kind)
{
    switch (kind) {
    case RES_BITMAP: {
        const auto &b = blobs().bitmapBlobs;
        auto it = b.find(id);
        // Points at an element of the static map, which stays in place for the rest of the
        // program.
        return it == b.end() ? nullptr : &it->second;
    }
    case RES_ICON:
        // 818 is the only icon id. Any other id gives nullptr.
        return id == 818 ? &blobs().iconBlob : nullptr;
    case RES_MENU:
        for (const auto &m : menus)
            if (m.id == id) return m.items;
        return nullptr;
    case RES_DIALOG:
        // Returns the address of the table entry itself, not a copy. The control array it points
        // to is static as well.
        for (const auto &l : layouts)
            if (l.id == id) return &l;
        return nullptr;
    case RES_STRING:
        for (const auto &s : strings)
            if (s.id == id) return s.text;
        return nullptr;
    case RES_USERDATA:
        // Only id 301 has user data, the nine-byte block above.
        return id == 301 ? &userBlob301 : nullptr;
    default:
        return nullptr;
    }
}

// Lists the ids of one kind in the same tables zAppFindResource searches. Every id listed can
// therefore be looked up, and an unknown kind gives an empty list.
std::vector<int> resourceIds(int kind)
{
    std::vector<int> ids;
    switch (kind) {
    // std::map gives the bitmap ids in ascending order: 30 in all, from 100 up to 8007. Listing
    // them builds the blob store if no lookup has done so yet.
    case RES_BITMAP: for (const auto &b : blobs().bitmapBlobs) ids.push_back(b.first); break;
    case RES_ICON: ids.push_back(818); break;
    case RES_MENU: for (const auto &m : menus) ids.push_back(m.id); break;
    // The dialog ids come in table order, so the 10-point and 8-point forms of a dialog appear
    // next to each other.
    case RES_DIALOG: for (const auto &l : layouts) ids.push_back(l.id); break;
    case RES_STRING: for (const auto &s : strings) ids.push_back(s.id); break;
    case RES_USERDATA: ids.push_back(301); break;
    default: break;
    }
    return ids;
}
