/*
 * Serves a temporary directory tree through a router and checks the replies of the static file
 * stage: content types, ranges, conditional requests, redirects, listings and refusals. The
 * fixture builds the tree with fixed file times and mounts it for GET and HEAD; get() builds a
 * context, serves it and returns it for inspection. File contents come back as an attached payload
 * and not in the string body, so tests compare the bytes through wire_body. The derived suites
 * inherit the fixture, so each case gets its own tree, which is deleted afterwards.
 */
#include "http/static_files.hpp"

#include "fixture.hpp"
#include "http/file_meta.hpp"
#include "http/mode.hpp"
#include "http/router.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using http::bhttp::field;
using http_test::has_header;
using http_test::header_of;
using http_test::wire_body;

// Given to every file written by write_file, so Last-Modified and the conditional requests can be
// compared with literal dates. HTTP dates have whole seconds, so the microseconds are set to zero.
constexpr std::time_t kMtime = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT
// The 8 signature bytes let the type be sniffed as PNG, and 20 characters follow, so the file has
// 28 bytes. Offset 8 is '0' and offset 27 is 'j'; the range tests depend on these positions.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "0123456789abcdefghij";

// The temporary stream closes at the end of its statement, before the time is set. Were it still
// open, a later flush could replace the fixed time with the current one.
void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
    struct timeval times[2] = {{kMtime, 0}, {kMtime, 0}};
    ::utimes(p.c_str(), times);
}

/// A served tree below a temporary directory, next to a secret outside it:
///   secret.txt                       (outside)
///   images/a.png, notes.txt, noext (PNG bytes), empty
///   images/site/index.html           (a directory with an index page)
///   images/list/{b.txt, a/, "x y.png"} (a directory without one)
///   images/inside.png -> a.png, images/list-link -> list (links staying inside)
///   images/escape.txt -> ../secret.txt, images/out -> .. (links leaving)
///   images/pipe                      (a FIFO)
class StaticFiles : public ::testing::Test {
protected:
    void SetUp() override {
        http::set_mode(http::mode::release);
        char tmpl[] = "/tmp/korrin-static-XXXXXX";
        // mkdtemp overwrites the X characters in the array, so base may be read from it only after
        // this call. Each test thus gets a directory of its own and parallel runs do not collide.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        base = tmpl;
        images = base / "images";
        fs::create_directories(images / "site");
        fs::create_directories(images / "list" / "a");
        write_file(base / "secret.txt", "top secret");
        write_file(images / "a.png", kPng);
        write_file(images / "notes.txt", "hello notes");
        write_file(images / "noext", kPng);
        write_file(images / "empty", "");
        write_file(images / "site" / "index.html", "<html>site</html>");
        write_file(images / "list" / "b.txt", "b");
        write_file(images / "list" / "x y.png", "xy");
        // Relative link targets resolve from the directory that holds the link, so "../secret.txt"
        // below means the file next to images, outside the served root.
        fs::create_symlink("a.png", images / "inside.png");
        fs::create_directory_symlink("list", images / "list-link");
        fs::create_symlink("../secret.txt", images / "escape.txt");
        fs::create_directory_symlink("..", images / "out");
        // A FIFO without a writer blocks a plain open for reading, so the stage has to turn it
        // away without waiting.
        ASSERT_EQ(::mkfifo((images / "pipe").c_str(), 0644), 0);

        // The root is given as the image directory setting gives it: with a slash.
        router.handle("GET", "/upload/images/*filepath", "files",
                      {http::static_files(images.string() + "/")});
        // HEAD is registered separately because the router matches by method.
        router.handle("HEAD", "/upload/images/*filepath", "files",
                      {http::static_files(images.string() + "/")});
    }

    // remove_all deletes symbolic links without following them, so the link to ".." does not lead
    // it out of or around the tree.
    void TearDown() override { fs::remove_all(base); }

    http::context get(std::string_view target, http_test::header_list const& headers = {},
                      std::string_view method = "GET") {
        auto ctx = http_test::make_ctx(method, target, headers);
        router.serve(ctx);
        return ctx;
    }

    fs::path base;
    fs::path images;
    http::router router;
};

