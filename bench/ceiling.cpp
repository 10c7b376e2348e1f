// korrin_ceiling: the most requests per second the database alone allows for
// GET /api/wallets or GET /api/chains called by an administrator.
//
// One such request costs four statements: the access check's token lookup, the
// handler's caller lookup, the count and the page. This client sends exactly
// those, as server-side prepared statements prepared once per connection (as a
// pooled connection keeps them), fetching every row, in a loop on N threads with
// one connection each. The figure it prints ("groups" of four statements per
// second) is what the service could reach if HTTP, JSON and its own code cost
// nothing, so the service's rate divided by it says how much overhead it adds.
//
// Usage:
//   korrin_ceiling --port P --token T --route wallets|chains --threads N --seconds S
//                  [--host 127.0.0.1] [--user korrin] [--password korrin]
//                  [--catalogue src] [--admin adm] [--page-size 10]
// Prints one line: groups=<n> seconds=<s> groups_per_second=<r>. Exit status 0
// on success; 1 with a message on standard error when a connection, a statement
// or the first group's sanity check fails; 2 for bad arguments.
#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <latch>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct options {
  std::string host = "127.0.0.1";
  unsigned port = 0;
  std::string user = "korrin";
  std::string password = "korrin";
  std::string catalogue = "src";
  std::string admin = "adm";
  std::string token;
  std::string route;
  int threads = 1;
  double seconds = 10;
  int page_size = 10;
};

struct parsed_options {
  options opts;
  std::string error;  // empty on success
};

template <class Int>
bool parse_int(std::string_view text, Int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// A duration such as "5" or "2.5", at least 0.1 s and at most a day.
bool parse_seconds(std::string_view text, double& out) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (!(value >= 0.1 && value <= 86400)) return false;
  out = value;
  return true;
}

