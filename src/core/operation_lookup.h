#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

// A train named by the operation lookup.
struct TrainRef {
    std::string route_id;
    std::string direction;
    std::string train_id;
    bool operator==(const TrainRef&) const = default;
    bool names(std::string_view route, std::string_view dir, std::string_view train) const {
        return train_id == train && route_id == route && direction == dir;
    }
};

// For each diagram, which trains run each of its vehicle operations.
//
// Derived data, rebuilt on every load, so it keeps a form of its own rather
// than the document tree's: on a file of many operations the lookup would
// otherwise take several times the memory of the records it is made from.
// The trains are kept in a table of the lookup, and an operation holds their
// places in it. A build puts each train of a diagram into the table once and
// looks nothing up, so one train may stand in the table once per diagram, and
// trains are compared by value. A train may stay in the table after its last
// operation is gone; clear() starts afresh.
//
// Diagrams are kept in the order they were first added, and each diagram's
// operations in the order of their first train; an operation whose last
// train is removed is gone, and comes back last. The trains of an operation
// keep the order in which they were added, each once.
class OperationLookup {
public:
    using RefId = std::uint32_t;

private:
    // Elements in blocks that never move, so that growing copies nothing and
    // touches each element's memory once. The first blocks are small and
    // double up to the full size: a file may hold many diagrams of an
    // operation or two each, and a full block for each of them would make the
    // lookup many times the size of the text it comes from.
    template <class T>
    class BlockList {
    public:
        static constexpr std::size_t kFirstShift = 2;
        static constexpr std::size_t kFirst = std::size_t(1) << kFirstShift;
        static constexpr std::size_t kShift = 8;
        static constexpr std::size_t kBlock = std::size_t(1) << kShift;
        // The growing blocks hold kFirst, 2 kFirst, ... kBlock / 2 elements.
        static constexpr std::size_t kGrowing = kShift - kFirstShift;
        static constexpr std::size_t kInGrowing = kBlock - kFirst;

        BlockList() = default;
        BlockList(const BlockList& other) { *this = other; }
        BlockList(BlockList&& other) noexcept : m_blocks(std::move(other.m_blocks)), m_size(other.m_size) {
            other.m_blocks.clear();
            other.m_size = 0;
        }
        BlockList& operator=(const BlockList& other) {
            if (this != &other) {
                clear();
                for (std::size_t i = 0; i < other.size(); ++i)
                    push_back(T(other[i]));
            }
            return *this;
        }
        BlockList& operator=(BlockList&& other) noexcept {
            if (this != &other) {
                m_blocks = std::move(other.m_blocks);
                m_size = other.m_size;
                other.m_blocks.clear();
                other.m_size = 0;
            }
            return *this;
        }

        T& operator[](std::size_t i) {
            const Place p = place(i);
            return m_blocks[p.block][p.offset];
        }
        const T& operator[](std::size_t i) const {
            const Place p = place(i);
            return m_blocks[p.block][p.offset];
        }
        std::size_t size() const { return m_size; }
        void push_back(T&& value) {
            const Place p = place(m_size);
            if (p.block == m_blocks.size())
                m_blocks.push_back(std::make_unique<T[]>(p.block < kGrowing ? kFirst << p.block : kBlock));
            m_blocks[p.block][p.offset] = std::move(value);
            ++m_size;
        }
        void clear() {
            m_blocks.clear();
            m_size = 0;
        }

    private:
        struct Place {
            std::size_t block;
            std::size_t offset;
        };
        static Place place(std::size_t i) {
            if (i >= kInGrowing) {
                const std::size_t rest = i - kInGrowing;
                return {kGrowing + (rest >> kShift), rest & (kBlock - 1)};
            }
            // Counted from kFirst, a growing block starts at a power of two.
            const std::size_t shifted = i + kFirst;
            const std::size_t width = static_cast<std::size_t>(std::bit_width(shifted)) - 1;
            return {width - kFirstShift, shifted - (std::size_t(1) << width)};
        }

    private:
        std::vector<std::unique_ptr<T[]>> m_blocks;
        std::size_t m_size = 0;
    };

