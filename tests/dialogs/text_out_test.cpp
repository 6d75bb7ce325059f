// The text-output pane: appended pieces become lines (pending text, tabs,
// repeat folding, trimming past a million characters), mouse selection and
// copy, and Save As with its questions answered through the kit's hook.
#include "dialogs/text_out.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "files/file_size_limit.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "dialogs/message_box_shot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets a fresh, shown 400x300 popup frame to hold its panes, and the kit is started once
// for the whole suite.
class TextOutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kitInit(); }
    void SetUp() override
    {
        frame = new zPopupFrame(nullptr, new zFrameSizer(0, 0, 400, 300), FRAME_NORMAL, "t");
        frame->show();
    }
    void TearDown() override
    {
        // The modal hook is cleared before the frame goes, so one test's answering lambda, which
        // may capture its locals, is never called in a later test.
        kitSetModalHook(nullptr);
        delete frame;
    }
    // Makes a pane with the given fold setting inside the frame, then lays the frame out and runs
    // pending events before returning, so each test starts from a settled pane.
    ZatTextOutPane *pane(int fold)
    {
        auto *p = new ZatTextOutPane(frame, nullptr, fold);
        frame->relayout();
        kitProcessEvents();
        return p;
    }
    std::vector<std::string> lines(ZatTextOutPane *p)
    {
        std::vector<std::string> out;
        for (int i = 0; i < p->lineCount(); ++i) out.push_back(p->line(i));
        return out;
    }
    zPopupFrame *frame = nullptr;
};

TEST_F(TextOutTest, PiecesBecomeLines)
{
    // Four equal lines: the line, then it came again three times.
    const std::string notice3 = "The preceding line was repeated 3 times.";
    // Each row feeds pieces to addStr in order, then checks the finished lines and the
    // unterminated tail. A tab pads to the next multiple of eight: "abc" is at column 3 and gets
    // five spaces; "abcdefgh" is already at column 8 and gets eight spaces, reaching 16. The
    // notice counts the extra copies, so two equal lines give "repeated 1 times".
    struct Case {
        const char *what;
        int fold;
        std::vector<const char *> pieces;
        std::vector<std::string> lines;
        std::string pending;
    } cases[] = {
        {"no line break yet", 0, {"abc"}, {}, "abc"},
        {"the rest of the line", 0, {"abc", "def\n"}, {"abcdef"}, ""},
        {"empty line between", 0, {"a\n\nb\n"}, {"a", "", "b"}, ""},
        {"tail stays pending", 0, {"one\ntwo\nthr", "ee"}, {"one", "two"}, "three"},
        {"tabs to stops of eight", 0, {"abc\tx\n\ty\nabcdefgh\tz\n"}, {"abc     x", "        y", "abcdefgh        z"}, ""},
        {"four equal lines fold", 1, {"same\n", "same\n", "same\n", "same\n"}, {"same", notice3}, ""},
        {"a different line follows the notice", 1, {"same\nsame\nsame\nsame\nother\n"}, {"same", notice3, "other"}, ""},
        {"two equal lines", 1, {"x\nx\n"}, {"x", "The preceding line was repeated 1 times."}, ""},
        {"empty lines never fold", 1, {"\n\n\n"}, {"", "", ""}, ""},
        {"folding off keeps all", 0, {"same\nsame\nsame\n"}, {"same", "same", "same"}, ""},
        {"a new run folds again", 1, {"a\na\nb\nb\nb\n"},
         {"a", "The preceding line was repeated 1 times.", "b", "The preceding line was repeated 2 times."}, ""},
        {"case matters", 1, {"Dam\ndam\n"}, {"Dam", "dam"}, ""},
    };
    // Each row gets its own pane, so neither fold state nor pending text carries into the next
    // row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZatTextOutPane *p = pane(c.fold);
        for (const char *piece : c.pieces) p->addStr(piece);
        EXPECT_EQ(lines(p), c.lines);
        EXPECT_EQ(p->pendingText(), c.pending);
        // nChar is checked against the lengths of the finished lines only, with no line breaks and
        // no pending tail. For "tail stays pending" that is 3 + 3 = 6, and "three" is not counted.
        unsigned sum = 0;
        for (auto &l : c.lines) sum += unsigned(l.size());
        EXPECT_EQ(p->nChar(), sum);
        delete p;
    }
}

