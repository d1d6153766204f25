// qorvctl's rules that need no board: argument validators, what a control
// request becomes on the wire, the exit statuses and the output formats.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control.h"
#include "exitstatus.h"
#include "metrics.h"
#include "output.h"
#include "readings.h"

using namespace qorvctl;
using testsupport::MakeReading;

namespace {

// Runs a validator as CLI11 does: empty when accepted; `text` may be rewritten.
std::string Check(const CLI::Validator& validator, std::string& text) { return validator(text); }

} // namespace

// The refused texts mark the edges of each range. CurvePointText takes 255:100 but neither 256:30
// nor 20:101; ObjectIdText turns down a nine-digit hexadecimal number, and also 030, which could
// be meant as octal; MacText wants one separator throughout or none, so mixing a dash with colons
// fails.
TEST(QorvctlValidators, AcceptAndRefuseTheirArguments)
{
    const struct {
        const char* name;
        CLI::Validator validator;
        std::vector<std::string> accepted;
        std::vector<std::string> refused;
    } cases[] = {
        {"Decimal", Decimal(), {"0", "30", "010", "2147483647"}, {"", "-5", "0x10", "3.5", "1e3", " 7"}},
        {"ObjectIdText", ObjectIdText(), {"0x30", "0X3a", "48", "0"}, {"030", "0x", "-48", "x30", "0x123456789", "48h"}},
        {"PinLevelText", PinLevelText(), {"1=1", "3=0", "24=1"}, {"0=1", "3=2", "3", "=1", "3=", "a=1", "100=1", "3=1=1"}},
        {"CurvePointText", CurvePointText(), {"20:30", "0:0", "255:100"}, {"20", "20:", "256:30", "20:101", "-1:30", "20:30:1"}},
        {"MacText", MacText(),
         {"001a2b3c4d5e", "00:1A:2b:3C:4d:5E", "00-1a-2b-3c-4d-5e"},
         {"001a2b3c4d5", "00:1a:2b:3c:4d", "00:1a-2b:3c:4d:5e", "001a2b3c4d5g", "00:1a:2b:3c:4d:5e:6f", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each text is copied out of the list because the validator takes it by non-const
        // reference and may rewrite it.
        for (std::string text : c.accepted) {
            SCOPED_TRACE("accepted: " + text);
            EXPECT_EQ("", Check(c.validator, text));
        }
        for (std::string text : c.refused) {
            SCOPED_TRACE("refused: " + text);
            EXPECT_NE("", Check(c.validator, text));
        }
    }
}

// Acceptance alone would not show the rewriting, so the text is compared after the call as well.
// Zeros go only while a digit remains: 000 becomes 0, not an empty text.
TEST(QorvctlValidators, DecimalDropsLeadingZerosSoNothingReadsAsOctal)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"010", "10"}, {"0", "0"}, {"000", "0"}, {"30", "30"}, {"0255", "255"}};
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ("", Check(Decimal(), text));
        EXPECT_EQ(c.out, text) << c.in;
    }
}

