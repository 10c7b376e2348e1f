#pragma once
// Pieces every resource handler calls: the list payload and reading a
// request body into its record with the ErrBind reply.

#include "errnum/errnum.hpp"
#include "handler/handler.hpp"
#include "http/context.hpp"
#include "json/value.hpp"
#include "validate_service/bind.hpp"
#include "validate_service/validate.hpp"

#include <cstdint>
#include <vector>

namespace v1 {

/// The records' JSON forms, in the order given.
template <class Record>
json::array Items(const std::vector<Record>& records) {
    json::array out;
    out.reserve(records.size());
    for (const auto& r : records) out.emplace_back(r.to_json());
    return out;
}

/// {"items": [...], "total": n}: built as a map, so members are written sorted.
json::value ListPayload(json::array items, std::int64_t total);

/// {"items": [...]} for the lists that carry no count.
json::value ListPayload(json::array items);

/// Reads the body into `record` and validates it. On failure answers ErrBind
/// with the message of one failing member and returns false. A body that
/// cannot be read draws no reply of its own: its members stay zero and fail
/// "required".
template <class Record>
bool ReadBody(http::context& ctx, Record& record) {
    (void)validate_service::BindJson(ctx.body(), record);
    const auto checked = validate_service::ValidateInputs(record);
    if (checked.ok) return true;
    handler::SendResponse(ctx, &errnum::ErrBind, validate_service::FirstMessage(checked));
    return false;
}

}  // namespace v1
