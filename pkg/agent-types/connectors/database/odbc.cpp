#include "pkg/agent-types/connectors/database/odbc.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "pkg/agent-types/connectors/database/odbc_text.h"
#include "pkg/agent-types/connectors/database/session_worker.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/platform/unique_any.h"
#include "pkg/platform/utf16.h"

namespace quillet::database {

namespace {

// An owned ODBC handle of one type.
template <SQLSMALLINT HandleType>
struct OdbcHandleTraits {
    using Type = SQLHANDLE;
    static Type None() { return SQL_NULL_HANDLE; }
    static bool Valid(Type h) { return h != SQL_NULL_HANDLE; }
    static void Close(Type h) { SQLFreeHandle(HandleType, h); }
};
using EnvironmentHandle = platform::UniqueAny<OdbcHandleTraits<SQL_HANDLE_ENV>>;
using ConnectionHandle = platform::UniqueAny<OdbcHandleTraits<SQL_HANDLE_DBC>>;
using StatementHandle = platform::UniqueAny<OdbcHandleTraits<SQL_HANDLE_STMT>>;

std::u16string ToWide(const std::string& s) {
    return platform::Utf8ToUtf16(s);
}
std::string FromWide(const SQLWCHAR* s, size_t n) {
    static_assert(sizeof(SQLWCHAR) == 2, "ODBC wide characters are UTF-16 units");
    return platform::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s), n));
}
SQLWCHAR* W(std::u16string& s) {
    return reinterpret_cast<SQLWCHAR*>(s.data());
}

// Every diagnostic record of a handle as "SQLSTATE: text", joined by "; ".
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE h, std::string* firstState = nullptr) {
    std::string out;
    for (SQLSMALLINT i = 1; i <= 8; ++i) {
        SQLWCHAR state[6] = {};
        SQLWCHAR msg[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, h, i, state, &native, msg, 1024, &len);
        if (!SQL_SUCCEEDED(rc)) break;
        if (len < 0) len = 0;
        if (len > 1023) len = 1023;
        std::string st = FromWide(state, 5);
        if (firstState && firstState->empty()) *firstState = st;
        if (!out.empty()) out += "; ";
        out += st + ": " + FromWide(msg, static_cast<size_t>(len));
    }
    return out.empty() ? "unknown ODBC failure" : out;
}

result::Error Failure(SQLSMALLINT type, SQLHANDLE h) {
    return MapClientError(Diagnostics(type, h));
}

// The process's one ODBC environment (ODBC 3 behaviour). Never freed: a
// given-up connection stays allocated on it, possibly inside a driver call,
// until the process ends.
SQLHANDLE Environment() {
    static EnvironmentHandle* env = new EnvironmentHandle();
    static std::once_flag once;
    std::call_once(once, [] {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env->Put()))) {
            env->Reset();
            return;
        }
        SQLSetEnvAttr(env->Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                      0);
    });
    return env->Get();
}

// The whole text of a column as UTF-16 units, read piece by piece.
result::Result<std::optional<std::string>> GetText(SQLHSTMT st, SQLUSMALLINT col) {
    std::u16string acc;
    SQLWCHAR buf[2048];
    for (int guard = 0; guard < 1 << 20; ++guard) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(st, col, SQL_C_WCHAR, buf, sizeof(buf), &ind);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) return Failure(SQL_HANDLE_STMT, st);
        if (ind == SQL_NULL_DATA) return std::optional<std::string>();
        const size_t cap = sizeof(buf) / sizeof(SQLWCHAR) - 1;
        size_t n = (ind == SQL_NO_TOTAL ||
                    ind / static_cast<SQLLEN>(sizeof(SQLWCHAR)) > static_cast<SQLLEN>(cap))
                       ? cap
                       : static_cast<size_t>(ind) / sizeof(SQLWCHAR);
        acc.append(reinterpret_cast<const char16_t*>(buf), n);
        if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO (01004): more to come
    }
    return std::optional<std::string>(
        platform::Utf16ToUtf8(std::u16string_view(acc.data(), acc.size())));
}

