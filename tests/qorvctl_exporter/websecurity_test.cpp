// The exporter's protection: bcrypt hashes as htpasswd -B and Python's
// bcrypt make them, the web configuration file and its refusals, and the
// server's limits on slow, idle and surplus connections, at the real pace.

#include <httplib.h>

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <qorv/unique_handle.h>

#include "bcrypthash.h"
#include "exporter.h"
#include "metricsserver.h"
#include "webconfig.h"
#include "websettings.h"

namespace {

using namespace qorvctl;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each row goes through the same mill: the hash must be recognised and match its password, then
// altered passwords and an altered hash must fail. The conditions inside the loop skip an
// alteration where bcrypt itself would not notice it.
TEST(Bcrypt, MatchesHashesOfHtpasswdAndPythonAndNothingElse)
{
    const struct {
        std::string password;
        const char* hash;
    } made[] = {
        {"secret", "$2y$04$OtJtQUZrZsWexbWQYU0mK.a5aiy4lJPWInPbWqk3RWuOv1BrMoToG"},  // htpasswd -B
        {"correct horse battery staple", "$2y$05$QazoH8metDpq55O3sfYLrOyrcggEfYMJvJmj7.t0zejb.8lcwqb7i"},  // htpasswd -B
        {"p\xc3\xa4ss w\xc3\xb6rd", "$2y$04$cyY8jNIgJkFm6vqkzxQEfeyqvvlJ7r4kMLPW1i3Wy7aeG/pGei.Gm"},  // htpasswd -B
        {std::string(72, 'x'), "$2y$04$cuhjcaWk.bVttq7R4RJYcOyCcPlszbLtuLlACH0hifRA2MQ0eXzWy"},  // htpasswd -B
        {"secret", "$2b$04$erdkKBOd9P8PFik.24bATu.xL8BI5IZ1v8jWfWu0wHGc.LcGvIoq."},  // python3-bcrypt
        {"", "$2b$04$EsBz2lDy2IrFIMU6gYA84ukqd3jea3FRQ6otLvCqwWeRfgpGACvoi"},  // python3-bcrypt
        {"a", "$2a$04$gDjmWe3uB929bakbkjW8wOuoGiTIerHH3D/bYHC6rGZBCq.GZRTPy"},  // python3-bcrypt
        {std::string(80, 'z'), "$2b$04$kvhWrW.QyzF1/vVGLkhx3OCkj6wbTwPD8/7xtODSCd6wsl2CCEzt."},  // python3-bcrypt
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.hash);
        EXPECT_TRUE(IsBcryptHash(m.hash));
        EXPECT_TRUE(BcryptMatches(m.password, m.hash));
        // bcrypt reads 72 bytes at most: beyond them a password may differ.
        if (m.password.size() < 72) {
            // The added byte must fall inside the 72 that count. "secret" grows from 6 to 7 bytes
            // and fails, but the row of 72 x's would gain an ignored 73rd byte and still match, so
            // it is left out.
            EXPECT_FALSE(BcryptMatches(m.password + "x", m.hash));
        }
        if (!m.password.empty()) {
            std::string other = m.password;
            // Flips the lowest bit of the first byte, so 's' becomes 'r' and the length stays the
            // same. The empty password has no first byte, hence the check around this.
            other[0] ^= 1;
            EXPECT_FALSE(BcryptMatches(other, m.hash));
            // Dropping a byte from 80 z's leaves 79, whose first 72 are unchanged, and the hash
            // would still match. From 72 x's it leaves 71, which must fail.
            if (m.password.size() <= 72) {
                EXPECT_FALSE(BcryptMatches(m.password.substr(1), m.hash));
            }
        }
        std::string changed = m.hash;
        // A hash ending in 'a' gets 'b' and any other gets 'a', so the replacement differs
        // whatever the row ends in.
        changed.back() = changed.back() == 'a' ? 'b' : 'a';
        EXPECT_FALSE(BcryptMatches(m.password, changed));
    }
    // Index 7 is the row hashed from 80 z's: its first 72 alone must match the same hash. The
    // index depends on the table's order, so a row inserted before it shifts it.
    EXPECT_TRUE(BcryptMatches(std::string(72, 'z'), made[7].hash));

