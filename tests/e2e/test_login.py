"""POST /auth: the login form, its refusals, the log lines of failed rules and
the signed token, checked on the wire and in the log file.

The token is verified here on its own (base64url, HMAC-SHA256 with the
configured secret) rather than through the service.
"""

import base64
import datetime
import hashlib
import hmac
import json
import re
import secrets
import time
import urllib.parse

import pytest

# The test configuration writes JwtSecret back-quoted, so its value is taken
# literally: the '#' and ';' are part of the secret, the back-quotes are not.
SECRET = b"test-secret#;"

BAD_REQUEST = '{"code":400,"data":null,"msg":"请求参数错误"}\n'.encode()
WRONG = '{"code":401,"data":null,"msg":"Token错误"}\n'.encode()
DB_FAILED = '{"code":500,"data":null,"msg":"Token鉴权失败"}\n'.encode()
JSON_TYPE = "application/json; charset=utf-8"

# One INFO line of a failed rule: prefix, date, time, then "[Key message]".
LOG_LINE = re.compile(r"^\[INFO\]\[[^\]/]+:\d+\]\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[(\S+) (.+)\]$")


# ---------------------------------------------------------------- helpers


def urlencoded(fields):
    return urllib.parse.urlencode(fields).encode(), "application/x-www-form-urlencoded"


def multipart(fields):
    boundary = "----korrin" + secrets.token_hex(8)
    out = b""
    for name, value in fields.items():
        out += (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"\r\n\r\n").encode()
        out += value.encode() + b"\r\n"
    out += f"--{boundary}--\r\n".encode()
    return out, f"multipart/form-data; boundary={boundary}"


ENCODERS = {"urlencoded": urlencoded, "multipart": multipart}


def login(k, fields=None, encoder=urlencoded, path="/auth", raw=None, content_type=None):
    if raw is None:
        body, ctype = encoder(fields or {})
    else:
        body, ctype = raw, content_type
    headers = {"Content-Type": ctype} if ctype else {}
    return k.request("POST", path, body=body, headers=headers)


def b64url_decode(part):
    assert "=" not in part
    return base64.urlsafe_b64decode(part + "=" * (-len(part) % 4))


def check_token(token, username):
    """Checks the token's form, signature and claims; returns the claims."""
    assert re.fullmatch(r"[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+", token), token
    head, body, sig = token.split(".")
    assert b64url_decode(head) == b'{"alg":"HS256","typ":"JWT"}'
    expected = hmac.new(SECRET, f"{head}.{body}".encode(), hashlib.sha256).digest()
    assert b64url_decode(sig) == expected
    assert base64.urlsafe_b64encode(expected).rstrip(b"=").decode() == sig

    pairs = json.loads(b64url_decode(body), object_pairs_hook=lambda p: p)
    assert [k for k, _ in pairs] == ["aud", "exp", "iat", "iss", "nbf", "sub"]
    claims = dict(pairs)
    assert claims["aud"] == username
    assert claims["iss"] == "korrin"
    assert claims["sub"] == "login"
    for name in ("exp", "iat", "nbf"):
        assert isinstance(claims[name], int)
    # The clock is read once per claim, so a second may tick in between.
    assert claims["exp"] - claims["iat"] in (86399, 86400)
    assert 0 <= claims["nbf"] - claims["iat"] <= 1
    assert abs(claims["iat"] - time.time()) < 300
    return claims


def log_file(k):
    files = k.log_files()
    assert len(files) == 1, files
    return files[0]


def log_lines(k):
    return log_file(k).read_text(encoding="utf-8").splitlines()


@pytest.fixture(scope="module")
def account(catalogue):
    name = f"login-{secrets.token_hex(3)}"
    token = catalogue.add_user(group="operator", platform_id=4, username=name, password="pa ss")
    return {"username": name, "password": "pa ss", "token": token}


# ---------------------------------------------------------------- success


@pytest.mark.parametrize("kind", sorted(ENCODERS))
def test_login_issues_signed_token(service, catalogue, account, kind):
    before = catalogue.rows("gli_admin")
    r = login(service, {"username": account["username"], "password": account["password"]}, ENCODERS[kind])
    assert r.status == 200, r
    assert r.headers["content-type"] == JSON_TYPE
    m = re.fullmatch(rb'\{"code":200,"data":\{"token":"([^"]+)"\},"msg":"ok"\}\n', r.body)
    assert m, r.body
    token = m.group(1).decode()
    check_token(token, account["username"])

    # Nothing is stored, and the issued token is not an access token.
    assert catalogue.rows("gli_admin") == before
    refused = service.get("/api/types", token=token)
    assert refused.status == 401
    assert refused.json()["code"] == 40001

    # Neither the token nor the password is written anywhere.
    for text in (service.stdout(), service.stderr(), log_file(service).read_text(encoding="utf-8")):
        assert token not in text
        assert account["password"] not in text


def test_two_logins_give_two_valid_tokens(service, account):
    tokens = []
    for _ in range(2):
        r = login(service, {"username": account["username"], "password": account["password"]})
        assert r.status == 200
        tokens.append(r.json()["data"]["token"])
    for t in tokens:
        check_token(t, account["username"])