TEST_F(TextOutTest, OldestLinesGoPastAMillionCharactersAndTheSelectionFollows)
{
    ZatTextOutPane *p = pane(0);
    const std::string block(999, 'x');
    for (int i = 0; i < 1000; ++i)
        p->addStr((block + char('A' + i % 26) + "\n").c_str()); // 1,000,000 characters exactly
    EXPECT_EQ(p->nChar(), 1000000u);
    EXPECT_EQ(p->lineCount(), 1000);
    p->SelectAll();
    int fl, fc, ll, lc;
    p->addStr("tail\n"); // over the limit: the first line goes
    EXPECT_LE(p->nChar(), ZatTextOutPane::maxChars);
    EXPECT_EQ(p->lineCount(), 1000);
    EXPECT_EQ(p->line(0).back(), 'B');
    EXPECT_EQ(p->line(999), "tail");
    p->selection(fl, fc, ll, lc);
    EXPECT_TRUE(p->selectionActive());
    EXPECT_EQ(fl, 0);
    EXPECT_EQ(ll, 998); // moved up with the text
    // A selection ending on line 1 ends when the text moves under it.
    p->Clear();
    // Two lines of 400,000 characters make 800,000. A third one brings the total to 1,200,000,
    // past the limit, so the first line goes and two remain.
    const std::string big(400000, 'b');
    p->addStr((big + "\n" + big + "\n").c_str());
    // The drag points below are measured from the top-left of the text, so the view must not be
    // scrolled.
    ASSERT_EQ(p->vertPos(), 0);
    zMouseClickEvt down(zPoint(1, 1), MK_LBUTTON, MK_LBUTTON);
    p->mouseButtonDown(&down);
    zMouseMoveEvt move(zPoint(3 * p->charWidth() + 1, p->lineHeight() + 1), MK_LBUTTON);
    p->mouseMove(&move);
    p->selection(fl, fc, ll, lc);
    EXPECT_EQ(std::vector<int>({fl, fc, ll, lc}), std::vector<int>({0, 0, 1, 3}));
    p->addStr((big + "\n").c_str());
    EXPECT_EQ(p->lineCount(), 2);
    EXPECT_FALSE(p->selectionActive());
    delete p;
}

TEST_F(TextOutTest, ClearResetsTheWidestLineTo80Columns)
{
    ZatTextOutPane *p = pane(0);
    p->addStr((std::string(200, 'w') + "\n").c_str());
    EXPECT_EQ(p->widestLine(), 200);
    p->Clear();
    // Clear brings the width back to the 80-column floor. A later 5-character line does not lower
    // it below 80.
    EXPECT_EQ(p->widestLine(), 80);
    EXPECT_EQ(p->lineCount(), 0);
    EXPECT_EQ(p->nChar(), 0u);
    EXPECT_FALSE(p->selectionActive());
    p->addStr("short\n");
    EXPECT_EQ(p->widestLine(), 80);
    delete p;
}

// One drag: the start and end cells, the text Copy should place on the clipboard, and whether a
// selection is left afterwards.
struct Drag { int line0, col0, line1, col1; std::string copied; bool active; };

