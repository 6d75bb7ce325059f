// Printing a pane into a PDF file replaced whole: a failure is told once,
// in the "Print Error" box (nothing logged that would bring the log window
// forward over it); the pages go through the descriptor of the temporary
// file made, so a link planted at its name is never written through and
// never renamed over the file chosen; a print stopped by a full disk or
// the file-size limit fails in its box with the system's reason and leaves
// no temporary file; and a file of the session named in the real file
// dialog is refused with no question before.
#include "dialogs/print_file.h"

#include "files/safe_output.h"
#include "kit/app.h"
#include "kit/display.h"
#include "kit/modal.h"
#include "kit/print.h"
#include "kit/window.h"
#include "modes/batch_guard.h"
#include "support/full_disk.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/program_runner.h"
#include "dialogs/shots.h"
#include "modes/run_files.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// When set, the next temporary file made is at once replaced by a link to
// this file, as another user of a shared directory could do.
std::string plantLinkTo;

} // namespace

// Stands in for the C library's mkostemp in this test program (the links
// the program's own calls to it).
extern "C" int mkostemp(char *name, int flags)
{
    using real_t = int (*)(char *, int);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "mkostemp"));
    const int fd = real(name, flags);
    if (fd >= 0 && !plantLinkTo.empty()) {
        unlink(name);
        if (symlink(plantLinkTo.c_str(), name) != 0)
            ADD_FAILURE() << "no link planted at " << name;
        plantLinkTo.clear();
    }
    return fd;
}

namespace {

void spit(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A pane of one page of text; `whilePrinting` runs as the page is drawn.
class PagePane : public zPane {
public:
    explicit PagePane(zWindow *parent) : zPane(parent) {}
    std::function<void()> whilePrinting;
    int print(zPrinterDisplay *d, zRect *) override
    {
        if (whilePrinting)
            whilePrinting();
        for (int line = 0; line < 40; ++line)
            d->text(100, 100 + 60 * line, "a printed line of the page");
        return 1;
    }
};

// The printer setup answered with `file`, the question over an existing
// file with `overwrite`, any other with OK; every question kept.
struct Answers {
    std::vector<kitModalRequest> asked;
    Answers(const std::string &file, int overwrite)
    {
        kitSetModalHook([this, file, overwrite](const kitModalRequest &r) {
            asked.push_back(r);
            kitModalAnswer a;
            a.result = r.text == "File already exists, overwrite it?" ? overwrite : IDOK;
            a.fileName = file;
            return a;
        });
    }
    ~Answers() { kitSetModalHook(nullptr); }
};

class PrintFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kitInit();
        frame_ = std::make_unique<zPane>(nullptr);
        pane_ = new PagePane(frame_.get());
    }
    // Prints the pane into `file` as the windows do. The pages printed.
    int printTo(const std::string &file, int overwrite = IDOK)
    {
        Answers answers(file, overwrite);
        zPrinterDisplay display;
        if (!display.printerSetup(frame_.get()))
            return -1;
        const int pages = zatPrintToFile(frame_.get(), pane_, &display, "test print");
        asked_ = answers.asked;
        return pages;
    }
    std::unique_ptr<zPane> frame_;
    PagePane *pane_ = nullptr;
    std::vector<kitModalRequest> asked_;
};

} // namespace

TEST_F(PrintFileTest, APrintReplacesTheFileChosenWhole)
{
    ScratchDir d;
    spit(d.file("earlier.pdf"), "the earlier print");
    // The existing file is confirmed once, by the print itself; Cancel
    // keeps it.
    EXPECT_EQ(printTo(d.file("earlier.pdf"), IDCANCEL), 0);
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(read_text_file(d.file("earlier.pdf")), "the earlier print");
    EXPECT_EQ(printTo(d.file("earlier.pdf")), 1);
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[1].title, "QUELP Passage");
    EXPECT_EQ(asked_[1].text, "File already exists, overwrite it?");
    EXPECT_EQ(read_text_file(d.file("earlier.pdf")).substr(0, 5), "%PDF-");
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"earlier.pdf"});
}

