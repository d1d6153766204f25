// The registry configuration, the item titles and counts, and the way
// QORV_Open finds or starts the driver.

#include <cstring>
#include <string>

#include "driver_fixture.h"

using namespace qorvtest;
using qorv::driverlib::Configuration;
using qorv::driverlib::CurrentConfiguration;

namespace {

// Adds two helpers to the fixture, both working on device_, so a test calls Open first. Values
// must be in the key before that Open, because scaling and counts are read there.
class ConfigurationTest : public DriverTest {
protected:
    // One reading with every raw voltage at 100, converted over a record
    // whose slots start as a marker.
    HWM_DATA ReadAtRaw100()
    {
        QORVSIM_MODEL model{};
        // With the default factor a raw 100 reads as 1.6, that is 100 * 0.016, so any other factor
        // stands out.
        std::memset(model.VoltageRaw, 100, sizeof(model.VoltageRaw));
        EXPECT_TRUE(sim_->SetModel(model));
        HWM_DATA data;
        for (float& v : data.Voltage)
            v = kUntouched;
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_TRUE(HWM_GetData(device_, &data)) << "error " << GetLastError();
        return data;
    }

    SHORT Count(WORD kind)
    {
        // A marker no test expects as a count, so a call that succeeds without writing its output
        // is noticed.
        SHORT count = 0x5555;
        EXPECT_TRUE(HWM_GetItemNodes(device_, kind, &count));
        return count;
    }

