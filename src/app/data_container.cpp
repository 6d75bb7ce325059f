// The data container: fixed-size vectors of doubles, ints and strings
// with a modified flag, a lock and the key order used by the caches.
#include "app/data_container.h"

#include <cstring>

// Counts of zero or below give empty vectors; doubles and ints start at 0 and strings start empty.
datContainer::datContainer(int nDoubles, int nStrings, int nInts)
    : doubles_(nDoubles > 0 ? static_cast<size_t>(nDoubles) : 0, 0.0),
      ints_(nInts > 0 ? static_cast<size_t>(nInts) : 0, 0),
      strings_(nStrings > 0 ? static_cast<size_t>(nStrings) : 0)
{
}

datContainer::~datContainer() = default;

int datContainer::compareTo(const datContainer *other) const
{
    // A null container or one of another class id sorts after this one, so the cache never treats
    // the two as equal.
    if (other == nullptr || isA() != other->isA())
        return 1;
    if (strings_.size() != other->strings_.size())
        return -1;
    size_t n = strings_.size();
    // A key-string count of 0, or one not below the string count, compares every string; with a
    // count of 1 and three strings, only the first string is compared.
    if (keyStrings_ > 0 && static_cast<size_t>(keyStrings_) < n)
        n = static_cast<size_t>(keyStrings_);
    for (size_t i = 0; i < n; ++i) {
        int c = std::strcmp(strings_[i].c_str(), other->strings_[i].c_str());
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    // Containers with strings are told apart by their key strings alone, so two with equal keys
    // match even when their ints differ.
    if (!strings_.empty())
        return 0;
    if (ints_.size() != other->ints_.size())
        return -1;
    for (size_t i = 0; i < ints_.size(); ++i) {
        if (ints_[i] < other->ints_[i])
            return -1;
        if (ints_[i] > other->ints_[i])
            return 1;
    }
    return 0;
}

int datContainer::getInt(int i) const
{
    return (i >= 0 && i < lengthIntVec()) ? ints_[static_cast<size_t>(i)] : 0;
}

double datContainer::getDouble(int i) const
{
    return (i >= 0 && i < lengthDoubleVec()) ? doubles_[static_cast<size_t>(i)] : 0.0;
}

std::string datContainer::getString(int i) const
{
    if (i < 0 || i >= lengthStringVec())
        return "OUT OF BOUNDS";
    return strings_[static_cast<size_t>(i)];
}

int datContainer::setDouble(int i, double v, int add)
{
    if (lock_ != 0)
        return 0;
    // An index outside the vector stores nothing, as for the other setters.
    if (i < 0 || i >= lengthDoubleVec())
        return 0;
    double &cell = doubles_[static_cast<size_t>(i)];
    // Adding 0.0 leaves the cell and the modified flag as they were, yet still reports 1.
    if (add != 0) {
        if (v != 0.0) {
            cell += v;
            modified = 1;
        }
    } else if (cell != v) {
        cell = v;
        modified = 1;
    }
    // Returns 1 even when the value was unchanged, so callers see success separately from a
    // change.
    return 1;
}

int datContainer::setInt(int i, int v)
{
    if (i < 0 || i >= lengthIntVec())
        return 0;
    ints_[static_cast<size_t>(i)] = v;
    return 1;
}

int datContainer::setString(int i, const std::string &text)
{
    if (i < 0 || i >= lengthStringVec())
        return 0;
    strings_[static_cast<size_t>(i)] = text;
    return 1;
}

int datContainer::lock(int value)
{
    // Passing -1 reads the flag without changing it.
    if (value != -1)
        lock_ = value;
    return lock_;
}

int datContainer::nStrComp(int count)
{
    if (count >= 0)
        keyStrings_ = count;
    return keyStrings_;
}