// The payload size must equal the file size, 28 bytes, and Accept-Ranges must be present even
// though the request asked for no range.
TEST_F(StaticFiles, ServesFileWithTypeLengthAndDate) {
    auto ctx = get("/upload/images/a.png");
    EXPECT_EQ(ctx.status(), 200u);
    ASSERT_TRUE(ctx.file());
    EXPECT_EQ(wire_body(ctx), kPng);
    EXPECT_EQ(ctx.file()->size(), kPng.size());
    EXPECT_EQ(header_of(ctx, field::content_type), "image/png");
    EXPECT_EQ(header_of(ctx, field::accept_ranges), "bytes");
    EXPECT_EQ(header_of(ctx, field::last_modified), "Tue, 14 Nov 2023 22:13:20 GMT");
}

// HEAD still attaches the file, so the size is known; leaving the bytes off the wire is not this
// stage's task.
TEST_F(StaticFiles, HeadGivesTheSameHeadersAndPayload) {
    auto get_ctx = get("/upload/images/notes.txt");
    auto head_ctx = get("/upload/images/notes.txt", {}, "HEAD");
    EXPECT_EQ(head_ctx.status(), 200u);
    ASSERT_TRUE(head_ctx.file());
    EXPECT_EQ(head_ctx.file()->size(), get_ctx.file()->size());
    EXPECT_EQ(header_of(head_ctx, field::content_type), "text/plain; charset=utf-8");
    EXPECT_EQ(header_of(head_ctx, field::last_modified), header_of(get_ctx, field::last_modified));
}

struct type_case {
    const char* target;
    const char* type;
};

class ContentTypes : public StaticFiles, public ::testing::WithParamInterface<type_case> {};

// A known extension decides the type; without one, the first bytes of the file do.
TEST_P(ContentTypes, FromExtensionElseSniffed) {
    auto ctx = get(GetParam().target);
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(header_of(ctx, field::content_type), GetParam().type);
}

// "noext" is recognised by its PNG signature, and an empty file, with nothing to sniff, counts as
// text. "x%20y.png" must be decoded to find the file "x y.png".
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTypes,
    ::testing::Values(type_case{"/upload/images/noext", "image/png"},
                      type_case{"/upload/images/empty", "text/plain; charset=utf-8"},
                      // The name asked for decides, not the link target.
                      type_case{"/upload/images/inside.png", "image/png"},
                      type_case{"/upload/images/list/x%20y.png", "image/png"}));

// An empty file still has a payload attached, of size zero, so it can be told apart from a
// refusal, which has none.
TEST_F(StaticFiles, EmptyFileHasAnEmptyBody) {
    auto ctx = get("/upload/images/empty");
    ASSERT_TRUE(ctx.file());
    EXPECT_EQ(ctx.file()->size(), 0u);
}

class Refused : public StaticFiles, public ::testing::WithParamInterface<const char*> {};

// The empty body shows that the stage itself refused: the router's own 404 carries the text "404
// page not found". No content type may be left over from a file that was looked at and then
// rejected.
TEST_P(Refused, Answers404WithEmptyBody) {
    auto ctx = get(GetParam());
    EXPECT_EQ(ctx.status(), 404u);
    EXPECT_EQ(ctx.response().body(), "");
    EXPECT_FALSE(ctx.file());
    EXPECT_FALSE(has_header(ctx, field::content_type));
}

// The cases cover missing names, a path that goes on below a regular file, links that resolve
// outside the root, both to a file and through a directory, and a FIFO. "%00" decodes to a NUL
// byte, where a C string would end, so the name must not be shortened to "a.png".
INSTANTIATE_TEST_SUITE_P(Cases, Refused,
                         ::testing::Values("/upload/images/missing.png", "/upload/images/a.png/x",
                                           "/upload/images/escape.txt",  // link leaving the root
                                           "/upload/images/out/secret.txt", "/upload/images/out/",
                                           "/upload/images/pipe",  // would block on open
                                           "/upload/images/a.png%00.txt", "/upload/images/nodir/"));

// These paths may miss the file route altogether and get the router's text body, so the test looks
// for the file's content in the reply instead of asking for an empty body.
TEST_F(StaticFiles, DotDotCannotClimbOutOfTheRoute) {
    for (auto target :
         {"/upload/images/../../secret.txt", "/upload/images/%2e%2e/%2e%2e/secret.txt",
          "/upload/images/..%2f..%2fsecret.txt"}) {
        auto ctx = get(target);
        EXPECT_EQ(ctx.status(), 404u) << target;
        EXPECT_EQ(wire_body(ctx).find("secret"), std::string::npos) << target;
    }
}

