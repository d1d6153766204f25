// The exporter against the simulated board, through QorvSDK.dll as qorvctl
// calls it: scrapes that follow the board, a lost, a failing, a vanished and
// a hanging firmware, scrapes that arrive together, a board thread that
// dies, and the HTTP side. The test prefix registers
// boardsim.dll as the WMI locator's server; the test loads the same DLL to
// script the board and read what it was asked.

#include <httplib.h>

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <qorv/unique_handle.h>

#include "exporter.h"
#include "metricsserver.h"
#include "sim_board.h"

namespace {

using namespace qorvctl;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// "name{labels} value" lines of an exposition, by series.
std::map<std::string, std::string> Series(const std::string& text)
{
    std::map<std::string, std::string> series;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t blank = line.rfind(' ');
        series[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return series;
}

const char* const kBoard[] = {
    "clear objects",
    "fault clear",
    "delay clear",
    "object 0 0x10 \"CPU Temperature\" value=45 info=0,90,5,1,0,0,0",
    "object 0 0x11 \"System Temperature\" value=95 info=0,70,5,1,0,0,0",
    "object 1 0x20 \"CPU FAN\" value=2400 info=0,6000,600,1,0,0,0",
    "object 1 0x21 \"Rear FAN\" value=0 status=1 info=0,5000,500,1,0,0,0",
    "dio 4 2 in=0x09 out=0x01",
    "wdt 255",
    "firmware present",
    "server up",
};

class ExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board_.Load());
        for (const char* line : kBoard) Board(line);
        Read("drain");
    }
    void TearDown() override
    {
        // The board outlives the test (it lives as long as the process).
        Board("delay clear");
        Board("fault clear");
        Board("firmware present");
    }

    void Board(const std::string& line) { ASSERT_TRUE(board_.Command(line)); }
    std::string Read(const char* key) { return board_.Read(key); }
    // The firmware calls made since the last look, one per line.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> calls;
        std::istringstream in(Read("drain"));
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) calls.push_back(line);
        return calls;
    }
    int CallsOf(const std::vector<std::string>& calls, const std::string& method)
    {
        int n = 0;
        for (const std::string& c : calls) n += c.compare(0, method.size(), method) == 0;
        return n;
    }

    // Waits until the board thread has finished `rounds` rounds.
    static bool WaitForRounds(const Exporter& e, uint64_t rounds, std::chrono::milliseconds within)
    {
        const auto until = Clock::now() + within;
        while (e.Rounds() < rounds) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

private:
    testsupport::SimBoardDll board_;
};

TEST_F(ExporterTest, ScrapeShowsTheBoardAsScripted)
{
    Exporter exporter(Target{}, 5s);
    auto s = Series(exporter.Scrape());
    EXPECT_EQ("1", s["qorv_up"]);
    EXPECT_EQ("45", s["qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"]);
    EXPECT_EQ("95", s["qorv_temperature_celsius{id=\"0x11\",name=\"System Temperature\"}"]);
    EXPECT_EQ("70", s["qorv_temperature_high_limit_celsius{id=\"0x11\",name=\"System Temperature\"}"]);
    EXPECT_EQ("1", s["qorv_sensor_out_of_limits{kind=\"temperature\",id=\"0x11\",name=\"System Temperature\"}"]);
    EXPECT_EQ("0", s["qorv_sensor_out_of_limits{kind=\"temperature\",id=\"0x10\",name=\"CPU Temperature\"}"]);
    EXPECT_EQ("2400", s["qorv_fan_speed_rpm{id=\"0x20\",name=\"CPU FAN\"}"]);
    EXPECT_EQ("600", s["qorv_fan_low_limit_rpm{id=\"0x20\",name=\"CPU FAN\"}"]);
    EXPECT_EQ(0u, s.count("qorv_fan_speed_rpm{id=\"0x21\",name=\"Rear FAN\"}")) << "unreadable: no value";
    EXPECT_EQ("0", s["qorv_sensor_readable{kind=\"fan\",id=\"0x21\",name=\"Rear FAN\"}"]);
    const char* const inputs[] = {"1", "0", "0", "1"};
    for (int pin = 1; pin <= 4; ++pin)
        EXPECT_EQ(inputs[pin - 1], s["qorv_dio_input_level{pin=\"" + std::to_string(pin) + "\"}"]) << pin;
    EXPECT_EQ("1", s["qorv_dio_output_level{pin=\"1\"}"]);
    EXPECT_EQ("0", s["qorv_dio_output_level{pin=\"2\"}"]);
    EXPECT_EQ(0u, s.count("qorv_dio_output_level{pin=\"3\"}"));
    EXPECT_EQ("255", s["qorv_watchdog_maximum"]);

    // A value changed on the board is in the next scrape.
    Board("value 0x10 52");
    s = Series(exporter.Scrape());
    EXPECT_EQ("52", s["qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"]);
}

