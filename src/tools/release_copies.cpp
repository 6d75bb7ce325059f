// The release tool's local list (see release_copies.h).
#include "tools/release_copies.h"

#include "engine/records.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The engine's per-game work fields mean nothing outside a game: a copy
// and a release written by the tool carry none.
void clearWorkFields(release *r)
{
    // The migration draw and the dam path entry are reset, so nothing left over from a game is
    // carried in a copy or in a release the tool writes.
    r->migr_draw = 0.0f;
    r->dam_rls_seg = nullptr;
}

// A standalone copy of a run release: no list links, no path.
release *makeCopy(const release *source)
{
    // A failed allocation returns null instead of throwing, so build() and applyAll() stop early
    // and apply() writes nothing.
    release *c = new (std::nothrow) release;
    if (!c)
        return nullptr;
    copy_release(source, c);
    // copy_release also copies the source's list links. Clearing them keeps the copy from pointing
    // into the run's list.
    c->next = c->prev = nullptr;
    clearWorkFields(c);
    return c;
}

// When r has no predecessor and is the run's head, the head moves on to r's successor. r ends up
// with no links.
void unlinkFromRun(release *r)
{
    if (r->prev)
        r->prev->next = r->next;
    else if (::current->releases == r)
        ::current->releases = r->next;
    if (r->next)
        r->next->prev = r->prev;
    r->next = r->prev = nullptr;
}

// r must already be out of the list, because its old neighbours are not updated here.
void linkAfter(release *pos, release *r)
{
    r->prev = pos;
    r->next = pos->next;
    if (pos->next)
        pos->next->prev = r;
    pos->next = r;
}

// When pos was first, r becomes the run's new head.
void linkBefore(release *pos, release *r)
{
    r->next = pos;
    r->prev = pos->prev;
    if (pos->prev)
        pos->prev->next = r;
    else
        ::current->releases = r;
    pos->prev = r;
}

// The values a copy carries into its run release: everything but the list
// links, the path, the real-time information and the per-game work fields.
void copyValues(const release *from, release *to)
{
    to->site = from->site;
    to->species = from->species;
    to->stock = from->stock;
    to->start_date = from->start_date;
    to->smolt_onset = from->smolt_onset;
    to->smolt_finish = from->smolt_finish;
    to->length = from->length;
    to->vitality = from->vitality;
    to->vitality_change = from->vitality_change;
    // The number array is copied whole, by its size in bytes.
    std::memcpy(to->number, from->number, sizeof to->number);
    to->total_released = from->total_released;
    to->stats = from->stats;
    to->age_ref_day = from->age_ref_day;
}

// Builds the release's path from its site's segment to the river mouth
// (activate_release puts it at the head of the run's list: it is taken out
// again by the caller when it belongs elsewhere).
void buildPath(release *r) { activate_release(r); }

} // namespace

ZatReleaseCopies::~ZatReleaseCopies() { clear(); }

ZatReleaseCopies::Key ZatReleaseCopies::keyOf(const release *r)
{
    // Only pointer identities and the day are compared. Two run releases at the same site,
    // species, stock and day have equal keys, and relink() tells them apart by claiming each one
    // once.
    return Key{r->site, r->species, r->stock, r->start_date};
}

void ZatReleaseCopies::clear()
{
    // Only the copies are freed. Source releases belong to the run.
    for (Entry &e : entries_)
        free_release(e.copy);
    entries_.clear();
    current_ = -1;
}

void ZatReleaseCopies::build()
{
    clear();
    // The run's list is copied in order. If an allocation fails, the list keeps only the copies
    // made before it.
    for (release *r = ::current->releases; r; r = r->next) {
        release *c = makeCopy(r);
        if (!c)
            break;
        // A built entry has a source and starts unchanged.
        entries_.push_back(Entry{c, r, true, false, keyOf(r)});
    }
    current_ = entries_.empty() ? -1 : 0;
}

release *ZatReleaseCopies::current() const { return current_ >= 0 ? entries_[size_t(current_)].copy : nullptr; }

bool ZatReleaseCopies::select(int n)
{
    if (n < 0 || n >= size())
        return false;
    current_ = n;
    return true;
}

bool ZatReleaseCopies::currentChanged() const { return current_ >= 0 && entries_[size_t(current_)].changed; }
bool ZatReleaseCopies::currentHasSource() const { return current_ >= 0 && entries_[size_t(current_)].hasSource; }

void ZatReleaseCopies::markCurrentChanged()
{
    if (current_ >= 0)
        entries_[size_t(current_)].changed = true;
}

