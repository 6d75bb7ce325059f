// The schedule window on the sample river: the period texts of day and
// hour schedules, "<<==" writing a range, the check messages of bad
// ranges, OK setting or refusing a range typed and not set, Cancel
// dropping it, a schedule edited in the window equal to the period list the
// data control builds back, Apply of one site against Apply All, Reset
// and Cancel, a run shutting Apply off, the window closed while a
// message waits, and a control without sites.
#include "dialogs/schedule_dialog.h"

#include "app/idc_bounds.h"
#include "app/idc_schedule.h"
#include "dialogs/sample_river.h"
#include "dialogs/shots.h"
#include "engine/records.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(SchedulePeriods, RunsOfEqualDaysBecomeLines)
{
    datContainer day(366, 2, 0);
    for (int d = 0; d < 100; ++d) day.setDouble(d, 0.3);
    EXPECT_EQ(zatSchedulePeriods(&day), (std::vector<std::string>{"0-99:0.3", "100-365:0"}));
    // Each value as the season holds it (a float), in the fewest digits
    // that read back as it.
    day.setDouble(0, 0.123456789);
    day.setDouble(1, 1e-7);
    day.setDouble(2, -0.0);
    EXPECT_EQ(zatSchedulePeriods(&day),
              (std::vector<std::string>{"0-0:0.12345679", "1-1:0.0000001", "2-2:0", "3-99:0.3", "100-365:0"}));
    datContainer flat(366, 2, 0);
    EXPECT_EQ(zatSchedulePeriods(&flat), (std::vector<std::string>{"0-365:0"}));
    datContainer hours(0, 2, 366 * 24);
    EXPECT_EQ(zatSchedulePeriods(&hours), (std::vector<std::string>{"0-365"}));
    for (int d = 10; d <= 20; ++d)
        for (int h : {6, 7, 8, 20, 23}) hours.setInt(d * 24 + h, 1);
    EXPECT_EQ(zatSchedulePeriods(&hours), (std::vector<std::string>{"0-9", "10-20", "21-365"}));
    EXPECT_EQ(zatScheduleHours(&hours, 15), (std::vector<std::string>{"6-9", "20-21", "23-24"}));
    EXPECT_TRUE(zatScheduleHours(&hours, 0).empty());
    datContainer odd(10, 2, 0);
    EXPECT_TRUE(zatSchedulePeriods(&odd).empty());
}

class ScheduleDialogTest : public sample::Test {
protected:
    void open(idcScheduleBase *control, const char *caption, bool hours = false)
    {
        w = new ZatScheduleDialogBase(appWin, zResId(600));
        med = new ZatScheduleDialogMedBase(control, w, caption);
        if (hours) {
            w->showEditBox(1, 3);
            w->showCheckBox(1);
        }
        kitProcessEvents();
    }
    void close(int button = ZAT_CANCEL)
    {
        if (w)
            w->control(button) ? static_cast<zButton *>(w->control(button))->click() : void();
        kitProcessEvents();
        w = nullptr;
    }
    void enter(std::vector<const char *> boxes)
    {
        for (unsigned n = 0; n < boxes.size(); ++n) w->edit(n)->userType(boxes[n]);
        static_cast<zButton *>(w->control(609))->click();
    }
    std::vector<std::string> lines(unsigned n)
    {
        std::vector<std::string> out;
        for (int i = 0; i < w->list(n)->count(); ++i) out.push_back(w->list(n)->item(i));
        return out;
    }
    ZatScheduleDialogBase *w = nullptr;
    ZatScheduleDialogMedBase *med = nullptr;
};

TEST_F(ScheduleDialogTest, BadRangesAreRefusedWithTheirMessage)
{
    struct Case {
        std::vector<const char *> boxes; // start day, stop day, start hour, stop hour
        const char *message;
    } cases[] = {
        {{"-1", "5", "1", "2"}, "Start day must be non-negative"},
        {{"3", "-5", "1", "2"}, "Stop day must be non-negative"},
        {{"366", "366", "1", "2"}, "Start day is beyond end of season"},
        {{"0", "400", "1", "2"}, "Stop day is beyond end of season"},
        {{"10", "5", "1", "2"}, "Start day cannot be after stop day"},
        {{"0", "1", "-2", "4"}, "Start hour must be non-negative"},
        {{"0", "1", "2", "-4"}, "Stop hour must be non-negative"},
        {{"0", "1", "25", "26"}, "Start hour is greater than 24"},
        {{"0", "1", "2", "25"}, "Stop hour is greater than 24"},
        {{"0", "1", "18", "18"}, "Stop hour must be after start hour"},
    };
    open(&idcFishSpillList_, "Preferred Fish Spill Periods", true);
    const std::vector<std::string> before = lines(0);
    for (const Case &c : cases) {
        sample::asked().clear();
        enter(c.boxes);
        ASSERT_EQ(sample::asked().size(), 1u) << c.message;
        EXPECT_EQ(sample::asked()[0].text, c.message);
        EXPECT_EQ(sample::asked()[0].title, "Schedule Tool");
        EXPECT_EQ(sample::asked()[0].style, 64u);
        EXPECT_EQ(lines(0), before) << c.message;
    }
    EXPECT_FALSE(w->dirtyShown());
    close();
}