// Links are judged by where they end, not refused outright: one names a file directly, the other
// is a directory on the way to a file.
TEST_F(StaticFiles, LinksStayingInsideAreFollowed) {
    EXPECT_EQ(wire_body(get("/upload/images/inside.png")), kPng);
    auto ctx = get("/upload/images/list-link/b.txt");
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(wire_body(ctx), "b");
}

// Root bypasses permission bits, so the test would fail there and is skipped. Removing the file
// later needs write permission on its directory only, so the cleanup still works.
TEST_F(StaticFiles, UnreadableFileIs404) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    fs::permissions(images / "notes.txt", fs::perms::none);
    EXPECT_EQ(get("/upload/images/notes.txt").status(), 404u);
}

// ---- ranges ----------------------------------------------------------------------

TEST_F(StaticFiles, SingleRange) {
    // Both ends of a range are inclusive: 8-11 is four bytes, the first four after the signature.
    auto ctx = get("/upload/images/a.png", {{"Range", "bytes=8-11"}});
    EXPECT_EQ(ctx.status(), 206u);
    EXPECT_EQ(wire_body(ctx), "0123");
    EXPECT_EQ(header_of(ctx, field::content_range), "bytes 8-11/28");
    EXPECT_EQ(header_of(ctx, field::content_type), "image/png");
}

TEST_F(StaticFiles, SuffixRange) {
    // A suffix range counts from the end: the last 3 of 28 bytes start at 28 - 3 = 25, so the
    // reply names bytes 25-27.
    auto ctx = get("/upload/images/a.png", {{"Range", "bytes=-3"}});
    EXPECT_EQ(ctx.status(), 206u);
    EXPECT_EQ(wire_body(ctx), "hij");
    EXPECT_EQ(header_of(ctx, field::content_range), "bytes 25-27/28");
}

// The boundary is not known in advance, so it is read from the Content-Type header and used to
// build the expected body. "-2" resolves to 26-27. Each part repeats the file's own type, because
// the outer header now holds the multipart type.
TEST_F(StaticFiles, SeveralRangesAreMultipart) {
    auto ctx = get("/upload/images/a.png", {{"Range", "bytes=8-9,-2"}});
    EXPECT_EQ(ctx.status(), 206u);
    std::string type = header_of(ctx, field::content_type);
    const std::string prefix = "multipart/byteranges; boundary=";
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    std::string b = type.substr(prefix.size());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(wire_body(ctx),
              "--" + b +
                  "\r\nContent-Range: bytes 8-9/28\r\nContent-Type: image/png\r\n\r\n"
                  "01\r\n--" +
                  b +
                  "\r\nContent-Range: bytes 26-27/28\r\nContent-Type: "
                  "image/png\r\n\r\nij\r\n--" +
                  b + "--\r\n");
    // The size has to count the part headers and the closing boundary too, not just the four file
    // bytes, or it would disagree with what is sent.
    EXPECT_EQ(ctx.file()->size(), wire_body(ctx).size());
}

TEST_F(StaticFiles, UnsatisfiableRangeIs416) {
    auto ctx = get("/upload/images/a.png", {{"Range", "bytes=100-"}});
    EXPECT_EQ(ctx.status(), 416u);
    EXPECT_EQ(header_of(ctx, field::content_range), "bytes */28");
    EXPECT_FALSE(ctx.file());
}

// The range ends before it starts, which makes the header invalid and not unsatisfiable: it is
// ignored, with 200 and not 416.
TEST_F(StaticFiles, MalformedRangeSendsTheWholeFile) {
    auto ctx = get("/upload/images/a.png", {{"Range", "bytes=9-2"}});
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(wire_body(ctx), kPng);
}

// Each range covers all 28 bytes, so three of them add up to 84, more than the file itself.
TEST_F(StaticFiles, RangesLargerThanTheFileSendItWhole) {
    // Repeated ranges would multiply the reply; the file is sent once instead.
    auto ctx = get("/upload/images/a.png", {{"Range", "bytes=0-,0-,0-"}});
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(wire_body(ctx), kPng);
}

