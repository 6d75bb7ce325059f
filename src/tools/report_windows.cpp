// Report windows over the report back end's category tables.
#include "tools/report_windows.h"

#include "app/data_control.h"
#include "app/q1main.h"
#include "app/ut_utilities.h"
#include "dialogs/dialog_base.h"
#include "dialogs/text_out.h"
#include "engine/log.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "kit/frame_size.h"
#include "modes/alt_reports.h"
#include "modes/report_frame.h"
#include "modes/report_vars.h"
#include "tools/monte_carlo_windows.h"

#include <algorithm>
#include <cstdio>

namespace {

enum {
    CB_LINE = 770, CB_CATEGORY = 771, B_VIEW = 728, B_VIEW_ALL = 729, B_CLEAR = 712, B_CLEAR_ALL = 713,
    B_DONE = 709, B_HELP = 711, T_FIRST = 630, L_FIRST = ZatDataReportTool::L_FIRST_LIST
};

const char *const lineLengths[] = {"80", "104", "140", "1024"};

// The rows a list shows and which of them are chosen.
void rowsOf(const zListBox *list, std::vector<std::string> &rows, std::vector<unsigned char> &chosen)
{
    rows.clear();
    chosen.clear();
    for (int i = 0; i < list->count(); ++i) {
        rows.push_back(list->item(i));
        chosen.push_back(list->selected(i) ? 1 : 0);
    }
}

// The global events after which the model's items may have changed: an
// Apply of a tool or a data control, a data file read, a run's end.
utImplicit0 *const modelEvents[] = {&GEUpdateAllDataTokens_, &GEPurgeAllIDCs_, &GERunStatusChanged_};

} // namespace

ZasInputReportTool *ZasInputReportTool::instance_ = nullptr;
ZasMonteReportTool *ZasMonteReportTool::instance_ = nullptr;

ZatDataReportTool::ZatDataReportTool(zWindow *parent, report_info *info, int keepSelections, const char *caption,
                                     int helpPage)
    : zDialogFrame(parent, zResId(monteLargeLayout() ? 830 : 843)), helpPage_(helpPage),
      keepSelections_(keepSelections), info_(info)
{
    busy_ = true;
    this->caption(caption);
    if (auto *line = ctl<zComboBoxBase>(CB_LINE)) {
        for (const char *l : lineLengths)
            line->add(l);
        line->selection(0);
    }
    nCategories_ = 0;
    auto *cat = ctl<zComboBoxBase>(CB_CATEGORY);
    for (report_choice *c = info_ ? info_->choices : nullptr; c && c->name; ++c, ++nCategories_)
        if (cat)
            cat->add(c->name);
    if (cat)
        cat->selection(nCategories_ > 0 ? 0 : -1);
    if (nCategories_ <= 1) {
        for (int id : {CB_CATEGORY, B_VIEW_ALL, B_CLEAR_ALL})
            if (zWindow *w = control(id))
                w->disable();
    }
    auto layoutOf = [this](int id) {
        zWindow *w = control(id);
        return w ? w->geometry() : zRect();
    };
    for (int k = 0; k < 4; ++k) {
        layoutTitle_[k] = layoutOf(T_FIRST + k);
        layoutList_[k] = layoutOf(L_FIRST + k);
    }
    layoutClearAll_ = layoutOf(B_CLEAR_ALL);
    layoutDone_ = layoutOf(B_DONE);
    layoutHelp_ = layoutOf(B_HELP);
    layoutCategory_ = layoutOf(CB_CATEGORY);
    current_ = 0;
    for (int id : controlIds())
        if (auto *c = dynamic_cast<zControl *>(control(id)))
            c->setNotify([this, id](zControl *, int code) { onControl(id, code); });
    busy_ = false;
    updateDialog();
    for (utImplicit0 *e : modelEvents)
        e->attach(new utMaplet0(&ZatDataReportTool::_cbModelChanged, this));
    setIcon(818);
    show();
    // Shown, the frame's decorations are known: the lists fit the screen
    // again with them.
    adjustSize(lastListId_);
}

