// cpp-httplib brings Windows Sockets in before <windows.h> can bring the old
// sockets header, so it comes first.
#include <httplib.h>

#include "metricsserver.h"

#include <ws2tcpip.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <qorv/unique_handle.h>

#include "exporter.h"
#include "httprequest.h"
#include "metrics.h"
#include "websettings.h"

namespace qorvctl {

namespace {

using Clock = std::chrono::steady_clock;

// Scrapes rarely come in crowds: a few threads answer requests that have
// arrived whole. Each waits for the board at most the exporter's deadline.
constexpr size_t kServerThreads = 4;
// Requests answered on one connection before it is closed.
constexpr size_t kMaxRequestsPerConnection = 100;

const char* const kHomePage =
    "<html><head><title>qorvctl exporter</title></head><body>"
    "<h1>qorvctl exporter</h1><p><a href=\"/metrics\">Metrics</a></p></body></html>\n";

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

// A request that gives neither a length nor chunks carries no body, yet the
// server library would look for the body of such a POST, PUT or PATCH. These
// requests (and DELETE, alike) are refused before that, at once. A request
// that announces a body is refused once the body has arrived (the receiving
// thread waits for it), so that its bytes are not taken for the next request
// on the connection.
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

// The routes, and the answering of one request that has arrived whole, come
// from cpp-httplib; its own listening loop and threads are not used, since
// they keep a thread waiting on every connection.
class Router final : public httplib::Server {
public:
    bool Answer(httplib::Stream& stream, bool lastOnConnection, bool& clientCloses)
    {
        return process_request(stream, lastOnConnection, clientCloses, nullptr);
    }
};

// The web configuration's settings of the connection a worker answers.
thread_local const WebSettings* t_settings = nullptr;

enum class Phase {
    Handshake,  // TLS handshake under way
    Receiving,  // waiting for a request to arrive whole
    Answering,  // a worker has it
};

struct Connection {
    ~Connection()
    {
        if (ssl) SSL_free(ssl);
    }

    qorv::unique_socket sock;
    SSL* ssl = nullptr;
    std::shared_ptr<const WebSettings> settings;
    Phase phase = Phase::Receiving;
    short wants = POLLRDNORM;
    std::string received;  // not yet answered
    std::string request;   // the one being answered
    Clock::time_point deadline;
    bool idle = false;     // kept alive, no byte of its next request yet
    Clock::time_point idleSince;
    bool ended = false;    // the client sent all it will
    bool last = false;     // no request may follow the one being answered
    bool closed = false;
    size_t answered = 0;
    bool keep = false;     // the worker's verdict: wait for another request
};

bool WaitForSocket(SOCKET sock, short events, Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    WSAPOLLFD p = {};
    p.fd = sock;
    p.events = events;
    return WSAPoll(&p, 1, static_cast<INT>(left)) > 0;
}

std::string AddressText(const sockaddr_storage& address, int& port)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    } else {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    }
    return text;
}

// One request that has arrived whole, as the router reads it, and the
// connection the answer goes out on within the write deadline.
class RequestStream final : public httplib::Stream {
public:
    RequestStream(Connection& c, Clock::time_point writeUntil) : c_(c), until_(writeUntil) {}

