#include "json/value.hpp"

#include <algorithm>

namespace json {

object sorted(object members) {
    // Stable so that equal names keep the order they were added in.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return members;
}

}  // namespace json
