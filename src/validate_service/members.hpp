#pragma once
// How a request record exposes its members to the body reader and the
// validator: each record lists its members once, in declaration order, as
// (JSON key, member, rules); both passes work on that list.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace validate_service {

/// A member that keeps one JSON value exactly as its bytes stood in the body.
struct raw_document {
    std::string text;      ///< the value's bytes; JSON null gives the four characters null
    bool present = false;  ///< the key stood in the body, whatever its value
};

/// Where a member lives, by kind: text, integer, real, 32-bit real, raw document.
using member_ref = std::variant<std::string*, std::int64_t*, double*, float*, raw_document*>;

/// One member of a record.
struct member_slot {
    std::string_view key;    ///< exact JSON key
    std::string_view rules;  ///< comma-separated rules, applied left to right
    member_ref target;
};

/// The members of `record` in declaration order (embedded records first).
/// The slots point into `record` and stay valid as long as it does.
template <class Record>
std::vector<member_slot> slots_of(Record& record) {
    std::vector<member_slot> out;
    record.members([&out](std::string_view key, auto& member, std::string_view rules) {
        out.push_back(member_slot{key, rules, member_ref{&member}});
    });
    return out;
}

}  // namespace validate_service
