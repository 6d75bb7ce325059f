// The Monte Carlo tool: the window from which the user prepares, starts,
// follows and cancels Monte Carlo runs. It lists the alternatives of the
// working directory, edits one at a time (where its flows, planned spill
// and elevations come from, its flow archive and the games of each archive
// game, its number of games, the data file of each year), creates, renames
// and deletes alternatives, chooses those to run (".quelp1-alts"), moves to
// another working directory, and runs the chosen ones on a run thread with
// three progress gauges (games of the year, years of the alternative,
// alternatives of the job). The run side lives in monte_run_control.cpp.
#pragma once

#include "app/inputs_in_force.h"
#include "app/run_thread.h"
#include "dialogs/dialog_base.h"
#include "kit/controls.h"
#include "modes/batch_guard.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct monte_object;
struct alternative_object;
class zTimer;
class zBitmapPane;

// "Save all edited data before changing directory?": Save (707), Discard
// (712) or Cancel (706, also a close).
class ZasPromptForAction : public zDialogFrame {
public:
    explicit ZasPromptForAction(zWindow *parent);
    ~ZasPromptForAction() override;
    int command(zCommandEvt *e) override;
    int result() const { return result_; }
    // The prompt being shown modally, or null (tests answer it).
    static ZasPromptForAction *shown_;
private:
    int result_ = 706;
};

class ZasMonteCarloTool : public zDialogFrame {
public:
    explicit ZasMonteCarloTool(zWindow *parent);
    ~ZasMonteCarloTool() override;

    int command(zCommandEvt *) override { return 0; }
    // Refused (0) while a run started here is active.
    int kill() override;

    // The output-settings lock changed elsewhere (the main window's menu).
    void setLockOutputSettings(int on);

    void updateDialog();
    void updateAlternative();
    void updateStatus();
    void disableFlowArchGroup();
    int someAltDirty() const;
    void cbListBoxAlterns();
    // Writes ".quelp1-alts" from the run flags. On a failure a box names
    // the file and the reason, and the flags are read back from the list
    // on disk (the choice in force); false then. Refused (false, a box
    // says why, the choice stays in the window) while another run works
    // in the directory. The box is shown once the folder's lock is free.
    [[nodiscard]] bool writeAltsToRun();
    // Writes every modified alternative (and the list of alternatives to
    // run when it changed); the number that could not be written.
    [[nodiscard]] int cbApplyAll();
    void cbResetAll();
    void cbPurgeAll();

    // The steps behind the buttons, with the name the user typed (the
    // buttons ask for it first). Each change of the study (these three,
    // Apply, Apply All, OK, the list of alternatives to run) holds the
    // directory's run lock while it writes: refused with a box, changing
    // nothing, while another run, batch or desktop, works there. Every
    // box of a change is shown after it has let the lock go.
    void createAlternative(const std::string &name);
    void renameAlternative(const std::string &newName);
    void deleteAlternative();
    // Goes to the directory the Current directory field names. Refused
    // with a box while any run works (it writes in the directory it
    // started in); the field then shows the directory the tool stays in.
    // False when the tool stays where it was.
    bool goToDirectory();
    // The one step every button that acts on the alternatives takes first
    // (Run, Apply, Apply All, OK, New, Rename, Go and the choice of another
    // alternative): what the user typed or picked into a field and did not
    // set is set as the field's own button sets it ("<<==" for the game
    // table and the year's file, Use for the archive and the number of
    // files; leaving "# games" for flows from user data; Go for the
    // directory, when `folderToo`). False at the first value refused: its
    // box said why, the fields show what the user gave, and the button
    // does nothing.
    [[nodiscard]] bool takeTyped(bool folderToo = true);
    // The working directory in the Current directory field.
    void showWorkingDirectory();

