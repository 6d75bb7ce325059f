// The Monte Carlo tool's window side: the alternatives of the working
// directory, the working copy of their records, editing one alternative,
// New / Rename / Delete, the alternatives-to-run list and the working
// directory. The run side is in monte_run_control.cpp.
#include "tools/monte_carlo_tool.h"

#include "app/data_control.h"
#include "app/events.h"
#include "app/q1main.h"
#include "app/run_guard.h"
#include "dialogs/dialog_base.h"
#include "dialogs/layout_controls.h"
#include "engine/escaped_name.h"
#include "engine/log.h"
#include "files/alt_file.h"
#include "engine/file_lookup.h"
#include "files/flow_archive.h"
#include "files/tokenizer.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "modes/alt_reports.h"
#include "modes/batch_guard.h"
#include "files/safe_output.h"
#include "files/alternatives_list.h"
#include "files/monte_records.h"
#include "engine/run_state.h"
#include "tools/alternative_files.h"
#include "tools/monte_carlo_windows.h"
#include "tools/monte_carlo_ids.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace monte_tool_ids;

namespace {

const char kCaption[] = "Monte Carlo Tool";

// The list of alternatives to run last said not to be read whole: the
// same list read again (a refresh, Reset All, the tool opened again) is
// not said again; a list changed since is.
file_state listSaidNotWhole;
const char kListNotWhole[] =
    ".quelp1-alts, the list of alternatives to run, could not be read whole (the Message Log says where): "
    "it names alternatives that will not run. Choose them again in Alternatives to run.";

const std::vector<std::pair<std::string, std::string>> faTypes = {{"All Files (*.*)", "*.*"}};

// The first line of each archive game's block in the first year holds the
// game's label as its second word; a game whose label cannot be read is
// labelled by its number. One label for every game of the archive.
std::vector<std::string> archiveGameLabels(const alternative_object &alt, const archive_map &map)
{
    std::vector<std::string> labels;
    const std::string path = archive_path(&alt);
    FILE *f = map.offsets.empty() ? nullptr : std::fopen(path.c_str(), "r");
    for (int g = 0; g < map.games; ++g) {
        std::string label = kitFormat("%d", g + 1);
        if (f && g < static_cast<int>(map.offsets[0].size()) && std::fseek(f, map.offsets[0][g], SEEK_SET) == 0) {
            char line[256];
            char first[256], second[256];
            if (std::fgets(line, sizeof line, f) && std::sscanf(line, "%255s %255s", first, second) == 2)
                label = second;
        }
        labels.push_back(label);
    }
    if (f)
        std::fclose(f);
    return labels;
}

ZasMonteCarloTool *theTool = nullptr;

// The message for a file that could not be written, with the system's
// reason.
std::string couldNotWritePath(const std::string &path, int err)
{
    return "Could not write to " + escaped_name(path) + ": " + std::strerror(err != 0 ? err : EIO);
}

// The same for an alternative's own file.
std::string couldNotWrite(const std::string &name, int err)
{
    const char *path = monte_altern_name(name.c_str());
    return couldNotWritePath(path ? path : name, err);
}

// Why an alternative that takes its flows from an archive naming none is
// not saved (nor renamed, which writes it anew).
std::string noArchiveNamed(const std::string &name, const char *what = "saved")
{
    return "Alternative " + name + " is not " + what +
           ": its flows come from an archive, but no flow archive is named. Name the archive "
           "(flow archive, Use) or take the flows from user data.";
}

// Flows from an archive need the archive: such a file would read back as
// an alternative the run refuses.
bool lacksArchive(const alternative_object &rec)
{
    return rec.flow_source == FLOW_FROM_ARCHIVE && rec.flow_archive.empty();
}

bool byteOrder(const alternative_object &a, const std::string &name)
{
    return std::strcmp(a.name.c_str(), name.c_str()) < 0;
}

// A failure that left the alternative and the list as they were.
std::string nothingChanged(const std::string &what)
{
    return what + ": nothing was changed.";
}

// The working directory as the Current directory field shows it.
std::string workingDirectoryText()
{
    return current_working_directory();
}

// Why a change of the study is refused while a run holds the folder's
// lock, ending with what was not done: a run of this program is told
// apart from one of another, which the user may not know of.
std::string studyLockedOut(const std::string &notDone, bool ownRun)
{
    if (!ownRun)
        return working_directory_locked(notDone);
    return "A run of this program is working in this directory: " + notDone + ".\n{" + workingDirectoryText() + "}";
}

bool defaultAskString(zWindow *parent, const char *caption, const char *prompt, const char *initial,
                      std::string &out)
{
    ZatPromptForString p(parent, caption, prompt, initial);
    if (!p.accepted())
        return false;
    out = p.entered();
    return true;
}

} // namespace

std::function<void()> ZasMonteCarloTool::runThreadHook_;
std::function<bool(zWindow *, const char *, const char *, const char *, std::string &)>
    ZasMonteCarloTool::askString_ = defaultAskString;

// ---- the prompt before changing directory ------------------------------------------

ZasPromptForAction *ZasPromptForAction::shown_ = nullptr;

ZasPromptForAction::ZasPromptForAction(zWindow *parent) : zDialogFrame(parent, zResId(829))
{
    caption(kCaption);
    setIcon(818);
    shown_ = this;
    modal();
    shown_ = nullptr;
}

ZasPromptForAction::~ZasPromptForAction()
{
    if (shown_ == this)
        shown_ = nullptr;
}

int ZasPromptForAction::command(zCommandEvt *e)
{
    const int id = e->cmd();
    if (id == 706 || id == 707 || id == 712 || id == IDCANCEL) {
        result_ = id == IDCANCEL ? 706 : id;
        endModal(result_);
        return 1;
    }
    return 0;
}

// ---- construction -----------------------------------------------------------------

ZasMonteCarloTool::ZasMonteCarloTool(zWindow *parent)
    : zDialogFrame(parent, zResId(monteLargeLayout() ? 827 : 837))
{
    busy_ = true;
    current_ = 0;
    theTool = this;
    theMonteCarloTool_ = this;
    caption("Monte Carlo");
    for (int id : controlIds()) {
        if (auto *c = dynamic_cast<zControl *>(control(id)))
            c->setNotify([this, id](zControl *, int code) { onControl(id, code); });
    }
    makeTypedFields();
    enableId(B_CANCEL_RUN, false);
    if (auto *lock = ctl<zCheckBox>(C_LOCK))
        lock->check(lock_output_settings.load() != 0);
    for (int id = R_FLOW_ARCH; id <= R_ELEV_USER; ++id)
        uncheck(id, false);
    clearProgress();
    zBitmap mark(108);
    for (int i = 0; i < 4; ++i) {
        windowMarks_[i] = new zBitmapPane(this, new zFrameSizer(0, 0, 10, 10), mark);
        currentMarks_[i] = new zBitmapPane(this, new zFrameSizer(0, 0, 10, 10), mark);
        windowMarks_[i]->hide();
        currentMarks_[i]->hide();
    }
    placeMarks();
    GEPurgeAllIDCs_.attach(new utMaplet0(&ZasMonteCarloTool::_cbPurgeAll, this));
    GERunStatusChanged_.attach(new utMaplet0(&ZasMonteCarloTool::_cbRunStatusChanged, this));
    installMonteGauges();
    busy_ = false;
    setIcon(818);
    {
        // What reading the folder says comes over the window shown.
        LaterBoxes boxes(this);
        CreateLocalList();
        updateDialog();
        show();
    }
    cbRunStatusChanged();
    accepting_ = true;
}