TEST_F(ExporterTest, ScrapesOnlyReadTheBoard)
{
    Exporter exporter(Target{}, 5s);
    // The exporter reads the board once as it starts; count one scrape's calls.
    ASSERT_TRUE(WaitForRounds(exporter, 1, 20s));
    Calls();
    ASSERT_EQ("1", Series(exporter.Scrape())["qorv_up"]);
    const std::vector<std::string> calls = Calls();
    // Two listings, limits and value per sensor, the pins' read-only call
    // and the watchdog's probe: nothing that sets anything.
    EXPECT_EQ(2, CallsOf(calls, "GetObjectID "));
    EXPECT_EQ(4, CallsOf(calls, "GetObjectIDInfo"));
    EXPECT_EQ(4, CallsOf(calls, "GetValue"));
    EXPECT_EQ(1, CallsOf(calls, "SetDIO"));
    EXPECT_EQ(1, CallsOf(calls, "SetWDT"));
    EXPECT_EQ(0, CallsOf(calls, "SetValue"));
    EXPECT_EQ(0, CallsOf(calls, "BIOSBEEP"));
    EXPECT_EQ(12u, calls.size());
    for (const std::string& c : calls) {
        if (c.compare(0, 6, "SetDIO") == 0) {
            EXPECT_NE(std::string::npos, c.find("InData=0")) << c;
        }
        if (c.compare(0, 6, "SetWDT") == 0) {
            EXPECT_NE(std::string::npos, c.find("ID=2")) << c;
        }
    }
}

TEST_F(ExporterTest, LostConnectionGivesUpZeroThenTheNextScrapeIsWhole)
{
    Exporter exporter(Target{}, 5s);
    ASSERT_EQ("1", Series(exporter.Scrape())["qorv_up"]);

    Board("fault ExecMethod:GetValue 0x800706BA once");
    auto s = Series(exporter.Scrape());
    EXPECT_EQ("0", s["qorv_up"]);
    EXPECT_EQ(0u, s.count("qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"));
    EXPECT_EQ("1", s["qorv_firmware_call_failures_total{code=\"17\"}"]);

    s = Series(exporter.Scrape());
    EXPECT_EQ("1", s["qorv_up"]);
    EXPECT_EQ("45", s["qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"]);
    EXPECT_EQ("2400", s["qorv_fan_speed_rpm{id=\"0x20\",name=\"CPU FAN\"}"]);
    EXPECT_EQ("1", s["qorv_firmware_call_failures_total{code=\"17\"}"]) << "a counter kept across scrapes";

    // A call that fails without losing the connection fails the reading as
    // well: the board was not read. The next round connects anew and is whole.
    Board("fault ExecMethod:GetValue 0x80041001 once");
    s = Series(exporter.Scrape());
    EXPECT_EQ("0", s["qorv_up"]);
    EXPECT_EQ(0u, s.count("qorv_sensor_readable{kind=\"temperature\",id=\"0x10\",name=\"CPU Temperature\"}"));
    EXPECT_EQ(0u, s.count("qorv_fan_speed_rpm{id=\"0x20\",name=\"CPU FAN\"}"));
    EXPECT_EQ("1", s["qorv_firmware_call_failures_total{code=\"6\"}"]);
    EXPECT_EQ("1", s["qorv_firmware_call_failures_total{code=\"17\"}"]);
    s = Series(exporter.Scrape());
    EXPECT_EQ("1", s["qorv_up"]);
    EXPECT_EQ("45", s["qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"]);
}

