#pragma once

#include <memory>
#include <string>

#include "foundation/Error.h"
#include "foundation/Object.h"
#include "net/HTTPHeaders.h"
#include "net/URL.h"

namespace ws {

enum class ReadyState { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

class WebSocket;

// Events of a socket, all on the main thread. A socket reports either a close (the closing
// handshake happened) or one failure (could not connect, TLS refused, connection dropped), never
// both and never twice.
class WebSocketDelegate {
  public:
    virtual ~WebSocketDelegate() = default;
    virtual void webSocketDidReceiveMessage(const ns::Ref<WebSocket>& socket, const std::string& message) = 0;
    virtual void webSocketDidOpen(const ns::Ref<WebSocket>& socket) {}
    virtual void webSocketDidFailWithError(const ns::Ref<WebSocket>& socket, const ns::Error& error) {}
    virtual void webSocketDidCloseWithCodeReasonWasClean(const ns::Ref<WebSocket>& socket, int code,
                                                         const std::string& reason, bool wasClean) {}
};

inline constexpr const char* kErrorDomain = "WebSocketErrorDomain";
namespace wserror {
inline constexpr long long ConnectFailed = 2132;      // could not connect or the handshake was refused
inline constexpr long long ConnectionDropped = 2133;  // the connection ended without a close frame
inline constexpr long long ProtocolError = 2134;
}  // namespace wserror

// An RFC 6455 client over Boost.Beast, ws:// and wss:// (TLS peers verified). One I/O thread per
// socket; the socket keeps itself alive while it is connecting or open.
class WebSocket : public ns::Object {
  public:
    static ns::Ref<WebSocket> create(const ns::URL& url, const ns::HTTPHeaders& extraHeaders = {});

    // Held weakly.
    void setDelegate(ns::Weak<WebSocketDelegate> delegate);
    void open();
    // Queued while connecting; dropped once closing or closed.
    void send(const std::string& text);
    // Starts the closing handshake (1000 = normal closure).
    void close(int code = 1000, const std::string& reason = "");

    ReadyState readyState() const;
    const ns::URL& url() const { return url_; }

    ~WebSocket() override;

    struct Impl;

  private:
    WebSocket(ns::URL url, ns::HTTPHeaders headers);
    ns::URL url_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace ws
