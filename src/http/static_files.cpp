#include "http/static_files.hpp"

#include "http/file_meta.hpp"
#include "http/file_payload.hpp"
#include "http/path.hpp"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace http {

namespace {

constexpr std::string_view index_page = "index.html";

/// realpath(3) as a string; nullopt when any component is missing or unreadable.
std::optional<std::string> real_path(const std::string& path) {
    if (path.empty()) return std::nullopt;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);  // NOLINT: realpath hands over one malloc'd block
    return out;
}

/// True when `path` is `root` itself or lies below it (both resolved).
bool is_within(std::string_view path, std::string_view root) {
    if (root == "/") return true;
    if (path.substr(0, root.size()) != root) return false;
    return path.size() == root.size() || path[root.size()] == '/';
}

/// The resolved root, or nullopt when it must serve nothing: missing, or the
/// working directory or one of its ancestors, which hold the configuration
/// file (an empty or "./" setting would otherwise publish it).
std::optional<std::string> servable_root(const std::string& root_dir) {
    auto root = real_path(root_dir);
    if (!root) return std::nullopt;
    auto cwd = real_path(".");
    if (cwd && is_within(*cwd, *root)) return std::nullopt;
    return root;
}

/// An open file or directory below the root.
struct opened {
    int fd = -1;
    struct stat st {};
};

/// Opens `rel` (a cleaned path from "/") below `root` (resolved). Symbolic
/// links are followed only while they stay below the root. Only regular files
/// and directories are opened: a FIFO or device would block or leak.
std::optional<opened> open_below(const std::string& root, std::string_view rel) {
    if (rel.find('\0') != std::string_view::npos) return std::nullopt;
    // Without its trailing slash, so that "file/" resolves (and is redirected).
    while (rel.size() > 1 && rel.back() == '/') rel.remove_suffix(1);
    auto real = real_path(root + std::string(rel));
    if (!real || !is_within(*real, root)) return std::nullopt;
    int fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    opened o;
    o.fd = fd;
    if (::fstat(fd, &o.st) != 0 || !(S_ISREG(o.st.st_mode) || S_ISDIR(o.st.st_mode))) {
        ::close(fd);
        return std::nullopt;
    }
    return o;
}

/// Closes a descriptor that has not been handed to a payload.
struct fd_guard {
    int fd;
    ~fd_guard() {
        if (fd >= 0) ::close(fd);
    }
    int release() noexcept { return std::exchange(fd, -1); }
};

void not_found(context& ctx) {
    ctx.reply(404, "", "");
}

/// 301 to a Location relative to the request path, so that it holds behind a
/// proxy that mounts the service under a prefix. Keeps the query.
void local_redirect(context& ctx, std::string location) {
    if (ctx.has_query()) {
        location.push_back('?');
        location += ctx.raw_query();
    }
    ctx.reply(301, "", "");
    ctx.response().set(bhttp::field::location, location);
}

/// The last segment of a path without a trailing slash ("/a/b/" gives "b").
std::string_view base_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// True when If-Modified-Since says the client's copy is current. Entity tags
/// are not issued, so a request with If-None-Match is never answered 304 here.
bool not_modified_since(const context& ctx, std::time_t mtime) {
    if (mtime <= 0 || !ctx.header("If-None-Match").empty()) return false;
    std::string_view ims = ctx.header("If-Modified-Since");
    if (ims.empty()) return false;
    auto since = parse_http_date(ims);
    return since && mtime <= *since;
}

void not_modified(context& ctx) {
    ctx.reply(304, "", "");
}

void set_last_modified(context& ctx, std::time_t mtime) {
    if (mtime > 0) ctx.response().set(bhttp::field::last_modified, http_date(mtime));
}

/// Whether the Range header applies: an If-Range date must equal the file's
/// modification time; an entity tag never matches since none are issued.
bool range_applies(const context& ctx, std::time_t mtime) {
    std::string_view if_range = ctx.header("If-Range");
    if (if_range.empty()) return true;
    auto date = parse_http_date(if_range);
    return date && mtime > 0 && *date == mtime;
}

std::string content_range(std::uint64_t start, std::uint64_t length, std::uint64_t size) {
    return "bytes " + std::to_string(start) + "-" + std::to_string(start + length - 1) + "/" +
           std::to_string(size);
}

std::string make_boundary() {
    static constexpr char hex[] = "0123456789abcdef";
    std::random_device rd;
    std::string out;
    for (int i = 0; i < 4; ++i) {
        auto v = rd();
        for (int j = 0; j < 8; ++j) {
            out.push_back(hex[v & 15]);
            v >>= 4;
        }
    }
    return out;
}

std::string content_type_of(std::string_view name, int fd) {
    if (auto by_ext = mime_by_extension(name); !by_ext.empty()) return std::string(by_ext);
    char head[512];
    ssize_t n = 0;
    do {
        n = ::pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) n = 0;
    return std::string(sniff_content_type(std::string_view(head, static_cast<std::size_t>(n))));
}

