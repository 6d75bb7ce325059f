// Graph update broadcaster: one shared instance; every listener is told
// once per hover, in attach order, with the name and map object type.
#include "graphs/data/broadcaster.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each callback is logged as "tag:name:type" into one vector shared by both listeners, so a single
// check covers the order in which they are told and what they are told.
struct Listener {
    std::vector<std::string> *log;
    std::string tag;
    // This is the static function the maplet calls back; `r` is the `Listener` that was paired
    // with it at attach, cast back from void*.
    static void _cb(void *r, const char *name, const int type)
    {
        Listener *l = static_cast<Listener *>(r);
        l->log->push_back(l->tag + ":" + name + ":" + std::to_string(type));
    }
    void attach() { ZatGraphUpdateMed::instance()->evUpdate.attach(new ZatGraphUpdateMed::UpdateMaplet(&_cb, this)); }
    void detach()
    {
        // A temporary maplet with the same callback and receiver is used as the key; the test
        // expects the list to be empty after both detaches, so detach matches on those two values.
        ZatGraphUpdateMed::UpdateMaplet key(&_cb, this);
        ZatGraphUpdateMed::instance()->evUpdate.detach(&key);
    }
};

TEST(GraphUpdateMed, SingleInstanceTellsEachListenerOnce)
{
    ZatGraphUpdateMed *med = ZatGraphUpdateMed::instance().get();
    ASSERT_NE(med, nullptr);
    EXPECT_EQ(ZatGraphUpdateMed::instance().get(), med);

    // Nobody listening: nothing happens.
    med->updateGraphs("Lower Dam", 50);

    std::vector<std::string> log;
    Listener a{&log, "a"}, b{&log, "b"};
    a.attach();
    b.attach();
    med->updateGraphs("Fork Reach", 10);
    EXPECT_EQ(log, (std::vector<std::string>{"a:Fork Reach:10", "b:Fork Reach:10"}));

    log.clear();
    a.detach();
    med->updateGraphs("Main Headwater", 100);
    EXPECT_EQ(log, (std::vector<std::string>{"b:Main Headwater:100"}));
    b.detach();
    EXPECT_TRUE(med->evUpdate.empty());
}

TEST(GraphUpdateMed, ReferenceCountKeepsTheInstanceAlive)
{
    utSmartCPtr<ZatGraphUpdateMed> &inst = ZatGraphUpdateMed::instance();
    ZatGraphUpdateMed *med = inst.get();
    // `ref` returns the count after adding one and `unref` the count after dropping one; `held` is
    // at least 2 because the shared instance already holds a reference before this call.
    const int held = med->ref();
    EXPECT_GE(held, 2);
    EXPECT_EQ(med->unref(), held - 1);
    {
        // After the `unref` the count is held - 1; this second smart pointer brings it back to
        // held, so the next `ref` returns held + 1. Leaving the block drops it again, and the
        // shared pointer still points at the same object.
        utSmartCPtr<ZatGraphUpdateMed> other(med);
        EXPECT_EQ(med->ref(), held + 1);
        med->unref();
    }
    EXPECT_EQ(ZatGraphUpdateMed::instance().get(), med);
}

} // namespace
