// The release tool's local list: full copies of the run's releases that
// the user edits, creates and deletes before writing them back to the run
// (Apply: one copy; Apply All: the whole list replaces the run's list).
//
// The list keeps its own table of (copy, source release, changed). The
// copies are never run: their path is null and the engine's per-game work
// fields (the migration draw, the dam path entry) stay clear. The source
// link is never trusted as a bare pointer across runs and re-reads: a Monte
// Carlo year re-reads the data and frees the run's releases, so every
// source is found again by matching site, species, stock and release day
// (relink) before it is used.
//
// No window code here: the tool window drives it and the tests call it
// directly. Writes go to the run's records; callers make sure no run is
// active.
#pragma once

#include <string>
#include <vector>

struct release;
struct rel_site;
struct species;
struct stock;

class ZatReleaseCopies {
public:
    // What identifies a run release for the table.
    struct Key {
        const rel_site *site = nullptr;
        const ::species *spec = nullptr;
        const ::stock *stk = nullptr;
        int startDate = 0;
        bool operator==(const Key &o) const = default;
    };
    struct Entry {
        release *copy = nullptr;   // owned
        release *source = nullptr; // the run's release it copies (found by relink), or null
        bool hasSource = false;    // applied: it has a release in the run
        bool changed = false;      // edited since it last agreed with the run
        Key sourceKey;             // the key of its run release when last matched
    };
    // The editable rows of a copy.
    enum Field { ReleaseDay, SmoltOnset, SmoltFinish, Length };
    // cbCreate results.
    enum CreateResult { Created = 0, NoSite = 1, NoSpecies = 2, NoMemory = 3 };

    ZatReleaseCopies() = default;
    ~ZatReleaseCopies();
    ZatReleaseCopies(const ZatReleaseCopies &) = delete;
    ZatReleaseCopies &operator=(const ZatReleaseCopies &) = delete;

    static Key keyOf(const release *r);

    // Copies every release of the run, in order; the first becomes current.
    void build();
    // Discards every copy; none is current.
    void clear();

    int size() const { return int(entries_.size()); }
    const Entry &entry(int i) const { return entries_[size_t(i)]; }
    int currentIndex() const { return current_; }
    release *current() const;
    // Selects copy n (from 0); false (nothing changes) past the end.
    bool select(int n);
    void selectNone() { current_ = -1; }
    bool currentChanged() const;
    bool currentHasSource() const;
    void markCurrentChanged();

    // The list name of copy i: the release's name without its day
    // (release_name: site " (" species ", " stock or "Generic" ")"), and
    // " B", " C" ... for the second, third ... of a run of consecutive
    // copies with the same site, species and stock.
    std::string name(int i) const;
    // The stock's name as the lists show it (release_stock_name): "Generic"
    // for a release of its species' own stock (or none).
    static const char *stockName(const release *r);
    // The first copy whose site name equals `site`, or -1.
    int findSite(const std::string &site) const;
    // The first copy of site, species and stock ("Generic" matches every
    // stock), or -1.
    int find(const std::string &site, const std::string &spec, const std::string &stockName) const;

    // Sets one row of the current copy; the release day is held within the
    // season (0..365) so no daily loop starts before day 0 or writes past
    // the 366-day vector; the smolt days are stored as given. Marks the
    // copy changed when the value differs. False without a current copy.
    bool setField(Field f, long value);
    static long field(const release *r, Field f);

    // A new release with the engine's defaults at the named site, species
    // and stock (no such stock: the species' own), inserted after the
    // current copy (at the head without one) and made current.
    CreateResult create(const std::string &site, const std::string &spec, const std::string &stockName);
    // Drops the current copy (the run is not touched); the previous copy,
    // else the next, becomes current.
    void removeCurrent();

    // Finds every applied copy's run release again by its key, in list
    // order, each run release claimed once. A copy whose release is gone
    // loses its source and counts as new.
    void relink();
    // Writes copy i into its run release (or a new one linked in at the
    // copy's place); the copy then agrees with the run.
    void apply(int i);
    // Replaces the run's release list by the copies, in local order, then
    // copies the new list; the copy at the same place stays current.
    void applyAll();
    // Reloads copy i from its run release; a copy never applied is dropped
    // (the next, else the previous, becomes current).
    void reset(int i);
    // build(), keeping nothing.
    void resetAll() { build(); }

private:
    void insertAt(size_t pos, const Entry &e);
    std::vector<Entry> entries_;
    int current_ = -1;
};
