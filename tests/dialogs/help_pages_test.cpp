// Every help page the program can open is written in the help file: the
// pages of every data control, of every graph and equation token on every
// site of the sample river, of the windows that open a fixed page, and of
// the items of the Help menu. Pages are gathered from the program itself
// (its global data controls, its token factories, its menu bar) and from
// its sources (the fixed page numbers of the windows), never listed here
// by hand. Also: the help file is found beside the program, and what the
// pages name of the program exists in it: every quoted caption is the text
// of a control, menu item, table label or Mouse Tool choice, every menu
// path ("Flow, Headwaters, Flows") leads through the menus as written, and
// every day named with its date ("day 90 is March 31") has that date.
#include "sample_river.h"

#include "app/idc_edit_graph.h"
#include "app/idc_equation.h"
#include "app/idc_list.h"
#include "app/idc_schedule.h"
#include "app/idc_select.h"
#include "app/idc_time.h"
#include "app/ut_utilities.h"
#include "dialogs/log_window.h"
#include "dialogs/resources.h"
#include "dialogs/shots.h"
#include "dialogs/text_out.h"
#include "engine/records.h"
#include "graphs/data/token.h"
#include "graphs/data/token_builder.h"
#include "kit/dialog_geometry.h"
#include "kit/menu.h"
#include "kit/resource.h"
#include "map/mouse_tool.h"
#include "modes/command_line.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string kHelpFile = std::string(QUELP_SOURCE_DIR) + "/data/quelp1.zhp";

std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Page number -> where it was found (for the failure message).
using PageSources = std::map<long, std::set<std::string>>;

// The text a reader sees: tags and entities dropped, blanks folded.
std::string visibleText(const std::string &html)
{
    std::string plain = std::regex_replace(html, std::regex("<[^>]*>|&[a-z]+;|&#[0-9]+;"), " ");
    return std::regex_replace(plain, std::regex("\\s+"), " ");
}

// Checks every gathered page against the help file.
void expectWritten(const PageSources &pages)
{
    zHelp help(kHelpFile.c_str());
    for (const auto &[page, from] : pages) {
        std::string where;
        for (const std::string &f : from)
            where += " " + f;
        SCOPED_TRACE("page " + std::to_string(page) + " opened by" + where);
        const std::string html = help.pageText(page);
        EXPECT_EQ(html.find("not written"), std::string::npos);
        EXPECT_NE(html.find("<h2>"), std::string::npos) << "a page starts with its title";
        // A title and at least a few sentences of explanation.
        EXPECT_GE(visibleText(html).size(), 150u) << html;
    }
}

// ---- data controls --------------------------------------------------------------------

struct NamedControl {
    const char *name;
    interfaceDataControl *control;
};

const NamedControl kControls[] = {
#define C(x) {#x, &x}
    C(idcegHeadwaterFlow_),     C(idcegHeadwaterTemp_),    C(idcegBasinVolume_),    C(idcegEditDamFlow_),
    C(idcegFlowLoss_),          C(idcegElevationChange_),  C(idcSpillEquation_),    C(idcNSatEquation_),
    C(idcFGEEquation_),         C(idcTransMortEquation_),  C(idcDamDelayEquation_), C(idcNightNSatEquation_),
    C(idcBackupNSatEquation_),  C(idcGasDistEquation_),    C(idcGasMortEquation_),  C(idcFDensEquation_),
    C(idcMigrationEquation_),   C(idcPredTempEquation_),   C(idcSimpleMortEquation_), C(idcFLUSHTransEquation_),
    C(idcRiverParameters_),     C(idcHeadwaterModulation_), C(idcHdwUnregMaxFlow_), C(idcPredDistCoef_),
    C(idcReachPredCoeff_),      C(idcPredMortCoef_),       C(idcTailracePredCoeff_), C(idcForebayPredCoeff_),
    C(idcVVAR_),                C(idcMigRateVar_),         C(idcDamSpillCap_),      C(idcDamTailraceLength_),
    C(idcPhouseCap_),           C(idcPhouseSpillThresh_),  C(idcPhousePriority_),   C(idcDamOutputSetting_),
    C(idcReachOutputSetting_),  C(idcHeadwOutputSetting_), C(idcDamGasTheta_),      C(idcDamKEntrain_),
    C(idcReachGasTheta_),       C(idcPlannedSpillDays_),   C(idcFishSpillList_),    C(idcPhouseSchedList_),
    C(idcReachPredDensity_),    C(idcDamPredDensity_),     C(idcDamMortality_),     C(idcSeparationProb_),
    C(idcFGE_),                 C(idcPredatorProbability_),
#undef C
};

