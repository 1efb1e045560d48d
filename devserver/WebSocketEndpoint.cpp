/*
 * Runs a WebSocket server on its own I/O thread, scripted by a test from another thread. Script
 * settings (accept, greeting, responder) and the records of handshakes, received frames and client
 * close codes sit behind one mutex; everything touching a connection is posted to the I/O thread.
 * Each Session reads the plain HTTP request, records it, then either refuses it with 403 or
 * upgrades and loops reading frames. Outgoing frames pass through a per-session queue with at most
 * one write in flight. stop() drops every connection and joins the thread, after which start() can
 * run again.
 */
#include "devserver/WebSocketEndpoint.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <thread>

namespace devserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// One queued action for a session. text is the frame payload, or the close reason for the two
// close kinds; code is read only by the close kinds.
struct Outgoing {
    enum class Kind { Text, Close, CloseAndReset } kind;
    std::string text;
    int code = 1000;
};

}  // namespace

struct WebSocketEndpoint::Impl {
    struct Session;

    std::string host;
    asio::io_context io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::thread thread;
    // Set by start() and cleared by stop(); isRunning() reads it from any thread without the
    // mutex.
    std::atomic<bool> running{false};
    // The port actually bound, which differs from the requested one when 0 was passed.
    int port = 0;

    // Guards accept, greeting, responder and the three record vectors; sessions and per-session
    // state are not under it.
    mutable std::mutex mutex;
    bool accept = true;
    std::vector<std::string> greeting;
    Responder responder;
    std::vector<std::string> received;
    std::vector<Handshake> handshakes;
    std::vector<int> closeCodes;
    // Weak references, so the list never keeps a finished session alive: a session lives only
    // while a pending handler holds it. Entries stay until stop() clears the list, and expired
    // ones are skipped.
    std::vector<std::weak_ptr<Session>> sessions;  // touched on the I/O thread only
    // Changed on the I/O thread and read by openConnections() from the test thread, hence atomic.
    std::atomic<int> open{0};

    struct Session : std::enable_shared_from_this<Session> {
        Impl* owner;
        websocket::stream<beast::tcp_stream> ws;
        beast::flat_buffer buffer;
        bhttp::request<bhttp::string_body> request;
        std::deque<Outgoing> queue;
        bool writing = false;
        bool upgrading = false;  // the 101 answer is on its way: the client may already count as open
        // isOpen is set once the upgrade completes. ended is set by the first end() and never
        // cleared; after it, nothing more is queued or written.
        bool isOpen = false;
        bool ended = false;

        // Set when the raw close frame of closeAndReset goes out. The client's answering close
        // frame then triggers the reset.
        bool resetOnCloseAnswer = false;