    static constexpr float kUntouched = -999.0f;
};

TEST_F(ConfigurationTest, CountsAnswerBeforeAnyOpen)
{
    // Any handle but -1 will do: the counts come from the configuration.
    const HANDLE notOpened = nullptr;
    SHORT fans = 0, voltages = 0, temperatures = 0;
    EXPECT_TRUE(HWM_GetItemNodes(notOpened, HWM_ITEM_FAN, &fans));
    EXPECT_TRUE(HWM_GetItemNodes(notOpened, HWM_ITEM_VOLTAGE, &voltages));
    EXPECT_TRUE(HWM_GetItemNodes(notOpened, HWM_ITEM_TEMPERATURE, &temperatures));
    // These are the defaults of the Configuration that SetUp puts in place; device_ is still
    // unopened here.
    EXPECT_EQ(5, fans);
    EXPECT_EQ(10, voltages);
    EXPECT_EQ(3, temperatures);
}

TEST_F(ConfigurationTest, OpenReadsScalingAndCounts)
{
    // A positive factor simply multiplies: 100 * 0.5 = 50. A negative one multiplies by its
    // magnitude and then takes the subtrahend off: 100 * 0.05 - 12 = -7 for VIN2. VIN6 has no
    // subtrahend, so nothing is taken off and 100 * 1 stays 100.
    key_.SetText("VIN1Factor", "0.5");
    key_.SetText("VIN1Subtra", "7");          // ignored: the factor is positive
    key_.SetText("VIN2Factor", "-0.05");
    key_.SetText("VIN2Subtra", "12");
    key_.SetText("VIN3Factor", "volts");      // not a number: default
    key_.SetText("VIN4Factor", "0.02000000000000"); // 16 characters: default
    key_.SetText("VIN5Factor", "0.0200000000000");  // 15 characters: read
    key_.SetText("VIN6Factor", "-1");          // negative without a subtrahend
    key_.SetDword("FANNODES", 0x00070004);     // a DWORD gives its low 16 bits
    // A binary value gives its first two bytes, low byte first: 02 00 is 2, and the 9 is ignored.
    const BYTE temperatures[] = {2, 0, 9};
    key_.SetBinary("TMPNODES", temperatures, sizeof(temperatures));
    key_.SetDword("VINNODES", 8);
    Open();

    EXPECT_EQ(4, Count(HWM_ITEM_FAN));
    EXPECT_EQ(8, Count(HWM_ITEM_VOLTAGE));
    EXPECT_EQ(2, Count(HWM_ITEM_TEMPERATURE));

    const HWM_DATA data = ReadAtRaw100();
    // Inputs 0, 3, 4 and 7 show the default 1.6, either unset or with a rejected text. Input 5
    // gives 100 * 0.02 = 2. Inputs 8 and 9 lie beyond the count of 8, so their slots keep the
    // marker.
    const float expected[10] = {1.6f, 50.0f, -7.0f, 1.6f, 1.6f, 2.0f, 100.0f, 1.6f, kUntouched, kUntouched};
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(expected[i], data.Voltage[i]) << "voltage " << i;
}

TEST_F(ConfigurationTest, VoltageCountStaysWithinTheTenSlots)
{
    // The reported count and the slots written are separate expectations, because a negative count
    // is reported as it is but fills nothing: 0xFFFD is -3 as a SHORT. A count above ten is cut to
    // 10 in both.
    struct Case {
        const char* name;
        DWORD vinnodes;
        SHORT reported;
        int written; // slots the reading fills
    };
    const Case cases[] = {
        {"four inputs", 4, 4, 4},
        {"forty inputs, clamped", 40, 10, 10},
        {"negative count", 0xFFFD, -3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The configuration outlives a device handle, so each case starts again from the defaults
        // and not from the count the case before it loaded.
        CurrentConfiguration() = Configuration{};
        key_.SetDword("VINNODES", c.vinnodes);
        // Gives the last slot a factor of its own: with a count of 10 it must read 50, which shows
        // that the tenth input is scaled from its own value after both opens.
        key_.SetText("VIN9Factor", "0.5");
        Open();
        Open(); // a second open runs with the count the first one read
        EXPECT_EQ(c.reported, Count(HWM_ITEM_VOLTAGE));

        // The guard bytes lie directly behind the record, so a voltage loop running past the end
        // of it would change their 0xEE.
        struct {
            HWM_DATA data;
            BYTE after[16];
        } guarded;
        std::memset(guarded.after, 0xEE, sizeof(guarded.after));
        for (float& v : guarded.data.Voltage)
            v = kUntouched;
        QORVSIM_MODEL model{};
        std::memset(model.VoltageRaw, 100, sizeof(model.VoltageRaw));
        ASSERT_TRUE(sim_->SetModel(model));
        ASSERT_TRUE(HWM_GetData(device_, &guarded.data));
        for (int i = 0; i < 10; ++i) {
            // Slots from c.written on keep the marker. Of the filled ones only slot 9 has the 0.5
            // factor; the rest use the default.
            const float want = i >= c.written ? kUntouched : (i == 9 ? 50.0f : 1.6f);
            EXPECT_FLOAT_EQ(want, guarded.data.Voltage[i]) << "voltage " << i;
        }
        for (BYTE b : guarded.after)
            ASSERT_EQ(0xEE, b) << "written past the record";

        // Titles are looked up only for counted items (and none is stored here).
        WORD size = 0;
        SetLastError(0);
        EXPECT_FALSE(HWM_GetItemDesc(device_, HWM_ITEM_VOLTAGE, 0, &size, nullptr));
        // With a count of 4 or 10, index 0 is valid and the lookup gets as far as the missing
        // registry value. With -3 even index 0 is out of range and is refused as a parameter.
        EXPECT_EQ(c.written > 0 ? DWORD{ERROR_FILE_NOT_FOUND} : DWORD{ERROR_INVALID_PARAMETER}, GetLastError());
    }
}

TEST_F(ConfigurationTest, NegativeFanCountRefusesEveryFan)
{
    // 0xFFFF is -1 as a SHORT. Compared as unsigned it would admit every index below 65535, so
    // index 0 must be refused.
    key_.SetDword("FANNODES", 0xFFFF);
    Open();
    EXPECT_EQ(-1, Count(HWM_ITEM_FAN));
    // A real buffer, so that the index is the one thing left to refuse.
    const BYTE control[7] = {};
    SetLastError(0);
    EXPECT_FALSE(HWM_FanControl(device_, 0, control));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(ConfigurationTest, ItemTitlesComeFromTheRegistry)
{
    key_.SetText("FAN0Title", "CPU Fan");
    key_.SetText("VIN3Title", "CPU Vcore");
    key_.SetText("TMP2Title", "Board");
    Open();

    // size goes in as the buffer's length and sizeAfter is what comes back, counting the
    // terminating null: "CPU Vcore" is 9 characters and gives 10. The needed size is also reported
    // when no buffer is given and when the buffer is too small; a refused index leaves it at 32.
    struct Case {
        const char* name;
        WORD kind, index, size;
        bool withBuffer;
        BOOL result;
        DWORD error;
        WORD sizeAfter;
        const char* text;
    };
    const Case cases[] = {
        {"fan title", HWM_ITEM_FAN, 0, 32, true, TRUE, 0, 8, "CPU Fan"},
        {"voltage title", HWM_ITEM_VOLTAGE, 3, 32, true, TRUE, 0, 10, "CPU Vcore"},
        {"temperature title", HWM_ITEM_TEMPERATURE, 2, 32, true, TRUE, 0, 6, "Board"},
        {"size only", HWM_ITEM_VOLTAGE, 3, 0, false, TRUE, 0, 10, nullptr},
        {"buffer too small", HWM_ITEM_VOLTAGE, 3, 4, true, FALSE, ERROR_MORE_DATA, 10, nullptr},
        {"no such title", HWM_ITEM_VOLTAGE, 4, 32, true, FALSE, ERROR_FILE_NOT_FOUND, 32, nullptr},
        {"index beyond the count", HWM_ITEM_TEMPERATURE, 3, 32, true, FALSE, ERROR_INVALID_PARAMETER, 32, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[32];
        std::memset(buffer, 0, sizeof(buffer));
        WORD size = c.size;
        // A marker, so an error code left from an earlier case can't pass for this one's.
        SetLastError(0xDEAD);
        const BOOL ok = HWM_GetItemDesc(device_, c.kind, c.index, &size, c.withBuffer ? buffer : nullptr);
        EXPECT_EQ(c.result, ok);
        if (!ok) {
            EXPECT_EQ(c.error, GetLastError());
        }
        if (c.error != ERROR_FILE_NOT_FOUND) { // the registry's size for a missing value is its own business
            EXPECT_EQ(c.sizeAfter, size);
        }
        if (c.text) {
            EXPECT_STREQ(c.text, buffer);
        }
    }
}

TEST_F(ConfigurationTest, ItemTitlesWithoutTheKey)
{
    Open();
    // Removed after the open, which shows that titles are read from the registry at the time of
    // the call and not kept from the open.
    ConfigKey::Remove();
    WORD size = 32;
    char buffer[32] = {};
    SetLastError(0);
    EXPECT_FALSE(HWM_GetItemDesc(device_, HWM_ITEM_VOLTAGE, 3, &size, buffer));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CANTOPEN), GetLastError());

    // An index beyond the count is refused before the registry is asked.
    const int opensBefore = os_.state().registryOpens;
    SetLastError(0);
    EXPECT_FALSE(HWM_GetItemDesc(device_, HWM_ITEM_TEMPERATURE, 5, &size, buffer));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    // An unchanged count of opens shows that the index check came first; the key is gone, so
    // asking the registry would also have given ERROR_CANTOPEN.
    EXPECT_EQ(opensBefore, os_.state().registryOpens);
}

TEST_F(ConfigurationTest, PlatformCheckGuardsTheOpen)
{
    // The version must be at least 5.2, compared major first: 4.9 is refused although its minor is
    // above 2, and 10.0 is accepted although its minor is below it. A missing table function or an
    // empty table refuses the open on any version.
    struct Case {
        const char* name;
        DWORD major, minor;
        bool functionPresent;
        UINT firmwareSize;
        bool opens;
    };
    const Case cases[] = {
        {"Windows XP", 5, 1, true, 64, false},
        {"Windows Server 2003", 5, 2, true, 64, true},
        {"Windows 2000", 4, 9, true, 64, false},
        {"Windows 10", 10, 0, true, 64, true},
        {"no firmware-table function", 10, 0, false, 64, false},
        {"empty firmware table", 10, 0, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestOsState& os = os_.state();
        // Resets the counters along with the platform, so the counts checked below belong to this
        // case alone.
        os = TestOsState{};
        os.overrideVersion = true;
        os.major = c.major;
        os.minor = c.minor;
        os.firmwareFunctionPresent = c.functionPresent;
        os.firmwareSize = c.firmwareSize;
        SetLastError(0);
        const HANDLE device = QORV_Open();
        if (c.opens) {
            EXPECT_NE(INVALID_HANDLE_VALUE, device);
            EXPECT_EQ(2, os.firmwareCalls) << "size query, then the read";
            EXPECT_EQ(0x4649524Du, os.firmwareProvider);
            EXPECT_EQ(0xE0000u, os.firmwareTable);
            // The state holds the values of the latest call, so this is the buffer of the second
            // call, the read; the size query passes none.
            EXPECT_EQ(c.firmwareSize, os.firmwareBufferSize);
            QORV_Close(device);
        } else {
            EXPECT_EQ(INVALID_HANDLE_VALUE, device);
            EXPECT_EQ(static_cast<DWORD>(ERROR_CANTOPEN), GetLastError());
            // No registry or device call has been made, so the platform check runs before both.
            EXPECT_EQ(0, os.registryOpens);
            EXPECT_EQ(0, os.createFileCalls) << "the device is not touched";
        }
    }
}

TEST_F(ConfigurationTest, MissingKeyFailsTheOpen)
{
    ConfigKey::Remove();
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, QORV_Open());
    EXPECT_EQ(static_cast<DWORD>(ERROR_CANTOPEN), GetLastError());
    // The platform check passes with the default state, so the open stops at the missing key,
    // before it tries the device.
    EXPECT_EQ(0, os_.state().createFileCalls);
}

TEST_F(ConfigurationTest, MissingDeviceStartsTheService)
{
    // The fixture's own handle has to go first, since a driver with an open handle may not unload
    // and the stop would then run into its timeout.
    sim_.reset();
    ASSERT_EQ(0u, StopDriverService());
    ASSERT_FALSE(DeviceExists());

    {
        InformBoxDismisser user; // a wrongly shown box must not hang the test
        Open();
    }
    // Only the library's calls are counted: DeviceExists and SimDevice call CreateFileA directly
    // and not through the replaced table.
    EXPECT_EQ(2, os_.state().createFileCalls) << "one open, the service start, one more open";
    EXPECT_EQ(0, os_.state().messageBoxes);
    HWM_DATA data{};
    EXPECT_TRUE(HWM_GetData(device_, &data)) << "error " << GetLastError();
}

TEST_F(ConfigurationTest, MissingServiceIsReportedOnce)
{
    char display[64];
    ASSERT_NE(0u, GetEnvironmentVariableA("DISPLAY", display, sizeof(display)))
        << "the message box needs an X display (scripts/test.sh starts one)";
    sim_.reset();
    ASSERT_EQ(0u, RemoveDriverService());
    ASSERT_FALSE(DeviceExists());

    // Declared outside the block so that the checks run after the dismisser's thread has been
    // joined.
    HANDLE device;
    DWORD error;
    int dismissed;
    {
        InformBoxDismisser user;
        device = QORV_Open();
        // Taken straight after the open, before any other call can change the thread's last error.
        error = GetLastError();
        dismissed = user.dismissed();
    }
    EXPECT_EQ(INVALID_HANDLE_VALUE, device);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), error) << "the second open's own error";
    EXPECT_EQ(1, os_.state().messageBoxes);
    EXPECT_EQ(1, dismissed);
    EXPECT_EQ("can't start driver by scm", os_.state().messageText);
    EXPECT_EQ("Inform", os_.state().messageCaption);
    EXPECT_EQ(static_cast<UINT>(MB_OK), os_.state().messageType);
    EXPECT_EQ(nullptr, os_.state().messageOwner);
    EXPECT_EQ(2, os_.state().createFileCalls) << "the second open is tried all the same";

    // Registers the service this test deleted again, without starting it; SetUp does the starting.
    EXPECT_EQ(0u, InstallDriverService());
}

} // namespace
