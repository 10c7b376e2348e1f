"""Parallel chains: GET /api/chains, GET/POST/PUT/DELETE /api/chain (administrators only)."""

import json
from urllib.parse import quote

import pytest

from general_log import general_log  # noqa: F401  (fixture)

OK = (0, "OK")
AUTH = (40001, "The user auth was incorrect.")
VALIDATION = (20001, "Validation failed.")
NOT_FOUND = (20101, "The chain was not found.")
BIND = 10002

SECRET = "0xdeadbeef-very-secret-key"
GOOD = {"platform": "para", "address": "1Addr", "private_key": SECRET, "execer": "user.p.para",
        "token": "PARA", "fee": 0.01, "brower_url": "https://browser.example/tx"}
COLUMNS = ["platform", "address", "private_key", "execer", "token", "fee", "brower_url"]


@pytest.fixture(scope="module", autouse=True)
def log_on_before_korrin_starts(general_log):
    """korrin keeps its prepared statements per connection, and the server logs an
    execution with its values only when the log was on at preparation."""


@pytest.fixture(scope="module")
def users(catalogue):
    return {
        "admin": catalogue.add_user(platform_id=0),
        "p7": catalogue.add_user(group="operator", platform_id=7),
        "Admin": catalogue.add_user(group="administrator ", platform_id=0),
    }


@pytest.fixture
def chains(catalogue):
    catalogue.clear("wallet_chain")
    rows = [
        dict(id=11, platform="alpha", address="a1", private_key="k-alpha", execer="user.p.alpha",
             token="ALP", fee=0.5, brower_url="https://a.example"),
        dict(id=12, platform="beta", address="b1", private_key="k-beta-1", execer="user.p.beta",
             token="BET", fee=1.25, brower_url="https://b.example"),
        dict(id=13, platform="beta", address="b2", private_key="k-beta-2", execer="user.p.beta",
             token="BET", fee=0.001, brower_url="https://b2.example"),
    ]
    for r in rows:
        catalogue.insert("wallet_chain", **r)
    return rows


def outcome(env):
    return env["code"], env["msg"]


def assert_refused(env, expected):
    assert outcome(env) == expected, env
    assert env["data"] is None


def as_item(row):
    item = {"id": row["id"], "primary_key": 0}
    item.update({c: row[c] for c in COLUMNS})
    item["private_key"] = ""
    return item


def stored(catalogue, chain_id):
    rows = catalogue.rows("wallet_chain", "id = %s", (chain_id,))
    return rows[0] if rows else None


# ---------------------------------------------------------------- who may call


@pytest.mark.parametrize("method,path,body", [
    ("GET", "/api/chains", None),
    ("GET", "/api/chain/11", None),
    ("GET", "/api/chain/0", None),
    ("POST", "/api/chain", GOOD),
    ("POST", "/api/chain", b""),
    ("PUT", "/api/chain", {**GOOD, "id": 11}),
    ("PUT", "/api/chain", b"{broken"),
    ("DELETE", "/api/chain/11", None),
    ("DELETE", "/api/chain/x", None),
])
@pytest.mark.parametrize("who", ["p7", "Admin"])
def test_ordinary_callers_are_refused_before_anything_else(service, catalogue, users, chains, method, path,
                                                           body, who):
    if isinstance(body, bytes):
        env = service.api(method, path, users[who], raw=body)
    else:
        env = service.api(method, path, users[who], json_body=body)
    assert_refused(env, AUTH)
    assert [as_item(r) for r in catalogue.rows("wallet_chain")] == [as_item(r) for r in chains]
    assert stored(catalogue, 11)["private_key"] == "k-alpha"


@pytest.mark.parametrize("method,path", [("GET", "/api/chain/0"), ("GET", "/api/chain/-1"),
                                         ("DELETE", "/api/chain/x"), ("DELETE", "/api/chain/0")])
def test_bad_path_id(service, users, chains, method, path):
    assert_refused(service.api(method, path, users["admin"]), VALIDATION)


# ---------------------------------------------------------------- list


def test_list_filters_pages_and_counts(service, users, chains):
    env = service.api("GET", "/api/chains", users["admin"])
    assert outcome(env) == OK
    assert env["data"] == {"items": [as_item(r) for r in chains], "total": 3}

    env = service.api("GET", "/api/chains?platform=beta", users["admin"])
    assert env["data"] == {"items": [as_item(r) for r in chains[1:]], "total": 2}

    env = service.api("GET", "/api/chains?platform=beta&page=2&size=1", users["admin"])
    assert env["data"] == {"items": [as_item(chains[2])], "total": 2}

    env = service.api("GET", "/api/chains?page=1&size=2", users["admin"])
    assert env["data"] == {"items": [as_item(r) for r in chains[:2]], "total": 3}


