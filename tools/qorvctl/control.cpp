/*
 * Turns command-line text into the values a request carries, and turns the board's words back into
 * text, without talking to a board itself. The validators settle the syntax, so the parse
 * functions convert with std::stoi and make no checks of their own. For fans, FanRefusal judges a
 * mode against the status word, and PackFan builds the record without repeating that judgement.
 * For pins, DioSetValue checks and merges in one pass.
 */
#include "control.h"

#include <cctype>
#include <cstdio>
#include <regex>

#include "rules/dio.h"
#include "rules/smartfan.h"
#include "text.h"

namespace qorvctl {

namespace {

// The expression is compiled once and captured by value, because the validator outlives this call.
// std::regex_match must match the whole text, so the patterns need no anchors. CLI11 takes an
// empty answer as acceptance and other text as the error.
CLI::Validator Matching(const char* pattern, std::string description, std::string problem)
{
    const std::regex expression(pattern);
    return CLI::Validator(
        [expression, problem](std::string& text) {
            return std::regex_match(text, expression) ? std::string() : problem + ": " + text;
        },
        std::move(description));
}

// Drops the two separators and nothing else, so the text must already have passed MacText.
// "00-1A-2B-3C-4D-5E" becomes "001a2b3c4d5e".
std::string HexDigitsOnly(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c != ':' && c != '-') digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return digits;
}

} // namespace

CLI::Validator Decimal()
{
    return CLI::Validator(
        [](std::string& text) {
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return "not a decimal number: " + text;
            // The validator edits the text in place, and CLI11 converts the edited text: "010"
            // becomes "10". "000" has no other digit to start from and becomes "0", not an empty
            // string.
            const size_t first = text.find_first_not_of('0');
            text = first == std::string::npos ? "0" : text.substr(first);
            return std::string();
        },
        "DECIMAL");
}

CLI::Validator ObjectIdText()
{
    // The decimal form admits no leading zero, so "048" is refused rather than left open to an
    // octal reading.
    return Matching("0[xX][0-9a-fA-F]{1,8}|[1-9][0-9]{0,9}|0", "ID", "not an object identifier (0x30 or 48)");
}

CLI::Validator PinLevelText()
{
    // Syntax alone allows pins 1 to 99; whether the board has the pin is decided in DioSetValue,
    // once a reading is at hand.
    return Matching("[1-9][0-9]?=[01]", "PIN=0|1", "not an output pin and level (e.g. 3=1)");
}

CLI::Validator CurvePointText()
{
    return CLI::Validator(
        [](std::string& text) {
            // Three digits at most keep std::stoi from overflowing below. "20:40" passes, "256:40"
            // fails on the temperature and "20:101" on the duty.
            static const std::regex point("([0-9]{1,3}):([0-9]{1,3})");
            std::smatch m;
            if (!std::regex_match(text, m, point)) return "not a curve point TEMP:DUTY: " + text;
            if (std::stoi(m[1].str()) > 255) return "temperature above 255: " + text;
            if (std::stoi(m[2].str()) > 100) return "duty above 100: " + text;
            return std::string();
        },
        "TEMP:DUTY");
}

CLI::Validator MacText()
{
    // Each separator has its own alternative, so an address that mixes ':' and '-' is refused.
    return Matching("[0-9a-fA-F]{12}|[0-9a-fA-F]{2}(:[0-9a-fA-F]{2}){5}|[0-9a-fA-F]{2}(-[0-9a-fA-F]{2}){5}", "MAC",
                    "not a MAC address (e.g. 00:1a:2b:3c:4d:5e)");
}

CurvePoint ParseCurvePoint(const std::string& text)
{
    // Relies on the colon being there: without one, colon + 1 wraps to 0 and both numbers would be
    // read from the same text.
    const size_t colon = text.find(':');
    return {std::stoi(text.substr(0, colon)), std::stoi(text.substr(colon + 1))};
}

std::string FanRefusal(FanMode mode, int32_t status)
{
    const smartfan::OfferedModes offered = smartfan::Offered(status);
    if (mode == FanMode::Manual) {
        return offered == smartfan::OfferedModes::AutoOnly ? "the fan offers only automatic control" : "";
    }
    // Only the two automatic modes get this far. This test precedes the linear and curve ones, so
    // a manual-only fan is not answered with a hint to use the other automatic form.
    if (offered == smartfan::OfferedModes::ManualOnly) return "the fan offers only manual control";
    if (mode == FanMode::Curve && smartfan::IsLinear(status))
        return "the fan's automatic control is the linear rule (use: linear STOP,START,DUTY,SLOPE)";
    if (mode == FanMode::Linear && !smartfan::IsLinear(status))
        return "the fan's automatic control is the four-point curve (use: curve T1:D1,T2:D2,T3:D3,T4:D4)";
    return "";
}

