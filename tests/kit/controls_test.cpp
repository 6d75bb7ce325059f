// Controls and dialogs of the kit: user actions notify the parent, setting
// from code never does; sorted lists keep byte order; empty lists answer
// without touching a row; radio buttons are independent; dialogs built from
// a layout place their controls by dialog units of the layout's font.
#include "kit/app.h"
#include "kit/controls.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A frame that records the commands it receives.
class Recorder : public zDialogFrame {
public:
    Recorder() : zDialogFrame(nullptr, new zFrameSizer(0, 0, 300, 200), FRAME_NORMAL, "test") {}
    explicit Recorder(int layout) : zDialogFrame(nullptr, zResId(layout)) {}
    std::vector<std::pair<int, int>> got; // (id, notify code)
    int command(zCommandEvt *e) override
    {
        got.emplace_back(e->id, e->notifyCode);
        return 1;
    }
};

class ControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kitInit(); }
    Recorder frame;
    zSizer *at(int y) { return new zFrameSizer(5, y, 120, 22); }
};

TEST_F(ControlsTest, SettingFromCodeNeverNotifiesButTheUserDoes)
{
    auto *cb = new zCheckBox(&frame, at(0), 0, "check", 10);
    auto *rb = new zRadioButton(&frame, at(25), 0, "radio", 11);
    auto *ed = new zEditLine(&frame, at(50), 0, "", 12);
    auto *lb = new zListBoxUnsorted(&frame, new zFrameSizer(5, 75, 120, 60), 0, 13);
    auto *co = new zComboBoxStatic(&frame, at(140), CBS_DROPDOWNLIST, 14);
    auto *sb = new zScrollBarCtrl(&frame, at(165), 0, 15);
    auto *tb = new zTabCtrl(&frame, new zFrameSizer(130, 0, 160, 22), 0, 16);
    for (const char *s : {"a", "b", "c"}) {
        lb->add(s);
        co->add(s);
        tb->addTab(s);
    }
    sb->setRange(0, 100);

    struct Case {
        const char *what;
        std::function<void()> byCode, byUser;
        int id, code;
    } cases[] = {
        {"check box", [&] { cb->check(true); }, [&] { cb->click(); }, 10, CN_CLICKED},
        {"radio", [&] { rb->check(true); }, [&] { rb->click(); }, 11, CN_CLICKED},
        {"edit", [&] { ed->text("12.5"); }, [&] { ed->userType("13"); }, 12, CN_CHANGE},
        {"list", [&] { lb->selection(1); }, [&] { lb->userSelect(2); }, 13, CN_SELCHANGE},
        {"combo", [&] { co->selection(1); }, [&] { co->userSelect(2); }, 14, CN_SELCHANGE},
        {"scroll bar", [&] { sb->setPos(40); }, [&] { sb->userMove(60); }, 15, CN_SCROLL},
        {"tabs", [&] { tb->setCurrent(1); }, [&] { tb->userSelect(2); }, 16, CN_SELCHANGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        frame.got.clear();
        c.byCode();
        EXPECT_TRUE(frame.got.empty());
        c.byUser();
        ASSERT_EQ(frame.got.size(), 1u);
        EXPECT_EQ(frame.got[0], std::make_pair(c.id, c.code));
    }
    EXPECT_EQ(lb->selection(), 2);
    EXPECT_EQ(co->selection(), 2);
    EXPECT_EQ(sb->pos(), 60);
}

// An edit field hears it is left when the focus moves to another control
// of its window, by the mouse or the keys; not when its window only stops
// being the active one (a click into another window), after which it holds
// its window's focus and is left as before.
TEST_F(ControlsTest, AFieldIsLeftForAControlOfItsWindowNotForAnotherWindow)
{
    auto *ed = new zEditLine(&frame, at(0), 0, "", 12);
    auto *other = new zEditLine(&frame, at(25), 0, "", 13);
    auto *button = new zPushButton(&frame, at(50), 0, "button", 14);
    Recorder elsewhere;
    frame.show();
    elsewhere.show();
    struct Case {
        const char *what;
        std::function<void()> leave;
        bool left;
    } cases[] = {
        {"another window made active", [&] { elsewhere.widget()->activateWindow(); }, false},
        {"a button clicked", [&] { button->widget()->setFocus(Qt::MouseFocusReason); }, true},
        {"Tab to the next field", [&] { other->widget()->setFocus(Qt::TabFocusReason); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        frame.widget()->activateWindow();
        kitProcessEvents();
        ed->widget()->setFocus(Qt::MouseFocusReason);
        kitProcessEvents();
        ASSERT_TRUE(ed->widget()->hasFocus());
        frame.got.clear();
        c.leave();
        kitProcessEvents();
        const bool heard = std::count(frame.got.begin(), frame.got.end(), std::make_pair(12, int(CN_KILLFOCUS))) > 0;
        EXPECT_EQ(heard, c.left);
    }
    // Its window active again, the field has the focus back and is left
    // when the focus moves on.
    const auto leftOther = [&] {
        return std::count(frame.got.begin(), frame.got.end(), std::make_pair(13, int(CN_KILLFOCUS)));
    };
    frame.got.clear();
    elsewhere.widget()->activateWindow();
    kitProcessEvents();
    frame.widget()->activateWindow();
    kitProcessEvents();
    EXPECT_TRUE(other->widget()->hasFocus());
    EXPECT_EQ(leftOther(), 0);
    button->widget()->setFocus(Qt::MouseFocusReason);
    kitProcessEvents();
    EXPECT_EQ(leftOther(), 1);
}

// A one-line field narrower than its text shows it from the first
// character when the program fills it and when the user leaves it (a
// number reads by its leading digits, not by a tail that looks like
// another number); while the user types there it follows the cursor.
TEST_F(ControlsTest, ANarrowFieldShowsItsTextFromTheFirstCharacter)
{
    auto *ed = new zEditLine(&frame, new zFrameSizer(5, 0, 50, 22), 0, "", 12);
    auto *other = new zEditLine(&frame, at(25), 0, "", 13);
    frame.show();
    frame.widget()->activateWindow();
    kitProcessEvents();
    const std::string number = "0.0000123456789";
    auto startsWith = [&](const std::string &shown) { return !shown.empty() && number.rfind(shown, 0) == 0; };
    ed->text(number.c_str());
    std::string shown = ed->shownText();
    EXPECT_LT(shown.size(), number.size());
    EXPECT_TRUE(startsWith(shown)) << shown;
    ed->widget()->setFocus(Qt::MouseFocusReason);
    ed->text("");
    QTest::keyClicks(ed->widget(), QString::fromStdString(number));
    EXPECT_EQ(ed->text(), number);
    shown = ed->shownText();
    EXPECT_FALSE(startsWith(shown)) << shown; // the digits at the cursor
    other->widget()->setFocus(Qt::TabFocusReason);
    kitProcessEvents();
    shown = ed->shownText();
    EXPECT_TRUE(startsWith(shown)) << shown;
}

TEST_F(ControlsTest, RadioButtonsAreNotExclusive)
{
    auto *a = new zRadioButton(&frame, at(0), 0, "a", 20);
    auto *b = new zRadioButton(&frame, at(25), 0, "b", 21);
    a->check(true);
    b->click();
    EXPECT_TRUE(a->check());
    EXPECT_TRUE(b->check());
    b->click(); // a user click on a set radio button leaves it set
    EXPECT_TRUE(b->check());
}

TEST_F(ControlsTest, SortedListsUseByteOrderUnsortedKeepInsertion)
{
    const char *in[] = {"b", "Z", "a", "_x", "B", "10", "9", "\xc3\xa9t\xc3\xa9"};
    std::vector<std::string> bytes = {"10", "9", "B", "Z", "_x", "a", "b", "\xc3\xa9t\xc3\xa9"};
    auto *sorted = new zListBox(&frame, at(0), 0, 30);
    auto *unsorted = new zListBoxUnsorted(&frame, at(25), 0, 31);
    auto *combo = new zComboBoxStatic(&frame, at(50), CBS_DROPDOWNLIST | CBS_SORT, 32);
    for (const char *s : in) {
        sorted->add(s);
        unsorted->add(s);
        combo->add(s);
    }
    for (int i = 0; i < int(bytes.size()); ++i) {
        EXPECT_EQ(sorted->item(i), bytes[size_t(i)]) << i;
        EXPECT_EQ(combo->item(i), bytes[size_t(i)]) << i;
        EXPECT_EQ(unsorted->item(i), in[i]) << i;
    }
    EXPECT_EQ(sorted->find("Z"), 3);
    EXPECT_EQ(sorted->find("z"), -1);
}

TEST_F(ControlsTest, EmptyListsAnswerWithoutARow)
{
    auto *l = new zListBox(&frame, at(0), 0, 40);
    auto *m = new zMultiList(&frame, at(25), 0, 41);
    auto *c = new zComboBoxStatic(&frame, at(50), CBS_DROPDOWNLIST, 42);
    for (zListBox *list : {l, static_cast<zListBox *>(m)}) {
        EXPECT_EQ(list->count(), 0);
        EXPECT_EQ(list->selection(), -1);
        EXPECT_EQ(list->item(0), "");
        EXPECT_FALSE(list->remove(0));
        EXPECT_FALSE(list->selected(0));
        EXPECT_TRUE(list->selections().empty());
        list->selection(0);
        list->userSelect(0);
        list->select(0, true);
    }
    EXPECT_EQ(c->selection(), -1);
    EXPECT_EQ(c->item(0), "");
    c->selection(0);
    c->userSelect(0);
    EXPECT_TRUE(frame.got.empty());
}

TEST_F(ControlsTest, MultiListKeepsSeveralSelections)
{
    auto *m = new zMultiList(&frame, new zFrameSizer(5, 5, 100, 80), 0, 50);
    for (const char *s : {"alt1", "alt2", "alt3"}) m->add(s);
    m->select(0, true);
    m->select(2, true);
    EXPECT_EQ(m->selections(), (std::vector<int>{0, 2}));
    m->userSelect(1);
    EXPECT_EQ(m->selections(), (std::vector<int>{0, 1, 2}));
}

TEST_F(ControlsTest, EditNumbersFollowTheCLibrary)
{
    auto *e = new zEditLine(&frame, at(0), 0, "", 60);
    struct { const char *text; bool ok; double v; } cases[] = {
        {"1.5", true, 1.5}, {" 2e3 ", true, 2000}, {"1,5", false, 0}, {"", false, 0}, {"abc", false, 0}, {"7x", false, 0}};
    for (auto &c : cases) {
        e->text(c.text);
        double v = -1;
        EXPECT_EQ(e->getDouble(v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v);
        }
    }
    e->setDouble(0.1, "%.3f");
    EXPECT_EQ(e->text(), "0.100");
}

TEST_F(ControlsTest, DialogUnitsFollowTheLayoutFont)
{
    for (int points : {8, 10}) {
        zDimension base = kitDialogBaseUnits(zFont("Helv", points));
        EXPECT_GT(base.width, 2);
        EXPECT_GT(base.height, base.width);
    }
    EXPECT_LT(kitDialogBaseUnits(zFont("Helv", 8)).height, kitDialogBaseUnits(zFont("Helv", 10)).height);

    Recorder big(828); // "Prompt for a String", 10 points
    zDimension base = kitDialogBaseUnits(zFont("Helv", 10));
    struct { int x, y; zPoint px; } conv[] = {
        {4, 8, zPoint(base.width, base.height)},
        {0, 0, zPoint(0, 0)},
        {40, 16, zPoint(10 * base.width, 2 * base.height)},
        {2, 4, zPoint((2 * base.width + 2) / 4, (4 * base.height + 4) / 8)},
    };
    for (auto &c : conv)
        EXPECT_EQ(big.duToPixels(c.x, c.y), c.px) << c.x << "," << c.y;
    // The OK button of the layout sits at (136, 62) dialog units, 50 x 14.
    zRect ok = big.control(710)->geometry();
    zPoint at = big.duToPixels(136, 62), ext = big.duToPixels(50, 14);
    EXPECT_EQ(ok, zRect(at.x, at.y, at.x + ext.x, at.y + ext.y));
    zRect client = big.getClientRect();
    zPoint size = big.duToPixels(194, 87);
    EXPECT_EQ(client.width(), size.x);
    EXPECT_EQ(client.height(), size.y);
}

TEST_F(ControlsTest, BoundControlsTakeOverTheLayoutControl)
{
    Recorder d(828);
    auto *edit = new zEditLine(&d, 640);
    auto *prompt = new zStaticText(&d, 650);
    EXPECT_EQ(d.control(640), edit);
    EXPECT_EQ(prompt->text(), "Static");
    edit->text("typed by code");
    EXPECT_TRUE(d.got.empty());
    edit->userType("typed");
    edit->userReturn();
    ASSERT_EQ(d.got.size(), 2u);
    EXPECT_EQ(d.got[0], std::make_pair(640, int(CN_CHANGE)));
    EXPECT_EQ(d.got[1], std::make_pair(640, int(CN_RETURN)));
    // A control the layout does not have is a hidden stand-in, not a crash.
    auto *missing = new zCheckBox(&d, 9999);
    EXPECT_FALSE(missing->isVisible());
    missing->check(true);
}

TEST_F(ControlsTest, SimulatedInputReachesTheDialog)
{
    Recorder d(828);
    d.show();
    auto *ok = qobject_cast<QPushButton *>(d.control(710)->widget());
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    auto *line = qobject_cast<QLineEdit *>(d.control(640)->widget());
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, "ab");
    ASSERT_EQ(d.got.size(), 3u);
    EXPECT_EQ(d.got[0], std::make_pair(710, int(CN_CLICKED)));
    EXPECT_EQ(d.got[1], std::make_pair(640, int(CN_CHANGE)));
    EXPECT_EQ(static_cast<zEditLine *>(d.control(640))->text(), "ab");
}

TEST_F(ControlsTest, AFieldsNameIsTheStaticTextBeforeItInTheLayout)
{
    struct Case {
        int layout, id;
        const char *name; // null: no name
    } cases[] = {
        {828, 640, "Static"},
        {828, 650, nullptr}, // a static text names nothing itself
        {828, 706, nullptr}, // after the edit line
        {828, 4242, nullptr}, // not in the layout
        {827, 643, "# games"},
        {827, 622, "yearly input files"},
        {827, 644, "# files"},
        {827, 645, "filename"},
        {827, 621, nullptr}, // after a radio button
    };
    for (const Case &c : cases) {
        Recorder d(c.layout);
        auto *name = dynamic_cast<zStaticText *>(d.labelOf(c.id));
        if (!c.name) {
            EXPECT_EQ(d.labelOf(c.id), nullptr) << c.layout << " " << c.id;
            continue;
        }
        ASSERT_NE(name, nullptr) << c.layout << " " << c.id;
        EXPECT_EQ(name->text(), c.name);
    }
    // Either one bound by a program class: the name is still found, and it
    // is the bound text.
    Recorder d(828);
    auto *edit = new zEditLine(&d, 640);
    auto *prompt = new zStaticText(&d, 650);
    EXPECT_EQ(d.labelOf(640), prompt);
    edit->enable(false);
    d.labelOf(640)->enable(false);
    EXPECT_FALSE(prompt->isEnabled());
}

TEST_F(ControlsTest, DestroyingADialogTakesItsControlsAlong)
{
    auto *d = new Recorder(828);
    auto *bound = new zEditLine(d, 640);
    (void)bound;
    delete d; // the sanitizer build checks nothing is freed twice or leaked
    SUCCEED();
}

} // namespace

namespace {

TEST_F(ControlsTest, BoundListsKeepTheLayoutsSorting)
{
    // Layout 827: 620 sorted multi-selection, 621 sorted, 622 unsorted.
    Recorder d(827);
    auto *run = new zMultiList(&d, 620);
    auto *games = new zListBox(&d, 621);
    auto *files = new zListBoxUnsorted(&d, 622);
    for (zListBox *l : std::initializer_list<zListBox *>{run, games, files})
        for (const char *s : {"b", "a", "C"}) l->add(s);
    EXPECT_EQ(run->item(0), "C");
    EXPECT_EQ(games->item(0), "C");
    EXPECT_EQ(files->item(0), "b");
    run->select(0, true);
    run->select(2, true);
    EXPECT_EQ(run->selections().size(), 2u);

    // The lists the dialog makes from its layout (unbound) sort as the
    // layout says, the multi-selection list too.
    Recorder made(827);
    const struct {
        int id;
        const char *first;
    } lists[] = {{620, "C"}, {621, "C"}, {622, "b"}};
    for (const auto &l : lists) {
        auto *list = dynamic_cast<zListBox *>(made.control(l.id));
        ASSERT_NE(list, nullptr) << l.id;
        for (const char *s : {"b", "a", "C"})
            list->add(s);
        EXPECT_EQ(list->item(0), l.first) << l.id;
    }
}

// A number given to an entry stays with it when later entries sort in
// before it, when it is selected and when others are removed.
TEST_F(ControlsTest, EntriesCarryTheirNumberWhereverSortingPutsThem)
{
    auto *sorted = new zListBox(&frame, at(0), 0, 33);
    auto *multi = new zMultiList(&frame, at(25), LBS_SORT, 34);
    for (zListBox *list : {sorted, static_cast<zListBox *>(multi)}) {
        const char *labels[] = {"G1:1", "G2:1", "G10:1", "G11:1"};
        for (int game = 0; game < 4; ++game)
            list->itemData(list->add(labels[game]), game);
        EXPECT_EQ(list->item(0), "G10:1");
        const struct {
            const char *row;
            long game;
        } rows[] = {{"G10:1", 2}, {"G11:1", 3}, {"G1:1", 0}, {"G2:1", 1}};
        for (const auto &r : rows)
            EXPECT_EQ(list->itemData(list->find(r.row)), r.game) << r.row;
        list->remove(0);
        EXPECT_EQ(list->itemData(list->find("G2:1")), 1);
        EXPECT_EQ(list->itemData(list->add("G0:1")), -1);
        EXPECT_EQ(list->itemData(99), -1);
    }
}

} // namespace

namespace {

class CountingScroller : public zControlScroller {
public:
    std::vector<std::pair<char, int>> seen; // ('T'rack or 'P'os, position)
    int horzThumbPos() override { seen.emplace_back('P', scrollBar()->pos()); return 1; }
    int horzThumbTrack() override { seen.emplace_back('T', scrollBar()->pos()); return 1; }
};

TEST_F(ControlsTest, ScrollerHearsUserMovesOnly)
{
    auto *bar = new zScrollBarCtrl(&frame, at(0), SBS_HORZ, 70);
    bar->setRange(0, 365);
    CountingScroller sc;
    bar->setScroller(&sc);
    bar->setPos(100); // from code: nothing
    EXPECT_TRUE(sc.seen.empty());
    bar->userMove(120); // a click on the track: a settled position
    bar->userDrag(200); // dragging, then letting go
    std::vector<std::pair<char, int>> want = {{'P', 120}, {'T', 200}, {'P', 200}};
    EXPECT_EQ(sc.seen, want);
    EXPECT_FALSE(bar->tracking());
}

TEST_F(ControlsTest, ExactSelectionIsCaseSensitive)
{
    auto *c = new zComboBoxStatic(&frame, at(0), CBS_DROPDOWNLIST, 80);
    for (const char *s : {"Lower Dam", "lower dam", "Upper Dam"}) c->add(s);
    struct { const char *text; int index; int shown; } cases[] = {
        {"lower dam", 1, 1}, {"Upper Dam", 2, 2}, {"upper dam", -1, 2}, {"", -1, 2}, {"Lower Dam", 0, 0}};
    for (auto &k : cases) {
        EXPECT_EQ(setExactSelection(c, k.text), k.index) << k.text;
        EXPECT_EQ(c->selection(), k.shown) << k.text;
    }
    EXPECT_TRUE(frame.got.empty());
    auto *empty = new zComboBoxStatic(&frame, at(25), CBS_DROPDOWNLIST, 81);
    EXPECT_EQ(setExactSelection(empty, "x"), -1);
}

} // namespace

namespace {

TEST_F(ControlsTest, ModalDialogRunsUntilEnded)
{
    struct { std::function<void(Recorder &)> end; int result; } cases[] = {
        {[](Recorder &d) { d.endModal(710); }, 710},
        {[](Recorder &d) { d.kill(); }, 2}, // a close from the window manager is Cancel
    };
    for (auto &c : cases) {
        Recorder d(828);
        postToMainThread([&] {
            EXPECT_TRUE(d.inModal());
            c.end(d);
        });
        EXPECT_EQ(d.modal(), c.result);
        EXPECT_FALSE(d.inModal());
        EXPECT_FALSE(d.isVisible());
    }
}

} // namespace

// A window that passes its children's commands to its frame (a button
// strip) and a frame that closes itself from that command: the frame goes
// only after the button's handler has returned.
namespace {
class Strip : public zWindow {
public:
    Strip(zWindow *frame) : zWindow(frame, new zFrameSizer(0, 150, 300, 40)), frame_(frame) {}
    int command(zCommandEvt *e) override { return frame_->command(e); }

private:
    zWindow *frame_;
};
class ClosingFrame : public zDialogFrame {
public:
    explicit ClosingFrame(bool *gone)
        : zDialogFrame(nullptr, new zFrameSizer(0, 0, 300, 200), FRAME_NORMAL, "closing"), gone_(gone)
    {
    }
    ~ClosingFrame() override { *gone_ = true; }
    int command(zCommandEvt *e) override
    {
        if (e->id == 710)
            destroy();
        return 1;
    }

private:
    bool *gone_;
};
} // namespace

TEST_F(ControlsTest, AFrameClosedFromAButtonInAChildWindowGoesAfterTheHandler)
{
    bool gone = false;
    auto *frame = new ClosingFrame(&gone);
    auto *strip = new Strip(frame);
    auto *ok = new zPushButton(strip, new zFrameSizer(10, 5, 60, 24), 0, "OK", 710);
    frame->show();
    kitProcessEvents();
    ok->click();
    EXPECT_FALSE(gone); // not under the button's own handler
    kitProcessEvents();
    EXPECT_TRUE(gone);
}

namespace {

// What a window heard of its edit field losing the focus, before and after
// the test began to take it down.
struct Hearing {
    bool ending = false;
    int before = 0, after = 0;
} hearing;

// A window whose edit field tells it of focus loss, as the graph windows'
// limit boxes do: the handler is a member of the derived class.
class Listener : public zDialogFrame {
public:
    Listener(zWindow *owner, bool hideAsItGoes)
        : zDialogFrame(owner, new zFrameSizer(40, 40, 300, 120), FRAME_NORMAL, "listener"), hideAsItGoes_(hideAsItGoes)
    {
        auto *strip = new zWindow(this, new zGravSizer(GravTop, 40));
        box = new zEditLine(strip, new zFrameSizer(5, 5, 120, 22), WS_BORDER, "", 640);
        other = new zEditLine(strip, new zFrameSizer(130, 5, 120, 22), WS_BORDER, "", 641);
        box->setNotify([this](zControl *, int code) {
            if (code == CN_KILLFOCUS)
                heard();
        });
    }
    ~Listener() override
    {
        if (hideAsItGoes_)
            hide();
    }
    void heard() { ++(hearing.ending ? hearing.after : hearing.before); }
    // Shows the window with the focus in the box; the box has told of a
    // focus loss once, so the focus is real.
    void focusTheBox()
    {
        show();
        kitProcessEvents();
        box->setFocus();
        other->setFocus();
        box->setFocus();
        kitProcessEvents();
    }
    zEditLine *box = nullptr;
    zEditLine *other = nullptr;

private:
    bool hideAsItGoes_;
};

} // namespace

// Taking a window down hides and deletes its widgets, which moves the focus
// out of its boxes; no notice of that reaches the window, whichever way it
// goes and whatever its own destructor does. (The sanitizer build also
// catches the handler running on the destroyed object.)
TEST_F(ControlsTest, NoNotificationReachesAWindowOnceItsDestructionHasBegun)
{
    const struct {
        const char *how;
        std::function<void()> takeDown;
    } cases[] = {
        {"deleted", [] {
             auto *w = new Listener(nullptr, false);
             w->focusTheBox();
             hearing.ending = true;
             delete w;
         }},
        {"destroyed", [] {
             auto *w = new Listener(nullptr, false);
             w->focusTheBox();
             hearing.ending = true;
             w->destroy();
         }},
        {"hiding itself in its destructor", [] {
             auto *w = new Listener(nullptr, true);
             w->focusTheBox();
             hearing.ending = true;
             delete w;
         }},
        {"with the window that owns it", [] {
             auto *owner = new zDialogFrame(nullptr, new zFrameSizer(0, 0, 400, 300), FRAME_NORMAL, "owner");
             owner->show();
             auto *w = new Listener(owner, false);
             w->focusTheBox();
             hearing.ending = true;
             delete owner;
         }},
        {"leaving its scope", [] {
             Listener w(nullptr, false);
             w.focusTheBox();
             hearing.ending = true;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        hearing = Hearing{};
        c.takeDown();
        kitProcessEvents();
        EXPECT_EQ(hearing.before, 1);
        EXPECT_EQ(hearing.after, 0);
    }
    hearing = Hearing{};
}
