#pragma once
// A map that walks its entries in the order they were added: an entry keeps its place when its
// value is replaced, and one that is removed and added again goes to the end. Keys are looked up
// through a sorted index. Entries live in list nodes, so references and iterators to an entry stay
// valid until that entry is removed, as with std::map.

#include <functional>
#include <initializer_list>
#include <iterator>
#include <list>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace tv {

template <typename K, typename V, typename Less = std::less<K>>
class OrderedMap {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using iterator = typename std::list<value_type>::iterator;
    using const_iterator = typename std::list<value_type>::const_iterator;
    using size_type = std::size_t;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> init) {
        for (const value_type& v : init) try_emplace(v.first, v.second);
    }
    OrderedMap(const OrderedMap& other) {
        for (const value_type& v : other) try_emplace(v.first, v.second);
    }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            OrderedMap copy(other);
            swap(copy);
        }
        return *this;
    }
    // Moving hands the list nodes over, so the index's iterators stay good.
    OrderedMap(OrderedMap&& other) noexcept : items_(std::move(other.items_)), index_(std::move(other.index_)) {}
    OrderedMap& operator=(OrderedMap&& other) noexcept {
        if (this != &other) {
            OrderedMap moved(std::move(other));
            swap(moved);
        }
        return *this;
    }
    void swap(OrderedMap& other) noexcept {
        items_.swap(other.items_);
        index_.swap(other.index_);
    }

    iterator begin() noexcept { return items_.begin(); }
    iterator end() noexcept { return items_.end(); }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    const_iterator cbegin() const noexcept { return items_.cbegin(); }
    const_iterator cend() const noexcept { return items_.cend(); }

    size_type size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    void clear() noexcept {
        index_.clear();
        items_.clear();
    }

    iterator find(const K& key) {
        const auto it = index_.find(key);
        return it == index_.end() ? items_.end() : it->second;
    }
    const_iterator find(const K& key) const {
        const auto it = index_.find(key);
        return it == index_.end() ? items_.cend() : const_iterator(it->second);
    }
    bool contains(const K& key) const { return index_.find(key) != index_.end(); }
    size_type count(const K& key) const { return contains(key) ? 1 : 0; }

    V& at(const K& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) throw std::out_of_range("OrderedMap::at");
        return it->second->second;
    }
    const V& at(const K& key) const {
        const auto it = index_.find(key);
        if (it == index_.end()) throw std::out_of_range("OrderedMap::at");
        return it->second->second;
    }
    V& operator[](const K& key) { return try_emplace(key).first->second; }

    // Adds (key, value built from args) at the end unless the key is there already.
    template <typename... Args>
    std::pair<iterator, bool> try_emplace(const K& key, Args&&... args) {
        if (const auto it = index_.find(key); it != index_.end()) return {it->second, false};
        items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                            std::forward_as_tuple(std::forward<Args>(args)...));
        const iterator added = std::prev(items_.end());
        try {
            index_.emplace(key, added);
        } catch (...) {
            items_.pop_back();
            throw;
        }
        return {added, true};
    }
    template <typename... Args>
    std::pair<iterator, bool> emplace(const K& key, Args&&... args) {
        return try_emplace(key, std::forward<Args>(args)...);
    }
    std::pair<iterator, bool> insert(const value_type& v) { return try_emplace(v.first, v.second); }
    // Replaces the value in place (the entry keeps its position) or adds it at the end.
    template <typename M>
    std::pair<iterator, bool> insert_or_assign(const K& key, M&& value) {
        if (const auto it = index_.find(key); it != index_.end()) {
            it->second->second = std::forward<M>(value);
            return {it->second, false};
        }
        return try_emplace(key, std::forward<M>(value));
    }

    size_type erase(const K& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) return 0;
        items_.erase(it->second);
        index_.erase(it);
        return 1;
    }
    iterator erase(const_iterator pos) {
        index_.erase(pos->first);
        return items_.erase(pos);
    }

private:
    std::list<value_type> items_;
    std::map<K, iterator, Less> index_;
};

}  // namespace tv
