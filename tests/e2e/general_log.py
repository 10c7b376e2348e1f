"""The server's general log as a list of statements, for tests that check the exact
SQL korrin sends (or that it sends none).

The log is switched on for the whole server and left on: other test files may be
reading it at the same time, so switching it off at the end could break them.
Statements are told apart by the random database names of each test file, and the
test's own connection is left out.
"""

import secrets

import pytest


class GeneralLog:
    def __init__(self, catalogue):
        self.catalogue = catalogue
        # Both databases of the test file share this prefix (kt_<tag>_src, kt_<tag>_adm).
        self.prefix = catalogue.sources.rsplit("_", 1)[0] + "_"
        self.own_thread = catalogue.query("SELECT CONNECTION_ID() AS id")[0]["id"]
        catalogue.execute("SET GLOBAL log_output = 'TABLE'")
        catalogue.execute("SET GLOBAL general_log = 1")

    def mark(self):
        """Writes a marker statement; since() returns what came after it."""
        tag = f"mark-{self.catalogue.sources}-{secrets.token_hex(4)}"
        self.catalogue.query(f"SELECT '{tag}' AS m")
        return tag

    def entries(self, tag, commands=("Query", "Execute")):
        """(command, text) of other connections logged after the marker, in order,
        for the given command types."""
        rows = self.catalogue.query(
            "SELECT thread_id, command_type, argument FROM mysql.general_log "
            "WHERE argument LIKE %s OR argument LIKE %s",
            (f"%{tag}%", f"%{self.prefix}%"))
        out, seen = [], False
        for r in rows:
            text = r["argument"].decode() if isinstance(r["argument"], bytes) else r["argument"]
            if tag in text:
                seen = True
                continue
            if seen and r["thread_id"] != self.own_thread and r["command_type"] in commands:
                out.append((r["command_type"], text))
        return out

    def since(self, tag):
        """Statements (texts) of other connections logged after the marker, in order.

        A prepared statement is logged on every execution with its values in
        place of the marks; its preparation (with the marks) is left out.
        """
        return [text for _, text in self.entries(tag)]


@pytest.fixture(scope="module")
def general_log(catalogue):
    return GeneralLog(catalogue)
