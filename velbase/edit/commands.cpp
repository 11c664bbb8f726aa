// The edit commands: apply and revert of every command type, and the builders that record them
// from the document.
//
// Index of this file:
// [SECTION] Helpers
// [SECTION] Ids
// [SECTION] Road points
// [SECTION] Whole roads and segments
// [SECTION] Road properties
// [SECTION] Junctions and land material
// [SECTION] Moves
// [SECTION] List snapshots
#include "velbase/edit/commands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <type_traits>
#include <unordered_map>

#include "velbase/document/validate.h"

namespace velbase {

// ---------------------------------------------------------------------------------------------
// [SECTION] Helpers

namespace {

// Walks the list from the front and gives the first match, or null when no item has the id. The
// pointer leads into the vector, so it must not be kept across an insert or erase.
template <class T> T *find_by_id(std::vector<T> &list, std::uint64_t id) {
    for (T &item : list)
        if (item.id == id)
            return &item;
    return nullptr;
}

template <class T> const T *find_by_id(const std::vector<T> &list, std::uint64_t id) {
    for (const T &item : list)
        if (item.id == id)
            return &item;
    return nullptr;
}

// A position past the end appends: index 9 in a list of three items puts the item at index 3. A
// revert can therefore still restore an item when the list has become shorter than it was when the
// position was recorded.
template <class T> void insert_clamped(std::vector<T> &list, std::size_t at, T item) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())),
                std::move(item));
}

// True for an empty list too, so callers can treat "no list" and "a list of only none entries" as
// the same state.
bool all_none(const OverrideList &list) {
    return std::all_of(list.begin(), list.end(), [](const auto &o) { return !o.has_value(); });
}

// Entry i stands for segment i only while the list has one entry per segment. The code that picks,
// copies or erases single entries asks this first and otherwise leaves them alone.
bool override_list_complete(const Polyline &road) {
    return !road.overrides.empty() && road.overrides.size() == segment_count(road);
}

// A non-empty list whose length no longer matches the segments (a closed road that went from
// three points to two or back) is cut or padded with none entries.
void fit_overrides(Polyline &road) {
    // A list that is too long loses entries from its end, and one that is too short gains none
    // entries there. An empty list stays empty, as it already means no overrides.
    std::size_t count = segment_count(road);
    if (!road.overrides.empty() && road.overrides.size() != count)
        road.overrides.resize(count);
}

// The loader's problem with a cross-section and the materials it names, as it would see them on
// a plain road of this document; nothing when it passes.
std::optional<std::string> cross_section_problem(const Profile &p, const MapDoc &doc) {
    Polyline holder;
    // Two points are the fewest that road_problem takes. With fewer, it would refuse the road
    // before it looked at the cross-section.
    holder.points = {{0, 0}, {1, 0}};
    holder.profile = p;
    return road_problem(holder, doc);
}

// Roads, grounds, buildings and waters are asked together because their new ids come from the one
// counter, doc.next_id.
bool id_in_use(const MapDoc &doc, std::uint64_t id) {
    auto has = [id](const auto &list) {
        return std::any_of(list.begin(), list.end(),
                           [id](const auto &item) { return item.id == id; });
    };
    return has(doc.polylines) || has(doc.grounds) || has(doc.buildings) || has(doc.waters);
}

// The override entry that deleting point b takes with it.
std::size_t deleted_entry_index(const Polyline &road, std::size_t b) {
    // On an open road the last point has no segment starting at it, so the entry of the segment
    // before it goes; otherwise the entry of the segment starting at b goes. With four points on
    // an open road, deleting point 3 takes entry 2 and deleting point 1 takes entry 1; on a closed
    // one, deleting point 3 takes entry 3. The delete builder and remove_point both use this, so
    // the saved entry is the erased one.
    std::size_t n = road.points.size();
    std::size_t e = (!road.closed && b + 1 == n) ? (b == 0 ? 0 : b - 1) : b;
    return std::min(e, road.overrides.empty() ? 0 : road.overrides.size() - 1);
}

bool within_junction_radius(const JunctionStyle &j, Vec2 p) {
    return distance(j.anchor, p) <= junction_match_radius;
}

const std::vector<Vec2> &water_points(const WaterShape &s) {
    return std::visit([](const auto &shape) -> const std::vector<Vec2> & { return shape.points; },
                      s);
}