// The whole of a binary column, read piece by piece.
result::Result<std::optional<Bytes>> GetBytes(SQLHSTMT st, SQLUSMALLINT col) {
    Bytes acc;
    uint8_t buf[4096];
    for (int guard = 0; guard < 1 << 20; ++guard) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(st, col, SQL_C_BINARY, buf, sizeof(buf), &ind);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) return Failure(SQL_HANDLE_STMT, st);
        if (ind == SQL_NULL_DATA) return std::optional<Bytes>();
        size_t n = (ind == SQL_NO_TOTAL || ind > static_cast<SQLLEN>(sizeof(buf)))
                       ? sizeof(buf)
                       : static_cast<size_t>(ind);
        acc.insert(acc.end(), buf, buf + n);
        if (rc == SQL_SUCCESS) break;
    }
    return std::optional<Bytes>(std::move(acc));
}

// A fixed-size C value of the column.
template <class T>
result::Result<std::optional<T>> GetFixed(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT ctype) {
    T v{};
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(st, col, ctype, &v, sizeof(v), &ind);
    if (!SQL_SUCCEEDED(rc)) return Failure(SQL_HANDLE_STMT, st);
    if (ind == SQL_NULL_DATA) return std::optional<T>();
    return std::optional<T>(v);
}

constexpr SQLSMALLINT kSqlServerTimeOffset = -155;  // datetimeoffset

