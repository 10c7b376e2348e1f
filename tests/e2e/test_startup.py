"""Start-up of the real binary: the order of its steps, its fatal lines, and
settings seen through what the service then does.

Fatal start-up lines go to standard error through the standard log, each
beginning with the local date and time; the process then ends with status 1.
"""

import base64
import datetime
import hashlib
import hmac
import re
import socket
import time

import pytest

from conftest import SOURCE_DIR

STAMP = r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} "


def stderr_lines(k):
    return k.stderr().splitlines()


def assert_fatal(k, pattern):
    """The process ended with status 1 and its last standard-error line is the stamped `pattern`."""
    assert k.wait_exit() == 1, k.stderr()
    lines = stderr_lines(k)
    assert lines, "nothing on standard error"
    assert re.fullmatch(STAMP + pattern, lines[-1]), lines


def wait_for(predicate, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


# ---------------------------------------------------------------- announcing


def test_start_line_on_stderr_then_serving(catalogue, make_korrin):
    k = make_korrin(catalogue).start()
    lines = stderr_lines(k)
    assert lines == [lines[0]] and re.fullmatch(
        STAMP + re.escape(f"[info] start http server listening :{k.port}"), lines[0]), lines
    assert k.get("/api/types").status == 401
    # Release mode: the router lists no routes on standard output.
    assert "/api/primary-chains" not in k.stdout()


@pytest.mark.parametrize("run_mode", ["debug", ""])
def test_debug_mode_lists_routes_on_stdout(catalogue, make_korrin, run_mode):
    k = make_korrin(catalogue, server={"RunMode": run_mode}).start()
    out = k.stdout()
    for method, path in [("GET", "/upload/images/*filepath"), ("POST", "/auth"),
                         ("GET", "/api/primary-chains"), ("GET", "/api/wallet/:id"),
                         ("DELETE", "/api/chain/:id")]:
        assert re.search(rf"{method}\s+{re.escape(path)}\b", out), (method, path, out)
    assert k.get("/api/types").status == 401


# ---------------------------------------------------------------- fatal steps


def test_missing_configuration_file(make_korrin):
    k = make_korrin(ini=False).start(wait=False)
    assert_fatal(k, re.escape("setting.Setup, fail to parse 'conf/app.ini': ") + r".+")
    assert not (k.workdir / "runtime").exists()


def test_configuration_that_is_no_ini(make_korrin):
    k = make_korrin(ini="[app\nPageSize = 10\n").start(wait=False)
    assert_fatal(k, re.escape("setting.Setup, fail to parse 'conf/app.ini': ") + r".+")


def test_unreachable_database_ends_before_the_log_file(make_korrin):
    # No catalogue: the database host is 127.0.0.1:1, where nothing listens.
    k = make_korrin(None).start(wait=False)
    assert_fatal(k, re.escape("models.Setup err: ") + r".+")
    assert not (k.workdir / "runtime").exists()
    assert "start http server" not in k.stderr()


@pytest.mark.parametrize("database", [
    {"Name_Sources": "kt_no_such_database"},
    {"Password": "wrong"},
    {"Type": ""},
    {"Type": "postgres"},
])
def test_refused_database_settings(catalogue, make_korrin, database):
    k = make_korrin(catalogue, database=database).start(wait=False)
    assert_fatal(k, re.escape("models.Setup err: ") + r".+")
    assert not (k.workdir / "runtime").exists()


@pytest.mark.parametrize("run_mode", ["production", "Release", "DEBUG"])
def test_unknown_run_mode_stops_before_listening(catalogue, make_korrin, run_mode):
    k = make_korrin(catalogue, server={"RunMode": run_mode}).start(wait=False)
    code = k.wait_exit()
    assert code != 0
    err = k.stderr()
    assert run_mode in err, err
    assert "start http server" not in err
    # The log file of step 4 exists and holds nothing.
    logs = k.log_files()
    assert len(logs) == 1 and logs[0].read_bytes() == b""


def test_port_taken(catalogue, make_korrin):
    k = make_korrin(catalogue)
    with socket.socket() as blocker:
        blocker.bind(("127.0.0.1", k.port))
        blocker.listen()
        k.start(wait=False)
        assert k.wait_exit() == 1, k.stderr()
    lines = stderr_lines(k)
    assert len(lines) == 2, lines
    assert re.fullmatch(STAMP + re.escape(f"[info] start http server listening :{k.port}"), lines[0])
    assert re.fullmatch(STAMP + re.escape(f"listen tcp :{k.port}: ") + r".+", lines[1]), lines


@pytest.mark.parametrize("port", [70000, -1])
def test_port_out_of_range(catalogue, make_korrin, port):
    k = make_korrin(catalogue, server={"HttpPort": str(port)}).start(wait=False)
    assert k.wait_exit() == 1
    lines = stderr_lines(k)
    assert lines[0].endswith(f"[info] start http server listening :{port}"), lines
    assert re.fullmatch(STAMP + re.escape(f"listen tcp :{port}: ") + r".+", lines[-1]), lines


# ---------------------------------------------------------------- settings seen through behaviour


@pytest.mark.parametrize("literal", [hex, lambda p: "0o" + format(p, "o"), lambda p: "0" + format(p, "o")])
def test_http_port_integer_literals(catalogue, make_korrin, literal):
    k = make_korrin(catalogue)
    (k.workdir / "conf" / "app.ini").write_text(
        (k.workdir / "conf" / "app.ini").read_text().replace(f"HttpPort = {k.port}", f"HttpPort = {literal(k.port)}"))
    k.start()
    assert k.stderr().rstrip().endswith(f"listening :{k.port}")
    assert k.get("/api/types").status == 401


@pytest.mark.parametrize("value", ["abc", None])
def test_http_port_not_an_integer_or_missing_is_zero(catalogue, make_korrin, value):
    k = make_korrin(catalogue, server={"HttpPort": value})
    k.start(wait=False)
    # Port 0: the system picks one; the service announces :0 and keeps running.
    assert wait_for(lambda: "listening" in k.stderr()), k.stderr()
    assert k.stderr().rstrip().endswith("[info] start http server listening :0")
    assert k.proc.poll() is None


def test_read_timeout_is_in_seconds(catalogue, make_korrin):
    k = make_korrin(catalogue, server={"ReadTimeout": "2"}).start()
    # Were the 2 taken as nanoseconds, even this prompt request would time out.
    assert k.get("/api/types").status == 401
    # A connection that never sends a request is closed by the read time-out.
    with socket.create_connection(("127.0.0.1", k.port), timeout=30) as s:
        s.sendall(b"GET /api/types HTTP/1.1\r\n")
        data = b""
        while True:
            chunk = s.recv(1024)
            if not chunk:
                break
            data += chunk
    assert b"200 OK" not in data


@pytest.mark.parametrize("app,expected", [
    # (overrides of [app], path of the log file below the working directory)
    ({}, "runtime/logs/log{d:%Y%m%d}.log"),
    ({"LogSavePath": "a/b/c/", "LogSaveName": "svc-", "TimeFormat": "2006-01-02", "LogFileExt": "txt"},
     "runtime/a/b/c/svc-{d:%Y-%m-%d}.txt"),
    ({"RuntimeRootPath": "rt/", "TimeFormat": "02.01.2006"}, "rt/logs/log{d:%d.%m.%Y}.log"),
    # Without its final "/", the log folder's name runs into the file name.
    ({"LogSavePath": "logs"}, "runtime/logslog{d:%Y%m%d}.log"),
])
def test_log_file_name_and_folder(catalogue, make_korrin, app, expected):
    before = datetime.date.today()
    k = make_korrin(catalogue, app=app).start()
    after = datetime.date.today()
    candidates = {k.workdir / expected.format(d=d) for d in (before, after)}
    assert any(p.is_file() for p in candidates), (candidates, sorted(k.workdir.rglob("*")))
    if app.get("LogSavePath") == "logs":
        # The folder the setting names is still created, and stays empty.
        assert (k.workdir / "runtime" / "logs").is_dir()
        assert list((k.workdir / "runtime" / "logs").iterdir()) == []


def test_log_file_of_the_same_day_is_appended_to(catalogue, make_korrin):
    k = make_korrin(catalogue)
    name = k.workdir / "runtime" / "logs" / f"log{datetime.date.today():%Y%m%d}.log"
    name.parent.mkdir(parents=True)
    name.write_bytes(b"an earlier line\n")
    k.start()
    # A failed login rule writes one line; the earlier content stays in front of it.
    r = k.request("POST", "/auth", body="password=x", headers={"Content-Type": "application/x-www-form-urlencoded"})
    assert r.status == 400
    assert wait_for(lambda: name.read_bytes().count(b"\n") >= 2)
    assert name.read_bytes().startswith(b"an earlier line\n")


def test_image_folder_setting(catalogue, make_korrin):
    k = make_korrin(catalogue, app={"RuntimeRootPath": "var/", "ImageSavePath": "pics/"})
    (k.workdir / "var" / "pics").mkdir(parents=True)
    (k.workdir / "var" / "pics" / "hello.txt").write_text("hello")
    # The default folder holds a different file: it must not be the one served.
    (k.workdir / "runtime" / "upload" / "images").mkdir(parents=True)
    (k.workdir / "runtime" / "upload" / "images" / "other.txt").write_text("other")
    k.start()
    r = k.get("/upload/images/hello.txt")
    assert (r.status, r.body) == (200, b"hello")
    assert k.get("/upload/images/other.txt").status == 404


# ---------------------------------------------------------------- the sample configuration


def sample_sections():
    """{section: {key: raw value}} of the shipped conf/app.ini (plain key lines only)."""
    sections, current = {}, None
    for line in (SOURCE_DIR / "conf" / "app.ini").read_text().splitlines():
        line = line.strip()
        if not line or line[0] in "#;":
            continue
        if line.startswith("["):
            current = sections.setdefault(line.strip("[]"), {})
            continue
        key, _, value = line.partition("=")
        current[key.strip()] = value.strip()
    return sections


def test_sample_configuration_names_every_setting():
    source = (SOURCE_DIR / "src" / "setting" / "setting.cpp").read_text()
    wanted = {}
    for struct, body in re.findall(r"void mapTo\(const ini_file& file, std::string_view section, (\w+)& out\) \{(.*?)\n\}",
                                   source, re.S):
        wanted[struct.lower()] = set(re.findall(r'r\.\w+\("(\w+)"', body))
    assert set(wanted) == {"app", "server", "database", "redis", "oss"}
    sample = sample_sections()
    for section, keys in wanted.items():
        assert set(sample.get(section, {})) == keys, section


def test_sample_configuration_starts(catalogue, make_korrin):
    k = make_korrin(ini=False)
    text = (SOURCE_DIR / "conf" / "app.ini").read_text()
    sample = sample_sections()
    for key, value in [("Host", catalogue.server.host), ("Name_Sources", catalogue.sources),
                       ("Name_Manage", catalogue.manage), ("HttpPort", str(k.port))]:
        old = sample["server" if key == "HttpPort" else "database"][key]
        text = text.replace(f"{key} = {old}", f"{key} = {value}", 1)
    (k.workdir / "conf" / "app.ini").write_text(text)
    k.start()
    assert k.get("/api/types").status == 401
    # The secret between back-quotes is taken whole, ";" and "#" included: a login signs with it.
    catalogue.add_user(username="sample-user", password="pw")
    r = k.request("POST", "/auth", body="username=sample-user&password=pw",
                  headers={"Content-Type": "application/x-www-form-urlencoded"})
    assert r.status == 200, r
    head, payload, sig = r.json()["data"]["token"].split(".")
    secret = sample["app"]["JwtSecret"].strip("`").encode()
    expected = base64.urlsafe_b64encode(hmac.new(secret, f"{head}.{payload}".encode(), hashlib.sha256).digest())
    assert sig.encode() == expected.rstrip(b"=")
    assert (k.workdir / "runtime" / "logs").is_dir()
