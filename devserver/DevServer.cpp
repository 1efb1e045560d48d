/*
 * An in-process HTTP server for tests and development. Every request, whatever its method, goes to
 * one handler. It records the request, takes any matching fault, then answers from registered
 * routes (newest first), in-memory fixtures, fixtures listed in .routes files, then files under
 * DATA/<METHOD>/<path>, and finally 404. Text replies have "{{BASE}}" replaced by the server's own
 * base URL. A fault can then override status, headers and body, delay the reply, or break the
 * connection at the socket. One mutex guards routes, fixtures, journal, faults and counters, while
 * handlers run outside it; start binds and runs the accept loop on its own thread, and stop joins
 * it.
 */
#include "devserver/DevServer.h"

#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "foundation/Clock.h"
#include "foundation/Format.h"

namespace devserver {

namespace fs = std::filesystem;

namespace {

// Returns -1 for anything that is not a hex digit, so callers can reject a bad escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decodes text. A '%' without two hex digits after it is kept as is: "%41" gives "A", and
// "%zz" stays "%zz". '+' turns into a space only when plusIsSpace is set, which is the case for
// query and form fields but not for paths.
std::string decodeComponent(std::string_view s, bool plusIsSpace) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else if (plusIsSpace && s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits "a=1&b&&c=x%20y" into (a, "1"), (b, "") and (c, "x y"). Empty parts are skipped, a name
// without '=' gets an empty value, and duplicates are kept in order.
std::vector<std::pair<std::string, std::string>> parseFields(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> fields;
    while (!text.empty()) {
        auto amp = text.find('&');
        std::string_view part = text.substr(0, amp);
        if (!part.empty()) {
            auto eq = part.find('=');
            fields.emplace_back(
                decodeComponent(part.substr(0, eq), true),
                eq == std::string_view::npos ? std::string() : decodeComponent(part.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return fields;
}

// ASCII-only uppercasing, so method names compare the same under any locale.
std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// A pattern of "*" accepts every method.
bool methodMatches(std::string_view pattern, std::string_view method) {
    if (pattern == "*") return true;
    if (pattern == method) return true;
    // A GET route answers HEAD too.
    return pattern == "GET" && method == "HEAD";
}

// Picks which replies get "{{BASE}}" expanded: any text/ type, and any type that mentions xml,
// json, javascript, mpegurl or form encoding.
bool isText(std::string_view contentType) {
    return contentType.rfind("text/", 0) == 0 || contentType.find("xml") != std::string_view::npos ||
           contentType.find("json") != std::string_view::npos ||
           contentType.find("javascript") != std::string_view::npos ||
           contentType.find("mpegurl") != std::string_view::npos ||
           contentType.find("x-www-form-urlencoded") != std::string_view::npos;
}

// The in-process socket that carries the request from `remotePort` to our `localPort`.
int findConnectionSocket(int localPort, int remotePort) {
    // Walks the process's own descriptors and returns the first socket whose local and peer ports
    // match, or -1 if none does. Only ports are compared, not addresses.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* e = readdir(dir)) {
        int fd = std::atoi(e->d_name);
        // Skips stdin, stdout, stderr and the directory's own descriptor; descriptors that are not
        // connected sockets fail the two calls below.
        if (fd <= 2 || fd == dirfd(dir)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t llen = sizeof local, plen = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &llen) != 0) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;
        auto portOf = [](const sockaddr_storage& a) {
            if (a.ss_family == AF_INET) return int(ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port));
            if (a.ss_family == AF_INET6) return int(ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port));
            return -1;
        };
        if (portOf(local) == localPort && portOf(peer) == remotePort) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Sends until all bytes are written or a call returns 0 or an error; on failure the rest is
// dropped. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(std::size_t(n));
    }
}

// Resets the connection (RST) while leaving the descriptor number valid for the server library,
// which closes it later: the socket is swapped for /dev/null underneath it.
void resetConnection(int fd) {
    // Linger on with a zero timeout makes the close discard unsent data and send RST. The dup2
    // below performs that close.
    linger lg{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // If /dev/null cannot be opened, both directions are shut instead. That ends the connection
    // without a reset and leaves fd pointing at the socket.
    if (null < 0) {
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    ::dup2(null, fd);
    ::close(null);
}

// Codes outside the list get the generic phrase "Status".
std::string reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Status";
    }
}

std::string statusLine(int status) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
}

struct FixtureEntry {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    std::string file;  // empty for an in-memory body
    std::string body;
    std::string contentType;
};

}  // namespace

// --- Request / Response ---

std::optional<std::string> Request::field(std::string_view name) const {
    // The first field with the name wins, and query fields come before form fields.
    for (const auto& [k, v] : fields())
        if (k == name) return v;
    return std::nullopt;
}

// Form-body fields are appended only when the Content-Type contains the form type; any other body
// adds no fields.
std::vector<std::pair<std::string, std::string>> Request::fields() const {
    auto out = parseFields(query);
    auto type = headers.value("Content-Type");
    if (type && type->find("application/x-www-form-urlencoded") != std::string::npos) {
        auto form = parseFields(body);
        out.insert(out.end(), form.begin(), form.end());
    }
    return out;
}

Response Response::text(std::string body, std::string contentType, int status) {
    Response r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
}

// For example, withStatus(404) gives a 404 reply whose body is "404 Not Found\n".
Response Response::withStatus(int code) {
    return text(std::to_string(code) + " " + reasonPhrase(code) + "\n", "text/plain; charset=utf-8", code);
}

// --- Patterns ---

bool matchPattern(std::string_view pattern, std::string_view path, std::map<std::string, std::string>* params) {
    std::map<std::string, std::string> captures;
    // Backtracking over "*" (any run) and ":name" (one segment).
    std::function<bool(std::size_t, std::size_t)> match = [&](std::size_t p, std::size_t s) -> bool {
        while (p < pattern.size()) {
            char c = pattern[p];
            if (c == '*') {
                for (std::size_t k = path.size() + 1; k-- > s;)
                    if (match(p + 1, k)) return true;
                return false;
            }
            // ':' starts a parameter only at the start of the pattern or right after '/'. The name
            // runs up to the next '/' or '.'.
            if (c == ':' && (p == 0 || pattern[p - 1] == '/')) {
                std::size_t end = pattern.find_first_of("/.", p);
                if (end == std::string_view::npos) end = pattern.size();
                std::string name(pattern.substr(p + 1, end - p - 1));
                // Candidate ends run from the segment's end down to one character, never empty.
                // "/v/:id.xml" on "/v/42.xml" fails for "42.xml", "42.xm" and so on, until "42"
                // leaves ".xml" to match, giving id = "42" (percent-decoded, '+' kept).
                std::size_t segEnd = s;
                while (segEnd < path.size() && path[segEnd] != '/') ++segEnd;
                // The segment may stop earlier when the pattern continues with a literal ("." ext).
                for (std::size_t k = segEnd; k > s; --k) {
                    if (match(end, k)) {
                        captures[name] = decodeComponent(path.substr(s, k - s), false);
                        return true;
                    }
                }
                return false;
            }
            // Any other pattern character must match the path character exactly.
            if (s >= path.size() || path[s] != c) return false;
            ++p;
            ++s;
        }
        // The pattern is used up, so the match holds only if the path is used up too.
        return s == path.size();
    };
    bool ok = match(0, 0);
    if (ok && params) *params = std::move(captures);
    return ok;
}

// --- Registry of route sets ---

namespace {
// Function-local statics are built on first use, so registerRoutes works even when it is called
// during static initialisation of another file.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::pair<std::string, DevServer::Installer>>& registry() {
    static std::vector<std::pair<std::string, DevServer::Installer>> r;
    return r;
}
}  // namespace

