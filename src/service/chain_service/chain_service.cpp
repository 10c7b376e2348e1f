/*
 * Passes each operation on to the models functions and returns their result unchanged, so errors
 * reach the handler as they arose. Count and GetAll share getMaps, which keeps the total and the
 * page on the same filter.
 */
#include "service/chain_service/chain_service.hpp"

namespace chain_service {

models::result<std::int64_t> Chain::Count() const {
    return models::GetChainTotal(getMaps());
}

models::result<std::vector<models::Chain>> Chain::GetAll() const {
    return models::GetChains(PageNum, PageSize, getMaps());
}

models::result<models::Chain> Chain::Get() const {
    return models::GetChain(ID);
}

models::result<bool> Chain::ExistById() const {
    return models::ExistChainById(ID);
}

models::result<void> Chain::Add() const {
    return models::AddChain(values());
}

models::result<void> Chain::Edit() const {
    return models::EditChain(ID, values());
}

models::result<void> Chain::Delete() const {
    return models::DeleteChain(ID);
}

// With ID 0 and Platform "main" the map holds only the platform condition; with both unset it is
// empty and matches every row.
models::value_map Chain::getMaps() const {
    models::value_map maps;
    if (ID != 0) maps.emplace("id", ID);
    if (!Platform.empty()) maps.emplace("platform", Platform);
    return maps;
}

// Holds no id: Edit passes ID separately to choose the row.
models::value_map Chain::values() const {
    // Fee stays a float so the FLOAT column receives exactly this value.
    return {{"platform", Platform},   {"address", Address}, {"private_key", PrivateKey},
            {"execer", Execer},       {"token", Token},     {"fee", Fee},
            {"brower_url", BrowerUrl}};
}

}  // namespace chain_service
