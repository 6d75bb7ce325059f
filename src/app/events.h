// Implicit-invocation events that tie the windows, data controls and tools
// together: an object owns an event, others attach a callback with a
// receiver, and notify() calls every attached callback in attach order.
// Also the intrusive counted pointer utSmartCPtr.
//
// Callbacks are plain functions taking the untyped receiver first, by
// convention a static member named like the member it forwards to with a
// leading underscore (_cbPurge for cbPurge). A listener is identified by
// (callback, receiver): detach() takes a key maplet, usually a temporary on
// the stack, and removes every attached maplet with the same pair.
//
// A notification survives listeners that detach themselves or others,
// attach new ones, destroy their receiver or even destroy the event:
// detached maplets are only marked during a notification and freed when the
// outermost notification of that event returns.
#pragma once

// One node of an event's listener list.
struct utMapletBase {
    utMapletBase *next = nullptr;
    bool dead = false; // detached while a notification was running; freed later
};

// Listener list shared by every event class. The list is singly linked in
// attach order (head first); tail is the last maplet attached.
class utImplicitBase {
public:
    constexpr utImplicitBase() = default;
    utImplicitBase(const utImplicitBase &) = delete;
    utImplicitBase &operator=(const utImplicitBase &) = delete;
    virtual ~utImplicitBase();

    // Appends a fresh heap maplet; the event owns it from now on.
    void attach(utMapletBase *maplet);
    // Removes (and frees) every maplet matching the key by callback and receiver.
    void detach(const utMapletBase *key);
    // Removes (and frees) every maplet.
    void clear();

    bool empty() const;
    // Number of live listeners (those not detached).
    int count() const;

    virtual bool cmp_node(const utMapletBase *key, const utMapletBase *node) const = 0;
    virtual void remove_node(utMapletBase *node) = 0;

protected:
    // Calls visit(node) for every live maplet in attach order with the
    // re-entrancy rules of a notification. visit must not touch the event
    // after the event has been destroyed; notify_walk checks that itself.
    template <class Visit> void notify_walk(Visit &&visit);

    // Frees everything; derived destructors call it while their
    // remove_node is still the derived one.
    void destroy_all();

private:
    // One running notification of this event (a stack object).
    struct frame {
        frame *outer;
        bool destroyed;
    };

    void begin(frame &f);
    void end(frame &f);
    void sweep();
    // Unlinks and frees every maplet for which drop(maplet) holds.
    template <class Drop> void remove_where(Drop drop);
    // Empties the list and frees every maplet.
    void free_all();

    utMapletBase *head_ = nullptr;
    utMapletBase *tail_ = nullptr;
    frame *frames_ = nullptr; // innermost running notification, or null
    bool pending_sweep_ = false;
};

template <class Visit> void utImplicitBase::notify_walk(Visit &&visit)
{
    frame f{nullptr, false};
    begin(f);
    for (utMapletBase *cur = head_; cur != nullptr;) {
        // A maplet that is the tail when its turn comes is the last one
        // called: one attached during its call waits for the next notify.
        const bool last = (cur == tail_);
        if (!cur->dead) {
            visit(cur);
            if (f.destroyed)
                return; // the event is gone; touch nothing of it
        }
        if (last)
            break;
        cur = cur->next;
    }
    end(f);
}

// ---- maplets -------------------------------------------------------------

struct utMaplet0 : utMapletBase {
    using callback_t = void (*)(void *receiver);
    callback_t callback = nullptr;
    void *receiver = nullptr;
    utMaplet0(callback_t cb, void *rcv) : callback(cb), receiver(rcv) {}
    utMaplet0(void *rcv, callback_t cb) : callback(cb), receiver(rcv) {}
};

template <class A> struct utMaplet1 : utMapletBase {
    using callback_t = void (*)(void *receiver, A a);
    void *receiver = nullptr;
    callback_t callback = nullptr;
    utMaplet1(callback_t cb, void *rcv) : receiver(rcv), callback(cb) {}
    utMaplet1(void *rcv, callback_t cb) : receiver(rcv), callback(cb) {}
};

template <class A, class B> struct utMaplet2 : utMapletBase {
    using callback_t = void (*)(void *receiver, A a, B b);
    void *receiver = nullptr;
    callback_t callback = nullptr;
    utMaplet2(callback_t cb, void *rcv) : receiver(rcv), callback(cb) {}
    utMaplet2(void *rcv, callback_t cb) : receiver(rcv), callback(cb) {}
};

template <class A, class B, class C> struct utMaplet3 : utMapletBase {
    using callback_t = void (*)(void *receiver, A a, B b, C c);
    void *receiver = nullptr;
    callback_t callback = nullptr;
    utMaplet3(callback_t cb, void *rcv) : receiver(rcv), callback(cb) {}
    utMaplet3(void *rcv, callback_t cb) : receiver(rcv), callback(cb) {}
};

// ---- events --------------------------------------------------------------

// The shared part of every event class over one maplet type M.
template <class M> class utImplicitOf : public utImplicitBase {
public:
    constexpr utImplicitOf() = default;
    ~utImplicitOf() override { destroy_all(); }

    bool cmp_node(const utMapletBase *key, const utMapletBase *node) const override
    {
        const M *k = static_cast<const M *>(key);
        const M *n = static_cast<const M *>(node);
        return k->callback == n->callback && k->receiver == n->receiver;
    }
    void remove_node(utMapletBase *node) override { delete static_cast<M *>(node); }

protected:
    template <class... Args> void call_all(Args... args)
    {
        notify_walk([&](utMapletBase *node) {
            M *m = static_cast<M *>(node);
            if (m->callback != nullptr)
                m->callback(m->receiver, args...); // each listener gets its own copy
        });
    }
};

class utImplicit0 : public utImplicitOf<utMaplet0> {
public:
    constexpr utImplicit0() = default;
    void notify() { call_all(); }
};

template <class A> class utImplicit1 : public utImplicitOf<utMaplet1<A>> {
public:
    constexpr utImplicit1() = default;
    void notify(A a) { this->call_all(a); }
};

template <class A, class B> class utImplicit2 : public utImplicitOf<utMaplet2<A, B>> {
public:
    constexpr utImplicit2() = default;
    void notify(A a, B b) { this->call_all(a, b); }
};

template <class A, class B, class C>
class utImplicit3 : public utImplicitOf<utMaplet3<A, B, C>> {
public:
    constexpr utImplicit3() = default;
    void notify(A a, B b, C c) { this->call_all(a, b, c); }
};

// ---- counted pointer -----------------------------------------------------

// Intrusive counted pointer over an object with ref() and unref(), both
// returning the new count; the object is deleted when unref() reaches 0.
template <class T> class utSmartCPtr {
public:
    utSmartCPtr() = default;
    utSmartCPtr(T *p) : p_(p)
    {
        if (p_ != nullptr)
            p_->ref();
    }
    utSmartCPtr(const utSmartCPtr &o) : utSmartCPtr(o.p_) {}
    ~utSmartCPtr() { release(p_); }

    // The new object is counted up before the old one is counted down, so
    // assigning the object already held never frees it.
    utSmartCPtr &operator=(T *p)
    {
        if (p != nullptr)
            p->ref();
        T *old = p_;
        p_ = p;
        release(old);
        return *this;
    }
    utSmartCPtr &operator=(const utSmartCPtr &o) { return *this = o.p_; }

    T *get() const { return p_; }
    T *operator->() const { return p_; }
    T &operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    static void release(T *p)
    {
        if (p != nullptr && p->unref() == 0)
            delete p;
    }
    T *p_ = nullptr;
};