// Entries are appended, so a name registered twice is installed twice.
bool DevServer::registerRoutes(const char* name, Installer installer) {
    std::lock_guard lock(registryMutex());
    registry().emplace_back(name, std::move(installer));
    return true;
}

// --- The server ---

struct DevServer::Impl {
    Options options;
    httplib::Server http;
    std::thread thread;
    // isRunning reads this flag without taking the mutex, hence the atomic.
    std::atomic<bool> running{false};
    int port = 0;

    mutable std::mutex mutex;
    struct Route {
        std::string method;
        std::string pattern;
        Handler handler;
    };
    std::vector<Route> routes;
    std::vector<FixtureEntry> memoryFixtures;
    std::vector<FixtureEntry> listedFixtures;
    // The journal holds a full copy of every request and keeps growing until clearJournal.
    std::vector<Request> journal;
    struct FaultEntry {
        FaultId id;
        std::string pattern;
        Fault fault;
    };
    std::vector<FaultEntry> faults;
    // Ids start at 1 and are never reused, not even for faults that are not stored.
    FaultId nextFault = 1;
    // Kept apart from the journal, so clearJournal and resetCounters each clear only their own
    // list.
    std::vector<std::pair<std::string, std::string>> served;  // method, path of every answered request
    std::unique_ptr<WebSocketEndpoint> webSocket;

