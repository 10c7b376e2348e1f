/*
 * Turns a record's slots into a validation result and a result into reply text. Control runs from
 * validate_members through first_failure and passes to the rule functions, which read the live
 * member through the slot's pointer; message then words the failure. The record must therefore
 * outlive the call, and its members must already be filled, because the rules see only their
 * current values.
 */
#include "validate_service/validate.hpp"

#include "validate_service/url_rule.hpp"

#include <string_view>
#include <variant>

namespace validate_service {
namespace {

// Numbers are judged by value, so a body that says "sort": 0 fails just like one without the key.
// A raw document is judged by presence, so an explicit null passes.
bool required(const member_ref& target) {
    struct check {
        bool operator()(const std::string* s) const { return !s->empty(); }
        bool operator()(const std::int64_t* i) const { return *i != 0; }
        bool operator()(const double* d) const { return *d != 0; }
        bool operator()(const float* f) const { return *f != 0; }
        bool operator()(const raw_document* r) const { return r->present; }
    };
    return std::visit(check{}, target);
}

bool url(const member_ref& target) {
    // get_if returns a pointer to the stored std::string*, hence the double dereference below; any
    // other kind of member fails the rule.
    const auto* const* text = std::get_if<std::string*>(&target);
    return text != nullptr && IsUrl(**text);
}

bool passes(std::string_view rule, const member_ref& target) {
    if (rule == "required") return required(target);
    if (rule == "url") return url(target);
    // A rule this validator does not know cannot be vouched for.
    return false;
}

/// "The <key>" followed by the ending that belongs to the failed rule.
std::string message(std::string_view key, std::string_view rule) {
    std::string_view param;
    if (const std::size_t eq = rule.find('='); eq != std::string_view::npos) {
        param = rule.substr(eq + 1);
        rule = rule.substr(0, eq);
    }
    std::string out = "The ";
    out.append(key);
    if (rule == "required") {
        out += " is required";
    } else if (rule == "url") {
        out += " should be a valid url";
    } else if (rule == "email") {
        out += " should be a valid email";
    } else if (rule == "eqfield") {
        out += " should be equal to the ";
        out.append(param);
    } else {
        out += " is invalid";
    }
    return out;
}

/// The first rule of the comma-separated list `rules` that fails, or empty.
std::string_view first_failure(std::string_view rules, const member_ref& target) {
    while (!rules.empty()) {
        const std::size_t comma = rules.find(',');
        // Without a comma, substr(0, npos) takes the whole rest. Empty pieces, as in
        // "required,,url", are skipped because an empty return value means that all rules passed.
        const std::string_view rule = rules.substr(0, comma);
        if (!rule.empty() && !passes(rule, target)) return rule;
        if (comma == std::string_view::npos) break;
        rules.remove_prefix(comma + 1);
    }
    return {};
}

}  // namespace

validation_result validate_members(const std::vector<member_slot>& slots) {
    validation_result result;
    for (const member_slot& slot : slots) {
        const std::string_view failed = first_failure(slot.rules, slot.target);
        if (failed.empty()) continue;
        std::string key(slot.key);
        // Slots sharing a key append to one message list, while inserted keeps that key from
        // entering order twice.
        auto [it, inserted] = result.messages.try_emplace(key);
        it->second.push_back(message(slot.key, failed));
        if (inserted) result.order.push_back(std::move(key));
        result.ok = false;
    }
    return result;
}

std::string FirstMessage(const validation_result& result) {
    if (result.order.empty()) return {};
    // The lookup goes through order because the map sorts by key: with "sid" and "address" both
    // failing in a coin, begin() would give "address", although "sid" is declared first.
    const auto it = result.messages.find(result.order.front());
    if (it == result.messages.end()) return {};
    std::string out;
    for (const std::string& m : it->second) {
        if (!out.empty()) out += ' ';
        out += m;
    }
    return out;
}

}  // namespace validate_service
