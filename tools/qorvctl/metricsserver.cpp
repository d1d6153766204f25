// cpp-httplib brings Windows Sockets in before <windows.h> can bring the old
// sockets header, so it comes first.
#include <httplib.h>

#include "metricsserver.h"

#include <ws2tcpip.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "exporter.h"
#include "metrics.h"

namespace qorvctl {

namespace {

// Scrapes rarely come in crowds: a few threads answer them. Each waits for
// the board at most the exporter's deadline.
constexpr size_t kServerThreads = 4;
// Requests carry no body worth reading.
constexpr size_t kMaxRequestBody = 4096;

const char* const kHomePage =
    "<html><head><title>qorvctl exporter</title></head><body>"
    "<h1>qorvctl exporter</h1><p><a href=\"/metrics\">Metrics</a></p></body></html>\n";

// The server's workers. The listening loop also comes here whenever it has
// waited a moment without a new connection, which ends it once a stop was
// asked for, even one asked before it began to listen.
class Workers final : public httplib::ThreadPool {
public:
    explicit Workers(std::function<void()> idle) : httplib::ThreadPool(kServerThreads), idle_(std::move(idle)) {}
    void on_idle() override { idle_(); }

private:
    std::function<void()> idle_;
};

bool IsServedPath(const std::string& path) { return path == "/" || path == "/metrics"; }

// Every method but GET and HEAD: 405 on the two pages, 404 elsewhere.
void Refuse(const httplib::Request& request, httplib::Response& response)
{
    if (IsServedPath(request.path)) {
        response.status = 405;
        response.set_header("Allow", "GET, HEAD");
    } else {
        response.status = 404;
    }
}

// A request that gives neither a length nor chunks carries no body, but the
// server library reads the body of such a POST, PUT or PATCH until the client
// closes or the read times out, and then answers 400. These requests (and
// DELETE, alike) are refused before that, at once. A request that announces a
// body is refused once the body is read, so that its bytes are not taken for
// the next request on the connection.
httplib::Server::HandlerResponse RefuseWithoutBody(const httplib::Request& request, httplib::Response& response)
{
    const std::string& method = request.method;
    const bool refused = method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
    if (!refused || request.has_header("Content-Length") || request.has_header("Transfer-Encoding"))
        return httplib::Server::HandlerResponse::Unhandled;
    Refuse(request, response);
    return httplib::Server::HandlerResponse::Handled;
}

bool ParseIpv4(const std::string& text)
{
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t digits = 0;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        if (i == text.size()) return parts == 4;
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
}

bool ParseIpv6(const std::string& text)
{
    in6_addr address = {};
    return text.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos &&
           inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

} // namespace

std::string ListenAddress::Text() const
{
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool ParseListenAddress(const std::string& text, ListenAddress& address, std::string& why)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        why = "the address is HOST:PORT, e.g. " + std::string(kDefaultListen) + ": " + text;
        return false;
    }
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (!host.empty() && host.front() == '[') {
        if (host.size() < 3 || host.back() != ']' || !ParseIpv6(host.substr(1, host.size() - 2))) {
            why = "not an IPv6 address in brackets: " + host;
            return false;
        }
        host = host.substr(1, host.size() - 2);
    } else if (!ParseIpv4(host)) {
        why = "HOST is a dotted IPv4 address or an IPv6 address in brackets: " + text;
        return false;
    }
    long value = 0;
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (digits) value = std::stol(port);
    if (!digits || value < 1 || value > 65535) {
        why = "PORT is 1 to 65535: " + text;
        return false;
    }
    address.host = host;
    address.port = static_cast<int>(value);
    return true;
}

struct MetricsServer::Impl {
    explicit Impl(Exporter& e) : exporter(e) {}

    Exporter& exporter;
    // The listening socket is closed once, by whoever comes first: Stop()
    // or the listening loop's idle moment after it.
    void EndListening()
    {
        std::lock_guard<std::mutex> lock(stopLock);
        if (!stopping || closed || !server.is_running()) return;
        server.stop();
        closed = true;
    }

    httplib::Server server;
    std::atomic<bool> stopping{false};
    std::mutex stopLock;
    bool closed = false;
};

MetricsServer::MetricsServer(Exporter& exporter) : impl_(std::make_unique<Impl>(exporter))
{
    httplib::Server& s = impl_->server;
    s.new_task_queue = [impl = impl_.get()] { return new Workers([impl] { impl->EndListening(); }); };
    s.set_payload_max_length(kMaxRequestBody);
    // An exposition goes out in a few writes; without this each waits for
    // the scraper's delayed acknowledgement.
    s.set_tcp_nodelay(true);
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    // Another exporter must not share the port. Windows lets a socket with
    // SO_REUSEADDR take over a port in use, so only exclusive use is asked.
    s.set_socket_options([](socket_t sock) {
#ifdef _WIN32
        BOOL yes = TRUE;
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
        (void)sock;
#endif
    });

    Exporter* exporter_ = &impl_->exporter;
    s.Get("/metrics", [exporter_](const httplib::Request& request, httplib::Response& response) {
        const auto started = Exporter::Clock::now();
        const auto deadline =
            ScrapeDeadline(request.get_header_value("X-Prometheus-Scrape-Timeout-Seconds"), exporter_->deadline());
        response.set_content(exporter_->Scrape(started, deadline), kMetricsContentType);
    });
    s.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kHomePage, "text/html; charset=utf-8");
    });
    s.set_pre_routing_handler(RefuseWithoutBody);
    s.Post(".*", Refuse);
    s.Put(".*", Refuse);
    s.Patch(".*", Refuse);
    s.Delete(".*", Refuse);
    s.Options(".*", Refuse);

    // An exporter whose board thread has died has nothing left to serve:
    // listening ends, so whoever runs the server learns of it.
    impl_->exporter.OnFailure([impl = impl_.get()] {
        impl->stopping = true;
        impl->EndListening();
    });
}

MetricsServer::~MetricsServer()
{
    impl_->exporter.OnFailure({});
    Stop();
}

bool MetricsServer::Bind(const ListenAddress& address, std::string& why)
{
    httplib::Server& s = impl_->server;
    int port = address.port;
    bool bound = false;
    if (port == 0) {
        port = s.bind_to_any_port(address.host);
        bound = port > 0;
    } else {
        bound = s.bind_to_port(address.host, port);
    }
    if (!bound) {
        why = "cannot listen on " + address.Text() + " (the port is in use, or the address is not this machine's)";
        return false;
    }
    port_ = port;
    return true;
}

bool MetricsServer::Run()
{
    const bool ended = impl_->server.listen_after_bind();
    return ended || impl_->stopping;
}

void MetricsServer::Stop() noexcept
{
    impl_->stopping = true;
    // At once when it listens; otherwise the listening loop's first idle
    // moment ends it.
    impl_->EndListening();
}

} // namespace qorvctl
