// Listener list of the implicit-invocation events: attach, detach and
// clear, with detaching deferred while a notification walks the list.
#include "app/events.h"

utImplicitBase::~utImplicitBase()
{
    // Derived destructors have already freed their maplets through
    // destroy_all(); here only a stray list could remain, which cannot be
    // freed without the derived remove_node.
    head_ = tail_ = nullptr;
}

template <class Drop> void utImplicitBase::remove_where(Drop drop)
{
    utMapletBase *prev = nullptr;
    for (utMapletBase *m = head_; m != nullptr;) {
        utMapletBase *next = m->next;
        if (drop(m)) {
            if (prev == nullptr)
                head_ = next;
            else
                prev->next = next;
            if (tail_ == m)
                tail_ = prev;
            remove_node(m);
        } else {
            prev = m;
        }
        m = next;
    }
}

void utImplicitBase::free_all()
{
    utMapletBase *cur = head_;
    head_ = tail_ = nullptr;
    while (cur != nullptr) {
        utMapletBase *next = cur->next;
        remove_node(cur);
        cur = next;
    }
}

void utImplicitBase::destroy_all()
{
    for (frame *f = frames_; f != nullptr; f = f->outer)
        f->destroyed = true;
    frames_ = nullptr;
    free_all();
    pending_sweep_ = false;
}

void utImplicitBase::attach(utMapletBase *maplet)
{
    if (maplet == nullptr)
        return;
    maplet->next = nullptr;
    maplet->dead = false;
    if (tail_ == nullptr)
        head_ = maplet;
    else
        tail_->next = maplet;
    tail_ = maplet;
}

void utImplicitBase::detach(const utMapletBase *key)
{
    if (key == nullptr)
        return;
    if (frames_ != nullptr) {
        // A notification is walking the list: only mark; the outermost
        // notification frees the marked maplets when it returns.
        for (utMapletBase *m = head_; m != nullptr; m = m->next) {
            if (!m->dead && cmp_node(key, m)) {
                m->dead = true;
                pending_sweep_ = true;
            }
        }
        return;
    }
    remove_where([&](const utMapletBase *m) { return cmp_node(key, m); });
}

void utImplicitBase::clear()
{
    if (frames_ != nullptr) {
        for (utMapletBase *m = head_; m != nullptr; m = m->next)
            m->dead = true;
        pending_sweep_ = head_ != nullptr;
        return;
    }
    free_all();
}

bool utImplicitBase::empty() const
{
    return count() == 0;
}

int utImplicitBase::count() const
{
    int n = 0;
    for (const utMapletBase *m = head_; m != nullptr; m = m->next)
        if (!m->dead)
            ++n;
    return n;
}

void utImplicitBase::begin(frame &f)
{
    f.outer = frames_;
    f.destroyed = false;
    frames_ = &f;
}

void utImplicitBase::end(frame &f)
{
    frames_ = f.outer;
    if (frames_ == nullptr && pending_sweep_)
        sweep();
}

void utImplicitBase::sweep()
{
    pending_sweep_ = false;
    remove_where([](const utMapletBase *m) { return m->dead; });
}
