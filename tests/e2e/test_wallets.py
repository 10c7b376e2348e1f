"""Wallets (platforms): GET /api/wallets, GET/POST/PUT/DELETE /api/wallet.

One korrin and one pair of databases per module; each test starts from its own
rows in coin_platform (explicit ids, so platform callers can be pointed at them).
"""

import json

import pytest

from general_log import general_log  # noqa: F401  (fixture)

OK = (0, "OK")
AUTH = (40001, "The user auth was incorrect.")
TOKEN = (40001, "The user token was incorrect.")
VALIDATION = (20001, "Validation failed.")
NOT_FOUND = (20101, "The wallet was not found.")
BIND = 10002

GOOD = {"name": "Alpha", "download_url": "https://alpha.example/app", "introduce": "first"}


@pytest.fixture(scope="module", autouse=True)
def log_on_before_korrin_starts(general_log):
    """korrin keeps its prepared statements per connection, and the server logs an
    execution with its values only when the log was on at preparation."""


@pytest.fixture(scope="module")
def users(catalogue):
    return {
        "admin": catalogue.add_user(platform_id=3),
        "p7": catalogue.add_user(group="operator", platform_id=7),
        "p0": catalogue.add_user(group="operator", platform_id=0),
        "Admin": catalogue.add_user(group="Administrator", platform_id=7),
    }


@pytest.fixture
def wallets(catalogue):
    catalogue.clear("coin_platform")
    rows = [
        dict(id=7, name="Seven", download_url="https://seven.example/dl", introduce="intro 7"),
        dict(id=8, name="Eight", download_url="https://eight.example/dl", introduce="intro 8"),
        dict(id=9, name="Nine", download_url="https://nine.example/dl", introduce="intro 9"),
    ]
    for r in rows:
        catalogue.insert("coin_platform", **r)
    return rows


def outcome(env):
    return env["code"], env["msg"]


def assert_refused(env, expected):
    assert outcome(env) == expected, env
    assert env["data"] is None


def as_item(row):
    return {"id": row["id"], "name": row["name"], "download_url": row["download_url"],
            "introduce": row["introduce"]}


# ---------------------------------------------------------------- list


def test_list_administrator_pages_and_counts_every_match(service, users, wallets):
    env = service.api("GET", "/api/wallets", users["admin"])
    assert outcome(env) == OK
    assert env["data"] == {"items": [as_item(r) for r in wallets], "total": 3}

    env = service.api("GET", "/api/wallets?page=2&size=2", users["admin"])
    assert env["data"] == {"items": [as_item(wallets[2])], "total": 3}

    env = service.api("GET", "/api/wallets?page=5&size=2", users["admin"])
    assert env["data"] == {"items": [], "total": 3}

    env = service.api("GET", "/api/wallets?name=Eight", users["admin"])
    assert env["data"] == {"items": [as_item(wallets[1])], "total": 1}


def test_list_wire_form(service, users, wallets):
    r = service.request("GET", "/api/wallets?name=Seven", token=users["admin"])
    assert r.body == (b'{"code":0,"msg":"OK","data":{"items":[{"id":7,"name":"Seven",'
                      b'"download_url":"https://seven.example/dl","introduce":"intro 7"}],"total":1}}\n')


@pytest.mark.parametrize("query", ["?name=Eigh", "?name=%20Eight", "?name=%27%20OR%20%271%27%3D%271",
                                   "?name=x%22%29%20OR%201%3D1%20--%20"])
def test_list_name_is_whole_value_equality_and_data(service, users, wallets, query):
    env = service.api("GET", "/api/wallets" + query, users["admin"])
    assert outcome(env) == OK
    assert env["data"] == {"items": [], "total": 0}


def test_list_ordinary_sees_only_its_own_wallet(service, users, wallets):
    env = service.api("GET", "/api/wallets", users["p7"])
    assert env["data"] == {"items": [as_item(wallets[0])], "total": 1}
    # A name is required on top of the platform.
    env = service.api("GET", "/api/wallets?name=Eight", users["p7"])
    assert env["data"] == {"items": [], "total": 0}
    env = service.api("GET", "/api/wallets?name=Seven", users["p7"])
    assert env["data"]["total"] == 1
    # A group that is not exactly "administrator" is ordinary.
    env = service.api("GET", "/api/wallets", users["Admin"])
    assert env["data"] == {"items": [as_item(wallets[0])], "total": 1}


def test_list_empty_table(service, catalogue, users):
    catalogue.clear("coin_platform")
    r = service.request("GET", "/api/wallets", token=users["admin"])
    assert r.body == b'{"code":0,"msg":"OK","data":{"items":[],"total":0}}\n'


