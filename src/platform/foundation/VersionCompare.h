// Ordering of version strings the way the phone's numeric string search
// orders them: runs of digits compare as numbers, other characters one by
// one, and a string that runs out first orders first ("11" < "11.0" <
// "11.2.1", "10.3.3" < "11", "9" < "10").
#pragma once

#include <string_view>

namespace vortana {

// Negative, zero or positive as `a` orders before, with or after `b`.
int compareNumeric(std::string_view a, std::string_view b);

}  // namespace vortana
