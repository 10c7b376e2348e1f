#pragma once
// Reading a JSON request body into a request record.

#include "validate_service/members.hpp"

#include <string_view>
#include <vector>

namespace validate_service {

/// Fills the members behind `slots` from the first complete JSON value of
/// `body`; anything after that value is ignored.
///
/// - An empty or malformed body (including invalid UTF-8 and nesting deeper
///   than 64 levels) or one whose first value is not an object sets nothing
///   and returns false. Otherwise returns true.
/// - A body key matches a member by its exact JSON key; a member no key
///   matches exactly takes a key equal to its own ignoring letter case.
///   Among several matching keys the last one counts; unknown keys are ignored.
/// - A value of the wrong JSON type sets its member to zero: only strings fill
///   text; only integer literals within 64 bits fill integers; any number
///   within range fills reals (the 32-bit range for a float member). null
///   sets text and numbers to zero.
/// - A raw document member takes the value's bytes as they stand in the body
///   (null gives "null") and is marked present.
bool bind_members(std::string_view body, const std::vector<member_slot>& slots);

/// Reads `body` into `record` as `bind_members` describes. Callers go on to
/// validation whatever this returns: members left at zero fail "required".
template <class Record>
bool BindJson(std::string_view body, Record& record) {
    return bind_members(body, slots_of(record));
}

}  // namespace validate_service
