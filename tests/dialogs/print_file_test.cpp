// Printing a pane into a PDF file replaced whole: a failure is told once,
// in the "Print Error" box (nothing logged that would bring the log window
// forward over it); the pages go through the descriptor of the temporary
// file made, so a link planted at its name is never written through and
// never renamed over the file chosen; and a print stopped by the file-size
// limit leaves no temporary file.
#include "dialogs/print_file.h"

#include "files/safe_output.h"
#include "kit/app.h"
#include "kit/display.h"
#include "kit/modal.h"
#include "kit/print.h"
#include "kit/window.h"
#include "modes/batch_guard.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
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

std::vector<std::string> namesIn(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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

// The printer setup answered with `file`; every question kept.
struct Answers {
    std::vector<kitModalRequest> asked;
    explicit Answers(const std::string &file)
    {
        kitSetModalHook([this, file](const kitModalRequest &r) {
            asked.push_back(r);
            kitModalAnswer a;
            a.result = IDOK;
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
    int printTo(const std::string &file)
    {
        Answers answers(file);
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
    EXPECT_EQ(printTo(d.file("earlier.pdf")), 1);
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_EQ(read_text_file(d.file("earlier.pdf")).substr(0, 5), "%PDF-");
    EXPECT_EQ(namesIn(d.path()), std::vector<std::string>{"earlier.pdf"});
}

// Each failure is said once, in the box; the log hears nothing of it.
TEST_F(PrintFileTest, AFailureIsToldOnceInTheBox)
{
    ScratchDir d;
    fs::create_directory(d.file("folder.pdf"));
    struct Case {
        std::string file;
        std::function<void()> whilePrinting;
        std::string said;
    } cases[] = {
        {d.file("missing/out.pdf"), nullptr,
         "Unable to print to file " + d.file("missing/out.pdf") + ": No such file or directory."},
        {d.file("folder.pdf"), nullptr,
         "Unable to print to file " + d.file("folder.pdf") + ": not a file that can be replaced."},
        // The name chosen became a folder while the pages were drawn.
        {d.file("late.pdf"), [&d]() { fs::create_directory(d.file("late.pdf")); },
         "Unable to print to file " + d.file("late.pdf") + ": Is a directory."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        pane_->whilePrinting = c.whilePrinting;
        LogCapture log;
        EXPECT_EQ(printTo(c.file), 0);
        ASSERT_EQ(asked_.size(), 2u);
        EXPECT_EQ(asked_[1].kind, kitModalRequest::MessageBox);
        EXPECT_EQ(asked_[1].title, "Print Error");
        EXPECT_EQ(asked_[1].text, c.said);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(namesIn(d.path()), (std::vector<std::string>{"folder.pdf", "late.pdf"}));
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
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[1].text, "Unable to print to file " + d.file("earlier.pdf") +
                                  ": its temporary file was replaced by another file.");
    EXPECT_EQ(namesIn(d.path()), (std::vector<std::string>{"earlier.pdf", "victim"}));
}

// Past the file-size limit the desktop program ends (status 1) naming the
// file, and neither the temporary file nor a cut document is left.
TEST_F(PrintFileTest, APrintStoppedByTheFileSizeLimitLeavesNoTemporaryFile)
{
    ScratchDir d;
    spit(d.file("earlier.pdf"), "the earlier print");
    const std::string file = d.file("earlier.pdf");
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            install_desktop_guards();
            printTo(file);
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "file size limit exceeded writing \\{.*/earlier\\.pdf\\}");
    EXPECT_EQ(read_text_file(file), "the earlier print");
    EXPECT_EQ(namesIn(d.path()), std::vector<std::string>{"earlier.pdf"});
}