void replace_roads(MapDoc &doc, const std::vector<RoadSwap> &roads, bool forward) {
    // undo walks the pairs backwards, so a road swapped twice ends as it was first
    auto put = [&](const Polyline &road) {
        if (Polyline *p = find_by_id(doc.polylines, road.id))
            *p = road;
    };
    // Each pair holds whole roads, and put overwrites a road in place, so the order of the list is
    // kept. A pair whose road is gone is passed over.
    if (forward)
        for (const RoadSwap &r : roads)
            put(r.new_);
    else
        for (auto it = roads.rbegin(); it != roads.rend(); ++it)
            put(it->old);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Ids

Result<std::uint64_t> take_next_id(MapDoc &doc) {
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // below the top `next_id` lies above every id in use; on the top the loader leaves it on the
    // largest id, which may be taken: advancing would wrap to 0 and give out used ids again
    if (doc.next_id == largest && id_in_use(doc, largest))
        return failure(no_free_id_text);
    // With next_id at 7 this gives 7 and leaves 8. At the largest value it gives that value and
    // leaves the counter there, so once an item holds it, the test above refuses the next call.
    std::uint64_t id = doc.next_id;
    if (id != largest)
        ++doc.next_id;
    return id;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Road points

std::string PointCommand::label() const {
    return insert ? "Add point" : "Delete point";
}

// Apply and revert share two functions and swap them: undoing an insert is a removal and the other
// way round. Both functions read c.insert to learn whether they are doing a step or taking one
// back, because the override list is treated differently in the two cases.
void PointCommand::apply(MapDoc &doc) {
    if (insert)
        insert_point(*this, doc.polylines);
    else
        remove_point(*this, doc.polylines);
}

void PointCommand::revert(MapDoc &doc) {
    if (insert)
        remove_point(*this, doc.polylines);
    else
        insert_point(*this, doc.polylines);
}

// Carries out a delete, or takes back an insert. A missing road, a road without points or a delete
// index past the end changes nothing.
void remove_point(const PointCommand &c, std::vector<Polyline> &roads) {
    Polyline *road = find_by_id(roads, c.polyline_id);
    if (!road || road->points.empty())
        return;
    std::size_t n = road->points.size();
    std::size_t b = c.point_index;
    if (c.insert)
        b = std::min<std::size_t>(b, n - 1); // where insert_point clamped the new point to
    else if (b >= n)
        return;
    // The override entry goes before the point does, because the completeness test and the entry
    // index both depend on the old point count.
    if (override_list_complete(*road)) {
        std::size_t e = 0;
        if (!c.insert) {
            e = deleted_entry_index(*road, b);
        } else {
            // Finds the entry that insert_point added. Here n already counts the added point, so n
            // > 3 is the same test as n > 2 over there. If a point was appended to an open road of
            // three, n is now 4 and b is 3, so the entry is n - 2 = 2, just where the insert put
            // it.
            bool big_loop = road->closed && n > 3;
            e = (big_loop || b == 0 || b + 1 < n) ? b : (n < 2 ? 0 : n - 2);
        }
        e = std::min(e, road->overrides.size() - 1);
        road->overrides.erase(road->overrides.begin() + static_cast<std::ptrdiff_t>(e));
    }
    road->points.erase(road->points.begin() + static_cast<std::ptrdiff_t>(b));
    // Matters when a closed road goes from three points to two. Three entries become two by the
    // erase above, but the road now has one segment, so the list is cut to one.
    fit_overrides(*road);
    // taking back an insert restores the list as it was, even one of only none entries
    if (!c.insert && all_none(road->overrides))
        road->overrides.clear();
}

// Carries out an insert, or takes back a delete. An index past the end appends the point.
void insert_point(const PointCommand &c, std::vector<Polyline> &roads) {
    Polyline *road = find_by_id(roads, c.polyline_id);
    if (!road)
        return;
    std::size_t n = road->points.size();
    std::size_t v = std::min<std::size_t>(c.point_index, n);
    OverrideList &ov = road->overrides;
    auto at = [&](std::size_t i) { return ov.begin() + static_cast<std::ptrdiff_t>(i); };

    if (c.insert) {
        std::optional<std::pair<std::size_t, std::optional<Profile>>> entry;
        // The new entry is worked out before the point goes in, since completeness is judged by
        // the old count. A point inside the road splits a segment and both halves keep its
        // override: [A, B] with a point at 1 becomes [A, A, B]. A point at either end of an open
        // road adds a segment without an override, so a point at 3 gives [A, B, none]. On a closed
        // road, index 0 splits the closing segment, whose entry is the last one.
        if (override_list_complete(*road)) {
            if (road->closed && n > 2)
                entry.emplace(v, ov[v == 0 ? n - 1 : v - 1]);
            else if (v == 0)
                entry.emplace(0, std::nullopt);
            else if (v < n)
                entry.emplace(v, ov[v - 1]);
            else
                entry.emplace(n - 1, std::nullopt);
        }
        road->points.insert(road->points.begin() + static_cast<std::ptrdiff_t>(v), c.point);
        if (entry)
            ov.insert(at(std::min(entry->first, ov.size())), std::move(entry->second));
        // A closed road of two points has one segment, but with three points it has three. A list
        // [A] with a point appended becomes [A, none] above and is padded here to [A, none, none].
        fit_overrides(*road);
        return;
    }

    road->points.insert(road->points.begin() + static_cast<std::ptrdiff_t>(v), c.point);
    // A saved whole list is used first, if it fits the road with its point back. It is needed
    // where the deletion cost more than one entry, which a single saved entry could not make good.
    if (c.saved_overrides &&
        (c.saved_overrides->empty() || c.saved_overrides->size() == segment_count(*road))) {
        ov = *c.saved_overrides;
        return;
    }
    if (!c.saved_override)
        return;
    // The list may be empty because remove_point cleared it when only none entries were left. It
    // is rebuilt one entry short, so that the insert below completes it. On an open road of four
    // points, [none, A, none] without point 1 was cleared; here count is 3, so two none entries
    // are made and A goes back in at index 1.
    if (ov.empty()) {
        std::size_t count = segment_count(*road);
        ov.assign(count == 0 ? 0 : count - 1, std::nullopt);
    }
    // Mirrors deleted_entry_index, with n now counting the points without the deleted one. If
    // point 3 of an open road of four was deleted, n and v are both 3 and the entry goes to index
    // 2.
    std::size_t pos = (road->closed || c.point_index < n) ? v : (v == 0 ? 0 : v - 1);
    ov.insert(at(std::min(pos, ov.size())), *c.saved_override);
    fit_overrides(*road);
}

std::unique_ptr<PointCommand> add_point_command(const MapDoc &doc, std::uint64_t road,
                                                std::uint64_t segment, Vec2 point) {
    // The document is only read; the caller gets a command, or null for an unknown road or segment
    // or a point out of reach. The point goes in after the segment's first end, so on a closed
    // road the last segment gives an index equal to the point count, which appends.
    const Polyline *p = find_by_id(doc.polylines, road);
    if (!p || segment >= segment_count(*p) || !within_map_reach(point))
        return nullptr;
    auto c = std::make_unique<PointCommand>();
    c->polyline_id = road;
    c->point_index = segment + 1;
    c->point = point;
    c->insert = true;
    return c;
}

std::unique_ptr<PointCommand> delete_point_command(const MapDoc &doc, std::uint64_t road,
                                                   std::uint64_t index) {
    const Polyline *p = find_by_id(doc.polylines, road);
    // a road keeps at least two points: the loader refuses fewer
    if (!p || index >= p->points.size() || p->points.size() <= 2)
        return nullptr;
    auto c = std::make_unique<PointCommand>();
    // The entry is saved only when the list matches the segments, as otherwise an index would not
    // stand for a segment. A closed road of three points drops from three segments to one, so
    // there the whole list is saved as well.
    if (override_list_complete(*p)) {
        c->saved_override = p->overrides[deleted_entry_index(*p, index)];
        if (p->closed && p->points.size() == 3)
            c->saved_overrides = p->overrides;
    }
    c->polyline_id = road;
    c->point_index = index;
    c->point = p->points[index];
    c->insert = false;
    return c;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Whole roads and segments

void AddPolylineCommand::apply(MapDoc &doc) {
    // the builder took a free id and undo removed the road again: a road holding it now means
    // the history is out of step with the document
    if (find_by_id(doc.polylines, polyline.id))
        fatal("an added road's id is free when the road is added");
    doc.polylines.push_back(polyline);
}

void AddPolylineCommand::revert(MapDoc &doc) {
    // Works by id rather than by place, so it finds the road even if it is no longer at the end of
    // the list.
    std::erase_if(doc.polylines, [&](const Polyline &p) { return p.id == polyline.id; });
}

Result<std::unique_ptr<AddPolylineCommand>> add_polyline_command(MapDoc &doc, Polyline road) {
    // The road is checked before an id is taken, so a refused road uses none up. The two bad
    // outcomes differ: a refused road gives a successful result holding null, while running out of
    // ids gives a failure with its text. Whatever id the road came with is overwritten.
    if (road_problem(road, doc))
        return std::unique_ptr<AddPolylineCommand>();
    Result<std::uint64_t> id = take_next_id(doc);
    if (!id)
        return failure(id.error());
    road.id = *id;
    auto c = std::make_unique<AddPolylineCommand>();
    c->polyline = std::move(road);
    return c;
}

// The ids are gathered into a set first, so the road list is swept once however many roads go. The
// recorded positions are not needed until the revert.
void DeletePolylinesCommand::apply(MapDoc &doc) {
    std::set<std::uint64_t> ids;
    for (const auto &[pos, road] : removed)
        ids.insert(road.id);
    std::erase_if(doc.polylines, [&](const Polyline &p) { return ids.count(p.id) != 0; });
}

// Relies on the positions being in ascending order. If B at 1 and D at 3 were taken from [A, B, C,
// D], putting B back in [A, C] makes index 3 right for D again. A road whose id is already present
// is not added twice.
void DeletePolylinesCommand::revert(MapDoc &doc) {
    for (const auto &[pos, road] : removed)
        if (!find_by_id(doc.polylines, road.id))
            insert_clamped(doc.polylines, pos, road);
}

std::unique_ptr<DeletePolylinesCommand>
delete_polylines_command(const MapDoc &doc, const std::vector<std::uint64_t> &ids) {
    // Ids that repeat or name no road do no harm. Walking the document rather than the wanted ids
    // records the roads in list order, which the revert depends on.
    std::set<std::uint64_t> wanted(ids.begin(), ids.end());
    auto c = std::make_unique<DeletePolylinesCommand>();
    for (std::size_t i = 0; i < doc.polylines.size(); ++i)
        if (wanted.count(doc.polylines[i].id))
            c->removed.emplace_back(i, doc.polylines[i]);
    if (c->removed.empty())
        return nullptr;
    return c;
}

void DeleteSegmentCommand::apply(MapDoc &doc) {
    auto &roads = doc.polylines;
    auto it = std::find_if(roads.begin(), roads.end(),
                           [&](const Polyline &p) { return p.id == whole_road.id; });
    if (it == roads.end())
        return; // the road is gone: nothing to split
    // The position is kept as a number because the erase makes the iterator invalid. The pieces
    // then go in one after another from that place, so the other roads keep their order. With no
    // pieces the road is simply gone.
    std::size_t at = static_cast<std::size_t>(it - roads.begin());
    roads.erase(it);
    for (const Polyline &piece : pieces)
        insert_clamped(roads, at++, piece);
}

void DeleteSegmentCommand::revert(MapDoc &doc) {
    auto &roads = doc.polylines;
    // The road goes back to where its first piece lies now. The recorded position serves when
    // there were no pieces or the first one is gone. The place must be looked up before the pieces
    // are erased.
    std::size_t at = position;
    if (!pieces.empty()) {
        auto it = std::find_if(roads.begin(), roads.end(),
                               [&](const Polyline &p) { return p.id == pieces.front().id; });
        if (it != roads.end())
            at = static_cast<std::size_t>(it - roads.begin());
    }
    std::set<std::uint64_t> ids;
    for (const Polyline &piece : pieces)
        ids.insert(piece.id);
    std::erase_if(roads, [&](const Polyline &p) { return ids.count(p.id) != 0; });
    if (!find_by_id(roads, whole_road.id))
        insert_clamped(roads, at, whole_road);
}

// An entry follows the point at which its segment starts, so each index except the last brings its
// own entry. For the indices 2, 3, 0, 1 of an opened loop the result is entries 2, 3 and 0; entry
// 1 belonged to the deleted segment. Comparing k + 1 keeps an empty index list from wrapping below
// zero.
OverrideList piece_overrides(const std::vector<std::size_t> &indices, const OverrideList &whole) {
    OverrideList out;
    for (std::size_t k = 0; k + 1 < indices.size(); ++k)
        out.push_back(indices[k] < whole.size() ? whole[indices[k]] : std::nullopt);
    return out;
}

Result<std::unique_ptr<DeleteSegmentCommand>>
delete_segment_command(MapDoc &doc, std::uint64_t road, std::uint64_t segment) {
    auto it = std::find_if(doc.polylines.begin(), doc.polylines.end(),
                           [&](const Polyline &p) { return p.id == road; });
    if (it == doc.polylines.end() || segment >= segment_count(*it))
        return std::unique_ptr<DeleteSegmentCommand>();
    const Polyline &whole = *it;
    const std::size_t n = whole.points.size();
    const std::size_t a = segment;

    std::vector<std::vector<std::size_t>> lists;
    // A loop that loses one segment stays in one piece and becomes an open road starting just
    // after the gap. With four points and segment 1 deleted, the order is 2, 3, 0, 1.
    if (whole.closed && n > 2) {
        std::vector<std::size_t> loop;
        for (std::size_t k = 0; k < n; ++k)
            loop.push_back((a + 1 + k) % n);
        lists.push_back(std::move(loop));
    } else {
        // Any other road falls into the points up to the gap and the points after it. With four
        // points and segment 0 deleted, the head is point 0 alone and the tail is points 1, 2 and
        // 3.
        std::vector<std::size_t> head, tail;
        for (std::size_t i = 0; i <= a; ++i)
            head.push_back(i);
        for (std::size_t i = a + 1; i < n; ++i)
            tail.push_back(i);
        lists.push_back(std::move(head));
        lists.push_back(std::move(tail));
    }

    auto c = std::make_unique<DeleteSegmentCommand>();
    c->whole_road = whole;
    c->position = static_cast<std::uint64_t>(it - doc.polylines.begin());
    bool complete = override_list_complete(whole);
    for (const std::vector<std::size_t> &indices : lists) {
        // A single point is no road, so that side is dropped. A road of two points leaves no piece
        // at all, and the command then just removes it.
        if (indices.size() < 2)
            continue;
        // Starting from a copy carries over the cross-section and the other road settings. The id
        // comes along too, and the first piece keeps it; the revert finds its place through that
        // id.
        Polyline piece = whole;
        piece.points.clear();
        for (std::size_t i : indices)
            piece.points.push_back(whole.points[i]);
        piece.closed = false;
        piece.overrides.clear();
        // An incomplete list is not shared out, because its entries cannot be matched to segments.
        // A piece left with only none entries gets the shorter form, an empty list.
        if (complete) {
            piece.overrides = piece_overrides(indices, whole.overrides);
            if (all_none(piece.overrides))
                piece.overrides.clear();
        }
        c->pieces.push_back(std::move(piece));
    }
    // ids are taken now, never on apply, so an undo gives none back; all or none of them
    const std::uint64_t first_id = doc.next_id;
    // Starts at 1 because the first piece already has the old road's id. If an id cannot be had,
    // the counter goes back to where it was, so a failed command leaves the document unchanged.
    for (std::size_t k = 1; k < c->pieces.size(); ++k) {
        Result<std::uint64_t> id = take_next_id(doc);
        if (!id) {
            doc.next_id = first_id;
            return failure(id.error());
        }
        c->pieces[k].id = *id;
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Road properties

PropertiesEntry properties_entry(const Polyline &road, const SimpleCrossSection &wanted) {
    // The strips are saved whole beside the simple values because the revert puts them back
    // directly instead of rebuilding them from those values.
    return {simple_cross_section(road), road.id, wanted, road.profile.strips};
}

void retain_changed_entries(std::vector<PropertiesEntry> &entries) {
    std::erase_if(entries, [](const PropertiesEntry &e) { return e.old == e.new_; });
}

// Entries are weeded out one by one: those that change nothing and those with values that are not
// acceptable go, and the rest still form a command. The result is null when nothing is left.
std::unique_ptr<PropertiesCommand> properties_command(std::vector<PropertiesEntry> entries) {
    retain_changed_entries(entries);
    std::erase_if(
        entries, [](const PropertiesEntry &e) { return !simple_cross_section_acceptable(e.new_); });
    if (entries.empty())
        return nullptr;
    auto c = std::make_unique<PropertiesCommand>();
    c->entries = std::move(entries);
    return c;
}

void PropertiesCommand::apply(MapDoc &doc) {
    for (const PropertiesEntry &e : entries)
        if (Polyline *road = find_by_id(doc.polylines, e.polyline_id)) {
            // The join belongs to the road itself and the other values to its profile, so the two
            // are set separately.
            road->join = e.new_.join;
            set_simple_cross_section(road->profile, e.new_);
        }
}

void PropertiesCommand::revert(MapDoc &doc) {
    // Walks backwards so that a road listed twice ends with its first state. With entries 2 to 3
    // and then 3 to 4, the undo gives 3 and then 2.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (Polyline *road = find_by_id(doc.polylines, it->polyline_id)) {
            road->join = it->old.join;
            road->profile.strips = it->old_strips;
        }
}

void SegmentCommand::apply(MapDoc &doc) {
    if (Polyline *road = find_by_id(doc.polylines, polyline_id))
        set_segment_override(*road, segment, new_);
}

void SegmentCommand::revert(MapDoc &doc) {
    Polyline *road = find_by_id(doc.polylines, polyline_id);
    if (!road)
        return;
    // Putting the whole list back also restores its form, such as an empty one. If the road has a
    // different number of segments by now, that list would not fit, and just this segment's
    // override is put back.
    if (old_overrides.empty() || old_overrides.size() == segment_count(*road))
        road->overrides = old_overrides;
    else
        set_segment_override(*road, segment, old);
}

// None is the answer for an unknown road, for a segment past the end of the list and for an entry
// that is none. A caller cannot tell these apart.
std::optional<Profile> segment_override(const MapDoc &doc, std::uint64_t road,
                                        std::uint64_t segment) {
    const Polyline *p = find_by_id(doc.polylines, road);
    if (!p || segment >= p->overrides.size())
        return std::nullopt;
    return p->overrides[segment];
}

std::unique_ptr<SegmentCommand> set_segment_profile_command(const MapDoc &doc, std::uint64_t road,
                                                            std::uint64_t segment,
                                                            std::optional<Profile> wanted) {
    const Polyline *p = find_by_id(doc.polylines, road);
    if (!p || segment >= segment_count(*p))
        return nullptr;
    if (wanted && cross_section_problem(*wanted, doc))
        return nullptr;
    std::optional<Profile> old = segment_override(doc, road, segment);
    // An override equal to the road's own profile says nothing new and is recorded as none. The
    // step must come before the comparison with the old value: wanting the road's profile on a
    // segment without an override then gives no command.
    if (wanted && *wanted == p->profile)
        wanted.reset();
    if (old == wanted)
        return nullptr;
    auto c = std::make_unique<SegmentCommand>();
    c->old = std::move(old);
    c->new_ = std::move(wanted);
    c->polyline_id = road;
    c->segment = segment;
    c->old_overrides = p->overrides;
    return c;
}

std::unique_ptr<SegmentCommand> segment_change_command(std::uint64_t road, std::uint64_t segment,
                                                       std::optional<Profile> old,
                                                       std::optional<Profile> wanted,
                                                       OverrideList old_overrides) {
    // Takes the old state from its arguments and does not look at a document. The one test here is
    // for a change, so the segment number and the profile must have been checked beforehand.
    if (old == wanted)
        return nullptr;
    auto c = std::make_unique<SegmentCommand>();
    c->old = std::move(old);
    c->new_ = std::move(wanted);
    c->polyline_id = road;
    c->segment = segment;
    c->old_overrides = std::move(old_overrides);
    return c;
}

namespace {

// A road field command recording `old` and `wanted`; nothing when they are equal.
template <class C>
std::unique_ptr<C> road_field_command(std::uint64_t road, typename C::Value old,
                                      typename C::Value wanted) {
    // C has to be named at the call, since it cannot be worked out from the arguments. It must
    // have a Value type and the fields old, new_ and polyline_id.
    if (old == wanted)
        return nullptr;
    auto c = std::make_unique<C>();
    c->old = std::move(old);
    c->new_ = std::move(wanted);
    c->polyline_id = road;
    return c;
}

} // namespace

std::unique_ptr<ResetSegmentsCommand> reset_segments_command(const MapDoc &doc,
                                                             std::uint64_t road) {
    const Polyline *p = find_by_id(doc.polylines, road);
    // A list of only none entries counts as already reset, so no undo step is made for it. An
    // unknown road gives null as well.
    if (!p || all_none(p->overrides))
        return nullptr;
    return road_field_command<ResetSegmentsCommand>(road, p->overrides, {});
}

std::unique_ptr<CrossSectionCommand> set_cross_section_command(const MapDoc &doc,
                                                               std::uint64_t road, Profile wanted) {
    const Polyline *p = find_by_id(doc.polylines, road);
    // The cheap tests come first; the cross-section check builds a trial road and a material
    // index.
    if (!p || p->profile == wanted || cross_section_problem(wanted, doc))
        return nullptr;
    return cross_section_change_command(road, p->profile, std::move(wanted));
}

std::unique_ptr<CrossSectionCommand> cross_section_change_command(std::uint64_t road, Profile old,
                                                                  Profile wanted) {
    return road_field_command<CrossSectionCommand>(road, std::move(old), std::move(wanted));
}

std::unique_ptr<RampsCommand> ramps_command(const MapDoc &doc, std::uint64_t road, bool wanted) {
    const Polyline *p = find_by_id(doc.polylines, road);
    if (!p)
        return nullptr;
    return road_field_command<RampsCommand>(road, p->ramps, wanted);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Junctions and land material

void JunctionCommand::apply(MapDoc &doc) {
    set_junction_style_at(doc, position.x, position.y, new_);
}

void JunctionCommand::revert(MapDoc &doc) {
    // Works from the removed list rather than from old. Whatever style lies within the radius is
    // cleared, including the one apply set, and the recorded ones return to their own indices.
    // They were recorded in ascending order, so each index is right again when its turn comes.
    std::erase_if(doc.junctions,
                  [&](const JunctionStyle &j) { return within_junction_radius(j, position); });
    for (const auto &[index, style] : removed)
        insert_clamped(doc.junctions, index, style);
}

std::unique_ptr<JunctionCommand> change_junction_command(const MapDoc &doc, double x, double y,
                                                         const JunctionKind &wanted) {
    const Vec2 at{x, y};
    // A trial style lets one call check the place and the kind together. A NaN or far-off position
    // is turned down here, before any distance is measured.
    if (junction_style_problem({at, wanted}))
        return nullptr;
    const JunctionStyle *nearest = nullptr;
    double nearest_d = 0;
    std::vector<std::pair<std::uint64_t, JunctionStyle>> removed;
    // One pass does two jobs: it records each style within the radius for the revert and finds the
    // nearest for the comparison below. On equal distances the earlier one stays, because the test
    // is strict.
    for (std::size_t i = 0; i < doc.junctions.size(); ++i) {
        const JunctionStyle &j = doc.junctions[i];
        if (!within_junction_radius(j, at))
            continue;
        removed.emplace_back(i, j);
        double d = distance(j.anchor, at);
        if (!nearest || d < nearest_d) {
            nearest = &j;
            nearest_d = d;
        }
    }
    bool wants_auto = std::holds_alternative<junction::Auto>(wanted);
    // No style and a stored automatic style mean the same, so asking for automatic changes nothing
    // in either case. With any other nearest style, only an equal one makes the command pointless;
    // asking for automatic is then a real change.
    if (!nearest || std::holds_alternative<junction::Auto>(nearest->style)) {
        if (wants_auto)
            return nullptr;
    } else if (nearest->style == wanted) {
        return nullptr;
    }
    auto c = std::make_unique<JunctionCommand>();
    if (nearest)
        c->old = nearest->style;
    c->new_ = wanted;
    c->position = at;
    c->removed = std::move(removed);
    return c;
}

void LandMaterialCommand::apply(MapDoc &doc) {
    doc.terrain_style = new_;
}

void LandMaterialCommand::revert(MapDoc &doc) {
    doc.terrain_style = old;
}

std::unique_ptr<LandMaterialCommand> land_material_command(const MapDoc &doc,
                                                           const TerrainStyle &wanted) {
    if (doc.terrain_style == wanted)
        return nullptr;
    auto c = std::make_unique<LandMaterialCommand>();
    c->old = doc.terrain_style;
    c->new_ = wanted;
    return c;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Moves

void MovePointsCommand::apply(MapDoc &doc) {
    // A point that no longer exists is skipped, whether its road is gone or has become shorter.
    for (const PointMove &m : moves)
        if (Polyline *road = find_by_id(doc.polylines, m.polyline_id))
            if (m.point_index < road->points.size())
                road->points[m.point_index] = m.new_;
}

void MovePointsCommand::revert(MapDoc &doc) {
    // Goes backwards, so a point moved twice in one command ends at its first place.
    for (auto it = moves.rbegin(); it != moves.rend(); ++it)
        if (Polyline *road = find_by_id(doc.polylines, it->polyline_id))
            if (it->point_index < road->points.size())
                road->points[it->point_index] = it->old;
}

std::unique_ptr<MovePointsCommand> move_vertex_command(const MapDoc &doc, std::uint64_t road,
                                                       std::uint64_t index, Vec2 start) {
    // The document already holds the point at its new place, and start is where it was before. The
    // command records that pair, so its apply is in effect a redo. There is no command when the
    // point is back where it began or lies out of reach.
    const Polyline *p = find_by_id(doc.polylines, road);
    if (!p || index >= p->points.size() || p->points[index] == start ||
        !within_map_reach(p->points[index]))
        return nullptr;
    auto c = std::make_unique<MovePointsCommand>();
    c->moves.push_back({start, p->points[index], road, index});
    c->label_text = "Move vertex";
    return c;
}

std::unique_ptr<MovePointsCommand> move_road_points_command(const MapDoc &doc,
                                                            const SavedPoints &saved) {
    auto c = std::make_unique<MovePointsCommand>();
    for (const auto &[id, old_points] : saved) {
        const Polyline *p = find_by_id(doc.polylines, id);
        if (!p)
            continue;
        // If the road's point count has changed, just the points both lists have are compared.
        // Roads that are gone are passed over, but one moved point out of reach refuses the whole
        // move.
        std::size_t n = std::min(old_points.size(), p->points.size());
        for (std::size_t k = 0; k < n; ++k) {
            if (old_points[k] == p->points[k])
                continue;
            if (!within_map_reach(p->points[k]))
                return nullptr;
            c->moves.push_back({old_points[k], p->points[k], id, k});
        }
    }
    if (c->moves.empty())
        return nullptr;
    c->label_text = "Move";
    return c;
}

void MoveCommand::apply(MapDoc &doc) {
    // Roads and buildings get their whole point lists replaced. For a water, only the fields a
    // move alters are written, so the rest of the record keeps its present values.
    for (const PointsMove &m : roads)
        if (Polyline *road = find_by_id(doc.polylines, m.id))
            road->points = m.new_points;
    for (const PointsMove &m : buildings)
        if (Building *b = find_by_id(doc.buildings, m.id))
            b->points = m.new_points;
    for (const WaterMove &m : waters)
        if (Water *w = find_by_id(doc.waters, m.new_.id)) {
            w->shape = m.new_.shape;
            w->level = m.new_.level;
            w->depth = m.new_.depth;
        }
    // a move that dug nothing leaves the terrain as it is, flat chunks included
    if (!terrain.empty())
        replay_terrain_changes(doc.terrain, terrain, true);
}

void MoveCommand::revert(MapDoc &doc) {
    // The mirror of apply: old points and old water values, and the terrain changes replayed in
    // the undo direction, which puts the dug beds back as land.
    for (const PointsMove &m : roads)
        if (Polyline *road = find_by_id(doc.polylines, m.id))
            road->points = m.old_points;
    for (const PointsMove &m : buildings)
        if (Building *b = find_by_id(doc.buildings, m.id))
            b->points = m.old_points;
    for (const WaterMove &m : waters)
        if (Water *w = find_by_id(doc.waters, m.old.id)) {
            w->shape = m.old.shape;
            w->level = m.old.level;
            w->depth = m.old.depth;
        }
    if (!terrain.empty())
        replay_terrain_changes(doc.terrain, terrain, false);
}

namespace {

template <class T>
std::optional<PointsMove> next_moved(const std::vector<T> &items, const SavedPoints &saved,
                                     std::size_t &cursor) {
    // Gives one moved item per call, so a caller loops until it gets nothing and passes the same
    // cursor each time. The cursor advances before any test, so skipped items do not hold the loop
    // up. Items that are gone or did not move are skipped.
    while (cursor < saved.size()) {
        const auto &[id, old_points] = saved[cursor++];
        const T *item = find_by_id(items, id);
        if (!item || item->points == old_points)
            continue;
        // a road with overrides cannot change its point count: one of the two states would
        // have an override list out of step with its segments
        if constexpr (std::is_same_v<T, Polyline>)
            if (item->points.size() != old_points.size() && !item->overrides.empty())
                continue;
        return PointsMove{old_points, id, item->points};
    }
    return std::nullopt;
}

} // namespace

std::optional<PointsMove> next_moved_polyline(const MapDoc &doc, const SavedPoints &saved,
                                              std::size_t &cursor) {
    return next_moved(doc.polylines, saved, cursor);
}

std::optional<PointsMove> next_moved_building(const MapDoc &doc, const SavedPoints &saved,
                                              std::size_t &cursor) {
    return next_moved(doc.buildings, saved, cursor);
}

namespace {

// Whether the water's bed may have changed the sample at p: inside a lake's outline, within half
// a river's width of its centre line.
bool on_own_bed(const Water &w, Vec2 p) {
    if (const auto *lake = std::get_if<water_shape::Lake>(&w.shape))
        return inside_even_odd(lake->points, p);
    const auto &river = std::get<water_shape::River>(w.shape);
    // The size tests stand before river_spot so that it is not called for a river without a
    // segment or with levels that do not pair up with its points. Such a river counts as having no
    // bed.
    return river.points.size() >= 2 && river.points.size() == river.levels.size() &&
           river_spot(river.points, river.levels, p).dist < river.width * 0.5;
}

} // namespace

double height_beside_own_bed(const Terrain &t, const Water &old, Vec2 p) {
    // While a water is moved, its old bed is still dug into the land, so the ground at p may be
    // lake floor instead of shore. The height there is raised to the old water level at least,
    // which keeps a moved water from sinking into its own bed.
    double h = terrain_height(t, p.x, p.y);
    // Terrain samples lie 2 m apart, and the height at p depends on the four around it. For p =
    // (5, 3) the cell is column 2, row 1, and the corners tested are (4, 2), (4, 4), (6, 2) and
    // (6, 4). Rounding with floor also finds the right cell for negative coordinates, where
    // cutting off the fraction would not.
    const double col = std::floor(p.x / 2), row = std::floor(p.y / 2);
    for (double dc : {0.0, 1.0})
        for (double dr : {0.0, 1.0})
            if (on_own_bed(old, {(col + dc) * 2, (row + dr) * 2})) {
                // A lake has one level, but a river's changes along its course, so it is taken at
                // the spot nearest p. It does not depend on which corner was hit, so the first hit
                // is enough.
                const auto *river = std::get_if<water_shape::River>(&old.shape);
                double level =
                    river ? river_spot(river->points, river->levels, p).level : old.level;
                return std::max(h, level);
            }
    return h;
}

double lake_shore_level(const Terrain &t, const std::vector<Vec2> &outline,
                        const Water *moved_from) {
    const std::size_t n = outline.size();
    // Without points no height would be sampled, and the level would come from infinity.
    if (n == 0)
        return 0;
    double lowest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 a = outline[i], b = outline[(i + 1) % n];
        // a sample every 2 m, at most 4096 along one edge, so a huge outline cannot hang here
        double steps = std::clamp(std::ceil(distance(a, b) * 0.5), 1.0, 4096.0);
        // The clamp lets NaN through, and a loop up to NaN would not run at all. One step still
        // samples the edge.
        if (std::isnan(steps))
            steps = 1;
        // The far end of an edge is left out because the next edge starts with it. An edge of 7 m
        // gets 4 steps, at 0, 0.25, 0.5 and 0.75 of its length. Two equal points give one step, so
        // the division has no zero below it.
        for (double k = 0; k < steps; ++k) {
            double f = k / steps;
            Vec2 p{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
            lowest = std::min(lowest, moved_from ? height_beside_own_bed(t, *moved_from, p)
                                                 : terrain_height(t, p.x, p.y));
        }
    }
    return floor_to_cm(lowest);
}

Water relevelled(const Terrain &t, Water w, const Water *moved_from) {
    // Works on its own copy and returns it, so the caller's water is untouched. A lake takes one
    // level from its shore; a river gets its levels from the land along its points.
    if (auto *lake = std::get_if<water_shape::Lake>(&w.shape)) {
        w.level = lake_shore_level(t, lake->points, moved_from);
    } else {
        auto &river = std::get<water_shape::River>(w.shape);
        // When the river is moving, the heights are taken here one by one so that its old bed does
        // not count as land. Otherwise the terrain can be read directly.
        if (moved_from) {
            std::vector<double> heights;
            for (const Vec2 &p : river.points)
                heights.push_back(height_beside_own_bed(t, *moved_from, p));
            river.levels = river_levels(std::move(heights));
        } else {
            river.levels = river_levels(t, river.points);
        }
        // A river's single level is that of its first point, or 0 when it has no points.
        w.level = river.levels.empty() ? 0 : river.levels.front();
    }
    return w;
}

std::vector<TerrainChange> dig_water_bed(const Terrain &t, const Water &w) {
    // Leaves the terrain as it is and returns the changes; writing them is the caller's task.
    if (const auto *lake = std::get_if<water_shape::Lake>(&w.shape))
        return dig_lake_bed(t, lake->points, w.level, w.depth);
    const auto &river = std::get<water_shape::River>(w.shape);
    return dig_river_bed(t, river.points, river.width, river.levels, w.depth);
}

namespace {

// Whether a moved item lies where the load check would refuse it.
bool move_refused(const MoveCommand &c) {
    // The road and building moves record nothing but points, so reach is the one thing tested for
    // them. A water also gets new levels, so it goes through its full load check.
    auto out_of_reach = [](const std::vector<Vec2> &points) {
        return !std::all_of(points.begin(), points.end(), within_map_reach);
    };
    for (const PointsMove &m : c.roads)
        if (out_of_reach(m.new_points))
            return true;
    for (const PointsMove &m : c.buildings)
        if (out_of_reach(m.new_points))
            return true;
    for (const WaterMove &m : c.waters)
        if (water_refusal(m.new_))
            return true;
    return false;
}

} // namespace

std::unique_ptr<MoveCommand> move_command(MapDoc &doc, const SavedPoints &roads,
                                          const SavedPoints &buildings,
                                          const std::vector<Water> &waters) {
    auto c = std::make_unique<MoveCommand>();
    // The document already holds the moved shapes, while the arguments hold the state before the
    // move. The cursor must go back to 0 for the buildings, which have a saved list of their own.
    std::size_t cursor = 0;
    while (auto m = next_moved_polyline(doc, roads, cursor))
        c->roads.push_back(std::move(*m));
    cursor = 0;
    while (auto m = next_moved_building(doc, buildings, cursor))
        c->buildings.push_back(std::move(*m));

    // every level comes from the land as it lay before the move, so no water takes its level
    // from a bed that another water of the same move has just dug
    std::vector<Water *> targets;
    for (const Water &saved : waters) {
        Water *current = find_by_id(doc.waters, saved.id);
        // Whether a water moved is judged by its points alone. The saved copy is also passed on as
        // the old water, since its bed is the one still in the ground.
        if (!current || water_points(current->shape) == water_points(saved.shape))
            continue;
        c->waters.push_back({saved, relevelled(doc.terrain, *current, &saved)});
        // Runs in step with c->waters, so one index serves both below. The pointers stay good
        // because doc.waters is not resized in this function.
        targets.push_back(current);
    }
    // refused before any bed is dug, so the land is as it was
    if (move_refused(*c))
        return nullptr;
    // then each bed is dug into the land as the earlier ones left it, so a later water never
    // raises what an earlier one dug
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Digs and writes straight into the document, so after this call the document is already
        // in the state that apply would produce. The changes are collected in digging order for
        // undo and redo.
        const Water &moved = c->waters[i].new_;
        std::vector<TerrainChange> dug = dig_water_bed(doc.terrain, moved);
        for (const TerrainChange &d : dug)
            set_terrain_sample(doc.terrain, d.col, d.row, d.new_);
        c->terrain.insert(c->terrain.end(), dug.begin(), dug.end());
        *targets[i] = moved;
    }
    // only a move that changed samples may drop chunks: otherwise the document stays equal to
    // the copy taken before the move
    if (!c->terrain.empty())
        prune_flat_chunks(doc.terrain);
    if (c->roads.empty() && c->buildings.empty() && c->waters.empty())
        return nullptr;
    return c;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] List snapshots

void WaterListCommand::apply(MapDoc &doc) {
    // The whole water list is replaced, so indices and order come back exactly as they were
    // recorded. Terrain changes and road swaps travel in the same command, which makes water, bed
    // and bridges a single undo step.
    doc.waters = after;
    replay_terrain_changes(doc.terrain, changes, true);
    replace_roads(doc, roads, true);
}

void WaterListCommand::revert(MapDoc &doc) {
    doc.waters = before;
    replay_terrain_changes(doc.terrain, changes, false);
    replace_roads(doc, roads, false);
}

void TerrainCommand::apply(MapDoc &doc) {
    replay_terrain_changes(doc.terrain, changes, true);
}
void TerrainCommand::revert(MapDoc &doc) {
    replay_terrain_changes(doc.terrain, changes, false);
}

void SceneryCommand::apply(MapDoc &doc) {
    // The indices of changed and removed pieces refer to the list before the command, so changes
    // are written first and additions come last. Removal runs from the back: of indices 1 and 3,
    // erasing 3 first leaves 1 pointing at the right piece.
    std::vector<Scenery> &list = doc.scenery;
    for (const ChangedScenery &c : changed)
        if (c.index < list.size())
            list[c.index] = c.new_;
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        if (it->first < list.size())
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(it->first));
    list.insert(list.end(), added.begin(), added.end());
}

void SceneryCommand::revert(MapDoc &doc) {
    // Takes the steps of apply in reverse order. The added pieces are cut off the end first, then
    // the removed ones go back in ascending order, and after that the old indices are valid again
    // for the changed pieces.
    std::vector<Scenery> &list = doc.scenery;
    // The sizes are unsigned, so a list shorter than the additions is emptied instead of the
    // subtraction wrapping to a huge number.
    list.resize(list.size() > added.size() ? list.size() - added.size() : 0);
    for (const auto &[index, piece] : removed)
        insert_clamped(list, index, piece);
    // backwards, so a piece changed twice ends as it was first
    for (auto it = changed.rbegin(); it != changed.rend(); ++it)
        if (it->index < list.size())
            list[it->index] = it->old;
}

namespace {

// A snapshot of `before` and `after`; nothing when the lists are equal item by item.
// The stretches in which two lists of id'd items differ. Items are matched in order: equal
// ones are common, one of the same id changed in place, one whose id the other list no longer
// holds removed or added. Anything else (a reordering) puts all that is left into one stretch.
template <class Items>
std::vector<ListHunk<Items>> changed_stretches(const Items &before, const Items &after) {
    // These count how often each id is still to come in either list. Counts rather than plain sets
    // keep the answer right if an id occurs twice.
    std::unordered_map<std::uint64_t, std::size_t> rest_before, rest_after;
    for (const auto &item : before)
        ++rest_before[item.id];
    for (const auto &item : after)
        ++rest_after[item.id];
    // An id leaves the map when its last item has been passed, so a plain lookup answers whether
    // the other list still has it ahead.
    auto take = [](std::unordered_map<std::uint64_t, std::size_t> &rest, std::uint64_t id) {
        if (--rest[id] == 0)
            rest.erase(id);
    };
    std::vector<ListHunk<Items>> hunks;
    bool open = false;
    std::size_t i = 0, j = 0;
    // Starts a stretch on first use and returns the open one afterwards, so neighbouring
    // differences share one. Its position is the index in the before list at which it begins. An
    // equal pair closes it.
    auto hunk = [&]() -> ListHunk<Items> & {
        if (!open)
            hunks.push_back({i, {}, {}});
        open = true;
        return hunks.back();
    };
    // For ids 1, 2, 3 becoming 1, 4, 3, the first pair is equal, 2 is gone from the after list, 4
    // is new, and 3 is equal again. The result is one stretch at index 1 with 2 before and 4
    // after.
    while (i < before.size() || j < after.size()) {
        const bool both = i < before.size() && j < after.size();
        if (both && before[i] == after[j]) {
            open = false;
        } else if (both && before[i].id == after[j].id) {
            hunk().before.push_back(before[i]);
            hunk().after.push_back(after[j]);
        } else if (i < before.size() && !rest_after.count(before[i].id)) {
            // Only this list steps forward, so the loop must skip the shared step at its end,
            // which moves both.
            hunk().before.push_back(before[i]);
            take(rest_before, before[i++].id);
            continue;
        } else if (j < after.size() && !rest_before.count(after[j].id)) {
            hunk().after.push_back(after[j]);
            take(rest_after, after[j++].id);
            continue;
        } else {
            // Reached when both ids still lie ahead in the other list, as when 1, 2 becomes 2, 1.
            // The rest of both lists goes into one stretch, and that ends the work.
            ListHunk<Items> &h = hunk();
            h.before.insert(h.before.end(), before.begin() + static_cast<std::ptrdiff_t>(i),
                            before.end());
            h.after.insert(h.after.end(), after.begin() + static_cast<std::ptrdiff_t>(j),
                           after.end());
            break;
        }
        take(rest_before, before[i++].id);
        take(rest_after, after[j++].id);
    }
    return hunks;
}

template <class C>
std::unique_ptr<C> list_snapshot_command(std::string label, const typename C::Items &before,
                                         typename C::Items after) {
    // Equal lists make no undo step. Past this point the lists differ, so at least one stretch
    // will be found.
    if (before == after)
        return nullptr;
    auto c = std::make_unique<C>();
    c->hunks = changed_stretches(before, after);
    c->label_text = std::move(label);
    return c;
}

} // namespace

std::unique_ptr<GroundListCommand> ground_snapshot_command(std::string label,
                                                           const std::vector<Ground> &before,
                                                           std::vector<Ground> after) {
    return list_snapshot_command<GroundListCommand>(std::move(label), before, std::move(after));
}

std::unique_ptr<BuildingListCommand> building_snapshot_command(std::string label,
                                                               const std::vector<Building> &before,
                                                               std::vector<Building> after) {
    // A single building that a load would refuse drops the whole command, and the caller gets null
    // just as for equal lists.
    auto c = list_snapshot_command<BuildingListCommand>(std::move(label), before, std::move(after));
    // only the stretches that changed: the rest passed the load check already
    if (c)
        for (const auto &h : c->hunks)
            for (const Building &b : h.after)
                if (building_refusal(b))
                    return nullptr;
    return c;
}

std::unique_ptr<BuildingListCommand> replace_building_command(std::string label, const MapDoc &doc,
                                                              const Building &previous) {
    // the stretch that changed is the one building: no copy of the whole list
    const Building *b = find_by_id(doc.buildings, previous.id);
    // The document holds the changed building and previous its old state. Null is given if the
    // building is gone, is unchanged or would be refused by a load.
    if (!b || *b == previous || building_refusal(*b))
        return nullptr;
    auto c = std::make_unique<BuildingListCommand>();
    // The place in the list follows from the distance between the pointer and the start of the
    // vector's storage.
    c->hunks = {{static_cast<std::size_t>(b - doc.buildings.data()), {previous}, {*b}}};
    c->label_text = std::move(label);
    return c;
}

std::unique_ptr<WaterListCommand> water_snapshot_command(std::string label,
                                                         const std::vector<Water> &before,
                                                         std::vector<Water> after,
                                                         std::vector<TerrainChange> changes) {
    // Terrain changes alone are reason enough for a command, even when the waters are equal.
    if (waters_equal(before, after) && changes.empty())
        return nullptr;
    // The whole new list is checked, as this command stores full lists and apply puts them into
    // the document as they are.
    for (const Water &w : after)
        if (water_refusal(w))
            return nullptr;
    auto c = std::make_unique<WaterListCommand>();
    c->before = before;
    c->after = std::move(after);
    c->changes = std::move(changes);
    c->label_text = std::move(label);
    return c;
}

std::unique_ptr<WaterListCommand> replace_water_command(std::string label, const MapDoc &doc,
                                                        const Water &previous,
                                                        std::vector<TerrainChange> changes) {
    // Rebuilds the earlier list from the present one by putting the old water back in its place.
    // The document itself supplies the later list, so it must already hold the change. An id that
    // is not there gives null.
    std::vector<Water> before = doc.waters;
    Water *w = find_by_id(before, previous.id);
    if (!w)
        return nullptr;
    *w = previous;
    return water_snapshot_command(std::move(label), before, doc.waters, std::move(changes));
}

std::unique_ptr<WaterListCommand> bridged_roads_command(std::string label, const MapDoc &doc,
                                                        std::vector<RoadSwap> roads) {
    if (roads.empty())
        return nullptr;
    auto c = std::make_unique<WaterListCommand>();
    // The waters are recorded the same before and after, so apply and revert leave them as they
    // were, and the roads are what changes.
    c->before = doc.waters;
    c->after = doc.waters;
    c->roads = std::move(roads);
    c->label_text = std::move(label);
    return c;
}

std::unique_ptr<SceneryCommand>
scenery_change_command(std::string label, std::vector<std::pair<std::uint64_t, Scenery>> removed,
                       std::vector<ChangedScenery> changed, std::vector<Scenery> added) {
    // Both directions of the command need ascending indices. The sort is stable so that, of
    // entries with one index, the first given survives: 4 X, 1 Y, 4 Z becomes 1 Y, 4 X.
    std::stable_sort(removed.begin(), removed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // one index named twice would take out two pieces on apply and put back only one
    removed.erase(std::unique(removed.begin(), removed.end(),
                              [](const auto &a, const auto &b) { return a.first == b.first; }),
                  removed.end());
    // A piece that did not change is dropped before the empty test, so a command made up of such
    // pieces counts as nothing to do.
    std::erase_if(changed, [](const ChangedScenery &c) { return c.old == c.new_; });
    if (removed.empty() && changed.empty() && added.empty())
        return nullptr;
    // One new state that a load would refuse turns down the whole command. Removed pieces are not
    // tested, as they leave the map.
    for (const ChangedScenery &c : changed)
        if (scenery_refusal(c.new_))
            return nullptr;
    for (const Scenery &a : added)
        if (scenery_refusal(a))
            return nullptr;
    auto c = std::make_unique<SceneryCommand>();
    c->removed = std::move(removed);
    c->changed = std::move(changed);
    c->added = std::move(added);
    c->label_text = std::move(label);
    return c;
}

std::unique_ptr<TerrainCommand>
terrain_stroke_command(const MapDoc &doc, const StrokeStartHeights &start, std::string label) {
    auto c = std::make_unique<TerrainCommand>();
    // The stroke is already in the terrain, so the changes come from comparing it with the heights
    // saved at the start. A stroke that left no difference makes no undo step.
    c->changes = terrain_stroke_changes(doc.terrain, start);
    if (c->changes.empty())
        return nullptr;
    c->label_text = std::move(label);
    return c;
}

} // namespace velbase
