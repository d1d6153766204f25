#pragma once
// The exporter's HTTP side: GET /metrics answers a scrape, GET / links to
// it; nothing else is served and nothing in a request reaches the board.
// Listens on loopback unless told otherwise; with a web configuration file
// it serves over TLS and asks for a password or a client certificate.
//
// No client holds a thread while it sends: one thread receives every
// connection's request (and TLS handshake) without blocking, and hands each
// request only once it has arrived whole to a few workers. A request must
// arrive whole within ServerLimits::requestDeadline of the connection's
// start (or of its first byte, on a kept-alive connection); at most
// ServerLimits::connections connections are open at once.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace qorvctl {

class Exporter;

// Where the exporter listens unless --listen says otherwise.
constexpr const char* kDefaultListen = "127.0.0.1:9425";

struct ListenAddress {
    std::string host;  // a literal address: dotted IPv4, or IPv6 without brackets
    int port = 0;

    // "127.0.0.1:9425", "[::1]:9425".
    std::string Text() const;
};

// "HOST:PORT" with HOST a dotted IPv4 address or an IPv6 address in square
// brackets, PORT 1 to 65535. False with the reason when the text is not one.
bool ParseListenAddress(const std::string& text, ListenAddress& address, std::string& why);

class WebConfigSource;

struct ServerLimits {
    // Connections open at once. Beyond it a new connection first takes the
    // place of the longest-idle kept-alive one; when there is none it is
    // closed at once.
    size_t connections = 256;
    // The TLS handshake and the whole request, from the connection's start.
    std::chrono::milliseconds requestDeadline{10000};
    // A kept-alive connection's wait for its next request.
    std::chrono::milliseconds keepAlive{60000};
    // Writing one answer.
    std::chrono::milliseconds writeDeadline{10000};
};

class MetricsServer {
public:
    explicit MetricsServer(Exporter& exporter, const ServerLimits& limits = ServerLimits());
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Takes the address (port 0: a free one). False with the reason when the
    // address is in use or not this machine's.
    bool Bind(const ListenAddress& address, std::string& why);
    // The port bound.
    int Port() const noexcept { return port_; }

    // Serves what the web configuration says (TLS, passwords); set before
    // Run(). Each new connection takes the configuration as it is then;
    // `say` hears, once for each change, when the files turned wrong and the
    // settings before stay in force.
    void UseWebConfig(std::shared_ptr<WebConfigSource> config, std::function<void(const std::string&)> say);

    // Serves on the calling thread until Stop(), or until the exporter's
    // board thread fails (see Exporter::Failure). False when listening ended
    // for another reason.
    bool Run();
    // Ends Run() from any thread; a scrape being answered finishes first.
    void Stop() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

} // namespace qorvctl
