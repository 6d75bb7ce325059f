// Period lists: schedules of inclusive day ranges with a value and
// optional sub-periods of hours.
#include "engine/period_list.h"

#include "engine/log.h"

#include <cstdlib>

period_list_struct *new_period_struct()
{
    period_list_struct *period =
        static_cast<period_list_struct *>(calloc(1, sizeof(period_list_struct)));
    if (!period)
        log_msg(L_ERROR, "No memory for period structure\n");
    return period;
}

namespace {

// Copies the list starting at `source`; the copy's first period gets
// `first_prev` (its parent in the copy, or null) as prev.
period_list_struct *copy_list(const period_list_struct *source, period_list_struct *first_prev)
{
    period_list_tail list{nullptr, nullptr, first_prev};
    for (; source; source = source->next) {
        period_list_struct *copy = new_period_struct();
        if (!copy) {
            destroy_period_struct(list.head);
            return nullptr;
        }
        copy->start = source->start;
        copy->end = source->end;
        copy->value = source->value;
        list.append(copy);
        if (source->sub_list) {
            copy->sub_list = copy_list(source->sub_list, copy);
            if (!copy->sub_list) {
                destroy_period_struct(list.head);
                return nullptr;
            }
        }
    }
    return list.head;
}

// Same value and pairwise equal sub-period lists.
int same_content(const period_list_struct *a, const period_list_struct *b)
{
    if (a->value != b->value)
        return 0;
    const period_list_struct *x = a->sub_list;
    const period_list_struct *y = b->sub_list;
    for (; x && y; x = x->next, y = y->next)
        if (!period_data_equal(x, y))
            return 0;
    return x == nullptr && y == nullptr;
}

} // namespace

period_list_struct *make_deep_copy(const period_list_struct *period)
{
    // The copy's first period gets no prev: a link into the source list
    // would dangle once the source is freed.
    return copy_list(period, nullptr);
}

void free_period_struct(period_list_struct *period)
{
    if (!period)
        return;
    destroy_period_struct(period->sub_list);
    free(period);
}

void destroy_period_struct(period_list_struct *period)
{
    while (period) {
        period_list_struct *next = period->next;
        free_period_struct(period);
        period = next;
    }
}

int period_data_equal(const period_list_struct *a, const period_list_struct *b)
{
    if (!a || !b)
        return a == b;
    return a->start == b->start && a->end == b->end && same_content(a, b);
}

namespace {

// Whether `n` may be merged into `p` without changing what the list says.
// Both must run forward. Days are whole: a day range may start on the last
// day of the one before or on the day after it. Hours are points on the
// clock (a range covers the hours from its start up to its end): an hour
// range must start where the one before ends, else the hour between them
// would be added.
bool mergeable(const period_list_struct *p, const period_list_struct *n, bool hours)
{
    if (p->start > p->end || n->start > n->end)
        return false;
    bool touches = n->start == p->end || (!hours && n->start == p->end + 1);
    return touches && same_content(p, n);
}

void collapse(period_list_struct *list, bool hours)
{
    if (!list)
        return;
    collapse(list->sub_list, true);
    for (period_list_struct *p = list; p->next;) {
        period_list_struct *n = p->next;
        collapse(n->sub_list, true);
        if (mergeable(p, n, hours)) {
            p->end = n->end;
            p->next = n->next;
            if (n->next)
                n->next->prev = p;
            free_period_struct(n);
        } else {
            p = n;
        }
    }
}

} // namespace

void collapse_period_list(period_list_struct *list)
{
    collapse(list, false);
}

int check_daily_period_list(const period_list_struct *list)
{
    for (; list; list = list->next) {
        if (list->start < 0 || list->end > 365)
            return 1;
        for (const period_list_struct *sub = list->sub_list; sub; sub = sub->next)
            if (sub->start < 0 || sub->end > 24)
                return 1;
    }
    return 0;
}
