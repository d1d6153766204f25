// scrape_bench [-n SCRAPES] [-soak SCRAPES]
//
// What a Prometheus scrape of `qorvctl serve` costs, on a simulated board of
// 5 temperature sensors, 5 fans and 16 pins (8 inputs, 8 outputs):
//  1. the bare QorvSDK.dll calls one scrape makes (two listings, limits and
//     value of each sensor, the pins, the watchdog's probe), made directly;
//  2. a scrape through the exporter's own code without HTTP: the board
//     thread's reading, its hand-over and the exposition text;
//  3. a scrape over HTTP on loopback (one kept-alive connection, as
//     Prometheus keeps one per target);
//  each N times (default 500), interleaved so that the machine's load falls
//  on all alike: medians, means and the ratios to the bare calls; and the
//  parts apart: the reading on one thread, the exposition text, and the HTTP
//  round trip of a page that needs no board.
//  4. SOAK scrapes over HTTP (default 10000): private bytes and handles at
//  the start, every 1000 scrapes and at the end.
//
// QorvSDK.dll finds the board through COM, so run it in a prefix where
// boardsim.dll serves the WMI locator (the build tree's wineprefix-board);
// the program scripts that board itself. A program that prints figures, not
// a test.

// The client side of the TLS scrape.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QorvSDK.h"
#include "bench_resources.h"
#include "board.h"
#include "exporter.h"
#include <qorv/unique_handle.h>
#include <ws2tcpip.h>
#include "websettings.h"
#include <fstream>
#include "metrics.h"
#include "metricsserver.h"

namespace {

using namespace qorvctl;

constexpr int kSensors = 5;
constexpr int kWarmUp = 20;
constexpr int kSampleEvery = 1000;

struct Options {
    int scrapes = 500;
    int soak = 10000;
};

bool ParseOptions(int argc, wchar_t** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (i + 1 < argc && a == L"-n")
            o.scrapes = _wtoi(argv[++i]);
        else if (i + 1 < argc && a == L"-soak")
            o.soak = _wtoi(argv[++i]);
        else
            return false;
    }
    return o.scrapes > 0 && o.soak >= 0;
}

LONGLONG Now() noexcept
{
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double Micro(LONGLONG from, LONGLONG to)
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return static_cast<double>(to - from) * 1e6 / frequency;
}

struct Samples {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    double Median() const
    {
        if (values.empty()) return 0;
        std::vector<double> v = values;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
    double Max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    double Mean() const
    {
        double sum = 0;
        for (double v : values) sum += v;
        return values.empty() ? 0 : sum / values.size();
    }
};

// ---- the simulated board ------------------------------------------------------

template <typename T>
T Resolve(HMODULE module, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

class BoardScript {
public:
    bool Load()
    {
        module_ = ::LoadLibraryW(L"boardsim.dll");
        if (!module_) return false;
        command_ = Resolve<int (*)(const char*)>(module_, "BoardSim_Command");
        read_ = Resolve<int (*)(const char*, char*, int)>(module_, "BoardSim_Read");
        return command_ && read_;
    }
    bool Run(const std::string& line) { return command_(line.c_str()) == 0; }
    // The board keeps every call it was asked; forgetting them now and then
    // keeps its record out of the figures.
    void Drain()
    {
        static char text[1 << 20];
        read_("drain", text, sizeof text);
    }

private:
    HMODULE module_ = nullptr;
    int (*command_)(const char*) = nullptr;
    int (*read_)(const char*, char*, int) = nullptr;
};

bool ScriptBoard(BoardScript& board)
{
    std::vector<std::string> lines = {"clear objects", "fault clear", "delay clear"};
    for (int i = 0; i < kSensors; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "object 0 0x%x \"Temperature %d\" value=%d info=0,90,5,1,0,0,0", 0x10 + i,
                      i + 1, 40 + i);
        lines.push_back(line);
        std::snprintf(line, sizeof line, "object 1 0x%x \"FAN %d\" value=%d info=0,6000,600,1,0,0,0", 0x20 + i, i + 1,
                      2000 + 100 * i);
        lines.push_back(line);
    }
    lines.push_back("dio 8 8 in=0x55 out=0x0f");
    lines.push_back("wdt 255");
    for (const std::string& line : lines)
        if (!board.Run(line)) {
            std::printf("board script line refused: %s\n", line.c_str());
            return false;
        }
    return true;
}

// The calls ReadSnapshot makes, made directly through the library.
struct BareScrape {
    std::unique_ptr<ObjectIdList> list = std::make_unique<ObjectIdList>();