ZatDataReportTool::~ZatDataReportTool()
{
    utMaplet0 key(&ZatDataReportTool::_cbModelChanged, this);
    for (utImplicit0 *e : modelEvents)
        e->detach(&key);
}

void ZatDataReportTool::_cbModelChanged(void *receiver)
{
    auto *w = static_cast<ZatDataReportTool *>(receiver);
    if (w->listsModelItems())
        w->followModel();
}

void ZatDataReportTool::followModel()
{
    // While a run is active the run thread owns the records: the lists
    // follow when the run's end is announced.
    if (busy_ || isRunning())
        return;
    updateDialog();
}

void ZatDataReportTool::onControl(int id, int code)
{
    switch (id) {
    case CB_CATEGORY: if (code == CN_SELCHANGE) cbCategory(); break;
    case B_VIEW: if (code == CN_CLICKED) view(false); break;
    case B_VIEW_ALL: if (code == CN_CLICKED) view(true); break;
    case B_CLEAR: if (code == CN_CLICKED) cbClear(); break;
    case B_CLEAR_ALL: if (code == CN_CLICKED) cbClearAll(); break;
    case B_DONE:
        if (code == CN_CLICKED) {
            if (deleteOnClose())
                destroy();
            else
                hide();
        }
        break;
    case B_HELP:
        if (code == CN_CLICKED) {
            zatHelp(helpPage_);
        }
        break;
    default:
        if (id >= L_FIRST && id < L_FIRST + 4 && code == CN_SELCHANGE)
            cbLbSel(id - L_FIRST);
        break;
    }
}

report_struct *ZatDataReportTool::structOfList(int list)
{
    if (!info_ || current_ < 0 || current_ >= nCategories_)
        return nullptr;
    report_choice &c = info_->choices[current_];
    report_list_fn fns[3] = {c.items, c.index, c.index2};
    int lists = 0;
    while (lists < 3 && fns[lists])
        ++lists;
    if (list < lists)
        return fns[list]();
    if (list == lists)
        return c.variables;
    return nullptr;
}

void ZatDataReportTool::updateDialog()
{
    if (busy_ || !info_ || current_ < 0 || current_ >= nCategories_)
        return;
    busy_ = true;
    report_choice &c = info_->choices[current_];
    if (!c.variables && c.varnames)
        c.variables = get_var_list(c.table, c.varnames);
    int lists = 0;
    for (report_list_fn f : {c.items, c.index, c.index2}) {
        if (!f)
            break;
        ++lists;
    }
    for (int k = 0; k < 4; ++k) {
        auto *list = ctl<zListBox>(L_FIRST + k);
        if (k <= lists) {
            if (list)
                list->enable();
            setReportStruct(structOfList(k), L_FIRST + k, T_FIRST + k);
        } else {
            if (list) {
                list->hide();
                list->clear();
            }
            // An unused title stays out of the way of the window's width.
            if (auto *t = ctl<zControl>(T_FIRST + k)) {
                t->text("");
                t->hide();
            }
        }
    }
    adjustSize(L_FIRST + lists);
    busy_ = false;
}

void ZatDataReportTool::setReportStruct(report_struct *rs, int listId, int titleId)
{
    auto *list = ctl<zListBox>(listId);
    auto *title = ctl<zControl>(titleId);
    if (!list)
        return;
    std::vector<std::string> rows;
    std::vector<unsigned char> chosen;
    rowsOf(list, rows, chosen);
    if (keepSelections_ && rs) {
        // The rows chosen here stay chosen in a list the back end made
        // anew, matched by name; a row whose item is gone chooses nothing.
        for (size_t r = 0; r < rows.size(); ++r)
            if (chosen[r])
                for (size_t j = 0; j < rs->names.size() && j < rs->selected.size(); ++j)
                    if (rs->names[j] == rows[r])
                        rs->selected[j] = 1;
    }
    if (title) {
        title->text(rs ? rs->title.c_str() : "");
        title->show();
    }
    auto flag = [rs](size_t j) { return j < rs->selected.size() && rs->selected[j] != 0; };
    if (rs && rows == rs->names) {
        // The same items: only the choices follow, and the list keeps its
        // place.
        for (size_t j = 0; j < rows.size(); ++j)
            list->select(static_cast<int>(j), flag(j));
    } else {
        list->clear();
        for (size_t j = 0; rs && j < rs->names.size(); ++j) {
            int at = list->add(rs->names[j].c_str());
            if (flag(j))
                list->select(at, true);
        }
    }
    list->show();
}

