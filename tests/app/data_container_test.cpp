// The data container: bounds of the accessors, the modified flag, the lock
// and the key order that the data controls' caches rely on.
#include "app/data_container.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(DataContainer, NewContainerHoldsZerosAndEmptyTexts)
{
    // The constructor's three counts are doubles, strings and ints in that order, as the length
    // checks show; a fresh container starts unmodified.
    datContainer c(3, 2, 4);
    EXPECT_EQ(c.lengthDoubleVec(), 3);
    EXPECT_EQ(c.lengthStringVec(), 2);
    EXPECT_EQ(c.lengthIntVec(), 4);
    EXPECT_EQ(c.getDouble(2), 0.0);
    EXPECT_EQ(c.getInt(3), 0);
    EXPECT_EQ(c.getString(1), "");
    EXPECT_EQ(c.modified, 0);
}

TEST(DataContainer, ReadsAndWritesOutOfRange)
{
    // Reads outside the bounds answer 0 or "OUT OF BOUNDS", writes answer 0 and store nothing, so
    // modified stays 0.
    datContainer c(2, 1, 1);
    EXPECT_EQ(c.getDouble(-1), 0.0);
    EXPECT_EQ(c.getDouble(2), 0.0);
    EXPECT_EQ(c.getInt(1), 0);
    EXPECT_EQ(c.getString(-1), "OUT OF BOUNDS");
    EXPECT_EQ(c.getString(1), "OUT OF BOUNDS");
    EXPECT_EQ(c.setInt(1, 5), 0);
    EXPECT_EQ(c.setString(1, "x"), 0);
    // setDouble out of range stores nothing and answers 0, like setInt.
    EXPECT_EQ(c.setDouble(2, 1.0), 0);
    EXPECT_EQ(c.setDouble(-1, 1.0), 0);
    EXPECT_EQ(c.modified, 0);
}

TEST(DataContainer, SetDoubleModifiedOnlyOnChange)
{
    // With add nonzero, setDouble adds value to the stored double; the call answers 1 even when
    // nothing changes, and modified is raised only when the stored value differs, e.g. 1.0 plus
    // 2.5 gives 3.5 and modified 1, while 1.0 plus 0.0 leaves modified 0.
    struct Case {
        const char *name;
        double before;
        double value;
        int add;
        double after;
        int modified;
    };
    const Case cases[] = {
        {"same_value_replace", 1.0, 1.0, 0, 1.0, 0},
        {"new_value_replace", 1.0, 2.0, 0, 2.0, 1},
        {"zero_add", 1.0, 0.0, 1, 1.0, 0},
        {"add", 1.0, 2.5, 1, 3.5, 1},
        {"negative_add", 1.0, -0.25, 1, 0.75, 1},
    };
    for (const Case &k : cases) {
        datContainer c(1, 0, 0);
        c.setDouble(0, k.before);
        // Cleared so that only the call under test can raise the flag.
        c.modified = 0;
        EXPECT_EQ(c.setDouble(0, k.value, k.add), 1) << k.name;
        EXPECT_EQ(c.getDouble(0), k.after) << k.name;
        EXPECT_EQ(c.modified, k.modified) << k.name;
    }
}

TEST(DataContainer, LockRefusesDoublesOnly)
{
    datContainer c(1, 1, 1);
    // While locked, setDouble is refused and the double keeps 0.0, but setInt and setString still
    // store, and none of the three raises modified.
    EXPECT_EQ(c.lock(1), 1);
    EXPECT_EQ(c.lock(-1), 1); // -1 only reads the flag
    EXPECT_EQ(c.setDouble(0, 4.0), 0);
    EXPECT_EQ(c.getDouble(0), 0.0);
    EXPECT_EQ(c.setInt(0, 4), 1);
    EXPECT_EQ(c.setString(0, "dam"), 1);
    EXPECT_EQ(c.modified, 0);
    EXPECT_EQ(c.lock(0), 0);
    EXPECT_EQ(c.setDouble(0, 4.0), 1);
    EXPECT_EQ(c.modified, 1);
}

// Builds a container with one double and the given strings and ints; keyCount goes to nStrComp,
// which limits how many leading strings compareTo uses, 0 meaning all of them.
datContainer make(std::vector<std::string> s, std::vector<int> ints, int keyCount = 0)
{
    datContainer c(1, static_cast<int>(s.size()), static_cast<int>(ints.size()));
    for (size_t i = 0; i < s.size(); ++i)
        c.setString(static_cast<int>(i), s[i]);
    for (size_t i = 0; i < ints.size(); ++i)
        c.setInt(static_cast<int>(i), ints[i]);
    c.nStrComp(keyCount);
    return c;
}

TEST(DataContainer, CompareTo)
{
    struct Case {
        const char *name;
        datContainer a, b;
        int expect; // sign
    };
    // Strings compare in order and case-sensitively; ints count only without strings; with equal
    // leading entries the container holding fewer sorts first.
    const Case cases[] = {
        {"equal_keys", make({"Dam A", "chinook"}, {}), make({"Dam A", "chinook"}, {}), 0},
        {"first_key_decides", make({"Dam A", "z"}, {}), make({"Dam B", "a"}, {}), -1},
        {"case_matters", make({"dam"}, {}), make({"Dam"}, {}), 1},
        {"third_string_ignored_with_key_count_2", make({"D", "s", "x"}, {}, 2),
         make({"D", "s", "y"}, {}, 2), 0},
        {"third_string_counts_with_key_count_0", make({"D", "s", "x"}, {}, 0),
         make({"D", "s", "y"}, {}, 0), -1},
        {"ints_ignored_when_strings_exist", make({"D"}, {1}), make({"D"}, {9}), 0},
        {"no_strings_compare_ints", make({}, {1, 5}), make({}, {2, 0}), -1},
        {"no_strings_compare_ints_larger", make({}, {2, 0}), make({}, {1, 5}), 1},
        {"no_strings_equal_ints", make({}, {3, 3}), make({}, {3, 3}), 0},
        {"different_string_counts", make({"a"}, {}), make({"a", "b"}, {}), -1},
        {"different_int_counts", make({}, {1}), make({}, {1, 2}), -1},
    };
    for (const Case &k : cases) {
        int r = k.a.compareTo(&k.b);
        // Folds any result to its sign, e.g. r = -7 gives -1, since only the sign is fixed.
        EXPECT_EQ((r > 0) - (r < 0), k.expect) << k.name;
    }
}

// The doubles differ, yet the containers compare equal.
TEST(DataContainer, DoublesNeverTakePartInOrder)
{
    datContainer a = make({"D"}, {});
    datContainer b = make({"D"}, {});
    a.setDouble(0, 1.0);
    b.setDouble(0, 2.0);
    EXPECT_EQ(a.compareTo(&b), 0);
}

} // namespace