// Database names are pasted into the statement texts (they cannot be bound),
// so only plain identifiers are accepted.
bool is_identifier(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

parsed_options parse_args(int argc, char** argv) {
  parsed_options r;
  options& o = r.opts;
  for (int i = 1; i < argc; i += 2) {
    std::string_view key = argv[i];
    if (i + 1 >= argc) {
      r.error = "missing value for " + std::string(key);
      return r;
    }
    std::string_view value = argv[i + 1];
    bool ok = true;
    if (key == "--host") {
      o.host = value;
    } else if (key == "--port") {
      ok = parse_int(value, o.port) && o.port > 0 && o.port < 65536;
    } else if (key == "--user") {
      o.user = value;
    } else if (key == "--password") {
      o.password = value;
    } else if (key == "--catalogue") {
      o.catalogue = value;
      ok = is_identifier(value);
    } else if (key == "--admin") {
      o.admin = value;
      ok = is_identifier(value);
    } else if (key == "--token") {
      o.token = value;
    } else if (key == "--route") {
      o.route = value;
      ok = value == "wallets" || value == "chains";
    } else if (key == "--threads") {
      ok = parse_int(value, o.threads) && o.threads >= 1 && o.threads <= 1000;
    } else if (key == "--seconds") {
      ok = parse_seconds(value, o.seconds);
    } else if (key == "--page-size") {
      ok = parse_int(value, o.page_size) && o.page_size >= 1;
    } else {
      r.error = "unknown option " + std::string(key);
      return r;
    }
    if (!ok) {
      r.error = "bad value for " + std::string(key) + ": " + std::string(value);
      return r;
    }
  }
  if (o.port == 0) r.error = "--port is required";
  else if (o.token.empty()) r.error = "--token is required";
  else if (o.route.empty()) r.error = "--route is required";
  return r;
}

struct statement_text {
  std::string sql;
  bool binds_token;
};

// The statements of one request, in the order the service sends them.
std::vector<statement_text> request_statements(const options& o) {
  const std::string admin_table = "`" + o.admin + "`.`gli_admin`";
  const std::string table =
      "`" + o.catalogue + "`.`" + (o.route == "wallets" ? "coin_platform" : "wallet_chain") + "`";
  const std::string lookup_tail =
      " WHERE (access_token = ?) ORDER BY " + admin_table + ".`uid` ASC LIMIT 1";
  return {
      {"SELECT uid FROM " + admin_table + lookup_tail, true},
      {"SELECT * FROM " + admin_table + lookup_tail, true},
      {"SELECT count(*) FROM " + table, false},
      {"SELECT * FROM " + table + " LIMIT " + std::to_string(o.page_size) + " OFFSET 0", false},
  };
}

// One result column's receiving buffers. Numbers arrive in their own binary
// form; everything else as bytes, into a small buffer, and a value that does not
// fit is read again in full through mysql_stmt_fetch_column, as a row mapper
// that does not know the longest value in advance would.
struct column_buffer {
  enum_field_types type = MYSQL_TYPE_STRING;
  std::int64_t integer = 0;
  double real = 0;
  float real32 = 0;
  std::vector<char> bytes;     // bound: short values land here
  std::vector<char> overflow;  // longer values are fetched again into this
  unsigned long length = 0;
  my_bool is_null = 0;
  my_bool truncated = 0;
};

class prepared_statement {
 public:
  prepared_statement() = default;
  prepared_statement(const prepared_statement&) = delete;
  prepared_statement& operator=(const prepared_statement&) = delete;
  ~prepared_statement() {
    if (stmt_ != nullptr) mysql_stmt_close(stmt_);
  }

  /// Prepares `text` on `conn` and sets up its parameter and result bindings.
  /// Returns an empty string on success, else the error text.
  std::string prepare(MYSQL* conn, const statement_text& text, const std::string& token) {
    stmt_ = mysql_stmt_init(conn);
    if (stmt_ == nullptr) return "mysql_stmt_init failed";
    if (mysql_stmt_prepare(stmt_, text.sql.data(), text.sql.size()) != 0) return error(text.sql);
    token_ = token;
    if (text.binds_token) {
      param_ = MYSQL_BIND{};
      param_.buffer_type = MYSQL_TYPE_STRING;
      param_.buffer = token_.data();
      param_.buffer_length = token_.size();
      token_length_ = token_.size();
      param_.length = &token_length_;
      if (mysql_stmt_bind_param(stmt_, &param_) != 0) return error(text.sql);
    }
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
    if (meta == nullptr) return "statement gives no result: " + text.sql;
    const unsigned n = mysql_num_fields(meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    columns_.resize(n);
    binds_.assign(n, MYSQL_BIND{});
    for (unsigned i = 0; i < n; ++i) bind_column(fields[i].type, columns_[i], binds_[i]);
    mysql_free_result(meta);
    return {};
  }

  /// Runs the statement and reads every row. Returns an empty string on
  /// success, else the error text; `rows` receives the number of rows read.
  std::string run(std::uint64_t& rows) {
    rows = 0;
    if (mysql_stmt_execute(stmt_) != 0) return error("execute");
    if (mysql_stmt_bind_result(stmt_, binds_.data()) != 0) return error("bind result");
    for (;;) {
      const int rc = mysql_stmt_fetch(stmt_);
      if (rc == MYSQL_NO_DATA) break;
      if (rc == 1) return error("fetch");
      if (rc == MYSQL_DATA_TRUNCATED) {
        std::string failed = fetch_truncated();
        if (!failed.empty()) return failed;
      }
      ++rows;
    }
    mysql_stmt_free_result(stmt_);
    return {};
  }

  /// The count of a `SELECT count(*)` row most recently fetched.
  std::int64_t first_integer() const { return columns_.empty() ? 0 : columns_[0].integer; }

 private:
  static void bind_column(enum_field_types type, column_buffer& col, MYSQL_BIND& b) {
    b.is_null = &col.is_null;
    b.length = &col.length;
    b.error = &col.truncated;
    switch (type) {
      case MYSQL_TYPE_TINY:
      case MYSQL_TYPE_SHORT:
      case MYSQL_TYPE_INT24:
      case MYSQL_TYPE_LONG:
      case MYSQL_TYPE_LONGLONG:
        col.type = MYSQL_TYPE_LONGLONG;
        b.buffer = &col.integer;
        break;
      case MYSQL_TYPE_FLOAT:
        col.type = MYSQL_TYPE_FLOAT;
        b.buffer = &col.real32;
        break;
      case MYSQL_TYPE_DOUBLE:
        col.type = MYSQL_TYPE_DOUBLE;
        b.buffer = &col.real;
        break;
      default:
        col.type = MYSQL_TYPE_STRING;
        col.bytes.resize(256);
        b.buffer = col.bytes.data();
        b.buffer_length = col.bytes.size();
        break;
    }
    b.buffer_type = col.type;
  }

  // Reads in full the columns whose value did not fit into their bound buffer.
  // The bound buffer stays as it is (the statement keeps its address for the
  // remaining rows); the whole value goes to a second buffer.
  std::string fetch_truncated() {
    for (unsigned i = 0; i < columns_.size(); ++i) {
      column_buffer& col = columns_[i];
      if (!col.truncated || col.type != MYSQL_TYPE_STRING) continue;
      col.overflow.resize(col.length);
      unsigned long length = 0;
      MYSQL_BIND b{};
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = col.overflow.data();
      b.buffer_length = col.overflow.size();
      b.length = &length;
      if (mysql_stmt_fetch_column(stmt_, &b, i, 0) != 0) return error("fetch column");
    }
    return {};
  }

  std::string error(const std::string& what) const {
    return what + ": " + mysql_stmt_error(stmt_);
  }

  MYSQL_STMT* stmt_ = nullptr;
  std::string token_;
  unsigned long token_length_ = 0;
  MYSQL_BIND param_{};
  std::vector<column_buffer> columns_;
  std::vector<MYSQL_BIND> binds_;
};

struct shared_state {
  const options* opts = nullptr;
  std::vector<statement_text> statements;
  std::latch* ready = nullptr;     // every worker connected and prepared (or failed)
  std::latch* go = nullptr;        // the clock has started
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::atomic<std::uint64_t> groups{0};
  std::mutex error_mutex;
  std::string first_error;

  void fail(std::string message) {
    std::lock_guard lock(error_mutex);
    if (first_error.empty()) first_error = std::move(message);
    failed = true;
  }
};

// The first group proves the statements read what the service would: the
// token names one row and the page is full (or holds every row).
std::string check_first_group(const std::vector<std::uint64_t>& rows, std::int64_t total,
                              int page_size) {
  if (rows[0] != 1 || rows[1] != 1) return "the token names no gli_admin row";
  const auto expected = static_cast<std::uint64_t>(std::min<std::int64_t>(total, page_size));
  if (rows[3] != expected) {
    return "the page held " + std::to_string(rows[3]) + " rows, expected " + std::to_string(expected);
  }
  return {};
}

// Connects, prepares, then runs groups until told to stop. `prepared` tells
// the caller whether `ready` was already counted down here.
std::string work(MYSQL* conn, shared_state& s, std::uint64_t& done, bool& prepared) {
  const options& o = *s.opts;
  // The service's connections speak utf8mb4; another character set would make
  // the server convert every text value and measure a different cost.
  mysql_options(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (mysql_real_connect(conn, o.host.c_str(), o.user.c_str(), o.password.c_str(),
                         o.catalogue.c_str(), o.port, nullptr, 0) == nullptr) {
    return std::string("connect: ") + mysql_error(conn);
  }
  std::vector<prepared_statement> stmts(s.statements.size());
  for (std::size_t i = 0; i < stmts.size(); ++i) {
    std::string failed = stmts[i].prepare(conn, s.statements[i], o.token);
    if (!failed.empty()) return failed;
  }
  prepared = true;
  s.ready->count_down();
  s.go->wait();
  std::vector<std::uint64_t> rows(stmts.size());
  bool first = true;
  while (!s.stop.load(std::memory_order_relaxed) && !s.failed.load(std::memory_order_relaxed)) {
    for (std::size_t i = 0; i < stmts.size(); ++i) {
      std::string failed = stmts[i].run(rows[i]);
      if (!failed.empty()) return failed;
    }
    if (first) {
      std::string wrong = check_first_group(rows, stmts[2].first_integer(), o.page_size);
      if (!wrong.empty()) return wrong;
      first = false;
    }
    ++done;
  }
  return {};
}

void worker(shared_state& s) {
  mysql_thread_init();
  MYSQL* conn = mysql_init(nullptr);
  std::uint64_t done = 0;
  bool prepared = false;
  std::string failed = conn == nullptr ? "mysql_init failed" : work(conn, s, done, prepared);
  if (!failed.empty()) s.fail(std::move(failed));
  // A worker that failed before it was ready must still release the main thread.
  if (!prepared) s.ready->count_down();
  s.groups += done;
  if (conn != nullptr) mysql_close(conn);
  mysql_thread_end();
}

}  // namespace

int main(int argc, char** argv) {
  parsed_options parsed = parse_args(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "korrin_ceiling: %s\n", parsed.error.c_str());
    return 2;
  }
  const options& o = parsed.opts;
  if (mysql_library_init(0, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "korrin_ceiling: mysql_library_init failed\n");
    return 1;
  }
  shared_state s;
  s.opts = &o;
  s.statements = request_statements(o);
  std::latch ready(o.threads);
  std::latch go(1);
  s.ready = &ready;
  s.go = &go;

  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(o.threads));
  for (int i = 0; i < o.threads; ++i) threads.emplace_back(worker, std::ref(s));
  ready.wait();

  // The clock starts once every connection is open and prepared, so connecting
  // is not counted against the rate.
  const auto start = std::chrono::steady_clock::now();
  go.count_down();
  const auto deadline = start + std::chrono::duration<double>(o.seconds);
  while (std::chrono::steady_clock::now() < deadline && !s.failed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  s.stop = true;
  for (auto& t : threads) t.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  mysql_library_end();

  if (s.failed) {
    std::fprintf(stderr, "korrin_ceiling: %s\n", s.first_error.c_str());
    return 1;
  }
  const std::uint64_t groups = s.groups.load();
  std::printf("groups=%llu seconds=%.3f groups_per_second=%.1f\n",
              static_cast<unsigned long long>(groups), elapsed,
              static_cast<double>(groups) / elapsed);
  return 0;
}
