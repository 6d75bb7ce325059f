// Listener order, detach/attach/clear and re-entrant notification of the
// implicit-invocation events; the counted pointer.
#include "app/events.h"

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks the implicit-invocation events and the counted pointer by driving them from a test
// harness. Harness owns a utImplicit0 event and every Receiver; each Receiver is attached through
// a utMaplet0 holding Receiver::_cb and the receiver itself, and detaching builds an equal key
// maplet, so listeners are matched by callback and data. On each notification _cb records the
// receiver's id in Harness::calls and may run an action that detaches, attaches, deletes
// receivers, clears, notifies again or destroys the event in the middle of the walk. The
// parameterised cases compare the ids called in two successive notifications after each such
// change.
struct Harness;

// A receiver whose destructor detaches its own listener, as the windows'
// mediators do.
struct Receiver {
    Harness *h;
    int id;
    std::function<void(Harness &, Receiver &)> action; // run on each call
    // Nothing here sets once to false, so every action runs a single time; this keeps a listener
    // that notifies again from recursing without end when the nested walk reaches it.
    bool once = true;                                   // action only on the first call
    ~Receiver();
    static void _cb(void *self);
};

struct Harness {
    std::unique_ptr<utImplicit0> ev = std::make_unique<utImplicit0>();
    // Ids need not be dense: add pads the vector with null slots up to the new id.
    std::vector<Receiver *> rs; // index = id; null once deleted
    std::vector<int> calls;

    Receiver *add(int id, std::function<void(Harness &, Receiver &)> act = nullptr)
    {
        if (static_cast<int>(rs.size()) <= id)
            rs.resize(static_cast<size_t>(id) + 1, nullptr);
        auto *r = new Receiver{this, id, std::move(act)};
        rs[static_cast<size_t>(id)] = r;
        ev->attach(new utMaplet0(&Receiver::_cb, r));
        return r;
    }
    void detach(int id)
    {
        // The key is a local maplet that matches by callback and receiver pointer;
        // SameListenerTwiceIsCalledTwice... shows one such detach removes every matching entry.
        utMaplet0 key(&Receiver::_cb, rs[static_cast<size_t>(id)]);
        // ev is null once a case has reset it, so detach and run both check it first.
        if (ev)
            ev->detach(&key);
    }
    void kill(int id)
    {
        delete rs[static_cast<size_t>(id)];
        rs[static_cast<size_t>(id)] = nullptr;
    }
    std::vector<int> run()
    {
        calls.clear();
        if (ev)
            ev->notify();
        return calls;
    }
    ~Harness()
    {
        // The event goes first, so each receiver's destructor below finds ev null and leaves it
        // alone; a null slot left by kill deletes nothing.
        ev.reset();
        for (Receiver *r : rs)
            delete r;
    }
};

Receiver::~Receiver()
{
    utMaplet0 key(&Receiver::_cb, this);
    // A receiver can outlive the event when a case, or the harness destructor, has reset ev.
    if (h->ev)
        h->ev->detach(&key);
}

void Receiver::_cb(void *self)
{
    auto *r = static_cast<Receiver *>(self);
    // h is read before the action runs, because the action may delete r.
    Harness *h = r->h;
    h->calls.push_back(r->id);
    if (r->action) {
        // The action is copied out because clearing r->action, or deleting r through kill, would
        // otherwise destroy the std::function while it is running.
        auto act = r->action;
        if (r->once)
            r->action = nullptr;
        act(*h, *r); // may delete r
    }
}

struct ReentryCase {
    const char *name;
    // Builds the listeners 0..n-1 on the harness.
    std::function<void(Harness &)> build;
    std::vector<int> first;  // calls of the first notification
    std::vector<int> second; // calls of the next notification
};

void three(Harness &h, int who, std::function<void(Harness &, Receiver &)> act)
{
    // who = -1 gives no listener an action, as in plain_order.
    for (int i = 0; i < 3; ++i)
        h.add(i, i == who ? act : nullptr);
}