result::Result<Value> GetValue(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT type) {
    switch (type) {
        case SQL_BIT: {
            auto r = GetFixed<unsigned char>(st, col, SQL_C_BIT);
            if (!r.ok()) return r.error();
            return r.value() ? Value(*r.value() != 0) : Value();
        }
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT: {
            auto r = GetFixed<int64_t>(st, col, SQL_C_SBIGINT);
            if (!r.ok()) return r.error();
            return r.value() ? Value(*r.value()) : Value();
        }
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE: {
            auto r = GetFixed<double>(st, col, SQL_C_DOUBLE);
            if (!r.ok()) return r.error();
            return r.value() ? Value(*r.value()) : Value();
        }
        case SQL_TYPE_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TIMESTAMP:
        case SQL_DATE: {
            auto r = GetFixed<SQL_TIMESTAMP_STRUCT>(st, col, SQL_C_TYPE_TIMESTAMP);
            if (!r.ok()) return r.error();
            if (!r.value()) return Value();
            const SQL_TIMESTAMP_STRUCT& t = *r.value();
            return Value(types::Time::FromCivil(t.year, t.month, t.day, t.hour, t.minute, t.second,
                                                t.fraction));
        }
        case SQL_GUID: {
            auto r = GetFixed<SQLGUID>(st, col, SQL_C_GUID);
            if (!r.ok()) return r.error();
            if (!r.value()) return Value();
            const SQLGUID& g = *r.value();
            Guid out;
            for (int i = 0; i < 4; ++i) out.bytes[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
            for (int i = 0; i < 2; ++i) {
                out.bytes[4 + i] = static_cast<uint8_t>(g.Data2 >> (8 * i));
                out.bytes[6 + i] = static_cast<uint8_t>(g.Data3 >> (8 * i));
            }
            std::memcpy(&out.bytes[8], g.Data4, 8);
            return Value(out);
        }
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: {
            auto r = GetBytes(st, col);
            if (!r.ok()) return r.error();
            return r.value() ? Value(std::move(*r.value())) : Value();
        }
        default:
            break;
    }
    auto r = GetText(st, col);
    if (!r.ok()) return r.error();
    if (!r.value()) return Value();
    const std::string& s = *r.value();
    if (type == SQL_NUMERIC || type == SQL_DECIMAL) return NumberFromText(s);
    if (type == kSqlServerTimeOffset) return TimeFromOffsetText(s);
    return Value(s);
}

// How long a cancelled call may take to come back before its connection is
// given up.
constexpr std::chrono::seconds kCancelGrace{5};
// The limit of a connect or a statement when none is configured.
constexpr int kDefaultLimitSeconds = 300;

int LimitSeconds(int configured) {
    return configured > 0 ? configured : kDefaultLimitSeconds;
}

result::Error TimeoutError(int seconds, bool givenUp) {
    std::string text =
        gofmt::Sprintf("timeout: the database server did not answer within %d s", seconds);
    if (givenUp) text += "; the connection is given up";
    return result::Error(text);
}

// The statement of one query. Its cancel is withdrawn, and a cancel under
// way waited for, before the handle is freed.
class WatchedStatement {
  public:
    explicit WatchedStatement(CallWatch& watch) : watch_(watch) {}
    ~WatchedStatement() { watch_.Disarm(); }
    WatchedStatement(const WatchedStatement&) = delete;
    WatchedStatement& operator=(const WatchedStatement&) = delete;
    // Starts the limit of the next call, cancelled through this statement.
    bool Arm(std::chrono::seconds limit) {
        SQLHANDLE h = handle.Get();
        return watch_.Arm(limit, [h] { SQLCancel(h); });
    }
    StatementHandle handle;

  private:
    CallWatch& watch_;
};

// One query on a connection, run on the session's worker: the statement and
// every fetch each under the limit. Owns what it uses, as a given-up job
// outlives its session.
result::Result<QueryResult> RunQuery(CallWatch& watch, SQLHANDLE dbc, std::u16string wsql,
                                     int configured) {
    const int seconds = LimitSeconds(configured);
    const std::chrono::seconds limit(seconds);
    const result::Error timedOut = TimeoutError(seconds, false);
    WatchedStatement st(watch);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, st.handle.Put()))) {
        return Failure(SQL_HANDLE_DBC, dbc);
    }
    // The server's own bound, where the driver passes one on.
    if (configured > 0) {
        SQLSetStmtAttr(st.handle.Get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(configured)), 0);
    }
    if (!st.Arm(limit)) return timedOut;
    SQLRETURN rc = SQLExecDirectW(st.handle.Get(), W(wsql), static_cast<SQLINTEGER>(wsql.size()));
    if (watch.Expired()) return timedOut;
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) return Failure(SQL_HANDLE_STMT, st.handle.Get());

    QueryResult out;
    SQLSMALLINT ncols = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(st.handle.Get(), &ncols))) {
        return Failure(SQL_HANDLE_STMT, st.handle.Get());
    }
    std::vector<SQLSMALLINT> types(static_cast<size_t>(ncols));
    for (SQLSMALLINT c = 1; c <= ncols; ++c) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(st.handle.Get(), static_cast<SQLUSMALLINT>(c), name, 256,
                                           &len, &type, &size, &digits, &nullable))) {
            return Failure(SQL_HANDLE_STMT, st.handle.Get());
        }
        if (len < 0) len = 0;
        if (len > 255) len = 255;
        out.Columns.push_back(FromWide(name, static_cast<size_t>(len)));
        types[static_cast<size_t>(c - 1)] = type;
    }
    if (watch.Expired()) return timedOut;
    if (ncols == 0) return out;
    for (;;) {
        // One limit for each fetch with the reads of its row.
        if (!st.Arm(limit)) {
            out.FetchError = timedOut;
            break;
        }
        rc = SQLFetch(st.handle.Get());
        if (watch.Expired()) {
            out.FetchError = timedOut;
            break;
        }
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) {
            out.FetchError = Failure(SQL_HANDLE_STMT, st.handle.Get());
            break;
        }
        Row row;
        for (SQLSMALLINT c = 1; c <= ncols; ++c) {
            auto v = GetValue(st.handle.Get(), static_cast<SQLUSMALLINT>(c),
                              types[static_cast<size_t>(c - 1)]);
            if (!v.ok()) {
                out.RowErrors.emplace_back(out.Data.size(), v.error());
                break;
            }
            row[out.Columns[static_cast<size_t>(c - 1)]] = std::move(v).value();
        }
        if (watch.Expired()) {
            out.FetchError = timedOut;
            break;
        }
        out.Data.push_back(std::move(row));
    }
    // Closing may read what is left of the result from the server.
    if (st.Arm(limit)) SQLCloseCursor(st.handle.Get());
    return out;
}

// What a connect job hands back.
struct ConnectOutcome {
    bool connected = false;
    result::Error err{"the connection was not made"};
};