// Each failure is said once, in the box; the log hears nothing of it.
TEST_F(PrintFileTest, AFailureIsToldOnceInTheBox)
{
    ScratchDir d, full;
    fs::create_directory(d.file("folder.pdf"));
    struct Case {
        std::string file;
        std::function<void()> whilePrinting;
        std::string said;
        bool diskFull = false;
    } cases[] = {
        {d.file("missing/out.pdf"), nullptr,
         "Unable to print to file " + d.file("missing/out.pdf") + ": No such file or directory."},
        {d.file("folder.pdf"), nullptr,
         "Unable to print to file " + d.file("folder.pdf") + ": Is a directory."},
        {"/dev/full", nullptr, "Unable to print to file /dev/full: not a file that can be replaced."},
        // The name chosen became a folder while the pages were drawn.
        {d.file("late.pdf"), [&d]() { fs::create_directory(d.file("late.pdf")); },
         "Unable to print to file " + d.file("late.pdf") + ": Is a directory."},
        // The pages cannot be written: the system's reason.
        {full.file("out.pdf"), nullptr, "Unable to print to file " + full.file("out.pdf") + ": No space left on device.",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        pane_->whilePrinting = c.whilePrinting;
        LogCapture log;
        // A name already there is confirmed before anything is written.
        const size_t questions = fs::exists(c.file) ? 1 : 0;
        std::optional<fulldisk::Full> diskFull;
        if (c.diskFull)
            diskFull.emplace(full.path());
        EXPECT_EQ(printTo(c.file), 0);
        diskFull.reset();
        ASSERT_EQ(asked_.size(), 2u + questions);
        EXPECT_EQ(asked_.back().kind, kitModalRequest::MessageBox);
        EXPECT_EQ(asked_.back().title, "Print Error");
        EXPECT_EQ(asked_.back().text, c.said);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"folder.pdf", "late.pdf"}));
    EXPECT_EQ(names_in(full.path()), std::vector<std::string>{});
}

// A link planted at the temporary file's name as soon as it is made: the
// pages still go into the file made (the link's target is untouched), and
// since the name no longer holds that file, nothing is renamed over the
// file chosen.
TEST_F(PrintFileTest, ALinkPlantedAtTheTemporaryNameIsNotWrittenThrough)
{
    ScratchDir d;
    spit(d.file("earlier.pdf"), "the earlier print");
    spit(d.file("victim"), "another user's file");
    plantLinkTo = d.file("victim");
    EXPECT_EQ(printTo(d.file("earlier.pdf")), 0);
    EXPECT_TRUE(plantLinkTo.empty());
    EXPECT_EQ(read_text_file(d.file("victim")), "another user's file");
    EXPECT_FALSE(fs::is_symlink(d.file("earlier.pdf")));
    EXPECT_EQ(read_text_file(d.file("earlier.pdf")), "the earlier print");
    ASSERT_EQ(asked_.size(), 3u);
    EXPECT_EQ(asked_[2].text, "Unable to print to file " + d.file("earlier.pdf") +
                                  ": its temporary file was replaced by another file.");
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"earlier.pdf", "victim"}));
}

// Past the file-size limit the desktop program goes on: the print fails,
// said in its box with the file and the reason, and neither the temporary
// file nor a cut document is left.
TEST_F(PrintFileTest, APrintStoppedByTheFileSizeLimitFailsAndTheProgramGoesOn)
{
    ScratchDir d;
    spit(d.file("earlier.pdf"), "the earlier print");
    const std::string file = d.file("earlier.pdf");
    EXPECT_EXIT(
        {
            install_desktop_guards();
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            const int pages = printTo(file);
            std::fprintf(stderr, "pages %d, said: %s\n", pages, asked_.empty() ? "" : asked_.back().text.c_str());
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "pages 0, said: Unable to print to file .*/earlier\\.pdf: File too large\\.");
    EXPECT_EQ(read_text_file(file), "the earlier print");
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"earlier.pdf"});
}

// Through the dialogs a user sees: the printer setup's file dialog names a
// file of the session that exists; no question comes before the print's
// refusal, which is the only box.
TEST_F(PrintFileTest, AFileOfTheSessionIsRefusedWithNoQuestionBefore)
{
    ScratchDir d;
    const std::string river = d.file("river.desc");
    spit(river, "the river description");
    begin_session();
    note_river_description(river);
    kitSetModalHook(nullptr);
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

    // Names the file in the file dialog and presses its Save button; every
    // message box shown (the dialog's own question or the program's) is
    // kept, grabbed and answered with its Yes or OK.
    std::vector<std::string> boxes;
    bool named = false;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxes.push_back(box->text().toStdString());
            EXPECT_TRUE(box->grab().save(QString::fromStdString(shotPath(
                "print-to-session-file-box-" + std::to_string(boxes.size())))));
            QAbstractButton *answer = box->defaultButton();
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::YesRole || box->buttonRole(b) == QMessageBox::AcceptRole)
                    answer = b;
            if (answer)
                answer->click();
            else
                box->done(0);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && !named) {
            named = true;
            dialog->selectFile(QString::fromStdString(river));
            EXPECT_TRUE(dialog->grab().save(QString::fromStdString(shotPath("print-to-session-file-dialog"))));
            // Pressed once this call has returned, so the questions it
            // brings are seen here too.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    driver.start();
    zPrinterDisplay display;
    ASSERT_TRUE(display.printerSetup(frame_.get()));
    EXPECT_EQ(zatPrintToFile(frame_.get(), pane_, &display, "test print"), 0);
    driver.stop();
    EXPECT_TRUE(named);
    EXPECT_EQ(boxes, std::vector<std::string>{write_refusal(river, file_writer::other)});
    EXPECT_EQ(read_text_file(river), "the river description");
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"river.desc"});
    begin_session();
}
