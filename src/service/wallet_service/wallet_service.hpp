#pragma once
// The wallet service object: a handler fills the fields it needs for one
// request and calls one or two operations; the table functions do the SQL.

#include "models/wallet.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace wallet_service {

struct Wallet {
    std::int64_t Id = 0;  ///< 0: no id (no id filter in a list)
    std::string Name;     ///< empty: no name filter in a list
    std::string DownloadUrl;
    std::string Introduce;
    std::int64_t PageNum = 0;   ///< row offset of the page
    std::int64_t PageSize = 0;  ///< page length

    /// Rows matching the filter of getMaps.
    models::result<std::int64_t> Count() const;
    /// The page PageNum/PageSize of the rows matching getMaps.
    models::result<std::vector<models::Wallet>> GetAll() const;
    /// The row of Id (empty record when none).
    models::result<models::Wallet> Get() const;
    models::result<bool> ExistById() const;
    /// Inserts Name, DownloadUrl, Introduce.
    models::result<void> Add() const;
    /// Overwrites all three columns of row Id.
    models::result<void> Edit() const;
    models::result<void> Delete() const;

private:
    /// "id" = Id when not 0, "name" = Name when not empty.
    models::value_map getMaps() const;
    models::value_map values() const;
};

}  // namespace wallet_service