    int operator()()
    {
        int failed = 0;
        for (const int kind : {QORVSDK_KIND_TEMPERATURE, QORVSDK_KIND_FAN}) {
            failed += GetObjectIDWMI(kind, list.get()) != QORVSDK_OK;
            const int count = std::min<int>(list->count, QORVSDK_MAX_OBJECTS);
            for (int i = 0; i < count; ++i) {
                ObjectInfo info = {};
                failed += GetObjectIDInfoWMI(list->id[i], &info) != QORVSDK_OK;
                ValuePack value = {};
                failed += GetValueWMI(list->id[i], &value) != QORVSDK_OK;
            }
        }
        ValuePack pins = {};
        failed += SetDIOWMI(0, &pins) != QORVSDK_OK;
        ValuePack probe = {2, 0, 0, 0};
        failed += SetWTDWMI(&probe) != QORVSDK_OK;
        return failed;
    }
};

// ---- the exporter over HTTP ----------------------------------------------------------

class Served {
public:
    explicit Served(Exporter& exporter, std::shared_ptr<WebConfigSource> web = nullptr) : server_(exporter)
    {
        if (web) server_.UseWebConfig(std::move(web), [](const std::string& why) { std::printf("%s\n", why.c_str()); });
    }
    bool Start()
    {
        std::string why;
        if (!server_.Bind({"127.0.0.1", 0}, why)) {
            std::printf("%s\n", why.c_str());
            return false;
        }
        thread_ = std::thread([this] { server_.Run(); });
        return true;
    }
    ~Served()
    {
        server_.Stop();
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return server_.Port(); }

private:
    MetricsServer server_;
    std::thread thread_;
};

// A web configuration with a self-signed P-256 certificate for 127.0.0.1,
// written into the temporary folder.
std::shared_ptr<WebConfigSource> TlsConfig()
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    const std::string base = std::string(folder) + "scrape_bench_" + std::to_string(GetCurrentProcessId());
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    BIO* out = BIO_new_file((base + ".crt").c_str(), "w");
    PEM_write_bio_X509(out, cert);
    BIO_free(out);
    out = BIO_new_file((base + ".key").c_str(), "w");
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(out);
    X509_free(cert);
    EVP_PKEY_free(key);
    std::ofstream(base + ".yml") << "tls_server_config:\n  cert_file: " << base << ".crt\n  key_file: " << base << ".key\n";
    std::string why;
    auto source = WebConfigSource::Open(base + ".yml", why);
    if (!source) std::printf("the TLS configuration does not load: %s\n", why.c_str());
    return source;
}

bool Whole(const std::string& exposition)
{
    return exposition.find("\nqorv_up 1\n") != std::string::npos &&
           exposition.find("qorv_dio_output_level{pin=\"8\"}") != std::string::npos;
}

