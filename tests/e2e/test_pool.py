"""The connection pool under concurrent requests: connections are reused while
the load lasts, and no more than 10 stay open once it has passed."""

import concurrent.futures
import http.client
import time

import pytest

MAX_OPEN = 100
MAX_IDLE = 10


def korrin_connections(catalogue):
    """Server-side sessions of korrin: they alone have the catalogue as default database."""
    rows = catalogue.query(
        "SELECT count(*) AS n FROM information_schema.PROCESSLIST WHERE USER = 'korrin' AND DB = %s",
        [catalogue.sources])
    return rows[0]["n"]


def connections_opened(catalogue):
    return int(catalogue.query("SHOW GLOBAL STATUS LIKE 'Connections'")[0]["Value"])


def one_client(port, token, count):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    codes = []
    for _ in range(count):
        conn.request("GET", "/api/wallets", headers={"Token": token})
        resp = conn.getresponse()
        body = resp.read()
        codes.append((resp.status, b'"code":0' in body))
    conn.close()
    return codes


def burst(k, token, clients, requests_each):
    """`clients` keep-alive clients (processes, so they really run at once) each
    send `requests_each` GET /api/wallets."""
    with concurrent.futures.ProcessPoolExecutor(clients) as pool:
        futures = [pool.submit(one_client, k.port, token, requests_each) for _ in range(clients)]
        return [c for f in futures for c in f.result()]


@pytest.fixture
def loaded(catalogue, make_korrin):
    catalogue.clear("coin_platform", "gli_admin")
    for i in range(30):
        catalogue.insert("coin_platform", name=f"w{i}", download_url="https://x.example/a", introduce="i")
    token = catalogue.add_user()
    k = make_korrin(catalogue).start()
    return k, token


def test_connections_are_kept_during_load_and_trimmed_after(catalogue, loaded):
    k, token = loaded
    before = connections_opened(catalogue)
    codes = burst(k, token, clients=48, requests_each=60)
    opened = connections_opened(catalogue) - before

    assert codes == [(200, True)] * len(codes)
    # Every statement borrows and returns a connection, so the number lent swings
    # widely; closing each one returned beyond the idle limit would open new
    # ones all through the load (thousands of statements here).
    assert opened <= MAX_OPEN, f"{opened} connections opened for {len(codes)} requests"

    deadline = time.monotonic() + 15
    while korrin_connections(catalogue) > MAX_IDLE and time.monotonic() < deadline:
        time.sleep(0.2)
    assert korrin_connections(catalogue) <= MAX_IDLE

    # The kept connections still serve.
    assert k.api("GET", "/api/wallets", token)["data"]["total"] == 30