// The global data controls the headers of src/app declare.
std::set<std::string> declaredControls()
{
    std::set<std::string> names;
    const std::regex decl("^extern (idc\\w+) (idc\\w+_);", std::regex::multiline);
    for (const auto &e : fs::directory_iterator(std::string(QUELP_SOURCE_DIR) + "/src/app")) {
        if (e.path().extension() != ".h")
            continue;
        const std::string text = readFile(e.path());
        for (std::sregex_iterator m(text.begin(), text.end(), decl), end; m != end; ++m)
            names.insert((*m)[2]);
    }
    return names;
}

// ---- fixed pages in the window sources ------------------------------------------------

// The page numbers the windows open by a constant: jumpToPage(82),
// zatHelp(76), helpPage = 74, int helpPage_ = 83, and the report tools'
// pages given to their base constructor.
PageSources fixedPagesInSources()
{
    PageSources pages;
    const std::regex fixed("jumpToPage\\((\\d+)\\)|zatHelp\\((\\d+)\\)|helpPage_?\\s*=\\s*(\\d+)|"
                           "ReportTool\\([^;{]*\"[^\"]*\",\\s*(\\d+)\\)");
    for (const auto &e : fs::recursive_directory_iterator(std::string(QUELP_SOURCE_DIR) + "/src")) {
        const std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".h")
            continue;
        const std::string text = readFile(e.path());
        for (std::sregex_iterator m(text.begin(), text.end(), fixed), end; m != end; ++m)
            for (size_t g = 1; g < m->size(); ++g)
                if ((*m)[g].matched)
                    pages[std::stol((*m)[g])].insert(e.path().filename().string());
    }
    return pages;
}

class HelpPages : public sample::Test {};

TEST_F(HelpPages, EveryDataControlsPageIsWritten)
{
    // The table covers every data control the program declares.
    std::set<std::string> listed;
    for (const NamedControl &c : kControls)
        listed.insert(c.name);
    EXPECT_EQ(listed, declaredControls());

    PageSources pages;
    for (const NamedControl &c : kControls)
        pages[c.control->helpPage].insert(c.name);
    // The windows show distinct pages: at least the list, select, schedule
    // and time-of-day controls each have their own.
    EXPECT_GT(pages.size(), 30u);
    expectWritten(pages);
}

TEST_F(HelpPages, EveryTokenOnEverySiteHasAWrittenPage)
{
    LogCapture log;
    PageSources pages;
    int tokens = 0;
    // Every request id of the graph and equation windows.
    for (int id = 4000; id < 4600; ++id) {
        for (river_segment *seg = river_mouth; seg; seg = seg->next) {
            if (ZatGraphDataToken *t = makeSiteToken(id, seg->seg_name.c_str())) {
                pages[t->helpPage].insert("token " + std::to_string(id));
                ++tokens;
                delete t;
            }
        }
        datContainer eq(0, 3, 1);
        eq.setString(2, "probe");
        if (ZatGraphDataToken *t = ZatGraphDataTokenBuilder::instance()->getToken(id, &eq)) {
            pages[t->helpPage].insert("equation " + std::to_string(id));
            ++tokens;
            delete t;
        }
    }
    // Graphs of dams, reaches and headwaters, passage histograms and the
    // equation curves were all made.
    EXPECT_GT(tokens, 100);
    EXPECT_GT(pages.size(), 35u);
    expectWritten(pages);
}