    // Five of the entries are the first row's hash with one alteration, so nothing but that
    // alteration can be the cause of the refusal.
    const char* const notHashes[] = {
        "", "secret", "$2y$04$OtJtQUZrZsWexbWQYU0mK.a5aiy4lJPWInPbWqk3RWuOv1BrMoTo",    // one short
        "$2x$04$OtJtQUZrZsWexbWQYU0mK.a5aiy4lJPWInPbWqk3RWuOv1BrMoToG",                  // the old, faulty variant
        "$2y$03$OtJtQUZrZsWexbWQYU0mK.a5aiy4lJPWInPbWqk3RWuOv1BrMoToG",                  // cost below 4
        "$2y$32$OtJtQUZrZsWexbWQYU0mK.a5aiy4lJPWInPbWqk3RWuOv1BrMoToG",                  // cost above 31
        "$2y$04$OtJtQUZrZsWexbWQYU0mK+a5aiy4lJPWInPbWqk3RWuOv1BrMoToG",                  // not bcrypt's base64
        "$apr1$abcdefgh$0123456789012345678901",                                         // htpasswd -m
    };
    for (const char* h : notHashes) {
        SCOPED_TRACE(h);
        EXPECT_FALSE(IsBcryptHash(h));
        // "secret" is the right password for the unaltered hash, so a match that overlooked the
        // alteration would show here. BcryptMatches has to refuse malformed input itself, without
        // a prior call of IsBcryptHash.
        EXPECT_FALSE(BcryptMatches("secret", h));
    }
}

TEST(WebConfigFile, ReadsTheEcosystemsKeys)
{
    WebConfig config;
    std::string why;
    const char* text = "tls_server_config:\n"
                       "  cert_file: exporter.crt\n"
                       "  key_file: C:\\keys\\exporter.key\n"
                       "  min_version: TLS13\n"
                       "  client_auth_type: RequireAndVerifyClientCert\n"
                       "  client_ca_file: ca/clients.crt\n"
                       "basic_auth_users:\n"
                       "  prometheus: $2y$04$OtJtQUZrZsWexbWQYU0mK.a5aiy4lJPWInPbWqk3RWuOv1BrMoToG\n"
                       "  'second user': $2b$04$erdkKBOd9P8PFik.24bATu.xL8BI5IZ1v8jWfWu0wHGc.LcGvIoq.\n";
    // The second argument is the folder that relative paths are resolved against. It ends in a
    // backslash here, and the expected results are that folder and the path joined as they stand.
    ASSERT_TRUE(ParseWebConfig(text, "D:\\qorv\\", config, why)) << why;
    EXPECT_TRUE(config.tls);
    EXPECT_EQ("D:\\qorv\\exporter.crt", config.tlsConfig.certFile);
    // An absolute path is left alone, without the folder in front.
    EXPECT_EQ("C:\\keys\\exporter.key", config.tlsConfig.keyFile);
    // The forward slash written in the file survives, since only the folder is put in front of the
    // path.
    EXPECT_EQ("D:\\qorv\\ca/clients.crt", config.tlsConfig.clientCaFile);
    EXPECT_EQ(TlsVersion::Tls13, config.tlsConfig.minVersion);
    EXPECT_EQ(ClientAuth::RequireAndVerifyClientCert, config.tlsConfig.clientAuth);
    // Asserted before the lookup below, because operator[] would add a missing user with an empty
    // hash, and back() must not be called on an empty string.
    ASSERT_EQ(2u, config.users.size());
    // The quoted name keeps its space and loses its quotes, and the full stop that ends the hash
    // is still part of the value.
    EXPECT_EQ('.', config.users["second user"].back());

    // An empty file is a valid configuration that turns on neither TLS nor passwords.
    WebConfig empty;
    ASSERT_TRUE(ParseWebConfig("", "", empty, why)) << why;
    EXPECT_FALSE(empty.tls);
    EXPECT_TRUE(empty.users.empty());
    // Passwords do not require a TLS section.
    WebConfig usersOnly;
    ASSERT_TRUE(ParseWebConfig("basic_auth_users:\n  u: $2y$04$OtJtQUZrZsWexbWQYU0mK.a5aiy4lJPWInPbWqk3RWuOv1BrMoToG\n", "",
                               usersOnly, why))
        << why;
    EXPECT_FALSE(usersOnly.tls);
}