    // Run control.
    void cbRunMonte();
    void cbCancelMonte();
    void cbTimer();
    // The end of a run, queued by the timer behind the run's last gauge
    // values: the thread joined, the inputs in force put back, the window
    // given back, the Monte Carlo windows refreshed, the data controls
    // purged, and the status line told how the run ended. Nothing is
    // written in the folder: the list of alternatives to run is the one
    // the run wrote as it started (no row can be chosen while it runs).
    void endOfRun();
    // That status line text: how many of `count` alternatives finished and
    // failed (and, after a cancel, were stopped part way or not run), and
    // whether the inputs in force could be put back.
    static std::string runEndText(int status, int count, int finished, int failed, int stopped, bool cancelled,
                                  bool inputsBack);
    virtual void cbRunStatusChanged();
    void setStatusProgress(int games, int gamePercent, int years, int yearPercent, int alternatives,
                           int alternativePercent);
    void clearProgress();
    // The gauge text of a percentage: 25 characters of "+" and "_" with
    // " p% " in the middle (the percentage clamped to 0..100).
    static std::string textProgress(int percent);
    // True while a run started here is active (its timer exists).
    bool monteRunActive() const { return timer_ != nullptr; }

    int currentIndex() const { return current_; }
    const monte_object *workingCopy() const { return work_.get(); }
    alternative_object *currentRecord();
    const alternative_object *currentRecord() const;

    // Test hook: runs on the run thread before the driver starts, so a
    // test can hold a run while it looks at the window.
    static std::function<void()> runThreadHook_;
    // Asks for a name (caption, prompt, initial text): false on Cancel.
    // Tests replace it; the default shows the string prompt.
    static std::function<bool(zWindow *, const char *, const char *, const char *, std::string &)> askString_;

    static void _cbPurgeAll(void *receiver);
    static void _cbRunStatusChanged(void *receiver);

private:
    template <class T> T *ctl(int id) const { return dynamic_cast<T *>(control(id)); }
    void enableId(int id, bool on);
    void setText(int id, const char *text);
    std::string textOf(int id) const;
    void uncheck(int id, bool disable);
    void onControl(int id, int code);

    void CreateLocalList();
    void DestroyLocalList();
    void readMonteFiles();
    void readAltsToRun();
    // The names ".quelp1-alts" holds: the alternatives chosen in
    // "Alternatives to run", in byte order, with `from` named `to` instead
    // (left out when `to` is empty, as after a delete).
    std::vector<std::string> namesToRun(const std::string &from = "", const std::string &to = "") const;
    // A list of alternatives to run that could not be written (error
    // number `err`): said in a box, and the window shows the list on disk.
    void altsToRunNotWritten(int err);
    // A warning box (OK, the exclamation icon; the tool's caption unless
    // another is given). While a LaterBoxes scope lives it waits, and is
    // shown when the outermost ends.
    void warn(const std::string &text, const char *caption = nullptr);
    // Refreshes the report, comparison and analysis windows after the
    // alternatives or their outputs changed, reading the run flags from
    // ".quelp1-alts" when `readList`.
    void refreshMonteDialogs(bool readList);
    // Saves the list of alternatives to run when it changed, then the
    // record at i (every record when i < 0); the number of failures.
    [[nodiscard]] int ApplyLocalList(int i);
    // Writes the record at i when it was modified: 0, or 1 on a failure
    // (said in a box).
    [[nodiscard]] int applyRecord(int i);
    // Every record saved (not the list of alternatives to run); the number
    // of failures.
    [[nodiscard]] int applyRecords();
    void ResetLocalList(int i);
    void showSomeDirty(bool on);
    void showCurrDirty(bool on);
    // A field the user may change and a button sets (see takeTyped): the
    // text last shown in it by the tool, whether the user changed it since.
    struct TypedFields {
        std::vector<int> ids;
        ZatUnsetRange range;
        std::function<bool()> set;
    };
    std::vector<TypedFields> typed_;
    void makeTypedFields();
    // Shows `text` in a field as the user's own, to be set by its button
    // (a file picked, a refused value given back).
    void showAsTyped(int id, const std::string &text);
    // The fields of `id`'s button were set: what they show is in force.
    void fieldsSet(int id);
    bool readTyped(int edit, int inForce, long *v);
    void refuseTyped(int edit, int inForce, const std::string &why);
    void placeMarks();