void serve_file(context& ctx, std::string_view name, opened const& file, fd_guard& guard) {
    std::time_t mtime = file.st.st_mtime;
    if (not_modified_since(ctx, mtime)) {
        set_last_modified(ctx, mtime);
        not_modified(ctx);
        return;
    }
    auto size = static_cast<std::uint64_t>(file.st.st_size);
    std::string type = content_type_of(name, file.fd);

    range_request ranges;
    if (std::string_view r = ctx.header("Range"); !r.empty() && range_applies(ctx, mtime)) {
        ranges = parse_range(r, size);
    }
    if (ranges.what == range_request::kind::partial) {
        // Ranges that add up to more than the file (overlaps, repeats) would
        // make the reply larger than the file itself: send the file instead.
        std::uint64_t total = 0;
        for (auto const& br : ranges.ranges) total += br.length;
        if (total > size) ranges = {};
    }

    auto& res = ctx.response();
    set_last_modified(ctx, mtime);
    if (ranges.what == range_request::kind::unsatisfiable) {
        ctx.reply(416, "", "");
        res.set(bhttp::field::content_range, "bytes */" + std::to_string(size));
        return;
    }
    res.set(bhttp::field::accept_ranges, "bytes");

    auto payload = std::make_shared<file_payload>(guard.release());
    if (ranges.what == range_request::kind::whole) {
        payload->parts.push_back({"", 0, size});
        res.set(bhttp::field::content_type, type);
        ctx.reply_file(200, std::move(payload));
        return;
    }
    if (ranges.ranges.size() == 1) {
        auto const& br = ranges.ranges.front();
        payload->parts.push_back({"", br.start, br.length});
        res.set(bhttp::field::content_type, type);
        res.set(bhttp::field::content_range, content_range(br.start, br.length, size));
        ctx.reply_file(206, std::move(payload));
        return;
    }
    std::string boundary = make_boundary();
    bool first = true;
    for (auto const& br : ranges.ranges) {
        std::string head = first ? "" : "\r\n";
        first = false;
        head += "--" + boundary + "\r\n";
        head += "Content-Range: " + content_range(br.start, br.length, size) + "\r\n";
        head += "Content-Type: " + type + "\r\n\r\n";
        payload->parts.push_back({std::move(head), br.start, br.length});
    }
    payload->tail = "\r\n--" + boundary + "--\r\n";
    res.set(bhttp::field::content_type, "multipart/byteranges; boundary=" + boundary);
    ctx.reply_file(206, std::move(payload));
}

std::optional<std::string> list_directory(int dir_fd) {
    int fd = ::dup(dir_fd);
    if (fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<dir_entry> entries;
    while (dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        bool is_dir = d->d_type == DT_DIR;
        if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
            struct stat st {};
            is_dir = ::fstatat(dir_fd, d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({std::string(name), is_dir});
    }
    ::closedir(dir);
    return directory_listing(std::move(entries));
}

void serve_directory(context& ctx, std::string const& root, std::string const& rel,
                     opened const& dir) {
    // An index page in the directory stands for it.
    if (auto index = open_below(root, rel + std::string(index_page))) {
        fd_guard guard{index->fd};
        if (S_ISREG(index->st.st_mode)) {
            serve_file(ctx, index_page, *index, guard);
            return;
        }
    }

    std::time_t mtime = dir.st.st_mtime;
    if (not_modified_since(ctx, mtime)) {
        set_last_modified(ctx, mtime);
        not_modified(ctx);
        return;
    }
    auto listing = list_directory(dir.fd);
    if (!listing) {
        not_found(ctx);
        return;
    }
    ctx.reply(200, "text/html; charset=utf-8", std::move(*listing));
    set_last_modified(ctx, mtime);
}

void serve(context& ctx, std::string const& root_dir, std::string const& param) {
    std::string rel = clean_path(ctx.param(param));

    // ".../index.html" names its directory; send the client there.
    if (rel.size() >= index_page.size() + 1 &&
        std::string_view(rel).substr(rel.size() - index_page.size() - 1) == "/index.html") {
        local_redirect(ctx, "./");
        return;
    }

    auto root = servable_root(root_dir);
    if (!root) return not_found(ctx);
    auto target = open_below(*root, rel);
    if (!target) return not_found(ctx);
    fd_guard guard{target->fd};

    bool slash = rel.back() == '/';
    if (S_ISDIR(target->st.st_mode)) {
        if (!slash) return local_redirect(ctx, "./" + escape_path(base_name(rel)) + "/");
        return serve_directory(ctx, *root, rel, *target);
    }
    if (slash) return local_redirect(ctx, "../" + escape_path(base_name(rel)));
    serve_file(ctx, base_name(rel), *target, guard);
}

}  // namespace

stage static_files(std::string root_dir, std::string param) {
    return [root_dir = std::move(root_dir), param = std::move(param)](context& ctx) {
        serve(ctx, root_dir, param);
    };
}

}  // namespace http
