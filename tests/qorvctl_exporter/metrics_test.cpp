// The exporter's pure parts: the exposition text for a board reading, label
// escaping, the listen address, the scrape deadline and the service's
// command line.

#include <gtest/gtest.h>

#include <string>

#include "exporter.h"
#include "metrics.h"
#include "metricsserver.h"
#include "readings.h"
#include "service.h"

namespace {

using namespace qorvctl;
using std::chrono::milliseconds;
using testsupport::MakeReading;

// A board with one of each case a sensor can be in.
Snapshot MixedBoard()
{
    // Readings appear in the expected text in the order they are pushed here, so reordering or
    // adding a push means editing kMixedExposition too.
    Snapshot s;
    // The plain case: 45 lies between the limits 5 and 90 and the check is on, so this sensor has
    // a value line, both limit lines, readable 1 and out_of_limits 0.
    s.temperatures.push_back(MakeReading(QORVSDK_KIND_TEMPERATURE, 0x10, L"CPU", 45, 90, 5));
    // Above 128 reads negative (200: -56 C), but the firmware's limit check
    // compares unsigned: 200 is above 90.
    s.temperatures.push_back(MakeReading(QORVSDK_KIND_TEMPERATURE, 0x11, L"Intake \"A\"", 200, 90, 5));
    // 250 lies above the limit of 75, and as a signed byte it would read -6, so a formatter that
    // ignored the status would show up. With status 1 the expected text has no temperature line
    // for 0x12, readable 0 and out_of_limits 0, while the limits 75 and 5 are still printed.
    Reading unreadable = MakeReading(QORVSDK_KIND_TEMPERATURE, 0x12, L"Board", 250, 75, 5);
    unreadable.status = 1;
    s.temperatures.push_back(unreadable);
    // The value was read but the limits were not. The expected text keeps the speed 2400 and
    // readable 1, and leaves out the high limit, the low limit and out_of_limits for 0x20: with no
    // known limits, a 0 there would claim a check that could not be made.
    Reading noLimits = MakeReading(QORVSDK_KIND_FAN, 0x20, L"CPU FAN", 2400, 0, 0);
    noLimits.infoResult = QORVSDK_METHOD_FAILED;
    s.fans.push_back(noLimits);
    // 300 is below the low limit of 500, yet out_of_limits is expected to be 0 because the check
    // is off; the limits themselves are still listed. The backslash in the name must come out
    // doubled.
    s.fans.push_back(MakeReading(QORVSDK_KIND_FAN, 0x21, L"Rear\\FAN", 300, 5000, 500, 0));  // check off
    s.dio.present = true;
    s.dio.inputs = 3;
    s.dio.outputs = 2;
    // Each word carries its pin count from bit 25 up and the levels from bit 0 up, pin 1 in bit 0.
    // Inputs 0x5 is binary 101, so pins 1, 2 and 3 read 1, 0, 1; outputs 0x2 is binary 10, so pins
    // 1 and 2 read 0, 1.
    s.dio.inputWord = static_cast<int32_t>((3u << 25) | 0x5);
    s.dio.outputWord = static_cast<int32_t>((2u << 25) | 0x2);
    s.wdtMaximum = 255;
    return s;
}

// Compared as one whole string, so family order, HELP wording, number format and the final line
// break all count. Escapes are doubled here: the label text \" is written \\\" in this literal,
// and the two backslashes of the Rear fan's name are written as four.
const char kMixedExposition[] =
    "# HELP qorv_up 1 when the board was read for this scrape (every firmware call went through), else 0.\n"
    "# TYPE qorv_up gauge\n"
    "qorv_up 1\n"
    "# HELP qorv_temperature_celsius Temperature sensor reading in degrees Celsius.\n"
    "# TYPE qorv_temperature_celsius gauge\n"
    "qorv_temperature_celsius{id=\"0x10\",name=\"CPU\"} 45\n"
    "qorv_temperature_celsius{id=\"0x11\",name=\"Intake \\\"A\\\"\"} -56\n"
    "# HELP qorv_temperature_high_limit_celsius Temperature sensor's upper limit in degrees Celsius, as the firmware sets it.\n"
    "# TYPE qorv_temperature_high_limit_celsius gauge\n"
    "qorv_temperature_high_limit_celsius{id=\"0x10\",name=\"CPU\"} 90\n"
    "qorv_temperature_high_limit_celsius{id=\"0x11\",name=\"Intake \\\"A\\\"\"} 90\n"
    "qorv_temperature_high_limit_celsius{id=\"0x12\",name=\"Board\"} 75\n"
    "# HELP qorv_temperature_low_limit_celsius Temperature sensor's lower limit in degrees Celsius, as the firmware sets it.\n"
    "# TYPE qorv_temperature_low_limit_celsius gauge\n"
    "qorv_temperature_low_limit_celsius{id=\"0x10\",name=\"CPU\"} 5\n"
    "qorv_temperature_low_limit_celsius{id=\"0x11\",name=\"Intake \\\"A\\\"\"} 5\n"
    "qorv_temperature_low_limit_celsius{id=\"0x12\",name=\"Board\"} 5\n"
    "# HELP qorv_fan_speed_rpm Fan speed in revolutions per minute.\n"
    "# TYPE qorv_fan_speed_rpm gauge\n"
    "qorv_fan_speed_rpm{id=\"0x20\",name=\"CPU FAN\"} 2400\n"
    "qorv_fan_speed_rpm{id=\"0x21\",name=\"Rear\\\\FAN\"} 300\n"
    "# HELP qorv_fan_high_limit_rpm Fan's upper speed limit in revolutions per minute, as the firmware sets it.\n"
    "# TYPE qorv_fan_high_limit_rpm gauge\n"
    "qorv_fan_high_limit_rpm{id=\"0x21\",name=\"Rear\\\\FAN\"} 5000\n"
    "# HELP qorv_fan_low_limit_rpm Fan's lower speed limit in revolutions per minute, as the firmware sets it.\n"
    "# TYPE qorv_fan_low_limit_rpm gauge\n"
    "qorv_fan_low_limit_rpm{id=\"0x21\",name=\"Rear\\\\FAN\"} 500\n"
    "# HELP qorv_sensor_readable 1 when the firmware gave the sensor's reading, 0 when it reported it unreadable.\n"
    "# TYPE qorv_sensor_readable gauge\n"
    "qorv_sensor_readable{kind=\"temperature\",id=\"0x10\",name=\"CPU\"} 1\n"
    "qorv_sensor_readable{kind=\"temperature\",id=\"0x11\",name=\"Intake \\\"A\\\"\"} 1\n"
    "qorv_sensor_readable{kind=\"temperature\",id=\"0x12\",name=\"Board\"} 0\n"
    "qorv_sensor_readable{kind=\"fan\",id=\"0x20\",name=\"CPU FAN\"} 1\n"
    "qorv_sensor_readable{kind=\"fan\",id=\"0x21\",name=\"Rear\\\\FAN\"} 1\n"
    "# HELP qorv_sensor_out_of_limits 1 when the sensor's limit check is on and its reading lies outside its limits.\n"
    "# TYPE qorv_sensor_out_of_limits gauge\n"
    "qorv_sensor_out_of_limits{kind=\"temperature\",id=\"0x10\",name=\"CPU\"} 0\n"
    "qorv_sensor_out_of_limits{kind=\"temperature\",id=\"0x11\",name=\"Intake \\\"A\\\"\"} 1\n"
    "qorv_sensor_out_of_limits{kind=\"temperature\",id=\"0x12\",name=\"Board\"} 0\n"
    "qorv_sensor_out_of_limits{kind=\"fan\",id=\"0x21\",name=\"Rear\\\\FAN\"} 0\n"
    "# HELP qorv_dio_input_level Level of a digital input pin (0 or 1).\n"
    "# TYPE qorv_dio_input_level gauge\n"
    "qorv_dio_input_level{pin=\"1\"} 1\n"
    "qorv_dio_input_level{pin=\"2\"} 0\n"
    "qorv_dio_input_level{pin=\"3\"} 1\n"
    "# HELP qorv_dio_output_level Level of a digital output pin (0 or 1).\n"
    "# TYPE qorv_dio_output_level gauge\n"
    "qorv_dio_output_level{pin=\"1\"} 0\n"
    "qorv_dio_output_level{pin=\"2\"} 1\n"
    "# HELP qorv_watchdog_maximum The hardware watchdog's largest count (in its seconds or minutes), as the firmware reports it.\n"
    "# TYPE qorv_watchdog_maximum gauge\n"
    "qorv_watchdog_maximum 255\n"
    "# HELP qorv_scrape_duration_seconds Time this scrape took, reading the board included, in seconds.\n"
    "# TYPE qorv_scrape_duration_seconds gauge\n"
    "qorv_scrape_duration_seconds 0.012300\n"
    "# HELP qorv_firmware_call_failures_total Failed firmware calls and connection attempts since the exporter "
    "started, by the library's result code.\n"
    "# TYPE qorv_firmware_call_failures_total counter\n"
    "qorv_firmware_call_failures_total{code=\"6\"} 2\n"
    "qorv_firmware_call_failures_total{code=\"17\"} 1\n";

TEST(Metrics, BoardReadingInEveryCase)
{
    const Snapshot board = MixedBoard();
    EXPECT_EQ(kMixedExposition, FormatMetrics(&board, {{17, 1}, {6, 2}}, 0.0123));
}

// A null snapshot stands for a board that was not read. The whole text is compared, so even the
// HELP and TYPE lines of the board's families must be missing, while the failure counter and the
// duration stay.
TEST(Metrics, FirmwareThatDidNotAnswerGivesOnlyTheExportersOwnSeries)
{
    EXPECT_EQ("# HELP qorv_up 1 when the board was read for this scrape (every firmware call went through), else 0.\n"
              "# TYPE qorv_up gauge\n"
              "qorv_up 0\n"
              "# HELP qorv_scrape_duration_seconds Time this scrape took, reading the board included, in seconds.\n"
              "# TYPE qorv_scrape_duration_seconds gauge\n"
              "qorv_scrape_duration_seconds 2.000100\n"
              "# HELP qorv_firmware_call_failures_total Failed firmware calls and connection attempts since the "
              "exporter started, by the library's result code.\n"
              "# TYPE qorv_firmware_call_failures_total counter\n"
              "qorv_firmware_call_failures_total{code=\"17\"} 3\n",
              FormatMetrics(nullptr, {{17, 3}}, 2.0001));
}

// Unlike the null snapshot above, an empty one is a successful reading, hence qorv_up 1. The
// search is for name prefixes anywhere in the text, so a HELP or TYPE line without samples would
// fail it as well.
TEST(Metrics, BoardWithoutDigitalIoOrWatchdogOrSensorsHasNoSuchFamilies)
{
    Snapshot bare;  // dio.present false, no watchdog, no objects
    const std::string text = FormatMetrics(&bare, {}, 0.001);
    for (const char* absent : {"qorv_temperature", "qorv_fan", "qorv_sensor", "qorv_dio", "qorv_watchdog"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(std::string::npos, text.find(absent));
    }
    // The leading line break ties the match to the start of a line, so the HELP and TYPE lines
    // that mention qorv_up cannot satisfy it.
    EXPECT_NE(std::string::npos, text.find("\nqorv_up 1\n"));
}

TEST(Metrics, PinLevelsStopWhereTheWordsHoldTheCount)
{
    // 30 inputs reported, but bits 25 to 31 are the count: 25 levels at most.
    Snapshot s;
    s.dio.present = true;
    s.dio.inputs = 30;
    // Pin 25 is bit 24, the last one below the count. Pin 26 would take bit 25, which belongs to
    // the count; as 30 is binary 11110, that bit is 0 and would pass for a real level. The check
    // is therefore on the label being absent, not on a value.
    s.dio.inputWord = static_cast<int32_t>(30u << 25);
    const std::string text = FormatMetrics(&s, {}, 0);
    EXPECT_NE(std::string::npos, text.find("qorv_dio_input_level{pin=\"25\"} 0\n"));
    EXPECT_EQ(std::string::npos, text.find("pin=\"26\""));
    EXPECT_EQ(std::string::npos, text.find("qorv_dio_output_level"));
}

TEST(Metrics, LabelValuesAreEscaped)
{
    // The mixed case, backslash, quote, line break, catches escaping in the wrong order: if quotes
    // were escaped before backslashes, the backslash added for the quote would be doubled in turn.
    const struct {
        const char* raw;
        const char* escaped;
    } cases[] = {
        {"plain", "plain"},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"line\nbreak", "line\\nbreak"},
        {"\\\"\n", "\\\\\\\"\\n"},
        {"Temp\xc3\xa9rature", "Temp\xc3\xa9rature"},  // UTF-8 goes as it is
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(c.escaped, EscapeLabelValue(c.raw));
    }
    // A name with a line break cannot start a line of its own.
    Snapshot s;
    s.fans.push_back(MakeReading(QORVSDK_KIND_FAN, 1, L"FAN\nqorv_up 0", 100, 0, 0));
    EXPECT_NE(std::string::npos, FormatMetrics(&s, {}, 0).find("name=\"FAN\\nqorv_up 0\"} 100\n"));
}

TEST(ListenAddress, AcceptsLiteralAddressesWithAPort)
{
    // The host is stored without brackets, and Text() puts them back for IPv6, so the shown form
    // equals the input. Ports 1 and 65535 are the two ends of the accepted range.
    const struct {
        const char* text;
        const char* host;
        int port;
        const char* shown;
    } cases[] = {
        {"127.0.0.1:9425", "127.0.0.1", 9425, "127.0.0.1:9425"},
        {"0.0.0.0:1", "0.0.0.0", 1, "0.0.0.0:1"},
        {"192.168.1.10:65535", "192.168.1.10", 65535, "192.168.1.10:65535"},
        {"[::1]:9100", "::1", 9100, "[::1]:9100"},
        {"[::]:9100", "::", 9100, "[::]:9100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ListenAddress a;
        std::string why;
        ASSERT_TRUE(ParseListenAddress(c.text, a, why)) << why;
        EXPECT_EQ(c.host, a.host);
        EXPECT_EQ(c.port, a.port);
        EXPECT_EQ(c.shown, a.Text());
    }
}

TEST(ListenAddress, RefusesAnythingElseWithAReason)
{
    // Port 0 is refused in text, although the server tests bind a ListenAddress with port 0
    // directly to get a free port. Ports must be bare digits, so "+80" and "-1" fail; names such
    // as localhost are not accepted; IPv6 needs its brackets, and IPv4 may not have them.
    for (const char* text : {"", "127.0.0.1", "9425", ":9425", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536",
                             "127.0.0.1:123456", "127.0.0.1:94x5", "127.0.0.1:+80", "127.0.0.1:-1", "localhost:9425",
                             "256.0.0.1:80", "1.2.3:80", "1.2.3.4.5:80", "1..3.4:80", "01234.1.1.1:80", "::1:80",
                             "[::1:80", "[zz]:80", "[]:80", "[127.0.0.1]:80", " 127.0.0.1:80"}) {
        SCOPED_TRACE(text);
        ListenAddress a;
        std::string why;
        EXPECT_FALSE(ParseListenAddress(text, a, why));
        // The reason must be filled in on each refusal, since the boolean alone cannot tell a user
        // what was wrong with the address.
        EXPECT_FALSE(why.empty());
    }
}

TEST(ScrapeDeadline, FollowsThePrometheusTimeoutLessAMargin)
{
    // The configured wait is the upper bound and also the fallback for a header that gives no
    // usable time. "2.25" sits on the edge: 2250 less 250 is exactly 2000. For "0.2" the 250 ms
    // margin would leave less than nothing, so half of 200 is kept. "1e999" overflows a double and
    // must fall back rather than be converted to milliseconds.
    const milliseconds configured(2000);
    const struct {
        const char* header;
        long long ms;
    } cases[] = {
        {"", 2000},       // no header: the exporter's own
        {"1", 750},       // 1 s scrape timeout: answer a quarter second early
        {"0.2", 100},     // short ones keep half
        {"10", 2000},     // never longer than configured
        {"2.25", 2000},
        {"abc", 2000},    // unreadable: the exporter's own
        {"1s", 2000},
        {"0", 2000},
        {"-1", 2000},
        {"nan", 2000},
        {"inf", 2000},
        {"1e999", 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(c.ms, ScrapeDeadline(c.header, configured).count());
    }
}

TEST(Service, CommandLineQuotesTheProgramAndCarriesTheSettings)
{
    // The path contains a space, so without the quotes Windows could split the program name at
    // "Program". The timeout is passed in seconds with three decimals, which keeps whole
    // milliseconds: 2000 becomes 2.000 and 250 becomes 0.250.
    ListenAddress listen{"127.0.0.1", 9425};
    EXPECT_EQ(L"\"C:\\Program Files\\Qorv\\bin\\qorvctl.exe\" service run --listen 127.0.0.1:9425 --timeout 2.000",
              ServiceCommandLine(L"C:\\Program Files\\Qorv\\bin\\qorvctl.exe", listen, milliseconds(2000)));
    // The second case shows that the quotes are added even to a path without spaces, and that an
    // IPv6 host is given its brackets again, the form ParseListenAddress accepts.
    listen = {"::1", 80};
    EXPECT_EQ(L"\"q.exe\" service run --listen [::1]:80 --timeout 0.250",
              ServiceCommandLine(L"q.exe", listen, milliseconds(250)));
}

} // namespace