def test_list_platform_zero_answers_empty_without_a_query(service, catalogue, users, wallets, general_log):
    mark = general_log.mark()
    env = service.api("GET", "/api/wallets", users["p0"])
    assert env == {"code": 0, "msg": "OK", "data": {"items": [], "total": 0}}
    table = f"`{catalogue.sources}`.`coin_platform`"
    assert [s for s in general_log.since(mark) if table in s] == []
    # The same caller's token was still looked up (the log does work).
    assert any(catalogue.manage in s for s in general_log.since(mark))


# ---------------------------------------------------------------- read one


@pytest.mark.parametrize("method,path", [("GET", "/api/wallet/0"), ("GET", "/api/wallet/abc"),
                                         ("DELETE", "/api/wallet/-3"), ("DELETE", "/api/wallet/0"),
                                         ("GET", "/api/wallet/1.0")])
@pytest.mark.parametrize("who", ["admin", "p7", "p0"])
def test_bad_path_id_is_refused_before_the_caller(service, users, wallets, method, path, who):
    assert_refused(service.api(method, path, users[who]), VALIDATION)


def test_get_scope_and_missing_row(service, users, wallets):
    env = service.api("GET", "/api/wallet/8", users["admin"])
    assert env == {"code": 0, "msg": "OK", "data": as_item(wallets[1])}
    env = service.api("GET", "/api/wallet/7", users["p7"])
    assert env["data"] == as_item(wallets[0])
    assert_refused(service.api("GET", "/api/wallet/8", users["p7"]), TOKEN)
    assert_refused(service.api("GET", "/api/wallet/404", users["admin"]), NOT_FOUND)


# ---------------------------------------------------------------- add


@pytest.mark.parametrize("raw", [b"", b"{broken", json.dumps(GOOD).encode()])
def test_add_by_ordinary_caller_is_refused_whatever_the_body(service, catalogue, users, wallets, raw):
    assert_refused(service.api("POST", "/api/wallet", users["p7"], raw=raw), AUTH)
    assert len(catalogue.rows("coin_platform")) == 3


@pytest.mark.parametrize("change,message", [
    ({"download_url": "example"}, "The download_url should be a valid url"),
    ({"download_url": ""}, "The download_url is required"),
    ({"download_url": "/just/a/path"}, "The download_url should be a valid url"),
    ({"name": ""}, "The name is required"),
    ({"name": None}, "The name is required"),
    ({"introduce": 5}, "The introduce is required"),
])
def test_add_validation_messages(service, catalogue, users, wallets, change, message):
    body = {**GOOD, **change}
    env = service.api("POST", "/api/wallet", users["admin"], json_body=body)
    assert env == {"code": BIND, "msg": message, "data": None}
    assert len(catalogue.rows("coin_platform")) == 3


def test_add_empty_body_names_one_member(service, users, wallets):
    env = service.api("POST", "/api/wallet", users["admin"], raw=b"")
    assert env["code"] == BIND and env["data"] is None
    assert env["msg"] in {"The name is required", "The download_url is required", "The introduce is required"}


def test_add_stores_text_as_data_and_ignores_id(service, catalogue, users, wallets):
    body = {"id": 7, "name": "Robert'); DROP TABLE coin_platform; -- 🚀钱包",
            "download_url": "x:/y#frag", "introduce": 'quote " back \\ <tag> & more'}
    env = service.api("POST", "/api/wallet", users["admin"], json_body=body)
    assert env == {"code": 0, "msg": "OK", "data": None}
    rows = catalogue.rows("coin_platform")
    assert len(rows) == 4
    new = rows[-1]
    assert new["id"] > 9
    assert (new["name"], new["download_url"], new["introduce"]) == (body["name"], body["download_url"],
                                                                     body["introduce"])
    # Emoji and metacharacters come back unchanged, and the name filter finds the row by equality.
    from urllib.parse import quote
    env = service.api("GET", "/api/wallets?name=" + quote(body["name"]), users["admin"])
    assert env["data"] == {"items": [as_item(new)], "total": 1}
    r = service.request("GET", f"/api/wallet/{new['id']}", token=users["admin"])
    assert "\\u003ctag\\u003e \\u0026 more" in r.text
    assert "🚀钱包" in r.text


# ---------------------------------------------------------------- edit


def test_edit_validates_before_the_caller_check(service, users, wallets):
    # A caller of another platform with a bad body gets the body's fault.
    env = service.api("PUT", "/api/wallet", users["p7"], json_body={**GOOD, "id": 8, "download_url": "example"})
    assert env == {"code": BIND, "msg": "The download_url should be a valid url", "data": None}


@pytest.mark.parametrize("body", [dict(GOOD), {**GOOD, "id": 0}, {**GOOD, "id": "8"}])
def test_edit_requires_id(service, users, wallets, body):
    env = service.api("PUT", "/api/wallet", users["admin"], json_body=body)
    assert env == {"code": BIND, "msg": "The id is required", "data": None}