    void cbCreate();
    void cbDelete();
    void cbRename();
    void cbOK();
    void cbCancel();
    void cbFlowFromArch();
    void cbFlowFromUser();
    void cbSpillFromArch(bool archive);
    void cbElevFromArch(bool archive);
    bool cbUseFlowFile();
    void cbGetFlowFile();
    bool cbNGames();
    void cbListBoxYears();
    bool cbSetNGame(bool all);
    int gameTableEntry() const;
    int gameOfRow(int row) const;
    std::string gameRowText(int game) const;
    void showGameTableEntry(int i);
    void recomputeTotal();
    bool cbUseNFiles();
    void cbListBoxFiles();
    void cbGetYearFile();
    bool cbSetFile(bool all);
    void cbGetDir();
    void cbComboBoxAlterns();
    // The position of the record named `name` in the working copy, or -1.
    int recordIndex(const std::string &name) const;
    // The alternative being edited is the one the drop-down shows.
    void showCurrentInCombo();
    // Puts the record at `at` in its byte-order place among the others
    // (the list's order); its new position.
    int placeRecord(int at);
    void cbLockOutputSettings();
    std::string trimLoadDirName(const std::string &path);
    // Shows why a file name cannot stand in the alternative file; true
    // when it cannot.
    bool refusedFileName(const std::string &name);

    void setRunControls(bool running);
    void MonteRunCleanup();

    // While any run works (a scenario or this tool's own), the working
    // directory stays: a box says so and the field shows it again. True
    // when refused.
    bool refusedWhileRunning();
    // While one lives, the boxes the tool says (warn) wait; the outermost
    // shows them as it ends. Made before a lock of the working directory
    // is taken, and so ended after it is let go: no box waits for OK while
    // the folder is held, which would keep every run out of it.
    class LaterBoxes {
    public:
        explicit LaterBoxes(ZasMonteCarloTool *tool);
        ~LaterBoxes();
        LaterBoxes(const LaterBoxes &) = delete;
        LaterBoxes &operator=(const LaterBoxes &) = delete;

    private:
        ZasMonteCarloTool *tool_;
    };
    struct Box {
        std::string text, caption;
    };
    std::vector<Box> laterBoxes_;
    int laterScopes_ = 0;
    // True while a run of this program (a scenario run of the main window,
    // or this tool's) may hold the working directory's lock: from its start
    // until its thread is joined.
    bool ownRunHoldsFolder() const;

    // One change of the study in the working directory: holds the
    // directory's run lock while it lives, so no run works there
    // meanwhile; a change made inside another shares its lock. refused()
    // when another run holds it: a box said so, ending with `notDone`, and
    // nothing may change. A directory that cannot be locked at all (a file
    // system without locks) is changed as before. The boxes said while it
    // lives are shown once the outermost change has let the lock go.
    class StudyChange {
    public:
        StudyChange(ZasMonteCarloTool *tool, const std::string &notDone);
        ~StudyChange();
        StudyChange(const StudyChange &) = delete;
        StudyChange &operator=(const StudyChange &) = delete;
        bool refused() const { return refused_; }

    private:
        ZasMonteCarloTool *tool_;
        LaterBoxes boxes_; // ends after the destructor let the lock go
        bool refused_ = false;
    };
    run_directory_lock studyLock_;
    int studyChanges_ = 0;

    int current_ = 0;
    bool accepting_ = false;
    bool busy_ = false;
    bool runsListChanged_ = false;
    std::unique_ptr<monte_object> work_;
    std::unique_ptr<monte_object> job_;
    std::unique_ptr<zTimer> timer_;
    // Set when a run starts here: from then on the counters, like the
    // gauges, show the last run's work, not the alternative being edited.
    bool countersShowRun_ = false;
    utRunThread thread_;
    utInputsInForce inputsInForce_;
    // The labels of the current alternative's archive games, in game
    // order; each row of the game table carries its game's number.
    std::vector<std::string> gameLabels_;
    zBitmapPane *windowMarks_[4] = {};
    zBitmapPane *currentMarks_[4] = {};
};

// Installs the window side of the driver's progress entry point (the
// values reach an open, running tool through the main thread). Kept when
// called again.
void installMonteGauges();

// Opens the tool, or brings the open one forward.
zWindow *openMonteCarloTool();
// The open tool, or null.
ZasMonteCarloTool *monteCarloTool();