// A session whose driver calls run on a worker of its own, each under its
// limit (the login time-out for the connect with the driver's own statements
// after the login, the query time-out for each statement and each fetch). A
// call past its limit is cancelled; a connection whose call does not come
// back within the grace after that is given up: its handles are left to the
// driver for good (never freed, as the driver may still be using them) and
// every later query fails at once.
class OdbcSession : public Session {
  public:
    OdbcSession(std::string cs, int login, int query)
        : connString_(std::move(cs)),
          loginTimeout_(login),
          queryTimeout_(query),
          worker_(kCancelGrace) {}
    ~OdbcSession() override { (void)Close(); }  // nothing to report to at the end

    result::Result<QueryResult> Query(const std::string& sql) override {
        if (worker_.GivenUp()) {
            return result::Error(
                "the connection to the database server was given up after a "
                "timeout");
        }
        if (!connected_) {
            result::Error err = connect();
            if (err) return err;
        }
        auto out =
            std::make_shared<result::Result<QueryResult>>(result::Error("the query did not run"));
        const SQLHANDLE dbc = dbc_.Get();
        const int configured = queryTimeout_;
        const JobEnd end =
            worker_.Run([out, dbc, configured, wsql = ToWide(sql)](
                            CallWatch& watch) { *out = RunQuery(watch, dbc, wsql, configured); },
                        std::chrono::seconds(LimitSeconds(queryTimeout_)));
        switch (end) {
            case JobEnd::Done:
            case JobEnd::TimedOut:
                return std::move(*out);
            case JobEnd::GivenUp:
                giveUp();
                return TimeoutError(LimitSeconds(queryTimeout_), true);
            case JobEnd::NotRun:
                break;
        }
        return result::Error("no thread can be started for the database session");
    }

    result::Error Close() override {
        // Given up by an earlier call, whose answer said so: nothing is
        // disconnected, and nothing more is known.
        if (worker_.GivenUp()) {
            giveUp();
            return result::Error();
        }
        result::Error err;
        if (connected_) err = disconnect();
        connected_ = false;
        dbc_.Reset();
        worker_.Stop();
        return err;
    }

  private:
    // The disconnect, bounded by the grace. One that does not come back
    // within it (or cannot run) leaves the connection given up, and fails.
    result::Error disconnect() {
        const SQLHANDLE dbc = dbc_.Get();
        auto failure = std::make_shared<result::Error>();
        const JobEnd end = worker_.Run(
            [dbc, failure](CallWatch&) {
                if (!SQL_SUCCEEDED(SQLDisconnect(dbc))) *failure = Failure(SQL_HANDLE_DBC, dbc);
            },
            std::chrono::seconds(kCancelGrace));
        switch (end) {
            case JobEnd::Done:
            case JobEnd::TimedOut:
                return *failure;
            case JobEnd::GivenUp:
                giveUp();
                return TimeoutError(static_cast<int>(kCancelGrace.count()), true);
            case JobEnd::NotRun:
                break;
        }
        giveUp();
        return result::Error("no thread can be started for the database session");
    }

    result::Error connect() {
        SQLHANDLE env = Environment();
        if (env == SQL_NULL_HANDLE) return result::Error("the ODBC environment cannot be made");
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, dbc_.Put()))) {
            dbc_.Reset();
            return Failure(SQL_HANDLE_ENV, env);
        }
        if (loginTimeout_ > 0) {
            const auto t = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout_));
            SQLSetConnectAttr(dbc_.Get(), SQL_ATTR_LOGIN_TIMEOUT, t, 0);
            SQLSetConnectAttr(dbc_.Get(), SQL_ATTR_CONNECTION_TIMEOUT, t, 0);
        }
        auto out = std::make_shared<ConnectOutcome>();
        const SQLHANDLE dbc = dbc_.Get();
        // The completed string holds the password: it is neither kept nor shown.
        const JobEnd end = worker_.Run(
            [out, dbc, wcs = ToWide(connString_)](CallWatch&) mutable {
                SQLRETURN rc =
                    SQLDriverConnectW(dbc, nullptr, W(wcs), static_cast<SQLSMALLINT>(wcs.size()),
                                      nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
                out->connected = SQL_SUCCEEDED(rc);
                out->err = out->connected ? result::Error() : Failure(SQL_HANDLE_DBC, dbc);
            },
            std::chrono::seconds(LimitSeconds(loginTimeout_)));
        switch (end) {
            case JobEnd::Done:
                if (out->connected) break;
                dbc_.Reset();
                return out->err;
            case JobEnd::TimedOut:
                // Connected just too late: closed with the session.
                connected_ = out->connected;
                if (!connected_) dbc_.Reset();
                return TimeoutError(LimitSeconds(loginTimeout_), false);
            case JobEnd::GivenUp:
                giveUp();
                return TimeoutError(LimitSeconds(loginTimeout_), true);
            case JobEnd::NotRun:
                dbc_.Reset();
                return result::Error("no thread can be started for the database session");
        }
        connected_ = true;
        return result::Error();
    }

    // The driver may still be inside a call on the connection, now or at
    // any later time: its handle is deliberately never freed (nor
    // disconnected), and stays allocated until the process ends.
    void giveUp() {
        (void)dbc_.Release();  // forgotten, not freed: the driver may still use it
        connected_ = false;
    }

    std::string connString_;
    int loginTimeout_;
    int queryTimeout_;
    ConnectionHandle dbc_;
    bool connected_ = false;
    SessionWorker worker_;
};

