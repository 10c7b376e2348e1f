/*
 * Checks the text of log lines, the log file that the settings describe, and the file helpers that
 * create directories and open files. Formatting is tested directly; the FileLog tests go through
 * the whole path: SetUp enters a new directory and fills setting::AppSetting, logging::Open makes
 * the file, logging::Info writes to it, and read_all with lines_of brings the text back. Working
 * directory and settings belong to the whole process, so these tests cannot run in parallel
 * threads, and a test that changes a setting does so before it opens the log.
 */
#include "logging/logging.hpp"

#include "file/file.hpp"
#include "setting/setting.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Takes calendar numbers and converts them to the offsets of std::tm: 2024 and 5 become 124 and 4.
// Weekday and day of the year stay 0, so the result suits layouts that use neither.
std::tm make_tm(int year, int month, int day, int hour, int min, int sec) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

struct layout_case {
    const char* name;
    std::string layout;
    std::string want;
};

// Lets gtest print a row by its name; without it the parameter would be dumped as raw bytes.
std::ostream& operator<<(std::ostream& os, const layout_case& c) { return os << c.name; }

class Layout : public ::testing::TestWithParam<layout_case> {};

TEST_P(Layout, FormatsReferenceDate) {
    // Month, day, hour, minute and second are five different one-digit numbers, so swapped fields
    // and missing zero padding both change the result.
    EXPECT_EQ(logging::format_layout(GetParam().layout, make_tm(2024, 5, 1, 9, 8, 7)),
              GetParam().want);
}

// A layout spells the wanted form with the reference date 2006-01-02 15:04:05, so 150405 means
// hour, minute, second. Text that is none of these tokens is copied, including near misses such as
// 03, 2007 and a lone 1.
INSTANTIATE_TEST_SUITE_P(
    Tokens, Layout,
    ::testing::Values(layout_case{"date_digits", "20060102", "20240501"},
                      layout_case{"date_hyphens", "2006-01-02", "2024-05-01"},
                      layout_case{"time", "150405", "090807"},
                      layout_case{"full", "2006/01/02 15:04:05", "2024/05/01 09:08:07"},
                      layout_case{"copied", "log_x", "log_x"},
                      layout_case{"non_tokens", "03 06 2007 1", "03 06 2007 1"},
                      layout_case{"empty", "", ""}),
    [](const ::testing::TestParamInfo<layout_case>& info) { return std::string(info.param.name); });

TEST(Levels, NamesByNumber) {
    // The numeric value of a level is its index in levelFlags, so reordering either one without
    // the other mislabels lines.
    EXPECT_EQ(logging::levelFlags[static_cast<int>(logging::Level::DEBUG)], "DEBUG");
    EXPECT_EQ(logging::levelFlags[static_cast<int>(logging::Level::INFO)], "INFO");
    EXPECT_EQ(logging::levelFlags[static_cast<int>(logging::Level::WARN)], "WARN");
    EXPECT_EQ(logging::levelFlags[static_cast<int>(logging::Level::ERROR)], "ERROR");
    EXPECT_EQ(logging::levelFlags[static_cast<int>(logging::Level::FATAL)], "FATAL");
}

TEST(Prefix, NamesBaseFileAndLine) {
    // The line number is read back from the same object, so this test survives edits above it. The
    // file name is spelt out, here and in info_line, and has to follow a renaming of the file.
    const auto here = std::source_location::current();
    EXPECT_EQ(logging::make_prefix(logging::Level::WARN, here),
              "[WARN][logging_test.cpp:" + std::to_string(here.line()) + "]");
    EXPECT_EQ(logging::make_prefix(logging::Level::INFO, std::source_location{}), "[INFO]");
}

TEST(Line, HasPrefixDateTimeAndList) {
    const auto t = std::chrono::system_clock::now();
    const std::string line = logging::format_line(logging::Level::INFO, std::source_location{}, t,
                                                  "Username.Required must not be empty");
    // The clock value is not known in advance, so its shape alone is matched. regex_match must
    // cover the whole text, which also proves that exactly one newline ends it.
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(\[INFO\]\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )"
                         R"(\[Username\.Required must not be empty\]\n)")))
        << line;
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a wrong line
// count in the caller.
std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Runs each test in a fresh working directory, since the log file is found
// below it.
class FileLog : public ::testing::Test {
protected:
    // Process id and test name keep directories apart when several test processes run at once;
    // leftovers of an earlier run are removed first. The settings are written again before each
    // test, so a change such as a different LogSavePath does not reach the next one.
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("korrin_log_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        dir_ = fs::current_path();  // as the process sees it, links resolved

        auto& app = setting::AppSetting;
        app.RuntimeRootPath = "runtime/";
        app.LogSavePath = "a/b/logs/";
        app.LogSaveName = "log";
        app.TimeFormat = "20060102";
        app.LogFileExt = "log";
    }