        Session(Impl* o, tcp::socket socket) : owner(o), ws(std::move(socket)) {
            // The callback fires while read() has a read pending, which it keeps after the
            // upgrade, so the client's close frame is noticed as soon as it arrives.
            ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
                if (kind == websocket::frame_type::close && resetOnCloseAnswer) reset();
            });
        }

        void start() {
            // The upgrade request is read as plain HTTP first, so its target and headers can be
            // recorded and the accept decision made before any WebSocket handling.
            bhttp::async_read(ws.next_layer(), buffer, request,
                              [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
        }

        void onRequest(beast::error_code ec) {
            // On a failed read no handler keeps the session, so it is destroyed. It was never
            // counted as open.
            if (ec) return;
            Handshake h;
            h.target = std::string(request.target());
            for (const auto& field : request)
                h.headers.add(std::string(field.name_string()), std::string(field.value()));
            bool accepting;
            std::vector<std::string> hello;
            {
                // The handshake is recorded before the decision, so refused attempts also appear
                // in handshakes(). accept and greeting are copied so later setter calls don't
                // affect this connection midway.
                std::lock_guard lock(owner->mutex);
                owner->handshakes.push_back(std::move(h));
                accepting = owner->accept;
                hello = owner->greeting;
            }
            if (!accepting || !websocket::is_upgrade(request)) {
                // The response is held in a shared_ptr captured by the handler, because
                // async_write needs it to outlive this call.
                auto res =
                    std::make_shared<bhttp::response<bhttp::string_body>>(bhttp::status::forbidden, request.version());
                res->set(bhttp::field::content_type, "text/plain");
                res->body() = "refused\n";
                res->prepare_payload();
                res->keep_alive(false);
                bhttp::async_write(ws.next_layer(), *res,
                                   [self = shared_from_this(), res](beast::error_code, std::size_t) {
                                       beast::error_code ignored;
                                       // After the 403 the socket is shut down both ways. end() is
                                       // never called here, so the open count and close codes are
                                       // untouched.
                                       self->ws.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
                                   });
                return;
            }
            upgrading = true;
            // While upgrading is true, enqueue() accepts frames but does not write them; writing
            // begins only after isOpen is set in the completion.
            ws.async_accept(request, [self = shared_from_this(), hello](beast::error_code ec) {
                self->upgrading = false;
                if (ec) return;
                self->isOpen = true;
                // The connection counts as open only now. The greeting is pushed to the front in
                // reverse so it keeps its order: greeting [A, B] with [X] already queued becomes
                // [B, X], then [A, B, X].
                ++self->owner->open;
                // The greeting goes out before anything the script sent while the answer was on its way.
                for (auto it = hello.rbegin(); it != hello.rend(); ++it)
                    self->queue.push_front({Outgoing::Kind::Text, *it});
                if (!self->writing) self->writeNext();
                self->read();
            });
        }

        void read() {
            ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) {
                    // Only a closing handshake from the client yields a code, taken from the
                    // reason the stream recorded. Any other read error ends the session without
                    // one.
                    self->end(ec == websocket::error::closed ? std::optional<int>(self->ws.reason().code)
                                                             : std::nullopt);
                    return;
                }
                std::string text = beast::buffers_to_string(self->buffer.data());
                // The buffer is emptied after each message so the next read starts with no
                // leftover bytes.
                self->buffer.consume(self->buffer.size());
                Responder responder;
                {
                    std::lock_guard lock(self->owner->mutex);
                    self->owner->received.push_back(text);
                    // The responder is copied under the lock and called outside it. A responder
                    // that calls a locking endpoint method therefore does not deadlock on the
                    // non-recursive mutex.
                    responder = self->owner->responder;
                }
                if (responder)
                    for (auto& reply : responder(text)) self->enqueue({Outgoing::Kind::Text, std::move(reply)});
                self->read();
            });
        }

        // A client sees its handshake answered before this thread runs the accept's completion, so
        // a frame the script sends once the client is open can arrive while the session is still
        // upgrading: it waits in the queue instead of being lost.
        void enqueue(Outgoing out) {
            // Frames for an ended session, or for one that has not begun upgrading, are dropped
            // silently.
            if (ended || !(isOpen || upgrading)) return;
            queue.push_back(std::move(out));
            if (isOpen && !writing) writeNext();
        }

        void writeNext() {
            // writing stays true from here until the queue runs dry or a write fails, so only one
            // write is ever in flight on the stream.
            if (queue.empty() || ended) {
                writing = false;
                return;
            }
            writing = true;
            Outgoing next = std::move(queue.front());
            queue.pop_front();
            if (next.kind == Outgoing::Kind::Close) {
                websocket::close_reason reason(static_cast<websocket::close_code>(next.code), next.text);
                // After a clean close, writing is cleared but the queue is not resumed, so
                // anything queued behind the close stays unsent.
                ws.async_close(reason, [self = shared_from_this()](beast::error_code) { self->writing = false; });
                return;
            }
            if (next.kind == Outgoing::Kind::CloseAndReset) {
                // Written past the WebSocket stream, which would go on to a clean closing handshake.
                // The reset waits for the client's answer, the proof that the frame reached it
                // (a reset throws away what is still unsent).
                resetOnCloseAnswer = true;
                auto frame = std::make_shared<std::string>();
                // 0x88 is FIN plus opcode 8 (close). Server frames carry no mask, so the second
                // byte is the payload length alone and must stay below 126. closeAndReset's
                // 120-character cut keeps it at most 122.
                frame->push_back(char(0x88));  // FIN + close
                frame->push_back(char(2 + next.text.size()));
                // The close code goes out high byte first: 1001 becomes 0x03, 0xE9.
                frame->push_back(char((next.code >> 8) & 0xff));
                frame->push_back(char(next.code & 0xff));
                frame->append(next.text);
                asio::async_write(ws.next_layer().socket(), asio::buffer(*frame),
                                  [self = shared_from_this(), frame](beast::error_code ec, std::size_t) {
                                      self->writing = false;
                                      // If the raw frame cannot be written, the connection is
                                      // reset at once instead of waiting for an answer.
                                      if (ec) self->reset();
                                  });
                return;
            }
            auto text = std::make_shared<std::string>(std::move(next.text));
            ws.text(true);
            ws.async_write(asio::buffer(*text), [self = shared_from_this(), text](beast::error_code ec, std::size_t) {
                if (ec) {
                    // A failed text write stops draining the queue; frames still queued stay
                    // unsent.
                    self->writing = false;
                    return;
                }
                self->writeNext();
            });
        }

        // Ends the connection with a TCP reset instead of an orderly end of stream.
        void reset() {
            beast::error_code ignored;
            auto& socket = ws.next_layer().socket();
            // Lingering with a zero timeout makes close() discard unsent data and send a reset
            // instead of a FIN.
            socket.set_option(asio::socket_base::linger(true, 0), ignored);
            socket.close(ignored);
            end(std::nullopt);
        }

        // Shutting down both directions before closing gives the peer an orderly end of stream,
        // but no close frame.
        void drop() {
            beast::error_code ignored;
            ws.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
            ws.next_layer().socket().close(ignored);
            end(std::nullopt);
        }

        // Only the first call has any effect. It lowers the open count once if the session was
        // open, and records the client's code when there is one. Later calls, such as the read
        // that fails after reset(), do nothing.
        void end(std::optional<int> clientCode) {
            if (ended) return;
            ended = true;
            if (isOpen) --owner->open;
            if (clientCode) {
                std::lock_guard lock(owner->mutex);
                owner->closeCodes.push_back(*clientCode);
            }
        }
    };

    void doAccept() {
        // Handlers hold the endpoint by plain pointer: it owns the I/O context, and a handler left
        // queued at stop() must not keep it alive.
        acceptor->async_accept([self = this](beast::error_code ec, tcp::socket socket) {
            // An error, for example when stop() closes the acceptor, ends the accept loop because
            // no new accept is queued.
            if (ec) return;
            auto session = std::make_shared<Session>(self, std::move(socket));
            // The session is registered before its handshake starts, so forEachSession reaches it
            // even while it is still upgrading.
            self->sessions.push_back(session);
            session->start();
            self->doAccept();
        });
    }

    template <class F>
    void forEachSession(F f) {
        // f runs later on the I/O thread, so session state is only ever touched there. The caller
        // returns before f runs, and posted jobs run in the order they were posted.
        asio::post(io, [self = this, f] {
            for (auto& w : self->sessions)
                if (auto s = w.lock()) f(*s);
        });
    }
};

