/*
 * Keeps the trains in one table that grows until clear(), and for each diagram its operations as
 * lists of 32-bit places in that table. A build calls diagram(), then add_train() for each train
 * and add_in_train_order() for that train's operations; single edits go through intern() with
 * add(), or through remove(). The hash indexes hold positions and no keys, so whatever shifts the
 * elements of a list also rebuilds the index over it. Readers get Operations and Refs, views that
 * point into this storage.
 */
#include "core/operation_lookup.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

std::size_t text_hash(std::string_view text) { return std::hash<std::string_view>()(text); }

// Multiplying between the steps makes the order of the names count, so the same text as route and
// as train hashes differently. intern() must hash the names in this same order for adding and for
// finding.
std::size_t ref_hash(std::string_view route_id, std::string_view direction, std::string_view train_id) {
    std::size_t h = text_hash(train_id);
    h = h * 1000003u ^ text_hash(route_id);
    return h * 1000003u ^ text_hash(direction);
}

} // namespace

// RefList ------------------------------------------------------------------

OperationLookup::RefList::RefList(const RefList& other) : RefList() {
    *this = other;
}

// Starts from the empty inline state, because the assignment releases what this list holds and
// needs a valid capacity to tell whether there is a block to free.
OperationLookup::RefList::RefList(RefList&& other) noexcept : RefList() {
    *this = std::move(other);
}

OperationLookup::RefList& OperationLookup::RefList::operator=(const RefList& other) {
    // Without this test clear() would empty the source before it is copied.
    if (this == &other)
        return *this;
    clear();
    for (std::size_t i = 0; i < other.size(); ++i)
        push_back(other.data()[i]);
    return *this;
}

OperationLookup::RefList& OperationLookup::RefList::operator=(RefList&& other) noexcept {
    if (this == &other)
        return *this;
    release();
    m_size = other.m_size;
    m_capacity = other.m_capacity;
    // The capacity alone tells which member of the union is live, so a heap block is taken over by
    // its pointer and inline places are copied.
    if (other.on_heap())
        m_heap = other.m_heap;
    else
        std::copy(other.m_inline, other.m_inline + kInline, m_inline);
    other.m_size = 0;
    // Back at the inline capacity the source no longer counts as owning the block; otherwise both
    // destructors would delete it.
    other.m_capacity = kInline;
    return *this;
}

void OperationLookup::RefList::push_back(RefId ref) {
    if (m_size == m_capacity) {
        // Capacities are powers of two from 2 up. Doubling 2^30 still fits 32 bits, while doubling
        // 2^31 would wrap to 0.
        if (m_capacity > UINT32_MAX / 2)
            throw std::length_error("operation lookup too large");
        const std::uint32_t capacity = 2 * m_capacity;
        RefId* grown = new RefId[capacity];
        // The copy and the release come before m_heap is set: the pointer shares its storage with
        // the inline places and would overwrite them. The capacity changes last, since on_heap()
        // reads it.
        std::copy(mutable_data(), mutable_data() + m_size, grown);
        release_heap();
        m_heap = grown;
        m_capacity = capacity;
    }
    mutable_data()[m_size++] = ref;
}

void OperationLookup::RefList::clear() noexcept {
    release();
}

void OperationLookup::RefList::release_heap() noexcept {
    if (on_heap())
        delete[] m_heap;
}

void OperationLookup::RefList::release() noexcept {
    release_heap();
    m_size = 0;
    m_capacity = kInline;
}

// PositionIndex ------------------------------------------------------------

void OperationLookup::PositionIndex::add(std::size_t hash, std::size_t position) {
    // A slot stores position + 1 in 32 bits with 0 meaning free, so the largest 32-bit value
    // cannot be a position.
    if (position >= UINT32_MAX)
        throw std::length_error("operation lookup too large");
    // At most half of the slots are filled: 8 slots take 4 positions and the fifth grows the table
    // to 16. The free slots are what ends a probe in find().
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    const auto tag = static_cast<std::uint32_t>(hash);
    std::size_t i = tag & mask();
    while (m_slots[i].place != 0)
        i = (i + 1) & mask();
    m_slots[i] = Slot{tag, static_cast<std::uint32_t>(position + 1)};
    ++m_count;
}

// Closes the gap instead of leaving a marker, as find() stops at the first free slot and would
// miss keys that were pushed past it.
void OperationLookup::PositionIndex::remove(std::size_t hash, std::size_t position) noexcept {
    std::size_t hole = slot_of(hash, position);
    // Later slots of the same run that could no longer be reached move up.
    for (std::size_t j = (hole + 1) & mask(); m_slots[j].place != 0; j = (j + 1) & mask()) {
        const std::size_t home = m_slots[j].hash & mask();
        // An entry may stay when its home lies after the hole and up to j, counted round the end
        // of the table. With 8 slots, the hole at 6 and j at 1, home 7 or 0 stays, while home 6
        // moves into the hole.
        const bool reachable = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!reachable) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = Slot{};
    --m_count;
}

void OperationLookup::PositionIndex::clear() noexcept {
    // Assigning a new vector gives the memory back, which clearing the old one would not.
    m_slots = std::vector<Slot>();
    m_count = 0;
}

