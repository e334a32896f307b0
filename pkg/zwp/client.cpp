/*
 * Talks to the local discovery service over a stream socket. A call builds a form-encoded POST,
 * then sends it and reads the answer under one deadline, and separates success from the service's
 * refusals. The socket path and results directory are process-wide state behind a mutex, filled
 * with defaults on first read unless SetConfig came first. Result files the service names are read
 * under a file lock and then removed. Answers are decoded in either the current or the legacy
 * shape.
 */
#include "pkg/zwp/client.h"

#include <mutex>

#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/nvx-shared/unixsocket/unixsocket.h"
#include "pkg/platform/file_lock.h"
#include "pkg/platform/http.h"
#include "pkg/platform/http1.h"
#include "pkg/platform/stream_socket.h"
#include "pkg/zwp/result_path.h"

namespace quillet::zwp {

namespace {

// Guards configSet and config; both are read and written only while it is held.
std::mutex configLock;
bool configSet = false;
ClientConfig config;

// The form body: keys in ascending order (the map's order).
std::string FormBody(const std::map<std::string, std::string>& fields) {
    std::string body;
    // std::map iterates in ascending key order, so address comes before zwp_id; an empty map gives
    // an empty body.
    for (const auto& [k, v] : fields) {
        if (!body.empty()) body += '&';
        body += platform::FormEncode(k, v);
    }
    return body;
}

struct Exchange {
    result::Result<platform::HttpAnswer> answer = result::Error("no answer");
    // Set only once the whole request went out; the caller uses it to tell a read failure from a
    // request failure.
    bool sent = false;
};

// Connects, sends the request and reads the answer, all before the deadline.
Exchange Post(const std::string& socketPath, const std::string& request,
              std::chrono::steady_clock::time_point deadline) {
    Exchange ex;
    // The socket's owner is checked before any connection; a failed check ends the exchange with
    // sent still false.
    if (result::Error e = unixsocket::CheckSocketOwner(socketPath)) {
        ex.answer = e;
        return ex;
    }
    auto sock = platform::StreamSocket::Connect(socketPath, deadline);
    if (!sock.ok()) {
        ex.answer = sock.error();
        return ex;
    }
    if (result::Error e = sock.value().SendAll(request, deadline)) {
        ex.answer = e;
        return ex;
    }
    ex.sent = true;
    platform::StreamSocket& s = sock.value();
    // Connect, send and read all use the same deadline, so together they stay within the caller's
    // time-out, and a stalled service ends as an error.
    ex.answer =
        platform::ReadAnswer([&](char* buf, size_t n) { return s.Receive(buf, n, deadline); });
    return ex;
}

}  // namespace

ClientConfig CurrentConfig() {
    std::lock_guard<std::mutex> g(configLock);
    if (!configSet) {
        config.socketPath = unixsocket::SocketName("kq", "dot-net-discovery-api.sock");
        // Walks up from the sockets directory. For a value like /a/b/kq/, trimming gives /a/b/kq,
        // the last slash keeps /a/b/, and appending gives /a/b/results/. With no slash at all the
        // result is just results/.
        config.resultsDir = unixsocket::SocketName("kq", "");
        // The results live beside the sockets directory.
        const std::string_view dir = unicode::TrimRightChars(config.resultsDir, "/");
        size_t slash = dir.rfind('/');
        config.resultsDir =
            (slash == std::string::npos ? std::string() : std::string(dir.substr(0, slash + 1))) +
            "results/";
        configSet = true;
    }
    return config;
}

void SetConfig(const ClientConfig& c) {
    std::lock_guard<std::mutex> g(configLock);
    config = c;
    // Marking it set keeps a later CurrentConfig from overwriting these values with defaults.
    configSet = true;
}

ApiAnswer commanZwpAPICall(const std::string& name,
                           const std::map<std::string, std::string>& fields,
                           std::chrono::milliseconds timeout, const nvxlogger::Logger& logger) {
    ApiAnswer out;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Connection: close lets the service end the body by closing the socket.
    std::string request = platform::BuildRequest(
        "POST", "zwp.local", "/api/discovery/" + name,
        {{"Content-Type", "application/x-www-form-urlencoded"}, {"Connection", "close"}},
        FormBody(fields));
    Exchange ex = Post(CurrentConfig().socketPath, request, deadline);
    if (!ex.answer.ok()) {
        out.err = ex.answer.error();
        if (logger) {
            if (ex.sent) {
                logger->Errorf("ZWP %s read body error: %+v", name, out.err);
            } else {
                logger->Errorf("ZWP %s Request error: %+v", name, out.err);
            }
        }
        return out;
    }
    const platform::HttpAnswer& a = ex.answer.value();
    // Any 2xx status counts as success. Only then are body and status filled, so an error result
    // keeps them empty and 0.
    if (a.status >= 200 && a.status <= 299) {
        out.body = a.body;
        out.status = a.status;
        return out;
    }
    auto refusal = DecodeServiceError(a.body);
    if (refusal.ok()) {
        out.err = result::Error(refusal.value().ErrorMessage);
        out.fatal = refusal.value().IsFatalError;
        if (logger) {
            logger->Errorf("API error %s from ZWP Proxy isFatalError: %t, error: %+v", name,
                           out.fatal, out.err);
        }
    } else {
        if (logger) {
            logger->Errorf("Error %s unmarshaling ZWP Proxy NetServiceError: data: %s, error: %+v",
                           name, a.body, refusal.error());
        }
        // With no decodable refusal, the raw body becomes the error text. An empty body would give
        // an empty text, so the decode error is used instead.
        out.err = a.body.empty() ? refusal.error() : result::Error(a.body);
    }
    return out;
}

bool isLegacyMode(const std::string& zwpId, const nvxlogger::Logger& logger) {
    ApiAnswer a = commanZwpAPICall("mode", {{"zwp_id", zwpId}}, std::chrono::seconds(10), logger);
    // Any error, any status other than exactly 200, or any other body, even one with a trailing
    // line feed, answers false.
    return !a.err && a.status == 200 && a.body == "legacy";
}

result::Result<std::string> waitForResults(const std::string& path, const nvxlogger::Logger& logger,
                                           std::chrono::steady_clock::time_point deadline) {
    auto checked = CheckResultPath(path, CurrentConfig().resultsDir);
    auto fail = [&](const std::string& text, const result::Error& err) {
        if (logger) logger->Errorf("%s error: %+v", text, err);
        return result::Error(text);
    };
    // A path the check rejects and a lock that fails give the same lock message; the underlying
    // cause reaches only the log.
    if (!checked.ok())
        return fail("ZWPPayload: could not lock payload [" + path + "]", checked.error());
    auto locked = platform::LockedFile::Lock(checked.value(), deadline);
    if (!locked.ok())
        return fail("ZWPPayload: could not lock payload [" + path + "]", locked.error());
    auto content = locked.value().ReadAll(platform::kDefaultMaxBody);
    locked.value().Unlock();
    // The file is removed once read and unlocked, even when the read failed, before that failure
    // is returned.
    RemoveResultFile(checked.value());
    if (!content.ok()) return fail("ZWPPayload: payload read [" + path + "]", content.error());
    return content.value();
}

result::Result<NetRunResults> processResults(const std::string& bytes) {
    bool listed = false;
    auto all = DecodeRunResults(bytes, &listed);
    if (!all.ok()) return all.error();
    // An answer that is one result object rather than the results record.
    if (all.value().Results.empty() && !listed) {
        auto one = DecodeRunResult(bytes);
        if (one.ok()) all.value().Results.push_back(std::move(one.value()));
    }
    return all;
}

result::Result<NetRunResults> ConvertLegacyRun(const std::string& bytes,
                                               const nvxlogger::Logger& logger) {
    auto legacy = DecodeLegacyList(bytes);
    if (!legacy.ok()) {
        if (logger) {
            logger->Errorf("ZWP Request Error %+v", legacy.error());
            logger->Debugf("ZWP Request Error data: %s", bytes);
        }
        return legacy.error();
    }
    NetRunResults out;
    for (const NetCommandLegacy& l : legacy.value()) {
        // Only Type, Key, Command, Error and Data carry over, in list order; other legacy fields
        // are dropped.
        out.Results.push_back(NetRunResult{l.Type, l.Key, l.Command, l.Error, l.Data});
    }
    return out;
}

}  // namespace quillet::zwp