void ZatDataReportTool::getSelections(report_struct *rs, int list)
{
    auto *box = ctl<zListBox>(L_FIRST + list);
    if (!rs || !box)
        return;
    std::vector<std::string> rows;
    std::vector<unsigned char> chosen;
    rowsOf(box, rows, chosen);
    if (report_take_rows(rs, rows, chosen) == 1)
        return;
    // The rows no longer show the list's items (the model changed and no
    // window was told): the list is shown as it is now.
    busy_ = true;
    setReportStruct(rs, L_FIRST + list, T_FIRST + list);
    adjustSize(lastListId_);
    busy_ = false;
}

void ZatDataReportTool::cbLbSel(int list)
{
    if (busy_)
        return;
    getSelections(structOfList(list), list);
}

void ZatDataReportTool::cbCategory()
{
    auto *cat = ctl<zComboBoxBase>(CB_CATEGORY);
    if (busy_ || !cat)
        return;
    const int sel = cat->selection();
    if (sel >= 0 && sel != current_) {
        current_ = sel;
        updateDialog();
    }
}

void ZatDataReportTool::clearSettings(report_struct *rs)
{
    if (rs)
        std::fill(rs->selected.begin(), rs->selected.end(), 0);
}

void ZatDataReportTool::clearListSelections()
{
    for (int k = 0; k < 4; ++k)
        if (auto *list = ctl<zListBox>(L_FIRST + k))
            for (int i = 0; i < list->count(); ++i)
                list->select(i, false);
}

void ZatDataReportTool::clearSettingsType(int category)
{
    clearListSelections();
    if (!info_ || category < 0 || category >= nCategories_)
        return;
    report_choice &c = info_->choices[category];
    clearSettings(c.variables);
    for (report_list_fn f : {c.items, c.index, c.index2})
        if (f)
            clearSettings(f());
}

void ZatDataReportTool::cbClear()
{
    if (busy_)
        return;
    clearListSelections();
    clearSettingsType(current_);
}

void ZatDataReportTool::cbClearAll()
{
    if (busy_)
        return;
    clearListSelections();
    for (int c = 0; c < nCategories_; ++c)
        clearSettingsType(c);
}

void ZatDataReportTool::getLineLength()
{
    static const int lengths[] = {80, 104, 140, 1024};
    auto *line = ctl<zComboBoxBase>(CB_LINE);
    const int sel = line ? line->selection() : 0;
    g_report_line_length = sel >= 0 && sel < 4 ? lengths[sel] : 80;
}

void ZatDataReportTool::place(int id, const zRect &r)
{
    zWindow *w = control(id);
    if (w && !(w->geometry() == r))
        w->setSizer(new zFrameSizer(r.left, r.top, r.width(), r.height()));
}

