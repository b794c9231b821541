#pragma once
// The avatar colours create_person hands out in turn, by the number of persons
// already stored. The first is also the column default of avatar_color.
#include <array>
#include <string_view>

namespace ventalora::app {

inline constexpr std::array<std::string_view, 6> AVATAR_COLORS{
    "#3B82F6", "#10B981", "#F59E0B", "#EF4444", "#8B5CF6", "#EC4899"};

}  // namespace ventalora::app