TEST_F(HelpPages, EveryFixedWindowPageIsWritten)
{
    PageSources pages = fixedPagesInSources();
    // The text-output and log windows keep theirs in a member.
    auto *text = new ZatTextOutDialog(nullptr, new zFrameSizer(20, 20, 300, 200), 445, "probe", 0);
    pages[text->helpPage()].insert("text window");
    delete text;
    if (ZatLogDialog *log = ZatLogDialog::instance(nullptr, 0))
        pages[log->helpPage()].insert("log window");
    // Map, Monte Carlo, analysis, comparison, reports, release, transport,
    // run settings, schedule tool, text and log windows at least.
    EXPECT_GE(pages.size(), 12u);
    expectWritten(pages);
}

TEST_F(HelpPages, EveryHelpMenuItemOpensAWrittenPageOrAsksItsBox)
{
    const kitMenuNode *helpMenu = nullptr;
    const std::vector<kitMenuNode> bar = kitMenuBarTree(appWin);
    for (const kitMenuNode &n : bar)
        if (n.text == "&Help")
            helpMenu = &n;
    ASSERT_NE(helpMenu, nullptr);
    PageSources pages;
    int boxes = 0;
    for (const kitMenuNode &item : helpMenu->children) {
        if (item.separator)
            continue;
        appWin->help_->jumpToPage(0);
        // The About box runs its own modal loop: closed with its OK.
        bool box = false;
        postToMainThread([&box]() {
            if (DAbout::shown_) {
                box = true;
                DAbout::shown_->sendCommand(710);
            }
        });
        appWin->sendCommand(item.id);
        kitProcessEvents();
        if (appWin->help_->shownPage() != 0)
            pages[appWin->help_->shownPage()].insert(item.text);
        else
            boxes += box;
    }
    EXPECT_EQ(pages.size() + boxes, helpMenu->children.size());
    EXPECT_GE(pages.size(), 6u);
    expectWritten(pages);
}

// ---- what the pages name ------------------------------------------------------------

// A caption as a reader sees it named in the help: without its "&", the
// dots of an item that opens a window, and surrounding blanks.
std::string plainCaption(std::string c)
{
    c.erase(std::remove(c.begin(), c.end(), '&'), c.end());
    while (!c.empty() && (c.back() == '.' || c.back() == ' '))
        c.pop_back();
    while (!c.empty() && c.front() == ' ')
        c.erase(c.begin());
    return c;
}

// What the .cpp files of src/ give in the first group of `pattern` that
// matched, for every match.
std::set<std::string> textsInSources(const std::regex &pattern)
{
    std::set<std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(std::string(QUELP_SOURCE_DIR) + "/src")) {
        if (e.path().extension() != ".cpp")
            continue;
        const std::string text = readFile(e.path());
        for (std::sregex_iterator m(text.begin(), text.end(), pattern), end; m != end; ++m)
            for (size_t g = 1; g < m->size(); ++g)
                if ((*m)[g].matched) {
                    out.insert((*m)[g]);
                    break;
                }
    }
    return out;
}

// The menu trees of the compiled-in menu resources (the text and log
// windows' menus).
std::vector<kitMenuNode> resourceMenu(int id)
{
    const auto *item = static_cast<const kitMenuItem *>(zAppFindResource(id, RES_MENU));
    std::vector<kitMenuNode> top;
    std::vector<std::vector<kitMenuNode> *> open{&top};
    for (; item && item->type != MENU_END; ++item) {
        if (item->type == MENU_POPUP_END) {
            open.pop_back();
            continue;
        }
        kitMenuNode n;
        n.text = item->text ? item->text : "";
        n.id = item->id;
        n.separator = item->type == MENU_SEPARATOR;
        open.back()->push_back(n);
        if (item->type == MENU_POPUP)
            open.push_back(&open.back()->back().children);
    }
    return top;
}

void addMenuCaptions(const std::vector<kitMenuNode> &nodes, std::set<std::string> &out)
{
    for (const kitMenuNode &n : nodes) {
        if (!n.separator)
            out.insert(plainCaption(n.text));
        addMenuCaptions(n.children, out);
    }
}