    // A list of places in the table, with room for two in itself: most
    // operations are run by a train or two.
    class RefList {
    public:
        RefList() noexcept : m_inline{0, 0} {}
        RefList(const RefList& other);
        RefList(RefList&& other) noexcept;
        RefList& operator=(const RefList& other);
        RefList& operator=(RefList&& other) noexcept;
        ~RefList() { release(); }

        const RefId* data() const { return on_heap() ? m_heap : m_inline; }
        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        RefId back() const { return data()[m_size - 1]; }
        void push_back(RefId ref);
        // Removes the places that `matches`, keeping the order of the others.
        template <class Matches>
        void remove_if(Matches&& matches) {
            RefId* first = mutable_data();
            std::size_t kept = 0;
            for (std::size_t i = 0; i < m_size; ++i)
                if (!matches(first[i]))
                    first[kept++] = first[i];
            m_size = static_cast<std::uint32_t>(kept);
        }
        void clear() noexcept;

    private:
        static constexpr std::uint32_t kInline = 2;
        bool on_heap() const { return m_capacity > kInline; }
        RefId* mutable_data() { return on_heap() ? m_heap : m_inline; }
        void release_heap() noexcept;
        void release() noexcept;

        std::uint32_t m_size = 0;
        std::uint32_t m_capacity = kInline;
        union {
            RefId m_inline[kInline];
            RefId* m_heap;
        };
    };

    // An open hash table of positions, probed in a line: one flat block of
    // memory, no allocation per key. The keys live elsewhere; callers pass
    // each key's hash and a test of a position against the key they seek.
    class PositionIndex {
    public:
        static constexpr std::size_t npos = static_cast<std::size_t>(-1);

        template <class Matches>
        std::size_t find(std::size_t hash, Matches&& matches) const {
            if (m_slots.empty())
                return npos;
            const auto tag = static_cast<std::uint32_t>(hash);
            for (std::size_t i = tag & mask();; i = (i + 1) & mask()) {
                const Slot& slot = m_slots[i];
                if (slot.place == 0)
                    return npos;
                if (slot.hash == tag && matches(std::size_t(slot.place - 1)))
                    return slot.place - 1;
            }
        }
        // Adds a position whose key is not in the table yet.
        void add(std::size_t hash, std::size_t position);
        void remove(std::size_t hash, std::size_t position) noexcept;
        void clear() noexcept;

    private:
        struct Slot {
            std::uint32_t hash = 0;
            std::uint32_t place = 0;  // position + 1; 0 is a free slot
        };
        std::size_t mask() const { return m_slots.size() - 1; }
        std::size_t slot_of(std::size_t hash, std::size_t position) const noexcept;
        void grow();

        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };

    struct Operation {
        std::string id;
        RefList refs;  // empty: the operation was removed, its place not yet reclaimed
    };
    struct Diagram {
        std::string id;
        BlockList<Operation> operations;
        PositionIndex index;
        std::size_t removed = 0;
    };

public:
    // The trains of one operation, in order. Valid until the lookup changes.
    class Refs {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = TrainRef;
            using difference_type = std::ptrdiff_t;
            using reference = const TrainRef&;
            using pointer = const TrainRef*;

            iterator() = default;
            iterator(const BlockList<TrainRef>* table, const RefId* at) : m_table(table), m_at(at) {}
            const TrainRef& operator*() const { return (*m_table)[*m_at]; }
            const TrainRef* operator->() const { return &(*m_table)[*m_at]; }
            iterator& operator++() {
                ++m_at;
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++m_at;
                return before;
            }
            bool operator==(const iterator& other) const { return m_at == other.m_at; }

        private:
            const BlockList<TrainRef>* m_table = nullptr;
            const RefId* m_at = nullptr;
        };

        Refs() = default;
        Refs(const BlockList<TrainRef>* table, const RefId* first, std::size_t count)
            : m_table(table), m_first(first), m_count(count) {}

        iterator begin() const { return iterator(m_table, m_first); }
        iterator end() const { return iterator(m_table, m_first + m_count); }
        std::size_t size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        const TrainRef& operator[](std::size_t i) const { return (*m_table)[m_first[i]]; }

