/*
 * Wraps a finished array as the reply's items member, with total only where the caller passes a
 * count.
 */
#include "routers/api/v1/resource.hpp"

namespace v1 {

json::value ListPayload(json::array items, std::int64_t total) {
    return json::sorted({{"items", std::move(items)}, {"total", total}});
}

json::value ListPayload(json::array items) {
    return json::sorted({{"items", std::move(items)}});
}

}  // namespace v1
