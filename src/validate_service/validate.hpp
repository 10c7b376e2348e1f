#pragma once
// Checking a request record against the rules its members declare.

#include "validate_service/members.hpp"

#include <map>
#include <string>
#include <vector>

namespace validate_service {

/// Outcome of a validation.
struct validation_result {
    bool ok = true;
    /// JSON key -> messages of that member ("The <key> is required"); empty when ok.
    std::map<std::string, std::vector<std::string>> messages;
    /// The keys of `messages` in the record's declaration order.
    std::vector<std::string> order;
};

/// Applies each member's rules left to right; the first rule that fails is
/// the member's only message. Rules: "required" (text not empty, number not
/// zero, raw document present) and "url" (see IsUrl); any other rule name fails.
validation_result validate_members(const std::vector<member_slot>& slots);

/// Validates a request record (taken by value: the slots point into the copy).
template <class Record>
validation_result ValidateInputs(Record record) {
    return validate_members(slots_of(record));
}

/// The reply text for a failed validation: the messages of the first failing
/// member in declaration order, joined by one blank. Empty when `result.ok`.
std::string FirstMessage(const validation_result& result);

}  // namespace validate_service