// Across these cases a listener attached during a walk is called in that walk when the head or
// middle attaches it, but not when the tail does; a listener detached or killed ahead of the walk
// is skipped in it.
const ReentryCase reentry_cases[] = {
    {"plain_order", [](Harness &h) { three(h, -1, nullptr); }, {0, 1, 2}, {0, 1, 2}},
    {"head_detaches_itself",
     [](Harness &h) { three(h, 0, [](Harness &x, Receiver &) { x.detach(0); }); },
     {0, 1, 2}, {1, 2}},
    {"middle_detaches_next",
     [](Harness &h) { three(h, 1, [](Harness &x, Receiver &) { x.detach(2); }); },
     {0, 1}, {0, 1}},
    {"head_detaches_tail_and_middle",
     [](Harness &h) {
         three(h, 0, [](Harness &x, Receiver &) {
             x.detach(1);
             x.detach(2);
         });
     },
     {0}, {0}},
    {"head_attaches_new_listener",
     [](Harness &h) { three(h, 0, [](Harness &x, Receiver &) { x.add(3); }); },
     {0, 1, 2, 3}, {0, 1, 2, 3}},
    {"tail_attaches_new_listener",
     [](Harness &h) { three(h, 2, [](Harness &x, Receiver &) { x.add(3); }); },
     {0, 1, 2}, {0, 1, 2, 3}},
    {"tail_detached_then_new_attached",
     [](Harness &h) {
         three(h, 1, [](Harness &x, Receiver &) {
             x.detach(2);
             x.add(3);
         });
     },
     {0, 1, 3}, {0, 1, 3}},
    {"listener_deletes_own_receiver",
     [](Harness &h) { three(h, 1, [](Harness &x, Receiver &r) { x.kill(r.id); }); },
     {0, 1, 2}, {0, 2}},
    {"listener_deletes_next_receiver",
     [](Harness &h) { three(h, 0, [](Harness &x, Receiver &) { x.kill(1); }); },
     {0, 2}, {0, 2}},
    {"listener_clears_event",
     [](Harness &h) { three(h, 0, [](Harness &x, Receiver &) { x.ev->clear(); }); },
     {0}, {}},
    {"clear_then_attach_in_notification",
     [](Harness &h) {
         three(h, 1, [](Harness &x, Receiver &) {
             x.ev->clear();
             x.add(3);
         });
     },
     {0, 1, 3}, {3}},
    {"nested_notification_with_detach",
     // 0 notifies again; inside, 1 detaches itself: the outer walk skips 1.
     [](Harness &h) {
         // Trace: the outer walk calls 0, whose action (now cleared) notifies again; the inner
         // walk calls 0 with no action, then 1, which detaches itself, then 2; back outside, 1 is
         // gone and 2 is called again, giving 0,0,1,2,2.
         h.add(0, [](Harness &x, Receiver &) { x.ev->notify(); });
         h.add(1, [](Harness &x, Receiver &) { x.detach(1); });
         h.add(2);
     },
     {0, 0, 1, 2, 2}, {0, 2}},
    {"listener_destroys_event",
     [](Harness &h) { three(h, 0, [](Harness &x, Receiver &) { x.ev.reset(); }); },
     {0}, {}},
    {"nested_notification_destroys_event",
     [](Harness &h) {
         h.add(0, [](Harness &x, Receiver &) { x.ev->notify(); });
         // Resetting ev inside the nested walk ends both walks after 1; run then finds ev null, so
         // the second notification calls nothing.
         h.add(1, [](Harness &x, Receiver &) { x.ev.reset(); });
         h.add(2);
     },
     {0, 0, 1}, {}},
};

class EventReentry : public ::testing::TestWithParam<ReentryCase> {};

TEST_P(EventReentry, CallsEachRemainingListenerOnceInAttachOrder)
{
    const ReentryCase &c = GetParam();
    Harness h;
    c.build(h);
    EXPECT_EQ(h.run(), c.first);
    EXPECT_EQ(h.run(), c.second);
}

