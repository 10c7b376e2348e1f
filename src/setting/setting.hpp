#pragma once
// The five settings records, filled once from conf/app.ini at start-up and
// read-only afterwards (no lock needed).

#include <cstdint>
#include <string>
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

/// Reads "conf/app.ini" below the working directory into the five records and
/// converts units. On failure writes "setting.Setup, fail to parse 'conf/app.ini': <error>"
/// to the standard log and ends the process with status 1.
void Setup();

}  // namespace setting