TEST_F(TextOutTest, MouseSelectionAndCopy)
{
    ZatTextOutPane *p = pane(0);
    p->addStr("first line\nsecond line\nthird line\n");
    p->kitRender(); // measures the font
    // The cell size turns a line and column into a pixel point. The +1 below keeps each point
    // inside its cell rather than on the border.
    int cw = p->charWidth(), lh = p->lineHeight();
    Drag cases[] = {
        {0, 6, 0, 10, "line", true},
        {0, 6, 2, 5, "line\nsecond line\nthird", true},
        {2, 5, 0, 6, "line\nsecond line\nthird", true},  // dragged upward
        {1, 3, 1, 3, "", false},                          // a click leaves no selection
        {1, 0, 1, 99, "second line", true},               // columns clamp to the line
    };
    zClipboard clip;
    for (const Drag &d : cases) {
        SCOPED_TRACE(d.copied);
        clip.clear();
        // The clipboard is seeded with "unchanged", so a Copy with no selection can be seen to
        // leave it alone.
        clip.add("unchanged");
        zMouseClickEvt down(zPoint(d.col0 * cw + 1, d.line0 * lh + 1), MK_LBUTTON, MK_LBUTTON);
        p->mouseButtonDown(&down);
        zMouseMoveEvt move(zPoint(d.col1 * cw + 1, d.line1 * lh + 1), MK_LBUTTON);
        p->mouseMove(&move);
        zMouseClickEvt up(move.pos, MK_LBUTTON, 0);
        p->mouseButtonUp(&up);
        EXPECT_EQ(p->selectionActive(), d.active);
        p->Copy();
        // The upward drag copies the same text as the downward one, so the ends are put in order.
        // Column 99 is cut to the end of "second line".
        EXPECT_EQ(clip.getText(), d.active ? d.copied : "unchanged");
    }
    p->SelectAll();
    p->Copy();
    // Lines are joined with "\n" and get no trailing break.
    EXPECT_EQ(clip.getText(), "first line\nsecond line\nthird line");
    delete p;
}

// With no lines, a press, a drag and SelectAll all leave no selection, and rendering the empty
// pane must still succeed.
TEST_F(TextOutTest, AnEmptyPaneIgnoresClicksAndSelectAll)
{
    ZatTextOutPane *p = pane(0);
    zMouseClickEvt down(zPoint(5, 5), MK_LBUTTON, MK_LBUTTON);
    p->mouseButtonDown(&down);
    zMouseMoveEvt move(zPoint(50, 50), MK_LBUTTON);
    p->mouseMove(&move);
    p->SelectAll();
    EXPECT_FALSE(p->selectionActive());
    p->kitRender();
    delete p;
}

// Answers the kit's questions as a user would and records them.
struct Answers {
    std::string file;
    int overwrite = IDOK;
    std::vector<std::string> said;
    kitModalAnswer operator()(const kitModalRequest &r)
    {
        kitModalAnswer a;
        if (r.kind == kitModalRequest::FileSave) {
            a.result = file.empty() ? IDCANCEL : IDOK;
            a.fileName = file;
        } else {
            said.push_back(r.title + ": " + r.text);
            // Any other box is answered with OK.
            a.result = r.text == "File already exists, overwrite it?" ? overwrite : IDOK;
        }
        return a;
    }
};