struct if_range_case {
    const char* name;
    const char* if_range;
    unsigned status;
};

class IfRange : public StaticFiles, public ::testing::WithParamInterface<if_range_case> {};

// The range is honoured only if the date equals the file's time; otherwise the client's part
// belongs to another version, and it gets the whole file with 200.
TEST_P(IfRange, RangeOnlyWhenTheDateMatches) {
    auto ctx =
        get("/upload/images/a.png", {{"Range", "bytes=0-1"}, {"If-Range", GetParam().if_range}});
    EXPECT_EQ(ctx.status(), GetParam().status);
}

// One second off in either direction is enough for 200, so this is equality and not the "not newer
// than" test of If-Modified-Since. An entity tag in place of a date does not match either.
INSTANTIATE_TEST_SUITE_P(
    Cases, IfRange,
    ::testing::Values(if_range_case{"same_date", "Tue, 14 Nov 2023 22:13:20 GMT", 206},
                      if_range_case{"older_date", "Tue, 14 Nov 2023 22:13:19 GMT", 200},
                      if_range_case{"newer_date", "Tue, 14 Nov 2023 22:13:21 GMT", 200},
                      if_range_case{"entity_tag", "\"abc\"", 200}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- If-Modified-Since ------------------------------------------------------------

struct ims_case {
    const char* name;
    const char* since;
    unsigned status;
};

class IfModifiedSince : public StaticFiles, public ::testing::WithParamInterface<ims_case> {};

// A 304 has neither payload nor content type, but keeps Last-Modified so the client can go on
// validating its copy.
TEST_P(IfModifiedSince, AnswersNotModifiedForCurrentCopies) {
    auto ctx = get("/upload/images/a.png", {{"If-Modified-Since", GetParam().since}});
    EXPECT_EQ(ctx.status(), GetParam().status);
    if (GetParam().status == 304) {
        EXPECT_FALSE(ctx.file());
        EXPECT_EQ(ctx.response().body(), "");
        EXPECT_FALSE(has_header(ctx, field::content_type));
        EXPECT_EQ(header_of(ctx, field::last_modified), "Tue, 14 Nov 2023 22:13:20 GMT");
    }
}

// A date equal to or later than the file's time gives 304. One that cannot be parsed is ignored,
// as if the header were absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, IfModifiedSince,
    ::testing::Values(ims_case{"same_time", "Tue, 14 Nov 2023 22:13:20 GMT", 304},
                      ims_case{"later", "Wed, 15 Nov 2023 00:00:00 GMT", 304},
                      ims_case{"earlier", "Tue, 14 Nov 2023 22:13:19 GMT", 200},
                      ims_case{"not_a_date", "yesterday", 200}),
    [](const auto& info) { return std::string(info.param.name); });

// The same later date alone gives 304 in the table above. The presence of If-None-Match switches
// the date check off, and the tag "x" does not match, so the file is sent.
TEST_F(StaticFiles, IfNoneMatchOverridesIfModifiedSince) {
    auto ctx = get("/upload/images/a.png", {{"If-Modified-Since", "Wed, 15 Nov 2023 00:00:00 GMT"},
                                            {"If-None-Match", "\"x\""}});
    EXPECT_EQ(ctx.status(), 200u);
}

// ---- directories and redirects ---------------------------------------------------

struct redirect_case {
    const char* target;
    const char* location;
};

class Redirects : public StaticFiles, public ::testing::WithParamInterface<redirect_case> {};

// The location is relative, so it holds whatever path prefix a client uses to reach the route.
TEST_P(Redirects, Answer301) {
    auto ctx = get(GetParam().target);
    EXPECT_EQ(ctx.status(), 301u);
    EXPECT_EQ(header_of(ctx, field::location), GetParam().location);
    EXPECT_FALSE(ctx.file());
}

// A directory gains its slash and a file loses it: "./list/" seen from "/upload/images/list" is
// that path with a slash, and "../a.png" seen from "/upload/images/a.png/" is the file. A path
// ending in "/index.html" goes to its directory, even in the root, where no such file exists. The
// query is carried over unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, Redirects,
                         ::testing::Values(redirect_case{"/upload/images/list", "./list/"},
                                           redirect_case{"/upload/images/list?sort=name&x=%20",
                                                         "./list/?sort=name&x=%20"},
                                           redirect_case{"/upload/images/list/a", "./a/"},
                                           redirect_case{"/upload/images/site/index.html", "./"},
                                           redirect_case{"/upload/images/site/index.html?v=2",
                                                         "./?v=2"},
                                           redirect_case{"/upload/images/index.html", "./"},
                                           redirect_case{"/upload/images/a.png/", "../a.png"}));

