/*
 * Follows configuration from text to the global records: first the number, list and multiplication
 * helpers, then load_text and mapTo, and last load_file and Setup, which read from disk. The
 * records such as ServerSetting outlive each test, so a test that checks them loads its own text
 * first. Two kinds of bad input are kept apart throughout: a malformed number gives zero and the
 * load still succeeds, while malformed INI text fails the load and leaves the records as they
 * were.
 */
#include "setting/setting.hpp"

#include "setting/convert.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();

struct int_case {
    const char* name;
    std::string text;
    // Empty when the text must be refused; zero is a valid result and cannot stand for failure.
    std::optional<std::int64_t> want;
};

std::ostream& operator<<(std::ostream& os, const int_case& c) { return os << c.name; }

class ParseInt : public ::testing::TestWithParam<int_case> {};

TEST_P(ParseInt, ReadsLiteral) {
    EXPECT_EQ(setting::parse_int(GetParam().text), GetParam().want);
}

// The prefix picks the base, and a bare leading zero means octal: "017" is 1*8 + 7 = 15, and "08"
// is refused because 8 is no octal digit. The row min has a magnitude one above i64_max, so
// reading the digits as a positive int64 and negating afterwards would overflow. Values out of
// range are refused here, whereas util::ParseInt clamps them.
INSTANTIATE_TEST_SUITE_P(
    Literals, ParseInt,
    ::testing::Values(int_case{"decimal", "8000", 8000}, int_case{"zero", "0", 0},
                      int_case{"plus", "+12", 12}, int_case{"minus", "-12", -12},
                      int_case{"hex", "0x1F", 31}, int_case{"hex_upper", "0XfF", 255},
                      int_case{"octal_prefix", "0o17", 15}, int_case{"octal_upper", "0O17", 15},
                      int_case{"octal_leading_zero", "017", 15},
                      int_case{"binary", "0b101", 5}, int_case{"negative_hex", "-0x10", -16},
                      int_case{"max", "9223372036854775807", i64_max},
                      int_case{"min", "-9223372036854775808", i64_min},
                      int_case{"over_max", "9223372036854775808", std::nullopt},
                      int_case{"under_min", "-9223372036854775809", std::nullopt},
                      int_case{"hex_over", "0x10000000000000000", std::nullopt},
                      int_case{"letters", "abc", std::nullopt},
                      int_case{"unit", "8000s", std::nullopt},
                      int_case{"bad_octal_digit", "08", std::nullopt},
                      int_case{"bad_binary_digit", "0b2", std::nullopt},
                      int_case{"prefix_only", "0x", std::nullopt},
                      int_case{"sign_only", "-", std::nullopt},
                      int_case{"underscore", "1_000", std::nullopt},
                      int_case{"empty", "", std::nullopt},
                      int_case{"inner_blank", "1 2", std::nullopt}),
    [](const ::testing::TestParamInfo<int_case>& info) { return std::string(info.param.name); });

TEST(ParseList, SplitsAndTrims) {
    using list = std::vector<std::string>;
    // The extra parentheses are needed because the preprocessor would take the commas inside the
    // braces as separators of macro arguments.
    EXPECT_EQ(setting::parse_list(".jpg, .jpeg ,.png"), (list{".jpg", ".jpeg", ".png"}));
    // Empty text gives no elements, not one empty element; an empty item between two commas is
    // kept, as the last check shows.
    EXPECT_EQ(setting::parse_list(""), list{});
    EXPECT_EQ(setting::parse_list("one"), list{"one"});
    EXPECT_EQ(setting::parse_list("a,,b"), (list{"a", "", "b"}));
}

