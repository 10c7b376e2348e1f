/*
 * Wraps POSIX calls for opening files and creating directories, turning failures into texts such
 * as "open path: reason". `MustOpen` ties the steps together: it builds a path under the working
 * directory, checks access, creates missing directories and opens the file for appending. A
 * descriptor is owned by one `handle`, which closes it on destruction.
 */
#include "file/file.hpp"

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file {

namespace {

using boost::system::in_place_error;

// errno of a failed stat(2) of `path`, 0 when it succeeded.
int stat_errno(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return 0;
    return errno;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

handle& handle::operator=(handle&& other) noexcept {
    // Without this test, self-assignment would close the descriptor and then keep its stale
    // number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

handle::~handle() {
    if (fd_ >= 0) ::close(fd_);
}

int handle::release() noexcept {
    // The caller takes over closing the descriptor; -1 keeps the destructor from closing it too.
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::string reason(int err) {
    char buf[256];
    // The GNU strerror_r may return a static text instead of filling buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    // Copied before the case change, since `text` may point to static storage that must not be
    // written.
    std::string out(text);
    // The C library capitalises the first word; error texts here are lower case
    // so they read well inside a longer message.
    if (!out.empty()) out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
    return out;
}

std::string error_text(std::string_view op, std::string_view path, int err) {
    std::string out(op);
    out += ' ';
    out += path;
    out += ": ";
    out += reason(err);
    return out;
}

bool CheckNotExist(const std::string& path) {
    return stat_errno(path) == ENOENT;
}

bool CheckPermission(const std::string& path) {
    // Only a refused stat counts, such as a parent directory without search permission; an
    // existing directory that is not writable gives false.
    const int err = stat_errno(path);
    return err == EACCES || err == EPERM;
}

result_void MkDir(const std::string& path) {
    if (path.empty()) return result_void(in_place_error, error_text("mkdir", path, ENOENT));
    if (is_directory(path)) return {};
    // Walk the path from the top and create each missing component in turn, so
    // the error names the component that failed.
    std::size_t pos = 0;
    // The search starts one past the last slash, so a leading slash is no component of its own:
    // "/a/b" tries "/a", then "/a/b".
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        // A doubled or trailing slash yields a part ending in a slash, which names nothing new to
        // create.
        if (part.empty() || part.back() == '/') continue;
        if (::mkdir(part.c_str(), 0777) == 0) continue;
        const int err = errno;
        if (err == EEXIST) {
            if (is_directory(part)) continue;
            return result_void(in_place_error, error_text("mkdir", part, ENOTDIR));
        }
        return result_void(in_place_error, error_text("mkdir", part, err));
    }
    return {};
}

result_void IsNotExistMkDir(const std::string& path) {
    if (!CheckNotExist(path)) return {};
    return MkDir(path);
}

result_handle Open(const std::string& name, int flags, unsigned mode) {
    int fd = -1;
    // A signal can interrupt `open` before it completes, so EINTR means try again.
    do {
        fd = ::open(name.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return result_handle(in_place_error, error_text("open", name, errno));
    return handle(fd);
}

result_handle MustOpen(const std::string& fileName, const std::string& filePath) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
        return result_handle(in_place_error, "os.Getwd err: getwd: " + reason(errno));
    }
    const std::string src = std::string(cwd) + "/" + filePath;

    if (CheckPermission(src)) {
        return result_handle(in_place_error, "file.CheckPermission Permission denied src: " + src);
    }
    if (auto made = IsNotExistMkDir(src); !made) {
        return result_handle(in_place_error,
                             "file.IsNotExistMkDir src: " + src + ", err: " + made.error());
    }
    // The two are joined without a separator, so `filePath` has to end in a slash: "logs/" and
    // "a.log" under /srv give /srv/logs/a.log.
    auto opened = Open(src + fileName, O_APPEND | O_CREAT | O_RDWR, 0644);
    if (!opened) return result_handle(in_place_error, "Fail to OpenFile :" + opened.error());
    return opened;
}

}  // namespace file