ValuePack PackFan(const FanRequest& request, const ValuePack& record, int32_t objectId)
{
    if (request.mode == FanMode::Manual) return smartfan::PackManual(record, objectId, std::to_wstring(request.duty));
    // The page's eight value fields: the top row, and the duties below it.
    std::array<std::wstring, smartfan::kFields> fields;
    // A curve fills all eight fields: 20:40, 30:50, 40:60, 50:70 gives 20, 30, 40, 50, 40, 50, 60,
    // 70. The linear rule fills the first four and leaves the rest empty.
    for (int k = 0; k < 4; ++k) {
        if (request.mode == FanMode::Curve) {
            fields[k] = std::to_wstring(request.curve[k].temperature);
            fields[4 + k] = std::to_wstring(request.curve[k].duty);
        } else {
            fields[k] = std::to_wstring(request.linear[k]);
        }
    }
    return smartfan::PackAuto(record, objectId, fields);
}

std::string DescribeFan(const ValuePack& record)
{
    if (smartfan::IsManual(record.status))
        return "manual, duty " + std::to_string(smartfan::DutyPercent(record.status)) + "%";
    auto byte = [](int32_t word, int k) { return std::to_string(smartfan::ByteOf(word, k)); };
    if (smartfan::IsLinear(record.status)) {
        return "auto, linear stop " + byte(record.Value1, 0) + " start " + byte(record.Value1, 1) + " duty " +
               byte(record.Value1, 2) + " slope " + byte(record.Value1, 3);
    }
    std::string text = "auto, curve";
    // Point k pairs byte k of Value1, its temperature, with byte k of Value2, its duty.
    for (int k = 0; k < 4; ++k) text += " " + byte(record.Value1, k) + "C:" + byte(record.Value2, k) + "%";
    return text;
}

PinLevel ParsePinLevel(const std::string& text)
{
    const size_t equals = text.find('=');
    return {std::stoi(text.substr(0, equals)), std::stoi(text.substr(equals + 1))};
}

std::optional<uint32_t> DioSetValue(int32_t inputWord, int32_t outputWord, const std::vector<PinLevel>& pins,
                                    std::string& why)
{
    why.clear();
    const dio::PinCounts counts = dio::CountsOf(inputWord, outputWord);
    // Starting from the levels as read lets the pins that are not named keep theirs.
    uint32_t state = dio::PinStateOf(inputWord, outputWord, counts.inputs);
    uint32_t given = 0;
    for (const PinLevel& p : pins) {
        if (p.pin < 1 || p.pin > counts.outputs) {
            why = "output pin " + std::to_string(p.pin) + " does not exist; the board has " +
                  std::to_string(counts.outputs) + " output pins";
            return std::nullopt;
        }
        // Outputs sit above the inputs: with 8 inputs, output pin 3 is bit 8 + 3 - 1 = 10. The
        // range check has to come first, since pin 0 would land on an input's bit or shift by a
        // negative count.
        const uint32_t bit = 1u << (counts.inputs + p.pin - 1);
        const bool high = (state & bit) != 0;
        // `state` already holds the level an earlier entry gave this pin, so 3=1 twice is accepted
        // while 3=1 followed by 3=0 is refused.
        if ((given & bit) && high != (p.level != 0)) {
            why = "output pin " + std::to_string(p.pin) + " is given two levels";
            return std::nullopt;
        }
        given |= bit;
        state = p.level ? (state | bit) : (state & ~bit);
    }
    return dio::WriteValue(state, counts, outputWord);
}

std::string LevelsText(int32_t word, int count)
{
    std::string text;
    for (int pin = 1; pin <= count; ++pin) {
        if (!text.empty()) text += ' ';
        // The cast to unsigned makes the shift bring in zeros even when the word's top bit is set.
        text += std::to_string(pin) + ":" + std::to_string((static_cast<uint32_t>(word) >> (pin - 1)) & 1u);
    }
    return text;
}

std::wstring MacForLibrary(const std::string& mac) { return FromUtf8(HexDigitsOnly(mac)); }

std::string MacDisplay(const std::wstring& libraryText)
{
    const std::string digits = ToUtf8(libraryText);
    std::string text;
    // Comparing i + 1 avoids size() - 1, which would wrap on an empty text. An empty text gives an
    // empty result, and an odd last digit is left out.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        if (!text.empty()) text += ':';
        text += digits.substr(i, 2);
    }
    return text;
}

} // namespace qorvctl