// Every caption a user meets in the program: dialog layouts (captions and
// control texts), the buttons the windows build in code, menus, the labels
// of the list tables and the Mouse Tool's choices.
std::set<std::string> programCaptions(const std::vector<std::vector<kitMenuNode>> &menus)
{
    std::set<std::string> out;
    for (int id : resourceIds(RES_DIALOG)) {
        const auto *l = static_cast<const kitDialogLayout *>(zAppFindResource(id, RES_DIALOG));
        if (l->caption)
            out.insert(plainCaption(l->caption));
        for (const kitControlRecord *c = l->controls; c && (c->classCode != 0 || c->className); ++c)
            if (c->text)
                out.insert(plainCaption(c->text));
    }
    // Code-built buttons are listed as {id, "caption", width}.
    for (const std::string &c : textsInSources(std::regex("\\{\\s*\\w+,\\s*\"([^\"]+)\",\\s*\\d+\\s*\\}")))
        out.insert(plainCaption(c));
    for (const auto &tree : menus)
        addMenuCaptions(tree, out);
    for (const NamedControl &c : kControls) {
        if (auto *list = dynamic_cast<idcListBase *>(c.control)) {
            list->Setup();
            for (const std::string &label : list->rowLabels)
                out.insert(plainCaption(label));
            for (const std::string &label : list->columnLabels)
                out.insert(plainCaption(label));
        }
    }
    ZasMouseTool *tool = ZasMouseTool::instance(appWin);
    for (int c = 0; c < 4; ++c)
        for (int b = 0; b < 3; ++b)
            if (zComboBoxBase *box = tool->comboBox(ZasMouseTool::typeCategory(c), ZasMouseTool::mouseButton(b)))
                for (int i = 0; i < box->count(); ++i)
                    out.insert(plainCaption(box->item(i)));
    return out;
}

// Follows a menu path written in prose from its second part on ("Headwaters,
// Flows and ..." under Flow): each part must begin with an item of the menu
// reached so far; a part after a plain item is prose. Empty when it leads
// through, else what is missing.
std::string followMenuPath(const std::vector<kitMenuNode> &menu, const std::string &rest)
{
    const std::vector<kitMenuNode> *level = &menu;
    size_t at = 0;
    while (true) {
        const kitMenuNode *best = nullptr;
        size_t bestLength = 0;
        for (const kitMenuNode &n : *level) {
            const std::string c = plainCaption(n.text);
            if (n.separator || c.empty() || rest.compare(at, c.size(), c) != 0)
                continue;
            const size_t end = at + c.size();
            if (end < rest.size() && std::isalnum(static_cast<unsigned char>(rest[end])))
                continue;
            if (c.size() > bestLength) {
                best = &n;
                bestLength = c.size();
            }
        }
        if (!best)
            return rest.substr(at, rest.find_first_of(",.;:()", at) - at);
        size_t next = at + bestLength;
        while (next < rest.size() && rest[next] == '.')
            ++next;
        if (best->children.empty() || rest.compare(next, 2, ", ") != 0)
            return std::string();
        level = &best->children;
        at = next + 2;
    }
}

class HelpNames : public sample::Test {};