    private:
        const BlockList<TrainRef>* m_table = nullptr;
        const RefId* m_first = nullptr;
        std::size_t m_count = 0;
    };

    // One diagram's operations, in order; empty for a diagram not in the lookup.
    class Operations {
    public:
        struct Item {
            const std::string& id;
            Refs refs;
        };
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Item;
            using difference_type = std::ptrdiff_t;
            using reference = Item;
            using pointer = void;

            iterator() = default;
            iterator(const BlockList<TrainRef>* table, const BlockList<Operation>* operations, std::size_t at)
                : m_table(table), m_operations(operations), m_at(at) {
                skip_removed();
            }
            Item operator*() const {
                const Operation& operation = (*m_operations)[m_at];
                return Item{operation.id, Refs(m_table, operation.refs.data(), operation.refs.size())};
            }
            iterator& operator++() {
                ++m_at;
                skip_removed();
                return *this;
            }
            bool operator==(const iterator& other) const { return m_at == other.m_at; }

        private:
            void skip_removed() {
                while (m_operations && m_at < m_operations->size() && (*m_operations)[m_at].refs.empty())
                    ++m_at;
            }
            const BlockList<TrainRef>* m_table = nullptr;
            const BlockList<Operation>* m_operations = nullptr;
            std::size_t m_at = 0;
        };

        Operations() = default;
        Operations(const OperationLookup* lookup, const Diagram* diagram) : m_lookup(lookup), m_diagram(diagram) {}

        iterator begin() const;
        iterator end() const;
        // The number of operations.
        std::size_t size() const { return m_diagram ? m_diagram->operations.size() - m_diagram->removed : 0; }
        bool empty() const { return size() == 0; }
        bool contains(std::string_view op_id) const { return !find(op_id).empty(); }
        // The trains of one operation; empty when no train runs it.
        Refs find(std::string_view op_id) const;

    private:
        const OperationLookup* m_lookup = nullptr;
        const Diagram* m_diagram = nullptr;
    };

    // Reading ------------------------------------------------------------
    bool contains(std::string_view diagram_id) const { return diagram_position(diagram_id) != PositionIndex::npos; }
    Operations operations(std::string_view diagram_id) const;
    Refs refs(std::string_view diagram_id, std::string_view op_id) const {
        return operations(diagram_id).find(op_id);
    }
    // {diagram id: {operation id: [{route_id, direction, train_id}, ...]}},
    // in the lookup's orders.
    Json to_json() const;

    // Changing -------------------------------------------------------------
    void clear();
    // The diagram's place, the diagram added last with no operations when it
    // is not in the lookup.
    std::size_t diagram(std::string_view diagram_id);
    // Removes a diagram and its operations; places of later diagrams move up.
    void erase(std::string_view diagram_id);
    // A place in the table for the train: one that holds it already when
    // there is one, else a new one.
    RefId intern(std::string_view route_id, std::string_view direction, std::string_view train_id);
    // Adds the train at `ref` to the operation unless an equal train is
    // there; true when added.
    bool add(std::size_t diagram, std::string_view op_id, RefId ref);
    // Removes the train from the operation, and the operation when it was its
    // last train; nothing when either is not there.
    void remove(std::size_t diagram, std::string_view op_id, std::string_view route_id, std::string_view direction,
                std::string_view train_id);

    // For a build, train by train: a new place in the table for the train,
    // found by no lookup, to be given to add_in_train_order() for each of
    // the train's operations in one diagram.
    RefId add_train(std::string_view route_id, std::string_view direction, std::string_view train_id);
    // Adds the train to the operation, as a build does: the train's
    // operations are added one after another, so the train can be in the
    // list only as the last one added, and that is all that is looked at.
    // `new_operation` tells whether the operation had no train before.
    bool add_in_train_order(std::size_t diagram, std::string_view op_id, RefId ref, bool* new_operation);

private:
    std::size_t diagram_position(std::string_view diagram_id) const;
    // The operation's place in the diagram, added (with no trains) when new.
    std::size_t operation_place(Diagram& diagram, std::string_view op_id, bool* added);
    void reclaim_removed(Diagram& diagram);

    std::vector<Diagram> m_diagrams;
    PositionIndex m_diagram_index;
    BlockList<TrainRef> m_refs;
    // The trains of the table by value, made at the first intern(): a build
    // needs none. It holds one place per distinct train, the first.
    PositionIndex m_ref_index;
    std::size_t m_refs_indexed = 0;
};