// The position must be in the table under this hash, since the loop does not stop at a free slot.
// Positions are unique, so no key needs comparing.
std::size_t OperationLookup::PositionIndex::slot_of(std::size_t hash, std::size_t position) const noexcept {
    std::size_t i = static_cast<std::uint32_t>(hash) & mask();
    while (m_slots[i].place != position + 1)
        i = (i + 1) & mask();
    return i;
}

void OperationLookup::PositionIndex::grow() {
    std::vector<Slot> old = std::move(m_slots);
    // Sizes stay powers of two, which mask() relies on. The stored hashes are enough to place the
    // entries again, and their count does not change.
    m_slots.assign(old.empty() ? 8 : 2 * old.size(), Slot{});
    for (const Slot& slot : old)
        if (slot.place != 0) {
            std::size_t i = slot.hash & mask();
            while (m_slots[i].place != 0)
                i = (i + 1) & mask();
            m_slots[i] = slot;
        }
}

// Operations ---------------------------------------------------------------

OperationLookup::Operations::iterator OperationLookup::Operations::begin() const {
    // Two default iterators compare equal, so a loop over an unknown diagram ends at once.
    if (!m_diagram)
        return iterator();
    return iterator(&m_lookup->m_refs, &m_diagram->operations, 0);
}

OperationLookup::Operations::iterator OperationLookup::Operations::end() const {
    if (!m_diagram)
        return iterator();
    return iterator(&m_lookup->m_refs, &m_diagram->operations, m_diagram->operations.size());
}

OperationLookup::Refs OperationLookup::Operations::find(std::string_view op_id) const {
    if (!m_diagram)
        return Refs();
    const BlockList<Operation>& operations = m_diagram->operations;
    const std::size_t place = m_diagram->index.find(text_hash(op_id), [&](std::size_t i) {
        return operations[i].id == op_id;
    });
    if (place == PositionIndex::npos)
        return Refs();
    // The view points at the list's own places, inline or on the heap, so adding to or removing
    // from this operation can invalidate it.
    const RefList& refs = operations[place].refs;
    return Refs(&m_lookup->m_refs, refs.data(), refs.size());
}

// OperationLookup ----------------------------------------------------------

std::size_t OperationLookup::diagram_position(std::string_view diagram_id) const {
    return m_diagram_index.find(text_hash(diagram_id), [&](std::size_t i) { return m_diagrams[i].id == diagram_id; });
}

OperationLookup::Operations OperationLookup::operations(std::string_view diagram_id) const {
    const std::size_t place = diagram_position(diagram_id);
    // The result points at an element of a vector, so adding or erasing a diagram can leave it
    // dangling.
    return place == PositionIndex::npos ? Operations() : Operations(this, &m_diagrams[place]);
}

Json OperationLookup::to_json() const {
    Json lookup = Json::object();
    for (const Diagram& diagram : m_diagrams) {
        // Made before the loop, so a diagram without operations is written as an empty object.
        Json inner = Json::object();
        for (const auto& item : Operations(this, &diagram)) {
            Json list = Json::array();
            for (const TrainRef& ref : item.refs)
                list.push_back(Json{{"route_id", ref.route_id}, {"direction", ref.direction}, {"train_id", ref.train_id}});
            inner[item.id] = std::move(list);
        }
        lookup[diagram.id] = std::move(inner);
    }
    return lookup;
}

void OperationLookup::clear() {
    m_diagrams = std::vector<Diagram>();
    m_diagram_index.clear();
    m_refs.clear();
    m_ref_index.clear();
    // Must go back to 0 with the table, or intern() would skip indexing new trains at places below
    // the old count.
    m_refs_indexed = 0;
}

std::size_t OperationLookup::diagram(std::string_view diagram_id) {
    const std::size_t place = diagram_position(diagram_id);
    if (place != PositionIndex::npos)
        return place;
    // The size before push_back() is the place the new diagram is about to take.
    m_diagram_index.add(text_hash(diagram_id), m_diagrams.size());
    m_diagrams.push_back(Diagram{std::string(diagram_id), {}, {}, 0});
    return m_diagrams.size() - 1;
}

void OperationLookup::erase(std::string_view diagram_id) {
    const std::size_t place = diagram_position(diagram_id);
    if (place == PositionIndex::npos)
        return;
    m_diagrams.erase(m_diagrams.begin() + static_cast<std::ptrdiff_t>(place));
    // Diagrams after the erased one have moved down by one, so their indexed positions are stale
    // and the index is made anew. Places a caller got from diagram() shift likewise.
    m_diagram_index.clear();
    for (std::size_t i = 0; i < m_diagrams.size(); ++i)
        m_diagram_index.add(text_hash(m_diagrams[i].id), i);
}

OperationLookup::RefId OperationLookup::add_train(std::string_view route_id, std::string_view direction,
                                                  std::string_view train_id) {
    if (m_refs.size() >= UINT32_MAX)
        throw std::length_error("operation lookup too large");
    m_refs.push_back(TrainRef{std::string(route_id), std::string(direction), std::string(train_id)});
    return static_cast<RefId>(m_refs.size() - 1);
}

