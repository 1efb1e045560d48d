/*
 * Implements a client WebSocket over Boost.Beast. open() builds a plain or TLS stream from the
 * scheme and runs one io_context on a dedicated thread, where a Connection resolves, connects,
 * does TLS and the WebSocket handshake, then reads and writes text. Public calls only post work to
 * that thread. Connection reports open, messages, close and failure back through Impl, which posts
 * them to the main run loop for a weakly held delegate. Impl holds the WebSocket strongly while it
 * connects or is open, releasing it with the one terminal event; an atomic flag lets close or
 * failure be reported at most once.
 */
#include "net/WebSocket.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <mutex>
#include <thread>

#include "foundation/RunLoop.h"

namespace ws {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Applies only to the TCP connect; handshake() clears it and Beast's suggested client timeouts
// take over.
constexpr auto kConnectTimeout = std::chrono::seconds(30);

// The failure reason is added only when non-empty; the failing URL is always included.
ns::Error makeError(long long code, const std::string& description, const std::string& reason, const ns::URL& url) {
    ns::Dictionary info;
    info.set(ns::kLocalizedDescriptionKey, description);
    if (!reason.empty()) info.set(ns::kLocalizedFailureReasonErrorKey, reason);
    info.set(ns::kURLErrorFailingURLStringErrorKey, url.absoluteString());
    return ns::Error(kErrorDomain, code, std::move(info));
}

// The part of a connection that does not depend on the stream type.
struct Link {
    // Lets Impl hold either stream type behind one pointer; start, send and close reach it only
    // from handlers posted to the I/O context.
    virtual ~Link() = default;
    virtual void start() = 0;
    virtual void send(std::string text) = 0;
    virtual void close(int code, std::string reason) = 0;
    virtual void abort() = 0;
};

}  // namespace

struct WebSocket::Impl : std::enable_shared_from_this<WebSocket::Impl> {
    ns::URL url;
    ns::HTTPHeaders headers;
    asio::io_context io;
    std::thread thread;
    std::shared_ptr<asio::ssl::context> tls;  // outlives the stream that uses it
    std::shared_ptr<Link> link;               // touched on the I/O thread only
    // Atomic because readyState() reads it on the caller's thread while the I/O thread writes it.
    std::atomic<int> state{int(ReadyState::Connecting)};
    // Set by the first close or failure report; exchange makes any later one return early.
    std::atomic<bool> terminal{false};
    // Guards delegate, keepAlive and opened, which the caller's thread, the I/O thread and the
    // main thread all touch.
    std::mutex mutex;
    ns::Weak<WebSocketDelegate> delegate;
    ns::Weak<WebSocket> owner;
    ns::Ref<WebSocket> keepAlive;  // while connecting or open
    // Makes open() one-shot.
    bool opened = false;

    // Stopping the context makes run() return. If the last reference drops on the I/O thread
    // itself, a thread cannot join itself, so it is detached instead.
    ~Impl() {
        io.stop();
        if (thread.joinable()) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }

    // Delivers on the main thread; the socket stays alive until the event has run.
    template <class F>
    void post(F f, bool isTerminal) {
        // For the terminal event keepAlive is moved out, so the socket's self-reference ends once
        // that event has run. Otherwise it is copied, or the weak owner is tried; if neither
        // yields a socket, the event is dropped.
        ns::Ref<WebSocket> socket;
        {
            std::lock_guard lock(mutex);
            socket = isTerminal ? std::move(keepAlive) : keepAlive;
            if (!socket) socket = owner.lock();
        }
        if (!socket) return;
        // The socket moves to the main thread: the last reference to it, and so to this, must
        // never be let go on the I/O thread, whose context this owns.
        ns::RunLoop::main().post([self = shared_from_this(), socket = std::move(socket), f] {
            ns::Ref<WebSocketDelegate> d;
            {
                std::lock_guard lock(self->mutex);
                d = self->delegate.lock();
            }
            if (d) f(*d, socket);
        });
    }

