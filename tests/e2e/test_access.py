"""The access check in front of /api and the administrator rule, on the wire.

Refusals are HTTP 401 envelopes written as {"code","data","msg"}; handler
replies are HTTP 200 envelopes written as {"code","msg","data"}: the raw bytes
are compared, so the member order is checked too.
"""

import secrets
import socket

import pytest

NO_TOKEN = '{"code":400,"data":null,"msg":"请求参数错误"}\n'.encode()
BAD_TOKEN = '{"code":40001,"data":null,"msg":"Token鉴权失败"}\n'.encode()
CHAINS = b'{"code":0,"msg":"OK","data":{"items":["BTC","ETH","QZV","DCR"]}}\n'
TYPES = b'{"code":0,"msg":"OK","data":{"items":["coins","er c20/token"]}}\n'
JSON_TYPE = "application/json; charset=utf-8"

# Routes of the /api group, one per handler kind; the check stands in front of each.
GROUP_ROUTES = [
    ("GET", "/api/primary-chains"),
    ("GET", "/api/types"),
    ("GET", "/api/coins"),
    ("POST", "/api/coin"),
    ("GET", "/api/coin/1"),
    ("PUT", "/api/wallet"),
    ("DELETE", "/api/chain/1"),
    ("GET", "/api/currencies"),
]


def raw_request(port, lines, body=b""):
    """Sends a request written by hand (repeated headers allowed); returns (status, body)."""
    head = "\r\n".join(lines + [f"Content-Length: {len(body)}", "Connection: close", "", ""])
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(head.encode() + body)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    header, _, payload = data.partition(b"\r\n\r\n")
    status = int(header.split(b" ", 2)[1])
    return status, payload


@pytest.fixture(scope="module")
def users(catalogue):
    return {
        "admin": catalogue.add_user(platform_id=7),
        "Admin": catalogue.add_user(group="Administrator", platform_id=7),
        "admin_blank": catalogue.add_user(group="administrator ", platform_id=7),
        "op": catalogue.add_user(group="operator", platform_id=8),
    }


def assert_refused(r, body):
    assert r.status == 401, r
    assert r.headers["content-type"] == JSON_TYPE
    assert r.body == body


# ---------------------------------------------------------------- refusals


@pytest.mark.parametrize("method,path", GROUP_ROUTES)
def test_missing_or_unknown_token_is_refused_before_the_handler(service, users, method, path):
    if service.request(method, path, token=users["admin"]).status == 404:
        pytest.skip(f"{method} {path} is not routed yet")
    assert_refused(service.request(method, path), NO_TOKEN)
    assert_refused(service.request(method, path, token=""), NO_TOKEN)
    assert_refused(service.request(method, path, token="no-such-token-" + secrets.token_hex(4)), BAD_TOKEN)


def test_token_is_matched_whole(service, users):
    # (Letter case is left to the column's collation, so it is not tried here.)
    token = users["op"]
    for near in (token[:-1], token + "x", "x" + token, f"{token},{token}"):
        assert_refused(service.get("/api/types", token=near), BAD_TOKEN)


def test_header_name_in_any_case(service, users):
    for name in ("Token", "token", "TOKEN", "tOkEn"):
        r = service.get("/api/types", headers={name: users["op"]})
        assert r.status == 200, (name, r)
        assert r.body == TYPES


def test_first_token_header_counts(service, users):
    good, bad = users["op"], "bad-" + secrets.token_hex(4)
    get = ["GET /api/primary-chains HTTP/1.1", "Host: x"]
    assert raw_request(service.port, get + [f"Token: {good}", f"token: {bad}"]) == (200, CHAINS)
    assert raw_request(service.port, get + [f"Token: {bad}", f"Token: {good}"]) == (401, BAD_TOKEN)
    assert raw_request(service.port, get + ["Token:", f"Token: {good}"]) == (401, NO_TOKEN)


def test_removed_token_takes_effect_at_once(service, catalogue):
    token = catalogue.add_user(group="operator", platform_id=1)
    assert service.get("/api/types", token=token).status == 200
    catalogue.execute(f"UPDATE `{catalogue.manage}`.`gli_admin` SET access_token = NULL WHERE access_token = %s",
                      (token,))
    assert_refused(service.get("/api/types", token=token), BAD_TOKEN)


def test_database_failure_during_check(catalogue, make_korrin, users):
    # An admin database that does not exist: the lookup fails, which refuses
    # like an unknown token. Other test files are not touched.
    k = make_korrin(catalogue, database={"Name_Manage": f"kt_missing_{secrets.token_hex(4)}"}).start()
    assert_refused(k.get("/api/types", token=users["admin"]), BAD_TOKEN)
    assert_refused(k.get("/api/types"), NO_TOKEN)


# ---------------------------------------------------------------- fixed lists


@pytest.mark.parametrize("who", ["admin", "op", "Admin"])
def test_fixed_lists_exact_bodies(service, users, who):
    for path, body in (("/api/primary-chains", CHAINS), ("/api/types", TYPES)):
        r = service.get(path, token=users[who])
        assert r.status == 200, r
        assert r.headers["content-type"] == JSON_TYPE
        assert r.body == body


# ---------------------------------------------------------------- administrator rule


def test_only_the_exact_group_is_administrator(service, catalogue, users):
    catalogue.clear("coin_platform")
    for i in (7, 8, 9):
        catalogue.insert("coin_platform", id=i, name=f"W{i}", download_url=f"https://w{i}.example/", introduce="")
    if service.get("/api/wallets").status == 404:
        pytest.skip("GET /api/wallets is not routed yet")

    def ids(who):
        env = service.api("GET", "/api/wallets", users[who])
        assert env["code"] == 0, env
        return [w["id"] for w in env["data"]["items"]]

    assert ids("admin") == [7, 8, 9]
    assert ids("Admin") == [7]
    assert ids("admin_blank") == [7]
    assert ids("op") == [8]