@pytest.mark.parametrize("platform", ["bet", " beta", "' OR '1'='1", "beta' -- "])
def test_list_platform_is_equality_and_data(service, users, chains, platform):
    env = service.api("GET", "/api/chains?platform=" + quote(platform), users["admin"])
    assert env["data"] == {"items": [], "total": 0}


def test_list_empty_and_wire_form(service, catalogue, users, chains):
    r = service.request("GET", "/api/chains?platform=alpha", token=users["admin"])
    assert r.body == (b'{"code":0,"msg":"OK","data":{"items":[{"id":11,"primary_key":0,"platform":"alpha",'
                      b'"address":"a1","private_key":"","execer":"user.p.alpha","token":"ALP","fee":0.5,'
                      b'"brower_url":"https://a.example"}],"total":1}}\n')
    catalogue.clear("wallet_chain")
    r = service.request("GET", "/api/chains", token=users["admin"])
    assert r.body == b'{"code":0,"msg":"OK","data":{"items":[],"total":0}}\n'


# ---------------------------------------------------------------- read one


def test_get_and_missing(service, users, chains):
    env = service.api("GET", "/api/chain/13", users["admin"])
    assert env == {"code": 0, "msg": "OK", "data": as_item(chains[2])}
    assert_refused(service.api("GET", "/api/chain/404", users["admin"]), NOT_FOUND)


# ---------------------------------------------------------------- add


def test_add_keeps_the_key_but_never_shows_it(service, catalogue, users, chains):
    env = service.api("POST", "/api/chain", users["admin"], json_body={**GOOD, "id": 12, "primary_key": 12})
    assert env == {"code": 0, "msg": "OK", "data": None}
    rows = catalogue.rows("wallet_chain")
    assert len(rows) == 4
    new = rows[-1]
    assert new["id"] > 13
    assert {c: new[c] for c in COLUMNS if c != "fee"} == {c: GOOD[c] for c in COLUMNS if c != "fee"}
    assert new["private_key"] == SECRET

    r = service.request("GET", f"/api/chain/{new['id']}", token=users["admin"])
    assert f'"id":{new["id"]},"primary_key":0,'.encode() in r.body
    assert b'"private_key":""' in r.body
    assert b'"fee":0.01,' in r.body
    env = r.json()["data"]
    assert env == {"id": new["id"], "primary_key": 0, **GOOD, "private_key": ""}

    listing = service.request("GET", "/api/chains?platform=para", token=users["admin"])
    assert SECRET.encode() not in listing.body
    assert b'"fee":0.01,' in listing.body
    # Neither the request log nor the log file carries the key.
    assert SECRET not in service.stdout() + service.stderr()
    assert all(SECRET not in f.read_text(errors="replace") for f in service.log_files())


@pytest.mark.parametrize("fee,printed", [(0.01, b"0.01"), (0.1, b"0.1"), (1e-7, b"1e-7"), (123.456, b"123.456"),
                                         (-2.5, b"-2.5"), (3, b"3")])
def test_fee_is_a_32_bit_real(service, catalogue, users, chains, fee, printed):
    env = service.api("POST", "/api/chain", users["admin"], json_body={**GOOD, "fee": fee, "platform": "feeplat"})
    assert outcome(env) == OK
    new = catalogue.rows("wallet_chain", "platform = %s", ("feeplat",))[0]
    r = service.request("GET", f"/api/chain/{new['id']}", token=users["admin"])
    assert b'"fee":' + printed + b',' in r.body


@pytest.mark.parametrize("change,message", [
    ({"fee": 0}, "The fee is required"),
    ({"fee": None}, "The fee is required"),
    ({"fee": "0.01"}, "The fee is required"),
    ({"brower_url": "browser.example"}, "The brower_url should be a valid url"),
    ({"brower_url": ""}, "The brower_url is required"),
    ({"private_key": ""}, "The private_key is required"),
    ({"platform": ""}, "The platform is required"),
])
@pytest.mark.parametrize("method", ["POST", "PUT"])
def test_body_validation_messages(service, catalogue, users, chains, change, message, method):
    body = {**GOOD, **change}
    if method == "PUT":
        body["id"] = 11
    env = service.api(method, "/api/chain", users["admin"], json_body=body)
    assert env == {"code": BIND, "msg": message, "data": None}
    assert [as_item(r) for r in catalogue.rows("wallet_chain")] == [as_item(r) for r in chains]


def test_missing_fee_member(service, users, chains):
    body = {k: v for k, v in GOOD.items() if k != "fee"}
    env = service.api("POST", "/api/chain", users["admin"], json_body=body)
    assert env == {"code": BIND, "msg": "The fee is required", "data": None}


