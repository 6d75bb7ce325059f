// Schedules as lists of periods: inclusive day ranges (0-365) with a value
// and optionally nested sub-periods of hours (0-24). Fish spill hours,
// planned spill and powerhouse schedules are period lists.
#pragma once

struct period_list_struct {
    period_list_struct *prev;     // previous period; for the first sub-period, its parent
    period_list_struct *next;     // next period of the same list
    period_list_struct *sub_list; // first sub-period, or null
    int start;                    // first day, or first hour in a sub-period
    int end;                      // last day or hour, inclusive
    float value;
};

// A list made period by period in order: each period appended after the
// last, the first given `first_prev` (its parent for a sub-period list).
struct period_list_tail {
    period_list_struct *head = nullptr;
    period_list_struct *tail = nullptr;
    period_list_struct *first_prev = nullptr;
    void append(period_list_struct *p)
    {
        p->prev = tail ? tail : first_prev;
        if (tail)
            tail->next = p;
        else
            head = p;
        tail = p;
    }
};

// A zeroed period, or null ("No memory for period structure" logged).
period_list_struct *new_period_struct();
// An independent copy of the period, all periods after it and all their
// sub-period lists, or null (null in, or no memory). The copy's first
// period has no prev; nothing in the copy points into the source.
period_list_struct *make_deep_copy(const period_list_struct *period);
// Frees the period, every period after it, and all their sub-period lists.
void destroy_period_struct(period_list_struct *period);
// Frees one period and its sub-period list, not the periods after it.
void free_period_struct(period_list_struct *period);
// Merges, in place, neighbouring periods with equal value and sub-periods
// that run forward and touch: days when the next starts on this one's last
// day or the day after, hours (sub-periods) only when the next starts at
// the hour this one ends. The merged list covers the same days and hours
// in the same order. Callers that must keep a list as it is collapse a
// copy (make_deep_copy).
void collapse_period_list(period_list_struct *list);
// 1 when both are null, or both have equal start, end, value and
// pairwise equal sub-period lists; else 0.
int period_data_equal(const period_list_struct *a, const period_list_struct *b);
// 1 when a period lies outside days 0-365 or a sub-period outside hours
// 0-24; else 0.
int check_daily_period_list(const period_list_struct *list);
