// Every request of the library as the simulated driver receives it, the
// conversion of the reading, and the argument checks that come before it.

#include <cstring>
#include <functional>
#include <vector>

#include "driver_fixture.h"

using namespace qorvtest;

namespace {

// Gives at most the first 16 bytes, the part of a request kept in last.In. A longer request would
// look cut off here, so callers compare InLength as well.
std::vector<BYTE> SentBytes(const QORVSIM_LAST& last)
{
    return std::vector<BYTE>(last.In, last.In + (last.InLength < 16 ? last.InLength : 16));
}

// Seven different values, so a shifted, swapped or missing byte changes the comparison.
const BYTE kFanBytes[7] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16};

class RequestTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // A failed ASSERT leaves only the base SetUp, not this one, so without the check the
        // device would be opened on a setup that is not complete.
        if (!HasFatalFailure())
            Open();
    }
};

// One library call and the request it must cause. The handle is passed in so that the table can be
// written without naming the device.
struct RequestCase {
    const char* name;
    std::function<BOOL(HANDLE)> call;
    DWORD code;
    // The exact input bytes; empty means the request carries no input.
    std::vector<BYTE> in;
    // The size of the output buffer handed to the driver, not the size of the caller's result.
    DWORD outLength;
};

TEST_F(RequestTest, EachExportSendsItsCodeAndBytes)
{
    HWM_DATA data{};
    WORD word = 0, word2 = 0;
    BYTE byte = 0;
    // Words go out low byte first: 0xA55A is sent as 5A A5. HWM_GetData asks for 36 raw bytes and
    // not for an HWM_DATA, whose ten voltage floats alone take 40. WDT_Start sends one code for
    // any nonzero flag and another for zero; 0x80000000 would turn into zero if the flag were cut
    // to 16 bits. DIO_SetCDOutputEx packs the low four bits of the pin above a 0 or 1: pin 0x13
    // with value 0x80 becomes 0x31. HWM_DbgGetReg also accepts a null result.
    const RequestCase cases[] = {
        {"HWM_GetData", [&](HANDLE h) { return HWM_GetData(h, &data); }, 0x88202000, {}, 36},
        {"HWM_FanControl", [&](HANDLE h) { return HWM_FanControl(h, 2, kFanBytes); }, 0x88202004,
         {0x02, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16}, 0},
        {"HWM_DbgGetReg", [&](HANDLE h) { return HWM_DbgGetReg(h, 0x2A, &byte); }, 0x88202010, {0x2A, 0x00}, 2},
        {"HWM_DbgGetReg, no result", [&](HANDLE h) { return HWM_DbgGetReg(h, 0x2B, nullptr); }, 0x88202010,
         {0x2B, 0x00}, 2},
        {"HWM_DbgSetReg", [&](HANDLE h) { return HWM_DbgSetReg(h, 0x2A, 0x5C); }, 0x88202014, {0x2A, 0x5C}, 0},
        {"DIO_GetConfig", [&](HANDLE h) { return DIO_GetConfig(h, &word); }, 0x88202024, {}, 2},
        {"DIO_GetInput", [&](HANDLE h) { return DIO_GetInput(h, &word); }, 0x88202028, {}, 2},
        {"DIO_SetOutput", [&](HANDLE h) { return DIO_SetOutput(h, 0xA55A); }, 0x8820202C, {0x5A, 0xA5}, 0},
        {"DIO_GetOutput", [&](HANDLE h) { return DIO_GetOutput(h, &word); }, 0x88202030, {}, 2},
        {"WDT_SetTimeout", [&](HANDLE h) { return WDT_SetTimeout(h, 0x1234, 0x0102); }, 0x8820A040,
         {0x34, 0x12, 0x02, 0x01}, 0},
        {"WDT_Start 1", [&](HANDLE h) { return WDT_Start(h, 1); }, 0x8820A044, {}, 0},
        {"WDT_Start 0x80000000", [&](HANDLE h) { return WDT_Start(h, 0x80000000u); }, 0x8820A044, {}, 0},
        {"WDT_Start 0", [&](HANDLE h) { return WDT_Start(h, 0); }, 0x8820A048, {}, 0},
        {"WDT_Restart", [&](HANDLE h) { return WDT_Restart(h); }, 0x8820A04C, {}, 0},
        {"WDT_GetTimeoutOption", [&](HANDLE h) { return WDT_GetTimeoutOption(h, &word, &word2); }, 0x8820A050, {},
         4},
        {"DIO_GetCDInput", [&](HANDLE h) { return DIO_GetCDInput(h, &byte); }, 0x8820A054, {}, 1},
        {"DIO_SetCDOutput", [&](HANDLE h) { return DIO_SetCDOutput(h, 0x81); }, 0x8820A058, {0x81}, 0},
        {"DIO_GetCDConfig", [&](HANDLE h) { return DIO_GetCDConfig(h, &byte); }, 0x8820A05C, {}, 1},
        {"DIO_SetSpecificSetting", [&](HANDLE h) { return DIO_SetSpecificSetting(h, 0x7E); }, 0x8820A060, {0x7E}, 0},
        {"DIO_SetCDOutputEx 3,1", [&](HANDLE h) { return DIO_SetCDOutputEx(h, 3, 1); }, 0x8820A064, {0x31}, 0},
        {"DIO_SetCDOutputEx 3,0", [&](HANDLE h) { return DIO_SetCDOutputEx(h, 3, 0); }, 0x8820A064, {0x30}, 0},
        {"DIO_SetCDOutputEx 0x13,0x80", [&](HANDLE h) { return DIO_SetCDOutputEx(h, 0x13, 0x80); }, 0x8820A064,
         {0x31}, 0},
        {"DIO_SetCDOutputEx 0xFF,0xFF", [&](HANDLE h) { return DIO_SetCDOutputEx(h, 0xFF, 0xFF); }, 0x8820A064,
         {0xF1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver numbers the library's requests. The test counts on the private query not
        // being numbered itself, or the difference below would not be 1.
        const unsigned int before = sim_->Last().Sequence;
        EXPECT_TRUE(c.call(device_)) << "error " << GetLastError();
        const QORVSIM_LAST last = sim_->Last();
        EXPECT_EQ(before + 1, last.Sequence) << "exactly one request";
        EXPECT_EQ(c.code, last.Code);
        // Compared on its own because SentBytes stops at 16 bytes.
        EXPECT_EQ(c.in.size(), last.InLength);
        EXPECT_EQ(c.in, SentBytes(last));
        EXPECT_EQ(c.outLength, last.OutLength);
    }
}

TEST_F(RequestTest, ResultsComeBackFromTheBoard)
{
    // Each field gets a different value, so a call that reads its neighbour's field can't pass.
    QORVSIM_MODEL model{};
    model.DioConfig = 0x00FF;
    model.DioInput = 0x1234;
    model.DioOutput = 0xBEEF;
    model.CdInput = 0x5A;
    model.CdConfig = 0xC3;
    model.WdtTimeout = 0x0203;
    model.WdtOption = 0x8001;
    // The index is the register number that HWM_DbgGetReg is given further down.
    model.DebugReg[0x40] = 0x99;
    ASSERT_TRUE(sim_->SetModel(model));

    WORD config = 0, input = 0, output = 0, timeout = 0, option = 0;
    BYTE cdInput = 0, cdConfig = 0, reg = 0;
    EXPECT_TRUE(DIO_GetConfig(device_, &config));
    EXPECT_TRUE(DIO_GetInput(device_, &input));
    EXPECT_TRUE(DIO_GetOutput(device_, &output));
    EXPECT_TRUE(DIO_GetCDInput(device_, &cdInput));
    EXPECT_TRUE(DIO_GetCDConfig(device_, &cdConfig));
    EXPECT_TRUE(WDT_GetTimeoutOption(device_, &timeout, &option));
    EXPECT_TRUE(HWM_DbgGetReg(device_, 0x40, &reg));
    EXPECT_EQ(0x00FF, config);
    EXPECT_EQ(0x1234, input);
    EXPECT_EQ(0xBEEF, output);
    EXPECT_EQ(0x5A, cdInput);
    EXPECT_EQ(0xC3, cdConfig);
    EXPECT_EQ(0x0203, timeout);
    EXPECT_EQ(0x8001, option);
    EXPECT_EQ(0x99, reg);

    // What the setters sent arrives in the board.
    EXPECT_TRUE(DIO_SetOutput(device_, 0x0F0F));
    EXPECT_TRUE(WDT_SetTimeout(device_, 60, 1));
    EXPECT_TRUE(WDT_Start(device_, 0));
    // Index 4 is the last one allowed by the default count of five fans.
    EXPECT_TRUE(HWM_FanControl(device_, 4, kFanBytes));
    // Clears all the pins first, so that the next call's pin stands alone: pin 5 set gives 1 << 5
    // = 0x20.
    EXPECT_TRUE(DIO_SetCDOutput(device_, 0x00));
    EXPECT_TRUE(DIO_SetCDOutputEx(device_, 5, 1));
    const QORVSIM_MODEL after = sim_->Model();
    EXPECT_EQ(0x0F0F, after.DioOutput);
    EXPECT_EQ(60, after.WdtTimeout);
    EXPECT_EQ(1, after.WdtOption);
    EXPECT_EQ(2, after.WdtState) << "started by the request for a zero flag";
    EXPECT_EQ(0, std::memcmp(kFanBytes, after.FanSetting[4], 7));
    EXPECT_EQ(0x20, after.CdOutput) << "pin 5 set";
}

// The raw bytes as the board holds them, and the values the library must make of them.
struct ReadingCase {
    const char* name;
    BYTE voltage[10];
    BYTE temperature[3];
    float volts[10];
    float degrees[3];
};

TEST_F(RequestTest, ReadingIsConvertedWithDefaultScaling)
{
    // Each voltage is the raw byte times 0.016, so 200 gives 3.2 and 255 gives 4.08. Temperatures
    // are signed bytes: 0x19 is 25, 0xFF is -1 and 0x80 is -128. In the second case {0} zeroes all
    // ten voltages, and the temperatures sit at the edges of the sign change, 0x7F for 127 and
    // 0x81 for -127.
    const ReadingCase cases[] = {
        {"signed temperatures", {200, 250, 0, 255, 1, 2, 3, 4, 5, 100}, {0x19, 0xFF, 0x80},
         {3.2f, 4.0f, 0.0f, 4.08f, 0.016f, 0.032f, 0.048f, 0.064f, 0.08f, 1.6f}, {25.0f, -1.0f, -128.0f}},
        {"temperature limits", {0}, {0x7F, 0x00, 0x81}, {0}, {127.0f, 0.0f, -127.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QORVSIM_MODEL model{};
        // Fan words must pass through unconverted; 0xFFFFFFFF and 0x12345678 would not survive a
        // narrower type or a change of byte order.
        const unsigned int fans[5] = {0, 1, 0x12345678, 0xFFFFFFFF, 4321};
        std::memcpy(model.FanWord, fans, sizeof(fans));
        std::memcpy(model.VoltageRaw, c.voltage, sizeof(c.voltage));
        std::memcpy(model.Temperature, c.temperature, sizeof(c.temperature));
        ASSERT_TRUE(sim_->SetModel(model));

        HWM_DATA data{};
        ASSERT_TRUE(HWM_GetData(device_, &data)) << "error " << GetLastError();
        EXPECT_EQ(0, std::memcmp(fans, data.Fan, sizeof(fans)));
        for (int i = 0; i < 10; ++i)
            EXPECT_FLOAT_EQ(c.volts[i], data.Voltage[i]) << "voltage " << i;
        for (int t = 0; t < 3; ++t)
            EXPECT_FLOAT_EQ(c.degrees[t], data.Temperature[t]) << "temperature " << t;
    }
}

TEST_F(RequestTest, FailedRequestLeavesOutputsUntouched)
{
    // The board holds values that differ from the 0xCC fill below, so a result copied out in spite
    // of the failure would be seen.
    QORVSIM_MODEL model{};
    model.VoltageRaw[0] = 100;
    model.WdtTimeout = 7;
    model.DebugReg[1] = 7;
    ASSERT_TRUE(sim_->SetModel(model));

    HWM_DATA data;
    std::memset(&data, 0xCC, sizeof(data));
    // A copy taken before the calls, for comparing the whole record afterwards and not only the
    // voltages.
    const HWM_DATA untouched = data;
    WORD timeout = 0xCCCC, option = 0xCCCC;
    BYTE reg = 0xCC;

    // Three calls that return data and one that sends it, so both directions are covered.
    const std::function<BOOL()> calls[] = {
        [&] { return HWM_GetData(device_, &data); },
        [&] { return WDT_GetTimeoutOption(device_, &timeout, &option); },
        [&] { return HWM_DbgGetReg(device_, 1, &reg); },
        [&] { return DIO_SetOutput(device_, 1); },
    };
    for (const auto& call : calls) {
        // Armed anew for each call, because it applies to one request only. The same holds for the
        // query at the end of the test, which has to succeed.
        ASSERT_TRUE(sim_->FailNext(kStatusIoDeviceError));
        SetLastError(0);
        EXPECT_FALSE(call());
        EXPECT_EQ(static_cast<DWORD>(ERROR_IO_DEVICE), GetLastError()) << "the driver's failure, as Windows maps it";
    }
    EXPECT_EQ(0, std::memcmp(&untouched, &data, sizeof(data)));
    EXPECT_EQ(0xCCCC, timeout);
    EXPECT_EQ(0xCCCC, option);
    EXPECT_EQ(0xCC, reg);
    // The model was set with a zero output, so a 1 here would mean that the failed setter had
    // still reached the board.
    EXPECT_EQ(0u, sim_->Model().DioOutput);
}

// A call that must be refused and the error it must leave. The call takes no argument, since the
// handle may be the very thing that is wrong.
struct RefusalCase {
    const char* name;
    std::function<BOOL()> call;
    DWORD error;
};

TEST_F(RequestTest, ArgumentsAreCheckedBeforeAnythingIsSent)
{
    const HANDLE bad = INVALID_HANDLE_VALUE;
    const HANDLE h = device_;
    // Valid arguments for the cases that test something else, so each has only the fault in its
    // name; size matches the length of text.
    WORD word = 0, size = 16;
    SHORT count = 0;
    BYTE byte = 0;
    char text[16] = {};
    // The handle is checked before all else: HWM_GetItemDesc with -1 still reports the handle
    // although its kind, index and pointers are wrong too. A missing output gives
    // ERROR_INVALID_USER_BUFFER for calls that reach the driver, but ERROR_INVALID_PARAMETER for
    // the two that answer from the configuration. For fans, index 5 equals the count and is
    // refused as a parameter even with a null pointer, while index 4 passes and the null pointer
    // is then reported.
    const RefusalCase cases[] = {
        // Handle -1 comes first, whatever else is wrong.
        {"QORV_Close -1", [&] { return QORV_Close(bad); }, ERROR_INVALID_HANDLE},
        {"HWM_GetItemNodes -1", [&] { return HWM_GetItemNodes(bad, 3, nullptr); }, ERROR_INVALID_HANDLE},
        {"HWM_GetItemDesc -1", [&] { return HWM_GetItemDesc(bad, 3, 99, nullptr, nullptr); }, ERROR_INVALID_HANDLE},
        {"HWM_GetData -1", [&] { return HWM_GetData(bad, nullptr); }, ERROR_INVALID_HANDLE},
        {"HWM_FanControl -1", [&] { return HWM_FanControl(bad, 99, nullptr); }, ERROR_INVALID_HANDLE},
        {"HWM_DbgGetReg -1", [&] { return HWM_DbgGetReg(bad, 0, &byte); }, ERROR_INVALID_HANDLE},
        {"HWM_DbgSetReg -1", [&] { return HWM_DbgSetReg(bad, 0, 0); }, ERROR_INVALID_HANDLE},
        {"DIO_GetConfig -1", [&] { return DIO_GetConfig(bad, nullptr); }, ERROR_INVALID_HANDLE},
        {"DIO_GetInput -1", [&] { return DIO_GetInput(bad, nullptr); }, ERROR_INVALID_HANDLE},
        {"DIO_SetOutput -1", [&] { return DIO_SetOutput(bad, 0); }, ERROR_INVALID_HANDLE},
        {"DIO_GetOutput -1", [&] { return DIO_GetOutput(bad, nullptr); }, ERROR_INVALID_HANDLE},
        {"WDT_SetTimeout -1", [&] { return WDT_SetTimeout(bad, 0, 0); }, ERROR_INVALID_HANDLE},
        {"WDT_Start -1", [&] { return WDT_Start(bad, 1); }, ERROR_INVALID_HANDLE},
        {"WDT_Restart -1", [&] { return WDT_Restart(bad); }, ERROR_INVALID_HANDLE},
        {"WDT_GetTimeoutOption -1", [&] { return WDT_GetTimeoutOption(bad, nullptr, nullptr); },
         ERROR_INVALID_HANDLE},
        {"DIO_GetCDInput -1", [&] { return DIO_GetCDInput(bad, nullptr); }, ERROR_INVALID_HANDLE},
        {"DIO_SetCDOutput -1", [&] { return DIO_SetCDOutput(bad, 0); }, ERROR_INVALID_HANDLE},
        {"DIO_GetCDConfig -1", [&] { return DIO_GetCDConfig(bad, nullptr); }, ERROR_INVALID_HANDLE},
        {"DIO_SetSpecificSetting -1", [&] { return DIO_SetSpecificSetting(bad, 0); }, ERROR_INVALID_HANDLE},
        {"DIO_SetCDOutputEx -1", [&] { return DIO_SetCDOutputEx(bad, 0, 0); }, ERROR_INVALID_HANDLE},
        // Missing outputs.
        {"HWM_GetData null", [&] { return HWM_GetData(h, nullptr); }, ERROR_INVALID_USER_BUFFER},
        {"DIO_GetConfig null", [&] { return DIO_GetConfig(h, nullptr); }, ERROR_INVALID_USER_BUFFER},
        {"DIO_GetInput null", [&] { return DIO_GetInput(h, nullptr); }, ERROR_INVALID_USER_BUFFER},
        {"DIO_GetOutput null", [&] { return DIO_GetOutput(h, nullptr); }, ERROR_INVALID_USER_BUFFER},
        {"DIO_GetCDInput null", [&] { return DIO_GetCDInput(h, nullptr); }, ERROR_INVALID_USER_BUFFER},
        {"DIO_GetCDConfig null", [&] { return DIO_GetCDConfig(h, nullptr); }, ERROR_INVALID_USER_BUFFER},
        {"WDT_GetTimeoutOption null timeout", [&] { return WDT_GetTimeoutOption(h, nullptr, &word); },
         ERROR_INVALID_USER_BUFFER},
        {"WDT_GetTimeoutOption null option", [&] { return WDT_GetTimeoutOption(h, &word, nullptr); },
         ERROR_INVALID_USER_BUFFER},
        // The fan index is checked before the pointer to its bytes.
        {"HWM_FanControl index = count, null", [&] { return HWM_FanControl(h, 5, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"HWM_FanControl index 0xFFFF", [&] { return HWM_FanControl(h, 0xFFFF, kFanBytes); },
         ERROR_INVALID_PARAMETER},
        {"HWM_FanControl null", [&] { return HWM_FanControl(h, 4, nullptr); }, ERROR_INVALID_USER_BUFFER},
        // The configuration-only calls.
        {"HWM_GetItemNodes kind 3", [&] { return HWM_GetItemNodes(h, 3, &count); }, ERROR_INVALID_PARAMETER},
        {"HWM_GetItemNodes null", [&] { return HWM_GetItemNodes(h, 0, nullptr); }, ERROR_INVALID_PARAMETER},
        {"HWM_GetItemDesc kind 3", [&] { return HWM_GetItemDesc(h, 3, 0, &size, text); }, ERROR_INVALID_PARAMETER},
        {"HWM_GetItemDesc null size", [&] { return HWM_GetItemDesc(h, 0, 0, nullptr, text); },
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each case, so one request let through by mistake fails its own case and
        // not those after it.
        const unsigned int before = sim_->Last().Sequence;
        // A value none of the cases expects, so a refusal that forgets to set the error is
        // noticed.
        SetLastError(0xDEAD);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(c.error, GetLastError());
        EXPECT_EQ(before, sim_->Last().Sequence) << "nothing reached the driver";
    }
}

} // namespace
