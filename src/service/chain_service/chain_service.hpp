#pragma once
// The chain service object: a handler fills the fields it needs for one
// request and calls one or two operations; the table functions do the SQL.

#include "models/chain.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace chain_service {

struct Chain {
    std::int64_t ID = 0;   ///< 0: no id (no id filter in a list)
    std::string Platform;  ///< empty: no platform filter in a list
    std::string Address;
    std::string PrivateKey;  ///< stored as given; never logged or replied
    std::string Execer;
    std::string Token;
    float Fee = 0;
    std::string BrowerUrl;
    std::int64_t PageNum = 0;   ///< row offset of the page
    std::int64_t PageSize = 0;  ///< page length

    /// Rows matching the filter of getMaps.
    models::result<std::int64_t> Count() const;
    /// The page PageNum/PageSize of the rows matching getMaps.
    models::result<std::vector<models::Chain>> GetAll() const;
    /// The row of ID (empty record when none).
    models::result<models::Chain> Get() const;
    models::result<bool> ExistById() const;
    /// Inserts the seven values.
    models::result<void> Add() const;
    /// Overwrites all seven columns of row ID, the private key included.
    models::result<void> Edit() const;
    models::result<void> Delete() const;

private:
    /// "id" = ID when not 0, "platform" = Platform when not empty.
    models::value_map getMaps() const;
    models::value_map values() const;
};

}  // namespace chain_service