def test_edit_scope_missing_row_and_success(service, catalogue, users, wallets):
    assert_refused(service.api("PUT", "/api/wallet", users["p7"], json_body={**GOOD, "id": 8}), AUTH)
    assert_refused(service.api("PUT", "/api/wallet", users["admin"], json_body={**GOOD, "id": 404}), NOT_FOUND)
    # A negative id passes validation and is then simply not found.
    assert_refused(service.api("PUT", "/api/wallet", users["admin"], json_body={**GOOD, "id": -2}), NOT_FOUND)
    assert [as_item(r) for r in catalogue.rows("coin_platform")] == [as_item(r) for r in wallets]

    env = service.api("PUT", "/api/wallet", users["admin"], json_body={**GOOD, "id": 8})
    assert env == {"code": 0, "msg": "OK", "data": None}
    env = service.api("PUT", "/api/wallet", users["p7"],
                      json_body={"id": 7, "name": "Mine", "download_url": "http://m.example", "introduce": "i'm"})
    assert outcome(env) == OK
    rows = {r["id"]: as_item(r) for r in catalogue.rows("coin_platform")}
    assert rows[8] == {"id": 8, **GOOD}
    assert rows[7] == {"id": 7, "name": "Mine", "download_url": "http://m.example", "introduce": "i'm"}
    assert rows[9] == as_item(wallets[2])


# ---------------------------------------------------------------- delete


def test_delete_scope_missing_row_and_success(service, catalogue, users, wallets):
    assert_refused(service.api("DELETE", "/api/wallet/8", users["p7"]), AUTH)
    assert_refused(service.api("DELETE", "/api/wallet/404", users["admin"]), VALIDATION)
    assert len(catalogue.rows("coin_platform")) == 3

    # An ordinary caller may delete its own wallet.
    assert outcome(service.api("DELETE", "/api/wallet/7", users["p7"])) == OK
    assert outcome(service.api("DELETE", "/api/wallet/9", users["admin"])) == OK
    assert [r["id"] for r in catalogue.rows("coin_platform")] == [8]
    # Once gone, a second delete is the missing-row reply.
    assert_refused(service.api("DELETE", "/api/wallet/9", users["admin"]), VALIDATION)


def test_caller_removed_after_access_check_is_refused(service, catalogue, users, wallets):
    # A token whose row vanishes cannot pass the access check at all; the handler's
    # own refusal is covered by its unit tests. Here: an unknown token is 401.
    r = service.request("GET", "/api/wallets", token="no-such-token")
    assert r.status == 401


# ---------------------------------------------------------------- database failures


def test_refused_insert_is_the_add_error(service, catalogue, users, wallets):
    # The table refuses a name beyond 255 characters; nothing is stored.
    env = service.api("POST", "/api/wallet", users["admin"], json_body={**GOOD, "name": "n" * 256})
    assert_refused(env, (20101, "The wallet add error."))
    assert len(catalogue.rows("coin_platform")) == 3


@pytest.fixture
def table_gone(catalogue):
    with catalogue.renamed_away("coin_platform"):
        yield


def test_failing_table_gives_each_steps_own_reply(service, users, wallets, table_gone):
    assert_refused(service.api("GET", "/api/wallets", users["admin"]), (20102, "The wallets statistic error."))
    assert_refused(service.api("GET", "/api/wallet/7", users["admin"]), NOT_FOUND)
    assert_refused(service.api("PUT", "/api/wallet", users["admin"], json_body={**GOOD, "id": 7}), NOT_FOUND)
    assert_refused(service.api("DELETE", "/api/wallet/7", users["admin"]), VALIDATION)
    assert_refused(service.api("POST", "/api/wallet", users["admin"], json_body=GOOD),
                   (20101, "The wallet add error."))


# ---------------------------------------------------------------- statements


def test_statement_texts(service, catalogue, users, wallets, general_log):
    src = f"`{catalogue.sources}`.`coin_platform`"
    mark = general_log.mark()
    service.api("GET", "/api/wallets?name=Nine&page=2&size=4", users["admin"])
    service.api("GET", "/api/wallet/8", users["admin"])
    service.api("PUT", "/api/wallet", users["admin"],
                json_body={"id": 9, "name": "N", "download_url": "http://n.example", "introduce": "n"})
    seen = [s for s in general_log.since(mark) if src in s]
    assert seen == [
        f"SELECT count(*) FROM {src} WHERE ({src}.`name` = 'Nine')",
        f"SELECT * FROM {src} WHERE ({src}.`name` = 'Nine') LIMIT 4 OFFSET 4",
        f"SELECT id FROM {src} WHERE (id = 8) ORDER BY {src}.`id` ASC LIMIT 1",
        f"SELECT * FROM {src} WHERE (id = 8) ORDER BY {src}.`id` ASC LIMIT 1",
        f"SELECT id FROM {src} WHERE (id = 9) ORDER BY {src}.`id` ASC LIMIT 1",
        f"UPDATE {src} SET `download_url` = 'http://n.example', `introduce` = 'n', `name` = 'N' WHERE (id = 9)",
    ]