    // Leaves the directory before deleting it. Access is given back first, because a directory
    // with mode 0 can be neither listed nor emptied.
    void TearDown() override {
        fs::current_path(old_);
        fs::permissions(dir_, fs::perms::owner_all);
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec)) {
            // Runs before the iterator steps on, and stepping on is what opens the subdirectory,
            // so a locked one is readable by then.
            if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
        }
        fs::remove_all(dir_, ec);
    }

    // Joins directory and name with a slash, which fits a LogSavePath that ends in one; the test
    // without the final slash builds its path itself.
    fs::path log_file() const {
        return dir_ / logging::getLogFilePath() / logging::getLogFileName();
    }

    fs::path old_;
    // Expected error texts are built from this path, so it must be spelt the way the process sees
    // it.
    fs::path dir_;
};

// Group 1 is the caller's line number, group 2 the joined arguments. No newline is matched, since
// lines_of has already removed it.
const std::regex info_line(
    R"(\[INFO\]\[logging_test\.cpp:(\d+)\]\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[(.*)\])");

TEST_F(FileLog, NameAndPathComeFromSettings) {
    EXPECT_EQ(logging::getLogFilePath(), "runtime/a/b/logs/");
    const std::string name = logging::getLogFileName();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(log20\d{6}\.log)"))) << name;
}

TEST_F(FileLog, CreatesDirectoryAndWritesCallersPlace) {
    ASSERT_TRUE(logging::Open().has_value());
    EXPECT_TRUE(fs::is_directory(dir_ / "runtime/a/b/logs"));

    // The next two calls must stay directly below this line: the first is expected at line, the
    // second at line + 1, so even an inserted comment breaks the checks.
    const int line = __LINE__ + 1;
    logging::Info("Username.Required", "must not be empty");
    logging::Info("n", 5, true, 1.5, -3L);
    logging::Info(std::string("one"));
    logging::Info();

    const auto lines = lines_of(read_all(log_file()));
    // Four calls, four lines: the call without arguments also writes one, with nothing between its
    // brackets.
    ASSERT_EQ(lines.size(), 4u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, info_line)) << lines[0];
    EXPECT_EQ(m[1].str(), std::to_string(line));
    EXPECT_EQ(m[2].str(), "Username.Required must not be empty");
    ASSERT_TRUE(std::regex_match(lines[1], m, info_line)) << lines[1];
    EXPECT_EQ(m[1].str(), std::to_string(line + 1));
    EXPECT_EQ(m[2].str(), "n 5 true 1.5 -3");
    ASSERT_TRUE(std::regex_match(lines[2], m, info_line)) << lines[2];
    EXPECT_EQ(m[2].str(), "one");
    ASSERT_TRUE(std::regex_match(lines[3], m, info_line)) << lines[3];
    EXPECT_EQ(m[2].str(), "");
}

TEST_F(FileLog, SecondOpenAppends) {
    ASSERT_TRUE(logging::Open().has_value());
    logging::Info("first");
    ASSERT_TRUE(logging::Open().has_value());
    logging::Info("second");
    const auto lines = lines_of(read_all(log_file()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[first]"), std::string::npos);
    EXPECT_NE(lines[1].find("[second]"), std::string::npos);
}

// Path and name are joined as plain text: "runtime/" + "logs" + "log20240501.log" lands in
// runtime/logslog20240501.log, beside a directory that stays empty.
TEST_F(FileLog, PathWithoutFinalSlashRunsIntoFileName) {
    setting::AppSetting.LogSavePath = "logs";
    ASSERT_TRUE(logging::Open().has_value());
    logging::Info("x");
    EXPECT_TRUE(fs::is_directory(dir_ / "runtime/logs"));
    EXPECT_TRUE(fs::is_empty(dir_ / "runtime/logs"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / ("runtime/logs" + logging::getLogFileName())));
}

TEST_F(FileLog, ConcurrentLinesNeverMix) {
    ASSERT_TRUE(logging::Open().has_value());
    // Two threads with 400 long lines apiece give the writes ample chance to overlap; a torn line
    // would fail info_line or the comparison with the full 300 letters.
    constexpr int per_thread = 400;
    const std::string a(300, 'a');
    const std::string b(300, 'b');
    std::thread ta([&] {
        for (int i = 0; i < per_thread; ++i) logging::Info(a, i);
    });
    std::thread tb([&] {
        for (int i = 0; i < per_thread; ++i) logging::Info(b, i);
    });
    ta.join();
    tb.join();

    const auto lines = lines_of(read_all(log_file()));
    ASSERT_EQ(lines.size(), 2u * per_thread);
    int next_a = 0;
    int next_b = 0;
    std::smatch m;
    for (const std::string& line : lines) {
        ASSERT_TRUE(std::regex_match(line, m, info_line)) << line;
        const std::string msg = m[2].str();
        // Each thread's lines are whole and in its own order.
        if (msg.starts_with(a)) {
            EXPECT_EQ(msg, a + " " + std::to_string(next_a++));
        } else {
            EXPECT_EQ(msg, b + " " + std::to_string(next_b++));
        }
    }
    EXPECT_EQ(next_a, per_thread);
    EXPECT_EQ(next_b, per_thread);
}

TEST_F(FileLog, MustOpenRefusesDirectoryWithoutPermission) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root: permission checks always pass, so a mode-000 "
                        "directory cannot be refused";
    }
    // Mode 0 on the parent makes even looking up inner fail, so the refusal is about permission
    // and not about a missing path.
    fs::create_directory(dir_ / "locked");
    ::chmod((dir_ / "locked").c_str(), 0);
    const auto opened = file::MustOpen("x.log", "locked/inner/");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(),
              "file.CheckPermission Permission denied src: " + (dir_ / "locked/inner/").string());
}