    std::string baseURL() const {
        std::string host = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
        return "http://" + host + ":" + std::to_string(port);
    }

    // Collects every *.routes file under the data directory in sorted path order, so entries from
    // earlier files win ties in bestFixture. Each line reads "METHOD target file [content type]";
    // the file is resolved against the list's own directory.
    void loadListedFixtures() {
        std::error_code ec;
        if (options.dataDirectory.empty() || !fs::is_directory(options.dataDirectory, ec)) return;
        std::vector<fs::path> lists;
        for (auto it = fs::recursive_directory_iterator(options.dataDirectory, ec); it != fs::end(it);
             it.increment(ec)) {
            if (it->is_regular_file(ec) && it->path().extension() == ".routes") lists.push_back(it->path());
        }
        std::sort(lists.begin(), lists.end());
        for (const auto& list : lists) {
            std::ifstream in(list);
            std::string line;
            while (std::getline(in, line)) {
                // Only lines that start with '#' are skipped; a line with fewer than three words
                // is dropped below.
                if (auto hash = line.find('#'); hash == 0) continue;
                std::istringstream words(line);
                std::string method, target, file, type;
                if (!(words >> method >> target >> file)) continue;
                // Whatever follows the file name, with leading spaces skipped, is the content
                // type; if nothing follows, the type is guessed from the file name.
                std::getline(words >> std::ws, type);
                FixtureEntry e;
                e.method = upper(method);
                auto q = target.find('?');
                e.path = target.substr(0, q);
                if (q != std::string::npos) e.query = parseFields(std::string_view(target).substr(q + 1));
                e.file = (list.parent_path() / file).string();
                e.contentType = type.empty() ? DevServer::contentTypeForPath(file) : type;
                listedFixtures.push_back(std::move(e));
            }
        }
    }

    // Among entries with a matching method and the exact path, every query pair an entry requires
    // must appear in the request, which may carry extra pairs. The entry requiring the most pairs
    // wins, the earliest on a tie. With fixtures "/a" and "/a?x=1", the request "/a?x=1&y=2" gets
    // the second and "/a?y=2" gets the first.
    static const FixtureEntry* bestFixture(const std::vector<FixtureEntry>& entries, const Request& r) {
        const FixtureEntry* best = nullptr;
        auto fields = parseFields(r.query);
        for (const auto& e : entries) {
            if (!methodMatches(e.method, r.method) || e.path != r.path) continue;
            bool all = std::all_of(e.query.begin(), e.query.end(), [&](const auto& want) {
                return std::find(fields.begin(), fields.end(), want) != fields.end();
            });
            if (all && (!best || e.query.size() > best->query.size())) best = &e;
        }
        return best;
    }

