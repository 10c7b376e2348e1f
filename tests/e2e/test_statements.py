"""The statements of login and of the token lookups, seen in the server's general log.

Every value travels as a bound parameter of a server-side prepared statement:
the log shows a "Prepare" line with the ? marks and one "Execute" line per run
(with the values filled in by the server for the log only). So the prepared
text must never hold input, and no plain "Query" may name our tables.

Each test starts its own korrin after a log marker, so the statement cache of
its connections is empty and every statement it uses is prepared in view.
"""

import secrets

import pytest

from general_log import general_log  # noqa: F401  (fixture)

BAD_TOKEN = '{"code":40001,"data":null,"msg":"Token鉴权失败"}\n'.encode()
WRONG = '{"code":401,"data":null,"msg":"Token错误"}\n'.encode()

# Input that would change a statement written by pasting values into SQL.
NASTY = [
    "x' OR '1'='1",
    "x\" OR \"1\"=\"1",
    "x\\' OR 1=1 --",
    "a`b`; DROP TABLE gli_admin; --",
    "%_*?\\%",
]


def q(name):
    return f"`{name}`"


def admin_table(catalogue):
    return f"{q(catalogue.manage)}.{q('gli_admin')}"


def check_auth_sql(catalogue):
    t = admin_table(catalogue)
    return (f"SELECT uid FROM {t} WHERE ({t}.`username` = ?) AND ({t}.`password` = ?) "
            f"ORDER BY {t}.`uid` ASC LIMIT 1")


def check_token_sql(catalogue):
    t = admin_table(catalogue)
    return f"SELECT uid FROM {t} WHERE (access_token = ?) ORDER BY {t}.`uid` ASC LIMIT 1"


def user_info_sql(catalogue):
    t = admin_table(catalogue)
    return f"SELECT * FROM {t} WHERE (access_token = ?) ORDER BY {t}.`uid` ASC LIMIT 1"


def statements(log, tag):
    """(command, text) of other connections after the marker that name our databases."""
    return log.entries(tag, ("Prepare", "Execute", "Query"))


def executes_of(stmts, sql):
    """Execute lines of the statement prepared as `sql`: same text outside the marks."""
    head, tail = sql.split("?", 1)[0], sql.rsplit("?", 1)[1]
    return [t for c, t in stmts if c == "Execute" and t.startswith(head) and t.endswith(tail)]


def assert_bound_only(stmts, allowed, inputs):
    """Every prepared text is one of `allowed` and holds none of `inputs`; no plain queries."""
    assert [t for c, t in stmts if c == "Query"] == []
    prepared = {t for c, t in stmts if c == "Prepare"}
    assert prepared <= set(allowed), prepared
    for t in prepared:
        for value in inputs:
            assert value not in t


@pytest.fixture
def fresh(catalogue, make_korrin, general_log):  # noqa: F811
    """Returns (korrin, tag): a marker first, then a korrin started after it."""
    tag = general_log.mark()
    k = make_korrin(catalogue).start()
    return k, tag


def test_login_sends_check_auth_with_both_values_bound(catalogue, general_log, fresh):  # noqa: F811
    k, tag = fresh
    name = f"st-{secrets.token_hex(3)}"
    catalogue.add_user(username=name, password="pw")
    r = k.request("POST", "/auth", body=f"username={name}&password=pw",
                  headers={"Content-Type": "application/x-www-form-urlencoded"})
    assert r.status == 200, r

    stmts = statements(general_log, tag)
    sql = check_auth_sql(catalogue)
    assert ("Prepare", sql) in stmts
    assert_bound_only(stmts, [sql], [name])
    runs = executes_of(stmts, sql)
    assert len(runs) == 1  # one statement per login
    assert f"'{name}'" in runs[0]


@pytest.mark.parametrize("value", NASTY)
def test_login_metacharacters_are_plain_values(catalogue, general_log, fresh, value):  # noqa: F811
    k, tag = fresh
    # An account whose name and password are the nasty text itself: only the
    # exact pair logs in, the nasty text as a password opens no other account.
    name = f"{value}-{secrets.token_hex(2)}"
    catalogue.add_user(username=name, password=value)
    victim = f"victim-{secrets.token_hex(3)}"
    catalogue.add_user(username=victim, password="secret")
    before = catalogue.rows("gli_admin")

    def post(u, p):
        import urllib.parse
        return k.request("POST", "/auth", body=urllib.parse.urlencode({"username": u, "password": p}),
                         headers={"Content-Type": "application/x-www-form-urlencoded"})

    ok = post(name, value)
    assert ok.status == 200, ok
    assert post(victim, value).body == WRONG
    assert post(value, value).body == WRONG

    assert catalogue.rows("gli_admin") == before
    stmts = statements(general_log, tag)
    sql = check_auth_sql(catalogue)
    assert ("Prepare", sql) in stmts
    assert_bound_only(stmts, [sql], [value, name])
    assert len(executes_of(stmts, sql)) == 3


def test_access_check_and_caller_lookup_statements(catalogue, general_log, fresh):  # noqa: F811
    k, tag = fresh
    token = catalogue.add_user(group="operator", platform_id=2)
    # The fixed lists pass the check alone: one token lookup, no caller record.
    r = k.get("/api/types", token=token)
    assert r.status == 200, r
    stmts = statements(general_log, tag)
    assert ("Prepare", check_token_sql(catalogue)) in stmts
    assert_bound_only(stmts, [check_token_sql(catalogue)], [token])
    runs = executes_of(stmts, check_token_sql(catalogue))
    assert len(runs) == 1
    assert f"'{token}'" in runs[0]
    assert executes_of(stmts, user_info_sql(catalogue)) == []

    # A handler that reads its caller looks the same token up a second time.
    if k.get("/api/wallets").status == 404:
        pytest.skip("GET /api/wallets is not routed yet")
    tag2 = general_log.mark()
    env = k.api("GET", "/api/wallets", token)
    assert env["code"] == 0, env
    stmts = statements(general_log, tag2)
    assert len(executes_of(stmts, check_token_sql(catalogue))) == 1
    runs = executes_of(stmts, user_info_sql(catalogue))
    assert len(runs) == 1
    assert f"'{token}'" in runs[0]
    assert ("Prepare", user_info_sql(catalogue)) in stmts
    for c, t in stmts:
        if c == "Prepare":
            assert token not in t


@pytest.mark.parametrize("value", NASTY)
def test_token_metacharacters_are_plain_values(catalogue, general_log, fresh, value):  # noqa: F811
    k, tag = fresh
    catalogue.add_user(group="operator", platform_id=2)  # a row that a pasted OR would find
    r = k.get("/api/types", token=value)
    assert r.status == 401, r
    assert r.body == BAD_TOKEN

    # The same text stored as a real token is accepted exactly.
    catalogue.add_user(group="operator", platform_id=2, token=value)
    r = k.get("/api/types", token=value)
    assert r.status == 200, r
    catalogue.execute(f"DELETE FROM `{catalogue.manage}`.`gli_admin` WHERE access_token = %s", (value,))

    stmts = statements(general_log, tag)
    assert ("Prepare", check_token_sql(catalogue)) in stmts
    assert_bound_only(stmts, [check_token_sql(catalogue)], [value])
    assert len(executes_of(stmts, check_token_sql(catalogue))) == 2
