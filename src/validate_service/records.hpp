#pragma once
// The records that request bodies are read into. Each lists its members in
// declaration order as (JSON key, member, rules); a record that embeds
// another lists the embedded members first, so the body stays one flat object.

#include "validate_service/members.hpp"

#include <cstdint>
#include <string>

namespace validate_service {

/// The coin columns of PUT /api/coin; only used as the first part of EditCoin.
struct Coin {
    std::string Sid;
    std::string Name;
    raw_document Nickname;
    std::string Icon;
    raw_document Introduce;
    std::string Official;
    std::string Paper;
    std::string Platform;
    std::string Chain;
    std::string Release;
    std::string AreaSearch;
    double PublishCount = 0;
    double CirculateCount = 0;
    std::int64_t Decimals = 0;
    std::string Address;
    std::int64_t Treaty = 0;
    std::int64_t PlatformId = 0;

    template <class F>
    void members(F&& m) {
        m("sid", Sid, "required");
        m("name", Name, "required");
        m("nickname", Nickname, "required");
        m("icon", Icon, "required");
        m("introduce", Introduce, "required");
        m("official", Official, "required");
        m("paper", Paper, "required");
        m("platform", Platform, "required");
        m("chain", Chain, "required");
        m("release", Release, "required");
        m("area_search", AreaSearch, "required");
        m("publish_count", PublishCount, "required");
        m("circulate_count", CirculateCount, "required");
        m("decimals", Decimals, "required");
        m("address", Address, "required");
        m("treaty", Treaty, "required");
        m("platform_id", PlatformId, "required");
    }
};

/// Body of PUT /api/coin.
struct EditCoin : Coin {
    std::int64_t Id = 0;

    template <class F>
    void members(F&& m) {
        Coin::members(m);
        m("id", Id, "required");
    }
};

/// Body of POST /api/coin (a coin put on a platform's list).
struct WalletCoinRelateion {
    std::int64_t CoinId = 0;
    std::int64_t PlatformId = 0;

    template <class F>
    void members(F&& m) {
        m("coin_id", CoinId, "required");
        m("platform_id", PlatformId, "required");
    }
};

/// Body of POST /api/chain.
struct Chain {
    std::string Platform;
    std::string Address;
    std::string PrivateKey;
    std::string Execer;
    std::string Token;
    float Fee = 0;
    std::string BrowerUrl;

    template <class F>
    void members(F&& m) {
        m("platform", Platform, "required");
        m("address", Address, "required");
        m("private_key", PrivateKey, "required");
        m("execer", Execer, "required");
        m("token", Token, "required");
        m("fee", Fee, "required");
        m("brower_url", BrowerUrl, "required,url");
    }
};

/// Body of PUT /api/chain.
struct EditChain : Chain {
    std::int64_t Id = 0;

    template <class F>
    void members(F&& m) {
        Chain::members(m);
        m("id", Id, "required");
    }
};

/// Body of POST /api/wallet.
struct Wallet {
    std::string Name;
    std::string DownloadUrl;
    std::string Introduce;

    template <class F>
    void members(F&& m) {
        m("name", Name, "required");
        m("download_url", DownloadUrl, "required,url");
        m("introduce", Introduce, "required");
    }
};

/// Body of PUT /api/wallet.
struct EditWallet : Wallet {
    std::int64_t Id = 0;

    template <class F>
    void members(F&& m) {
        Wallet::members(m);
        m("id", Id, "required");
    }
};

/// Body of POST /api/supported-chain.
struct SupportedChain {
    std::int64_t PlatformId = 0;
    std::string CoinName;

    template <class F>
    void members(F&& m) {
        m("platform_id", PlatformId, "required");
        m("coin_name", CoinName, "required");
    }
};

/// Body of POST /api/recommend-coin.
struct RecommendCoin {
    std::int64_t Cid = 0;
    std::int64_t Recommend = 0;
    std::int64_t PlatformId = 0;
    std::int64_t Sort = 0;
    std::int64_t Type = 0;

    template <class F>
    void members(F&& m) {
        m("cid", Cid, "required");
        m("recommend", Recommend, "required");
        m("platform_id", PlatformId, "required");
        m("sort", Sort, "required");
        m("type", Type, "required");
    }
};

/// Body of PUT /api/recommend-coin.
struct EditRecommendCoin {
    std::int64_t Id = 0;
    std::int64_t Sort = 0;

    template <class F>
    void members(F&& m) {
        m("id", Id, "required");
        m("sort", Sort, "required");
    }
};

/// Body of POST /api/supported-currency.
struct SupportedCurrency {
    std::int64_t PlatformId = 0;
    std::int64_t CurrencyId = 0;
    std::int64_t Sort = 0;

    template <class F>
    void members(F&& m) {
        m("platform_id", PlatformId, "required");
        m("currency_id", CurrencyId, "required");
        m("sort", Sort, "required");
    }
};

/// Body of PUT /api/supported-currency.
struct EditSupportedCurrency {
    std::int64_t Id = 0;
    std::int64_t Sort = 0;

    template <class F>
    void members(F&& m) {
        m("id", Id, "required");
        m("sort", Sort, "required");
    }
};

}  // namespace validate_service
