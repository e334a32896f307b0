// The database client layer: owned ODBC handles (odbc32 on Windows, unixODBC
// elsewhere) behind a small interface, so that the connectors and their tests
// never touch a raw handle. A session connects on its first query.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/database/value.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::database {

// What one query returned: the column names, the rows, the read failures of
// single rows (row index and text), and the failure that ended fetching.
struct QueryResult {
    std::vector<std::string> Columns;
    Rows Data;
    std::vector<std::pair<size_t, result::Error>> RowErrors;
    result::Error FetchError;
};

// One database session.
class Session {
  public:
    virtual ~Session() = default;
    // Runs one SQL text; connects first when not yet connected.
    virtual result::Result<QueryResult> Query(const std::string& sql) = 0;
    // Ends the session: nil once disconnected, and when it never connected
    // or an earlier call gave its connection up (that call's answer said
    // so). Else the driver's failure to disconnect, or a time-out when the
    // disconnect did not come back within the grace: the connection is then
    // given up.
    virtual result::Error Close() = 0;
};

using SessionPtr = std::shared_ptr<Session>;

// Makes sessions from ODBC connection strings (keyword=value;...). The
// default one is the host's ODBC; tests put a recorded one in its place.
class Client {
  public:
    virtual ~Client() = default;
    // A session for the string, with the login and query time-outs in
    // seconds (300 when not positive). The connect, each statement and each
    // fetch end by their time-out whatever the server does: a call past it
    // fails as a time-out, and a connection whose call cannot be cancelled
    // is given up. Opens nothing on the network.
    virtual result::Result<SessionPtr> Open(const std::string& odbcString, int loginTimeout,
                                            int queryTimeout) = 0;
    // Whether the named ODBC driver is installed.
    virtual bool HasDriver(const std::string& name) = 0;
};

Client& OdbcClient();
// Replaces the client that connectors use (null restores the host's ODBC).
void SetClientForTest(Client* client);
Client& CurrentClient();

// A failure in the client's words, with the kind that the connectors'
// retries act on (TLS refused, certificate not verified) where the words
// tell it, and for the log a hint appended to the TLS refusals.
result::Error MapClientError(const std::string& text);

// Quotes an ODBC connection-string value in braces when it holds a
// separator, brace or blank at either end ("}" doubled).
std::string OdbcValue(const std::string& value);
// Appends "key=value;" to an ODBC connection string, the value quoted by OdbcValue.
void AddOdbcKey(std::string& out, const char* key, const std::string& value);

}  // namespace quillet::database