TEST_F(ScheduleDialogTest, DayScheduleEditEqualsThePeriodListBuiltBack)
{
    open(&idcPlannedSpillDays_, "Planned Spill Days");
    const std::string dam = w->getComboBoxText(0);
    const datContainer original = *idcPlannedSpillDays_.GetData(dam.c_str(), "all");
    enter({"50", "60", "0.5"});
    EXPECT_TRUE(sample::asked().empty());
    EXPECT_EQ(w->getListBoxText(0), "50-60:0.5");
    EXPECT_EQ(w->getEditBoxText(0), "50");
    EXPECT_EQ(w->getEditBoxText(1), "60");
    EXPECT_EQ(w->getEditBoxText(2), "0.5");
    EXPECT_TRUE(w->dirtyShown());
    kitGrab(w, shotPath("schedule-day-edited").c_str());
    datContainer edited = *idcPlannedSpillDays_.GetData(dam.c_str(), "all");
    // A value that is not a number is refused and nothing changes.
    enter({"0", "365", "abc"});
    ASSERT_EQ(sample::asked().size(), 1u);
    EXPECT_EQ(sample::asked()[0].text, "Value must be a number");
    // Apply sets what was typed first: refused again, nothing is applied.
    static_cast<zButton *>(w->control(ZAT_APPLY))->click();
    ASSERT_EQ(sample::asked().size(), 2u);
    EXPECT_EQ(sample::asked()[1].text, "Value must be a number");
    EXPECT_TRUE(w->dirtyShown());
    // The fields typed back as they were shown: Apply writes the edit.
    for (unsigned n = 0; n < 3; ++n) w->edit(n)->userType(std::vector<const char *>{"50", "60", "0.5"}[n]);
    static_cast<zButton *>(w->control(ZAT_APPLY))->click();
    EXPECT_EQ(sample::asked().size(), 2u);
    EXPECT_FALSE(w->dirtyShown());
    close();
    // The model's period list, read back into a new container, is the edit.
    idcPlannedSpillDays_.ClearCache();
    datContainer *back = idcPlannedSpillDays_.GetData(dam.c_str(), "all");
    ASSERT_NE(back, nullptr);
    for (int d = 0; d < 366; ++d) ASSERT_DOUBLE_EQ(back->getDouble(d), edited.getDouble(d)) << d;
    EXPECT_DOUBLE_EQ(back->getDouble(55), 0.5);
    // Put the days back.
    for (int d = 50; d <= 60; ++d) back->setDouble(d, original.getDouble(d));
    idcPlannedSpillDays_.ApplyData(back);
}

TEST_F(ScheduleDialogTest, HourScheduleWritesTheTickedHours)
{
    open(&idcPhouseSchedList_, "Powerhouse Schedule", true);
    w->setCheckBox(0);
    enter({"0", "365", "0", "24"}); // every hour off
    EXPECT_EQ(lines(0), (std::vector<std::string>{"0-365"}));
    EXPECT_TRUE(lines(1).empty());
    EXPECT_EQ(w->isBoxChecked(), 0);
    EXPECT_EQ(w->getEditBoxText(2), "");
    w->setCheckBox(1);
    enter({"0", "365", "6", "18"});
    EXPECT_EQ(lines(0), (std::vector<std::string>{"0-365"}));
    EXPECT_EQ(lines(1), (std::vector<std::string>{"6-18"}));
    EXPECT_EQ(w->getEditBoxText(2), "6");
    EXPECT_EQ(w->getEditBoxText(3), "18");
    w->setCheckBox(1);
    enter({"100", "110", "20", "24"});
    EXPECT_EQ(lines(0), (std::vector<std::string>{"0-99", "100-110", "111-365"}));
    EXPECT_EQ(w->getListBoxText(0), "100-110");
    EXPECT_EQ(lines(1), (std::vector<std::string>{"6-18", "20-24"}));
    kitGrab(w, shotPath("schedule-hours-edited").c_str());
    close(ZAT_CANCEL);
}

