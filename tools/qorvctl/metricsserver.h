#pragma once
// The exporter's HTTP side: GET /metrics answers a scrape, GET / links to
// it; nothing else is served and nothing in a request reaches the board.
// Listens on loopback unless told otherwise.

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

class MetricsServer {
public:
    explicit MetricsServer(Exporter& exporter);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Takes the address (port 0: a free one). False with the reason when the
    // address is in use or not this machine's.
    bool Bind(const ListenAddress& address, std::string& why);
    // The port bound.
    int Port() const noexcept { return port_; }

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