TEST_F(FileLog, MustOpenReportsFailedDirectoryCreation) {
    // A link to nowhere: the path does not exist, and creating it cannot work.
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    const auto opened = file::MustOpen("x.log", "dangling/logs/");
    ASSERT_FALSE(opened.has_value());
    // The error names two paths: the whole directory asked for, and the component at which
    // creation stopped.
    EXPECT_EQ(opened.error(), "file.IsNotExistMkDir src: " + (dir_ / "dangling/logs/").string() +
                                  ", err: mkdir " + (dir_ / "dangling").string() +
                                  ": not a directory");
}

TEST_F(FileLog, MustOpenReportsFailedOpen) {
    // A directory takes the place of the log file, so the directory steps succeed and the open
    // itself fails.
    fs::create_directories(dir_ / "logs" / "x.log");
    const auto opened = file::MustOpen("x.log", "logs/");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(),
              "Fail to OpenFile :open " + (dir_ / "logs/x.log").string() + ": is a directory");
}

TEST_F(FileLog, SetupFailureEndsProcess) {
    fs::create_symlink(dir_ / "nowhere", dir_ / "runtime");
    // EXPECT_EXIT runs the call in a child process, so its exit does not end the test run, and
    // matches the pattern against what the child wrote to stderr.
    EXPECT_EXIT(logging::Setup(), ::testing::ExitedWithCode(1),
                R"(logging\.Setup err: file\.IsNotExistMkDir src: .*/runtime/a/b/logs/, err: )");
}

TEST(FileHelpers, ExistenceAndDirectories) {
    const fs::path base = fs::temp_directory_path() / ("korrin_file_" + std::to_string(::getpid()));
    fs::remove_all(base);
    EXPECT_TRUE(file::CheckNotExist(base.string()));
    // True would mean that access is denied, so a path that is merely missing gives false.
    EXPECT_FALSE(file::CheckPermission(base.string()));
    ASSERT_TRUE(file::MkDir((base / "x/y/z").string()).has_value());
    EXPECT_FALSE(file::CheckNotExist((base / "x/y/z").string()));
    EXPECT_TRUE(file::MkDir((base / "x/y").string()).has_value());  // existing: fine
    EXPECT_TRUE(file::IsNotExistMkDir((base / "x/y").string()).has_value());

    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // next call meets it.
    std::ofstream(base / "plain") << "x";
    const auto made = file::MkDir((base / "plain/sub").string());
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), "mkdir " + (base / "plain").string() + ": not a directory");

    // Created with 0777 before the file-creation mask.
    const mode_t old_mask = ::umask(022);
    ASSERT_TRUE(file::MkDir((base / "masked").string()).has_value());
    ::umask(old_mask);
    // 0777 without the bits of 022 is 0755. The mask is set by the test because the result would
    // otherwise depend on the environment, and put back because it applies to the whole process.
    EXPECT_EQ(fs::status(base / "masked").permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec);
    fs::remove_all(base);
}

TEST(FileHelpers, OpenNamesPathAndReason) {
    const auto opened = file::Open("/nonexistent_korrin_dir/y.log", O_RDONLY, 0);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "open /nonexistent_korrin_dir/y.log: no such file or directory");
}

}  // namespace
