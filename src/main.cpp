// korrin's entry point: brings the service up in a fixed order, each step
// relying on the ones before it, then serves HTTP until the process is killed.
// No command line, no signal handling, no orderly shutdown.

#include "e/e.hpp"
#include "gredis/gredis.hpp"
#include "http/mode.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "logging/logging.hpp"
#include "models/models.hpp"
#include "routers/routers.hpp"
#include "setting/setting.hpp"
#include "stdlog/stdlog.hpp"

#include <csignal>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace {

// Every statement needs a pooled connection, and the pool opens at most 100:
// more workers would only wait for one.
constexpr std::size_t kWorkers = 100;

}  // namespace

int main() {
    // A peer that has gone must surface as a write error on its own
    // connection, never as a signal that ends the whole process.
    std::signal(SIGPIPE, SIG_IGN);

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

    // 6. Run mode, before the routes so that per-route diagnostics follow it.
    const std::string& run_mode = setting::ServerSetting.RunMode;
    auto mode = http::mode_from(run_mode);
    if (!mode) {
        stdlog::fatal("unknown run mode: \"" + run_mode +
                      "\" (RunMode must be debug, release, test or empty)");
    }
    http::set_mode(*mode);

    // 7. Routes.
    http::router router = routers::InitRouter();

    // 8. Server, on every interface.
    const std::int64_t port = setting::ServerSetting.HttpPort;
    const std::string address = ":" + std::to_string(port);
    http::server_options options;
    options.port = static_cast<std::uint16_t>(port);
    options.read_timeout_ns = setting::ServerSetting.ReadTimeout;
    options.write_timeout_ns = setting::ServerSetting.WriteTimeout;
    options.header_limit = 1 << 20;
    options.workers = kWorkers;
    // Sockets only need a couple of threads: every database route runs on
    // the workers, and more I/O threads mostly wake one another (measured).
    options.io_threads = 2;

    // 9. Announce, then listen: the line is written even when listening fails.
    stdlog::print("[info] start http server listening " + address);
    if (port < 0 || port > std::numeric_limits<std::uint16_t>::max()) {
        stdlog::fatal("listen tcp " + address + ": invalid port");
    }
    http::server server(std::move(router), options);
    if (auto listened = server.listen(); !listened) {
        stdlog::fatal("listen tcp " + address + ": " + listened.error().message());
    }
    server.run();
    return 0;
}
