#include "routers/api/v1/coin.hpp"

#include "handler/handler.hpp"
#include "json/value.hpp"

#include <initializer_list>
#include <string_view>

namespace v1 {

namespace {

// The list payload is built as a map, so its members are written sorted.
json::value items(std::initializer_list<std::string_view> names) {
    json::array list;
    for (auto name : names) list.emplace_back(name);
    return json::sorted({{"items", std::move(list)}});
}

}  // namespace

void GetPrimaryChains(http::context& ctx) {
    handler::SendResponse(ctx, nullptr, items({"BTC", "ETH", "QZV", "DCR"}));
}

void GetTypes(http::context& ctx) {
    // The blank after "er" is part of the published list.
    handler::SendResponse(ctx, nullptr, items({"coins", "er c20/token"}));
}

}  // namespace v1
