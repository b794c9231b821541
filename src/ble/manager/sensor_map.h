#pragma once
// The connected sensors by device id, in the order they were connected, so
// "the first heart-rate strap" is the one connected first. Connecting an id
// again replaces its entry where it stands.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ventalora::ble {

template <class V>
class InsertionOrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  V& operator[](std::string_view id) {
    if (auto it = find(id); it != entries_.end()) return it->second;
    return entries_.emplace_back(std::string(id), V{}).second;
  }
  void insert_or_assign(std::string_view id, V value) { (*this)[id] = std::move(value); }
  bool erase(std::string_view id) {
    auto it = find(id);
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }
  const V* get(std::string_view id) const {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == id; });
    return it == entries_.end() ? nullptr : &it->second;
  }
  bool contains(std::string_view id) const { return get(id) != nullptr; }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  typename std::vector<Entry>::iterator find(std::string_view id) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == id; });
  }
  std::vector<Entry> entries_;
};

}  // namespace ventalora::ble