std::string ZatReleaseCopies::name(int i) const
{
    if (i < 0 || i >= size())
        return std::string();
    const release *r = entries_[size_t(i)].copy;
    std::string n = release_name(r, false);
    // Counts the directly preceding copies that have the same site, species and stock. For three
    // such copies in a row, k is 0, 1, 2, which gives "X", "X B", "X C". k is capped at 25, so any
    // copy after the 26th in a run gets " Z".
    int k = 0;
    for (int j = i - 1; j >= 0; --j) {
        const release *p = entries_[size_t(j)].copy;
        if (p->site != r->site || p->species != r->species || p->stock != r->stock)
            break;
        ++k;
    }
    if (k >= 1) {
        n += ' ';
        n += char('A' + std::min(k, 25));
    }
    return n;
}

const char *ZatReleaseCopies::stockName(const release *r) { return release_stock_name(r); }

int ZatReleaseCopies::findSite(const std::string &site) const
{
    for (int i = 0; i < size(); ++i) {
        const release *r = entries_[size_t(i)].copy;
        if (r->site && r->site->name == site)
            return i;
    }
    return -1;
}

int ZatReleaseCopies::find(const std::string &site, const std::string &spec, const std::string &stk) const
{
    for (int i = 0; i < size(); ++i) {
        const release *r = entries_[size_t(i)].copy;
        if (!r->site || r->site->name != site || !r->species || r->species->name != spec)
            continue;
        // "Generic" accepts any stock. stockName() also gives "Generic" for a release of the
        // species' own stock, so such a release matches either way.
        if (stk == "Generic" || stockName(r) == stk)
            return i;
    }
    return -1;
}

long ZatReleaseCopies::field(const release *r, Field f)
{
    switch (f) {
    case ReleaseDay: return r->start_date;
    case SmoltOnset: return r->smolt_onset;
    case SmoltFinish: return r->smolt_finish;
    // The float length is cut toward zero, so 12.7 reads as 12.
    case Length: return long(r->length);
    }
    return 0;
}

bool ZatReleaseCopies::setField(Field f, long value)
{
    release *r = current();
    if (!r)
        return false;
    switch (f) {
    case ReleaseDay: {
        // Out-of-range days are clamped. For example, -5 becomes 0 and a day past the season
        // becomes DAYS_IN_SEASON - 1.
        const int v = int(std::clamp(value, 0L, long(DAYS_IN_SEASON - 1)));
        if (v != r->start_date)
            r->start_date = v, markCurrentChanged();
        break;
    }
    case SmoltOnset:
    case SmoltFinish: {
        // The value is clamped to the int32 range before the narrowing cast, so very large values
        // stop at the limit instead of wrapping.
        const int v = int(std::clamp(value, long(INT32_MIN), long(INT32_MAX)));
        int32_t &dst = f == SmoltOnset ? r->smolt_onset : r->smolt_finish;
        if (v != dst)
            dst = v, markCurrentChanged();
        break;
    }
    case Length:
        // The value comes from a long, so only whole-number lengths can be set through this call.
        if (float(value) != r->length)
            r->length = float(value), markCurrentChanged();
        break;
    }
    return true;
}

void ZatReleaseCopies::insertAt(size_t pos, const Entry &e)
{
    // A position past the end appends.
    entries_.insert(entries_.begin() + long(std::min(pos, entries_.size())), e);
}

ZatReleaseCopies::CreateResult ZatReleaseCopies::create(const std::string &site, const std::string &spec,
                                                        const std::string &stk)
{
    rel_site *s = release_site;
    while (s && s->name != site)
        s = s->next;
    if (!s)
        return NoSite;
    ::species *sp = nullptr;
    for (::species &x : specs)
        if (x.name == spec) {
            sp = &x;
            break;
        }
    if (!sp)
        return NoSpecies;
    ::stock *st = nullptr;
    for (auto &x : stocks)
        if (x && x->name == stk) {
            st = x.get();
            break;
        }
    release *c = construct_release();
    if (!c)
        return NoMemory;
    c->site = s;
    c->species = sp;
    c->stock = st ? st : &sp->stock;
    clearWorkFields(c);
    // The copy goes after the current one. With current 2, it lands at index 3 and becomes
    // current; with none current, it goes to index 0.
    const size_t pos = current_ >= 0 ? size_t(current_) + 1 : 0;
    // It has no source, so a later apply() creates a run release for it.
    insertAt(pos, Entry{c, nullptr, false, false, keyOf(c)});
    current_ = int(pos);
    return Created;
}