    // State is set before posting, so readyState() already reports Open when webSocketDidOpen
    // runs.
    void reportOpen() {
        state = int(ReadyState::Open);
        post([](WebSocketDelegate& d, const ns::Ref<WebSocket>& s) { d.webSocketDidOpen(s); }, false);
    }
    void reportMessage(std::string text) {
        post([t = std::move(text)](WebSocketDelegate& d,
                                   const ns::Ref<WebSocket>& s) { d.webSocketDidReceiveMessage(s, t); },
             false);
    }
    void reportFailure(long long code, const std::string& description, const std::string& reason) {
        // Only the first terminal report gets past this; a close racing a failure produces one
        // event.
        if (terminal.exchange(true)) return;
        state = int(ReadyState::Closed);
        ns::Error e = makeError(code, description, reason, url);
        post([e](WebSocketDelegate& d, const ns::Ref<WebSocket>& s) { d.webSocketDidFailWithError(s, e); }, true);
    }
    void reportClose(int code, std::string reason, bool clean) {
        // Shares the terminal flag with reportFailure.
        if (terminal.exchange(true)) return;
        state = int(ReadyState::Closed);
        post(
            [code, r = std::move(reason), clean](WebSocketDelegate& d, const ns::Ref<WebSocket>& s) {
                d.webSocketDidCloseWithCodeReasonWasClean(s, code, r, clean);
            },
            true);
    }
};

namespace {

template <class Stream>
class Connection : public Link, public std::enable_shared_from_this<Connection<Stream>> {
  public:
    // impl_ is unowned; resolver_ is bound to Impl's context, so Connection must not outlive Impl.
    Connection(WebSocket::Impl* impl, std::unique_ptr<websocket::stream<Stream>> ws)
        : impl_(impl), ws_(std::move(ws)), resolver_(impl->io) {}

    // Each async step captures shared_from_this, which keeps the Connection alive while any
    // operation is pending.
    void start() override {
        const ns::URL& url = impl_->url;
        resolver_.async_resolve(url.host(), std::to_string(url.effectivePort()),
                                [self = this->shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
                                    if (ec) return self->failConnect("The host could not be found.", ec);
                                    self->connect(r);
                                });
    }

    // Texts sent before the handshake completes wait in outgoing_ until opened() drains them; only
    // one write is in flight at a time.
    void send(std::string text) override {
        if (done_) return;
        outgoing_.push_back(std::move(text));
        if (open_ && !writing_) writeNext();
    }

    // A repeated close is ignored. Before opening, the attempt is aborted and reported as an
    // unclean close with the caller's code. When a write is running, writeNext sends the close
    // frame once it completes.
    void close(int code, std::string reason) override {
        if (done_ || closing_) return;
        closing_ = true;
        closeCode_ = code;
        closeReason_ = reason;
        if (!open_) {
            // Still connecting: give up the attempt; the close is what the caller asked for.
            abortStream();
            done_ = true;
            impl_->reportClose(code, reason, false);
            return;
        }
        if (!writing_) sendClose();
    }

    void abort() override {
        done_ = true;
        abortStream();
    }

  private:
    void connect(const tcp::resolver::results_type& results) {
        auto& tcpStream = beast::get_lowest_layer(*ws_);
        // Bounds the connect attempt; an expiry arrives as an error in the handler below.
        tcpStream.expires_after(kConnectTimeout);
        tcpStream.async_connect(
            results, [self = this->shared_from_this()](beast::error_code ec, const tcp::resolver::endpoint_type&) {
                if (ec) return self->failConnect("Could not connect to the server.", ec);
                self->secure();
            });
    }

    void secure() {
        // Compiled only for the TLS stream type, so the plain stream never sees OpenSSL calls.
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            auto& ssl = ws_->next_layer();
            const std::string host = impl_->url.host();
            // Sets SNI to the URL's host and checks that the certificate names it, on top of the
            // context's verify_peer.
            SSL_set_tlsext_host_name(ssl.native_handle(), host.c_str());
            ssl.set_verify_callback(asio::ssl::host_name_verification(host));
            ssl.async_handshake(
                asio::ssl::stream_base::client, [self = this->shared_from_this()](beast::error_code ec) {
                    if (ec) return self->failConnect("A secure connection to the server could not be made.", ec);
                    self->handshake();
                });
        } else {
            handshake();
        }
    }

