"""The route table and the HTTP frame, through the real binary: the router's
own replies (404, trailing-slash redirects, path cleaning), the request log
line, the header limit and the image files under /upload/images/.
"""

import email.utils
import re
import socket
import time
import urllib.parse

import pytest

NOT_FOUND = b"404 page not found"
CHAINS = b'{"code":0,"msg":"OK","data":{"items":["BTC","ETH","QZV","DCR"]}}\n'
PNG = b"\x89PNG\r\n\x1a\n" + bytes(range(32))


def raw_exchange(port, data, timeout=20):
    """Sends `data` as is on a fresh connection and returns (status, whole reply bytes)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        try:
            s.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the server may answer and close before reading everything
        reply = b""
        while True:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            reply += chunk
    status = int(reply.split(b" ", 2)[1]) if reply else 0
    return status, reply


@pytest.fixture(scope="module")
def token(catalogue):
    return catalogue.add_user()


@pytest.fixture(scope="module")
def images(service):
    """The image folder of the shared service, with a few files and links."""
    root = service.workdir / "runtime" / "upload" / "images"
    (root / "sub").mkdir(parents=True)
    (root / "a.png").write_bytes(PNG)
    (root / "noext").write_bytes(PNG)
    (root / "note.txt").write_text("plain words\n")
    (root / "sub" / "index.html").write_text("<h1>sub index</h1>")
    (root / "bare").mkdir()
    (root / "bare" / "x.txt").write_text("x")
    # Next to the image folder, one level up: must never be served.
    (root.parent / "secret.txt").write_text("runtime secret")
    (root / "inside.png").symlink_to("a.png")
    (root / "to-conf").symlink_to(service.workdir / "conf" / "app.ini")
    (root / "to-work").symlink_to(service.workdir)
    return root


def assert_not_found(r):
    assert r.status == 404, r
    assert r.headers.get("content-type") == "text/plain"
    assert r.body == NOT_FOUND


# ---------------------------------------------------------------- the router's own replies


@pytest.mark.parametrize("method,path", [
    ("GET", "/"),
    ("GET", "/nothing"),
    ("GET", "/api/nothing"),
    ("POST", "/api/wallets"),     # only GET is routed there: no 405
    ("DELETE", "/api/types"),
    ("GET", "/auth"),
    ("HEAD", "/api/types"),
    ("POST", "/upload/images/a.png"),
])
def test_unrouted_is_404_without_access_check(service, token, method, path):
    # With or without a token: the access check never runs for an unrouted path.
    for tok in (None, token):
        r = service.request(method, path, token=tok)
        assert r.status == 404, (method, path, r)
        if method != "HEAD":
            assert_not_found(r)


@pytest.mark.parametrize("method,target,status,location", [
    ("GET", "/api/primary-chains/", 301, "/api/primary-chains"),
    ("GET", "/api/primary-chains/?a=1&b=%20x", 301, "/api/primary-chains?a=1&b=%20x"),
    ("GET", "/api/wallet/5/", 301, "/api/wallet/5"),
    ("PUT", "/api/wallet/", 307, "/api/wallet"),
    ("POST", "/api/chain/?x=1", 307, "/api/chain?x=1"),
    ("DELETE", "/api/chain/3/", 307, "/api/chain/3"),
    ("GET", "/auth/", 404, None),  # /auth is POST only: nothing to redirect to
])
def test_trailing_slash_redirects(service, method, target, status, location):
    r = service.request(method, target)
    assert r.status == status, r
    assert r.headers.get("location") == location


@pytest.mark.parametrize("prefix,location", [
    ("/base", "/base/api/primary-chains"),
    ("/base//x/", "/base/x/api/primary-chains"),
    ("/", "/api/primary-chains"),
    # A forged prefix must not turn the target into another site.
    ("//evil.example", "/evil.example/api/primary-chains"),
    ("/\\evil.example", "/evil.example/api/primary-chains"),
])
def test_redirect_with_forwarded_prefix(service, prefix, location):
    r = service.request("GET", "/api/primary-chains/", headers={"X-Forwarded-Prefix": prefix})
    assert r.status == 301
    assert r.headers["location"] == location
    assert not r.headers["location"].startswith("//")


@pytest.mark.parametrize("path", ["/api//primary-chains", "/api/./primary-chains",
                                  "/api/x/../primary-chains", "//api/primary-chains"])
def test_path_is_cleaned_before_matching(service, token, path):
    r = service.get(path, token=token)
    assert (r.status, r.body) == (200, CHAINS), r
    # The access check stands in front of the cleaned route too.
    assert service.get(path).status == 401


def big_header_request(fields, size):
    lines = b"".join(b"X-Big-%d: %s\r\n" % (i, b"a" * size) for i in range(fields))
    return b"GET /api/primary-chains HTTP/1.1\r\nHost: x\r\n" + lines + b"Connection: close\r\n\r\n"


def test_header_above_one_mebibyte_is_refused(service, token):
    assert raw_exchange(service.port, big_header_request(1, 1 << 20))[0] == 431
    assert raw_exchange(service.port, big_header_request(20, 60_000))[0] == 431
    # Large headers below the limit are served, and the service goes on serving.
    r = service.get("/api/primary-chains", token=token,
                    headers={f"X-Big-{i}": "a" * 60_000 for i in range(14)})
    assert (r.status, r.body) == (200, CHAINS)


def test_one_huge_header_field_is_refused_and_serving_goes_on(catalogue, make_korrin, token):
    # A single field of more than 64 KiB, the whole header within the limit.
    # A korrin of its own: a fault here must not take the shared one down.
    k = make_korrin(catalogue).start()
    status, _ = raw_exchange(k.port, big_header_request(1, 100_000))
    assert status in (400, 431)
    r = k.get("/api/primary-chains", token=token)
    assert (r.status, r.body) == (200, CHAINS), k.stderr()


# ---------------------------------------------------------------- request log line


LOG_LINE = re.compile(
    r"\[[^\]\s]+\] (?P<date>\d{4}/\d{2}/\d{2}) - (?P<time>\d{2}:\d{2}:\d{2}) \| (?P<status>[ \d]{3}) \| "
    r"(?P<latency>[ \d.a-zµ]{13}) \| (?P<ip>.{15}) \| (?P<method>.{7})  (?P<path>\S.*)")


def log_line_for(service, marker, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        for line in service.stdout().splitlines():
            if marker in line:
                return line
        time.sleep(0.05)
    raise AssertionError(f"no log line with {marker}: {service.stdout()[-2000:]}")


@pytest.mark.parametrize("method,path,headers,status,ip", [
    ("GET", "/api/primary-chains?m=1&n=%41", {}, 401, "127.0.0.1"),
    ("DELETE", "/api/nothing?m=2", {"X-Forwarded-For": " 10.1.2.3 , 10.0.0.9"}, 404, "10.1.2.3"),
    ("PUT", "/api/wallet/?m=3", {"X-Real-Ip": "192.168.7.7"}, 307, "192.168.7.7"),
    ("POST", "/auth?m=4", {"X-Forwarded-For": "2001:db8::1", "X-Real-Ip": "1.1.1.1"}, 400, "2001:db8::1"),
])
def test_request_log_line(service, method, path, headers, status, ip):
    r = service.request(method, path, headers=headers)
    assert r.status == status
    line = log_line_for(service, path)
    m = LOG_LINE.fullmatch(line)
    assert m, line
    assert m["status"] == f"{status:>3}"
    assert m["ip"] == f"{ip:>15}"
    assert m["method"] == f"{method:<7}"
    assert m["path"] == path
    assert re.fullmatch(r" *\d+(\.\d+)?(ns|µs|ms|s)", m["latency"]), m["latency"]
    assert m["latency"] == m["latency"].strip().rjust(13)


# ---------------------------------------------------------------- image files


def test_file_with_content_type(service, images):
    for name, body, ctype in [
        ("a.png", PNG, "image/png"),
        ("noext", PNG, "image/png"),  # no extension: taken from the first bytes
        ("note.txt", b"plain words\n", "text/plain; charset=utf-8"),
    ]:
        r = service.get(f"/upload/images/{name}")
        assert (r.status, r.body) == (200, body), name
        assert r.headers["content-type"] == ctype, name
        assert "last-modified" in r.headers


def test_head_gives_headers_only(service, images):
    r = service.request("HEAD", "/upload/images/a.png")
    assert r.status == 200
    assert r.body == b""
    assert r.headers["content-length"] == str(len(PNG))
    assert r.headers["content-type"] == "image/png"


def test_missing_file_is_empty_404(service, images):
    for path in ("/upload/images/none.png", "/upload/images/sub/none", "/upload/images/a.png/x"):
        r = service.get(path)
        assert (r.status, r.body) == (404, b""), path


def test_listing_of_the_image_folder(service, images):
    r = service.get("/upload/images/")
    assert r.status == 200
    assert r.headers["content-type"] == "text/html; charset=utf-8"
    for name in ("a.png", "note.txt", "sub/", "bare/"):
        assert f'href="{name}"' in r.text, r.text
    r = service.get("/upload/images/bare/")
    assert r.status == 200 and 'href="x.txt"' in r.text


def test_directory_redirects_and_index(service, images):
    r = service.get("/upload/images/sub")
    assert r.status == 301
    assert urllib.parse.urljoin("/upload/images/sub", r.headers["location"]) == "/upload/images/sub/"
    r = service.get("/upload/images/sub/")
    assert (r.status, r.body) == (200, b"<h1>sub index</h1>")
    r = service.get("/upload/images/sub/index.html")
    assert r.status == 301
    assert urllib.parse.urljoin("/upload/images/sub/index.html", r.headers["location"]) == "/upload/images/sub/"


def test_single_range(service, images):
    r = service.get("/upload/images/a.png", headers={"Range": "bytes=2-5"})
    assert r.status == 206
    assert r.headers["content-range"] == f"bytes 2-5/{len(PNG)}"
    assert r.body == PNG[2:6]
    r = service.get("/upload/images/a.png", headers={"Range": "bytes=-4"})
    assert (r.status, r.body) == (206, PNG[-4:])
    r = service.get("/upload/images/a.png", headers={"Range": f"bytes={len(PNG) + 5}-"})
    assert r.status == 416
    assert r.headers["content-range"] == f"bytes */{len(PNG)}"


def test_multiple_ranges(service, images):
    r = service.get("/upload/images/a.png", headers={"Range": "bytes=0-3,10-12"})
    assert r.status == 206
    m = re.fullmatch(r"multipart/byteranges; boundary=(\S+)", r.headers["content-type"])
    assert m, r.headers
    boundary = m[1].encode()
    parts = r.body.split(b"--" + boundary)
    assert parts[-1].strip() == b"--"
    bodies = []
    for part in parts[1:-1]:
        head, _, content = part.partition(b"\r\n\r\n")
        assert b"Content-Type: image/png" in head
        bodies.append((re.search(rb"Content-Range: (bytes \S+)", head)[1], content.removesuffix(b"\r\n")))
    assert bodies == [(f"bytes 0-3/{len(PNG)}".encode(), PNG[0:4]), (f"bytes 10-12/{len(PNG)}".encode(), PNG[10:13])]


def test_if_modified_since(service, images):
    first = service.get("/upload/images/note.txt")
    stamp = first.headers["last-modified"]
    r = service.get("/upload/images/note.txt", headers={"If-Modified-Since": stamp})
    assert (r.status, r.body) == (304, b"")
    older = email.utils.format_datetime(email.utils.parsedate_to_datetime(stamp).replace(year=2000), usegmt=True)
    r = service.get("/upload/images/note.txt", headers={"If-Modified-Since": older})
    assert (r.status, r.body) == (200, b"plain words\n")


def test_symlink_inside_the_folder_is_served(service, images):
    r = service.get("/upload/images/inside.png")
    assert (r.status, r.body) == (200, PNG)


@pytest.mark.parametrize("target", [
    "/upload/images/../conf/app.ini",
    "/upload/images/../../conf/app.ini",
    "/upload/images/../../../conf/app.ini",
    "/upload/images/%2e%2e/secret.txt",
    "/upload/images/%2e%2e/%2e%2e/%2e%2e/conf/app.ini",
    "/upload/images/..%2f..%2f..%2fconf/app.ini",
    "/upload/images/..%5c..%5c..%5cconf/app.ini",
    "/upload/images/sub/../../secret.txt",
    "/upload/images/to-conf",
    "/upload/images/to-work/conf/app.ini",
    "/upload/images/to-work/",
])
def test_nothing_outside_the_folder_is_served(service, images, target):
    status, reply = raw_exchange(service.port, f"GET {target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n".encode())
    assert status in (301, 404), reply[:300]
    for leaked in (b"test-secret", b"runtime secret", b"[database]", b"app.ini"):
        assert leaked not in reply, (target, reply[:300])


def test_image_route_off_when_both_folders_empty(catalogue, make_korrin):
    k = make_korrin(catalogue, app={"RuntimeRootPath": "", "ImageSavePath": ""})
    (k.workdir / "note.txt").write_text("in the working folder")
    k.start()
    assert re.search(r"image route .*off", k.stderr()), k.stderr()
    for path in ("/upload/images/", "/upload/images/conf/app.ini", "/upload/images/note.txt"):
        r = k.get(path)
        assert r.status == 404, path
        assert r.body == NOT_FOUND
    # The rest of the service is unaffected.
    assert k.get("/api/types").status == 401