// The type comes from the index page, since the directory name has no extension to go by.
TEST_F(StaticFiles, DirectoryWithIndexServesIt) {
    auto ctx = get("/upload/images/site/");
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(wire_body(ctx), "<html>site</html>");
    EXPECT_EQ(header_of(ctx, field::content_type), "text/html; charset=utf-8");
}

// Directory iteration has no defined order, so the exact comparison holds only because the listing
// is sorted. Directories get a trailing slash, and a space is escaped in the link but not in the
// visible text.
TEST_F(StaticFiles, DirectoryWithoutIndexIsListed) {
    auto ctx = get("/upload/images/list/");
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(header_of(ctx, field::content_type), "text/html; charset=utf-8");
    EXPECT_EQ(wire_body(ctx),
              "<pre>\n<a href=\"a/\">a/</a>\n<a href=\"b.txt\">b.txt</a>\n"
              "<a href=\"x%20y.png\">x y.png</a>\n</pre>\n");
}

// The root is matched by fragments, as it holds many entries. "list-link/" has a slash because a
// link is shown as what it points to.
TEST_F(StaticFiles, RootIsListed) {
    auto ctx = get("/upload/images/");
    EXPECT_EQ(ctx.status(), 200u);
    std::string html = wire_body(ctx);
    EXPECT_NE(html.find("<a href=\"a.png\">a.png</a>"), std::string::npos) << html;
    EXPECT_NE(html.find("<a href=\"list-link/\">list-link/</a>"), std::string::npos) << html;
    EXPECT_NE(html.find("<a href=\"site/\">site/</a>"), std::string::npos) << html;
}

TEST_F(StaticFiles, ListingHonoursIfModifiedSince) {
    // write_file dates only files, and creating entries changes the time of their directory. The
    // directory's own time therefore has to be set here, after the tree is complete.
    struct timeval times[2] = {{kMtime, 0}, {kMtime, 0}};
    ::utimes((images / "list").c_str(), times);
    auto ctx =
        get("/upload/images/list/", {{"If-Modified-Since", "Tue, 14 Nov 2023 22:13:20 GMT"}});
    EXPECT_EQ(ctx.status(), 304u);
}

// ---- roots that must serve nothing -------------------------------------------------

class UnservableRoot : public StaticFiles, public ::testing::WithParamInterface<const char*> {};

// Uses a router of its own with the root under test; the inherited fixture supplies the mode and
// the cleanup.
TEST_P(UnservableRoot, ServesNothing) {
    http::router r;
    r.handle("GET", "/f/*filepath", "files", {http::static_files(GetParam())});
    std::string cwd = fs::current_path().string();
    // Whatever the working directory holds, nothing below it is served.
    std::error_code ec;
    // With an error code, a directory that cannot be opened gives an empty loop instead of an
    // exception. One entry is enough as a probe, hence the break.
    for (auto const& entry : fs::directory_iterator(cwd, ec)) {
        auto ctx = http_test::make_ctx("GET", "/f/" + entry.path().filename().string());
        r.serve(ctx);
        EXPECT_EQ(ctx.status(), 404u) << entry.path();
        break;
    }
    // Asks for the root itself, which must not be listed either.
    auto ctx = http_test::make_ctx("GET", "/f/");
    r.serve(ctx);
    EXPECT_EQ(ctx.status(), 404u);
}

// The dot forms and "/" name directories that exist, so their 404 for "/f/" comes from refusing
// the root and not from a failed lookup. The last one is absolute but missing.
INSTANTIATE_TEST_SUITE_P(Cases, UnservableRoot,
                         ::testing::Values("", "./", ".", "..", "/", "/nonexistent-korrin-dir/"));

}  // namespace
