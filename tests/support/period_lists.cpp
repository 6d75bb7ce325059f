// The schedule builder of the tests (see period_lists.h).
#include "support/period_lists.h"

period_list_struct *make_period_list(const std::vector<period_span> &spans) {
    period_list_struct *first = nullptr, *last = nullptr;
    for (const period_span &s : spans) {
        period_list_struct *p = new_period_struct();
        p->start = s.start;
        p->end = s.end;
        p->value = s.value;
        period_list_struct *sub_last = nullptr;
        for (auto [a, b] : s.hours) {
            period_list_struct *h = new_period_struct();
            h->start = a;
            h->end = b;
            h->prev = sub_last ? sub_last : p;
            (sub_last ? sub_last->next : p->sub_list) = h;
            sub_last = h;
        }
        p->prev = last;
        (last ? last->next : first) = p;
        last = p;
    }
    return first;
}