    void handshake() {
        beast::get_lowest_layer(*ws_).expires_never();
        ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        ns::HTTPHeaders extra = impl_->headers;
        // Copies the extra headers into the handshake request; set() replaces any field of the
        // same name.
        ws_->set_option(websocket::stream_base::decorator([extra](websocket::request_type& req) {
            for (const auto& [name, value] : extra) req.set(name, value);
        }));
        // Records that the server's close frame arrived; ended() uses it to report a close rather
        // than a drop.
        ws_->control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::close) closeReceived_ = true;
        });
        const ns::URL& url = impl_->url;
        std::string host = url.host();
        if (url.port()) host += ":" + std::to_string(*url.port());
        ws_->async_handshake(host, url.requestTarget(), [self = this->shared_from_this()](beast::error_code ec) {
            if (ec) return self->failConnect("The server refused the WebSocket handshake.", ec);
            self->opened();
        });
    }

    // done_ may already be set if close() gave up the attempt during the handshake. Reading starts
    // first; a pending close is preferred over queued texts.
    void opened() {
        if (done_) return;
        open_ = true;
        impl_->reportOpen();
        read();
        if (closing_)
            sendClose();
        else if (!outgoing_.empty())
            writeNext();
    }

    // Each complete message becomes a string, whatever its frame type. The buffer is emptied and
    // the read re-armed, and after done_ nothing more is reported.
    void read() {
        ws_->async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->ended(ec);
            std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            if (!self->done_) self->impl_->reportMessage(std::move(text));
            self->read();
        });
    }

    // An empty queue ends the write chain and sends a pending close. While closing, queued texts
    // are discarded so the close frame goes next.
    void writeNext() {
        if (done_ || outgoing_.empty()) {
            writing_ = false;
            if (closing_ && !done_) sendClose();
            return;
        }
        if (closing_) {
            outgoing_.clear();
            writing_ = false;
            sendClose();
            return;
        }
        writing_ = true;
        // Held in a shared_ptr captured by the handler, so the buffer outlives the asynchronous
        // write.
        auto text = std::make_shared<std::string>(std::move(outgoing_.front()));
        outgoing_.pop_front();
        ws_->text(true);
        ws_->async_write(asio::buffer(*text),
                         [self = this->shared_from_this(), text](beast::error_code ec, std::size_t) {
                             self->writing_ = false;
                             if (ec) return self->ended(ec);
                             self->writeNext();
                         });
    }

    // closeSent_ keeps a second close frame from being sent; it also makes ended() ignore the read
    // that stops because of it.
    void sendClose() {
        if (closeSent_) return;
        closeSent_ = true;
        impl_->state = int(ReadyState::Closing);
        websocket::close_reason reason(static_cast<websocket::close_code>(closeCode_), closeReason_);
        ws_->async_close(reason, [self = this->shared_from_this()](beast::error_code ec) {
            // Our closing handshake reports the end itself (the pending read just stops).
            if (self->done_) return;
            self->done_ = true;
            auto got = self->ws_->reason();
            // The server's code and reason win when it answered. Example: we close with 1000 "bye"
            // and the server replies 1001 "going", so 1001 "going" is reported, clean when ec is
            // empty.
            bool answered = got.code != websocket::close_code::none;
            self->impl_->reportClose(answered ? int(got.code) : self->closeCode_,
                                     answered ? std::string(got.reason.c_str()) : self->closeReason_, !ec);
            self->abortStream();
        });
    }

    void ended(beast::error_code ec) {
        // Ignored after our own close frame, whose completion handler reports the end.
        if (done_ || closeSent_) return;
        done_ = true;
        // Once the server's close frame is in, the end is its close, even when the connection
        // breaks before our answer or the stream's end (then it was not clean).
        if (ec == websocket::error::closed || closeReceived_) {
            auto reason = ws_->reason();
            int code = reason.code != websocket::close_code::none ? int(reason.code) : closeCode_;
            std::string text =
                reason.code != websocket::close_code::none ? std::string(reason.reason.c_str()) : closeReason_;
            // Clean only when Beast ended the stream with its closed error.
            impl_->reportClose(code, text, ec == websocket::error::closed);
        } else {
            // Any other error is a failure, with Beast's message as the reason.
            impl_->reportFailure(wserror::ConnectionDropped, "The connection to the server was lost.", ec.message());
        }
        abortStream();
    }

    void failConnect(const std::string& description, beast::error_code ec) {
        if (done_) return;
        done_ = true;
        impl_->reportFailure(wserror::ConnectFailed, description, ec.message());
        abortStream();
    }

    // Errors are ignored; pending handlers then complete with errors and find done_ set.
    void abortStream() {
        beast::error_code ignored;
        resolver_.cancel();
        beast::get_lowest_layer(*ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(*ws_).socket().close(ignored);
    }

    WebSocket::Impl* impl_;
    std::unique_ptr<websocket::stream<Stream>> ws_;
    tcp::resolver resolver_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outgoing_;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool closeReceived_ = false;
    bool done_ = false;
    int closeCode_ = 1000;
    std::string closeReason_;
};