TEST(QorvctlFans, ARequestIsPackedAsTheSmartFanPagePacksIt)
{
    // Both curve words hold four points, lowest byte first: 0x46321E14 is 20, 30, 50 and 70
    // degrees, and 0x64503C28 is 40, 60, 80 and 100 percent.
    const ValuePack curveFan = {0x30, 0x46321E14, 0x64503C28, 0};
    // Value1 and Value2 start out different from what the linear case expects, so a value carried
    // over from the record would show up.
    const ValuePack linearFan = {0x31, 0x50, 0x1234, 0x2};
    FanRequest manual;
    manual.mode = FanMode::Manual;
    manual.duty = 40;
    FanRequest curve;
    curve.mode = FanMode::Curve;
    curve.curve = {{{20, 30}, {30, 40}, {40, 60}, {50, 100}}};
    FanRequest linear;
    linear.mode = FanMode::Linear;
    linear.linear = {10, 20, 30, 4};

    const struct {
        const char* name;
        FanRequest request;
        ValuePack record;
        int32_t id;
        ValuePack sent;
    } cases[] = {
        // Manual: bit 2 of the identifier set, the duty in byte 0, Value2 as read.
        {"manual", manual, curveFan, 0x30, {0x34, 40, 0x64503C28, 0}},
        // Auto: bit 2 cleared (also from an identifier that has it), the
        // temperatures in Value1 and the duties in Value2, byte 0 first.
        {"curve", curve, curveFan, 0x30, {0x30, 0x32281E14, 0x643C281E, 0}},
        {"curve, identifier with bit 2", curve, curveFan, 0x34, {0x30, 0x32281E14, 0x643C281E, 0}},
        // The linear rule: stop, start, duty, slope in Value1, Value2 0.
        {"linear", linear, linearFan, 0x31, {0x31, 0x041E140A, 0, 0x2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The identifier is passed apart from the record. Worked through for the curve:
        // temperatures 20, 30, 40, 50 are the bytes 14, 1E, 28, 32 and give 0x32281E14; duties 30,
        // 40, 60, 100 give 0x643C281E.
        const ValuePack sent = PackFan(c.request, c.record, c.id);
        EXPECT_EQ(c.sent.ID, sent.ID);
        EXPECT_EQ(c.sent.Value1, sent.Value1);
        EXPECT_EQ(c.sent.Value2, sent.Value2);
    }
}

TEST(QorvctlFans, AFanRefusesModesItDoesNotOffer)
{
    // Bit 1 of the status tells a linear fan from a curve fan, and each refuses the other's
    // automatic mode. The two bits from bit 3 up limit the choice between manual and automatic: 1
    // is manual only, 2 is automatic only, and both 0 and 3 leave manual open. A linear fan marked
    // manual only therefore refuses even Linear.
    constexpr int32_t kLinear = 0x2, kManualOnly = 1 << 3, kAutoOnly = 2 << 3, kBoth = 3 << 3;
    const struct {
        FanMode mode;
        int32_t status;
        bool refused;
    } cases[] = {
        {FanMode::Manual, 0, false},           {FanMode::Manual, kBoth, false},
        {FanMode::Manual, kManualOnly, false}, {FanMode::Manual, kAutoOnly, true},
        {FanMode::Curve, 0, false},            {FanMode::Curve, kLinear, true},
        {FanMode::Curve, kManualOnly, true},   {FanMode::Curve, kAutoOnly, false},
        {FanMode::Linear, kLinear, false},     {FanMode::Linear, 0, true},
        {FanMode::Linear, kLinear | kManualOnly, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " status " << c.status);
        EXPECT_EQ(c.refused, !FanRefusal(c.mode, c.status).empty());
    }
}

TEST(QorvctlFans, TheSettingIsDescribedFromTheRecordRead)
{
    // Manual or auto is read from bit 2 of the fourth value, not from the identifier, which is
    // 0x30 here in both modes. The duty is the byte at bit 16, scaled so that 255 reads 100%.
    EXPECT_EQ("manual, duty 100%", DescribeFan({0x30, 0, 0, 0x4 | (255 << 16)}));
    // A raw duty of 0 reads as 1%, not 0%.
    EXPECT_EQ("manual, duty 1%", DescribeFan({0x30, 0, 0, 0x4}));
    EXPECT_EQ("auto, curve 20C:40% 30C:60% 50C:80% 70C:100%", DescribeFan({0x30, 0x46321E14, 0x64503C28, 0}));
    EXPECT_EQ("auto, linear stop 10 start 20 duty 30 slope 4", DescribeFan({0x31, 0x041E140A, 0, 0x2}));
}

TEST(QorvctlDio, SetWritesTheOutputsAsAClickOnTheDioPage)
{
    // A word carries its pin count from bit 25 up and the pin levels from bit 0, pin 1 first.
    constexpr int32_t kEight = 8 << 25;
    // The input levels 0x05 leave no trace in the expected values; the low byte comes from the
    // output word with the requested pins changed. Output 0x02 with pin 1 on and pin 3 off gives
    // 0x03, and with pin 8 on gives 0x82.
    const int32_t in = kEight | 0x05;
    const int32_t out = kEight | 0x02;
    const struct {
        const char* name;
        int32_t inputWord, outputWord;
        std::vector<PinLevel> pins;
        std::optional<uint32_t> inData;
    } cases[] = {
        // The input word's count bits come along shifted down (bit 20 for
        // 8 inputs), as the page sends them.
        {"pin 1 on, pin 3 off", in, out, {{1, 1}, {3, 0}}, 0x01100003u},
        {"pin 2 off", in, out, {{2, 0}}, 0x01100000u},
        {"the same level twice", in, out, {{8, 1}, {8, 1}}, 0x01100082u},
        {"last output pin", in, out, {{8, 1}}, 0x01100082u},
        {"beyond the outputs", in, out, {{9, 1}}, std::nullopt},
        {"two levels for one pin", in, out, {{1, 1}, {1, 0}}, std::nullopt},
        // 20 inputs and 8 outputs: the page shows 4 outputs; the others keep
        // their levels from the reading.
        {"outputs cut", (20 << 25) | 0x1, (8 << 25) | 0xF0, {{1, 1}}, 0x010000F1u},
        {"outputs cut, hidden pin", (20 << 25) | 0x1, (8 << 25) | 0xF0, {{5, 1}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::optional<uint32_t> inData = DioSetValue(c.inputWord, c.outputWord, c.pins, why);
        EXPECT_EQ(c.inData, inData);
        // A reason is given exactly when the request is refused, so a caller can rely on either
        // one.
        EXPECT_EQ(!c.inData, !why.empty()) << why;
    }
}

TEST(QorvctlDio, LevelsAreListedPerPin)
{
    EXPECT_EQ("1:1 2:0 3:1", LevelsText((3 << 25) | 0x5, 3));
    // The count argument decides how many pins are listed, so 0 gives an empty text although
    // levels are set.
    EXPECT_EQ("", LevelsText(0x5, 0));
}

TEST(QorvctlWake, TheMacBecomesTheLibrarysText)
{
    for (const char* mac : {"00:1a:2b:3c:4d:5e", "00-1A-2B-3C-4D-5E", "001A2b3c4D5e"}) {
        EXPECT_EQ(L"001a2b3c4d5e", MacForLibrary(mac)) << mac;
    }
    // The way back puts in colons, whichever separator was typed.
    EXPECT_EQ("00:1a:2b:3c:4d:5e", MacDisplay(L"001a2b3c4d5e"));
}

TEST(QorvctlExitStatus, ResultCodesMapAboveTheToolsOwnStatuses)
{
    EXPECT_EQ(0, StatusOfResult(0));
    // A nonzero result code N becomes exit status 10+N, which leaves the numbers below 10 to the
    // tool itself. The message texts quote the bare code: a script that sees 28 finds "code 18" in
    // the message.
    EXPECT_EQ(18, StatusOfResult(8));
    EXPECT_EQ(27, StatusOfResult(17));
    EXPECT_EQ(28, StatusOfResult(18));
    EXPECT_EQ(34, StatusOfResult(24));
    // A negative code has no place in the 10+N range and would land among the tool's own statuses
    // (-3 would give 7), so it maps to Internal.
    EXPECT_EQ(ExitStatus::Internal, StatusOfResult(-3));
    EXPECT_EQ(L"Server is OFF Line (code 17)", ResultMessage(17));
    EXPECT_EQ(L"Username&Password error or insufficient privileges (code 18)", ResultMessage(18));
    // Every status a script may see is in the help's table.
    const std::string table = ExitStatusTable();
    // The spaces around each number tie the match to the table's status column; a bare 1 would
    // also be found inside 10+N.
    for (const char* status : {"  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  9 ", "  10+N "})
        EXPECT_NE(std::string::npos, table.find(status)) << status;
}

TEST(QorvctlOutput, StampIsIsoLocalTimeWithItsOffset)
{
    SYSTEMTIME t = {};
    t.wYear = 2024;
    t.wMonth = 5;
    t.wDay = 1;
    t.wHour = 7;
    t.wMinute = 3;
    t.wSecond = 9;
    EXPECT_EQ("2024-05-01T07:03:09+02:00", FormatStamp(t, 120));
    // The offset is in minutes and only labels the time, which stays 07:03:09 in each case. -570
    // is 9 hours 30 minutes, and the sign must appear once, before the hours, not again on the
    // minutes.
    EXPECT_EQ("2024-05-01T07:03:09-09:30", FormatStamp(t, -570));
    EXPECT_EQ("2024-05-01T07:03:09+00:00", FormatStamp(t, 0));
}

TEST(QorvctlOutput, CsvQuotesNamesAndTablesHideControlCharacters)
{
    const std::vector<Reading> readings = {
        MakeReading(QORVSDK_KIND_TEMPERATURE, 0x10, L"Roof, \"north\"", 45, 90, 5, 1),
        MakeReading(QORVSDK_KIND_FAN, 0x20, L"Fan\x1b[31m", 7000, 6000, 600, 1),
    };
    // A name with a comma or a quote is wrapped in quotes and its inner quotes are doubled. The
    // escape character passes into the CSV unchanged; only the table replaces it, with a question
    // mark. The last column is 1 for the fan, whose 7000 is above 6000, and 0 for 45 under 90.
    EXPECT_EQ("T,temperature,0x10,\"Roof, \"\"north\"\"\",45,C,90,5,1,1,0\n"
              "T,fan,0x20,Fan\x1b[31m,7000,RPM,6000,600,1,1,1\n",
              ReadingsCsv(readings, "T"));
    const std::string table = ReadingsTable(readings);
    EXPECT_EQ(std::string::npos, table.find('\x1b'));
    EXPECT_NE(std::string::npos, table.find("Fan?[31m"));
}

TEST(QorvctlOutput, EveryFormatWritesTheIdAsTheExportersLabelsDo)
{
    // Ids of two hex digits, of four, and with the top bit set.
    const struct {
        // The id is a signed integer, so 0x80000001 is negative here and must be written from its
        // unsigned bits. No id is padded to a fixed width.
        int32_t id;
        const char* text;
    } cases[] = {{0x10, "0x10"}, {0x1010, "0x1010"}, {static_cast<int32_t>(0x80000001u), "0x80000001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<Reading> readings = {MakeReading(QORVSDK_KIND_TEMPERATURE, c.id, L"CPU", 45, 90, 5, 1)};
        EXPECT_EQ(c.text, IdText(c.id));
        EXPECT_EQ(c.text, ReadingsJson(readings, "T")["sensors"][0]["id"]);
        EXPECT_EQ(std::string("T,temperature,") + c.text + ",CPU,45,C,90,5,1,1,0\n", ReadingsCsv(readings, "T"));
        // The two spaces on either side make the whole cell match; 0x10 alone would also be found
        // at the start of a longer id such as 0x1010.
        EXPECT_NE(std::string::npos, ReadingsTable(readings).find(std::string("  ") + c.text + "  "));
        Snapshot board;
        board.temperatures = readings;
        EXPECT_NE(std::string::npos,
                  FormatMetrics(&board, {}, 0.0).find(std::string("qorv_temperature_celsius{id=\"") + c.text + "\","));
        BoardListing listing;
        ListedObject object;
        object.object = readings[0].object;
        listing.objects.push_back(object);
        EXPECT_EQ(c.text, ListingJson(listing)["objects"][0]["id"]);
    }
}

TEST(QorvctlOutput, WatchLinesFollowTheirHeader)
{
    const std::vector<Reading> readings = {
        MakeReading(QORVSDK_KIND_TEMPERATURE, 0x10, L"CPU", 200, 90, 5, 1),
        MakeReading(QORVSDK_KIND_FAN, 0x20, L"FAN", 2400, 6000, 600, 1, 1),
    };
    const std::string stamp = "2024-05-01T07:03:09+02:00";
    // As a signed byte 200 is 200 - 256 = -56, while the limit check uses the unsigned 200 against
    // 90. The fan's extra last argument makes its cell show ER instead of 2400.
    EXPECT_EQ("TIME                       CPU(C)  FAN(RPM)\n", WatchHeader(readings));
    // 200 reads -56 by the sign rule and is above 90 unsigned: marked "*".
    EXPECT_EQ(stamp + "  -56*    ER\n", WatchLine(readings, stamp));
}
