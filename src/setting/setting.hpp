#pragma once
// The five settings records, filled once from conf/app.ini at start-up and
// read-only afterwards (no lock needed).

#include "setting/ini.hpp"

#include <boost/system/result.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace setting {

struct App {
    std::string JwtSecret;
    std::int64_t PageSize = 0;
    std::int64_t Timeout = 0;
    std::string PrefixUrl;
    std::string RuntimeRootPath;
    std::string ImageSavePath;
    std::int64_t ImageMaxSize = 0;  ///< bytes (the file gives mebibytes)
    std::vector<std::string> ImageAllowExts;
    std::string ExportSavePath;
    std::string QrCodeSavePath;
    std::string FontSavePath;
    std::string LogSavePath;
    std::string LogSaveName;
    std::string LogFileExt;
    std::string TimeFormat;
};

struct Server {
    std::string RunMode;
    std::int64_t HttpPort = 0;
    std::int64_t ReadTimeout = 0;   ///< nanoseconds (the file gives seconds)
    std::int64_t WriteTimeout = 0;  ///< nanoseconds (the file gives seconds)
};

struct Database {
    std::string Type;
    std::string User;
    std::string Password;
    std::string Host;
    std::string Name_Sources;
    std::string Name_Manage;
    std::string Name_Coin;
    std::string TablePrefix;
};

struct Redis {
    std::string Host;
    std::string Password;
    std::int64_t MaxIdle = 0;
    std::int64_t MaxActive = 0;
    std::int64_t IdleTimeout = 0;  ///< nanoseconds (the file gives seconds)
};

struct Oss {
    std::string AccessKeyId;
    std::string AccessKeySecret;
    std::string Endpoint;
    std::string Bucket;
};

extern App AppSetting;
extern Server ServerSetting;
extern Database DatabaseSetting;
extern Redis RedisSetting;
extern Oss OssSetting;

/// Fills `out` from the section `section` of `file`: each key whose name equals
/// a field's name is converted to the field's type (text as written, an empty
/// value leaving the field as it was; integers and durations by parse_int, 0
/// when the value is no integer; text lists by parse_list). Keys that name no
/// field are ignored; a missing section leaves `out` as it was. Durations stay
/// the bare number of the file here; load_text converts the units.
void mapTo(const ini_file& file, std::string_view section, App& out);
void mapTo(const ini_file& file, std::string_view section, Server& out);
void mapTo(const ini_file& file, std::string_view section, Database& out);
void mapTo(const ini_file& file, std::string_view section, Redis& out);
void mapTo(const ini_file& file, std::string_view section, Oss& out);

/// Parses `ini_text`, fills fresh records from the sections "app", "server",
/// "database", "redis" and "oss", converts the units (ImageMaxSize from
/// mebibytes to bytes, the three durations from seconds to nanoseconds, each
/// held at the int64 limit when it does not fit) and only then replaces the
/// five records. On failure returns the reader's error text and leaves the
/// records unchanged. Read the error with `r.error()`.
boost::system::result<void, std::string> load_text(std::string_view ini_text);

/// Reads the file `path` and loads it as load_text does. A file that cannot be
/// read gives an error such as "open conf/app.ini: no such file or directory".
boost::system::result<void, std::string> load_file(const std::string& path);

/// Reads "conf/app.ini" below the working directory into the five records and
/// converts units. On failure writes "setting.Setup, fail to parse 'conf/app.ini': <error>"
/// to the standard log and ends the process with status 1.
void Setup();

}  // namespace setting