def test_add_stores_metacharacters_as_data(service, catalogue, users, chains):
    body = {**GOOD, "platform": "x'); DELETE FROM wallet_chain; --", "address": 'a"b\\c',
            "token": "🚀", "execer": "<e&x>"}
    assert outcome(service.api("POST", "/api/chain", users["admin"], json_body=body)) == OK
    rows = catalogue.rows("wallet_chain")
    assert len(rows) == 4
    assert {c: rows[-1][c] for c in ("platform", "address", "token", "execer")} == \
           {c: body[c] for c in ("platform", "address", "token", "execer")}
    env = service.api("GET", "/api/chains?platform=" + quote(body["platform"]), users["admin"])
    assert env["data"]["total"] == 1
    assert env["data"]["items"][0]["token"] == "🚀"


# ---------------------------------------------------------------- edit


@pytest.mark.parametrize("body", [dict(GOOD), {**GOOD, "id": 0}])
def test_edit_requires_id(service, users, chains, body):
    env = service.api("PUT", "/api/chain", users["admin"], json_body=body)
    assert env == {"code": BIND, "msg": "The id is required", "data": None}


def test_edit_requires_the_key_again(service, users, chains):
    body = {k: v for k, v in GOOD.items() if k != "private_key"}
    env = service.api("PUT", "/api/chain", users["admin"], json_body={**body, "id": 11})
    assert env == {"code": BIND, "msg": "The private_key is required", "data": None}


def test_edit_overwrites_every_column_and_missing_row(service, catalogue, users, chains):
    assert_refused(service.api("PUT", "/api/chain", users["admin"], json_body={**GOOD, "id": 404}), NOT_FOUND)
    env = service.api("PUT", "/api/chain", users["admin"], json_body={**GOOD, "id": 12, "private_key": "new-key"})
    assert env == {"code": 0, "msg": "OK", "data": None}
    row = stored(catalogue, 12)
    assert {c: row[c] for c in COLUMNS if c != "fee"} == {**{c: GOOD[c] for c in COLUMNS if c != "fee"},
                                                          "private_key": "new-key"}
    assert abs(row["fee"] - 0.01) < 1e-9
    env = service.api("GET", "/api/chain/12", users["admin"])
    assert env["data"]["private_key"] == "" and env["data"]["fee"] == 0.01
    assert stored(catalogue, 11)["private_key"] == "k-alpha"


# ---------------------------------------------------------------- delete


def test_delete_and_missing(service, catalogue, users, chains):
    assert_refused(service.api("DELETE", "/api/chain/404", users["admin"]), VALIDATION)
    assert outcome(service.api("DELETE", "/api/chain/12", users["admin"])) == OK
    assert [r["id"] for r in catalogue.rows("wallet_chain")] == [11, 13]
    assert_refused(service.api("DELETE", "/api/chain/12", users["admin"]), VALIDATION)


# ---------------------------------------------------------------- database failures


def test_refused_insert_is_the_add_error_and_logs_no_key(service, catalogue, users, chains):
    # The table refuses a platform beyond 255 characters; the mapper's error line
    # on standard output must not carry the key that was sent along.
    key = "refused-insert-secret-key"
    env = service.api("POST", "/api/chain", users["admin"],
                      json_body={**GOOD, "platform": "p" * 256, "private_key": key})
    assert_refused(env, (20101, "The chain add error."))
    assert len(catalogue.rows("wallet_chain")) == 3
    assert key not in service.stdout() + service.stderr()


@pytest.fixture
def table_gone(catalogue):
    with catalogue.renamed_away("wallet_chain"):
        yield


def test_failing_table_gives_each_steps_own_reply(service, users, chains, table_gone):
    assert_refused(service.api("GET", "/api/chains", users["admin"]), (20102, "The chain statistic error."))
    assert_refused(service.api("GET", "/api/chain/11", users["admin"]), NOT_FOUND)
    assert_refused(service.api("PUT", "/api/chain", users["admin"], json_body={**GOOD, "id": 11}), NOT_FOUND)
    assert_refused(service.api("DELETE", "/api/chain/11", users["admin"]), VALIDATION)
    assert_refused(service.api("POST", "/api/chain", users["admin"], json_body=GOOD),
                   (20101, "The chain add error."))


# ---------------------------------------------------------------- statements


def test_statement_texts(service, catalogue, users, chains, general_log):
    t = f"`{catalogue.sources}`.`wallet_chain`"
    mark = general_log.mark()
    service.api("GET", "/api/chains?size=2", users["admin"])
    service.api("DELETE", "/api/chain/13", users["admin"])
    seen = [s for s in general_log.since(mark) if t in s]
    assert seen == [
        f"SELECT count(*) FROM {t}",
        f"SELECT * FROM {t} LIMIT 2 OFFSET 0",
        f"SELECT id FROM {t} WHERE (id = 13) ORDER BY {t}.`id` ASC LIMIT 1",
        f"DELETE FROM {t} WHERE (id = 13)",
    ]
