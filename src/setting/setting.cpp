/*
 * Fills five global records from INI text. load_text parses the text, maps the sections onto fresh
 * local records through section_reader, scales the units and then moves the locals into the
 * globals. load_file puts reading a file in front of that, and Setup runs it on a fixed path and
 * ends the process on failure. An error returned on the way leaves the globals as they were.
 * Nothing here locks, so loading must be finished before other threads read the records.
 */
#include "setting/setting.hpp"

#include "file/file.hpp"
#include "setting/convert.hpp"
#include "stdlog/stdlog.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace setting {

// Until a load succeeds these hold empty strings, empty lists and zeros.
App AppSetting;
Server ServerSetting;
Database DatabaseSetting;
Redis RedisSetting;
Oss OssSetting;

namespace {

using boost::system::in_place_error;
using load_result = boost::system::result<void, std::string>;

constexpr std::int64_t mebibyte = 1024 * 1024;
constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;

// Reads one section's keys into fields by name.
class section_reader {
public:
    // Keeps a pointer into `file`, which must outlive the reader. For a missing section the
    // pointer is null, find() then reports no key, and the fields stay untouched.
    section_reader(const ini_file& file, std::string_view name) : section_(file.section(name)) {}

    void text(std::string_view key, std::string& field) const {
        const std::string* v = find(key);
        // An empty value counts as a missing one, so it cannot clear a field.
        if (v != nullptr && !v->empty()) field = *v;
    }

    // An absent key keeps the field, but a key that is present with an empty or unreadable value
    // sets it to 0. The prefixes of parse_int apply here too, so a port written as "010" becomes
    // 8.
    void integer(std::string_view key, std::int64_t& field) const {
        const std::string* v = find(key);
        if (v == nullptr) return;
        // A value that is no integer gives 0, without complaint.
        field = parse_int(*v).value_or(0);
    }

    void list(std::string_view key, std::vector<std::string>& field) const {
        const std::string* v = find(key);
        // Unlike text(), a present but empty value does replace the field, with an empty list.
        if (v != nullptr) field = parse_list(*v);
    }

private:
    const std::string* find(std::string_view key) const {
        if (section_ == nullptr) return nullptr;
        const auto it = section_->find(key);
        return it == section_->end() ? nullptr : &it->second;
    }

    const ini_section* section_;
};

boost::system::result<std::string, std::string> read_whole(const std::string& path) {
    using text_result = boost::system::result<std::string, std::string>;
    auto opened = file::Open(path, O_RDONLY, 0);
    if (!opened) return text_result(in_place_error, opened.error());
    std::string text;
    char buf[8192];
    for (;;) {
        // read may return fewer bytes than asked for, so a short count does not mean the end; only
        // 0 does.
        const ssize_t n = ::read(opened->get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // A signal arrived before any data was read, so the call is simply repeated.
            if (errno == EINTR) continue;
            return text_result(in_place_error, file::error_text("read", path, errno));
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text_result(boost::system::in_place_value, std::move(text));
}

}  // namespace

// The type of `out` selects the overload. Key names are matched case-sensitively, and a new field
// stays unfilled until it gets its own line here.
void mapTo(const ini_file& file, std::string_view section, App& out) {
    const section_reader r(file, section);
    r.text("JwtSecret", out.JwtSecret);
    r.integer("PageSize", out.PageSize);
    // Stays the bare number from the file: of this record load_text scales only ImageMaxSize.
    r.integer("Timeout", out.Timeout);
    r.text("PrefixUrl", out.PrefixUrl);
    r.text("RuntimeRootPath", out.RuntimeRootPath);
    r.text("ImageSavePath", out.ImageSavePath);
    r.integer("ImageMaxSize", out.ImageMaxSize);
    r.list("ImageAllowExts", out.ImageAllowExts);
    r.text("ExportSavePath", out.ExportSavePath);
    r.text("QrCodeSavePath", out.QrCodeSavePath);
    r.text("FontSavePath", out.FontSavePath);
    r.text("LogSavePath", out.LogSavePath);
    r.text("LogSaveName", out.LogSaveName);
    r.text("LogFileExt", out.LogFileExt);
    r.text("TimeFormat", out.TimeFormat);
}

void mapTo(const ini_file& file, std::string_view section, Server& out) {
    const section_reader r(file, section);
    r.text("RunMode", out.RunMode);
    r.integer("HttpPort", out.HttpPort);
    r.integer("ReadTimeout", out.ReadTimeout);
    r.integer("WriteTimeout", out.WriteTimeout);
}

void mapTo(const ini_file& file, std::string_view section, Database& out) {
    const section_reader r(file, section);
    r.text("Type", out.Type);
    r.text("User", out.User);
    r.text("Password", out.Password);
    r.text("Host", out.Host);
    r.text("Name_Sources", out.Name_Sources);
    r.text("Name_Manage", out.Name_Manage);
    r.text("Name_Coin", out.Name_Coin);
    r.text("TablePrefix", out.TablePrefix);
}

void mapTo(const ini_file& file, std::string_view section, Redis& out) {
    const section_reader r(file, section);
    r.text("Host", out.Host);
    r.text("Password", out.Password);
    r.integer("MaxIdle", out.MaxIdle);
    r.integer("MaxActive", out.MaxActive);
    r.integer("IdleTimeout", out.IdleTimeout);
}

void mapTo(const ini_file& file, std::string_view section, Oss& out) {
    const section_reader r(file, section);
    r.text("AccessKeyId", out.AccessKeyId);
    r.text("AccessKeySecret", out.AccessKeySecret);
    r.text("Endpoint", out.Endpoint);
    r.text("Bucket", out.Bucket);
}

load_result load_text(std::string_view ini_text) {
    auto parsed = parse_ini(ini_text);
    if (!parsed) return load_result(in_place_error, parsed.error());
    const ini_file& cfg = *parsed;

    // Starting from fresh records means that a key missing from this text ends up empty or zero,
    // not at the value of an earlier load.
    App app;
    Server server;
    Database database;
    Redis redis;
    Oss oss;
    mapTo(cfg, "app", app);
    mapTo(cfg, "server", server);
    mapTo(cfg, "database", database);
    mapTo(cfg, "redis", redis);
    mapTo(cfg, "oss", oss);

    // Large values saturate instead of wrapping round to a negative size or time-out.
    app.ImageMaxSize = mul_saturated(app.ImageMaxSize, mebibyte);
    // Scaling happens once, after mapping: 60 in the file becomes 60000000000. Up to 9223372036
    // seconds fit; larger values are held at the limit.
    server.ReadTimeout = mul_saturated(server.ReadTimeout, nanoseconds_per_second);
    server.WriteTimeout = mul_saturated(server.WriteTimeout, nanoseconds_per_second);
    redis.IdleTimeout = mul_saturated(redis.IdleTimeout, nanoseconds_per_second);

    // The globals change only from here on, after the last step that can return an error.
    AppSetting = std::move(app);
    ServerSetting = std::move(server);
    DatabaseSetting = std::move(database);
    RedisSetting = std::move(redis);
    OssSetting = std::move(oss);
    return {};
}

load_result load_file(const std::string& path) {
    auto text = read_whole(path);
    if (!text) return load_result(in_place_error, text.error());
    return load_text(*text);
}

void Setup() {
    const std::string path = "conf/app.ini";
    auto loaded = load_file(path);
    // fatal does not return, so when Setup returns the records have been filled.
    if (!loaded) stdlog::fatal("setting.Setup, fail to parse '" + path + "': " + loaded.error());
}

}  // namespace setting
