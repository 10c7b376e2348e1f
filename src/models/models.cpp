/*
 * Turns the database settings into qualified table names and into the process-wide pool. The pool
 * is installed only after a connection has opened and answered a ping, so a failure at any step
 * leaves the pool installed before it in place.
 */
#include "models/models.hpp"

#include "models/pool.hpp"
#include "setting/setting.hpp"
#include "stdlog/stdlog.hpp"

#include <memory>

namespace models {

table_name catalogue_table(std::string_view table) {
    return {setting::DatabaseSetting.Name_Sources, std::string(table)};
}

table_name admin_table(std::string_view table) {
    return {setting::DatabaseSetting.Name_Manage, std::string(table)};
}

result<void> Open() {
    const setting::Database& s = setting::DatabaseSetting;
    if (s.Type != "mysql") return error{0, "sql: unknown driver \"" + s.Type + "\" (forgotten import?)", false};

    connect_options options;
    if (auto parsed = parse_host(s.Host, options); !parsed) return parsed.error();
    options.user = s.User;
    options.password = s.Password;
    options.database = s.Name_Sources;

    auto p = std::make_unique<pool>(options);
    {
        // The inner block ends the lease before the pool is handed over, so the proven connection
        // is already idle when installed.
        auto first = p->acquire();
        if (!first) return first.error();
        if (auto pinged = (*first)->ping(); !pinged) return pinged.error();
    }
    install_pool(std::move(p));
    return {};
}

void Setup() {
    if (auto opened = Open(); !opened) stdlog::fatal("models.Setup err: " + opened.error().message);
}

}  // namespace models