ZasMonteCarloTool::~ZasMonteCarloTool()
{
    // A run still going (the program ends) is stopped and waited for, so
    // the thread never outlives the job it runs.
    if (thread_.joinable()) {
        cancelRunWords();
        thread_.join();
        run_mode.mode = 0;
        run_mode.job = nullptr;
    }
    timer_.reset();
    utMaplet0 purge(&ZasMonteCarloTool::_cbPurgeAll, this);
    GEPurgeAllIDCs_.detach(&purge);
    utMaplet0 status(&ZasMonteCarloTool::_cbRunStatusChanged, this);
    GERunStatusChanged_.detach(&status);
    DestroyLocalList();
    if (theTool == this)
        theTool = nullptr;
    if (theMonteCarloTool_ == this)
        theMonteCarloTool_ = nullptr;
}

int ZasMonteCarloTool::kill()
{
    // The run's end (flags, the job, the notifications) belongs to this
    // window's timer: the window stays while a run is active.
    if (monteRunActive())
        return 0;
    return zDialogFrame::kill();
}

ZasMonteCarloTool *monteCarloTool() { return theTool; }

zWindow *openMonteCarloTool()
{
    if (theTool) {
        theTool->show();
        return theTool;
    }
    auto *tool = new ZasMonteCarloTool(appWin);
    tool->setDeleteOnClose(true);
    return tool;
}

void ZasMonteCarloTool::_cbPurgeAll(void *r) { static_cast<ZasMonteCarloTool *>(r)->cbPurgeAll(); }
void ZasMonteCarloTool::_cbRunStatusChanged(void *r) { static_cast<ZasMonteCarloTool *>(r)->cbRunStatusChanged(); }

// ---- small helpers ------------------------------------------------------------------

// A field's name ("# games", "filename", ...) is greyed with the field.
void ZasMonteCarloTool::enableId(int id, bool on)
{
    if (zWindow *w = control(id))
        w->enable(on);
    if (zWindow *name = labelOf(id))
        name->enable(on);
}

void ZasMonteCarloTool::setText(int id, const char *text)
{
    if (auto *c = ctl<zControl>(id)) {
        c->kitSetting = true;
        c->text(text);
        c->kitSetting = false;
        for (TypedFields &t : typed_)
            t.range.noteShown(c);
    }
}

void ZasMonteCarloTool::showAsTyped(int id, const std::string &text)
{
    auto *c = ctl<zControl>(id);
    if (!c)
        return;
    c->kitSetting = true;
    c->text(text.c_str());
    c->kitSetting = false;
    for (TypedFields &t : typed_)
        if (std::find(t.ids.begin(), t.ids.end(), id) != t.ids.end())
            t.range.typing();
}

void ZasMonteCarloTool::makeTypedFields()
{
    auto field = [this](int id) { return ctl<zEditLine>(id); };
    // In the order they are taken: the alternative's own fields, then the
    // directory, whose Go asks about the edits they made. A label typed in
    // "year" alone only chooses the game table's entry: the runs are set
    // when "# games" was changed.
    typed_.push_back({{E_YEAR, E_NGAMES}, ZatUnsetRange({field(E_NGAMES)}), [this] {
                          const alternative_object *r = currentRecord();
                          if (r && r->flow_source == FLOW_FROM_ARCHIVE)
                              return cbSetNGame(false);
                          return cbNGames();
                      }});
    typed_.push_back({{E_FILENAME}, ZatUnsetRange({field(E_FILENAME)}), [this] { return cbSetFile(false); }});
    typed_.push_back({{E_NFILES}, ZatUnsetRange({field(E_NFILES)}), [this] { return cbUseNFiles(); }});
    typed_.push_back({{E_FLOWARCH}, ZatUnsetRange({field(E_FLOWARCH)}), [this] { return cbUseFlowFile(); }});
    typed_.push_back({{E_CURDIR}, ZatUnsetRange({field(E_CURDIR)}), [this] { return goToDirectory(); }});
}

void ZasMonteCarloTool::fieldsSet(int id)
{
    for (TypedFields &t : typed_)
        if (std::find(t.ids.begin(), t.ids.end(), id) != t.ids.end())
            t.range.noteShown();
}

bool ZasMonteCarloTool::takeTyped(bool folderToo)
{
    for (TypedFields &t : typed_) {
        if (!folderToo && t.ids == std::vector<int>{E_CURDIR})
            continue;
        if (!t.range.typed())
            continue;
        // A value refused leaves what the user gave in its fields, to be
        // mended there.
        std::vector<std::string> given;
        for (int id : t.ids)
            given.push_back(textOf(id));
        if (!t.range.take(t.set)) {
            for (size_t i = 0; i < t.ids.size(); ++i)
                showAsTyped(t.ids[i], given[i]);
            return false;
        }
    }
    return true;
}

std::string ZasMonteCarloTool::textOf(int id) const
{
    auto *c = ctl<zControl>(id);
    return c ? c->text() : std::string();
}

void ZasMonteCarloTool::uncheck(int id, bool disable)
{
    if (auto *b = ctl<zCheckBox>(id))
        b->check(false);
    if (disable)
        enableId(id, false);
}

alternative_object *ZasMonteCarloTool::currentRecord()
{
    if (!work_ || current_ < 0 || current_ >= static_cast<int>(work_->alternatives.size()))
        return nullptr;
    return &work_->alternatives[static_cast<size_t>(current_)];
}

const alternative_object *ZasMonteCarloTool::currentRecord() const
{
    return const_cast<ZasMonteCarloTool *>(this)->currentRecord();
}

void ZasMonteCarloTool::placeMarks()
{
    const zRect in = interior();
    const int r = in.right, b = in.bottom;
    const zPoint w[4] = {zPoint(0, 0), zPoint(r - 10, 0), zPoint(r - 10, b - 10), zPoint(0, b - 10)};
    zRect g = control(G_EDITED) ? control(G_EDITED)->geometry() : zRect(0, 0, 10, 10);
    const zPoint c[4] = {zPoint(g.left, g.top - 10), zPoint(g.right - 10, g.top - 10),
                         zPoint(g.right - 10, g.bottom), zPoint(g.left, g.bottom)};
    for (int i = 0; i < 4; ++i) {
        windowMarks_[i]->setSizer(new zFrameSizer(w[i].x, w[i].y, 10, 10));
        currentMarks_[i]->setSizer(new zFrameSizer(c[i].x, c[i].y, 10, 10));
    }
    relayout();
}

void ZasMonteCarloTool::showSomeDirty(bool on)
{
    for (zBitmapPane *m : windowMarks_)
        on ? m->show() : m->hide();
}

void ZasMonteCarloTool::showCurrDirty(bool on)
{
    for (zBitmapPane *m : currentMarks_)
        on ? m->show() : m->hide();
    if (on)
        showSomeDirty(true);
}

// ---- notifications ------------------------------------------------------------------