void ZatDataReportTool::adjustSize(int listId)
{
    lastListId_ = listId;
    const int last = std::clamp(listId - L_FIRST, 0, 3);
    const int margin = layoutList_[0].left;
    const int gap = layoutList_[1].left - layoutList_[0].right;
    // Each list as wide as its longest name, never narrower than laid out.
    int want[4] = {}, least[4] = {};
    for (int k = 0; k <= last; ++k) {
        want[k] = std::max(layoutList_[k].width(), kitListFitWidth(control(L_FIRST + k)));
        least[k] = std::min(layoutList_[k].width(), 80);
    }
    const int buttonGap = layoutHelp_.left - layoutDone_.right;
    const int buttonsRight = layoutClearAll_.right + gap + layoutDone_.width() + buttonGap + layoutHelp_.width();
    zWindow *line = control(CB_LINE);
    const int fixedRight = std::max({buttonsRight, layoutCategory_.right, line ? line->geometry().right : 0});
    auto widthWith = [&](const int *w) {
        int right = margin;
        for (int k = 0; k <= last; ++k)
            right += w[k] + (k > 0 ? gap : 0);
        return std::max(right, fixedRight) + margin;
    };
    // On a small screen the lists give back what they took, then shrink
    // further down to their least width; a name cut then scrolls.
    const int room = kitMaxClientWidth(this);
    for (int excess = widthWith(want) - room; excess > 0;) {
        int widest = -1;
        for (int k = 0; k <= last; ++k)
            if (want[k] > least[k] && (widest < 0 || want[k] > want[widest]))
                widest = k;
        if (widest < 0)
            break;
        const int give = std::min({excess, want[widest] - least[widest], 8});
        want[widest] -= give;
        excess -= give;
    }
    int x = margin;
    for (int k = 0; k <= last; ++k) {
        place(T_FIRST + k, zRect(x, layoutTitle_[k].top, x + want[k], layoutTitle_[k].bottom));
        place(L_FIRST + k, zRect(x, layoutList_[k].top, x + want[k], layoutList_[k].bottom));
        x += want[k] + gap;
    }
    const int width = widthWith(want);
    const int helpLeft = width - margin - layoutHelp_.width();
    const int doneLeft = helpLeft - buttonGap - layoutDone_.width();
    place(B_HELP, zRect(helpLeft, layoutHelp_.top, helpLeft + layoutHelp_.width(), layoutHelp_.bottom));
    place(B_DONE, zRect(doneLeft, layoutDone_.top, doneLeft + layoutDone_.width(), layoutDone_.bottom));
    kitSetClientSizeAndMinimum(this, width, getClientRect().height());
}

ZatTextOutDialog *ZatDataReportTool::view(bool all)
{
    if (busy_ || !info_)
        return nullptr;
    // The report covers what the lists show: lists the model has left
    // behind are shown anew first, so that a chosen item that is gone is
    // neither reported nor shown as chosen.
    followSources();
    updateDialog();
    busy_ = true;
    getLineLength();
    const std::string path =
        all ? write_all_report_file(info_) : write_current_report_file(info_, &info_->choices[current_]);
    ZatTextOutDialog *out = nullptr;
    if (!path.empty()) {
        out = new ZatTextOutDialog(nullptr, new zFrameSizer(50, 50, 400, 300), 445, "Output Window", 0);
        out->setDeleteOnClose(true);
        out->addFile(path.c_str());
        // The dialog holds the text; a temporary file left behind is said.
        if (std::remove(path.c_str()) != 0)
            perror_msg(path.c_str());
    }
    busy_ = false;
    return out;
}

// ---- the two windows ------------------------------------------------------------------

ZasInputReportTool::ZasInputReportTool(zWindow *parent)
    : ZatDataReportTool(parent, &input_report_info, 0, "Input Report Tool", 78)
{
    instance_ = this;
}

ZasInputReportTool::~ZasInputReportTool()
{
    if (instance_ == this)
        instance_ = nullptr;
}

ZasInputReportTool *ZasInputReportTool::instance(zWindow *parent)
{
    if (!instance_) {
        auto *w = new ZasInputReportTool(parent);
        w->setDeleteOnClose(true);
    }
    return instance_;
}

namespace {

// The report of the alternatives' results, looked at anew: one listing of
// the working directory for the window's opening, whose lists take what
// it found (its faults said once).
report_info *listedMonteReport()
{
    list_monte_indices();
    return &monte_report_info;
}

} // namespace

ZasMonteReportTool::ZasMonteReportTool(zWindow *parent)
    : ZatDataReportTool(parent, listedMonteReport(), 1, "Monte Report Tool", 77)
{
    instance_ = this;
}

ZasMonteReportTool::~ZasMonteReportTool()
{
    if (instance_ == this)
        instance_ = nullptr;
}

ZasMonteReportTool *ZasMonteReportTool::instance(zWindow *parent)
{
    if (!instance_ && parent) {
        auto *w = new ZasMonteReportTool(parent);
        w->setDeleteOnClose(true);
    }
    return instance_;
}

void ZasMonteReportTool::altsUpdated()
{
    followSources();
    updateDialog();
}

void ZasMonteReportTool::followSources()
{
    // Alternatives whose results were written, replaced or removed since
    // the lists were made are taken in.
    list_monte_indices();
}