TEST_F(TextOutTest, SaveAsAsksBeforeOverwritingAndReportsFailures)
{
    ZatTextOutPane *p = pane(0);
    p->addStr("alpha\n\tbeta\n");
    // mkstemp creates the file, so the first SaveAs meets a file that already exists.
    char name[] = "/tmp/quelp1-saveXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream(name) << "keep me\n";
    }
    // Held by shared_ptr so the hook's copy and the test share one Answers. This lets the test
    // change the replies between calls.
    auto answers = std::make_shared<Answers>();
    kitSetModalHook([answers](const kitModalRequest &r) { return (*answers)(r); });

    answers->file = name;
    answers->overwrite = IDCANCEL;
    // Declining the overwrite makes SaveAs return false and leaves the old content. Exactly one
    // question was asked.
    EXPECT_FALSE(p->SaveAs());
    EXPECT_EQ(read_text_file(name), "keep me\n");
    EXPECT_EQ(answers->said, std::vector<std::string>{"QUELP Passage: File already exists, overwrite it?"});

    answers->said.clear();
    answers->overwrite = IDOK;
    EXPECT_TRUE(p->SaveAs());
    // The saved text has its tab expanded: "\tbeta" becomes eight spaces and "beta".
    EXPECT_EQ(read_text_file(name), "alpha\n        beta\n");
    EXPECT_EQ(answers->said.size(), 1u);

    unlink(name);
    answers->said.clear();
    EXPECT_TRUE(p->SaveAs()); // a new file: no question
    EXPECT_EQ(read_text_file(name), "alpha\n        beta\n");
    EXPECT_TRUE(answers->said.empty());
    unlink(name);

    // A failed save says so and keeps the earlier file: the text goes to a
    // temporary file that replaces it only when written whole. A device is
    // never written through (nor replaced). The box names the file and the
    // reason.
    struct {
        const char *file;
        // When set, a 4096-byte FileSizeLimit is in force during that SaveAs.
        bool sizeLimit; // writes fail past a few bytes
        std::string said;
    } failures[] = {
        {"/nonexistent-dir/x.txt", false,
         "Save As Error: Unable to open file /nonexistent-dir/x.txt: No such file or directory."},
        {"/dev/full", false, "Save As Error: Unable to open file /dev/full: not a file that can be replaced."},
        {name, true, std::string("Save As Error: Unable to write file ") + name + ": File too large."},
    };
    // Each added line is 37 bytes, so 2000 of them give about 74,000 bytes, far past the 4096-byte
    // limit.
    for (int i = 0; i < 2000; ++i)
        p->addStr("a line long enough to pass the limit\n");
    for (auto &f : failures) {
        SCOPED_TRACE(f.file);
        { std::ofstream(name) << "keep me\n"; }
        answers->said.clear();
        answers->file = f.file;
        {
            // The limit lives only in this block, so it is lifted before the file is read back.
            std::unique_ptr<FileSizeLimit> limit;
            if (f.sizeLimit)
                limit = std::make_unique<FileSizeLimit>(4096);
            EXPECT_FALSE(p->SaveAs());
        }
        ASSERT_FALSE(answers->said.empty());
        EXPECT_EQ(answers->said.back(), f.said);
        // After every failure the prepared file still reads "keep me".
        EXPECT_EQ(read_text_file(name), "keep me\n");
    }
    // The box as the user sees it.
    answerFileDialogThenShowBoxes("/nonexistent-dir/x.txt");
    auto shot = shootNextMessageBox("save-as-failed-box");
    EXPECT_FALSE(p->SaveAs());
    EXPECT_TRUE(shot->taken);
    EXPECT_EQ(shot->text, "Unable to open file /nonexistent-dir/x.txt: No such file or directory.");
    // The Answers hook is installed again, since the previous step replaced it.
    kitSetModalHook([answers](const kitModalRequest &r) { return (*answers)(r); });
    answers->said.clear();
    answers->file.clear(); // the user cancels the file dialog
    EXPECT_FALSE(p->SaveAs());
    EXPECT_TRUE(answers->said.empty());
    delete p;
    unlink(name);
}

TEST_F(TextOutTest, WindowCommandsAndFile)
{
    // The dialog is built on its own, with no parent frame. The tests delete it through command
    // 414 or with delete.
    auto *w = new ZatTextOutDialog(nullptr, new zFrameSizer(20, 20, 400, 300), 445, "Report", 0);
    char name[] = "/tmp/quelp1-addfileXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(name);
        // Each row is "row N " plus 20 dots, so row 49 is known exactly for the check below.
        for (int i = 0; i < 50; ++i) out << "row " << i << " " << std::string(20, '.') << "\n";
    }
    w->addFile(name);
    {
        // A file that cannot be opened or read (a directory opens, but
        // its read fails) adds nothing and is logged with the reason.
        char folder[] = "/tmp/quelp1-addfolderXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        LogCapture log;
        w->addFile("/nonexistent/file");
        w->addFile(folder);
        rmdir(folder);
        EXPECT_EQ(log.text(), "ERROR: /nonexistent/file:No such file or directory\nERROR: " + std::string(folder) +
                                  ":Is a directory\n");
    }
    unlink(name);
    // Only the 50 rows of the readable file were added. The two failed files added nothing.
    EXPECT_EQ(w->pane()->lineCount(), 50);
    EXPECT_EQ(w->pane()->line(49), "row 49 " + std::string(20, '.'));
    EXPECT_EQ(w->helpPage(), 83);
    // A handled command returns 1, and the unknown id 999 returns 0.
    zCommandEvt selectAll(418), copy(417), other(999);
    EXPECT_EQ(w->command(&selectAll), 1);
    EXPECT_EQ(w->command(&copy), 1);
    // Copy after SelectAll puts the text on the clipboard starting from the first row.
    EXPECT_EQ(zClipboard().getText().substr(0, 6), "row 0 ");
    EXPECT_EQ(w->command(&other), 0);
    zCommandEvt close(414);
    w->command(&close); // deletes the window
    // Pending events are run after the window deletes itself, before the fixture tears down.
    kitProcessEvents();
}

