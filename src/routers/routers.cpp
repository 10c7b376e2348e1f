#include "routers/routers.hpp"

#include "http/crash_guard.hpp"
#include "http/request_logger.hpp"
#include "http/static_files.hpp"
#include "middleware/auth/auth.hpp"
#include "routers/api/auth.hpp"
#include "routers/api/v1/chain.hpp"
#include "routers/api/v1/coin.hpp"
#include "routers/api/v1/wallet.hpp"
#include "setting/setting.hpp"
#include "stdlog/stdlog.hpp"
#include "upload/upload.hpp"

namespace routers {

namespace {

using http::offload;

/// The image files. Empty settings on both sides would make the working
/// directory (which holds conf/app.ini) the image directory: the route is then
/// left out, so those paths answer 404 like any unknown path.
void add_image_route(http::router& r) {
    const auto& app = setting::AppSetting;
    if (app.RuntimeRootPath.empty() && app.ImageSavePath.empty()) {
        stdlog::print(
            "[warning] image route /upload/images/ is off: RuntimeRootPath and ImageSavePath are "
            "both empty, which would serve the working directory");
        return;
    }
    // Static files are read from the local disk and answered on the I/O
    // threads, like the router's own replies.
    const http::stage files = http::static_files(upload::GetImageFullPath());
    r.handle("GET", "/upload/images/*filepath", "http.static_files", {files});
    r.handle("HEAD", "/upload/images/*filepath", "http.static_files", {files});
}

}  // namespace

http::router InitRouter() {
    http::router r;
    r.use(http::request_logger());
    r.use(http::crash_guard());

    add_image_route(r);

    // The login reads the admin table, so it runs on the worker pool.
    r.handle("POST", "/auth", "api.GetAuth", {api::GetAuth}, offload::yes);

    // Every /api route passes the access check, and every one may reach the
    // database, so the whole group runs on the worker pool.
    http::group api = r.group("/api", {auth::AUTH()}, offload::yes);

    // In table order. The commented lines are routes whose handlers are not
    // built yet: until they are, those paths answer 404.
    // GET /api/coins -> v1.GetWalletCoinRelationCoinRelations
    // POST /api/coin -> v1.AddWalletCoinRelationCoinRelation
    // GET /api/coin/:id -> v1.GetCoin
    // PUT /api/coin -> v1.EditCoin
    // DELETE /api/coin -> v1.DeleteWalletCoinRelationCoinRelation
    api.handle("GET", "/primary-chains", "v1.GetPrimaryChains", {v1::GetPrimaryChains});
    api.handle("GET", "/types", "v1.GetTypes", {v1::GetTypes});

    api.handle("GET", "/wallets", "v1.GetWallets", {v1::GetWallets});
    api.handle("POST", "/wallet", "v1.AddWallet", {v1::AddWallet});
    api.handle("GET", "/wallet/:id", "v1.GetWallet", {v1::GetWallet});
    api.handle("PUT", "/wallet", "v1.EditWallet", {v1::EditWallet});
    api.handle("DELETE", "/wallet/:id", "v1.DeleteWallet", {v1::DeleteWallet});

    api.handle("GET", "/chains", "v1.GetChains", {v1::GetChains});
    api.handle("POST", "/chain", "v1.AddChain", {v1::AddChain});
    api.handle("GET", "/chain/:id", "v1.GetChain", {v1::GetChain});
    api.handle("PUT", "/chain", "v1.EditChain", {v1::EditChain});
    api.handle("DELETE", "/chain/:id", "v1.DeleteChain", {v1::DeleteChain});

    // GET /api/recommend-coins -> v1.GetRecommendCoins
    // POST /api/recommend-coin -> v1.AddRecommendCoin
    // PUT /api/recommend-coin -> v1.EditRecommendCoin
    // DELETE /api/recommend-coin/:id -> v1.DeleteRecommendCoin

    // GET /api/supported-currencies -> v1.GetSupportedCurrencies
    // POST /api/supported-currency -> v1.AddSupportedCurrency
    // GET /api/supported-currency/:id -> v1.GetSupportedCurrency
    // PUT /api/supported-currency -> v1.EditSupportedCurrency
    // DELETE /api/supported-currency/:id -> v1.DeleteSupportedCurrency
    // GET /api/currencies -> v1.GetCurrencies

    // GET /api/supported-chains -> v1.GetSupportedChains
    // POST /api/supported-chain -> v1.AddSupportedChain
    // DELETE /api/supported-chain/:id -> v1.DeleteSupportedChain

    return r;
}

}  // namespace routers