TEST_F(ScheduleDialogTest, ApplyWritesTheShownSiteAndApplyAllEverySite)
{
    idcPlannedSpillDays_.Setup();
    ASSERT_GE(idcPlannedSpillDays_.firstKeys.size(), 2u);
    const std::string a = idcPlannedSpillDays_.firstKeys[0], b = idcPlannedSpillDays_.firstKeys[1];
    auto modelDay = [](const std::string &dam, int day) {
        idcPlannedSpillDays_.ClearCache();
        return idcPlannedSpillDays_.GetData(dam.c_str(), "all")->getDouble(day);
    };
    const double a0 = modelDay(a, 200), b0 = modelDay(b, 200);
    open(&idcPlannedSpillDays_, "Planned Spill Days");
    enter({"200", "200", "0.77"});
    w->combo(0)->userSelect(1);
    EXPECT_EQ(w->getComboBoxText(0), b);
    enter({"200", "200", "0.66"});
    static_cast<zButton *>(w->control(ZAT_APPLY))->click(); // site b only
    // Switching back keeps site a's edit.
    w->combo(0)->userSelect(0);
    EXPECT_DOUBLE_EQ(idcPlannedSpillDays_.GetData(a.c_str(), "all")->getDouble(200), double(0.77f)); // as the season will hold it
    static_cast<zButton *>(w->control(ZAT_RESET))->click(); // drops site a's edit
    EXPECT_DOUBLE_EQ(idcPlannedSpillDays_.GetData(a.c_str(), "all")->getDouble(200), a0);
    enter({"200", "200", "0.55"});
    static_cast<zButton *>(w->control(ZAT_APPLYALL))->click();
    close(ZAT_CANCEL);
    EXPECT_FLOAT_EQ(float(modelDay(a, 200)), 0.55f); // the model keeps floats
    EXPECT_FLOAT_EQ(float(modelDay(b, 200)), 0.66f);
    // Back as they were, through OK.
    open(&idcPlannedSpillDays_, "Planned Spill Days");
    enter({"200", "200", kitFormat("%.17g", a0).c_str()});
    w->combo(0)->userSelect(1);
    enter({"200", "200", kitFormat("%.17g", b0).c_str()});
    close(ZAT_OK);
    EXPECT_DOUBLE_EQ(modelDay(a, 200), a0);
    EXPECT_DOUBLE_EQ(modelDay(b, 200), b0);
}

// A day schedule lists the value the season holds (a float), not the
// digits typed, in the shortest form that reads back as it: after Apply
// and in the window opened again (the control keeps its cache), and in the
// value field when the line is chosen.
TEST_F(ScheduleDialogTest, DayListShowsTheValueHeldAfterApplyAndReopening)
{
    struct Case {
        const char *typed, *shown;
    } cases[] = {
        {"0.123456789", "0.12345679"}, {"0.99999999", "1"},       {"0.1", "0.1"},
        {"-0", "0"},                   {"0.0000001", "0.0000001"}, {"0.333333333333", "0.33333334"},
    };
    const int n = int(std::size(cases));
    auto first = [](int i) { return 100 + 7 * i; };
    open(&idcPlannedSpillDays_, "Planned Spill Days");
    const std::string dam = w->getComboBoxText(0);
    const datContainer original = *idcPlannedSpillDays_.GetData(dam.c_str(), "all");
    for (int i = 0; i < n; ++i)
        enter({std::to_string(first(i)).c_str(), std::to_string(first(i) + 6).c_str(), cases[i].typed});
    EXPECT_TRUE(sample::asked().empty());
    // Kept as the season will hold it, before Apply too.
    for (int i = 0; i < n; ++i)
        EXPECT_DOUBLE_EQ(idcPlannedSpillDays_.GetData(dam.c_str(), "all")->getDouble(first(i)),
                         double(float(std::stod(cases[i].typed))))
            << cases[i].typed;
    static_cast<zButton *>(w->control(ZAT_APPLY))->click();
    close(ZAT_OK);
    open(&idcPlannedSpillDays_, "Planned Spill Days");
    ASSERT_EQ(w->getComboBoxText(0), dam);
    const std::vector<std::string> listed = lines(0);
    kitGrab(w, shotPath("schedule-day-held-values").c_str());
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].typed);
        const std::string days = std::to_string(first(i)) + "-" + std::to_string(first(i) + 6) + ":";
        int row = -1;
        for (size_t r = 0; r < listed.size(); ++r)
            if (listed[r].rfind(days, 0) == 0)
                row = int(r);
        ASSERT_GE(row, 0);
        EXPECT_EQ(listed[size_t(row)], days + cases[i].shown);
        w->list(0)->userSelect(row);
        EXPECT_EQ(w->getEditBoxText(2), cases[i].shown);
    }
    close(ZAT_CANCEL);
    // Each text reads back as the value the model's period list holds.
    idcPlannedSpillDays_.ClearCache();
    datContainer *model = idcPlannedSpillDays_.GetData(dam.c_str(), "all");
    ASSERT_NE(model, nullptr);
    for (int i = 0; i < n; ++i) {
        double read = -1;
        ASSERT_TRUE(idcReadNumber(cases[i].shown, &read)) << cases[i].shown;
        EXPECT_EQ(float(read), float(model->getDouble(first(i)))) << cases[i].typed; // as the data file reads it
    }
    for (int d = 0; d < 366; ++d) model->setDouble(d, original.getDouble(d));
    idcPlannedSpillDays_.ApplyData(model);
}