int Measure(const Options& o)
{
    BoardScript board;
    if (!board.Load()) {
        std::printf("boardsim.dll (with BoardSim_Command) not found beside the program\n");
        return 1;
    }
    if (!ScriptBoard(board)) return 1;

    Exporter exporter(Target{}, std::chrono::milliseconds(5000));
    if (!Whole(exporter.Scrape())) {
        std::printf("the exporter does not read the simulated board; run in a prefix where boardsim.dll serves "
                    "the WMI locator\n%s",
                    exporter.Scrape().c_str());
        return 1;
    }
    Served served(exporter);
    if (!served.Start()) return 1;
    httplib::Client client("127.0.0.1", served.Port());
    client.set_keep_alive(true);
    // Prometheus's client (Go's) sends without delay too.
    client.set_tcp_nodelay(true);
    client.set_read_timeout(10, 0);
    auto get = [&] {
        auto answer = client.Get("/metrics");
        return answer && answer->status == 200 ? answer->body : std::string();
    };
    auto web = TlsConfig();
    if (!web) return 1;
    Served servedTls(exporter, web);
    if (!servedTls.Start()) return 1;
    httplib::SSLClient tls("127.0.0.1", servedTls.Port());
    tls.enable_server_certificate_verification(false);
    tls.set_keep_alive(true);
    tls.set_tcp_nodelay(true);
    tls.set_read_timeout(10, 0);
    auto getTls = [&](bool newConnection) {
        if (newConnection) tls.stop();
        auto answer = tls.Get("/metrics");
        return answer && answer->status == 200 ? answer->body : std::string();
    };

    // The bare calls run on this thread, on the connection the exporter's
    // board thread opened: the library holds one per process and the calls
    // never overlap (each scrape below has returned before the next call).
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    BareScrape bare;
    const Snapshot sample = ReadSnapshot();
    int failedCalls = 0;
    int brokenScrapes = 0;
    struct Case {
        const char* what;
        std::function<void()> run;
        Samples times;
    };
    Case cases[] = {
        {"bare QorvSDK.dll calls", [&] { failedCalls += bare(); }, {}},
        {"exporter, without HTTP (board thread + exposition)", [&] { brokenScrapes += !Whole(exporter.Scrape()); }, {}},
        {"exporter over HTTP (loopback, kept-alive connection)", [&] { brokenScrapes += !Whole(get()); }, {}},
        {"exporter over TLS 1.3 (loopback, kept-alive connection)", [&] { brokenScrapes += !Whole(getTls(false)); }, {}},
        {"exporter over TLS 1.3, a new connection (handshake too)", [&] { brokenScrapes += !Whole(getTls(true)); }, {}},
        // Where the time goes.
        {"  of which: the reading on one thread (ReadSnapshot)", [&] { ReadSnapshot(); }, {}},
        {"  of which: the exposition text (FormatMetrics)", [&] { FormatMetrics(&sample, {{17, 1}}, 0.001); }, {}},
        {"  of which: HTTP alone (GET / over the same connection)",
         [&] {
             auto answer = client.Get("/");
             brokenScrapes += !answer || answer->status != 200;
         },
         {}},
    };
    for (int i = 0; i < kWarmUp + o.scrapes; ++i) {
        if (i % 20 == 0) board.Drain();
        for (Case& c : cases) {
            const LONGLONG t0 = Now();
            c.run();
            const LONGLONG t1 = Now();
            if (i >= kWarmUp) c.times.Add(Micro(t0, t1));
        }
    }

    std::printf("Board: %d temperatures, %d fans, 8 input and 8 output pins, a watchdog; %d bare calls a scrape\n",
                kSensors, kSensors, 2 + 4 * kSensors + 2);
    std::printf("\n1-3. One scrape, %d times each, interleaved (after %d untimed)\n", o.scrapes, kWarmUp);
    const double base = cases[0].times.Median();
    for (const Case& c : cases)
        std::printf("  %-56s median %8.1f us   mean %8.1f us   median ratio %5.2f\n", c.what, c.times.Median(),
                    c.times.Mean(), base > 0 ? c.times.Median() / base : 0.0);
    std::printf("  failed bare calls: %d, scrapes not whole: %d\n", failedCalls, brokenScrapes);
    if (SUCCEEDED(com)) ::CoUninitialize();

    // Connections that never finish their request: half send nothing, half
    // a header line now and then. A scrape on a new connection must not wait
    // for them.
    std::printf("\n4. A scrape on a new connection while other connections stay open (half idle, half\n"
                "   sending a header line every 2 s); 10 scrapes each, 250 ms apart; private bytes with\n"
                "   the connections open\n");
    bench::ChooseSources();
    for (int open : {0, 4, 8, 32, 64, 128, 255}) {
        std::vector<qorv::unique_socket> others;
        for (int i = 0; i < open; ++i) {
            qorv::unique_socket sock(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<u_short>(served.Port()));
            ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            if (!sock || ::connect(sock.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) break;
            if (i % 2) ::send(sock.get(), "GET /metrics HTTP/1.1\r\n", 23, 0);
            others.push_back(std::move(sock));
        }
        Samples times;
        int broken = 0;
        auto lastLine = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) {
            if (std::chrono::steady_clock::now() - lastLine >= std::chrono::seconds(2)) {
                for (size_t k = 1; k < others.size(); k += 2) ::send(others[k].get(), "X-A: b\r\n", 8, 0);
                lastLine = std::chrono::steady_clock::now();
            }
            httplib::Client fresh("127.0.0.1", served.Port());
            fresh.set_read_timeout(60, 0);
            const LONGLONG t0 = Now();
            auto answer = fresh.Get("/metrics");
            times.Add(Micro(t0, Now()));
            broken += !answer || !Whole(answer->body);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        std::printf("  %3zu other connections: median %9.1f us   max %9.1f us   scrapes not whole: %d   private bytes %s\n",
                    others.size(), times.Median(), times.Max(), broken,
                    bench::Cell(bench::SampleResources().privateBytes, bench::g_sources.privateBytes).c_str());
    }

    if (o.soak > 0) {
        bench::ChooseSources();
        std::printf("\n5. %d scrapes over HTTP: resources\n", o.soak);
        bench::PrintSources();
        std::printf("  %9s %16s %9s %9s %9s\n", "scrapes", "private bytes", "handles", "GDI", "USER");
        board.Drain();
        const bench::Resources start = bench::SampleResources();
        bench::PrintResourceRow(0, start);
        bench::Resources last = start;
        int broken = 0;
        for (int i = 1; i <= o.soak; ++i) {
            broken += !Whole(get());
            if (i % 50 == 0) board.Drain();
            if (i % kSampleEvery == 0 || i == o.soak) {
                board.Drain();
                last = bench::SampleResources();
                bench::PrintResourceRow(i, last);
            }
        }
        bench::PrintCount("private bytes", start.privateBytes, last.privateBytes, bench::g_sources.privateBytes);
        bench::PrintCount("handles", start.handles, last.handles, bench::g_sources.handles);
        std::printf("  scrapes not whole: %d\n", broken);
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::printf("usage: scrape_bench [-n SCRAPES] [-soak SCRAPES]\n");
        return 2;
    }
    return Measure(options);
}