// The I/O thread's lambda holds a copy of this shared_ptr, so Impl outlives the handlers that
// thread runs.
WebSocketEndpoint::WebSocketEndpoint(std::string host) : impl_(std::make_shared<Impl>()) {
    impl_->host = std::move(host);
}

WebSocketEndpoint::~WebSocketEndpoint() { stop(); }

bool WebSocketEndpoint::start(int port) {
    // A second start() is a no-op that returns true, even when a different port is asked for.
    if (impl_->running) return true;
    beast::error_code ec;
    auto address = asio::ip::make_address(impl_->host, ec);
    if (ec) return false;
    // restart() is needed after an earlier stop(), which stopped the context; run() would
    // otherwise return at once.
    impl_->io.restart();
    auto acceptor = std::make_unique<tcp::acceptor>(impl_->io);
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    acceptor->open(endpoint.protocol(), ec);
    // Each step runs only if the previous one succeeded. The first failure returns false before
    // the thread or the accept loop starts.
    if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return false;
    // The port is read back from the socket, so a request for port 0 reports the port actually
    // bound.
    impl_->port = acceptor->local_endpoint().port();
    impl_->acceptor = std::move(acceptor);
    impl_->running = true;
    // The first accept is queued before the thread starts, so run() has work and does not return
    // immediately.
    impl_->doAccept();
    impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
    return true;
}

