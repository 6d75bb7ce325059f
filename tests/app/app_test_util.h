// Shared by the data control tests: a counter of event notifications and a
// fixture that builds the small in-memory river with every control's cache
// purged before and after each case.
#pragma once

#include <gtest/gtest.h>

#include "app/data_control.h"
#include "app/events.h"
#include "support/fixture_river.h"
#include "support/scratch_cwd.h"

// Counts the notifications of the events it is attached to.
struct Counter {
    int n = 0;
    static void _cb(void *s) { ++static_cast<Counter *>(s)->n; }
    void watch(utImplicit0 &ev) { ev.attach(new utMaplet0(&Counter::_cb, this)); }
    void unwatch(utImplicit0 &ev)
    {
        utMaplet0 key(&Counter::_cb, this);
        ev.detach(&key);
    }
};

// The river built, no control holding a cache from an earlier case.
class RiverControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        FixtureRiver::build();
        GEPurgeAllIDCs_.notify();
    }
    void TearDown() override
    {
        GEPurgeAllIDCs_.notify();
        FixtureRiver::destroy();
    }
};

// The same, working in a scratch directory of its own (for the files a
// case writes), named from `prefix`.
class RiverControlsInScratchDir : public RiverControls {
protected:
    explicit RiverControlsInScratchDir(const char *prefix) : prefix_(prefix) {}
    void SetUp() override
    {
        RiverControls::SetUp();
        ASSERT_TRUE(enter_scratch_dir(prefix_, dir_, oldCwd_));
    }
    void TearDown() override
    {
        leave_scratch_dir(dir_, oldCwd_);
        RiverControls::TearDown();
    }
    std::filesystem::path dir_, oldCwd_;

private:
    const char *prefix_;
};

// A segment of the river by name.
inline river_segment *S(const char *name)
{
    return FixtureRiver::seg(name);
}
