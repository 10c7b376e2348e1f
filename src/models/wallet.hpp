#pragma once
// Wallets (platforms): one row of coin_platform per wallet app; its id is the
// platform id every per-platform table carries.

#include "json/value.hpp"
#include "models/models.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace models {

struct Wallet : Model {
    std::string Name;
    std::string DownloadUrl;
    std::string Introduce;

    static table_name TableName();
    static Wallet from_row(const row& r);
    /// Members in field order: id, name, download_url, introduce.
    json::object to_json() const;
};

/// True when a row of this id (above 0) exists; no row: false, no error.
result<bool> ExistWalletById(std::int64_t id);

/// The number of rows matching `maps` (column -> value, one equality each).
result<std::int64_t> GetWalletTotal(const value_map& maps);

/// One page of the rows matching `maps`, in the database's order; empty when none.
result<std::vector<Wallet>> GetWallets(std::int64_t offset, std::int64_t limit,
                                       const value_map& maps);

/// The row of `id`; the empty record (no error) when there is none.
result<Wallet> GetWallet(std::int64_t id);

/// Inserts "name", "download_url", "introduce" from `data` (absent entries are
/// sent as NULL, which the table refuses); the database assigns the id.
result<void> AddWallet(const value_map& data);

/// Overwrites the row of `id` with every entry of `data` that names a column.
result<void> EditWallet(std::int64_t id, const value_map& data);

result<void> DeleteWallet(std::int64_t id);

}  // namespace models
