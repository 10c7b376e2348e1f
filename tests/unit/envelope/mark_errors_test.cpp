/*
 * Checks the log lines that app::MarkErrors writes for failed form fields. The fixture moves the
 * process into a temporary directory, sets the log paths and opens the log; the tests then read
 * the whole file back. The working directory and the settings belong to the process, so tests of
 * this kind cannot run side by side in one process.
 */
#include "app/app.hpp"

#include "logging/logging.hpp"
#include "setting/setting.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Points the log file at a fresh directory below a temporary working directory.
class MarkErrors : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/korrin-markerrors-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Must come before Open, because the log paths set below are relative.
        fs::current_path(dir_);
        auto& s = setting::AppSetting;
        s.RuntimeRootPath = "runtime/";
        s.LogSavePath = "logs/";
        s.LogSaveName = "log";
        s.TimeFormat = "20060102";
        s.LogFileExt = "log";
        ASSERT_TRUE(logging::Open().has_value());
    }

    void TearDown() override {
        // Goes back first, so that the process does not stand in the directory being removed. The
        // error_code form keeps a failed removal from throwing.
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Reads while the log is still open, so a line counts only if it has reached the file by then.
    std::string log_text() const {
        std::ifstream in(dir_ / "runtime/logs" / logging::getLogFileName());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path old_cwd_;
    fs::path dir_;
};

TEST_F(MarkErrors, WritesOneInfoLinePerFailureInOrder) {
    app::MarkErrors({{"Username.Required", "must not be empty"},
                     {"Password.MaxSize", "at most 50 characters"}});
    const std::string text = log_text();
    // Source line and time may vary; group 1 holds the text between the last brackets.
    const std::regex line(
        R"(\[INFO\]\[app\.cpp:\d+\]\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[(.*)\]\n)");
    std::vector<std::string> messages;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it) {
        messages.push_back((*it)[1]);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Username.Required must not be empty",
                                                   "Password.MaxSize at most 50 characters"}))
        << text;
    // Counts line breaks in the raw text, since a line that does not fit the pattern would be
    // missing from messages unnoticed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST_F(MarkErrors, NoFailuresWriteNothing) {
    app::MarkErrors({});
    EXPECT_EQ(log_text(), "");
}

}  // namespace