void ZatReleaseCopies::removeCurrent()
{
    if (current_ < 0)
        return;
    free_release(entries_[size_t(current_)].copy);
    entries_.erase(entries_.begin() + current_);
    // With current 0 of three copies, erasing leaves current at 0, which is the old copy 1.
    if (current_ > 0)
        current_ -= 1; // the previous copy
    else if (entries_.empty())
        current_ = -1; // else the next one, now at index 0
}

void ZatReleaseCopies::relink()
{
    // Copies are matched in list order, and claimed keeps two copies with equal keys from sharing
    // one run release. The first such copy takes the first matching run release.
    std::vector<release *> claimed;
    for (Entry &e : entries_) {
        // Every source is cleared first, so no pointer from before a re-read survives unless it is
        // found again.
        e.source = nullptr;
        if (!e.hasSource)
            continue;
        for (release *r = ::current->releases; r; r = r->next) {
            if (!(keyOf(r) == e.sourceKey))
                continue;
            if (std::find(claimed.begin(), claimed.end(), r) != claimed.end())
                continue;
            e.source = r;
            claimed.push_back(r);
            break;
        }
        if (!e.source)
            e.hasSource = false; // its release left the run
    }
}

void ZatReleaseCopies::apply(int i)
{
    if (i < 0 || i >= size())
        return;
    // Sources are found again before use, because the run's releases may have been freed and read
    // again.
    relink();
    Entry &e = entries_[size_t(i)];
    if (e.source) {
        release *s = e.source;
        // The site comparison must happen before copyValues() overwrites the site.
        const bool moved = s->site != e.copy->site;
        copyValues(e.copy, s);
        clearWorkFields(s);
        if (moved) {
            // A release at another site takes another path: rebuild it in place.
            release *after = s->prev;
            // after is the neighbour taken before the path was rebuilt. s is put back behind it,
            // and a release that was first stays at the head.
            buildPath(s);
            if (after) {
                unlinkFromRun(s);
                linkAfter(after, s);
            }
        }
    } else {
        // The new run release goes after the nearest preceding copy that has one, else before the
        // nearest following one, else it stays at the head. For copies [A applied, B new, C
        // applied], applying B links it after A.
        release *r = makeCopy(e.copy);
        if (!r)
            return;
        buildPath(r); // now at the head of the run's list
        release *after = nullptr, *before = nullptr;
        for (int j = i - 1; j >= 0 && !after; --j)
            after = entries_[size_t(j)].source;
        for (int j = i + 1; j < size() && !after && !before; ++j)
            before = entries_[size_t(j)].source;
        if (after || before) {
            unlinkFromRun(r);
            if (after)
                linkAfter(after, r);
            else
                linkBefore(before, r);
        }
        e.source = r;
        e.hasSource = true;
    }
    // The key is refreshed so a later relink() finds the release under its new site or day.
    e.sourceKey = keyOf(e.source);
    e.changed = false;
}

void ZatReleaseCopies::applyAll()
{
    const int keep = current_;
    // The run's list is emptied, then each copy is copied back and chained behind the previous
    // one. The first copy stays at the head, where buildPath() put it.
    remove_all_releases();
    release *last = nullptr;
    for (Entry &e : entries_) {
        release *r = makeCopy(e.copy);
        if (!r)
            break;
        buildPath(r);
        if (last) {
            unlinkFromRun(r);
            linkAfter(last, r);
        }
        last = r;
    }
    // The local list is rebuilt from the run, so it mirrors whatever the run now holds and every
    // changed flag is cleared.
    build();
    // The old index is kept when it is still in range. Otherwise build() has chosen 0, or -1 when
    // the list is empty.
    if (keep >= 0 && keep < size())
        current_ = keep;
}

void ZatReleaseCopies::reset(int i)
{
    if (i < 0 || i >= size())
        return;
    relink();
    Entry &e = entries_[size_t(i)];
    if (e.source) {
        // The run's values overwrite the copy, including its links, which are cleared again.
        copy_release(e.source, e.copy);
        e.copy->next = e.copy->prev = nullptr;
        clearWorkFields(e.copy);
        e.sourceKey = keyOf(e.source);
        e.changed = false;
        return;
    }
    // A copy never applied has nothing to reload from, so it is removed. For example, resetting
    // the current last of three copies makes index 1 current.
    free_release(e.copy);
    entries_.erase(entries_.begin() + i);
    if (current_ == i) {
        if (i < size())
            current_ = i; // the next copy
        else
            current_ = size() - 1; // the previous one, or none
    } else if (current_ > i) {
        // Entries after i moved down one place, so the current index follows them.
        current_ -= 1;
    }
}