    // Reads the whole file as bytes; nullopt if it cannot be opened.
    static std::optional<std::string> readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::optional<Response> fromFixtures(const Request& r) {
        FixtureEntry entry;
        {
            std::lock_guard lock(mutex);
            // In-memory fixtures are searched before listed ones, however many query pairs either
            // requires.
            const FixtureEntry* e = bestFixture(memoryFixtures, r);
            if (!e) e = bestFixture(listedFixtures, r);
            // The entry is copied under the lock, so the file read below happens outside it.
            if (e) entry = *e;
        }
        // The copied entry's method doubles as the found flag.
        if (!entry.method.empty()) {
            Response res;
            res.contentType = entry.contentType;
            if (entry.file.empty()) {
                res.body = entry.body;
            } else if (auto body = readFile(entry.file)) {
                res.body = std::move(*body);
            } else {
                // A listed fixture whose file cannot be read answers 404 instead of falling
                // through to the data tree.
                return Response::withStatus(404);
            }
            return res;
        }
        // DATA/<METHOD>/<path>; a path that climbs out of the store is refused.
        if (options.dataDirectory.empty()) return std::nullopt;
        // The path is decoded before it is checked, so "%2e%2e" turns into ".." and is refused
        // below, and an encoded NUL is rejected.
        std::string path = decodeComponent(r.path, false);
        if (path.find('\0') != std::string::npos) return std::nullopt;
        // HEAD reads the GET tree; GET /a/b.json reads DATA/GET/a/b.json.
        std::string method = r.method == "HEAD" ? "GET" : r.method;
        fs::path file = fs::path(options.dataDirectory) / method;
        std::istringstream parts(path);
        std::string part;
        while (std::getline(parts, part, '/')) {
            if (part.empty() || part == ".") continue;
            if (part == "..") return std::nullopt;
            file /= part;
        }
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return std::nullopt;
        auto body = readFile(file.string());
        if (!body) return std::nullopt;
        Response res;
        // The content type comes from the extension of the file's name.
        res.contentType = DevServer::contentTypeForPath(file.filename().string());
        res.body = std::move(*body);
        return res;
    }

    // The newest matching fault applies. A positive count is decremented and the fault removed
    // when it reaches zero, while a negative count is never decremented, so that fault stays. The
    // fault is copied before the decrement.
    std::optional<Fault> takeFault(const Request& r) {
        std::lock_guard lock(mutex);
        for (auto it = faults.rbegin(); it != faults.rend(); ++it) {
            if (!methodMatches(it->fault.method, r.method) || !matchPattern(it->pattern, r.path)) continue;
            Fault f = it->fault;
            // std::next(it).base() is the forward iterator to the element it points at.
            if (it->fault.count > 0 && --it->fault.count == 0) faults.erase(std::next(it).base());
            return f;
        }
        return std::nullopt;
    }