void ZasMonteCarloTool::onControl(int id, int code)
{
    // A field left for Cancel is not read: Cancel drops what was typed
    // (a directory typed is not gone to, a number not checked).
    const bool leave = (code == CN_KILLFOCUS && !zatFocusLeftForCancel(this, code, B_CANCEL)) || code == CN_RETURN;
    switch (id) {
    case B_NEW: if (code == CN_CLICKED) cbCreate(); break;
    case B_DELETE: if (code == CN_CLICKED) cbDelete(); break;
    case B_RENAME: if (code == CN_CLICKED) cbRename(); break;
    case B_OK: if (code == CN_CLICKED) cbOK(); break;
    case B_CANCEL: if (code == CN_CLICKED) cbCancel(); break;
    // A failure of the buttons' saves was said in a box; the edits stay.
    case B_APPLY:
        if (code == CN_CLICKED && currentRecord() && takeTyped())
            (void)ApplyLocalList(current_);
        break;
    case B_RESET: if (code == CN_CLICKED && currentRecord()) ResetLocalList(current_); break;
    case B_APPLY_ALL: if (code == CN_CLICKED && takeTyped()) (void)cbApplyAll(); break;
    case B_RESET_ALL: if (code == CN_CLICKED) cbResetAll(); break;
    case B_HELP:
        if (code == CN_CLICKED) {
            zatHelp(75);
        }
        break;
    case B_SET_NGAME: if (code == CN_CLICKED) cbSetNGame(false); break;
    case B_SET_ALL_NGAME: if (code == CN_CLICKED) cbSetNGame(true); break;
    case B_GET_DIR: if (code == CN_CLICKED) cbGetDir(); break;
    case B_GET_FLOW: if (code == CN_CLICKED) cbGetFlowFile(); break;
    case B_RUN: if (code == CN_CLICKED) cbRunMonte(); break;
    case B_SET_FILE: if (code == CN_CLICKED) cbSetFile(false); break;
    case B_SET_ALL_FILE: if (code == CN_CLICKED) cbSetFile(true); break;
    case B_GET_YEAR_FILE: if (code == CN_CLICKED) cbGetYearFile(); break;
    case B_GO: if (code == CN_CLICKED) (void)goToDirectory(); break;
    case B_USE_FLOW: if (code == CN_CLICKED) cbUseFlowFile(); break;
    case B_USE_NFILES: if (code == CN_CLICKED) cbUseNFiles(); break;
    case B_CANCEL_RUN: if (code == CN_CLICKED) cbCancelMonte(); break;
    case C_LOCK: if (code == CN_CLICKED) cbLockOutputSettings(); break;
    case R_FLOW_ARCH: if (code == CN_CLICKED) cbFlowFromArch(); break;
    case R_FLOW_USER: if (code == CN_CLICKED) cbFlowFromUser(); break;
    case R_SPILL_ARCH: if (code == CN_CLICKED) cbSpillFromArch(true); break;
    case R_SPILL_USER: if (code == CN_CLICKED) cbSpillFromArch(false); break;
    case R_ELEV_ARCH: if (code == CN_CLICKED) cbElevFromArch(true); break;
    case R_ELEV_USER: if (code == CN_CLICKED) cbElevFromArch(false); break;
    // Leaving the field as it was asks for no other directory: nothing to
    // refuse while a run works.
    case E_CURDIR:
        if (leave && !busy_ && !(runActive() && textOf(E_CURDIR) == workingDirectoryText()))
            (void)goToDirectory();
        break;
    case E_FLOWARCH: if (leave && !busy_) (void)cbUseFlowFile(); break;
    case E_NGAMES: if (leave) (void)cbNGames(); break;
    case E_NFILES: if (leave && !busy_) (void)cbUseNFiles(); break;
    case L_ALTERNS: if (code == CN_SELCHANGE) cbListBoxAlterns(); break;
    case L_YEARS: if (code == CN_SELCHANGE) cbListBoxYears(); break;
    case L_FILES: if (code == CN_SELCHANGE) cbListBoxFiles(); break;
    case CB_ALTERNS: if (code == CN_SELCHANGE) cbComboBoxAlterns(); break;
    default: break;
    }
    // What the user types waits for the button that sets it.
    if (code == CN_CHANGE && !busy_)
        for (TypedFields &t : typed_)
            if (std::find(t.ids.begin(), t.ids.end(), id) != t.ids.end())
                t.range.typing();
}

// ---- the working copy -----------------------------------------------------------------

void ZasMonteCarloTool::CreateLocalList()
{
    altern_update_directory();
    readAltsToRun();
    readMonteFiles();
}

void ZasMonteCarloTool::readMonteFiles()
{
    work_.reset(make_monte_object());
    if (!work_) {
        log_msg(L_FATAL, "Out of memory loading alternatives!\n");
        return;
    }
    reset_altern_list();
    for (int i = 0; i < get_altern_list_size(); ++i, inc_altern_list()) {
        const char *name = get_current_list_altern();
        alternative_object rec;
        set_altern_defaults(&rec);
        if (open_and_parse_alternative(monte_altern_name(name), &rec) != 0) {
            // An unreadable file keeps its place, so every position still
            // names the same alternative in the list, the lists and here.
            rec = alternative_object();
            set_altern_defaults(&rec);
            rec.years = 0;
        }
        rec.name = name;
        rec.modified = 0;
        work_->alternatives.push_back(std::move(rec));
    }
    work_->count = static_cast<int>(work_->alternatives.size());
}

void ZasMonteCarloTool::DestroyLocalList()
{
    empty_altern_list();
    work_.reset();
}

int ZasMonteCarloTool::ApplyLocalList(int i)
{
    // Nothing to write, nothing to lock.
    const bool records = work_ && (i < 0 ? someAltDirty() != 0
                                         : i < static_cast<int>(work_->alternatives.size()) &&
                                               work_->alternatives[static_cast<size_t>(i)].modified);
    if (!runsListChanged_ && !records)
        return 0;
    StudyChange change(this, "edits not saved");
    if (change.refused())
        return 1;
    // A choice of alternatives to run that could not be saved counts as a
    // failure (the box said why).
    int failed = runsListChanged_ && !writeAltsToRun() ? 1 : 0;
    if (!work_)
        return failed;
    return failed + (i < 0 ? applyRecords() : applyRecord(i));
}

int ZasMonteCarloTool::applyRecords()
{
    int failed = 0;
    for (int i = 0; work_ && i < static_cast<int>(work_->alternatives.size()); ++i)
        failed += applyRecord(i) != 0;
    return failed;
}

int ZasMonteCarloTool::applyRecord(int i)
{
    if (i < 0 || i >= static_cast<int>(work_->alternatives.size()))
        return 0;
    alternative_object &rec = work_->alternatives[static_cast<size_t>(i)];
    if (!rec.modified)
        return 0;
    if (lacksArchive(rec)) {
        warn(noArchiveNamed(rec.name));
        return 1;
    }
    if (const int err = writeAlternativeFile(rec)) {
        warn(couldNotWrite(rec.name, err));
        return 1;
    }
    rec.modified = 0;
    showCurrDirty(false);
    showSomeDirty(someAltDirty());
    return 0;
}

void ZasMonteCarloTool::ResetLocalList(int i)
{
    if (i < 0) {
        DestroyLocalList();
        CreateLocalList();
    } else if (work_ && i < static_cast<int>(work_->alternatives.size())) {
        alternative_object &rec = work_->alternatives[static_cast<size_t>(i)];
        alternative_object fresh;
        set_altern_defaults(&fresh);
        // A file that cannot be read again leaves the record as it was.
        if (open_and_parse_alternative(monte_altern_name(rec.name.c_str()), &fresh) == 0) {
            fresh.name = rec.name;
            fresh.modified = 0;
            rec = std::move(fresh);
        }
    }
    updateDialog();
}

int ZasMonteCarloTool::someAltDirty() const
{
    if (!work_)
        return 0;
    for (const alternative_object &a : work_->alternatives)
        if (a.modified)
            return 1;
    return 0;
}

int ZasMonteCarloTool::cbApplyAll() { return ApplyLocalList(-1); }
void ZasMonteCarloTool::cbResetAll() { ResetLocalList(-1); }

void ZasMonteCarloTool::cbPurgeAll()
{
    // The run's job holds copies of its own: the working copy may go.
    DestroyLocalList();
    CreateLocalList();
    updateDialog();
}

// ---- refreshing the window ----------------------------------------------------------------