INSTANTIATE_TEST_SUITE_P(Events, EventReentry, ::testing::ValuesIn(reentry_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EventList, SameListenerTwiceIsCalledTwiceAndOneDetachRemovesBoth)
{
    Harness h;
    h.add(0);
    // This second maplet for receiver 0 bypasses add, so rs keeps one slot while the event holds
    // two entries for it.
    h.ev->attach(new utMaplet0(&Receiver::_cb, h.rs[0]));
    h.add(1);
    EXPECT_EQ(h.run(), (std::vector<int>{0, 0, 1}));
    h.detach(0);
    EXPECT_EQ(h.run(), (std::vector<int>{1}));
    EXPECT_EQ(h.ev->count(), 1);
}

TEST(EventList, DetachHeadMiddleTailAndOnly)
{
    struct Case {
        int detach;
        std::vector<int> left;
    };
    for (const Case &c : {Case{0, {1, 2}}, Case{1, {0, 2}}, Case{2, {0, 1}}}) {
        Harness h;
        three(h, -1, nullptr);
        h.detach(c.detach);
        EXPECT_EQ(h.run(), c.left) << "detached " << c.detach;
        h.add(3); // the list stays well linked after the detach
        std::vector<int> more = c.left;
        more.push_back(3);
        EXPECT_EQ(h.run(), more) << "detached " << c.detach;
    }
    Harness only;
    only.add(0);
    only.detach(0);
    EXPECT_TRUE(only.ev->empty());
    EXPECT_TRUE(only.run().empty());
    only.detach(0); // detaching from an empty event changes nothing
    EXPECT_TRUE(only.ev->empty());
}

TEST(EventList, NullCallbackIsSkipped)
{
    Harness h;
    h.add(0);
    // A maplet with a null callback and null data sits between two listeners; the walk passes over
    // it.
    h.ev->attach(new utMaplet0(static_cast<utMaplet0::callback_t>(nullptr), nullptr));
    h.add(1);
    EXPECT_EQ(h.run(), (std::vector<int>{0, 1}));
}

// Events with arguments pass each listener its own copy, in attach order.
struct Point {
    int x, y;
};

TEST(EventArgs, ArgumentsReachEveryListener)
{
    struct Sink {
        std::vector<std::pair<double, int>> got;
        static void _cb(void *s, const double v, const int id)
        {
            static_cast<Sink *>(s)->got.emplace_back(v, id);
        }
    };
    utImplicit2<const double, const int> slider;
    Sink a, b;
    slider.attach(new utMaplet2<const double, const int>(&Sink::_cb, &a));
    // This maplet is built with the data before the callback; both argument orders reach their
    // listener.
    slider.attach(new utMaplet2<const double, const int>(&b, &Sink::_cb));
    slider.notify(2.5, 7);
    ASSERT_EQ(a.got.size(), 1u);
    EXPECT_EQ(a.got[0], std::make_pair(2.5, 7));
    EXPECT_EQ(b.got, a.got);

    struct Mover {
        static void _cb(void *s, Point p)
        {
            p.x += 100; // a copy: the next listener still sees the original
            static_cast<std::vector<Point> *>(s)->push_back(p);
        }
    };
    utImplicit1<const Point> moved;
    std::vector<Point> seen;
    moved.attach(new utMaplet1<const Point>(&Mover::_cb, &seen));
    moved.attach(new utMaplet1<const Point>(&Mover::_cb, &seen));
    moved.notify(Point{1, 2});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].x, 101);

    utImplicit3<const int, const int, const int> three_ints;
    int sum = 0;
    // The capture-less lambda converts to the callback pointer; one notification adds 1 + 2 + 3 =
    // 6.
    three_ints.attach(new utMaplet3<const int, const int, const int>(
        [](void *s, const int a1, const int b1, const int c1) { *static_cast<int *>(s) += a1 + b1 + c1; },
        &sum));
    three_ints.notify(1, 2, 3);
    EXPECT_EQ(sum, 6);
}

// The counted pointer.
struct Counted {
    int *alive;
    int count = 0;
    int ref() { return ++count; }
    int unref() { return --count; }
    ~Counted() { --*alive; }
};

TEST(SmartPointer, CountsAndDeletesAtZero)
{
    // alive counts the two live objects; each Counted destructor lowers it, so 0 at the end means
    // both were deleted.
    int alive = 2;
    auto *a = new Counted{&alive};
    auto *b = new Counted{&alive};
    {
        utSmartCPtr<Counted> p(a);
        EXPECT_EQ(a->count, 1);
        {
            utSmartCPtr<Counted> q(p);
            EXPECT_EQ(a->count, 2);
        }
        EXPECT_EQ(a->count, 1);
        // Assigning the object already held leaves its count at 1 instead of letting it reach zero
        // and be deleted.
        p = a; // the object it already holds stays alive
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(a->count, 1);
        p = b; // the old one goes at zero
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(b->count, 1);
    }
    // Leaving the scope drops b's count to zero, so b is deleted as well.
    EXPECT_EQ(alive, 0);
    utSmartCPtr<Counted> empty;
    EXPECT_FALSE(empty);
}

} // namespace