TEST(WebConfigFile, RefusesWhatItDoesNotKnowAndSaysWhere)
{
    const std::string tls = "tls_server_config:\n  cert_file: a.crt\n  key_file: a.key\n";
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"tls_server_config:\n  cert_file: a.crt\n  key_file: a.key\n  cert_fiel: b.crt\n",
         "line 4, column 3: unknown key tls_server_config.cert_fiel"},
        {tls + "basic_auth_user:\n  u: x\n", "line 4, column 1: unknown key basic_auth_user"},
        {tls + "http_server_config:\n  http2: false\n", "line 4, column 1: http_server_config is not supported"},
        {tls + "  cipher_suites: [TLS_AES_128_GCM_SHA256]\n",
         "line 4, column 3: tls_server_config.cipher_suites is not supported"},
        {tls + "  min_version: TLS14\n", "line 4, column 16: tls_server_config.min_version is TLS10, TLS11, TLS12 or TLS13"},
        {tls + "  client_auth_type: RequireClientCert\n", "line 4, column 21: client_auth_type is NoClientCert"},
        {tls + "  client_auth_type: RequireAndVerifyClientCert\n", "client_ca_file is needed"},
        {"tls_server_config:\n  cert_file: a.crt\n", "needs both cert_file and key_file"},
        {"basic_auth_users:\n  u: secret\n", "line 2, column 6: the password of u is not a bcrypt hash"},
        {"basic_auth_users:\n  - u\n", "line 2, column 3: basic_auth_users maps each user"},
        {"tls_server_config: [\n", "line "},
        {"- a\n- b\n", "line 1, column 1: the file is a mapping"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new configuration for each case, so nothing read before one refusal can reach the next
        // case.
        WebConfig config;
        std::string why;
        EXPECT_FALSE(ParseWebConfig(c.text, "", config, why));
        // The expected text may stand anywhere in the reason, as some rows give only its middle
        // and leave out the position.
        EXPECT_NE(std::string::npos, why.find(c.says)) << why;
    }
}

TEST(WebSettingsPasswords, OnlyAKnownUserWithItsPasswordPasses)
{
    WebConfig config;
    // The two users have different passwords, which lets a case below offer one user's password
    // under the other's name.
    config.users["prometheus"] = "$2y$04$OtJtQUZrZsWexbWQYU0mK.a5aiy4lJPWInPbWqk3RWuOv1BrMoToG";  // secret
    config.users["p\xc3\xa4ss"] = "$2y$04$cyY8jNIgJkFm6vqkzxQEfeyqvvlJ7r4kMLPW1i3Wy7aeG/pGei.Gm";  // "p\xc3\xa4ss w\xc3\xb6rd"
    std::string why;
    auto settings = WebSettings::Make(config, "", "", "", why);
    ASSERT_TRUE(settings) << why;
    EXPECT_TRUE(settings->AsksPassword());
    // The configuration has no TLS section, so there are no TLS settings to hand out.
    EXPECT_EQ(nullptr, settings->Tls());
    auto basic = [](const std::string& user, const std::string& password) {
        // httplib returns the header's name and value as a pair. Authorized takes the value alone,
        // "Basic " followed by the base64 of user:password.
        return httplib::make_basic_authentication_header(user, password).second;
    };
    // substr(6) in the rows cuts off "Basic ", six characters, so the same credentials can be sent
    // under another spelling or another scheme.
    const struct {
        const char* what;
        std::string header;
        bool passes;
    } cases[] = {
        {"right", basic("prometheus", "secret"), true},
        {"a user with a non-ASCII name and password", basic("p\xc3\xa4ss", "p\xc3\xa4ss w\xc3\xb6rd"), true},
        {"wrong password", basic("prometheus", "Secret"), false},
        {"another user's password", basic("p\xc3\xa4ss", "secret"), false},
        {"unknown user", basic("root", "secret"), false},
        {"empty password", basic("prometheus", ""), false},
        {"lower-case scheme", "basic " + basic("prometheus", "secret").substr(6), true},
        {"no colon", "Basic " + httplib::detail::base64_encode("prometheussecret"), false},
        {"not base64", "Basic !!!!", false},
        {"another scheme", "Bearer " + basic("prometheus", "secret").substr(6), false},
        {"nothing", "", false},
    };
    // Twice: a remembered outcome is the same outcome.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            // The second round starts after the eleven cases have been through once, so an outcome
            // kept for one header must not answer for another.
            EXPECT_EQ(c.passes, settings->Authorized(c.header));
        }
    }
}