void ZasMonteCarloTool::updateDialog()
{
    if (busy_)
        return;
    busy_ = true;
    auto *list = ctl<zListBox>(L_ALTERNS);
    auto *combo = ctl<zComboBoxBase>(CB_ALTERNS);
    if (list)
        list->clear();
    if (combo)
        combo->clear();
    reset_altern_list();
    const int n = get_altern_list_size();
    for (int i = 0; i < n; ++i, inc_altern_list()) {
        const char *name = get_current_list_altern();
        int at = list ? list->add(name) : i;
        if (combo)
            combo->add(name);
        if (list && get_current_altern_list_flag())
            list->select(at, true);
    }
    if (current_ < 0 && n > 0)
        current_ = 0;
    if (current_ > n - 1)
        current_ = n - 1;
    showCurrentInCombo();
    showWorkingDirectory();
    busy_ = false;
    updateAlternative();
}

void ZasMonteCarloTool::showWorkingDirectory()
{
    const bool wasBusy = busy_;
    busy_ = true;
    setText(E_CURDIR, workingDirectoryText().c_str());
    busy_ = wasBusy;
}

void ZasMonteCarloTool::disableFlowArchGroup()
{
    enableId(T_FLOWARCH, false);
    setText(E_FLOWARCH, "");
    enableId(E_FLOWARCH, false);
    enableId(B_GET_FLOW, false);
    enableId(B_USE_FLOW, false);
    for (int id = R_SPILL_ARCH; id <= R_ELEV_USER; ++id)
        uncheck(id, true);
    enableId(T_SPILL, false);
    enableId(T_ELEV, false);
    if (auto *l = ctl<zListBox>(L_YEARS))
        l->clear();
    enableId(L_YEARS, false);
    setText(E_YEAR, "");
    enableId(E_YEAR, false);
    enableId(T_YEAR, false);
    enableId(B_SET_NGAME, false);
    enableId(B_SET_ALL_NGAME, false);
}

void ZasMonteCarloTool::updateAlternative()
{
    if (busy_)
        return;
    busy_ = true;
    showSomeDirty(someAltDirty());
    alternative_object *r = currentRecord();
    auto *files = ctl<zListBox>(L_FILES);
    if (r == nullptr) {
        uncheck(R_FLOW_ARCH, true);
        uncheck(R_FLOW_USER, true);
        disableFlowArchGroup();
        setText(E_NGAMES, "");
        enableId(E_NGAMES, false);
        if (files)
            files->clear();
        enableId(L_FILES, false);
        setText(E_NFILES, "");
        enableId(E_NFILES, false);
        setText(E_FILENAME, "");
        enableId(E_FILENAME, false);
        for (int id : {B_GET_YEAR_FILE, B_SET_FILE, B_USE_NFILES, B_SET_ALL_FILE})
            enableId(id, false);
        showCurrDirty(false);
    } else {
        for (int id : {R_FLOW_ARCH, R_FLOW_USER, L_FILES})
            enableId(id, true);
        if (files) {
            files->clear();
            for (int y = 0; y < r->years; ++y) {
                const std::string f = y < static_cast<int>(r->input_files.size()) ? r->input_files[y] : "";
                files->add(f.empty() ? "No_filename" : f.c_str());
            }
            files->selection(r->years > 0 ? 0 : -1);
        }
        setText(E_NFILES, kitFormat("%d", r->years).c_str());
        enableId(E_NFILES, true);
        setText(E_FILENAME, "");
        enableId(E_FILENAME, true);
        for (int id : {B_GET_YEAR_FILE, B_SET_FILE, B_USE_NFILES, B_SET_ALL_FILE, E_NGAMES})
            enableId(id, true);
        if (r->flow_source == FLOW_FROM_ARCHIVE) {
            ctl<zCheckBox>(R_FLOW_ARCH)->check(true);
            ctl<zCheckBox>(R_FLOW_USER)->check(false);
            enableId(T_FLOWARCH, true);
            setText(E_FLOWARCH, r->flow_archive.c_str());
            for (int id : {E_FLOWARCH, B_GET_FLOW, B_USE_FLOW})
                enableId(id, true);
            ctl<zCheckBox>(R_SPILL_ARCH)->check(r->spill_source == SPILL_FROM_ARCHIVE);
            ctl<zCheckBox>(R_SPILL_USER)->check(r->spill_source != SPILL_FROM_ARCHIVE);
            ctl<zCheckBox>(R_ELEV_ARCH)->check(r->elev_source == ELEV_FROM_ARCHIVE);
            ctl<zCheckBox>(R_ELEV_USER)->check(r->elev_source != ELEV_FROM_ARCHIVE);
            for (int id : {R_SPILL_ARCH, R_SPILL_USER, T_SPILL, R_ELEV_ARCH, R_ELEV_USER, T_ELEV, L_YEARS})
                enableId(id, true);
            auto *years = ctl<zListBox>(L_YEARS);
            if (years)
                years->clear();
            gameLabels_.clear();
            setText(E_YEAR, "");
            setText(E_NGAMES, "");
            archive_map *map = r->flow_archive.empty() ? nullptr : open_and_map_flow(r);
            if (map) {
                r->games = map->games;
                if (r->multi && r->multi->archive_games != map->games)
                    r->multi.reset();
                if (!r->multi) {
                    // The driver runs a game table only when its years are
                    // the archive's: a table made here takes those.
                    r->multi = std::make_unique<multi_data>();
                    r->multi->archive_games = map->games;
                    r->multi->years = map->years;
                    r->multi->runs.assign(static_cast<size_t>(map->games), 1);
                }
                r->multi->total_runs = 0;
                gameLabels_ = archiveGameLabels(*r, *map);
                // The list sorts its rows by their text (G10 before G2):
                // each row carries the game it shows.
                for (int i = 0; i < map->games; ++i) {
                    if (years)
                        years->itemData(years->add(gameRowText(i).c_str()), i);
                    r->multi->total_runs += r->multi->runs[static_cast<size_t>(i)];
                }
                r->games = r->multi->total_runs;
                free_archive_map(map);
                for (int id : {E_YEAR, T_YEAR, B_SET_NGAME, B_SET_ALL_NGAME})
                    enableId(id, true);
            } else {
                for (int id : {E_YEAR, T_YEAR, E_NGAMES, B_SET_NGAME, B_SET_ALL_NGAME})
                    enableId(id, false);
            }
        } else {
            ctl<zCheckBox>(R_FLOW_ARCH)->check(false);
            ctl<zCheckBox>(R_FLOW_USER)->check(true);
            disableFlowArchGroup();
            gameLabels_.clear();
            setText(E_NGAMES, kitFormat("%d", r->games).c_str());
        }
        showCurrDirty(r->modified != 0);
    }
    busy_ = false;
    updateStatus();
}

void ZasMonteCarloTool::updateStatus()
{
    if (countersShowRun_)
        return;
    alternative_object *r = currentRecord();
    if (r == nullptr) {
        for (int id : {T_GAMES, T_YEARS, T_ALTERNS})
            setText(id, "");
        return;
    }
    int flagged = 0;
    reset_altern_list();
    for (int i = 0; i < get_altern_list_size(); ++i, inc_altern_list())
        flagged += get_current_altern_list_flag() != 0;
    setText(T_GAMES, kitFormat("%d", r->games).c_str());
    setText(T_YEARS, kitFormat("%d", r->years).c_str());
    setText(T_ALTERNS, kitFormat("%d", flagged).c_str());
}

// ---- New, Rename, Delete ------------------------------------------------------------------

void ZasMonteCarloTool::cbCreate()
{
    // The new alternative is shown in place of the one typed for.
    if (!takeTyped(false))
        return;
    std::string def;
    for (int n = 1;; ++n) {
        def = kitFormat("altern%d", n);
        if (!search_altern_list(def.c_str()))
            break;
    }
    std::string name;
    if (!askString_(this, kCaption, "Please enter name for new alternative", def.c_str(), name) || name.empty())
        return;
    createAlternative(name);
}

