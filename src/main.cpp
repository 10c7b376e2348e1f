// korrin's entry point: brings the service up in a fixed order, each step
// relying on the ones before it, then serves HTTP until the process is killed.
// No command line, no signal handling, no orderly shutdown.

#include "e/e.hpp"
#include "gredis/gredis.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "logging/logging.hpp"
#include "models/models.hpp"
#include "routers/routers.hpp"
#include "setting/setting.hpp"
#include "stdlog/stdlog.hpp"

#include <string>

int main() {
    // 1. Fixed tables.
    e::Setup();
    // 2. Configuration; ends the process on failure.
    setting::Setup();
    // 3. Database pool, proved with one ping; ends the process on failure,
    //    before the log file exists.
    models::Setup();
    // 4. Log file; ends the process on failure.
    logging::Setup();
    // 5. Redis pool: built, never contacted here.
    gredis::Setup();

    // 6. Run mode, before the routes so per-route diagnostics follow it.
    auto mode = http::mode_from(setting::ServerSetting.RunMode);
    if (!mode) {
        stdlog::fatal("unknown run mode: " + setting::ServerSetting.RunMode +
                      " (available modes: debug, release, test)");
    }
    http::set_mode(*mode);

    // 7. Routes.
    http::router router = routers::InitRouter();

    // 8. Server.
    http::server_options options;
    options.port = setting::ServerSetting.HttpPort;
    options.read_timeout_ns = setting::ServerSetting.ReadTimeout;
    options.write_timeout_ns = setting::ServerSetting.WriteTimeout;
    const std::string address = ":" + std::to_string(setting::ServerSetting.HttpPort);

    // 9. Announce, then listen: the line is written even when listening fails.
    stdlog::print("[info] start http server listening " + address);
    http::server server(std::move(router), options);
    if (auto listened = server.listen(); !listened) {
        stdlog::fatal("listen tcp " + address + ": " + listened.error().message());
    }
    server.run();
    return 0;
}
