// One editable block of model data carried between the engine's records
// and the windows: the values of one dialog page or graph for one key
// (for example a dam and a species). The leading strings are the key and
// decide the container's place in a data control's cache.
#pragma once

#include <string>
#include <vector>

class datContainer {
public:
    datContainer(int nDoubles, int nStrings, int nInts);
    virtual ~datContainer();
    datContainer(const datContainer &) = default;
    datContainer &operator=(const datContainer &) = default;

    // Class id used by compareTo.
    virtual int isA() const { return 0; }
    // Cache order: strings up to the key-string count (all when 0), then,
    // for containers without strings, the ints. Doubles never count.
    virtual int compareTo(const datContainer *other) const;

    // Reads out of range give 0, 0 and "OUT OF BOUNDS".
    virtual int getInt(int i) const;
    virtual double getDouble(int i) const;
    virtual std::string getString(int i) const;

    // Stores v (adds it when add is non-zero); sets modified only when the
    // stored value changes. 0 while locked or with an index out of range.
    virtual int setDouble(int i, double v, int add = 0);
    // Stores v; 0 for an index out of range. Lock and modified untouched.
    virtual int setInt(int i, int v);
    virtual int setString(int i, const std::string &text);
    int setString(int i, const char *text) { return setString(i, std::string(text ? text : "")); }

    virtual int lengthIntVec() const { return static_cast<int>(ints_.size()); }
    virtual int lengthDoubleVec() const { return static_cast<int>(doubles_.size()); }
    virtual int lengthStringVec() const { return static_cast<int>(strings_.size()); }

    // A value other than -1 becomes the lock flag; returns the flag.
    int lock(int value);
    // A count of 0 or more becomes the key-string count; returns it.
    int nStrComp(int count);

    // Set by setDouble when a value changes; cleared by the data controls
    // when the container is filled from or written to the model.
    int modified = 0;

private:
    std::vector<double> doubles_;
    std::vector<int> ints_;
    std::vector<std::string> strings_;
    int lock_ = 0;
    int keyStrings_ = 0;
};