    // Routes are copied under the lock and handlers run outside it, so a handler may call route or
    // setFixture without a deadlock. Routes are tried newest first, so a later route shadows an
    // earlier one for the same requests.
    Response answer(Request& r) {
        std::vector<Route> candidates;
        {
            std::lock_guard lock(mutex);
            candidates = routes;
        }
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            std::map<std::string, std::string> params;
            if (methodMatches(it->method, r.method) && matchPattern(it->pattern, r.path, &params)) {
                r.params = std::move(params);
                return it->handler(r);
            }
        }
        if (auto fixture = fromFixtures(r)) return *fixture;
        return Response::withStatus(404);
    }

    void handle(const httplib::Request& hreq, httplib::Response& hres) {
        auto started = std::chrono::steady_clock::now();
        Request r;
        r.method = upper(hreq.method);
        auto q = hreq.target.find('?');
        r.path = hreq.target.substr(0, q);
        if (q != std::string::npos) r.query = hreq.target.substr(q + 1);
        for (const auto& [k, v] : hreq.headers) {
            // The server library adds these itself; they were not sent.
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
            // Header names are kept as the library reports them.
            r.headers.add(k, v);
        }
        r.body = hreq.body;
        r.time = ns::Clock::wallNow();
        {
            std::lock_guard lock(mutex);
            // The request is recorded before it is answered, so it appears in the journal even
            // when the handler throws or a fault breaks the connection.
            journal.push_back(r);
            served.emplace_back(r.method, r.path);
        }

        // Taking the fault first uses up one of its count on every matching request, whatever the
        // handler does.
        std::optional<Fault> fault = takeFault(r);
        Response res;
        try {
            // A handler's exception becomes a 500 reply carrying its message, instead of reaching
            // the server library.
            res = answer(r);
        } catch (const std::exception& e) {
            res = Response::text(std::string("handler failed: ") + e.what(), "text/plain; charset=utf-8", 500);
        }
        // Expansion runs before the fault overrides, so a body supplied by a fault is sent exactly
        // as given.
        if (isText(res.contentType) && res.body.find("{{BASE}}") != std::string::npos) res.body = expand(res.body);

        Fault::Break breakage = Fault::Break::None;
        if (fault) {
            if (fault->status) res.status = *fault->status;
            for (const auto& [k, v] : fault->headers) {
                // Content-Type goes to contentType, because set_content sets that header itself.
                if (ns::equalsIgnoringASCIICase(k, "Content-Type"))
                    res.contentType = v;
                else
                    res.headers.set(k, v);
            }
            if (fault->body) res.body = *fault->body;
            // Halving comes after any fault body replaced the original: a 10-byte body sends its
            // first 5 bytes.
            if (fault->breakage == Fault::Break::MalformedBody) res.body = res.body.substr(0, res.body.size() / 2);
            breakage = fault->breakage;
            // The delay, in seconds, blocks this request's worker thread before the reply.
            if (fault->delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(fault->delay));
        }

        // These three breaks write to the connection's socket directly, found by its port pair,
        // bypassing the library's normal reply.
        if (breakage == Fault::Break::CloseBeforeHeaders || breakage == Fault::Break::CloseAfterHeaders ||
            breakage == Fault::Break::TruncatedBody) {
            int fd = findConnectionSocket(port, hreq.remote_port);
            if (fd >= 0) {
                if (breakage != Fault::Break::CloseBeforeHeaders) {
                    std::string head = statusLine(res.status);
                    head += "Content-Type: " + res.contentType + "\r\n";
                    for (const auto& [k, v] : res.headers) head += k + ": " + v + "\r\n";
                    // Content-Length gives the full length, so with TruncatedBody the client
                    // expects more bytes than it gets.
                    head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n\r\n";
                    sendAll(fd, head);
                }
                if (breakage == Fault::Break::TruncatedBody) {
                    // A 1,000-byte body is announced as 1,000 bytes, only 500 are sent, and then
                    // both directions are shut.
                    sendAll(fd, std::string_view(res.body).substr(0, res.body.size() / 2));
                    ::shutdown(fd, SHUT_RDWR);
                } else {
                    resetConnection(fd);
                }
            }
            // The log shows 0 bytes and notes the break.
            hres.status = res.status;
            log(r, res.status, 0, started, " [connection broken]");
            return;
        }

        hres.status = res.status;
        for (const auto& [k, v] : res.headers) hres.set_header(k, v);
        // set_content also sets the Content-Type header from the reply's type.
        hres.set_content(res.body, res.contentType);
        log(r, res.status, res.body.size(), started, "");
    }

    void log(const Request& r, int status, std::size_t bytes, std::chrono::steady_clock::time_point started,
             const char* note) {
        if (!options.logger) return;
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        options.logger(ns::format("%s %s -> %d (%lu bytes, %.1f ms)%s", r.method.c_str(), r.target().c_str(), status,
                                  (unsigned long)bytes, ms, note));
    }

    // Replaces every "{{BASE}}" (8 characters) with the base URL, then resumes after the inserted
    // text, so a URL containing the marker is not expanded again.
    std::string expand(std::string text) const {
        const std::string base = baseURL();
        std::size_t pos = 0;
        while ((pos = text.find("{{BASE}}", pos)) != std::string::npos) {
            text.replace(pos, 8, base);
            pos += base.size();
        }
        return text;
    }
};

