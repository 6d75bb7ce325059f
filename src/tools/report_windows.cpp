// Report windows over the report back end's category tables.
#include "tools/report_windows.h"

#include "app/q1main.h"
#include "dialogs/dialog_base.h"
#include "dialogs/text_out.h"
#include "kit/app.h"
#include "kit/frame_size.h"
#include "modes/report_frame.h"
#include "modes/report_vars.h"
#include "tools/monte_carlo_windows.h"

#include <algorithm>
#include <cstdio>

namespace {

enum {
    CB_LINE = 770, CB_CATEGORY = 771, B_VIEW = 728, B_VIEW_ALL = 729, B_CLEAR = 712, B_CLEAR_ALL = 713,
    B_DONE = 709, B_HELP = 711, T_FIRST = 630, L_FIRST = 620
};

const char *const lineLengths[] = {"80", "104", "140", "1024"};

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
    current_ = 0;
    for (int id : controlIds())
        if (auto *c = dynamic_cast<zControl *>(control(id)))
            c->setNotify([this, id](zControl *, int code) { onControl(id, code); });
    busy_ = false;
    updateDialog();
    setIcon(818);
    show();
}

ZatDataReportTool::~ZatDataReportTool() = default;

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
            if (auto *t = ctl<zControl>(T_FIRST + k))
                t->text("");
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
    if (keepSelections_ && rs) {
        for (int i = 0; i < list->count(); ++i) {
            if (!list->selected(i))
                continue;
            const std::string name = list->item(i);
            for (int j = 0; j < rs->count && j < static_cast<int>(rs->names.size()); ++j)
                if (rs->names[static_cast<size_t>(j)] == name)
                    rs->selected[static_cast<size_t>(j)] = 1;
        }
    }
    list->clear();
    if (title)
        title->text("");
    if (rs) {
        if (title)
            title->text(rs->title.c_str());
        for (int j = 0; j < rs->count && j < static_cast<int>(rs->names.size()); ++j) {
            int at = list->add(rs->names[static_cast<size_t>(j)].c_str());
            if (j < static_cast<int>(rs->selected.size()) && rs->selected[static_cast<size_t>(j)])
                list->select(at, true);
        }
    }
    list->show();
}

void ZatDataReportTool::getSelections(report_struct *rs, int listId)
{
    auto *list = ctl<zListBox>(listId);
    if (!rs || !list)
        return;
    for (int j = 0; j < rs->count && j < static_cast<int>(rs->selected.size()); ++j)
        rs->selected[static_cast<size_t>(j)] = list->selected(j) ? 1 : 0;
}

void ZatDataReportTool::cbLbSel(int list)
{
    if (busy_)
        return;
    getSelections(structOfList(list), L_FIRST + list);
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

void ZatDataReportTool::adjustSize(int listId)
{
    zWindow *list = control(listId);
    zWindow *line = control(CB_LINE);
    int right = 0;
    if (list)
        right = list->geometry().right;
    if (line && line->geometry().right > right)
        right = line->geometry().right;
    kitSetClientSizeAndMinimum(this, right + 20, getClientRect().height());
}

ZatTextOutDialog *ZatDataReportTool::view(bool all)
{
    if (busy_ || !info_)
        return nullptr;
    busy_ = true;
    getLineLength();
    const std::string path =
        all ? write_all_report_file(info_) : write_current_report_file(info_, &info_->choices[current_]);
    ZatTextOutDialog *out = nullptr;
    if (!path.empty()) {
        out = new ZatTextOutDialog(nullptr, new zFrameSizer(50, 50, 400, 300), 445, "Output Window", 0);
        out->setDeleteOnClose(true);
        out->addFile(path.c_str());
        std::remove(path.c_str());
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

ZasMonteReportTool::ZasMonteReportTool(zWindow *parent)
    : ZatDataReportTool(parent, &monte_report_info, 1, "Monte Report Tool", 77)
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

void ZasMonteReportTool::altsUpdated() { updateDialog(); }
