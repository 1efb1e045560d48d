#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/HTTPHeaders.h"

namespace devserver {

// A scriptable WebSocket server (Boost.Beast) on a loopback port of its own: it accepts clients,
// sends what the test tells it to, closes or drops connections, and records what clients sent.
// Everything here is safe to call from the test's thread while the server runs.
class WebSocketEndpoint {
  public:
    explicit WebSocketEndpoint(std::string host = "127.0.0.1");
    ~WebSocketEndpoint();
    WebSocketEndpoint(const WebSocketEndpoint&) = delete;
    WebSocketEndpoint& operator=(const WebSocketEndpoint&) = delete;

    // 0 = an ephemeral port. Returns false when the port cannot be bound.
    bool start(int port = 0);
    // Drops every connection without a close frame and stops listening.
    void stop();
    bool isRunning() const;
    int port() const;
    // "ws://127.0.0.1:PORT" + path.
    std::string url(std::string_view path = "/") const;

    // --- Script ---
    // false: answer the opening handshake with 403 instead of upgrading.
    void setAccept(bool accept);
    // Frames sent to a client as soon as its handshake completes.
    void setGreeting(std::vector<std::string> frames);
    // Called (on the server's thread) for every text frame a client sends; the frames it returns
    // are sent back to that client.
    using Responder = std::function<std::vector<std::string>(const std::string& received)>;
    void setResponder(Responder responder);
    // To every open connection.
    void sendText(const std::string& text);
    // Server-initiated closing handshake on every open connection.
    void close(int code = 1000, const std::string& reason = "");
    // A close frame, then the TCP connection reset at once, before the client can answer.
    void closeAndReset(int code, const std::string& reason = "");
    // Closes every connection's TCP stream without a close frame (the server "goes away").
    void drop();

    // --- Record ---
    struct Handshake {
        std::string target;  // path and query
        ns::HTTPHeaders headers;
    };
    std::vector<std::string> received() const;
    std::vector<Handshake> handshakes() const;
    int openConnections() const;
    // The close code a client sent, per closed connection, in order.
    std::vector<int> clientCloseCodes() const;
    void clearRecords();

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace devserver
