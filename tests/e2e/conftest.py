"""Shared fixtures for the end-to-end tests.

Each test file runs the real korrin binary in a throwaway working folder,
against a real MariaDB server, and speaks HTTP to it over loopback.

- The MariaDB server comes from the environment when scripts/test started one
  (KORRIN_TEST_DB_DIR and KORRIN_TEST_DB_PORT); otherwise this file starts a
  private one for the session and stops it afterwards.
- Every test file gets databases of its own (random names), loaded from
  db/schema.sql, so test files can run in parallel on one server.
"""

import contextlib
import os
import pathlib
import secrets
import shutil
import socket
import subprocess
import tempfile
import time

import pymysql
import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("KORRIN_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
KORRIN_BIN = os.environ.get("KORRIN_BIN", str(SOURCE_DIR / "build" / "korrin"))
MARIADB_SCRIPT = SOURCE_DIR / "scripts" / "mariadb"

ADMIN_GROUP = "administrator"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---------------------------------------------------------------- database


class Database:
    """A MariaDB server reachable as korrin/korrin on 127.0.0.1:port."""

    def __init__(self, port, datadir):
        self.port = port
        self.datadir = datadir

    @property
    def host(self):
        return f"127.0.0.1:{self.port}"

    def connect(self, db=None):
        return pymysql.connect(host="127.0.0.1", port=self.port, user="korrin", password="korrin",
                               database=db, charset="utf8mb4", autocommit=True)

    def root_sql(self, sql):
        subprocess.run([str(MARIADB_SCRIPT), "sql", self.datadir, "-e", sql], check=True)


@pytest.fixture(scope="session")
def mariadb():
    port = os.environ.get("KORRIN_TEST_DB_PORT")
    datadir = os.environ.get("KORRIN_TEST_DB_DIR")
    if port and datadir:
        yield Database(int(port), datadir)
        return
    tmp = tempfile.mkdtemp(prefix="korrin-db-")
    port = free_port()
    subprocess.run([str(MARIADB_SCRIPT), "start", tmp, str(port)], check=True)
    try:
        yield Database(port, tmp)
    finally:
        subprocess.run([str(MARIADB_SCRIPT), "stop", tmp], check=False)
        shutil.rmtree(tmp, ignore_errors=True)


class Catalogue:
    """The two databases of one test file, with helpers to fill them."""

    def __init__(self, server, name_sources, name_manage):
        self.server = server
        self.sources = name_sources
        self.manage = name_manage
        self.conn = server.connect()

    def execute(self, sql, args=None):
        with self.conn.cursor() as cur:
            cur.execute(sql, args)
            return cur.lastrowid

    def query(self, sql, args=None):
        with self.conn.cursor(pymysql.cursors.DictCursor) as cur:
            cur.execute(sql, args)
            return cur.fetchall()

    def insert(self, table, **values):
        db = self.manage if table == "gli_admin" else self.sources
        cols = ", ".join(f"`{c}`" for c in values)
        marks = ", ".join(["%s"] * len(values))
        return self.execute(f"INSERT INTO `{db}`.`{table}` ({cols}) VALUES ({marks})", list(values.values()))

    def rows(self, table, where="1=1", args=None):
        db = self.manage if table == "gli_admin" else self.sources
        return self.query(f"SELECT * FROM `{db}`.`{table}` WHERE {where} ORDER BY id", args) \
            if table != "gli_admin" else self.query(f"SELECT * FROM `{db}`.`gli_admin` WHERE {where} ORDER BY uid", args)

    def clear(self, *tables):
        for t in tables:
            db = self.manage if t == "gli_admin" else self.sources
            self.execute(f"DELETE FROM `{db}`.`{t}`")

    @contextlib.contextmanager
    def renamed_away(self, table):
        """The catalogue table renamed away while the block runs, so every statement on it fails."""
        db = self.sources
        self.execute(f"RENAME TABLE `{db}`.`{table}` TO `{db}`.`{table}_away`")
        try:
            yield
        finally:
            self.execute(f"RENAME TABLE `{db}`.`{table}_away` TO `{db}`.`{table}`")

    def add_user(self, group=ADMIN_GROUP, platform_id=0, username=None, password="secret", token=None):
        """Adds an account whose access_token the access check accepts; returns the token."""
        token = token if token is not None else secrets.token_hex(16)
        username = username or f"user-{secrets.token_hex(4)}"
        self.insert("gli_admin", username=username, password=password, group=group,
                    platform_id=platform_id, access_token=token)
        return token


@pytest.fixture(scope="module")
def catalogue(mariadb):
    tag = secrets.token_hex(4)
    cat = Catalogue(mariadb, f"kt_{tag}_src", f"kt_{tag}_adm")
    schema = (SOURCE_DIR / "db" / "schema.sql").read_text()
    schema = schema.replace("@CATALOGUE@", cat.sources).replace("@ADMIN@", cat.manage)
    # Comment lines go first: a comment may hold a ";" of its own.
    schema = "\n".join(l for l in schema.splitlines() if not l.strip().startswith("--"))
    for stmt in [s.strip() for s in schema.split(";")]:
        if stmt:
            cat.execute(stmt)
    try:
        yield cat
    finally:
        cat.execute(f"DROP DATABASE IF EXISTS `{cat.sources}`")
        cat.execute(f"DROP DATABASE IF EXISTS `{cat.manage}`")
        cat.conn.close()


# ---------------------------------------------------------------- service


def ini_text(sections):
    out = []
    for name, keys in sections.items():
        out.append(f"[{name}]")
        for k, v in keys.items():
            out.append(f"{k} = {v}")
        out.append("")
    return "\n".join(out)


def default_sections(catalogue, port):
    return {
        "app": {
            "PageSize": "10",
            "JwtSecret": "`test-secret#;`",
            "RuntimeRootPath": "runtime/",
            "ImageSavePath": "upload/images/",
            "LogSavePath": "logs/",
            "LogSaveName": "log",
            "LogFileExt": "log",
            "TimeFormat": "20060102",
            "ImageMaxSize": "5",
            "ImageAllowExts": ".jpg,.jpeg,.png",
        },
        "server": {"RunMode": "release", "HttpPort": str(port), "ReadTimeout": "60", "WriteTimeout": "60"},
        "database": {
            "Type": "mysql",
            "User": "korrin",
            "Password": "korrin",
            "Host": catalogue.server.host if catalogue else "127.0.0.1:1",
            "Name_Sources": catalogue.sources if catalogue else "none",
            "Name_Manage": catalogue.manage if catalogue else "none",
        },
        "redis": {"Host": "127.0.0.1:1", "Password": "", "MaxIdle": "30", "MaxActive": "30", "IdleTimeout": "200"},
    }


class Reply:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers  # dict of lower-case name -> value (last wins)
        self.body = body  # bytes

    @property
    def text(self):
        return self.body.decode("utf-8")

    def json(self):
        import json
        return json.loads(self.body)

    def __repr__(self):
        return f"Reply({self.status}, {self.headers}, {self.body[:200]!r})"


class Korrin:
    """One korrin process in a working folder of its own."""

    def __init__(self, workdir, port):
        self.workdir = pathlib.Path(workdir)
        self.port = port
        self.proc = None
        self.stdout_path = self.workdir / "stdout.txt"
        self.stderr_path = self.workdir / "stderr.txt"

    # -- process
    def start(self, wait=True, timeout=20):
        self.proc = subprocess.Popen([KORRIN_BIN], cwd=self.workdir,
                                     stdout=open(self.stdout_path, "wb"), stderr=open(self.stderr_path, "wb"),
                                     stdin=subprocess.DEVNULL)
        if wait:
            self.wait_ready(timeout)
        return self

    def wait_ready(self, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError(f"korrin exited with {self.proc.returncode}: {self.stderr()}")
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return
            except OSError:
                time.sleep(0.05)
        raise AssertionError(f"korrin did not listen on {self.port}: {self.stderr()}")

    def wait_exit(self, timeout=20):
        return self.proc.wait(timeout=timeout)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def stdout(self):
        return self.stdout_path.read_text(errors="replace") if self.stdout_path.exists() else ""

    def stderr(self):
        return self.stderr_path.read_text(errors="replace") if self.stderr_path.exists() else ""

    def log_files(self):
        return sorted((self.workdir / "runtime" / "logs").glob("*"))

    # -- HTTP
    def request(self, method, path, body=b"", headers=None, token=None, timeout=10):
        """Sends one request on a fresh connection and reads the whole reply."""
        import http.client
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        hdrs = dict(headers or {})
        if token is not None:
            hdrs["Token"] = token
        if isinstance(body, str):
            body = body.encode()
        conn.request(method, path, body=body if body or method in ("POST", "PUT", "DELETE") else None, headers=hdrs)
        resp = conn.getresponse()
        data = resp.read()
        reply = Reply(resp.status, {k.lower(): v for k, v in resp.getheaders()}, data)
        conn.close()
        return reply

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def api(self, method, path, token, json_body=None, raw=None):
        """Calls an /api route and returns the decoded envelope (asserting HTTP 200)."""
        import json
        body = raw if raw is not None else (json.dumps(json_body) if json_body is not None else b"")
        r = self.request(method, path, body=body, token=token,
                         headers={"Content-Type": "application/json"} if body else None)
        assert r.status == 200, r
        assert r.headers.get("content-type") == "application/json; charset=utf-8", r
        return r.json()


@pytest.fixture
def make_korrin(tmp_path):
    """Returns a factory: make_korrin(catalogue, **section overrides) -> Korrin (not started).

    Overrides are {"server": {"RunMode": "debug"}, ...}; a value of None drops the key.
    `ini` replaces the whole file text instead.
    """
    started = []

    def factory(catalogue=None, ini=None, **overrides):
        work = tmp_path / f"work{len(started)}"
        (work / "conf").mkdir(parents=True)
        port = free_port()
        if ini is None:
            sections = default_sections(catalogue, port)
            for sec, keys in overrides.items():
                sections.setdefault(sec, {})
                for k, v in keys.items():
                    if v is None:
                        sections[sec].pop(k, None)
                    else:
                        sections[sec][k] = v
            ini = ini_text(sections)
        if ini is not False:
            (work / "conf" / "app.ini").write_text(ini)
        k = Korrin(work, port)
        started.append(k)
        return k

    yield factory
    for k in started:
        k.stop()


@pytest.fixture(scope="module")
def service(catalogue, tmp_path_factory):
    """One running korrin (release mode) shared by the tests of a module."""
    work = tmp_path_factory.mktemp("svc")
    (work / "conf").mkdir()
    port = free_port()
    (work / "conf" / "app.ini").write_text(ini_text(default_sections(catalogue, port)))
    k = Korrin(work, port).start()
    yield k
    k.stop()
