// Schedule data controls: conversion between a season period list and a
// day or day-and-hour container.
#include "app/idc_schedule.h"

#include <algorithm>

#include "app/ut_utilities.h"
#include "engine/period_list.h"
#include "engine/records.h"

namespace {
constexpr int kDays = 366;
constexpr int kHours = 24;
// A day-form container holds one double per season day, index d from 0 to 365.
constexpr int kDayForm = kDays;          // doubles of a day-form container
// An hour-form container holds one int per hour, at index d * 24 + h, so 8784 ints in all.
constexpr int kHourForm = kDays * kHours; // ints of an hour-form container

bool isDayForm(const datContainer *c)
{
    // The form is told only by vector length, so the base NewData container, with neither length,
    // is neither form.
    return c->lengthDoubleVec() == kDayForm;
}

bool isHourForm(const datContainer *c)
{
    return c->lengthIntVec() == kHourForm;
}

// A new period [start, end] with the value, or null when memory is out.
period_list_struct *makePeriod(int start, int end, float value)
{
    period_list_struct *p = new_period_struct();
    if (p == nullptr)
        return nullptr;
    p->start = start;
    p->end = end;
    p->value = value;
    return p;
}

bool sameHours(const datContainer *c, int d1, int d2)
{
    // Any nonzero int counts as a set hour, so values 1 and 2 in the same hour compare equal.
    for (int h = 0; h < kHours; ++h)
        if ((c->getInt(d1 * kHours + h) != 0) != (c->getInt(d2 * kHours + h) != 0))
            return false;
    return true;
}

bool anyHour(const datContainer *c, int d)
{
    for (int h = 0; h < kHours; ++h)
        if (c->getInt(d * kHours + h) != 0)
            return true;
    return false;
}

// Sub-periods [first hour, last hour + 1) of the maximal runs of set hours
// of day d, ascending.
period_list_struct *hourRuns(const datContainer *c, int d)
{
    period_list_tail list;
    for (int h = 0; h < kHours;) {
        if (c->getInt(d * kHours + h) == 0) {
            ++h;
            continue;
        }
        int e = h;
        while (e < kHours && c->getInt(d * kHours + e) != 0)
            ++e;
        period_list_struct *sub = makePeriod(h, e, 0.0f);
        if (sub == nullptr)
            break;
        list.append(sub);
        h = e;
    }
    return list.head;
}
} // namespace

idcPlannedSpillDays idcPlannedSpillDays_;
idcFishSpillList idcFishSpillList_;
idcPhouseSchedList idcPhouseSchedList_;

// ---- base ---------------------------------------------------------------------

idcScheduleBase::idcScheduleBase(int id, int help) : dialogId(id)
{
    helpPage = help;
}

idcScheduleBase::~idcScheduleBase() = default;

datContainer *idcScheduleBase::NewData()
{
    return new datContainer(0, 2, 0);
}

void idcScheduleBase::Setup()
{
    // Keys are built only once, so repeated calls add no duplicates.
    if (!secondKeys.empty())
        return;
    secondKeys.push_back("all");
    addFirstKeys();
}

void idcScheduleBase::addFirstKeys()
{
    // Null entries in the dam list are skipped.
    for (river_segment *d : dams)
        if (d != nullptr)
            firstKeys.push_back(d->seg_name);
}

datContainer *idcScheduleBase::GetData(const char *key1, const char *key2)
{
    return lookupKeyed(key1, key2);
}

template <class T>
int idcScheduleBase::modifyAll(const char *key1, const char *key2, int allKey1, int allKey2, T store)
{
    datContainer *c = GetData(key1, key2);
    if (c == nullptr)
        return 0;
    // If the primary container is missing, nothing is stored and no event fires. The all-key loops
    // store into the primary container again, and skip keys without a cached container.
    store(c);
    if (allKey1 != 0)
        for (const std::string &k : firstKeys)
            if (datContainer *o = GetData(k.c_str(), key2))
                store(o);
    if (allKey2 != 0)
        for (const std::string &k : secondKeys)
            if (datContainer *o = GetData(key1, k.c_str()))
                store(o);
    // One notification for the whole edit, so a window redraws once.
    evCacheChanged.notify();
    return 1;
}

int idcScheduleBase::ModifyCache(const char *key1, const char *key2, const int index, const double value,
                                 const int allKey1, const int allKey2)
{
    return modifyAll(key1, key2, allKey1, allKey2,
                     [&](datContainer *c) { c->setDouble(index, value); });
}

int idcScheduleBase::ModifyCache(const char *key1, const char *key2, const int index, const int value,
                                 const int allKey1, const int allKey2)
{
    return modifyAll(key1, key2, allKey1, allKey2, [&](datContainer *c) { c->setInt(index, value); });
}

int idcScheduleBase::FillData(datContainer *c)
{
    // String 0 of the container carries the segment name (key1). Without a matching list, the fill
    // fails with 0.
    period_list_struct **list = listFor(c->getString(0).c_str());
    if (list == nullptr)
        return 0;
    getFromList(c, *list);
    // A freshly loaded container is marked unmodified.
    c->modified = 0;
    return 1;
}

void idcScheduleBase::ApplyData(datContainer *c)
{
    if (c == nullptr)
        return;
    period_list_struct **list = listFor(c->getString(0).c_str());
    // Nothing is written for an unknown segment or when applyRefused reports true.
    if (list == nullptr || applyRefused())
        return;
    putToList(c, list);
    c->modified = 0;
    // The base apply runs only after the period list has been rewritten.
    interfaceDataControl::ApplyData(c);
}

