#pragma once
// Small helpers for the records' JSON value forms.
#include <optional>

#include <nlohmann/json.hpp>

namespace ventalora::db {

template <class T>
nlohmann::json value_or_null(const std::optional<T>& v) {
  if (!v) return nullptr;
  return nlohmann::json(*v);
}

}  // namespace ventalora::db