TEST_F(HelpNames, EveryQuotedCaptionAndMenuPathExists)
{
    std::vector<std::vector<kitMenuNode>> menus{kitMenuBarTree(appWin), resourceMenu(423), resourceMenu(445)};
    const std::set<std::string> captions = programCaptions(menus);
    ASSERT_GT(captions.size(), 300u);
    // The captions and menu items that the pages below must keep naming
    // rightly, so the check cannot pass by finding nothing.
    for (const char *c : {"Apply All", "Select With Mouse", "No Operation", "Lock current output settings",
                          "Gas and Pred Mortality", "Headwaters", "Monte Analysis"})
        EXPECT_TRUE(captions.count(c)) << c;

    const std::string all = readFile(kHelpFile);
    const std::regex page("@page (\\d+)\n([^@]*)");
    const std::regex quoted("(?:\"|&quot;)([^\"&]+)(?:\"|&quot;)");
    const std::regex path("\\b(File|View|Release|Reservoir|Behavior|Flow|Dam|Passage|Run|Analysis|Help|Edit|"
                          "Logging), (?=[A-Z])");
    const std::set<std::string> tops{"File", "View", "Release", "Reservoir", "Behavior", "Flow", "Dam",
                                     "Passage", "Run", "Analysis", "Help", "Edit", "Logging"};
    int quotes = 0, paths = 0;
    for (std::sregex_iterator p(all.begin(), all.end(), page), end; p != end; ++p) {
        SCOPED_TRACE("page " + (*p)[1].str());
        const std::string html = (*p)[2];
        for (std::sregex_iterator q(html.begin(), html.end(), quoted); q != end; ++q) {
            ++quotes;
            EXPECT_TRUE(captions.count(plainCaption((*q)[1]))) << "no caption \"" << (*q)[1] << "\"";
        }
        const std::string text = visibleText(html);
        for (std::sregex_iterator m(text.begin(), text.end(), path); m != end; ++m) {
            const std::string rest = text.substr(static_cast<size_t>(m->position() + m->length()));
            const std::string first = rest.substr(0, rest.find_first_of(" ,.;:()"));
            if (tops.count(first))
                continue; // a list of menus ("Reservoir, Behavior and Dam menus")
            ++paths;
            std::string missing = "no menu " + (*m)[1].str();
            for (const auto &tree : menus)
                for (const kitMenuNode &n : tree)
                    if (plainCaption(n.text) == (*m)[1] && !missing.empty())
                        missing = followMenuPath(n.children, rest);
            EXPECT_EQ(missing, "") << (*m)[1] << ", " << rest.substr(0, 60);
        }
    }
    EXPECT_GT(quotes, 5);
    EXPECT_GT(paths, 20);
}

// The captions the windows set in code: caption("Monte Carlo"), and the
// constants kCaption = "Release Tool" they take theirs from.
std::set<std::string> codeCaptions()
{
    return textsInSources(std::regex("\\bcaption\\(\"([^\"]+)\"\\)|\\bkCaption(?:\\[\\])?\\s*=\\s*\"([^\"]+)\""));
}

// A window the pages name by its name ("the Message Log", "the
// Release Tool") is one the program shows by that name: its caption, the
// menu item that opens it, or a Mouse Tool choice.
TEST_F(HelpNames, EveryWindowNamedIsOneTheProgramShows)
{
    std::set<std::string> names = programCaptions({kitMenuBarTree(appWin), resourceMenu(423), resourceMenu(445)});
    const std::set<std::string> inCode = codeCaptions();
    names.insert(inCode.begin(), inCode.end());
    for (const char *c : {"Release Tool", "Transport Tool", "Monte Carlo Tool", "Message Log"})
        EXPECT_TRUE(names.count(c)) << c;

    const std::string text = visibleText(readFile(kHelpFile));
    // Capitalised words before "window" or "Tool"; a plural ("TDG
    // windows", "Most windows") speaks of several and names none.
    const std::regex named("((?:[A-Z][\\w.]*\\s)*[A-Z][\\w.]*)\\s(window|Window|Tool)\\b");
    int windows = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m) {
        std::string name = (*m)[1];
        if (name.rfind("The ", 0) == 0)
            name = name.substr(4);
        const bool tool = (*m)[2] == "Tool";
        const bool shown = tool ? names.count(name + " Tool") > 0 : names.count(name) + names.count(name + " Tool") > 0;
        ++windows;
        EXPECT_TRUE(shown) << "\"" << (*m)[0] << "\": no window is shown by that name";
    }
    EXPECT_GT(windows, 15);
}