// Verifies the server against the system's default certificate paths.
std::shared_ptr<asio::ssl::context> clientTlsContext() {
    auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    ctx->set_default_verify_paths();
    ctx->set_verify_mode(asio::ssl::verify_peer);
    return ctx;
}

}  // namespace

WebSocket::WebSocket(ns::URL url, ns::HTTPHeaders headers) : url_(std::move(url)), impl_(std::make_shared<Impl>()) {
    impl_->url = url_;
    impl_->headers = std::move(headers);
}

// The implementation stops the I/O thread and joins it when the last reference goes.
WebSocket::~WebSocket() = default;

// owner is set once the Ref exists, so post() can still find the socket after keepAlive has been
// released.
ns::Ref<WebSocket> WebSocket::create(const ns::URL& url, const ns::HTTPHeaders& extraHeaders) {
    ns::Ref<WebSocket> socket(new WebSocket(url, extraHeaders));
    socket->impl_->owner = socket;
    return socket;
}

void WebSocket::setDelegate(ns::Weak<WebSocketDelegate> delegate) {
    std::lock_guard lock(impl_->mutex);
    impl_->delegate = std::move(delegate);
}

ReadyState WebSocket::readyState() const { return ReadyState(impl_->state.load()); }

// One-shot under the mutex. keepAlive is held from here until the terminal event, so the socket
// stays alive without outside references.
void WebSocket::open() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->opened) return;
        impl_->opened = true;
        impl_->keepAlive = ns::self(this);
    }
    impl_->state = int(ReadyState::Connecting);
    const std::string& scheme = url_.scheme();
    // A bad URL fails through the delegate on the main run loop, and no I/O thread is started.
    if ((scheme != "ws" && scheme != "wss") || url_.host().empty()) {
        impl_->reportFailure(wserror::ConnectFailed, "The URL is not a WebSocket URL.", url_.absoluteString());
        return;
    }
    Impl* impl = impl_.get();
    if (scheme == "wss") {
        impl->tls = clientTlsContext();
        auto ws = std::make_unique<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>(impl->io, *impl->tls);
        impl->link = std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(impl, std::move(ws));
    } else {
        auto ws = std::make_unique<websocket::stream<beast::tcp_stream>>(impl->io);
        impl->link = std::make_shared<Connection<beast::tcp_stream>>(impl, std::move(ws));
    }
    // Handlers on the I/O thread hold the implementation by plain pointer: it stops and joins that
    // thread before it goes, and a handler must never be the one to let it go.
    asio::post(impl->io, [impl] { impl->link->start(); });
    // Runs until the connection has ended and its last operation completed.
    impl->thread = std::thread([io = &impl->io] { io->run(); });
}

// State is read without the lock, so a send racing a close may still be posted; Connection drops
// it once done_ is set.
void WebSocket::send(const std::string& text) {
    auto s = readyState();
    if (s == ReadyState::Closing || s == ReadyState::Closed) return;
    Impl* impl = impl_.get();
    asio::post(impl->io, [impl, text] {
        if (impl->link) impl->link->send(text);
    });
}

void WebSocket::close(int code, const std::string& reason) {
    auto s = readyState();
    if (s == ReadyState::Closing || s == ReadyState::Closed) return;
    // Only an open socket turns Closing at once; a connecting one stays Connecting until
    // Connection reports the close.
    if (s == ReadyState::Open) impl_->state = int(ReadyState::Closing);
    Impl* impl = impl_.get();
    asio::post(impl->io, [impl, code, reason] {
        if (impl->link) impl->link->close(code, reason);
    });
}

}  // namespace ws