void idcScheduleBase::getFromList(datContainer *c, period_list_struct *list)
{
    if (c == nullptr)
        return;
    if (isDayForm(c)) {
        // Every day is cleared first, so days covered by no period read 0. Where periods overlap,
        // a later period overwrites an earlier one.
        for (int d = 0; d < kDays; ++d)
            c->setDouble(d, 0.0);
        for (const period_list_struct *p = list; p != nullptr; p = p->next) {
            // Days outside the season are ignored.
            const int first = std::max(p->start, 0);
            // For example, a period from -5 to 400 fills days 0 through 365.
            const int last = std::min(p->end, kDays - 1);
            for (int d = first; d <= last; ++d)
                c->setDouble(d, p->value);
        }
    } else if (isHourForm(c)) {
        for (int i = 0; i < kHourForm; ++i)
            c->setInt(i, 0);
        for (const period_list_struct *p = list; p != nullptr; p = p->next) {
            const int first = std::max(p->start, 0);
            const int last = std::min(p->end, kDays - 1);
            // In hour form the period's value is unused. Each hour of each sub-period is marked 1
            // on every day of the period.
            for (const period_list_struct *s = p->sub_list; s != nullptr; s = s->next) {
                // Hours outside the day are ignored.
                const int h0 = std::max(s->start, 0);
                // Sub-period ends are exclusive and clamped to 24.
                const int h1 = std::min(s->end, kHours);
                for (int d = first; d <= last; ++d)
                    for (int h = h0; h < h1; ++h)
                        c->setInt(d * kHours + h, 1);
            }
        }
    }
}

void idcScheduleBase::putToList(datContainer *c, period_list_struct **list)
{
    if (list == nullptr)
        return;
    // The old list is freed before anything else, so a null container leaves the list empty.
    destroy_period_struct(*list);
    *list = nullptr;
    if (c == nullptr)
        return;
    period_list_struct *head = nullptr;
    // Days are walked backward, so pushing to the front yields a list in ascending order.
    auto pushFront = [&head](period_list_struct *p) {
        p->next = head;
        if (head != nullptr)
            head->prev = p;
        head = p;
    };
    if (isDayForm(c)) {
        // From the last day back, one period per run of equal values.
        for (int d = kDays - 1; d >= 0; --d) {
            // For example, 0 on days 0-99, 0.5 on days 100-199 and 0 on days 200-365 give three
            // periods: [0,99]=0, [100,199]=0.5 and [200,365]=0. Zero runs also get periods. If
            // allocation fails, the list keeps only the later days.
            const float v = static_cast<float>(c->getDouble(d));
            if (head != nullptr && head->value == v) {
                head->start = d;
                continue;
            }
            period_list_struct *p = makePeriod(d, d, v);
            if (p == nullptr)
                break;
            pushFront(p);
        }
    } else if (isHourForm(c)) {
        // From the last day back, one period per run of days with the same
        // nonzero hour pattern; days without any hour belong to no period.
        bool runOpen = false;
        for (int d = kDays - 1; d >= 0; --d) {
            if (!anyHour(c, d)) {
                // An empty day closes the run, so equal patterns separated by an empty day become
                // separate periods.
                runOpen = false;
                continue;
            }
            // This extends the period only while the day's hours match the next day's hours, which
            // already belong to the open period.
            if (runOpen && d + 1 < kDays && sameHours(c, d, d + 1)) {
                head->start = d;
                continue;
            }
            period_list_struct *p = makePeriod(d, d, 0.0f);
            if (p == nullptr)
                break;
            // The sub-list holds that day's runs of set hours; the period itself keeps value 0.
            p->sub_list = hourRuns(c, d);
            pushFront(p);
            runOpen = true;
        }
    }
    if (head != nullptr)
        head->prev = nullptr;
    *list = head;
}

// ---- leaves -------------------------------------------------------------------

idcPlannedSpillDays::idcPlannedSpillDays() : idcScheduleBase(512, 66) {}

datContainer *idcPlannedSpillDays::NewData()
{
    // Planned spill uses day form: 366 doubles plus the two key strings.
    return new datContainer(kDays, 2, 0);
}

period_list_struct **idcPlannedSpillDays::listFor(const char *key1)
{
    river_segment *seg = getRiverSegmentHandle(key1, DAM_SEG);
    // Null when the name matches no dam or the segment has no dam record.
    return (seg != nullptr && seg->dam) ? &seg->dam->planned_spill : nullptr;
}

idcFishSpillList::idcFishSpillList() : idcScheduleBase(512, 67) {}

datContainer *idcFishSpillList::NewData()
{
    // Fish spill uses hour form.
    return new datContainer(0, 2, kHourForm);
}

period_list_struct **idcFishSpillList::listFor(const char *key1)
{
    river_segment *seg = getRiverSegmentHandle(key1, DAM_SEG);
    return (seg != nullptr && seg->dam) ? &seg->dam->fish_spill : nullptr;
}

idcPhouseSchedList::idcPhouseSchedList() : idcScheduleBase(519, 68) {}

datContainer *idcPhouseSchedList::NewData()
{
    return new datContainer(0, 2, kHourForm);
}

period_list_struct **idcPhouseSchedList::listFor(const char *key1)
{
    river_segment *seg = getRiverSegmentHandle(key1, POWERHOUSE_SEG);
    // If no powerhouse has this name, a dam name is tried, so either kind of key reaches a
    // powerhouse schedule.
    if (seg == nullptr)
        seg = getRiverSegmentHandle(key1, DAM_SEG);
    return (seg != nullptr && seg->dam) ? &seg->dam->powerhouse_schedule : nullptr;
}

void idcPhouseSchedList::addFirstKeys()
{
    // The powerhouse schedule is keyed by powerhouses rather than dams. Null entries are skipped.
    for (river_segment *p : phouses)
        if (p != nullptr)
            firstKeys.push_back(p->seg_name);
}