    bool is_readable() const override { return at_ < c_.request.size(); }
    bool is_writable() const override { return !failed_; }
    ssize_t read(char* ptr, size_t size) override
    {
        const size_t n = std::min(size, c_.request.size() - at_);
        std::memcpy(ptr, c_.request.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        if (failed_ || !Send(ptr, size)) {
            failed_ = true;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address = {};
        int size = sizeof address;
        if (getpeername(c_.sock.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0) ip = AddressText(address, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address = {};
        int size = sizeof address;
        if (getsockname(c_.sock.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0) ip = AddressText(address, port);
    }
    socket_t socket() const override { return c_.sock.get(); }

    bool Failed() const noexcept { return failed_; }

private:
    bool Send(const char* data, size_t size)
    {
        const SOCKET sock = c_.sock.get();
        while (size > 0) {
            if (c_.ssl) {
                size_t written = 0;
                const int r = SSL_write_ex(c_.ssl, data, size, &written);
                if (r == 1) {
                    data += written;
                    size -= written;
                    continue;
                }
                const int e = SSL_get_error(c_.ssl, r);
                if (e == SSL_ERROR_WANT_WRITE) {
                    if (!WaitForSocket(sock, POLLWRNORM, until_)) return false;
                } else if (e == SSL_ERROR_WANT_READ) {
                    if (!WaitForSocket(sock, POLLRDNORM, until_)) return false;
                } else {
                    return false;
                }
            } else {
                const int n = ::send(sock, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
                if (n > 0) {
                    data += n;
                    size -= static_cast<size_t>(n);
                } else if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
                    if (!WaitForSocket(sock, POLLWRNORM, until_)) return false;
                } else {
                    return false;
                }
            }
        }
        return true;
    }

    Connection& c_;
    Clock::time_point until_;
    size_t at_ = 0;
    bool failed_ = false;
};

void Unauthorized(httplib::Response& response)
{
    response.status = 401;
    response.set_header("WWW-Authenticate", "Basic realm=\"qorvctl\", charset=\"UTF-8\"");
    response.set_content("401 Unauthorized\n", "text/plain; charset=utf-8");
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

// One thread (Run's) owns the listening socket and every connection that no
// worker holds: it accepts, shakes hands, receives and enforces deadlines
// without ever blocking on a client. Workers take requests that have arrived
// whole and give their connections back.
struct MetricsServer::Impl {
    Impl(Exporter& e, const ServerLimits& l) : exporter(e), limits(l) {}

    bool Run();
    void Wake() noexcept
    {
        if (wake) ::send(wake.get(), "w", 1, 0);
    }
    void Admit(qorv::unique_socket sock, Clock::time_point now);
    void Receive(Connection& c, Clock::time_point now);
    void Work();

    Exporter& exporter;
    const ServerLimits limits;
    Router router;
    qorv::unique_socket listener;
    qorv::unique_socket wake;  // a datagram to itself ends the wait at once
    std::shared_ptr<WebConfigSource> webConfig;
    std::function<void(const std::string&)> sayWebConfig;
    std::atomic<bool> stopping{false};

    std::vector<std::unique_ptr<Connection>> connections;  // the receiving thread's

    std::mutex lock;  // guards what follows, shared with the workers
    std::condition_variable work;
    std::deque<Connection*> requests;
    std::vector<Connection*> answered;
    bool workersEnd = false;
};

void MetricsServer::Impl::Admit(qorv::unique_socket sock, Clock::time_point now)
{
    if (connections.size() >= limits.connections) {
        // A kept-alive connection's client connects again when it needs to;
        // one that is still sending its request would lose it.
        Connection* oldest = nullptr;
        for (auto& c : connections)
            if (c->phase == Phase::Receiving && c->idle && !c->closed && (!oldest || c->idleSince < oldest->idleSince))
                oldest = c.get();
        if (!oldest) return;  // closed at once
        oldest->closed = true;
        connections.erase(std::find_if(connections.begin(), connections.end(),
                                       [oldest](const std::unique_ptr<Connection>& c) { return c.get() == oldest; }));
    }
    u_long nonBlocking = 1;
    ioctlsocket(sock.get(), FIONBIO, &nonBlocking);
    BOOL yes = TRUE;
    setsockopt(sock.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);

    auto c = std::make_unique<Connection>();
    c->deadline = now + limits.requestDeadline;
    if (webConfig) {
        std::string why;
        c->settings = webConfig->Current(why);
        if (!why.empty() && sayWebConfig) sayWebConfig(why);
    }
    if (c->settings && c->settings->Tls()) {
        c->ssl = SSL_new(c->settings->Tls());
        if (!c->ssl) return;
        SSL_set_fd(c->ssl, static_cast<int>(sock.get()));
        SSL_set_accept_state(c->ssl);
        c->phase = Phase::Handshake;
    }
    c->sock = std::move(sock);
    connections.push_back(std::move(c));
}

void MetricsServer::Impl::Receive(Connection& c, Clock::time_point now)
{
    if (c.phase == Phase::Handshake) {
        const int r = SSL_do_handshake(c.ssl);
        if (r != 1) {
            const int e = SSL_get_error(c.ssl, r);
            if (e == SSL_ERROR_WANT_READ) c.wants = POLLRDNORM;
            else if (e == SSL_ERROR_WANT_WRITE) c.wants = POLLWRNORM;
            else c.closed = true;  // no certificate, a wrong one, not TLS
            ERR_clear_error();
            return;
        }
        c.phase = Phase::Receiving;
    }
    char chunk[4096];
    c.wants = POLLRDNORM;
    while (!c.ended && c.received.size() < kMaxRequestHead + kMaxRequestBody) {
        size_t n = 0;
        if (c.ssl) {
            const int r = SSL_read_ex(c.ssl, chunk, sizeof chunk, &n);
            if (r != 1) {
                const int e = SSL_get_error(c.ssl, r);
                ERR_clear_error();
                if (e == SSL_ERROR_WANT_READ) break;
                if (e == SSL_ERROR_WANT_WRITE) {
                    c.wants = POLLWRNORM;
                    break;
                }
                if (e == SSL_ERROR_ZERO_RETURN) c.ended = true;
                else c.closed = true;
                break;
            }
        } else {
            const int r = ::recv(c.sock.get(), chunk, sizeof chunk, 0);
            if (r < 0) {
                if (WSAGetLastError() != WSAEWOULDBLOCK) c.closed = true;
                break;
            }
            if (r == 0) {
                c.ended = true;
                break;
            }
            n = static_cast<size_t>(r);
        }
        if (c.idle) {
            // The next request has begun: it gets the request deadline.
            c.idle = false;
            c.deadline = std::min(c.deadline, now + limits.requestDeadline);
        }
        c.received.append(chunk, n);
    }
    if (c.closed) return;
    const size_t size = RequestSize(c.received, c.last);
    if (size == std::string::npos || (size == 0 && (c.ended || c.received.size() >= kMaxRequestHead + kMaxRequestBody))) {
        c.closed = true;
        return;
    }
    if (size == 0) return;
    c.request = c.received.substr(0, size);
    c.received.erase(0, size);
    c.phase = Phase::Answering;
    {
        std::lock_guard<std::mutex> hold(lock);
        requests.push_back(&c);
    }
    work.notify_one();
}

void MetricsServer::Impl::Work()
{
    for (;;) {
        Connection* c = nullptr;
        {
            std::unique_lock<std::mutex> hold(lock);
            work.wait(hold, [this] { return workersEnd || !requests.empty(); });
            if (workersEnd) return;
            c = requests.front();
            requests.pop_front();
        }
        c->keep = false;
        try {
            RequestStream stream(*c, Clock::now() + limits.writeDeadline);
            const bool last = ++c->answered >= kMaxRequestsPerConnection || c->ended || c->last || stopping;
            bool clientCloses = false;
            t_settings = c->settings.get();
            const bool answered = router.Answer(stream, last, clientCloses);
            t_settings = nullptr;
            c->keep = answered && !stream.Failed() && !last && !clientCloses;
        } catch (...) {
            t_settings = nullptr;  // the connection is closed
        }
        c->request.clear();
        {
            std::lock_guard<std::mutex> hold(lock);
            answered.push_back(c);
        }
        Wake();
    }
}

bool MetricsServer::Impl::Run()
{
    if (!listener || !wake) return false;
    u_long nonBlocking = 1;
    ioctlsocket(listener.get(), FIONBIO, &nonBlocking);
    ioctlsocket(wake.get(), FIONBIO, &nonBlocking);

    std::vector<std::thread> workers;
    for (size_t i = 0; i < kServerThreads; ++i) workers.emplace_back([this] { Work(); });

    bool listening = true;
    std::vector<WSAPOLLFD> polled;
    std::vector<Connection*> polledConnections;
    while (!stopping && listening) {
        auto now = Clock::now();
        std::vector<Connection*> back;
        {
            std::lock_guard<std::mutex> hold(lock);
            back.swap(answered);
        }
        for (Connection* c : back) {
            c->phase = Phase::Receiving;
            if (!c->keep) {
                c->closed = true;
                continue;
            }
            c->idle = true;
            c->idleSince = now;
            c->deadline = now + limits.keepAlive;
            // The next request may have come with the last one.
            Receive(*c, now);
        }

        // Closed: ended, refused, past the deadline, or answered for the last time.
        for (auto& c : connections)
            if (c->phase != Phase::Answering && c->deadline <= now) c->closed = true;
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const std::unique_ptr<Connection>& c) {
                                             return c->closed && c->phase != Phase::Answering;
                                         }),
                          connections.end());

        polled.clear();
        polledConnections.clear();
        polled.push_back({listener.get(), POLLRDNORM, 0});
        polled.push_back({wake.get(), POLLRDNORM, 0});
        auto until = now + std::chrono::seconds(1);
        for (auto& c : connections) {
            if (c->closed || c->phase == Phase::Answering) continue;
            polled.push_back({c->sock.get(), c->wants, 0});
            polledConnections.push_back(c.get());
            until = std::min(until, c->deadline);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        const int ready = WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), static_cast<INT>(std::max<long long>(wait, 0) + 1));
        now = Clock::now();
        if (ready > 0) {
            if (polled[1].revents) {
                char drain[64];
                while (::recv(wake.get(), drain, sizeof drain, 0) > 0) {
                }
            }
            for (size_t i = 0; i < polledConnections.size(); ++i)
                if (polled[i + 2].revents) Receive(*polledConnections[i], now);
            if (polled[0].revents & (POLLERR | POLLNVAL)) listening = false;
            else if (polled[0].revents) {
                for (int i = 0; i < 64; ++i) {
                    qorv::unique_socket sock(::accept(listener.get(), nullptr, nullptr));
                    if (!sock) {
                        const int error = WSAGetLastError();
                        // A connection reset before it was taken, or none left.
                        if (error != WSAEWOULDBLOCK && error != WSAECONNRESET && error != WSAEMFILE &&
                            error != WSAENOBUFS)
                            listening = false;
                        break;
                    }
                    Admit(std::move(sock), now);
                }
            }
        } else if (ready < 0) {
            listening = false;
        }
    }

    listener.reset();
    {
        std::lock_guard<std::mutex> hold(lock);
        workersEnd = true;
        requests.clear();
    }
    work.notify_all();
    for (auto& t : workers) t.join();
    connections.clear();
    return listening;
}

MetricsServer::MetricsServer(Exporter& exporter, const ServerLimits& limits)
    : impl_(std::make_unique<Impl>(exporter, limits))
{
    Router& s = impl_->router;
    s.set_payload_max_length(kMaxRequestBody);
    s.set_keep_alive_max_count(kMaxRequestsPerConnection);
    s.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.keepAlive).count());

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
    // Without the password nothing is answered, not even a refusal.
    s.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        const WebSettings* settings = t_settings;
        if (settings && settings->AsksPassword() && !settings->Authorized(request.get_header_value("Authorization"))) {
            Unauthorized(response);
            return httplib::Server::HandlerResponse::Handled;
        }
        return RefuseWithoutBody(request, response);
    });
    s.Post(".*", Refuse);
    s.Put(".*", Refuse);
    s.Patch(".*", Refuse);
    s.Delete(".*", Refuse);
    s.Options(".*", Refuse);

    // The receiving thread's wait ends at once when a datagram arrives on
    // this socket, connected to itself on loopback.
    qorv::unique_socket wake(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in self = {};
    self.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &self.sin_addr);
    int size = sizeof self;
    if (wake && ::bind(wake.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) == 0 &&
        ::getsockname(wake.get(), reinterpret_cast<sockaddr*>(&self), &size) == 0 &&
        ::connect(wake.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) == 0)
        impl_->wake = std::move(wake);

    // An exporter whose board thread has died has nothing left to serve:
    // listening ends, so whoever runs the server learns of it.
    impl_->exporter.OnFailure([impl = impl_.get()] {
        impl->stopping = true;
        impl->Wake();
    });
}