TEST_F(ExporterTest, VanishedFirmwareIsDownUntilItIsBack)
{
    Exporter exporter(Target{}, 5s);
    ASSERT_EQ("1", Series(exporter.Scrape())["qorv_up"]);

    // The firmware class goes away while the exporter holds its connection:
    // every call fails, none with a lost connection.
    Board("firmware none");
    auto s = Series(exporter.Scrape());
    EXPECT_EQ("0", s["qorv_up"]);
    EXPECT_EQ(0u, s.count("qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"));
    EXPECT_EQ(0u, s.count("qorv_watchdog_maximum"));
    EXPECT_EQ(0u, s.count("qorv_firmware_call_failures_total{code=\"17\"}"));
    uint64_t failed = 0;
    for (const auto& [code, count] : exporter.Failures()) failed += count;
    EXPECT_GT(failed, 0u) << "the failed calls are counted";

    // The exporter connects anew, and finds no firmware: as one started on
    // this board would.
    s = Series(exporter.Scrape());
    EXPECT_EQ("0", s["qorv_up"]);
    EXPECT_EQ("1", s["qorv_firmware_call_failures_total{code=\"15\"}"]);

    Board("firmware present");
    s = Series(exporter.Scrape());
    EXPECT_EQ("1", s["qorv_up"]);
    EXPECT_EQ("45", s["qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"]);
    EXPECT_EQ("2400", s["qorv_fan_speed_rpm{id=\"0x20\",name=\"CPU FAN\"}"]);
    EXPECT_EQ("1", s["qorv_dio_input_level{pin=\"1\"}"]);
    EXPECT_EQ("255", s["qorv_watchdog_maximum"]);
    EXPECT_EQ("1", s["qorv_firmware_call_failures_total{code=\"15\"}"]) << "counted once, kept";
}

TEST_F(ExporterTest, HangingFirmwareAnswersFastWithoutPilingUpCalls)
{
    Exporter exporter(Target{}, 300ms);
    ASSERT_EQ("1", Series(exporter.Scrape())["qorv_up"]);
    const uint64_t before = exporter.Rounds();
    Board("delay ExecMethod:GetValue 2000");

    // The first scrape waits its deadline; the board thread is then inside
    // the slow call.
    auto t0 = Clock::now();
    auto s = Series(exporter.Scrape());
    const auto first = Clock::now() - t0;
    EXPECT_EQ("0", s["qorv_up"]);
    EXPECT_LT(first, 1500ms);
    EXPECT_GE(first, 250ms);
    EXPECT_EQ(0u, s.count("qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"));

    // Later scrapes see the call outlast a scrape's wait and answer at once.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        t0 = Clock::now();
        s = Series(exporter.Scrape());
        EXPECT_LT(Clock::now() - t0, 150ms);
        EXPECT_EQ("0", s["qorv_up"]);
        EXPECT_TRUE(s.count("qorv_scrape_duration_seconds"));
    }
    EXPECT_EQ("1", Read("waiting")) << "one call inside the slow firmware, no more";

    // Once the firmware answers again, the next scrape is whole.
    Board("delay clear");
    ASSERT_TRUE(WaitForRounds(exporter, before + 2, 20s));
    s = Series(exporter.Scrape());
    EXPECT_EQ("1", s["qorv_up"]);
    EXPECT_EQ("45", s["qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"]);
    EXPECT_EQ("2400", s["qorv_fan_speed_rpm{id=\"0x20\",name=\"CPU FAN\"}"]);
}

TEST_F(ExporterTest, SlowConnectionIsWaitedForLikeAHangingCall)
{
    Board("delay ConnectServer 1500");
    Exporter exporter(Target{}, 300ms);
    auto t0 = Clock::now();
    EXPECT_EQ("0", Series(exporter.Scrape())["qorv_up"]);
    EXPECT_LT(Clock::now() - t0, 1000ms);
    t0 = Clock::now();
    EXPECT_EQ("0", Series(exporter.Scrape())["qorv_up"]);
    EXPECT_LT(Clock::now() - t0, 150ms) << "the connection in progress already outlasted a scrape's wait";
    EXPECT_EQ("1", Read("waiting")) << "one connection attempt inside the slow server, no more";
    Board("delay clear");
    ASSERT_TRUE(WaitForRounds(exporter, 1, 20s));
    EXPECT_EQ("45", Series(exporter.Scrape())["qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"]);
}

TEST_F(ExporterTest, ScrapesThatArriveTogetherShareOneReading)
{
    Exporter exporter(Target{}, 5s);
    ASSERT_EQ("1", Series(exporter.Scrape())["qorv_up"]);
    Calls();
    // A slow board: each round takes a while, so the scrapes overlap it.
    Board("delay ExecMethod:SetWDT 300");
    constexpr int kScrapes = 8;
    std::vector<std::string> answers(kScrapes);
    std::vector<std::thread> scrapers;
    for (int i = 0; i < kScrapes; ++i)
        scrapers.emplace_back([&, i] { answers[i] = exporter.Scrape(); });
    for (auto& t : scrapers) t.join();
    for (const std::string& a : answers) EXPECT_EQ("1", Series(a)["qorv_up"]);
    // One round serves the scrapes that found the board thread idle, at most
    // one more those that came while it read.
    const int rounds = CallsOf(Calls(), "SetWDT");
    EXPECT_GE(rounds, 1);
    EXPECT_LE(rounds, 2);
}

