#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/WebSocketEndpoint.h"
#include "net/HTTPHeaders.h"

namespace devserver {

// One request as the back end received it (the journal keeps these).
struct Request {
    std::string method;  // upper case
    std::string path;    // as sent, still percent-encoded
    std::string query;   // text after "?", "" when none
    ns::HTTPHeaders headers;
    std::string body;
    double time = 0;  // ns::Clock::wallNow() when it arrived
    // Captures of ":name" segments of the route pattern that matched.
    std::map<std::string, std::string> params;

    std::string target() const { return query.empty() ? path : path + "?" + query; }
    std::optional<std::string> header(std::string_view name) const { return headers.value(name); }
    // A query field, else a field of an application/x-www-form-urlencoded body; decoded.
    std::optional<std::string> field(std::string_view name) const;
    // Every field of the query, then of the form body, decoded, in order.
    std::vector<std::pair<std::string, std::string>> fields() const;
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    ns::HTTPHeaders headers;

    static Response text(std::string body, std::string contentType = "text/plain; charset=utf-8", int status = 200);
    static Response json(std::string body, int status = 200) {
        return text(std::move(body), "application/json", status);
    }
    static Response xml(std::string body, int status = 200) { return text(std::move(body), "application/xml", status); }
    static Response withStatus(int code);  // a short text body naming the status
};

using Handler = std::function<Response(const Request& request)>;

// What a route does wrong on purpose. Several can combine (status + headers + delay + body).
struct Fault {
    enum class Break {
        None,
        MalformedBody,       // the real body cut in half, served with a matching length
        TruncatedBody,       // headers promise the full length, half the body comes, then the stream ends
        CloseBeforeHeaders,  // the connection is reset before anything is written
        CloseAfterHeaders,   // the headers are written, then the connection is reset
    };
    std::string method = "*";
    std::optional<int> status;
    ns::HTTPHeaders headers;  // added to (or replacing) the reply's own
    double delay = 0;         // real seconds before answering; keep it short
    std::optional<std::string> body;
    Break breakage = Break::None;
    int count = -1;  // the next `count` matching requests; -1 until removed
};

// The development back end: an HTTP server (cpp-httplib) on a loopback address that answers from
// handlers in code, then from the fixture store, records every request and fails on request.
//
// Route and fault patterns match the path: "*" matches any run of characters ("/" included),
// ":name" one path segment (captured into Request::params). Later routes win over earlier ones.
//
// Fixtures: a file DATA/<METHOD>/<path> answers METHOD <path> whatever the query; a "*.routes"
// file anywhere under DATA lists "METHOD /path[?a=1&b=2] file [content-type]" lines (file relative
// to the list; the listed query fields must all be present with those values; the most specific
// line wins). Text replies have every "{{BASE}}" replaced by baseURL().
class DevServer {
  public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;  // 0 = ephemeral
        std::string dataDirectory = DevServer::defaultDataDirectory();
        // One line per request ("GET /path?query -> 200 (123 bytes, 1.2 ms)"); none when empty.
        std::function<void(const std::string& line)> logger;
        // Install the route sets registered with QUORLO_DEVSERVER_ROUTES.
        bool registeredRoutes = true;
    };

    DevServer();
    explicit DevServer(Options options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds and serves on a thread of its own. Returns false when the address cannot be bound.
    bool start();
    void stop();
    bool isRunning() const;
    int port() const;
    const std::string& host() const;
    // "http://127.0.0.1:PORT" (no trailing slash).
    std::string baseURL() const;
    // baseURL() + pathAndQuery.
    std::string url(std::string_view pathAndQuery) const;

    // --- Routes (may be added while running) ---
    void route(std::string_view method, std::string_view pattern, Handler handler);

    // --- Fixtures ---
    void setFixture(std::string_view method, std::string_view pathAndQuery, std::string body,
                    std::string contentType = "");
    const std::string& dataDirectory() const;
    // QUORLO_DEVSERVER_DATA, else the checkout's devserver/data.
    static std::string defaultDataDirectory();
    static std::string contentTypeForPath(std::string_view path);
    std::string expandBase(std::string text) const;

    // --- Journal ---
    std::vector<Request> journal() const;
    // The journal's requests whose path matches `pattern` (and method, unless "*").
    std::vector<Request> requests(std::string_view pattern, std::string_view method = "*") const;
    void clearJournal();

    // --- Faults ---
    using FaultId = int;
    FaultId addFault(std::string_view pattern, Fault fault);
    void removeFault(FaultId id);
    void clearFaults();

    // --- Counters: requests answered per path (not cleared with the journal) ---
    int servedCount(std::string_view pattern, std::string_view method = "*") const;
    void resetCounters();

    // --- WebSocket (started on first use, on a port of its own) ---
    WebSocketEndpoint& webSocket();

    // Route sets other files contribute (see QUORLO_DEVSERVER_ROUTES); installed into every
    // server constructed afterwards whose options ask for them.
    using Installer = std::function<void(DevServer& server)>;
    static bool registerRoutes(const char* name, Installer installer);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// Pattern matching as routes and faults use it; fills `params` with ":name" captures.
bool matchPattern(std::string_view pattern, std::string_view path,
                  std::map<std::string, std::string>* params = nullptr);

}  // namespace devserver

// Registers a set of routes from any .cpp file under devserver/ (the library is linked whole, so
// the registration is never dropped):
//   QUORLO_DEVSERVER_ROUTES(RemoteConfiguration) {
//       server.route("GET", "/config/:version", [](const devserver::Request& r) { ... });
//   }
#define QUORLO_DEVSERVER_ROUTES(NAME)                                                 \
    static void quorloDevserverRoutes_##NAME(::devserver::DevServer& server);         \
    [[maybe_unused]] static const bool quorloDevserverRoutesRegistered_##NAME =       \
        ::devserver::DevServer::registerRoutes(#NAME, &quorloDevserverRoutes_##NAME); \
    static void quorloDevserverRoutes_##NAME(::devserver::DevServer& server)