TEST_F(TextOutTest, PrintingWritesPagesToAPdf)
{
    auto *w = new ZatTextOutDialog(nullptr, new zFrameSizer(20, 20, 400, 300), 445, "Report", 0);
    // 300 lines give the print job several pages to write.
    for (int i = 0; i < 300; ++i) w->addString(kitFormat("printed line %d\n", i).c_str());
    std::string pdf = std::string(QUELP_BINARY_DIR) + "/text-out-print.pdf";
    // Any old PDF is removed, so the header check reads only this run's output.
    unlink(pdf.c_str());
    // Only the printer setup is answered, with OK and the PDF path. Any other request gets a
    // default answer.
    kitSetModalHook([pdf](const kitModalRequest &r) {
        kitModalAnswer a;
        if (r.kind == kitModalRequest::PrinterSetup) {
            a.result = IDOK;
            a.fileName = pdf;
        }
        return a;
    });
    zCommandEvt print(102);
    w->command(&print);
    std::string head = read_text_file(pdf).substr(0, 5);
    EXPECT_EQ(head, "%PDF-");
    // Once the print has run, no pages are left to print.
    EXPECT_FALSE(w->pane()->morePages());
    delete w;
}

// A print to a file that cannot be made says so with the reason (tests
// run as root: a folder that does not exist stands in for a read-only one).
TEST_F(TextOutTest, PrintThatCannotBeWrittenSaysWhy)
{
    auto *w = new ZatTextOutDialog(nullptr, new zFrameSizer(20, 20, 400, 300), 445, "Report", 0);
    w->addString("printed line\n");
    char dir[] = "/tmp/quelp text print XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // A regular file, so "plain/log.pdf" fails with "Not a directory".
    const std::string plain = std::string(dir) + "/plain";
    { std::ofstream(plain) << "x"; }
    const struct {
        std::string file, said;
    } cases[] = {
        {"/nonexistent-quelp1-folder/log.pdf",
         "Unable to print to file /nonexistent-quelp1-folder/log.pdf: No such file or directory."},
        {plain + "/log.pdf", "Unable to print to file " + plain + "/log.pdf: Not a directory."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<kitModalRequest> asked;
        // The hook captures the row by reference and answers every request with OK and the row's
        // file. That includes the error box.
        kitSetModalHook([&](const kitModalRequest &r) {
            asked.push_back(r);
            kitModalAnswer a;
            a.result = IDOK;
            a.fileName = c.file;
            return a;
        });
        zCommandEvt print(102);
        w->command(&print);
        // Exactly two requests: the print setup, then the error box checked below.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].kind, kitModalRequest::MessageBox);
        EXPECT_EQ(asked[1].title, "Print Error");
        EXPECT_EQ(asked[1].text, c.said);
    }
    // The failure as the user sees it.
    kitSetModalHook([&](const kitModalRequest &r) {
        kitModalAnswer a;
        if (r.kind == kitModalRequest::PrinterSetup) {
            a.result = IDOK;
            a.fileName = cases[0].file;
            kitSetModalHook(nullptr); // the message box that follows is shown
        }
        return a;
    });
    auto shot = shootNextMessageBox("print-failed-box");
    zCommandEvt print(102);
    w->command(&print);
    EXPECT_TRUE(shot->taken);
    EXPECT_EQ(shot->text, cases[0].said);
    delete w;
    // The file is removed before the folder, since rmdir only removes an empty folder.
    std::remove(plain.c_str());
    rmdir(dir);
}

} // namespace
