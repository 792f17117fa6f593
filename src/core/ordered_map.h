/*
 * A map for string-like keys that iterates in insertion order. The map owns heap nodes holding key
 * and value, Slots keeps their addresses in order, and Index, present only in larger maps, leads
 * from a key's hash to a position in Slots. A lookup views the key as a string_view, gets a
 * position from the index or a scan, and reads the node there. Insertion appends a node and then
 * records its position; removal takes positions out of the index while the nodes still exist, then
 * closes the gap and renumbers what followed.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorel {

// The object type of the document tree.
//
// A project keeps its records in maps that must remember insertion order (the
// file is written in that order), that are looked up by id all the time (a
// route's trains, a diagram's operations), and whose values must not move in
// memory while other keys come and go: a dialog may hold a record while records
// beside it are added or removed. So every entry lives in its own heap node and
// the map keeps the nodes' addresses in order. Most maps are small records of a
// handful of keys; those are searched directly and only larger maps pay for a
// hash index.
template <class Key, class T, class IgnoredCompare = std::less<>,
          class IgnoredAllocator = std::allocator<std::pair<const Key, T>>>
class OrderedMap {
public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<const Key, T>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    // Transparent, so that lookups by string_view or const char* need no copy.
    using key_compare = std::less<>;

    // Walks the array of node addresses, not the nodes, so stepping and subtraction are plain
    // pointer arithmetic. An iterator is tied to that array: growth of the array, or moving a
    // small map whose addresses lie inside it, leaves the iterator stale, while a reference to the
    // entry itself stays good.
    template <bool Const>
    class basic_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = OrderedMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;
        using slot = std::conditional_t<Const, value_type* const*, value_type**>;

        basic_iterator() = default;
        explicit basic_iterator(slot s) : m_slot(s) {}
        // Allows iterator to const_iterator but not the reverse. The condition goes through the
        // parameter C so that a failed check merely removes this constructor from the mutable
        // iterator.
        template <bool C = Const, std::enable_if_t<C, int> = 0>
        basic_iterator(const basic_iterator<false>& other) : m_slot(other.m_slot) {}

        // Two steps: the slot gives the node's address, the address gives the entry.
        reference operator*() const { return **m_slot; }
        pointer operator->() const { return *m_slot; }
        reference operator[](difference_type n) const { return *m_slot[n]; }
        basic_iterator& operator++() { ++m_slot; return *this; }
        basic_iterator operator++(int) { auto t = *this; ++m_slot; return t; }
        basic_iterator& operator--() { --m_slot; return *this; }
        basic_iterator operator--(int) { auto t = *this; --m_slot; return t; }
        basic_iterator& operator+=(difference_type n) { m_slot += n; return *this; }
        basic_iterator& operator-=(difference_type n) { m_slot -= n; return *this; }
        friend basic_iterator operator+(basic_iterator it, difference_type n) { return it += n; }
        friend basic_iterator operator+(difference_type n, basic_iterator it) { return it += n; }
        friend basic_iterator operator-(basic_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const basic_iterator& a, const basic_iterator& b) { return a.m_slot - b.m_slot; }
        friend bool operator==(const basic_iterator& a, const basic_iterator& b) { return a.m_slot == b.m_slot; }
        friend bool operator!=(const basic_iterator& a, const basic_iterator& b) { return a.m_slot != b.m_slot; }
        friend bool operator<(const basic_iterator& a, const basic_iterator& b) { return a.m_slot < b.m_slot; }
        friend bool operator>(const basic_iterator& a, const basic_iterator& b) { return a.m_slot > b.m_slot; }
        friend bool operator<=(const basic_iterator& a, const basic_iterator& b) { return a.m_slot <= b.m_slot; }
        friend bool operator>=(const basic_iterator& a, const basic_iterator& b) { return a.m_slot >= b.m_slot; }

    private:
        // The converting constructor reads m_slot of the other instantiation, which is a separate
        // class and needs this access.
        template <bool>
        friend class basic_iterator;
        friend class OrderedMap;
        slot m_slot = nullptr;
    };

    using iterator = basic_iterator<false>;
    using const_iterator = basic_iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    // Past this many keys a map gets a hash index; below it a direct scan is
    // faster and costs no memory.
    static constexpr size_type index_threshold = 8;

    OrderedMap() noexcept = default;
    template <class It>
    OrderedMap(It first, It last) { insert(first, last); }
    OrderedMap(std::initializer_list<value_type> init) { insert(init.begin(), init.end()); }
    // Copies every node, so the two maps share nothing. The index is built anew from the copied
    // keys.
    OrderedMap(const OrderedMap& other) {
        m_nodes.reserve(other.m_nodes.size());
        for (const value_type* n : other.m_nodes)
            m_nodes.push_back(new value_type(*n));
        rebuild_index();
    }
    // Only addresses change hands, so references to entries stay valid and now belong to this map.
    // The source is left empty, without an index, and can be filled again.
    OrderedMap(OrderedMap&& other) noexcept
        : m_nodes(std::move(other.m_nodes)), m_index(std::move(other.m_index)) {
        other.m_nodes.clear();
    }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            // The copy is finished before this map is touched, so a copy that throws leaves the
            // old contents in place. The old nodes go away with `copy`.
            OrderedMap copy(other);
            swap(copy);
        }
        return *this;
    }
    OrderedMap& operator=(OrderedMap&& other) noexcept {
        if (this != &other) {
            // The old nodes must be deleted here: assigning Slots frees its address array but not
            // the nodes it points to.
            clear();
            m_nodes = std::move(other.m_nodes);
            m_index = std::move(other.m_index);
            other.m_nodes.clear();
        }
        return *this;
    }
    ~OrderedMap() { destroy_nodes(); }

    void swap(OrderedMap& other) noexcept {
        m_nodes.swap(other.m_nodes);
        m_index.swap(other.m_index);
    }

    iterator begin() noexcept { return iterator(m_nodes.data()); }
    iterator end() noexcept { return iterator(m_nodes.data() + m_nodes.size()); }
    const_iterator begin() const noexcept { return const_iterator(m_nodes.data()); }
    const_iterator end() const noexcept { return const_iterator(m_nodes.data() + m_nodes.size()); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    size_type size() const noexcept { return m_nodes.size(); }
    size_type max_size() const noexcept { return m_nodes.max_size(); }
    bool empty() const noexcept { return m_nodes.empty(); }

    void clear() noexcept {
        // This leaves the stored addresses dangling, so the size has to be reset right after. The
        // address array keeps its capacity for later insertions.
        destroy_nodes();
        m_nodes.clear();
        m_index.reset();
    }

    // Lookup -------------------------------------------------------------
    template <class K>
    iterator find(const K& key) {
        const size_type pos = position_of(as_view(key));
        return pos == npos ? end() : begin() + static_cast<difference_type>(pos);
    }
    template <class K>
    const_iterator find(const K& key) const {
        const size_type pos = position_of(as_view(key));
        return pos == npos ? end() : begin() + static_cast<difference_type>(pos);
    }
    template <class K>
    size_type count(const K& key) const { return position_of(as_view(key)) == npos ? 0 : 1; }
    template <class K>
    bool contains(const K& key) const { return count(key) != 0; }

    template <class K>
    T& at(const K& key) {
        const size_type pos = position_of(as_view(key));
        if (pos == npos)
            throw std::out_of_range("key not found");
        return m_nodes[pos]->second;
    }
    template <class K>
    const T& at(const K& key) const {
        const size_type pos = position_of(as_view(key));
        if (pos == npos)
            throw std::out_of_range("key not found");
        return m_nodes[pos]->second;
    }

    // A missing key is added at the end with a value-initialized T. That T is built on each call,
    // even when the key exists and it is thrown away.
    template <class K>
    T& operator[](K&& key) { return emplace(std::forward<K>(key), T{}).first->second; }

    // Insertion: a new key goes last; an existing key keeps its place and value.
    template <class K, class... Args>
    std::pair<iterator, bool> emplace(K&& key, Args&&... args) {
        // One hash and one probe for a new key of an indexed map.
        const std::size_t hash = m_index ? hash_of(as_view(key)) : 0;
        const size_type pos = m_index ? m_index->find(as_view(key), hash, m_nodes) : scan_for(as_view(key));
        // Returns before anything is forwarded, so a duplicate leaves the caller's key and
        // arguments unmoved.
        if (pos != npos)
            return {begin() + static_cast<difference_type>(pos), false};
        // The index grows before the node exists: once the node is appended, add() must not fail,
        // or the map would hold a key that its index cannot find.
        if (m_index)
            m_index->make_room();
        auto node = std::make_unique<value_type>(std::piecewise_construct,
                                                 std::forward_as_tuple(std::forward<K>(key)),
                                                 std::forward_as_tuple(std::forward<Args>(args)...));
        // Appending may allocate and throw, so the unique_ptr gives up the node only once its
        // address is stored.
        m_nodes.push_back(node.get());
        node.release();
        // The ninth key creates the index, which then takes in all nine at once; later keys are
        // added singly.
        if (m_index)
            m_index->add(hash, m_nodes.size() - 1);
        else if (m_nodes.size() > index_threshold)
            rebuild_index();
        return {end() - 1, true};
    }
    std::pair<iterator, bool> insert(const value_type& value) { return emplace(value.first, value.second); }
    std::pair<iterator, bool> insert(value_type&& value) {
        // If the key already exists, emplace ignores the value and it is not moved from.
        return emplace(value.first, std::move(const_cast<T&>(value.second)));
    }
    template <class It>
    void insert(It first, It last) {
        // Goes through emplace one by one, so of several equal keys in the range the first one
        // wins.
        for (; first != last; ++first)
            emplace(first->first, first->second);
    }

    // Removal keeps the order of the remaining keys.
    template <class K, std::enable_if_t<!std::is_convertible_v<const K&, const_iterator>, int> = 0>
    size_type erase(const K& key) {
        // The key is not read after this, so it may be a reference to the key of the very entry
        // being removed.
        const size_type pos = position_of(as_view(key));
        if (pos == npos)
            return 0;
        erase_range(pos, pos + 1);
        return 1;
    }
    iterator erase(const_iterator pos) {
        // Turned into a position first, because removal shifts the array. `pos` must stand on an
        // entry, not on end(). The result stands on the entry that followed, or is end() if the
        // last one was removed.
        const size_type p = static_cast<size_type>(pos - cbegin());
        erase_range(p, p + 1);
        return begin() + static_cast<difference_type>(p);
    }
    iterator erase(iterator pos) { return erase(const_iterator(pos)); }
    iterator erase(const_iterator first, const_iterator last) {
        const size_type a = static_cast<size_type>(first - cbegin());
        const size_type b = static_cast<size_type>(last - cbegin());
        erase_range(a, b);
        return begin() + static_cast<difference_type>(a);
    }
    iterator erase(iterator first, iterator last) { return erase(const_iterator(first), const_iterator(last)); }

    // Ordered, element-wise comparison (what the tree's own == needs); records
    // compared "by value", ignoring key order, use a helper of the core.
    friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
        if (a.size() != b.size())
            return false;
        for (size_type i = 0; i < a.size(); ++i)
            if (!(a.m_nodes[i]->first == b.m_nodes[i]->first) || !(a.m_nodes[i]->second == b.m_nodes[i]->second))
                return false;
        return true;
    }
    friend bool operator!=(const OrderedMap& a, const OrderedMap& b) { return !(a == b); }
    // Compares entry by entry in insertion order, key before value, so two maps with the same
    // entries in a different order are not equivalent here.
    friend bool operator<(const OrderedMap& a, const OrderedMap& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr size_type npos = static_cast<size_type>(-1);
    class Index;

    template <class K>
    static std::string_view as_view(const K& key) {
        if constexpr (std::is_convertible_v<const K&, std::string_view>)
            return std::string_view(key);
        else
            return std::string_view(static_cast<const Key&>(key));
    }

    static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>()(key); }
    std::size_t hash_at(size_type pos) const { return hash_of(m_nodes[pos]->first); }

    size_type scan_for(std::string_view key) const {
        for (size_type i = 0; i < m_nodes.size(); ++i)
            if (std::string_view(m_nodes[i]->first) == key)
                return i;
        return npos;
    }

    // A missing index simply means a scan, which gives the right answer at any size.
    size_type position_of(std::string_view key) const {
        return m_index ? m_index->find(key, hash_of(key), m_nodes) : scan_for(key);
    }

    void rebuild_index() {
        // Small maps drop their index here, so this can be called after any bulk change.
        if (m_nodes.size() <= index_threshold) {
            m_index.reset();
            return;
        }
        // Built aside and stored only when complete. The table is sized for all keys, so the adds
        // below need no make_room().
        auto index = std::make_unique<Index>(m_nodes.size());
        for (size_type i = 0; i < m_nodes.size(); ++i)
            index->add(hash_at(i), i);
        m_index = std::move(index);
    }

    // Removes positions a up to, not including, b; an empty range does nothing. The order of steps
    // matters: hash_at() reads keys from the nodes, so index entries go before the nodes are
    // deleted, and renumbering waits until the gap is closed.
    void erase_range(size_type a, size_type b) {
        if (a >= b)
            return;
        if (m_index)
            for (size_type i = a; i < b; ++i)
                m_index->remove(hash_at(i), i);
        for (size_type i = a; i < b; ++i)
            delete m_nodes[i];
        m_nodes.erase(a, b);
        if (m_index) {
            // Going from nine keys to eight drops the index, and the map returns to scanning.
            if (m_nodes.size() <= index_threshold) {
                m_index.reset();
            } else {
                // Entries after the gap moved forward.
                for (size_type i = a; i < m_nodes.size(); ++i)
                    m_index->move(hash_at(i), i + (b - a), i);
            }
        }
    }

    void destroy_nodes() noexcept {
        for (value_type* n : m_nodes)
            delete n;
    }

    // The addresses of the nodes, in order. A record's handful of them live in
    // the map itself: most maps are records of a few keys, and a separate array
    // would cost each of them an allocation and spare room.
    class Slots {
    public:
        static constexpr std::uint32_t inline_capacity = 7;

        Slots() noexcept = default;
        Slots(const Slots&) = delete;
        Slots& operator=(const Slots&) = delete;
        // take() does not free what this object holds, so it is called only on a fresh or just
        // released one.
        Slots(Slots&& other) noexcept { take(other); }
        Slots& operator=(Slots&& other) noexcept {
            if (this != &other) {
                release();
                take(other);
            }
            return *this;
        }
        ~Slots() { release(); }

        value_type** data() noexcept { return on_heap() ? m_heap : m_inline; }
        value_type* const* data() const noexcept { return on_heap() ? m_heap : m_inline; }
        value_type** begin() noexcept { return data(); }
        value_type** end() noexcept { return data() + m_size; }
        value_type* const* begin() const noexcept { return data(); }
        value_type* const* end() const noexcept { return data() + m_size; }
        value_type*& operator[](size_type i) noexcept { return data()[i]; }
        value_type* operator[](size_type i) const noexcept { return data()[i]; }
        size_type size() const noexcept { return m_size; }
        bool empty() const noexcept { return m_size == 0; }
        static constexpr size_type max_size() noexcept { return UINT32_MAX; }

        void reserve(size_type n) {
            // Covers each request that fits inline, so a heap array has room for at least eight.
            // on_heap() relies on this, as it judges by capacity alone.
            if (n <= m_capacity)
                return;
            if (n > max_size())
                throw std::length_error("map too large");
            value_type** grown = new value_type*[n];
            // The addresses must be copied out before m_heap is set, because it shares its storage
            // with the inline slots. The old array is freed while m_capacity still tells whether
            // there was one.
            std::copy(begin(), end(), grown);
            release_heap();
            m_heap = grown;
            m_capacity = static_cast<std::uint32_t>(n);
        }
        void push_back(value_type* node) {
            if (m_size == m_capacity)
                // Growing by half: past the inline slots maps are larger
                // records or collections, and doubling would leave much unused.
                reserve(std::max<size_type>(m_size + 1, m_size + m_size / 2));
            data()[m_size++] = node;
        }
        void erase(size_type a, size_type b) noexcept {
            // Copying forward is right for this overlap, since the target lies before the source.
            // The nodes themselves must already have been deleted by the caller.
            std::copy(data() + b, end(), data() + a);
            m_size -= static_cast<std::uint32_t>(b - a);
        }
        void clear() noexcept { m_size = 0; }
        void swap(Slots& other) noexcept {
            Slots tmp(std::move(other));
            other = std::move(*this);
            *this = std::move(tmp);
        }

    private:
        bool on_heap() const noexcept { return m_capacity > inline_capacity; }
        void release_heap() noexcept {
            if (on_heap())
                delete[] m_heap;
        }
        void release() noexcept {
            release_heap();
            m_size = 0;
            m_capacity = inline_capacity;
        }
        void take(Slots& other) noexcept {
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            if (other.on_heap())
                m_heap = other.m_heap;
            else
                std::copy(other.m_inline, other.m_inline + other.m_size, m_inline);
            // The source goes back to inline storage, so its destructor will not free the array
            // handed over.
            other.m_size = 0;
            other.m_capacity = inline_capacity;
        }

        std::uint32_t m_size = 0;
        std::uint32_t m_capacity = inline_capacity;
        // m_capacity tells which member is in use; only the first m_size inline slots hold
        // meaningful addresses.
        union {
            value_type* m_inline[inline_capacity];
            value_type** m_heap;
        };
    };

    // Where each key stands, by its hash: one flat table probed in a line, so
    // that a lookup or an insertion touches one place in memory, and no key
    // costs an allocation of its own. Entries keep the low half of the hash,
    // which also places them when the table grows.
    class Index {
    public:
        explicit Index(size_type keys) {
            size_type capacity = 16;
            // A power of two, so that a mask can replace a modulo, and at least twice the keys: 9
            // keys need 18, which gives 32.
            while (capacity < 2 * keys)
                capacity *= 2;
            allocate(capacity);
        }

        size_type find(std::string_view key, std::size_t hash, const Slots& nodes) const {
            const auto tag = static_cast<std::uint32_t>(hash);
            // Ends at the first free entry; one exists because the table is kept at most half
            // full. The stored hash is compared first to avoid visiting the node, and the key
            // still has to match because different keys can share those 32 bits.
            for (size_type i = tag & m_mask;; i = (i + 1) & m_mask) {
                const Entry& e = m_entries[i];
                if (e.place == 0)
                    return npos;
                if (e.hash == tag && std::string_view(nodes[e.place - 1]->first) == key)
                    return e.place - 1;
            }
        }
        // Makes room for one more key, so that add() cannot fail.
        void make_room() {
            // Keeps the table at most half full: 32 entries take 16 keys, and room for the 17th
            // doubles it to 64.
            if (2 * (m_count + 1) > m_mask + 1)
                grow();
        }
        // Adds a key known to be missing.
        void add(std::size_t hash, size_type pos) noexcept {
            const auto tag = static_cast<std::uint32_t>(hash);
            size_type i = tag & m_mask;
            while (m_entries[i].place != 0)
                i = (i + 1) & m_mask;
            m_entries[i] = Entry{tag, static_cast<std::uint32_t>(pos + 1)};
            ++m_count;
        }
        // Leaves no marker behind; later entries of the run are pulled back instead, so find() can
        // stop at the first free entry.
        void remove(std::size_t hash, size_type pos) noexcept {
            size_type hole = slot_of(hash, pos);
            // Entries after the hole that would no longer be found move into it.
            for (size_type j = (hole + 1) & m_mask; m_entries[j].place != 0; j = (j + 1) & m_mask) {
                const size_type home = m_entries[j].hash & m_mask;
                // An entry may stay if its home lies after the hole and up to its own slot, going
                // round the end. With hole 3, an entry at 4 with home 3 moves back and the hole
                // becomes 4; one at 5 with home 5 stays. With hole 15, an entry at 0 with home 15
                // moves.
                const bool reachable = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
                if (!reachable) {
                    m_entries[hole] = m_entries[j];
                    hole = j;
                }
            }
            m_entries[hole].place = 0;
            --m_count;
        }
        // The key and its hash stay the same, so the entry keeps its slot and only the position
        // changes.
        void move(std::size_t hash, size_type from, size_type to) noexcept {
            m_entries[slot_of(hash, from)].place = static_cast<std::uint32_t>(to + 1);
        }

    private:
        // `place` is the key's position plus one; 0 marks a free entry.
        struct Entry {
            std::uint32_t hash;
            std::uint32_t place;
        };

        // Searches by position rather than key, so it does not touch the nodes. The position must
        // be in the table under this hash, as the loop has no other way to end.
        size_type slot_of(std::size_t hash, size_type pos) const noexcept {
            size_type i = static_cast<std::uint32_t>(hash) & m_mask;
            while (m_entries[i].place != pos + 1)
                i = (i + 1) & m_mask;
            return i;
        }
        void allocate(size_type capacity) {
            m_entries = make_entries(capacity);
            m_mask = capacity - 1;
        }
        static std::unique_ptr<Entry[]> make_entries(size_type capacity) {
            // Entries keep 32 bits of hash, which cannot address more slots than this.
            if (capacity > (size_type(1) << 32))
                throw std::length_error("map too large");
            // The array comes zeroed, so each entry starts out free.
            return std::make_unique<Entry[]>(capacity);
        }
        void grow() {
            const size_type old_capacity = m_mask + 1;
            std::unique_ptr<Entry[]> grown = make_entries(2 * old_capacity);
            const size_type mask = 2 * old_capacity - 1;
            for (size_type i = 0; i < old_capacity; ++i)
                if (m_entries[i].place != 0) {
                    // The stored hash is enough to place an entry again, so no key is read. Keys
                    // are known to differ, so the first free slot will do.
                    size_type j = m_entries[i].hash & mask;
                    while (grown[j].place != 0)
                        j = (j + 1) & mask;
                    grown[j] = m_entries[i];
                }
            // The old table is replaced only after the new one is filled; if the allocation
            // throws, the index is unchanged.
            m_entries = std::move(grown);
            m_mask = mask;
        }

        std::unique_ptr<Entry[]> m_entries;
        size_type m_mask = 0;
        size_type m_count = 0;
    };

    Slots m_nodes;
    // Null while the map is small; when set, it holds one entry for each node in m_nodes.
    std::unique_ptr<Index> m_index;
};

} // namespace quorel