class HostClient : public Client {
  public:
    result::Result<SessionPtr> Open(const std::string& cs, int login, int query) override {
        return SessionPtr(std::make_shared<OdbcSession>(cs, login, query));
    }
    bool HasDriver(const std::string& name) override {
        SQLHANDLE env = Environment();
        if (env == SQL_NULL_HANDLE) return false;
        SQLWCHAR desc[256];
        SQLWCHAR attrs[2048];
        SQLSMALLINT dl = 0, al = 0;
        SQLUSMALLINT dir = SQL_FETCH_FIRST;
        while (SQL_SUCCEEDED(SQLDriversW(env, dir, desc, 256, &dl, attrs, 2048, &al))) {
            dir = SQL_FETCH_NEXT;
            if (dl < 0) dl = 0;
            if (dl > 255) dl = 255;
            if (FromWide(desc, static_cast<size_t>(dl)) == name) return true;
        }
        return false;
    }
};

Client* testClient = nullptr;

}  // namespace

Client& OdbcClient() {
    static HostClient client;
    return client;
}

void SetClientForTest(Client* client) {
    testClient = client;
}

Client& CurrentClient() {
    return testClient ? *testClient : OdbcClient();
}

result::Error MapClientError(const std::string& text) {
    auto has = [&](const std::string& s, const char* part) {
        return s.find(part) != std::string::npos;
    };
    // libpq and psqlODBC: "server does not support SSL, but SSL was required".
    if (has(text, "server does not support SSL")) {
        return result::Error(text + " (SSL is not enabled on the server)",
                             result::ErrorKind::TlsUnavailable);
    }
    // A TLS handshake refused for its protocol version: OpenSSL's words for
    // its own refusal or the server's alert (psqlODBC passes libpq's text on,
    // and libpq adds its hint that the server takes no version in common).
    static constexpr const char* kVersionRefused[] = {
        "unsupported protocol",
        "no protocols available",
        "tlsv1 alert protocol version",
        "wrong version number",
        "does not support any SSL protocol version",
    };
    for (const char* words : kVersionRefused) {
        if (has(text, words)) {
            return result::Error(text + " (tls: protocol version not supported)",
                                 result::ErrorKind::TlsUnavailable);
        }
    }
    // The SQL Server drivers: OpenSSL's words, or Windows' for a chain whose
    // root it does not trust.
    const std::string lower = utils::ToLower(text);
    if (has(lower, "certificate verify failed") ||
        has(lower, "certificate chain was issued by an authority that is not trusted") ||
        has(lower, "certificate verification failed")) {
        return result::Error(text, result::ErrorKind::CertificateUntrusted);
    }
    return result::Error(text);
}

void AddOdbcKey(std::string& out, const char* key, const std::string& value) {
    out += key;
    out += '=';
    out += OdbcValue(value);
    out += ';';
}

std::string OdbcValue(const std::string& value) {
    bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
    for (char c : value) {
        if (c == ';' || c == '{' || c == '}') quote = true;
    }
    if (!quote) return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

}  // namespace quillet::database