DevServer::DevServer() : DevServer(Options()) {}

// The handlers hold a raw pointer to Impl, which lives as long as the server.
DevServer::DevServer(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->loadListedFixtures();
    auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->handle(req, res);
    };
    // ".*" for each method sends every request to handle, where the server's own routing happens.
    impl_->http.Get(".*", handler);
    impl_->http.Post(".*", handler);
    impl_->http.Put(".*", handler);
    impl_->http.Patch(".*", handler);
    impl_->http.Delete(".*", handler);
    impl_->http.Options(".*", handler);
    // Idle kept-alive connections are closed after 2 seconds.
    impl_->http.set_keep_alive_timeout(2);
    // Headers and body go out in separate writes; without this a kept-alive connection waits for
    // the peer's delayed acknowledgement on every reply.
    impl_->http.set_tcp_nodelay(true);
    if (impl_->options.registeredRoutes) {
        std::vector<std::pair<std::string, Installer>> sets;
        {
            std::lock_guard lock(registryMutex());
            // The registry is copied under its mutex, and the installers run without it, so they
            // can call route and setFixture, which take the server's own mutex.
            sets = registry();
        }
        for (auto& [name, install] : sets) install(*this);
    }
}

// Stopping in the destructor joins the listening thread before Impl is destroyed.
DevServer::~DevServer() { stop(); }

bool DevServer::start() {
    // Calling start again while running changes nothing and reports success.
    if (impl_->running) return true;
    int port = impl_->options.port;
    // Port 0 lets the system pick a free port, which is stored for baseURL.
    if (port == 0) {
        port = impl_->http.bind_to_any_port(impl_->options.host);
        if (port <= 0) return false;
    } else if (!impl_->http.bind_to_port(impl_->options.host, port)) {
        return false;
    }
    impl_->port = port;
    impl_->running = true;
    impl_->thread = std::thread([impl = impl_.get()] { impl->http.listen_after_bind(); });
    // stop() is only heard once the accept loop runs.
    while (!impl_->http.is_running()) std::this_thread::yield();
    return true;
}

void DevServer::stop() {
    // The WebSocket endpoint is stopped even when the HTTP server is not running.
    if (impl_->webSocket) impl_->webSocket->stop();
    if (!impl_->running) return;
    impl_->http.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->running = false;
}

bool DevServer::isRunning() const { return impl_->running; }
int DevServer::port() const { return impl_->port; }
const std::string& DevServer::host() const { return impl_->options.host; }
std::string DevServer::baseURL() const { return impl_->baseURL(); }
std::string DevServer::url(std::string_view pathAndQuery) const { return baseURL() + std::string(pathAndQuery); }

void DevServer::route(std::string_view method, std::string_view pattern, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    // The method is uppercased so that "get" and "GET" register the same route; the pattern uses
    // matchPattern's "*" and ":name" syntax.
    impl_->routes.push_back({upper(method), std::string(pattern), std::move(handler)});
}

void DevServer::setFixture(std::string_view method, std::string_view pathAndQuery, std::string body,
                           std::string contentType) {
    FixtureEntry e;
    e.method = upper(method);
    auto q = pathAndQuery.find('?');
    e.path = std::string(pathAndQuery.substr(0, q));
    if (q != std::string_view::npos) e.query = parseFields(pathAndQuery.substr(q + 1));
    e.body = std::move(body);
    // Without a content type, one is guessed from the path: "/feed.json" gives application/json.
    e.contentType = contentType.empty() ? contentTypeForPath(e.path) : std::move(contentType);
    std::lock_guard lock(impl_->mutex);
    // A fixture set again for the same request replaces the former one.
    auto& list = impl_->memoryFixtures;
    // Replacement requires the same method, path and query pairs in the same order; otherwise both
    // entries stay.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const FixtureEntry& x) {
                                  return x.method == e.method && x.path == e.path && x.query == e.query;
                              }),
               list.end());
    list.push_back(std::move(e));
}