// The message log goes by one name, its menu item's: in its title and in
// every text of the program that names it (the status line after a File
// Open with errors, the boxes of a run), as in the pages.
TEST_F(HelpNames, TheMessageLogGoesByTheNameOfItsMenuItem)
{
    std::string item;
    std::function<void(const std::vector<kitMenuNode> &)> find = [&](const std::vector<kitMenuNode> &nodes) {
        for (const kitMenuNode &n : nodes) {
            if (n.id == 302)
                item = plainCaption(n.text);
            find(n.children);
        }
    };
    find(kitMenuBarTree(appWin));
    ASSERT_EQ(item, "Message Log");
    ZatLogDialog *log = ZatLogDialog::instance(appWin, 1);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->caption(), item);
    EXPECT_NE(visibleText(readFile(kHelpFile)).find("(File, " + item + ")"), std::string::npos);

    // Every text a user reads names it so, and by no other form in any
    // case: "message log window", "the Message Log window", "Message
    // Logging", "the log window", "the text and log windows".
    std::string programTexts;
    for (const std::string &t : textsInSources(std::regex("\"([^\"\\n]*)\"")))
        programTexts += t + "\n";
    struct Reader {
        std::string where, text;
    };
    std::vector<Reader> readers = {
        {"the program's texts", programTexts},
        {"the help file", visibleText(readFile(kHelpFile))},
        {"README.md", readFile(std::string(QUELP_SOURCE_DIR) + "/README.md")},
    };
    for (const auto &e : fs::directory_iterator(std::string(QUELP_SOURCE_DIR) + "/docs"))
        if (e.path().extension() == ".md")
            readers.push_back({"docs/" + e.path().filename().string(), readFile(e.path())});
    ASSERT_GT(readers.size(), 5u);
    {
        // As the About box says where the messages are kept.
        DAbout about(appWin, 1);
        about.show();
        EXPECT_TRUE(kitGrab(&about, shotPath("about_box_message_log").c_str()));
    }
    const std::regex named("\\bmessages?\\s+log(?:ging)?(?:\\s+windows?)?\\b|\\blog(?:ging)?\\s+windows?\\b|"
                           "\\bmessages?\\s+windows?\\b",
                           std::regex::icase);
    for (const auto &r : readers) {
        EXPECT_GT(r.text.size(), 1000u) << r.where;
        for (std::sregex_iterator m(r.text.begin(), r.text.end(), named), end; m != end; ++m)
            if (std::regex_replace(m->str(), std::regex("\\s+"), " ") != item)
                ADD_FAILURE() << "another name for the " << item << " in " << r.where << ": \""
                              << r.text.substr(size_t(std::max<long>(0, m->position() - 30)), size_t(m->length() + 60))
                              << "\"";
    }
}

TEST(HelpFile, PagesAreUniqueAndNoneSaysItIsNotWritten)
{
    const std::string all = readFile(kHelpFile);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.find("not written"), std::string::npos);
    std::map<long, int> seen;
    const std::regex mark("^@page (\\d+)$", std::regex::multiline);
    for (std::sregex_iterator m(all.begin(), all.end(), mark), end; m != end; ++m)
        ++seen[std::stol((*m)[1])];
    for (const auto &[page, n] : seen)
        EXPECT_EQ(n, 1) << "page " << page << " is written " << n << " times; only the first is shown";
    // No stray marker that the reader would not take for a page.
    EXPECT_EQ(std::count(all.begin(), all.end(), '@'), static_cast<long>(seen.size()));
}

// The batch command line's page says which options the desktop program
// takes and which it refuses: each as the program has it, every option
// named once.
TEST(HelpFile, TheDesktopsOptionsAreThoseTheProgramTakes)
{
    const std::string all = readFile(kHelpFile);
    const size_t takes = all.find("the desktop program starts; it takes");
    ASSERT_NE(takes, std::string::npos);
    const size_t refuses = all.find("refuses", takes);
    const size_t end = all.find("</li>", takes);
    ASSERT_LT(refuses, end);
    const std::regex option("<tt>-([a-z])</tt>");
    std::string named;
    for (const auto &[from, to, refused] : {std::tuple{takes, refuses, false}, std::tuple{refuses, end, true}}) {
        const std::string part = all.substr(from, to - from);
        for (std::sregex_iterator m(part.begin(), part.end(), option), e; m != e; ++m) {
            const std::string letter = (*m)[1];
            SCOPED_TRACE("-" + letter);
            EXPECT_EQ(batch_only_option({"-" + letter}), refused ? letter[0] : 0);
            named += letter;
        }
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, "cfilmorsu");
}

