/*
 * Hands each operation to the models functions and returns their result as it is; the list calls
 * filter through getMaps, the writes send values.
 */
#include "service/wallet_service/wallet_service.hpp"

namespace wallet_service {

models::result<std::int64_t> Wallet::Count() const {
    return models::GetWalletTotal(getMaps());
}

models::result<std::vector<models::Wallet>> Wallet::GetAll() const {
    return models::GetWallets(PageNum, PageSize, getMaps());
}

models::result<models::Wallet> Wallet::Get() const {
    return models::GetWallet(Id);
}

models::result<bool> Wallet::ExistById() const {
    return models::ExistWalletById(Id);
}

models::result<void> Wallet::Add() const {
    return models::AddWallet(values());
}

models::result<void> Wallet::Edit() const {
    return models::EditWallet(Id, values());
}

models::result<void> Wallet::Delete() const {
    return models::DeleteWallet(Id);
}

// Id 7 with an empty Name gives only id = 7; Id 0 adds no id condition, which is how an
// administrator's list covers all wallets.
models::value_map Wallet::getMaps() const {
    models::value_map maps;
    if (Id != 0) maps.emplace("id", Id);
    if (!Name.empty()) maps.emplace("name", Name);
    return maps;
}

// Leaves Id out, so Edit can't change a row's id.
models::value_map Wallet::values() const {
    return {{"name", Name}, {"download_url", DownloadUrl}, {"introduce", Introduce}};
}

}  // namespace wallet_service