// ---- the server's limits, at the real pace --------------------------------------

qorv::unique_socket Connect(int port)
{
    // This helper does not start Winsock, and socket() fails until something in the process has.
    qorv::unique_socket sock(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // A failed connection is returned as an empty handle, which the callers can test like a bool.
    if (sock && ::connect(sock.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) sock.reset();
    return sock;
}

// How long from `t0` until the server closes `sock` (recv answers 0 or an
// error), waiting at most `within`; reads and drops what arrives before.
Clock::duration UntilClosed(SOCKET sock, std::chrono::milliseconds within, Clock::time_point t0 = Clock::now())
{
    // Windows takes this option as a DWORD of milliseconds, not as the timeval used on other
    // platforms.
    const DWORD ms = static_cast<DWORD>(within.count());
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    char chunk[4096];
    for (;;) {
        const int n = ::recv(sock, chunk, sizeof chunk, 0);
        if (n > 0) continue;
        // Running out of time yields the largest duration, so a connection that stays open fails
        // the upper bounds in the tests instead of passing for a late close.
        if (n < 0 && WSAGetLastError() == WSAETIMEDOUT) return Clock::duration::max();
        return Clock::now() - t0;
    }
}

// Whole milliseconds as a plain integer, which gtest can print when a bound fails.
long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// Runs a server on its own thread for the length of a test. Start returns once the port is bound,
// so Port() can be asked straight after it, and the destructor ends the thread even when an ASSERT
// leaves the test early.
class LimitedServer {
public:
    explicit LimitedServer(const ServerLimits& limits) : exporter(Target{}, 2s), server(exporter, limits) {}
    bool Start(std::string& why)
    {
        // Port 0 lets the system pick a free port. The thread starts only after a successful bind.
        if (!server.Bind({"127.0.0.1", 0}, why)) return false;
        thread_ = std::thread([this] { server.Run(); });
        return true;
    }
    ~LimitedServer()
    {
        // Stop must come before join, which waits for Run to return. After a failed Start there is
        // no thread, hence the joinable check.
        server.Stop();
        if (thread_.joinable()) thread_.join();
    }
    // Declared before the server, which is constructed from it and must be destroyed first.
    Exporter exporter;
    MetricsServer server;

private:
    std::thread thread_;
};

TEST(ServerLimits, ARequestMustArriveWholeWithinTheDeadline)
{
    ServerLimits limits;
    // The two limits lie far apart, so the time of a close tells which of them caused it.
    limits.requestDeadline = 1500ms;
    limits.keepAlive = 3000ms;
    LimitedServer served(limits);
    std::string why;
    ASSERT_TRUE(served.Start(why)) << why;
    const int port = served.server.Port();

    // Silent, and sending a header line every 300 ms: both are closed at the
    // deadline from their start, whatever they send.
    const auto t0 = Clock::now();
    qorv::unique_socket silent = Connect(port);
    qorv::unique_socket trickling = Connect(port);
    ASSERT_TRUE(silent && trickling);
    std::thread trickle([&] {
        ::send(trickling.get(), "GET / HTTP/1.1\r\n", 16, 0);
        // Ten lines at 300 ms go on for 3 seconds, twice the deadline. Were the deadline restarted
        // by each line, the close would come near 4500 ms, well past the 2500 allowed below.
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(300ms);
            if (::send(trickling.get(), "X-A: b\r\n", 8, 0) != 8) break;
        }
    });
    // The sockets are watched one after the other but measured from the same t0. The second should
    // close at about the same time, so its wait is short.
    const auto silentFor = UntilClosed(silent.get(), 5000ms, t0);
    const auto tricklingFor = UntilClosed(trickling.get(), 5000ms, t0);
    // The thread uses the trickling socket and must end before that handle goes. Its loop stops
    // early once a send fails.
    trickle.join();
    EXPECT_GT(Ms(silentFor), 1200);
    EXPECT_LT(Ms(silentFor), 2500);
    EXPECT_GT(Ms(tricklingFor), 1200);
    EXPECT_LT(Ms(tricklingFor), 2500) << "a trickling request was waited for past its deadline";

    // A kept-alive connection waits longer for its next request, then is
    // closed too.
    qorv::unique_socket kept = Connect(port);
    ASSERT_TRUE(kept);
    const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(static_cast<int>(request.size()), ::send(kept.get(), request.data(), static_cast<int>(request.size()), 0));
    // The clock starts here, after the request is sent, and the answer itself is read and dropped
    // on the way. A close after about 3000 ms is the keep-alive limit; the 1500 ms deadline would
    // fall below the lower bound.
    const auto keptFor = UntilClosed(kept.get(), 6000ms);
    EXPECT_GT(Ms(keptFor), 2700);
    EXPECT_LT(Ms(keptFor), 4500);
}

TEST(ServerLimits, ConnectionsBeyondTheCapAreClosedOrTakeAnIdleOnesPlace)
{
    ServerLimits limits;
    limits.connections = 4;
    LimitedServer served(limits);
    std::string why;
    ASSERT_TRUE(served.Start(why)) << why;
    const int port = served.server.Port();

    // One kept alive after an answer, three that have sent nothing yet.
    httplib::Client keptClient("127.0.0.1", port);
    keptClient.set_keep_alive(true);
    // A completed answer is what makes this connection idle and so replaceable. The client has to
    // stay in scope to hold it open.
    ASSERT_TRUE(keptClient.Get("/"));
    std::vector<qorv::unique_socket> open;
    // These have never been answered, so they do not count as idle. With the kept-alive one they
    // fill the cap of 4.
    for (int i = 0; i < 3; ++i) open.push_back(Connect(port));
    std::this_thread::sleep_for(200ms);  // all four are taken in

    // The fifth takes the kept-alive one's place and is answered; it asks
    // for its connection to be closed after the answer.
    qorv::unique_socket fifth = Connect(port);
    ASSERT_TRUE(fifth);
    const std::string request = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(static_cast<int>(request.size()), ::send(fifth.get(), request.data(), static_cast<int>(request.size()), 0));
    // Zero-filled and read one byte short, so the text is always terminated.
    char head[16] = {};
    ASSERT_GT(::recv(fifth.get(), head, sizeof head - 1, 0), 0);
    EXPECT_EQ(0, std::string(head).compare(0, 12, "HTTP/1.1 200")) << head;
    // Reads the rest of the answer and waits for the close, which frees the place again.
    EXPECT_LT(Ms(UntilClosed(fifth.get(), 3000ms)), 1000);

    // Four connections are open again, none of them idle after an answer:
    // the next one is closed at once.
    open.push_back(Connect(port));
    std::this_thread::sleep_for(200ms);
    qorv::unique_socket surplus = Connect(port);
    ASSERT_TRUE(surplus);
    EXPECT_LT(Ms(UntilClosed(surplus.get(), 3000ms)), 1000) << "a connection beyond the cap was kept";
}

TEST(ServerLimits, ListensOnIpv6LoopbackToo)
{
    Exporter exporter(Target{}, 2s);
    MetricsServer server(exporter);
    std::string why;
    // Asserted before the thread exists, as leaving the test with a running std::thread would end
    // the process.
    ASSERT_TRUE(server.Bind({"::1", 0}, why)) << why;
    std::thread run([&] { server.Run(); });
    httplib::Client client("::1", server.Port());
    // A server that never answers fails the test after 5 seconds.
    client.set_read_timeout(5, 0);
    auto answer = client.Get("/");
    // The server is stopped and joined before the answer is asserted, so a failed ASSERT cannot
    // return past a joinable thread.
    server.Stop();
    run.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(200, answer->status);
}

} // namespace