TEST(MulSaturated, HoldsAtTheLimits) {
    EXPECT_EQ(setting::mul_saturated(60, 1'000'000'000), 60'000'000'000);
    EXPECT_EQ(setting::mul_saturated(-2, 1'000'000'000), -2'000'000'000);
    // About 4.6e18 times 1e9 is far beyond 64 bits. Signed overflow is undefined in C++, so the
    // limit must be found without relying on a wrapped product.
    EXPECT_EQ(setting::mul_saturated(i64_max / 2, 1'000'000'000), i64_max);
    EXPECT_EQ(setting::mul_saturated(i64_min / 2, 1'000'000'000), i64_min);
}

// Mixes the forms a value may take: backquoted, double-quoted, hexadecimal and a list with uneven
// blanks. It also holds an unknown key and a wrongly cased one, and leaves out Timeout,
// ExportSavePath, the redis password and the whole oss section, so that the test below can check
// the defaults. A change here must be matched there.
constexpr const char* full_file = R"(; every section
[app]
PageSize = 10
JwtSecret = `23347$040412`
PrefixUrl = http://127.0.0.1:8000
RuntimeRootPath = runtime/
ImageSavePath = upload/images/
ImageMaxSize = 5
ImageAllowExts = .jpg, .jpeg ,.png
LogSavePath = logs/
LogSaveName = log
LogFileExt = log
TimeFormat = 20060102
Unknown = ignored

[server]
RunMode = release
HttpPort = 8000
ReadTimeout = 60
WriteTimeout = 30

[database]
Type = mysql
User = korrin
Password = "pa ss"
Host = 127.0.0.1:3306
name_sources = lower case is another key
Name_Manage = korrin_admin

[redis]
Host = 127.0.0.1:6379
MaxIdle = 30
MaxActive = 0x1e
IdleTimeout = 200
)";

TEST(LoadText, FillsEveryRecordAndConvertsUnits) {
    const auto loaded = setting::load_text(full_file);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();

    const auto& app = setting::AppSetting;
    EXPECT_EQ(app.PageSize, 10);
    EXPECT_EQ(app.JwtSecret, "23347$040412");
    EXPECT_EQ(app.PrefixUrl, "http://127.0.0.1:8000");
    EXPECT_EQ(app.RuntimeRootPath, "runtime/");
    // The file gives megabytes and the record holds bytes: 5 * 1024 * 1024 = 5'242'880.
    EXPECT_EQ(app.ImageMaxSize, 5'242'880);
    EXPECT_EQ(app.ImageAllowExts, (std::vector<std::string>{".jpg", ".jpeg", ".png"}));
    EXPECT_EQ(app.LogSavePath, "logs/");
    EXPECT_EQ(app.TimeFormat, "20060102");
    EXPECT_EQ(app.Timeout, 0);
    EXPECT_EQ(app.ExportSavePath, "");

    const auto& server = setting::ServerSetting;
    EXPECT_EQ(server.RunMode, "release");
    EXPECT_EQ(server.HttpPort, 8000);
    // Seconds in the file become nanoseconds in the record: 60 * 1'000'000'000. The redis
    // IdleTimeout is converted in the same way.
    EXPECT_EQ(server.ReadTimeout, 60'000'000'000);
    EXPECT_EQ(server.WriteTimeout, 30'000'000'000);

    const auto& db = setting::DatabaseSetting;
    EXPECT_EQ(db.Type, "mysql");
    EXPECT_EQ(db.Password, "pa ss");
    EXPECT_EQ(db.Host, "127.0.0.1:3306");
    EXPECT_EQ(db.Name_Sources, "");  // only the exact name fills the field
    EXPECT_EQ(db.Name_Manage, "korrin_admin");

    const auto& redis = setting::RedisSetting;
    EXPECT_EQ(redis.Host, "127.0.0.1:6379");
    EXPECT_EQ(redis.Password, "");
    EXPECT_EQ(redis.MaxIdle, 30);
    // Written as 0x1e in the file, 1*16 + 14 = 30, so record fields accept the prefixes that
    // parse_int knows.
    EXPECT_EQ(redis.MaxActive, 30);
    EXPECT_EQ(redis.IdleTimeout, 200'000'000'000);

    // No oss section at all: accepted, fields stay empty.
    EXPECT_EQ(setting::OssSetting.AccessKeyId, "");
    EXPECT_EQ(setting::OssSetting.Bucket, "");
}

// The load reports success for all of these values, so a caller cannot learn from the result that
// a number was unreadable.
TEST(LoadText, BadNumbersGiveZeroAndHugeOnesSaturate) {
    const auto loaded = setting::load_text(
        "[app]\nImageMaxSize = 0x7fffffffffffffff\n"
        "[server]\nHttpPort = abc\nReadTimeout = 60s\nWriteTimeout = -9223372036854775808\n"
        "[redis]\nIdleTimeout = 0\n");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // The value itself fits in 64 bits; it is the conversion to bytes that goes over and stops at
    // the limit.
    EXPECT_EQ(setting::AppSetting.ImageMaxSize, i64_max);
    EXPECT_EQ(setting::ServerSetting.HttpPort, 0);
    // A unit suffix makes the whole number unreadable: "60s" gives 0, not 60 seconds.
    EXPECT_EQ(setting::ServerSetting.ReadTimeout, 0);
    EXPECT_EQ(setting::ServerSetting.WriteTimeout, i64_min);
    EXPECT_EQ(setting::RedisSetting.IdleTimeout, 0);
}

TEST(LoadText, LoadReplacesEarlierValuesAndFailureKeepsThem) {
    ASSERT_TRUE(setting::load_text("[server]\nHttpPort = 8000\nRunMode = test\n").has_value());
    ASSERT_TRUE(setting::load_text("[server]\nHttpPort = 9000\n").has_value());
    EXPECT_EQ(setting::ServerSetting.HttpPort, 9000);
    EXPECT_EQ(setting::ServerSetting.RunMode, "");  // a key left out is the zero value again

    // The valid HttpPort = 1 comes before the broken header. Filling records while reading would
    // leave port 1 behind, so the whole text has to parse before a record changes.
    const auto bad = setting::load_text("[server]\nHttpPort = 1\n[broken\n");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "line 3: unclosed section header");
    EXPECT_EQ(setting::ServerSetting.HttpPort, 9000);
}

TEST(LoadText, DefaultSectionIsNotRead) {
    // RunMode makes the server section present, so the port stays 0 because the key above the
    // header is not used for it, not because the section is missing.
    ASSERT_TRUE(setting::load_text("HttpPort = 8000\n[server]\nRunMode = debug\n").has_value());
    EXPECT_EQ(setting::ServerSetting.HttpPort, 0);
}

TEST(MapTo, MissingSectionLeavesRecord) {
    const auto parsed = setting::parse_ini("[app]\nPageSize = 3\n");
    ASSERT_TRUE(parsed.has_value());
    setting::Server server;
    server.HttpPort = 7;
    // With no such section mapTo leaves the record alone and 7 survives. A caller that wants zero
    // values must therefore pass a fresh record.
    setting::mapTo(*parsed, "server", server);
    EXPECT_EQ(server.HttpPort, 7);
    setting::App app;
    setting::mapTo(*parsed, "app", app);
    EXPECT_EQ(app.PageSize, 3);
}

TEST(LoadFile, MissingFileNamesPathAndReason) {
    const auto loaded = setting::load_file("no/such/dir/app.ini");
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "open no/such/dir/app.ini: no such file or directory");
}

// Setup reads conf/app.ini below the working directory and ends the process
// with the standard-log line when the file is missing.
TEST(SetupDeathTest, MissingFileEndsProcess) {
    // The process id keeps test runs that go on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("korrin_setting_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The statement runs in a child process, so its chdir does not move the other tests. Exit code
    // 3 marks a failed chdir and 0 a Setup that returned; both differ from the expected 1 and fail
    // the test. The pattern is matched against the child's standard error.
    EXPECT_EXIT(
        {
            if (::chdir(dir.c_str()) != 0) std::exit(3);
            setting::Setup();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} setting\.Setup, fail to parse )"
        R"('conf/app\.ini': open conf/app\.ini: no such file or directory)");
    std::filesystem::remove_all(dir);
}

TEST(Setup, ReadsConfAppIniFromWorkingDirectory) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("korrin_setting_ok_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "conf");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Setup opens it.
    std::ofstream(dir / "conf" / "app.ini") << "[server]\nHttpPort = 8123\n";
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // If the load failed here, Setup would end the whole test program instead of failing this one
    // test.
    setting::Setup();
    // The working directory belongs to the whole process, so it is put back before the directory
    // is deleted and before the check.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(setting::ServerSetting.HttpPort, 8123);
}

}  // namespace