// A range typed into the fields and not set with "<<==", then OK, Apply,
// Apply All or another site chosen in the drop-down list: each sets it on
// the site it was typed for as "<<==" would, or refuses it with the box
// "<<==" shows, the window staying open on that site with what was typed
// and nothing applied; Cancel drops it without a word. For a day schedule and both hour
// schedules (the check box included).
TEST_F(ScheduleDialogTest, OkSetsOrRefusesTheRangeTypedAndCancelDropsIt)
{
    // Not a button: the next site chosen in the list of sites (the window
    // then closed with OK, which writes what the sites' cache holds).
    constexpr int kNextSite = -1;
    struct Case {
        idcScheduleBase *control;
        const char *caption;
        bool hours;
        std::vector<const char *> boxes; // start day, stop day, value or start hour, stop hour
        int button;
        const char *refusal; // null: no box
    } cases[] = {
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"150", "152", "0.42"}, ZAT_OK, nullptr},
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"150", "152", "abc"}, ZAT_OK, "Value must be a number"},
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"150", "152", "0.42"}, ZAT_CANCEL, nullptr},
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"152", "150", "0.42"}, ZAT_CANCEL, nullptr},
        {&idcFishSpillList_, "Preferred Fish Spill Periods", true, {"150", "152", "3", "5"}, ZAT_OK, nullptr},
        {&idcPhouseSchedList_, "Powerhouse Schedule", true, {"150", "152", "3", "5"}, ZAT_OK, nullptr},
        {&idcPhouseSchedList_, "Powerhouse Schedule", true, {"150", "152", "30", "5"}, ZAT_OK,
         "Start hour is greater than 24"},
        {&idcPhouseSchedList_, "Powerhouse Schedule", true, {"150", "152", "3", "5"}, ZAT_CANCEL, nullptr},
        // A day or hour that is no whole number is refused, never read as
        // 0 (or as the digits before the rest).
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"abc", "152", "0.42"}, ZAT_OK,
         "Start day must be a whole number"},
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"150", "152x", "0.42"}, ZAT_OK,
         "Stop day must be a whole number"},
        {&idcFishSpillList_, "Preferred Fish Spill Periods", true, {"150", "152", "", "5"}, ZAT_OK,
         "Start hour must be a whole number"},
        {&idcPhouseSchedList_, "Powerhouse Schedule", true, {"150", "152", "3", "5.5"}, ZAT_OK,
         "Stop hour must be a whole number"},
        // Apply writes the site shown, the range typed first.
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"150", "152", "0.42"}, ZAT_APPLY, nullptr},
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"150", "152", "2"}, ZAT_APPLY,
         "2 is outside the range [0 - 1]."},
        {&idcFishSpillList_, "Preferred Fish Spill Periods", true, {"150", "152", "3", "5"}, ZAT_APPLY, nullptr},
        {&idcPhouseSchedList_, "Powerhouse Schedule", true, {"150", "152", "5", "3"}, ZAT_APPLY,
         "Stop hour must be after start hour"},
        // Apply All likewise.
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"150", "152", "0.42"}, ZAT_APPLYALL, nullptr},
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"150", "152", "x"}, ZAT_APPLYALL,
         "Value must be a number"},
        {&idcFishSpillList_, "Preferred Fish Spill Periods", true, {"150", "152", "3", "5"}, ZAT_APPLYALL, nullptr},
        {&idcFishSpillList_, "Preferred Fish Spill Periods", true, {"150", "152", "3", "25"}, ZAT_APPLYALL,
         "Stop hour is greater than 24"},
        // Another site: the range stays with the site it was typed for.
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"150", "152", "0.42"}, kNextSite, nullptr},
        {&idcPlannedSpillDays_, "Planned Spill Days", false, {"152", "150", "0.42"}, kNextSite,
         "Start day cannot be after stop day"},
        {&idcFishSpillList_, "Preferred Fish Spill Periods", true, {"150", "152", "3", "5"}, kNextSite, nullptr},
        {&idcFishSpillList_, "Preferred Fish Spill Periods", true, {"150", "400", "3", "5"}, kNextSite,
         "Stop day is beyond end of season"},
        {&idcPhouseSchedList_, "Powerhouse Schedule", true, {"150", "152", "3", "5"}, kNextSite, nullptr},
    };
    for (const Case &c : cases) {
        const char *button = c.button == ZAT_OK       ? " OK "
                             : c.button == ZAT_CANCEL ? " Cancel "
                             : c.button == ZAT_APPLY  ? " Apply "
                             : c.button == ZAT_APPLYALL ? " Apply All "
                                                      : " next site ";
        SCOPED_TRACE(std::string(c.caption) + button + c.boxes[1] + " " + c.boxes[2]);
        open(c.control, c.caption, c.hours);
        const std::string k0 = w->getComboBoxText(0), k1 = w->getComboBoxText(1);
        const datContainer original = *c.control->GetData(k0.c_str(), k1.c_str());
        ASSERT_GE(w->combo(0)->count(), 2);
        const std::string next = w->combo(0)->item(1);
        const datContainer nextOriginal = *c.control->GetData(next.c_str(), k1.c_str());
        // The value a day 150 to 152 takes, or hours 3 and 4 of those days
        // turned over.
        const int hourOn = c.hours ? 1 - original.getInt(150 * 24 + 3) : 0;
        for (unsigned n = 0; n < c.boxes.size(); ++n) w->edit(n)->userType(c.boxes[n]);
        if (c.hours && w->isBoxChecked() != hourOn)
            w->checkBox()->click();
        QPointer<QWidget> alive(w->widget());
        sample::asked().clear();
        if (c.button == kNextSite)
            w->combo(0)->userSelect(1);
        else
            static_cast<zButton *>(w->control(c.button))->click();
        kitProcessEvents();
        if (c.refusal) {
            ASSERT_EQ(sample::asked().size(), 1u);
            EXPECT_EQ(sample::asked()[0].text, c.refusal);
            EXPECT_EQ(sample::asked()[0].title, "Schedule Tool");
            ASSERT_FALSE(alive.isNull());
            EXPECT_EQ(w->getComboBoxText(0), k0); // the site typed for stays shown
            for (unsigned n = 0; n < c.boxes.size(); ++n) EXPECT_EQ(w->getEditBoxText(n), c.boxes[n]);
            const char *shot = &c == &cases[1]                     ? "schedule-ok-refuses-range-typed"
                               : c.button == kNextSite && !c.hours ? "schedule-next-site-refuses-range-typed"
                               : c.button == ZAT_APPLY && !c.hours ? "schedule-apply-refuses-range-typed"
                               : c.button == ZAT_APPLYALL && !c.hours ? "schedule-apply-all-refuses-range-typed"
                                                                   : nullptr;
            if (shot) {
                EXPECT_TRUE(kitGrab(w, shotPath(shot).c_str()));
            }
            close(ZAT_CANCEL);
        } else if (c.button == ZAT_OK || c.button == ZAT_CANCEL) {
            EXPECT_TRUE(sample::asked().empty());
            EXPECT_TRUE(alive.isNull());
            w = nullptr;
        } else {
            EXPECT_TRUE(sample::asked().empty());
            ASSERT_FALSE(alive.isNull());
            if (c.button == kNextSite) {
                // The next site shown, as it is: nothing typed carried over.
                EXPECT_EQ(w->getComboBoxText(0), next);
                EXPECT_EQ(lines(0), zatSchedulePeriods(&nextOriginal));
                if (!c.hours) {
                    EXPECT_TRUE(kitGrab(w, shotPath("schedule-next-site-after-range-set").c_str()));
                }
            }
            // Apply (All) wrote the site: Cancel drops nothing of it. OK
            // writes what the next site's choice set.
            close(c.button == kNextSite ? ZAT_OK : ZAT_CANCEL);
        }
        c.control->ClearCache();
        datContainer *model = c.control->GetData(k0.c_str(), k1.c_str());
        ASSERT_NE(model, nullptr);
        const bool taken = c.button != ZAT_CANCEL && !c.refusal;
        // The other site holds what it held.
        const datContainer *other = c.control->GetData(next.c_str(), k1.c_str());
        ASSERT_NE(other, nullptr);
        for (int i = 0; i < nextOriginal.lengthDoubleVec(); ++i)
            ASSERT_EQ(other->getDouble(i), nextOriginal.getDouble(i)) << i;
        for (int i = 0; i < nextOriginal.lengthIntVec(); ++i)
            ASSERT_EQ(other->getInt(i), nextOriginal.getInt(i)) << i;
        for (int d : {149, 150, 152, 153}) {
            const bool inside = taken && d >= 150 && d <= 152;
            if (c.hours) {
                for (int h : {2, 3, 4, 5})
                    EXPECT_EQ(model->getInt(d * 24 + h), inside && h >= 3 && h < 5 ? hourOn : original.getInt(d * 24 + h))
                        << d << " " << h;
            } else {
                EXPECT_FLOAT_EQ(float(model->getDouble(d)), inside ? 0.42f : float(original.getDouble(d))) << d;
            }
        }
        // Back as it was.
        for (int i = 0; i < original.lengthDoubleVec(); ++i) model->setDouble(i, original.getDouble(i));
        for (int i = 0; i < original.lengthIntVec(); ++i) model->setInt(i, original.getInt(i));
        c.control->ApplyData(model);
        c.control->ClearCache();
    }
}

