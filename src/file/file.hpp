#pragma once
// File-system helpers of the file log: find or create a directory, open a
// file. Failures come back as values whose text reads like "open /x/y.log:
// permission denied".

#include <boost/system/result.hpp>

#include <string>
#include <string_view>
#include <system_error>

namespace file {

/// An open file descriptor, closed when the handle goes away.
class handle {
public:
    handle() noexcept = default;
    explicit handle(int fd) noexcept : fd_(fd) {}
    handle(handle&& other) noexcept : fd_(other.release()) {}
    handle& operator=(handle&& other) noexcept;
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    ~handle();

    /// The descriptor, or -1 when the handle holds none.
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    /// Gives up ownership without closing.
    int release() noexcept;

private:
    int fd_ = -1;
};

/// Results whose error is the failure's text. Read them with `*r` and
/// `r.error()`: `value()` cannot throw a text error and does not compile.
using result_void = boost::system::result<void, std::string>;
using result_handle = boost::system::result<handle, std::string>;

/// The reason of a system error as lower-case text, such as
/// "no such file or directory" or "permission denied".
std::string reason(int err);

/// "op path: reason", the text every failure of this module carries.
std::string error_text(std::string_view op, std::string_view path, int err);

/// True when looking up `path` fails because it does not exist.
bool CheckNotExist(const std::string& path);

/// True when looking up `path` fails for lack of permission.
bool CheckPermission(const std::string& path);

/// Creates the directory `path` with all missing parents, mode 0777 before
/// the process's file-creation mask. An existing directory is success; an
/// existing non-directory is "mkdir <path>: not a directory".
result_void MkDir(const std::string& path);

/// When `path` does not exist, creates it as MkDir does; returns that error.
result_void IsNotExistMkDir(const std::string& path);

/// Opens `name` with open(2) `flags` (close-on-exec added) and `mode`.
/// Failure text: "open <name>: <reason>".
result_handle Open(const std::string& name, int flags, unsigned mode);

/// Opens the log file `fileName` in the directory `filePath` below the working
/// directory for appending (created with mode 0644 when missing), creating the
/// directory with its parents first. The directory is the working directory,
/// "/" and filePath, and the file name follows it directly. Failure texts:
/// "file.CheckPermission Permission denied src: <dir>",
/// "file.IsNotExistMkDir src: <dir>, err: <error>",
/// "Fail to OpenFile :<error>", or "os.Getwd err: <error>".
result_handle MustOpen(const std::string& fileName, const std::string& filePath);

}  // namespace file