def test_query_fields_are_ignored_but_body_fields_count(service, account):
    good = urllib.parse.urlencode({"username": account["username"], "password": account["password"]})
    # Body right, query wrong: the body wins.
    r = login(service, {"username": account["username"], "password": account["password"]},
              path="/auth?username=nobody&password=nothing")
    assert r.status == 200, r
    # Query right, body wrong: refused as the body says.
    r = login(service, {"username": account["username"], "password": "wrong"}, path="/auth?" + good)
    assert r.status == 401
    assert r.body == WRONG


def test_username_with_markup_and_unicode_is_signed_as_received(service, catalogue):
    name = "a<b>&\"\\ 你好"
    catalogue.add_user(username=name, password="pw")
    r = login(service, {"username": name, "password": "pw"}, multipart)
    assert r.status == 200, r
    check_token(r.json()["data"]["token"], name)


# ---------------------------------------------------------------- rule failures


RULE_CASES = [
    # (id, request kwargs, failed rule keys in order)
    ("empty_body", dict(raw=b"", content_type=None), ["Username.Required", "Password.Required"]),
    ("urlencoded_empty_fields", dict(fields={"username": "", "password": ""}),
     ["Username.Required", "Password.Required"]),
    ("username_51", dict(fields={"username": "u" * 51, "password": "x"}), ["Username.MaxSize"]),
    ("username_blanks", dict(fields={"username": "   ", "password": "x"}), ["Username.Required"]),
    ("password_missing_multipart", dict(fields={"username": "someone"}, encoder=multipart),
     ["Password.Required"]),
    ("password_51_cjk_multipart", dict(fields={"username": "x", "password": "密" * 51}, encoder=multipart),
     ["Password.MaxSize"]),
    ("long_blanks", dict(fields={"username": " " * 51, "password": "x"}),
     ["Username.Required", "Username.MaxSize"]),
    ("json_body", dict(raw=b'{"username":"a","password":"b"}', content_type="application/json"),
     ["Username.Required", "Password.Required"]),
    ("fields_in_query_only", dict(raw=b"", content_type=None, path="/auth?username=a&password=b"),
     ["Username.Required", "Password.Required"]),
]


@pytest.mark.parametrize("kwargs,keys", [c[1:] for c in RULE_CASES], ids=[c[0] for c in RULE_CASES])
def test_failed_rules_answer_400_and_log_one_line_each(service, kwargs, keys):
    before = log_lines(service)
    r = login(service, **kwargs)
    assert r.status == 400, r
    assert r.headers["content-type"] == JSON_TYPE
    assert r.body == BAD_REQUEST

    after = log_lines(service)
    assert after[:len(before)] == before  # appended, never rewritten
    new = after[len(before):]
    assert len(new) == len(keys), new
    got = []
    for line in new:
        m = LOG_LINE.match(line)
        assert m, line
        got.append(m.group(1))
    assert got == keys


def test_fifty_characters_pass_the_size_rule(service):
    before = log_lines(service)
    r = login(service, {"username": "u" * 50, "password": "密" * 50})
    assert r.status == 401  # reaches the lookup, which finds nobody
    assert log_lines(service) == before


def test_log_file_name_is_dated(service):
    today = datetime.date.today().strftime("%Y%m%d")
    yesterday = (datetime.date.today() - datetime.timedelta(days=1)).strftime("%Y%m%d")
    name = log_file(service).name
    assert name in (f"log{today}.log", f"log{yesterday}.log")


# ---------------------------------------------------------------- refusals


@pytest.mark.parametrize("pair", [
    lambda a: (a["username"], "wrong"),
    lambda a: ("nobody-here", a["password"]),
    # Compared as received, untrimmed: a leading blank makes a different value.
    lambda a: (a["username"], " " + a["password"]),
    lambda a: (" " + a["username"], a["password"]),
], ids=["wrong_password", "unknown_user", "password_leading_blank", "username_leading_blank"])
def test_wrong_pair_is_401_and_logs_nothing(service, account, pair):
    username, password = pair(account)
    before = log_lines(service)
    r = login(service, {"username": username, "password": password})
    assert r.status == 401, r
    assert r.headers["content-type"] == JSON_TYPE
    assert r.body == WRONG
    assert log_lines(service) == before


def test_database_failure_is_500(catalogue, make_korrin, account):
    # The admin database does not exist: every lookup in it fails, while the
    # catalogue database (and so start-up) is fine. Other test files are untouched.
    k = make_korrin(catalogue, database={"Name_Manage": f"kt_missing_{secrets.token_hex(4)}"}).start()
    r = login(k, {"username": account["username"], "password": account["password"]})
    assert r.status == 500, r
    assert r.headers["content-type"] == JSON_TYPE
    assert r.body == DB_FAILED
    # The rules still come first.
    assert login(k, {}).body == BAD_REQUEST
    # The failure may be reported on standard output, the bound values never.
    assert account["password"] not in k.stdout() + k.stderr()