TEST_F(ScheduleDialogTest, DuringARunApplyIsOffAndNothingIsWritten)
{
    idcPlannedSpillDays_.Setup();
    const std::string dam = idcPlannedSpillDays_.firstKeys[0];
    const double before = idcPlannedSpillDays_.GetData(dam.c_str(), "all")->getDouble(10);
    run_mode.running = 1;
    open(&idcPlannedSpillDays_, "Planned Spill Days");
    for (int id : {ZAT_OK, ZAT_APPLY, ZAT_APPLYALL}) EXPECT_FALSE(w->control(id)->isEnabled()) << id;
    enter({"10", "10", "0.9"});
    med->cbApply(1);
    med->cbApplyAll(1);
    run_mode.running = 0;
    close(ZAT_CANCEL);
    idcPlannedSpillDays_.ClearCache();
    EXPECT_DOUBLE_EQ(idcPlannedSpillDays_.GetData(dam.c_str(), "all")->getDouble(10), before);
}

TEST_F(ScheduleDialogTest, ClosingTheWindowWhileAMessageWaitsEndsCleanly)
{
    open(&idcPlannedSpillDays_, "Planned Spill Days");
    int done = 0;
    med->evDone.attach(new utMaplet1<ZatScheduleDialogMedBase *>([](void *r, ZatScheduleDialogMedBase *) { ++*static_cast<int *>(r); }, &done));
    ZatScheduleDialogBase *win = w;
    sample::answer() = [win](const kitModalRequest &) {
        win->kill();   // the window manager's close
        delete win;
        return IDOK;
    };
    w->edit(0)->userType("-3");
    med->cbLeftarrow(1);
    EXPECT_EQ(done, 1);
    w = nullptr;
    EXPECT_EQ(idcPlannedSpillDays_.cacheCount(), 1); // busy at the close: the cache stays
}

// A schedule control with no site to offer.
struct NoSites : idcScheduleBase {
    NoSites() : idcScheduleBase(9996, 1) {}
    void addFirstKeys() override {}
    period_list_struct **listFor(const char *) override { return nullptr; }
};

TEST_F(ScheduleDialogTest, WithoutSitesTheWindowIsEmptyAndWritesNothing)
{
    NoSites none;
    open(&none, "none");
    EXPECT_EQ(w->list(0)->count(), 0);
    enter({"1", "2", "0.5"});
    EXPECT_TRUE(sample::asked().empty());
    med->cbApply(1);
    med->cbReset(1);
    close(ZAT_OK);
}

} // namespace
