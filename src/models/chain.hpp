#pragma once
// Parallel chains: one row of wallet_chain per chain account. The private key
// is stored as given (other systems sign with it) and never leaves through a
// reply: the JSON form writes it as an empty string.

#include "json/value.hpp"
#include "models/models.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace models {

struct Chain : Model {
    /// Also the column id: written on insert (always 0, so the database
    /// assigns the key), never filled by a read, so replies carry 0.
    std::int64_t Id = 0;
    std::string Platform;
    std::string Address;
    std::string PrivateKey;
    std::string Execer;
    std::string Token;
    float Fee = 0;
    std::string BrowerUrl;

    static table_name TableName();
    /// Fills everything but Id and PrivateKey (no reply may carry the key,
    /// so a read does not keep it).
    static Chain from_row(const row& r);
    /// Members in field order: id, primary_key, platform, address,
    /// private_key (always ""), execer, token, fee (shortest 32-bit form), brower_url.
    json::object to_json() const;
};

/// True when a row of this id (above 0) exists; no row: false, no error.
result<bool> ExistChainById(std::int64_t id);

/// The number of rows matching `maps` (column -> value, one equality each).
result<std::int64_t> GetChainTotal(const value_map& maps);

/// One page of the rows matching `maps`, in the database's order; empty when none.
result<std::vector<Chain>> GetChains(std::int64_t offset, std::int64_t limit,
                                     const value_map& maps);

/// The row of `id`; the empty record (no error) when there is none.
result<Chain> GetChain(std::int64_t id);

/// Inserts id 0 and "platform", "address", "private_key", "execer", "token",
/// "fee", "brower_url" from `data` (absent entries are sent as NULL).
result<void> AddChain(const value_map& data);

/// Overwrites the row of `id` with every entry of `data` that names a column.
result<void> EditChain(std::int64_t id, const value_map& data);

result<void> DeleteChain(std::int64_t id);

}  // namespace models