MetricsServer::~MetricsServer()
{
    impl_->exporter.OnFailure({});
    Stop();
}

bool MetricsServer::Bind(const ListenAddress& address, std::string& why)
{
    why = "cannot listen on " + address.Text() + " (the port is in use, or the address is not this machine's)";
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0 || !found)
        return false;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
    qorv::unique_socket sock(::socket(found->ai_family, found->ai_socktype, found->ai_protocol));
    if (!sock) return false;
    // Another exporter must not share the port. Windows lets a socket with
    // SO_REUSEADDR take over a port in use, so only exclusive use is asked.
    BOOL yes = TRUE;
    setsockopt(sock.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
    if (::bind(sock.get(), found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0 ||
        ::listen(sock.get(), SOMAXCONN) != 0)
        return false;
    sockaddr_storage bound = {};
    int size = sizeof bound;
    if (getsockname(sock.get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) return false;
    AddressText(bound, port_);
    impl_->listener = std::move(sock);
    why.clear();
    return true;
}

void MetricsServer::UseWebConfig(std::shared_ptr<WebConfigSource> config, std::function<void(const std::string&)> say)
{
    impl_->webConfig = std::move(config);
    impl_->sayWebConfig = std::move(say);
}

bool MetricsServer::Run()
{
    const bool ended = impl_->Run();
    return ended || impl_->stopping;
}

void MetricsServer::Stop() noexcept
{
    impl_->stopping = true;
    impl_->Wake();
}

} // namespace qorvctl
