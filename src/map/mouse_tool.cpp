// The mouse tool: its twelve choice lists with their request ids and the
// defaults, and the requests made for map clicks.
#include "map/mouse_tool.h"

#include "app/q1main.h"
#include "app/window_openers.h"
#include "dialogs/dialog_base.h"
#include "kit/app.h"
#include "map/model/map_model.h"

// Null until instance() first makes the tool, and again after it is destroyed.
ZasMouseTool *ZasMouseTool::instance_ = nullptr;

namespace {

// requestId is what the opener receives; 0 marks "No Operation", which dialogBuildRequest skips.
struct choice {
    const char *label;
    int requestId;
};

// The array order is the order of the combo box entries, and defaults index into it: dam defaults
// {13, 1, 2} choose "Passage Histogram" (4400) for left, "Flow Rate" (4001) for middle and "Spill
// Rate" (4000) for right.
const choice damChoices[] = {
    {"No Operation", 0},           {"Flow Rate", 4001},           {"Spill Rate", 4000},
    {"TDG Saturation > 100%", 4003}, {"Water Temperature", 4008},   {"Basin Volume", 4007},
    {"Spill Equation", 4300},      {"Delay Equation", 4304},      {"Day TDG Sat Equation", 4301},
    {"Night TDG Sat Equation", 4305}, {"Backup TDG Sat Equation", 4306}, {"FGE Equation", 4302},
    {"Transport Mortality Equation", 4303}, {"Passage Histogram", 4400}, {"Bypass Histogram", 4402},
    {"Transport Histogram", 4404}, {"Spillway Histogram", 4403},  {"Turbine Histogram", 4405},
};
const choice releaseChoices[] = {{"No Operation", 0}, {"Release Tool", 4500}};
const choice reachChoices[] = {
    {"No Operation", 0}, {"Flow Rate", 4107}, {"Water Temperature", 4104}, {"TDG Saturation > 100%", 4106},
    {"Velocity", 4102},  {"Elevation Change", 4100}, {"Loss", 4103},     {"Passage Histogram", 4401},
    {"Gas Distribution", 4108},
};
const choice headwaterChoices[] = {{"No Operation", 0}, {"Headwater Flow", 4200}, {"Headwater Temperature", 4202}};

struct categoryChoices {
    const choice *begin;
    const choice *end;
};
// Rows are in typeCategory order, so choices[c] feeds the lists of category c.
const categoryChoices choices[4] = {
    {std::begin(damChoices), std::end(damChoices)},
    {std::begin(releaseChoices), std::end(releaseChoices)},
    {std::begin(reachChoices), std::end(reachChoices)},
    {std::begin(headwaterChoices), std::end(headwaterChoices)},
};

// Control id (= entry) of each list, [category][button].
const int entryIds[4][3] = {{2300, 2340, 2366}, {2310, 2350, 2367}, {2320, 2360, 2368}, {2330, 2365, 2369}};

// Positions chosen when the tool is made, [category][button].
const int defaults[4][3] = {{13, 1, 2}, {0, 0, 1}, {7, 3, 2}, {0, 1, 2}};

// A linear search over the 12 ids; the row gives the category and the column the button.
bool findEntry(int entry, int *category, int *button)
{
    for (int c = 0; c < 4; ++c)
        for (int b = 0; b < 3; ++b)
            if (entryIds[c][b] == entry) {
                *category = c;
                *button = b;
                return true;
            }
    return false;
}

} // namespace

// parent is used only by the first call; later calls return the existing tool and ignore it.
ZasMouseTool *ZasMouseTool::instance(zWindow *parent)
{
    if (!instance_) {
        // The main window's large-screen flag is used when it exists; otherwise the application's
        // own test decides.
        int large = appWin ? appWin->largeScreen_ : (zApp::largeScreen() ? 1 : 0);
        instance_ = new ZasMouseTool(parent, zResId(large ? 810 : 838));
    }
    return instance_;
}

// dynamic_cast leaves a slot null when the control is missing or is not a combo box; every later
// use checks for null.
ZasMouseTool::ZasMouseTool(zWindow *parent, const zResId &layout) : zDialogFrame(nullptr, layout), parent_(parent)
{
    for (int c = 0; c < 4; ++c)
        for (int b = 0; b < 3; ++b)
            combos_[c][b] = dynamic_cast<zComboBoxBase *>(control(entryIds[c][b]));
    initializeComboBoxes();
    setIcon(818);
}

// Clearing instance_ lets the next instance() call make a new tool.
ZasMouseTool::~ZasMouseTool()
{
    if (instance_ == this)
        instance_ = nullptr;
}

// The lists are filled first, then set to 0, then to their defaults; each pass covers all 12
// lists.
void ZasMouseTool::initializeComboBoxes()
{
    for (int c = 0; c < 4; ++c)
        for (int b = 0; b < 3; ++b)
            for (const choice *ch = choices[c].begin; ch != choices[c].end; ++ch)
                addEntry(ch->label, ch->requestId, mouseButton(b), typeCategory(c));
    for (int c = 0; c < 4; ++c)
        for (int b = 0; b < 3; ++b)
            if (combos_[c][b])
                combos_[c][b]->selection(0);
    for (int c = 0; c < 4; ++c)
        for (int b = 0; b < 3; ++b)
            if (combos_[c][b])
                combos_[c][b]->selection(defaults[c][b]);
}

void ZasMouseTool::addEntry(const char *label, int requestId, mouseButton button, typeCategory category)
{
    // The request id is recorded even when the combo box is missing, so ids[i] always belongs to
    // entry i.
    if (zComboBoxBase *box = combos_[category][button])
        box->add(label);
    requestIds_[category][button].push_back(requestId);
}

int ZasMouseTool::requestIdFor(int entry) const
{
    int c = 0, b = 0;
    if (!findEntry(entry, &c, &b) || !combos_[c][b])
        return -1;
    // A selection outside the recorded ids, such as -1 for none, gives -1.
    int sel = combos_[c][b]->selection();
    const std::vector<int> &ids = requestIds_[c][b];
    return sel >= 0 && sel < int(ids.size()) ? ids[size_t(sel)] : -1;
}

void ZasMouseTool::dialogBuildRequest(const int entry, mapObject *icon, mapObject *geography)
{
    int c = 0, b = 0;
    // Entries that are not one of the 12 list ids open nothing.
    if (!findEntry(entry, &c, &b))
        return; // clicks on empty map and unknown entries
    // The object opened is always the one passed second: the release site
    // for release-site entries, the dam or line for the others.
    mapObject *second = c == RELEASE_SITE ? icon : geography;
    int requestId = requestIdFor(entry);
    // Both -1 (no valid choice) and 0 ("No Operation") stop here.
    if (!second || requestId <= 0)
        return;
    // The object is named to the opener by its label only.
    if (windowOpeners().request)
        windowOpeners().request(requestId, second->label());
    else
        showNotAvailable();
}

int ZasMouseTool::command(zCommandEvt *e)
{
    // Command 709 hides the tool and reports it handled; 711 shows help topic 82 and, like any
    // other command, returns 0.
    switch (e->cmd()) {
    case 709:
        hide();
        return 1;
    case 711:
        zatHelp(82);
        return 0;
    default:
        return 0;
    }
}

// Closing from the window manager only hides the tool.
int ZasMouseTool::kill() { return 1; }