// ---- HTTP ----------------------------------------------------------------------

class ServedExporter {
public:
    explicit ServedExporter(std::chrono::milliseconds deadline) : exporter(Target{}, deadline), server(exporter) {}
    bool Start(std::string& why)
    {
        if (!server.Bind({"127.0.0.1", 0}, why)) return false;
        thread_ = std::thread([this] { ran = server.Run(); });
        return true;
    }
    ~ServedExporter()
    {
        server.Stop();
        if (thread_.joinable()) thread_.join();
    }

    Exporter exporter;
    MetricsServer server;
    std::atomic<bool> ran{false};

private:
    std::thread thread_;
};

TEST_F(ExporterTest, ServesMetricsAndNothingElse)
{
    ServedExporter served(5s);
    std::string why;
    ASSERT_TRUE(served.Start(why)) << why;
    httplib::Client client("127.0.0.1", served.server.Port());
    client.set_read_timeout(10, 0);

    auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(200, metrics->status);
    EXPECT_EQ("text/plain; version=0.0.4; charset=utf-8", metrics->get_header_value("Content-Type"));
    EXPECT_EQ("45", Series(metrics->body)["qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"]);
    auto home = client.Get("/");
    ASSERT_TRUE(home);
    EXPECT_EQ(200, home->status);
    EXPECT_NE(std::string::npos, home->body.find("href=\"/metrics\""));
    Calls();

    // Nothing a request carries reaches the board: other methods and paths
    // are refused before the exporter sees them.
    const httplib::Headers none;
    const struct {
        const char* what;
        std::function<httplib::Result()> send;
        int status;
    } requests[] = {
        {"POST /metrics", [&] { return client.Post("/metrics", "value 0x10 99", "text/plain"); }, 405},
        {"PUT /metrics", [&] { return client.Put("/metrics", "x", "text/plain"); }, 405},
        {"DELETE /metrics", [&] { return client.Delete("/metrics"); }, 405},
        {"PATCH /", [&] { return client.Patch("/", "x", "text/plain"); }, 405},
        {"OPTIONS /metrics", [&] { return client.Options("/metrics"); }, 405},
        {"POST /fan", [&] { return client.Post("/fan", "manual 100", "text/plain"); }, 404},
        {"GET /metrics/x", [&] { return client.Get("/metrics/x"); }, 404},
        {"GET /dio", [&] { return client.Get("/dio?set=1"); }, 404},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.what);
        auto answer = r.send();
        ASSERT_TRUE(answer);
        EXPECT_EQ(r.status, answer->status);
        if (r.status == 405) {
            EXPECT_EQ("GET, HEAD", answer->get_header_value("Allow"));
        }
    }
    EXPECT_TRUE(Calls().empty()) << "the board was called";

    // A query string changes nothing either: the same reading, only reads.
    auto queried = client.Get("/metrics?collect[]=fan&value=99");
    ASSERT_TRUE(queried);
    EXPECT_EQ("45", Series(queried->body)["qorv_temperature_celsius{id=\"0x10\",name=\"CPU Temperature\"}"]);
    EXPECT_EQ(0, CallsOf(Calls(), "SetValue"));
    EXPECT_EQ("45", Read("value 0x10").substr(0, 2));
}