const std::string& DevServer::dataDirectory() const { return impl_->options.dataDirectory; }

std::string DevServer::defaultDataDirectory() {
    // A non-empty environment variable wins, then the build-time default if one is defined, then a
    // relative path.
    if (const char* env = std::getenv("QUORLO_DEVSERVER_DATA"); env && *env) return env;
#ifdef QUORLO_DEVSERVER_DEFAULT_DATA
    return QUORLO_DEVSERVER_DEFAULT_DATA;
#else
    return "devserver/data";
#endif
}

// Only the last path component's extension counts, case-insensitively: "/a.b/file.XML" gives
// application/xml. A name with no dot, or an unknown extension, gives application/octet-stream.
std::string DevServer::contentTypeForPath(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(name.substr(dot + 1));
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const std::map<std::string, std::string> types = {
        {"xml", "application/xml"},
        {"plist", "application/xml"},
        {"json", "application/json"},
        {"txt", "text/plain; charset=utf-8"},
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"css", "text/css"},
        {"js", "application/javascript"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"m3u8", "application/vnd.apple.mpegurl"},
        {"ts", "video/mp2t"},
        {"aac", "audio/aac"},
        {"vtt", "text/vtt"},
        {"csv", "text/csv"},
    };
    auto it = types.find(ext);
    return it == types.end() ? "application/octet-stream" : it->second;
}

std::string DevServer::expandBase(std::string text) const { return impl_->expand(std::move(text)); }

std::vector<Request> DevServer::journal() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->journal;
}

// Method "*" matches every method; here "GET" does not also match HEAD, unlike the route matching.
std::vector<Request> DevServer::requests(std::string_view pattern, std::string_view method) const {
    std::vector<Request> out;
    std::string m = upper(method);
    std::lock_guard lock(impl_->mutex);
    for (const auto& r : impl_->journal)
        if ((m == "*" || m == r.method) && matchPattern(pattern, r.path)) out.push_back(r);
    return out;
}

void DevServer::clearJournal() {
    std::lock_guard lock(impl_->mutex);
    impl_->journal.clear();
}

// The method is uppercased once here, to match the request's uppercased method. A fault with count
// 0 is never stored but still gets an id, so removing it later does nothing.
DevServer::FaultId DevServer::addFault(std::string_view pattern, Fault fault) {
    fault.method = upper(fault.method);
    std::lock_guard lock(impl_->mutex);
    FaultId id = impl_->nextFault++;
    if (fault.count != 0) impl_->faults.push_back({id, std::string(pattern), std::move(fault)});
    return id;
}

void DevServer::removeFault(FaultId id) {
    std::lock_guard lock(impl_->mutex);
    auto& f = impl_->faults;
    f.erase(std::remove_if(f.begin(), f.end(), [&](const auto& e) { return e.id == id; }), f.end());
}

void DevServer::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

// Counts come from the served list, which clearJournal leaves untouched.
int DevServer::servedCount(std::string_view pattern, std::string_view method) const {
    std::string m = upper(method);
    std::lock_guard lock(impl_->mutex);
    int n = 0;
    for (const auto& [meth, path] : impl_->served)
        if ((m == "*" || m == meth) && matchPattern(pattern, path)) ++n;
    return n;
}

void DevServer::resetCounters() {
    std::lock_guard lock(impl_->mutex);
    impl_->served.clear();
}

// The endpoint is created and started on the first call and reused after that; stop() stops it.
WebSocketEndpoint& DevServer::webSocket() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->webSocket) {
        impl_->webSocket = std::make_unique<WebSocketEndpoint>(impl_->options.host);
        impl_->webSocket->start(0);
    }
    return *impl_->webSocket;
}

}  // namespace devserver