// "day 90 is March 31": every day the pages name with its date is the date
// the program shows for that day (in either order, any month spelling).
TEST(HelpFile, EveryDayNamedWithADateIsTheDateTheProgramShows)
{
    const std::string text = visibleText(readFile(kHelpFile));
    const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    // Month (0..11) and day of month of a date text, or month -1.
    auto parse = [&](const std::string &monthWord, int dayOfMonth) {
        std::string m = monthWord.substr(0, 3);
        std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        for (int i = 0; i < 12; ++i)
            if (m == months[i])
                return std::make_pair(i, dayOfMonth);
        return std::make_pair(-1, dayOfMonth);
    };
    const std::regex named("\\bday (\\d+) is (?:([A-Z][a-z]+)\\.? (\\d+)|(\\d+) ([A-Z][a-z]+))");
    int dates = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m) {
        ++dates;
        const int day = std::stoi((*m)[1]);
        const auto written = (*m)[2].matched ? parse((*m)[2], std::stoi((*m)[3])) : parse((*m)[5], std::stoi((*m)[4]));
        std::string shown;
        formatDate(day, &shown);
        const size_t blank = shown.find(' ');
        ASSERT_NE(blank, std::string::npos) << "day " << day;
        const auto program = parse(shown.substr(0, blank), std::stoi(shown.substr(blank + 1)));
        ASSERT_GE(written.first, 0) << (*m)[0];
        EXPECT_EQ(written, program) << "\"" << (*m)[0] << "\": the program shows day " << day << " as " << shown;
    }
    EXPECT_GE(dates, 4);
}

// On a 640 x 480 screen every page fits the width of the help window: it
// is read by scrolling down only, never sideways.
TEST(HelpFile, EveryPageFitsTheHelpWindowsWidthOnA640By480Screen)
{
    kitInit();
    kitSetAvailableScreen(zRect(0, 0, 640, 480));
    zHelp help(kHelpFile.c_str());
    const std::string all = readFile(kHelpFile);
    const std::regex mark("^@page (\\d+)$", std::regex::multiline);
    int pages = 0;
    for (std::sregex_iterator m(all.begin(), all.end(), mark), end; m != end; ++m) {
        const long page = std::stol((*m)[1]);
        SCOPED_TRACE("page " + std::to_string(page));
        help.jumpToPage(page);
        kitProcessEvents();
        auto *browser = help.window()->widget()->findChild<QTextBrowser *>();
        ASSERT_NE(browser, nullptr);
        EXPECT_FALSE(browser->horizontalScrollBar()->isVisible())
            << "the page is " << browser->document()->idealWidth() << " wide in " << browser->viewport()->width();
        if (page == 5) { // Technical Details, at its command line
            EXPECT_TRUE(browser->find(QStringLiteral("[-o output_file]")));
            EXPECT_TRUE(kitGrab(help.window(), shotPath("help_technical_details_640x480").c_str()));
        }
        ++pages;
    }
    EXPECT_GT(pages, 80);
    help.window()->hide();
    kitSetAvailableScreen(zRect());
}

TEST(HelpFile, IsFoundBesideTheProgramFromAnyWorkingDirectory)
{
    kitInit();
    // A help file beside this test program, under a name of its own.
    const std::string name = "help-probe-" + std::to_string(getpid()) + ".zhp";
    const fs::path beside = fs::path(QCoreApplication::applicationDirPath().toStdString()) / name;
    std::ofstream(beside) << "@page 7\n<h2>Probe</h2>\n";
    char dir[] = "/tmp/quelp1-helpcwdXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    zHelp help(name.c_str());
    EXPECT_EQ(help.pageText(7), "<h2>Probe</h2>\n");
    fs::current_path(old);
    fs::remove(beside);
    fs::remove(dir);
}

} // namespace