OperationLookup::RefId OperationLookup::intern(std::string_view route_id, std::string_view direction,
                                               std::string_view train_id) {
    auto find = [&](std::string_view r, std::string_view d, std::string_view t) {
        return m_ref_index.find(ref_hash(r, d, t), [&](std::size_t i) { return m_refs[i].names(r, d, t); });
    };
    // Places added since the last call (by a build) are indexed now; of
    // equal trains the first stays the one found.
    for (; m_refs_indexed < m_refs.size(); ++m_refs_indexed) {
        const TrainRef& ref = m_refs[m_refs_indexed];
        // The index takes a key once. If a build put equal trains at places 0 and 5, only 0 is
        // indexed, and intern() returns 0 for that train.
        if (find(ref.route_id, ref.direction, ref.train_id) == PositionIndex::npos)
            m_ref_index.add(ref_hash(ref.route_id, ref.direction, ref.train_id), m_refs_indexed);
    }
    const std::size_t place = find(route_id, direction, train_id);
    if (place != PositionIndex::npos)
        return static_cast<RefId>(place);
    const RefId ref = add_train(route_id, direction, train_id);
    m_ref_index.add(ref_hash(route_id, direction, train_id), ref);
    m_refs_indexed = m_refs.size();
    return ref;
}

// An operation that lost its last train is out of the index, so its id gets a new place at the
// end. A new place has an empty list, which reads as removed, so callers must add a train right
// away.
std::size_t OperationLookup::operation_place(Diagram& diagram, std::string_view op_id, bool* added) {
    const std::size_t hash = text_hash(op_id);
    const std::size_t place =
        diagram.index.find(hash, [&](std::size_t i) { return diagram.operations[i].id == op_id; });
    *added = place == PositionIndex::npos;
    if (place != PositionIndex::npos)
        return place;
    diagram.index.add(hash, diagram.operations.size());
    diagram.operations.push_back(Operation{std::string(op_id), RefList()});
    return diagram.operations.size() - 1;
}

bool OperationLookup::add(std::size_t diagram, std::string_view op_id, RefId ref) {
    Diagram& d = m_diagrams.at(diagram);
    bool added = false;
    RefList& refs = d.operations[operation_place(d, op_id, &added)].refs;
    const TrainRef& train = m_refs[ref];
    // Compares trains, not places: with equal trains at places 0 and 5, a list holding 0 refuses
    // 5. A newly added operation has nothing to compare and receives the train.
    for (std::size_t i = 0; i < refs.size(); ++i)
        if (m_refs[refs.data()[i]] == train)
            return false;
    refs.push_back(ref);
    return true;
}

bool OperationLookup::add_in_train_order(std::size_t diagram, std::string_view op_id, RefId ref,
                                         bool* new_operation) {
    Diagram& d = m_diagrams[diagram];
    RefList& refs = d.operations[operation_place(d, op_id, new_operation)].refs;
    // Comparing places is enough because the train has one place for the whole diagram. If train
    // place 7 names operations A, B, A, the second A finds 7 at the back and adds nothing.
    if (!refs.empty() && refs.back() == ref)
        return false;
    refs.push_back(ref);
    return true;
}

void OperationLookup::remove(std::size_t diagram, std::string_view op_id, std::string_view route_id,
                             std::string_view direction, std::string_view train_id) {
    Diagram& d = m_diagrams.at(diagram);
    const std::size_t hash = text_hash(op_id);
    const std::size_t place = d.index.find(hash, [&](std::size_t i) { return d.operations[i].id == op_id; });
    if (place == PositionIndex::npos)
        return;
    Operation& operation = d.operations[place];
    // Matches by value, since the caller's names may stand at several places of the table. The
    // table itself is left alone, as other operations may use the same place.
    operation.refs.remove_if([&](RefId ref) { return m_refs[ref].names(route_id, direction, train_id); });
    if (!operation.refs.empty())
        return;
    // The place stays, empty, so that the order of the others holds without
    // moving them; the places are reclaimed once they are many.
    d.index.remove(hash, place);
    // The list is empty already; this frees a heap block it may still hold.
    operation.refs.clear();
    operation.id = std::string();
    ++d.removed;
    // With 30 places the 17th removal reclaims, with 100 the 51st. Waiting for more than half
    // spreads the cost of the rebuild over many removals.
    if (d.removed > 16 && d.removed > d.operations.size() / 2)
        reclaim_removed(d);
}

// Moves the operations that still have trains into a new list in their old order. Their positions
// change, so the index is rebuilt from the new list, and earlier views of the diagram no longer
// hold.
void OperationLookup::reclaim_removed(Diagram& diagram) {
    BlockList<Operation> kept;
    for (std::size_t i = 0; i < diagram.operations.size(); ++i)
        if (!diagram.operations[i].refs.empty())
            kept.push_back(std::move(diagram.operations[i]));
    diagram.operations = std::move(kept);
    diagram.removed = 0;
    diagram.index.clear();
    for (std::size_t i = 0; i < diagram.operations.size(); ++i)
        diagram.index.add(text_hash(diagram.operations[i].id), i);
}