void WebSocketEndpoint::stop() {
    if (!impl_->running) return;
    // Teardown runs on the I/O thread because the acceptor and sessions belong to it. io.stop()
    // makes run() return, so the join below finishes.
    asio::post(impl_->io, [impl = impl_.get()] {
        beast::error_code ignored;
        impl->acceptor->close(ignored);
        for (auto& w : impl->sessions)
            if (auto s = w.lock()) s->drop();
        impl->sessions.clear();
        impl->io.stop();
    });
    if (impl_->thread.joinable()) impl_->thread.join();
    // The acceptor is released only after the join, once the I/O thread can no longer use it.
    impl_->acceptor.reset();
    impl_->running = false;
}

bool WebSocketEndpoint::isRunning() const { return impl_->running; }
int WebSocketEndpoint::port() const { return impl_->port; }

std::string WebSocketEndpoint::url(std::string_view path) const {
    return "ws://" + impl_->host + ":" + std::to_string(impl_->port) + std::string(path);
}

void WebSocketEndpoint::setAccept(bool accept) {
    std::lock_guard lock(impl_->mutex);
    impl_->accept = accept;
}

void WebSocketEndpoint::setGreeting(std::vector<std::string> frames) {
    std::lock_guard lock(impl_->mutex);
    impl_->greeting = std::move(frames);
}

void WebSocketEndpoint::setResponder(Responder responder) {
    std::lock_guard lock(impl_->mutex);
    impl_->responder = std::move(responder);
}

void WebSocketEndpoint::sendText(const std::string& text) {
    impl_->forEachSession([text](Impl::Session& s) { s.enqueue({Outgoing::Kind::Text, text}); });
}

// The close is queued behind any text frames already waiting for each connection, so those go out
// first.
void WebSocketEndpoint::close(int code, const std::string& reason) {
    impl_->forEachSession([code, reason](Impl::Session& s) { s.enqueue({Outgoing::Kind::Close, reason, code}); });
}

void WebSocketEndpoint::closeAndReset(int code, const std::string& reason) {
    // One frame header byte carries the length: keep the reason short.
    std::string shortReason = reason.substr(0, 120);
    impl_->forEachSession([code, shortReason](Impl::Session& s) {
        s.enqueue({Outgoing::Kind::CloseAndReset, shortReason, code});
    });
}

void WebSocketEndpoint::drop() {
    impl_->forEachSession([](Impl::Session& s) { s.drop(); });
}

std::vector<std::string> WebSocketEndpoint::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::vector<WebSocketEndpoint::Handshake> WebSocketEndpoint::handshakes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->handshakes;
}

// Reads the atomic counter without taking the mutex.
int WebSocketEndpoint::openConnections() const { return impl_->open; }

std::vector<int> WebSocketEndpoint::clientCloseCodes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->closeCodes;
}

// Only the records are cleared; live connections and the open count are untouched.
void WebSocketEndpoint::clearRecords() {
    std::lock_guard lock(impl_->mutex);
    impl_->received.clear();
    impl_->handshakes.clear();
    impl_->closeCodes.clear();
}

}  // namespace devserver
