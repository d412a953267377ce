// The looks by the captions the app shows under their buttons, in lower
// case, so that scripts can say `--look mono` as well as `--look 2`.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vortana {

inline constexpr std::array<std::string_view, 5> kLookNames = {"warm", "slide", "mono", "cross", "pastel"};

// The look a number ("0" … "4") or a name (any case) means; nothing else.
std::optional<int> lookIndex(std::string_view text);

}  // namespace vortana