// A dead board thread must not leave a server that answers as if alive: the
// scrape in progress answers at once with qorv_up 0, and serving ends.
TEST_F(ExporterTest, BoardThreadFailureEndsServing)
{
    ServedExporter served(5s);
    std::string why;
    ASSERT_TRUE(served.Start(why)) << why;
    ASSERT_TRUE(WaitForRounds(served.exporter, 1, 20s));
    EXPECT_EQ("", served.exporter.Failure());
    served.exporter.ThrowInRound(2);

    httplib::Client client("127.0.0.1", served.server.Port());
    client.set_read_timeout(10, 0);
    const auto t0 = Clock::now();
    auto answer = client.Get("/metrics");
    const auto took = Clock::now() - t0;
    ASSERT_TRUE(answer);
    EXPECT_EQ("0", Series(answer->body)["qorv_up"]);
    EXPECT_LT(took, 2s) << "waited for a board thread that was gone";

    for (const auto until = Clock::now() + 10s; !served.ran && Clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(served.ran) << "still serving after the board thread died";
    EXPECT_NE(std::string::npos, served.exporter.Failure().find("round 2")) << served.exporter.Failure();
    const auto t1 = Clock::now();
    EXPECT_EQ("0", Series(served.exporter.Scrape())["qorv_up"]);
    EXPECT_LT(Clock::now() - t1, 100ms);
}

// Requests written byte for byte, one after the other on one connection, as
// a client that sends no Content-Length does (cpp-httplib's client always
// sends one): the status of each answer and the time they all took.
struct RawExchange {
    std::vector<int> statuses;
    std::string text;
    Clock::duration took{};
};

// Reads one answer from `buffer` and the socket: its head, then as many body
// bytes as its Content-Length says. False when the connection ended first.
bool ReadAnswer(SOCKET sock, std::string& buffer, RawExchange& exchange)
{
    char chunk[4096];
    size_t headEnd = std::string::npos;
    size_t length = 0;
    for (;;) {
        if (headEnd == std::string::npos && (headEnd = buffer.find("\r\n\r\n")) != std::string::npos) {
            const size_t at = buffer.find("Content-Length: ");
            if (at != std::string::npos && at < headEnd) length = std::strtoul(buffer.c_str() + at + 16, nullptr, 10);
        }
        if (headEnd != std::string::npos && buffer.size() >= headEnd + 4 + length) {
            const size_t size = headEnd + 4 + length;
            exchange.text += buffer.substr(0, size);
            if (buffer.compare(0, 9, "HTTP/1.1 ") == 0) exchange.statuses.push_back(std::atoi(buffer.c_str() + 9));
            buffer.erase(0, size);
            return true;
        }
        const int n = ::recv(sock, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

RawExchange SendRaw(int port, const std::vector<std::string>& requests)
{
    RawExchange exchange;
    qorv::unique_socket sock(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!sock) return exchange;
    const DWORD timeoutMs = 10000;
    ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return exchange;
    const auto t0 = Clock::now();
    std::string buffer;
    for (const std::string& request : requests) {
        // The sending side stays open: a half-closed connection would end
        // the server's wait for a body at once and hide it.
        if (::send(sock.get(), request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size()))
            break;
        if (!ReadAnswer(sock.get(), buffer, exchange)) break;
    }
    exchange.took = Clock::now() - t0;
    return exchange;
}

// A connection to 127.0.0.1:PORT, or an empty owner.
qorv::unique_socket Connect(int port)
{
    qorv::unique_socket sock(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!sock) return sock;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) sock.reset();
    return sock;
}

// Anyone who reaches the port may open connections and send nothing, or a
// header line now and then: none of that may hold up Prometheus's scrape.
TEST_F(ExporterTest, IdleAndTricklingConnectionsDoNotDelayAScrape)
{
    ServedExporter served(5s);
    std::string why;
    ASSERT_TRUE(served.Start(why)) << why;
    const int port = served.server.Port();
    httplib::Client warm("127.0.0.1", port);
    ASSERT_TRUE(warm.Get("/metrics"));

    constexpr int kIdle = 32;
    constexpr int kTrickling = 32;
    std::vector<qorv::unique_socket> idle, trickling;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(Connect(port));
        ASSERT_TRUE(idle.back()) << "connection " << i;
    }
    for (int i = 0; i < kTrickling; ++i) {
        trickling.push_back(Connect(port));
        ASSERT_TRUE(trickling.back()) << "connection " << i;
        const std::string line = "GET /metrics HTTP/1.1\r\n";
        ::send(trickling.back().get(), line.data(), static_cast<int>(line.size()), 0);
    }
    // A header line every 2 s on each trickling connection, as a slow client
    // keeps a connection busy without ever ending its request.
    struct Trickle {
        std::atomic<bool> done{false};
        std::thread thread;
        ~Trickle()
        {
            done = true;
            if (thread.joinable()) thread.join();
        }
    } trickle;
    trickle.thread = std::thread([&] {
        while (!trickle.done) {
            for (auto& s : trickling) ::send(s.get(), "X-A: b\r\n", 8, 0);
            for (int i = 0; i < 20 && !trickle.done; ++i) std::this_thread::sleep_for(100ms);
        }
    });

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        const auto t0 = Clock::now();
        auto answer = client.Get("/metrics");
        const auto took = Clock::now() - t0;
        ASSERT_TRUE(answer);
        EXPECT_EQ("1", Series(answer->body)["qorv_up"]);
        EXPECT_LT(took, 1s) << "the scrape waited "
                            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        std::this_thread::sleep_for(500ms);
    }
}

TEST_F(ExporterTest, RequestsWithoutABodyAreRefusedAtOnce)
{
    ServedExporter served(5s);
    std::string why;
    ASSERT_TRUE(served.Start(why)) << why;
    ASSERT_TRUE(WaitForRounds(served.exporter, 1, 20s));
    Calls();

    const std::string head = "Host: 127.0.0.1\r\n\r\n";
    const struct {
        const char* what;
        std::vector<std::string> requests;
        std::vector<int> statuses;
    } cases[] = {
        {"POST /metrics", {"POST /metrics HTTP/1.1\r\n" + head}, {405}},
        {"PUT /metrics", {"PUT /metrics HTTP/1.1\r\n" + head}, {405}},
        {"PATCH /", {"PATCH / HTTP/1.1\r\n" + head}, {405}},
        {"DELETE /metrics", {"DELETE /metrics HTTP/1.1\r\n" + head}, {405}},
        {"POST /fan", {"POST /fan HTTP/1.1\r\n" + head}, {404}},
        // The connection stays in step: what follows is read as a request,
        // and a body that was announced is read as the body.
        {"POST without a body, then GET", {"POST /metrics HTTP/1.1\r\n" + head, "GET / HTTP/1.1\r\n" + head}, {405, 200}},
        {"POST with a body, then GET",
         {"POST /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\nvalue 0x10", "GET / HTTP/1.1\r\n" + head},
         {405, 200}},
        // A body too long is refused unread, and the connection closed: its
        // bytes are no request.
        {"POST with a body too long, then GET",
         {"POST /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5000\r\n\r\n" +
              std::string(5000, 'x').replace(0, 18, "GET / HTTP/1.1\r\n\r\n"),
          "GET / HTTP/1.1\r\n" + head},
         {413}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RawExchange answer = SendRaw(served.server.Port(), c.requests);
        EXPECT_EQ(c.statuses, answer.statuses) << answer.text;
        EXPECT_LT(answer.took, 2s) << "the server waited for a body that was never announced: "
                                   << std::chrono::duration_cast<std::chrono::milliseconds>(answer.took).count()
                                   << " ms";
        if (c.statuses.front() == 405) {
            EXPECT_NE(std::string::npos, answer.text.find("Allow: GET, HEAD")) << answer.text;
        }
    }
    EXPECT_TRUE(Calls().empty()) << "the board was called";
}

TEST_F(ExporterTest, HonoursThePrometheusScrapeTimeout)
{
    ServedExporter served(5s);
    std::string why;
    ASSERT_TRUE(served.Start(why)) << why;
    httplib::Client client("127.0.0.1", served.server.Port());
    client.set_read_timeout(10, 0);
    ASSERT_TRUE(client.Get("/metrics"));
    Board("delay ExecMethod:GetValue 1500");
    const auto t0 = Clock::now();
    auto answer = client.Get("/metrics", {{"X-Prometheus-Scrape-Timeout-Seconds", "0.5"}});
    const auto took = Clock::now() - t0;
    ASSERT_TRUE(answer);
    EXPECT_EQ("0", Series(answer->body)["qorv_up"]);
    EXPECT_LT(took, 1000ms) << "waited past the scraper's timeout";
    Board("delay clear");
}

TEST_F(ExporterTest, SecondServerOnTheSamePortIsRefusedAndStopEndsTheFirst)
{
    auto served = std::make_unique<ServedExporter>(5s);
    std::string why;
    ASSERT_TRUE(served->Start(why)) << why;
    const int port = served->server.Port();

    Exporter other(Target{}, 5s);
    MetricsServer second(other);
    EXPECT_FALSE(second.Bind({"127.0.0.1", port}, why));
    EXPECT_NE(std::string::npos, why.find("127.0.0.1:" + std::to_string(port))) << why;

    served.reset();  // stops and joins
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1, 0);
    EXPECT_FALSE(client.Get("/metrics")) << "still served after the stop";
}

TEST_F(ExporterTest, StopBeforeRunEndsRunAtOnce)
{
    Exporter exporter(Target{}, 1s);
    MetricsServer server(exporter);
    std::string why;
    ASSERT_TRUE(server.Bind({"127.0.0.1", 0}, why)) << why;
    server.Stop();
    const auto t0 = Clock::now();
    std::thread run([&] { EXPECT_TRUE(server.Run()); });
    run.join();
    EXPECT_LT(Clock::now() - t0, 2s);
}

} // namespace