void ZasMonteCarloTool::createAlternative(const std::string &name)
{
    if (const char *why = alternativeNameProblem(name.c_str())) {
        zMessage(this, why, kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    StudyChange change(this, "alternative " + name + " not created");
    if (change.refused())
        return;
    if (search_altern_list(name.c_str()) || access(name.c_str(), F_OK) == 0) {
        warn(name + " already exists.");
        return;
    }
    alternative_object rec;
    rec.directory = current_working_directory();
    rec.name = name;
    rec.years = 1;
    rec.input_files.assign(1, "No_filename");
    rec.games = 0;
    rec.flow_source = rec.spill_source = rec.elev_source = 0;
    // The directory and its file are made whole or not at all: a failure
    // leaves nothing on disk nor in the lists.
    std::string failed;
    if (const int err = createAlternativeOnDisk(rec, &failed)) {
        warn(couldNotWritePath(failed, err));
        return;
    }
    rec.modified = 0;
    if (!work_)
        work_.reset(make_monte_object());
    busy_ = true;
    if (auto *l = ctl<zListBox>(L_ALTERNS))
        l->add(name.c_str());
    if (auto *c = ctl<zComboBoxBase>(CB_ALTERNS))
        c->add(name.c_str());
    busy_ = false;
    altern_list_add(name.c_str());
    // The working copy keeps the list's order, as the run takes it.
    auto &alts = work_->alternatives;
    const auto at = std::lower_bound(alts.begin(), alts.end(), name, byteOrder);
    current_ = static_cast<int>(at - alts.begin());
    alts.insert(at, std::move(rec));
    work_->count = static_cast<int>(alts.size());
    busy_ = true;
    showCurrentInCombo();
    busy_ = false;
    showCurrDirty(false);
    updateAlternative();
}

void ZasMonteCarloTool::cbRename()
{
    // The renamed alternative is written anew, with what was typed for it.
    if (currentRecord() == nullptr || !takeTyped(false))
        return;
    alternative_object *r = currentRecord();
    if (r == nullptr)
        return;
    std::string name;
    const std::string prompt = "Please enter new name for " + r->name;
    if (!askString_(this, kCaption, prompt.c_str(), "", name) || name.empty())
        return;
    renameAlternative(name);
}

void ZasMonteCarloTool::renameAlternative(const std::string &newName)
{
    alternative_object *r = currentRecord();
    if (r == nullptr)
        return;
    if (const char *why = alternativeNameProblem(newName.c_str())) {
        zMessage(this, why, kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The renamed alternative is written anew: one its file cannot hold is
    // refused before anything on disk moves.
    if (lacksArchive(*r)) {
        zMessage(this, noArchiveNamed(r->name, "renamed").c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::string oldName = r->name;
    StudyChange change(this, oldName + " not renamed");
    if (change.refused())
        return;
    alternative_object renamed = *r;
    renamed.name = newName;
    // The list of alternatives to run names the new name in the same
    // change: written with the directory or neither is.
    const std::vector<std::string> toRun = namesToRun(oldName, newName);
    DiskChangeFailure failed;
    if (const int err = renameAlternativeOnDisk(renamed, oldName, &failed, &toRun)) {
        // Not renamed: the box names the step that failed, its file and
        // why, and whether everything was put back.
        warn(renameFailureText(failed));
        return;
    }
    int flag = 0;
    if (search_altern_list(oldName.c_str()))
        flag = get_current_altern_list_flag();
    altern_list_remove(oldName.c_str());
    altern_list_add(newName.c_str());
    set_current_altern_list_flag(flag);

    // The record is what its new file holds.
    r->name = newName;
    r->modified = 0;
    current_ = placeRecord(current_);
    updateDialog();
    refreshMonteDialogs(true);
    // Renamed; an earlier file kept aside that could not be removed after
    // is left for the user to remove.
    if (failed.err != 0)
        warn(oldName + " is renamed to " + newName + ", but its earlier file " + failed.path +
             " could not be removed: " + std::strerror(failed.err));
}

void ZasMonteCarloTool::cbDelete()
{
    alternative_object *r = currentRecord();
    if (r == nullptr)
        return;
    const std::string q = "Really delete " + r->name + " and all it contains?";
    if (zMessage(this, q.c_str(), kCaption, MB_OKCANCEL | MB_ICONQUESTION).result() != IDOK)
        return;
    deleteAlternative();
}

void ZasMonteCarloTool::deleteAlternative()
{
    alternative_object *r = currentRecord();
    if (r == nullptr)
        return;
    const std::string name = r->name;
    StudyChange change(this, name + " not deleted");
    if (change.refused())
        return;
    // The row goes only with the directory, and the list of alternatives
    // to run without it changes with them: a list that cannot be written,
    // or a directory that cannot move aside, changes nothing, said. A
    // directory gone already is what was asked.
    DiskChangeFailure failed;
    if (const int err = deleteAlternativeOnDisk(name, namesToRun(name), &failed)) {
        const std::string why = failed.step == DiskStep::write
                                    ? diskChangeFailureText(failed)
                                    : nothingChanged("Could not delete " + escaped_name(name) + ": " + std::strerror(err));
        warn(why);
        return;
    }
    if (search_altern_list(name.c_str()))
        altern_list_remove(name.c_str());
    busy_ = true;
    if (auto *l = ctl<zListBox>(L_ALTERNS))
        l->remove(l->find(name.c_str()));
    work_->alternatives.erase(work_->alternatives.begin() + current_);
    work_->count = static_cast<int>(work_->alternatives.size());
    // The entry before the deleted one becomes current; deleting the first
    // leaves none current, even when others remain.
    current_ -= 1;
    if (auto *c = ctl<zComboBoxBase>(CB_ALTERNS)) {
        c->clear();
        for (const alternative_object &a : work_->alternatives)
            c->add(a.name.c_str());
    }
    showCurrentInCombo();
    busy_ = false;
    updateAlternative();
    refreshMonteDialogs(true);
    // Deleted; what could not be removed of its directory is left under
    // the name it was moved to, which no listing takes for an alternative.
    if (failed.err != 0)
        warn(deletedLeftoverText(name, failed));
}

// ---- sources, archive, games, years -------------------------------------------------------

void ZasMonteCarloTool::cbFlowFromArch()
{
    alternative_object *r = currentRecord();
    if (busy_ || !r)
        return;
    if (r->flow_source != FLOW_FROM_ARCHIVE) {
        busy_ = true;
        uncheck(R_FLOW_USER, false);
        busy_ = false;
        r->flow_source = FLOW_FROM_ARCHIVE;
        r->modified = 1;
        updateAlternative();
    } else {
        ctl<zCheckBox>(R_FLOW_ARCH)->check(true);
    }
}

void ZasMonteCarloTool::cbFlowFromUser()
{
    alternative_object *r = currentRecord();
    if (busy_ || !r)
        return;
    if (r->flow_source == FLOW_FROM_ARCHIVE) {
        busy_ = true;
        uncheck(R_FLOW_ARCH, false);
        busy_ = false;
        r->multi.reset();
        r->flow_source = 0;
        r->modified = 1;
        updateAlternative();
    } else {
        ctl<zCheckBox>(R_FLOW_USER)->check(true);
    }
}

void ZasMonteCarloTool::cbSpillFromArch(bool archive)
{
    alternative_object *r = currentRecord();
    if (busy_ || !r)
        return;
    ctl<zCheckBox>(R_SPILL_ARCH)->check(archive);
    ctl<zCheckBox>(R_SPILL_USER)->check(!archive);
    if ((r->spill_source == SPILL_FROM_ARCHIVE) != archive) {
        r->spill_source = archive ? SPILL_FROM_ARCHIVE : 0;
        r->modified = 1;
        showCurrDirty(true);
    }
}

void ZasMonteCarloTool::cbElevFromArch(bool archive)
{
    alternative_object *r = currentRecord();
    if (busy_ || !r)
        return;
    ctl<zCheckBox>(R_ELEV_ARCH)->check(archive);
    ctl<zCheckBox>(R_ELEV_USER)->check(!archive);
    if ((r->elev_source == ELEV_FROM_ARCHIVE) != archive) {
        r->elev_source = archive ? ELEV_FROM_ARCHIVE : 0;
        r->modified = 1;
        showCurrDirty(true);
    }
}

bool ZasMonteCarloTool::refusedFileName(const std::string &name)
{
    const std::string why = alternativeFileNameProblem(name);
    if (why.empty())
        return false;
    zMessage(this, why.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

bool ZasMonteCarloTool::cbUseFlowFile()
{
    alternative_object *r = currentRecord();
    if (!r)
        return true;
    const std::string name = textOf(E_FLOWARCH);
    // An empty text names no archive; any other must read back as written.
    if (!name.empty() && name != r->flow_archive && alternativeFileNameProblem(name) != "") {
        busy_ = true;
        setText(E_FLOWARCH, r->flow_archive.c_str());
        busy_ = false;
        refusedFileName(name);
        return false;
    }
    r->flow_archive = name;
    r->modified = 1;
    updateAlternative();
    return true;
}

std::string ZasMonteCarloTool::trimLoadDirName(const std::string &path)
{
    alternative_object *r = currentRecord();
    // Only a file below the directory itself: "/a/alt_old/f" is not in "/a/alt".
    if (r && !r->directory.empty() && path.size() > r->directory.size() + 1 &&
        path.compare(0, r->directory.size(), r->directory) == 0 && path[r->directory.size()] == '/')
        return path.substr(r->directory.size() + 1);
    return path;
}

void ZasMonteCarloTool::cbGetFlowFile()
{
    alternative_object *r = currentRecord();
    if (!r)
        return;
    zFileOpenForm form(this, "Flow Archive File", "", faTypes);
    if (!form.completed())
        return;
    const std::string name = trimLoadDirName(form.name());
    if (refusedFileName(name))
        return;
    r->flow_archive = name;
    r->modified = 1;
    updateAlternative();
}

// A count field read whole: other text is refused with the reason and the
// field shows `inForce` again (the value it had is still the record's).
bool ZasMonteCarloTool::readTyped(int edit, int inForce, long *v)
{
    const std::string typed = textOf(edit);
    if (typedNumber(typed, v))
        return true;
    refuseTyped(edit, inForce, kitFormat("\"%s\" is not a whole number.", typed.c_str()));
    return false;
}

void ZasMonteCarloTool::refuseTyped(int edit, int inForce, const std::string &why)
{
    busy_ = true;
    setText(edit, kitFormat("%d", inForce).c_str());
    busy_ = false;
    zMessage(this, why.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
}

bool ZasMonteCarloTool::cbNGames()
{
    alternative_object *r = currentRecord();
    if (busy_ || !r || r->flow_source == FLOW_FROM_ARCHIVE)
        return true;
    long n = 0;
    if (!readTyped(E_NGAMES, r->games, &n))
        return false;
    if (n < 0 || n > MAX_ALTERNATIVE_GAMES) {
        refuseTyped(E_NGAMES, r->games,
                    kitFormat("An alternative runs from 0 to %d games a year.", MAX_ALTERNATIVE_GAMES));
        return false;
    }
    if (n != r->games) {
        r->games = static_cast<int>(n);
        showCurrDirty(true);
        r->modified = 1;
        updateStatus();
    }
    // The field shows the count in force, as the tool put it.
    setText(E_NGAMES, kitFormat("%d", r->games).c_str());
    return true;
}

void ZasMonteCarloTool::cbListBoxYears()
{
    auto *years = ctl<zListBox>(L_YEARS);
    if (busy_ || !years)
        return;
    showGameTableEntry(years->selection());
}

void ZasMonteCarloTool::recomputeTotal()
{
    alternative_object *r = currentRecord();
    if (!r || !r->multi)
        return;
    int total = 0;
    for (int runs : r->multi->runs)
        total += runs;
    r->multi->total_runs = total;
    r->games = total;
}

// The archive game (counted from 0) the game table's row shows, or -1.
int ZasMonteCarloTool::gameOfRow(int row) const
{
    auto *years = ctl<zListBox>(L_YEARS);
    const alternative_object *r = currentRecord();
    const long game = years ? years->itemData(row) : -1;
    if (!r || !r->multi || game < 0 || game >= static_cast<long>(r->multi->runs.size()) ||
        game >= static_cast<long>(gameLabels_.size()))
        return -1;
    return static_cast<int>(game);
}

// A row of the game table: the game's label and its runs ("G10:4").
std::string ZasMonteCarloTool::gameRowText(int game) const
{
    const alternative_object *r = currentRecord();
    const int runs = r && r->multi && game < static_cast<int>(r->multi->runs.size())
                         ? r->multi->runs[static_cast<size_t>(game)]
                         : 0;
    return kitFormat("%s:%d", gameLabels_[static_cast<size_t>(game)].c_str(), runs);
}

// The row of the game table "<<==" changes: the one chosen when its label
// is the text of "year", else the first whose label is; -1 when none.
int ZasMonteCarloTool::gameTableEntry() const
{
    auto *years = ctl<zListBox>(L_YEARS);
    if (!years)
        return -1;
    const std::string label = textOf(E_YEAR);
    const int chosen = gameOfRow(years->selection());
    if (chosen >= 0 && gameLabels_[static_cast<size_t>(chosen)] == label)
        return years->selection();
    for (int i = 0; i < years->count(); ++i) {
        const int game = gameOfRow(i);
        if (game >= 0 && gameLabels_[static_cast<size_t>(game)] == label)
            return i;
    }
    return -1;
}

// "year" and "# games" show the game of the table's row `i` (the one
// "<<==" then changes), which is selected; nothing selected and empty
// fields for -1.
void ZasMonteCarloTool::showGameTableEntry(int i)
{
    auto *years = ctl<zListBox>(L_YEARS);
    if (!years)
        return;
    const bool was = busy_;
    busy_ = true;
    years->selection(i);
    const int game = gameOfRow(i);
    const alternative_object *r = currentRecord();
    setText(E_YEAR, game < 0 ? "" : gameLabels_[static_cast<size_t>(game)].c_str());
    setText(E_NGAMES, game < 0 ? "" : kitFormat("%d", r->multi->runs[static_cast<size_t>(game)]).c_str());
    busy_ = was;
}

bool ZasMonteCarloTool::cbSetNGame(bool all)
{
    alternative_object *r = currentRecord();
    auto *years = ctl<zListBox>(L_YEARS);
    if (busy_ || !r || !years || !r->multi)
        return true;
    const int target = all ? -1 : gameTableEntry();  // the one entry "<<==" changes
    if (!all && target < 0) {
        zMessage(this, "Choose an entry of the game table first: click it, or type its label in \"year\".",
                 kCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // A refused count leaves the fields on the entry as it is.
    auto refuse = [&](const std::string &why) {
        const int shown = all ? years->selection() : target;
        if (shown >= 0) {
            showGameTableEntry(shown);
        } else {
            busy_ = true;
            setText(E_NGAMES, "");
            busy_ = false;
        }
        zMessage(this, why.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
    };
    long typed = 0;
    const std::string text = textOf(E_NGAMES);
    if (!typedNumber(text, &typed)) {
        refuse(kitFormat("\"%s\" is not a whole number.", text.c_str()));
        return false;
    }
    if (typed < 0) {
        refuse(kitFormat("An alternative runs from 0 to %d games a year.", MAX_ALTERNATIVE_GAMES));
        return false;
    }
    // The games of a year are the sum of the runs: refused beyond the most
    // an alternative may run, before any entry changes.
    const int targetGame = all ? -1 : gameOfRow(target);
    long total = 0;
    for (int g = 0; g < static_cast<int>(r->multi->runs.size()); ++g) {
        const bool changes = all || g == targetGame;
        total += changes ? std::min(typed, static_cast<long>(MAX_ALTERNATIVE_GAMES) + 1)
                         : r->multi->runs[static_cast<size_t>(g)];
    }
    if (total > MAX_ALTERNATIVE_GAMES) {
        refuse(kitFormat("An alternative runs at most %d games a year.", MAX_ALTERNATIVE_GAMES));
        return false;
    }
    const int n = static_cast<int>(typed);
    const int selected = years->selection();
    // Each changed row is written anew from its game, in its place and
    // still carrying that game.
    auto rewriteRow = [&](int row) {
        const int game = gameOfRow(row);
        if (game < 0)
            return;
        r->multi->runs[static_cast<size_t>(game)] = n;
        years->remove(row);
        years->insert(row, gameRowText(game).c_str());
        years->itemData(row, game);
    };
    busy_ = true;
    if (!all) {
        rewriteRow(target);
    } else {
        for (int &runs : r->multi->runs)
            runs = n;
        for (int i = 0; i < years->count(); ++i)
            rewriteRow(i);
    }
    r->modified = 1;
    showCurrDirty(true);
    busy_ = false;
    // Replacing an entry moves the list's highlight: it goes back to the
    // entry changed (or the one chosen before "<<== All"), and the fields
    // show that entry as it is now.
    if (!all && target >= 0)
        showGameTableEntry(target);
    else if (all && selected >= 0)
        showGameTableEntry(selected);
    recomputeTotal();
    updateStatus();
    fieldsSet(E_NGAMES);
    return true;
}

bool ZasMonteCarloTool::cbUseNFiles()
{
    alternative_object *r = currentRecord();
    if (!r)
        return true;
    long typed = 0;
    if (!readTyped(E_NFILES, r->years, &typed))
        return false;
    if (typed == r->years) {
        setText(E_NFILES, kitFormat("%d", r->years).c_str());
        return true;
    }
    if (typed <= 0 || typed > MOST_ALTERNATIVE_YEARS) {
        refuseTyped(E_NFILES, r->years, kitFormat("An alternative has from 1 to %ld years.", MOST_ALTERNATIVE_YEARS));
        return false;
    }
    const int n = static_cast<int>(typed);
    r->input_files.resize(static_cast<size_t>(n), "No_filename");
    r->years = n;
    r->modified = 1;
    updateAlternative();
    return true;
}

void ZasMonteCarloTool::cbListBoxFiles()
{
    auto *files = ctl<zListBox>(L_FILES);
    if (busy_ || !files)
        return;
    setText(E_FILENAME, files->item(files->selection()).c_str());
}

void ZasMonteCarloTool::cbGetYearFile()
{
    zFileOpenForm form(this, "Yearly Input File", "", faTypes);
    // The file picked waits for "<<==" (or a button that sets it), as a
    // name typed does.
    if (form.completed())
        showAsTyped(E_FILENAME, trimLoadDirName(form.name()));
}

bool ZasMonteCarloTool::cbSetFile(bool all)
{
    alternative_object *r = currentRecord();
    auto *files = ctl<zListBox>(L_FILES);
    if (busy_ || !r || !files)
        return true;
    std::string name = textOf(E_FILENAME);
    // An empty text given to every year stands for no file, as the list
    // shows a year without one.
    if (all && name.empty())
        name = "No_filename";
    const int y = files->selection();
    if (!all && (y < 0 || y >= r->years)) {
        zMessage(this, "Choose a year of the yearly input files first: click it.", kCaption,
                 MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (!all && name.empty()) {
        zMessage(this, "Give the year's file name (No_filename for a year without one).", kCaption,
                 MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (refusedFileName(name))
        return false;
    busy_ = true;
    if (static_cast<int>(r->input_files.size()) < r->years)
        r->input_files.resize(static_cast<size_t>(r->years));
    for (int year = all ? 0 : y; year < files->count() && year < r->years && (all || year == y); ++year) {
        r->input_files[static_cast<size_t>(year)] = name;
        files->remove(year);
        files->insert(year, name.c_str());
    }
    files->selection(y);
    r->modified = 1;
    showCurrDirty(true);
    // The field shows the name set for the year.
    if (!all)
        setText(E_FILENAME, name.c_str());
    fieldsSet(E_FILENAME);
    busy_ = false;
    return true;
}

// ---- working directory, run flags, lock -------------------------------------------------------

bool ZasMonteCarloTool::goToDirectory()
{
    // A Go that stops shows the folder the tool stays in.
    if (refusedWhileRunning())
        return false;
    const std::string dir = textOf(E_CURDIR);
    // What was typed for the alternative shown is an edit like the others,
    // asked about below; refused, the tool stays.
    if (!takeTyped(false)) {
        showWorkingDirectory();
        return false;
    }
    if (someAltDirty()) {
        ZasPromptForAction prompt(this);
        // Nothing is left behind unsaved: a save that failed (its box said
        // why) keeps the tool here with the edits.
        if (prompt.result() == 706 || (prompt.result() == 707 && cbApplyAll() != 0)) {
            showWorkingDirectory();
            return false;
        }
        // The question ran an event loop: a run may have started meanwhile.
        if (refusedWhileRunning())
            return false;
    }
    if (chdir(dir.c_str()) != 0) {
        zMessage(this, ("Could not go to " + escaped_name(dir) + ": " + std::strerror(errno)).c_str(), kCaption,
                 MB_OK | MB_ICONEXCLAMATION);
        showWorkingDirectory();
        return false;
    }
    if (const int err = remember_current_directory())
        log_msg(L_WARNING, "the working folder cannot be told: %s\n", std::strerror(err));
    // The folder is listed for the working copy, then for the refresh:
    // each fault of it is said once.
    alternative_listings_together once;
    cbResetAll();
    // Arriving changes nothing there: the list of alternatives to run is
    // the one just read, not written again.
    refreshMonteDialogs(false);
    runsListChanged_ = false;
    return true;
}

bool ZasMonteCarloTool::refusedWhileRunning()
{
    if (!runActive() && !monteRunActive())
        return false;
    // The run writes in the directory it started in, which is this one.
    showWorkingDirectory();
    const std::string why = "A run is working in this directory: the Monte Carlo tool stays in it until the run "
                            "has ended.\n{" + workingDirectoryText() + "}";
    zMessage(this, why.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

ZasMonteCarloTool::StudyChange::StudyChange(ZasMonteCarloTool *tool, const std::string &notDone)
    : tool_(tool), boxes_(tool)
{
    // A change inside another works under the outer one's lock.
    if (tool_->studyChanges_++ > 0)
        return;
    const run_directory_lock::outcome taken = tool_->studyLock_.take();
    if (taken == run_directory_lock::held_elsewhere) {
        refused_ = true;
        tool_->warn(studyLockedOut(notDone, tool_->ownRunHoldsFolder()));
    } else if (taken == run_directory_lock::blocked) {
        refused_ = true;
        tool_->warn(tool_->studyLock_.blocked_text(notDone));
    } else if (taken == run_directory_lock::failed) {
        refused_ = true;
        tool_->warn(tool_->studyLock_.failed_text(notDone));
    } else if (taken == run_directory_lock::not_lockable) {
        // Changed without the lock, as before; said in the Message Log.
        say_folder_not_lockable(".", tool_->studyLock_.error());
    }
}

ZasMonteCarloTool::StudyChange::~StudyChange()
{
    if (--tool_->studyChanges_ == 0)
        tool_->studyLock_.release();
}

ZasMonteCarloTool::LaterBoxes::LaterBoxes(ZasMonteCarloTool *tool) : tool_(tool) { ++tool_->laterScopes_; }

ZasMonteCarloTool::LaterBoxes::~LaterBoxes()
{
    if (--tool_->laterScopes_ > 0)
        return;
    // Taken out first: a box runs an event loop, in which another change
    // may say boxes of its own.
    const std::vector<Box> boxes = std::move(tool_->laterBoxes_);
    tool_->laterBoxes_.clear();
    for (const Box &b : boxes)
        zMessage(tool_, b.text.c_str(), b.caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void ZasMonteCarloTool::warn(const std::string &text, const char *caption)
{
    const char *title = caption ? caption : kCaption;
    if (laterScopes_ > 0)
        laterBoxes_.push_back({text, title});
    else
        zMessage(this, text.c_str(), title, MB_OK | MB_ICONEXCLAMATION);
}

bool ZasMonteCarloTool::ownRunHoldsFolder() const
{
    return runActive() || thread_.joinable() || (appWin && appWin->runThread_);
}

void ZasMonteCarloTool::cbGetDir()
{
    // Refused before a file is asked for.
    if (refusedWhileRunning())
        return;
    zFileOpenForm form(this, "Pick Any File in Target Directory", "any.file", {});
    if (!form.completed())
        return;
    std::string path = form.name();
    size_t cut = path.rfind('\\');
    if (cut == std::string::npos)
        cut = path.rfind('/');
    if (cut == std::string::npos) {
        zMessage(this, "sorry, I could not recognize that as a directory", kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    busy_ = true;
    setText(E_CURDIR, path.substr(0, cut).c_str());
    busy_ = false;
    (void)goToDirectory();
}

void ZasMonteCarloTool::cbComboBoxAlterns()
{
    auto *c = ctl<zComboBoxBase>(CB_ALTERNS);
    if (busy_ || !c)
        return;
    const std::string chosen = c->item(c->selection());
    // What was typed belongs to the alternative shown: set there first,
    // or refused with that alternative kept.
    busy_ = true;
    showCurrentInCombo();
    busy_ = false;
    if (!takeTyped(false))
        return;
    current_ = recordIndex(chosen);
    busy_ = true;
    showCurrentInCombo();
    busy_ = false;
    updateAlternative();
}

int ZasMonteCarloTool::recordIndex(const std::string &name) const
{
    if (!work_ || name.empty())
        return -1;
    const auto &alts = work_->alternatives;
    for (size_t i = 0; i < alts.size(); ++i)
        if (alts[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void ZasMonteCarloTool::showCurrentInCombo()
{
    auto *c = ctl<zComboBoxBase>(CB_ALTERNS);
    if (!c)
        return;
    const alternative_object *r = currentRecord();
    c->selection(r ? c->find(r->name.c_str()) : -1);
}

int ZasMonteCarloTool::placeRecord(int at)
{
    auto &alts = work_->alternatives;
    while (at > 0 && std::strcmp(alts[at].name.c_str(), alts[at - 1].name.c_str()) < 0) {
        std::swap(alts[at], alts[at - 1]);
        --at;
    }
    while (at + 1 < static_cast<int>(alts.size()) && std::strcmp(alts[at].name.c_str(), alts[at + 1].name.c_str()) > 0) {
        std::swap(alts[at], alts[at + 1]);
        ++at;
    }
    return at;
}

void ZasMonteCarloTool::cbListBoxAlterns()
{
    auto *list = ctl<zListBox>(L_ALTERNS);
    if (busy_ || !list)
        return;
    // Each row flags the alternative it shows; one no row shows is not run.
    clear_all_altern_flags();
    for (int i = 0; i < list->count(); ++i)
        if (search_altern_list(list->item(i).c_str()))
            set_current_altern_list_flag(list->selected(i) ? 1 : 0);
    runsListChanged_ = true;
    updateStatus();
}

std::vector<std::string> ZasMonteCarloTool::namesToRun(const std::string &from, const std::string &to) const
{
    // The rows chosen are the choice.
    std::vector<std::string> names;
    auto *list = ctl<zListBox>(L_ALTERNS);
    for (int i = 0; list && i < list->count(); ++i) {
        if (!list->selected(i))
            continue;
        const std::string name = list->item(i);
        if (from != name)
            names.push_back(name);
        else if (!to.empty())
            names.push_back(to);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ZasMonteCarloTool::writeAltsToRun()
{
    StudyChange change(this, "list of alternatives to run not written");
    if (change.refused())
        return false;
    if (const int err = writeAltsToRunFile(namesToRun())) {
        altsToRunNotWritten(err);
        return false;
    }
    runsListChanged_ = false;
    return true;
}

void ZasMonteCarloTool::altsToRunNotWritten(int err)
{
    // The old list stays whole, and the window shows it again: the choice
    // in force is the one on disk.
    warn(couldNotWritePath(".quelp1-alts", err));
    readAltsToRun();
    updateDialog();
}

void ZasMonteCarloTool::readAltsToRun()
{
    clear_all_altern_flags();
    FILE *f = buf_open(".quelp1-alts", "r");
    if (f == nullptr) {
        // No list yet is usual (nothing chosen to run); anything else that
        // keeps the list from being read, the user is told.
        if (errno != ENOENT)
            log_msg(L_ERROR, "Can't open alternative run file '.quelp1-alts': %s\n", buf_open_failure());
        return;
    }
    // A line too long comes as an empty name; a zero byte or a failed
    // read ends the list (each said by the reader with its line).
    bool whole = true;
    for (const listed_alternative &listed : read_alternatives_to_run(f)) {
        const char *name = listed.name.c_str();
        if (listed.name.empty())
            whole = false;
        else if (search_altern_list(name) && std::strcmp(get_current_list_altern(), name) == 0)
            set_current_altern_list_flag(1);
    }
    if (buf_reading_stopped(f) || std::ferror(f))
        whole = false;
    struct stat st;
    const file_state read = fstat(fileno(f), &st) == 0 ? state_of(st) : file_state{};
    runsListChanged_ = false;
    buf_close(f);
    if (whole) {
        listSaidNotWhole = file_state{};
        return;
    }
    // A box, not only the log: a Go would run without what the rest of
    // the list names. Said once for this list (a list that cannot be
    // looked at is said each time).
    if (read.there && read == listSaidNotWhole)
        return;
    listSaidNotWhole = read;
    warn(kListNotWhole);
}

void ZasMonteCarloTool::cbLockOutputSettings()
{
    if (busy_)
        return;
    auto *lock = ctl<zCheckBox>(C_LOCK);
    lock_output_settings = lock && lock->check() ? 1 : 0;
    if (appWin)
        appWin->updatedOutputLocking();
}

void ZasMonteCarloTool::setLockOutputSettings(int on)
{
    if (auto *lock = ctl<zCheckBox>(C_LOCK))
        lock->check(on != 0);
}

void ZasMonteCarloTool::refreshMonteDialogs(bool readList)
{
    // The folder is listed for the report caches and the other Monte Carlo
    // windows: each fault of it is said once. The list of alternatives
    // stays in step with the rows and the working copy, which a Run pairs
    // with it by position.
    alternative_listings_together once;
    report_update_directory();
    if (readList)
        readAltsToRun();
    refreshMonteWindows();
    cbListBoxAlterns();
}

void ZasMonteCarloTool::cbOK()
{
    if (!accepting_)
        return;
    accepting_ = false;
    // What was typed and not set is set first; an alternative that could
    // not be saved keeps the window open with its edits (the reason was
    // shown).
    if (!takeTyped() || cbApplyAll() != 0) {
        accepting_ = true;
        return;
    }
    if (deleteOnClose())
        destroy();
    else
        hide();
}

void ZasMonteCarloTool::cbCancel()
{
    if (!accepting_)
        return;
    accepting_ = false;
    cbResetAll();
    if (deleteOnClose())
        destroy();
    else
        hide();
}
