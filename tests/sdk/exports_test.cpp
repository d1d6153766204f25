// QorvSDK.dll through its exports, loaded at run time as a calling program
// loads it. The library finds the simulated board through COM (the test
// prefix registers boardsim.dll as the WMI locator's server); the test loads
// the same boardsim.dll to script the board and read what it was asked.

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "QorvSDK.h"
#include "sim_board.h"

namespace {

using testsupport::Resolve;

// Byte offsets of the records at the interface.
constexpr size_t kIdOffset = 4;
// Identifiers are 4 bytes each and start at offset 4, so ten of them fill bytes 4 to 43 and the
// names begin at 44. Ten names of 520 bytes, 260 wide characters each, bring the record to 44 +
// 5200 = 5244 bytes.
constexpr size_t kNameOffset = 44;
constexpr size_t kNameBytes = 520;

// The export test compares this list exactly, so a function added to or dropped from the library
// must be changed here as well. Remote_PowerOn is checked by name only; SdkApi does not bind it.
const char* const kExports[] = {
    "WmiInit", "WmiExit", "GetObjectIDWMI", "GetObjectIDInfoWMI", "GetValueWMI", "SetValueWMI", "SetWTDWMI",
    "SetDIOWMI", "BeepWMI", "Remote_heart_package_SrvCimv2WMI", "Remote_PowerOff_RestartWMI", "Remote_PowerOn",
};

// The library's exports, as a program binds them.
struct SdkApi {
    // decltype takes the signature from the header without using the function, so the test needs
    // no import library, and a changed declaration shows up as a compile error at the calls below.
    decltype(&::WmiInit) WmiInit = nullptr;
    decltype(&::WmiExit) WmiExit = nullptr;
    decltype(&::GetObjectIDWMI) GetObjectIDWMI = nullptr;
    decltype(&::GetObjectIDInfoWMI) GetObjectIDInfoWMI = nullptr;
    decltype(&::GetValueWMI) GetValueWMI = nullptr;
    decltype(&::SetValueWMI) SetValueWMI = nullptr;
    decltype(&::SetWTDWMI) SetWTDWMI = nullptr;
    decltype(&::SetDIOWMI) SetDIOWMI = nullptr;
    decltype(&::BeepWMI) BeepWMI = nullptr;
    decltype(&::Remote_heart_package_SrvCimv2WMI) Heart = nullptr;
    decltype(&::Remote_PowerOff_RestartWMI) PowerOffRestart = nullptr;

    // Looks up all the names first and then reports whether every pointer was found. The pointers
    // hold only as long as the module stays loaded.
    bool Bind(HMODULE m)
    {
        WmiInit = Resolve<decltype(WmiInit)>(m, "WmiInit");
        WmiExit = Resolve<decltype(WmiExit)>(m, "WmiExit");
        GetObjectIDWMI = Resolve<decltype(GetObjectIDWMI)>(m, "GetObjectIDWMI");
        GetObjectIDInfoWMI = Resolve<decltype(GetObjectIDInfoWMI)>(m, "GetObjectIDInfoWMI");
        GetValueWMI = Resolve<decltype(GetValueWMI)>(m, "GetValueWMI");
        SetValueWMI = Resolve<decltype(SetValueWMI)>(m, "SetValueWMI");
        SetWTDWMI = Resolve<decltype(SetWTDWMI)>(m, "SetWTDWMI");
        SetDIOWMI = Resolve<decltype(SetDIOWMI)>(m, "SetDIOWMI");
        BeepWMI = Resolve<decltype(BeepWMI)>(m, "BeepWMI");
        Heart = Resolve<decltype(Heart)>(m, "Remote_heart_package_SrvCimv2WMI");
        PowerOffRestart = Resolve<decltype(PowerOffRestart)>(m, "Remote_PowerOff_RestartWMI");
        return WmiInit && WmiExit && GetObjectIDWMI && GetObjectIDInfoWMI && GetValueWMI && SetValueWMI && SetWTDWMI &&
               SetDIOWMI && BeepWMI && Heart && PowerOffRestart;
    }
};

class SdkExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board_.Load());

        sdk_ = ::LoadLibraryW(L"QorvSDK.dll");
        ASSERT_NE(sdk_, nullptr) << "QorvSDK.dll not found beside the test";
        ASSERT_TRUE(api.Bind(sdk_)) << "an export is missing";

        for (const char* line : {
                 "clear objects",
                 "object 0 0x10 \"CPU\" value=45 info=0,90,5,1,0,0,0",
                 "object 0 0x11 \"System\" value=38 status=1 info=0,70,6,1,0,0,0",
                 "object 1 0x20 \"CPU FAN\" value=2400 info=0,6000,600,1,0,0,0",
                 "object 5 0x30 \"Smart FAN\" value=0x46321E14 value2=0x64503C28 setstatus=7",
                 "dio 8 8 in=0x05 out=0x02",
                 "wdt 255",
                 "remote 10.0.0.5 user=admin password=s3cret",
                 "reset",
             }) {
            Board(line);
        }
    }

    void Board(const std::string& line) { ASSERT_TRUE(board_.Command(line)); }
    std::string Read(const char* key) { return board_.Read(key); }
    long Count(const char* key) { return board_.Count(key); }
    long Traffic() { return Count("traffic"); }

    int InitLocal() { return api.WmiInit(L"", L"", L"", 0); }
    // The address, user and password must agree with the "remote" line scripted in SetUp, and the
    // final 1 selects a remote connection.
    int InitRemote() { return api.WmiInit(L"10.0.0.5", L"admin", L"s3cret", 1); }

    SdkApi api;

private:
    testsupport::SimBoardDll board_;
    HMODULE sdk_ = nullptr;
};

// One call of every kind that needs a connection, with its record.
struct Call {
    const char* name;
    std::function<int(SdkApi&)> run;
};

// The names are also keys: CallCodesThroughBoardFaults looks its calls up by these strings. The
// power call appears with modes 0, 1 and 7 because each takes its own way through the library. Run
// against a live remote connection, the list would shut down and restart the simulated machine.
std::vector<Call> EveryCall()
{
    return {
        {"GetObjectIDWMI", [](SdkApi& a) { ObjectIdList l; std::memset(&l, 0xAB, sizeof l);
                                            // The record is filled with 0xAB beforehand, and a
                                            // failing call must leave the count alone. If the
                                            // count was touched, 1000 is added to the result, so a
                                            // correct code 8 would show up as 1008 and fail the
                                            // caller's comparison.
                                            const int r = a.GetObjectIDWMI(0, &l);
                                            return l.count == 0xAB ? r : 1000 + r; }},
        {"GetObjectIDInfoWMI", [](SdkApi& a) { ObjectInfo i{}; return a.GetObjectIDInfoWMI(0x10, &i); }},
        {"GetValueWMI", [](SdkApi& a) { ValuePack p{}; return a.GetValueWMI(0x10, &p); }},
        {"SetValueWMI", [](SdkApi& a) { ValuePack p{0x30, 1, 2, 0}; return a.SetValueWMI(&p); }},
        {"SetWTDWMI", [](SdkApi& a) { ValuePack p{1, 0, 0, 0}; return a.SetWTDWMI(&p); }},
        {"SetDIOWMI", [](SdkApi& a) { ValuePack p{}; return a.SetDIOWMI(0, &p); }},
        {"BeepWMI", [](SdkApi& a) { return a.BeepWMI(); }},
        {"Remote_heart_package_SrvCimv2WMI", [](SdkApi& a) { return a.Heart(); }},
        {"Remote_PowerOff_RestartWMI(0)", [](SdkApi& a) { return a.PowerOffRestart(0); }},
        {"Remote_PowerOff_RestartWMI(1)", [](SdkApi& a) { return a.PowerOffRestart(1); }},
        {"Remote_PowerOff_RestartWMI(7)", [](SdkApi& a) { return a.PowerOffRestart(7); }},
    };
}

} // namespace

TEST_F(SdkExports, ExportsExactlyTheLibraryFunctions)
{
    // The export table is read from the image already mapped in memory. The module handle is its
    // base address, and the table's offsets are relative to that base, so adding them is enough.
    // The header type used here fits a 64-bit library only.
    const auto* base = reinterpret_cast<const BYTE*>(::GetModuleHandleW(L"QorvSDK.dll"));
    ASSERT_NE(base, nullptr);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);

    // A set makes the comparison independent of the order in the name table, and a mismatch prints
    // both lists.
    std::set<std::string> found;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) found.insert(reinterpret_cast<const char*>(base + names[i]));
    EXPECT_EQ(found, std::set<std::string>(std::begin(kExports), std::end(kExports)));
    // No function without a name: every filled slot of the address table is
    // one of those. (lld counts ordinals from 0 and leaves slot 0 empty; GNU
    // ld counts from 1.)
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    // Counts the slots that hold an address. Twelve names must come with twelve filled slots: a
    // function exported by ordinal only would give 13, and two names sharing one slot would give
    // fewer.
    DWORD filled = 0;
    for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) filled += functions[i] != 0;
    EXPECT_EQ(filled, static_cast<DWORD>(std::size(kExports)));
}

TEST_F(SdkExports, WithoutAConnectionEveryCallAnswers8AndSendsNothing)
{
    auto expectAll8 = [&](const char* when) {
        for (const Call& call : EveryCall()) {
            SCOPED_TRACE(std::string(when) + ": " + call.name);
            EXPECT_EQ(call.run(api), QORVSDK_NOT_CONNECTED);
        }
    };
    expectAll8("before WmiInit");
    EXPECT_EQ(Traffic(), 0);

    ASSERT_EQ(InitRemote(), QORVSDK_OK);
    api.WmiExit();
    EXPECT_EQ(Count("live"), 0) << "WmiExit releases every object";
    // Connecting and releasing cause traffic of their own. Resetting after WmiExit means that the
    // zero checked below speaks for the refused calls alone.
    Board("reset");
    expectAll8("after WmiExit");
    EXPECT_EQ(Traffic(), 0);
    // The list includes shutdown and restart, so the machine's own record is checked too: nothing
    // may have reached it over the connection that was just closed.
    EXPECT_EQ(Read("machine 10.0.0.5"), "shutdowns=0 reboots=0 up");
}

TEST_F(SdkExports, PowerCallsNeedTheRemoteSystemNamespace)
{
    // A local connection has no root\cimv2; one left by an earlier remote
    // connection must not be used either.
    ASSERT_EQ(InitRemote(), QORVSDK_OK);
    ASSERT_EQ(InitLocal(), QORVSDK_OK);
    Board("reset");
    EXPECT_EQ(api.Heart(), QORVSDK_NOT_CONNECTED);
    // Mode 7 is no valid mode, yet it gets the same answer, so the missing connection is noticed
    // before the mode plays any part.
    for (int mode : {0, 1, 7}) EXPECT_EQ(api.PowerOffRestart(mode), QORVSDK_NOT_CONNECTED) << "mode " << mode;
    EXPECT_EQ(Traffic(), 0);
    EXPECT_EQ(Read("machine 10.0.0.5"), "shutdowns=0 reboots=0 up");
    api.WmiExit();
}

TEST_F(SdkExports, LocalConnectionReadsAndSetsTheBoard)
{
    // Null texts are accepted for a local connection and count as not given, which the connect
    // record shows as "(none)".
    ASSERT_EQ(api.WmiInit(nullptr, nullptr, nullptr, 0), QORVSDK_OK);
    // rfind with position 0 tests only whether the text starts this way; whatever follows the
    // locale is left open.
    EXPECT_EQ(Read("connect").rfind("ROOT\\WMI user=(none) password=(none) locale=(none)", 0), 0u) << Read("connect");

    // The caller's 5244 bytes, written only where the layout says.
    unsigned char raw[sizeof(ObjectIdList)];
    // The 0xCD pattern reveals each byte the library writes. The count takes one byte, so bytes 1
    // to 3 keep the pattern, as do the identifier and name after the two temperature sensors and
    // the last byte of the record.
    std::memset(raw, 0xCD, sizeof raw);
    ASSERT_EQ(api.GetObjectIDWMI(QORVSDK_KIND_TEMPERATURE, reinterpret_cast<ObjectIdList*>(raw)), QORVSDK_OK);
    EXPECT_EQ(raw[0], 2);
    EXPECT_EQ(raw[1], 0xCD);
    EXPECT_EQ(raw[2], 0xCD);
    EXPECT_EQ(raw[3], 0xCD);
    int32_t ids[3];
    std::memcpy(ids, raw + kIdOffset, sizeof ids);
    EXPECT_EQ(ids[0], 0x10);
    EXPECT_EQ(ids[1], 0x11);
    EXPECT_EQ(static_cast<uint32_t>(ids[2]), 0xCDCDCDCDu) << "identifier 2 is not written";
    // Name i starts at 44 + i * 520, so name 1 is at byte 564.
    const auto name = [&](int i) { return std::wstring(reinterpret_cast<const wchar_t*>(raw + kNameOffset + i * kNameBytes)); };
    EXPECT_EQ(name(0), L"CPU");
    EXPECT_EQ(name(1), L"System");
    EXPECT_EQ(raw[kNameOffset + 2 * kNameBytes], 0xCD) << "name 2 is not written";
    EXPECT_EQ(raw[sizeof raw - 1], 0xCD);

    ObjectInfo info{};
    ASSERT_EQ(api.GetObjectIDInfoWMI(0x11, &info), QORVSDK_OK);
    const int32_t expectedInfo[7] = {0, 70, 6, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(info.info, expectedInfo, sizeof expectedInfo), 0);

    ValuePack value{};
    // The sensor's own status is separate from the result of the call: the scripted status 1
    // arrives in the record while the call still returns OK.
    ASSERT_EQ(api.GetValueWMI(0x11, &value), QORVSDK_OK);
    EXPECT_EQ(value.Value1, 38);
    EXPECT_EQ(value.status, 1);

    // The fields are the object's identifier, two values and the status. Two values that differ in
    // every byte would expose a swap or a cut, and the status goes from 0 to the 7 scripted for
    // this object.
    ValuePack set{0x30, 0x11223344, 0x55667788, 0};
    ASSERT_EQ(api.SetValueWMI(&set), QORVSDK_OK);
    EXPECT_EQ(set.status, 7);
    EXPECT_EQ(Read("value 0x30"), std::to_string(0x11223344) + " " + std::to_string(0x55667788) + " 0");

    // Here the first field is a command instead of an identifier: 0 arms the watchdog with count
    // 30 and unit 1. The status starts at -5 so that the 0 found afterwards must have been written
    // by the call.
    ValuePack wdt{0, 30, 1, -5};
    ASSERT_EQ(api.SetWTDWMI(&wdt), QORVSDK_OK);
    EXPECT_EQ(wdt.status, 0);
    EXPECT_EQ(Read("wdt"), "armed count=30 unit=1 reloads=0");
    // Command 2 returns the largest count in the status field, the 255 from the "wdt" script line.
    ValuePack probe{2, 0, 0, 0};
    ASSERT_EQ(api.SetWTDWMI(&probe), QORVSDK_OK);
    EXPECT_EQ(probe.status, 255);

    ValuePack dio{};
    // With bit 24 set the call writes the low bits to the outputs, which change from the scripted
    // 0x02 to 0x81, or 129. Both words come back with their pin count of 8 from bit 25 up, and the
    // inputs stay at 0x05.
    ASSERT_EQ(api.SetDIOWMI((1 << 24) | 0x81, &dio), QORVSDK_OK);
    EXPECT_EQ(dio.Value1, 0x05 | (8 << 25));
    EXPECT_EQ(dio.Value2, 0x81 | (8 << 25));
    EXPECT_EQ(Read("dio"), "in=5 out=129");

    ASSERT_EQ(api.BeepWMI(), QORVSDK_OK);
    EXPECT_EQ(Count("beeps"), 1);
    api.WmiExit();
}

TEST_F(SdkExports, RemoteConnectionAndPowerCalls)
{
    ASSERT_EQ(InitRemote(), QORVSDK_OK);
    // The connect record describes a single connection, here the one to the system namespace. The
    // firmware namespace is therefore checked through its security settings in the next step.
    EXPECT_EQ(Read("connect"), "\\\\10.0.0.5\\root\\cimv2 user=admin password=s3cret locale=MS_409 flags=0 "
                               "authority=ntlmdomain:domain");
    EXPECT_NE(Read("blanket root\\wmi").find("identity=admin/6 flags=2 domain=0"), std::string::npos)
        << Read("blanket root\\wmi");

    ValuePack value{};
    EXPECT_EQ(api.GetValueWMI(0x20, &value), QORVSDK_OK);
    EXPECT_EQ(value.Value1, 2400);
    EXPECT_EQ(api.Heart(), QORVSDK_OK);

    EXPECT_EQ(api.PowerOffRestart(QORVSDK_RESTART), QORVSDK_OK);
    EXPECT_EQ(Read("machine 10.0.0.5"), "shutdowns=0 reboots=1 up");
    EXPECT_EQ(api.PowerOffRestart(QORVSDK_POWER_OFF), QORVSDK_OK);
    EXPECT_EQ(Read("machine 10.0.0.5"), "shutdowns=1 reboots=1 up");
    // Clears the counts of the two power calls above, so the traffic of 1 below belongs to mode 7
    // alone. It shows that the library sends the call and that the refusal comes from the machine.
    Board("reset");
    // Another mode runs a method without a name, which the machine refuses.
    EXPECT_EQ(api.PowerOffRestart(7), QORVSDK_POWER_METHOD_FAILED);
    EXPECT_EQ(Traffic(), 1);
    EXPECT_EQ(Read("machine 10.0.0.5"), "shutdowns=0 reboots=0 up");
    api.WmiExit();
}

struct InitCase {
    const char* what;
    const char* script;   // board line before WmiInit, or nullptr
    const wchar_t* server;
    const wchar_t* user;
    const wchar_t* password;
    int remote;
    int expected;
};

TEST_F(SdkExports, WmiInitCodes)
{
    // The cases keep pointers into these two strings, so both must live as long as the table does.
    const std::wstring longUser(514, L'u');
    const std::wstring longPassword(257, L'p');
    // The result depends on the step that failed and not just on the fault number: 0x80070005
    // gives one code when root\wmi refuses the connection, another for root\cimv2, and others
    // again when setting security fails. A local connection ignores the server text, whereas a
    // remote one checks it before anything is sent.
    const InitCase cases[] = {
        {"local", nullptr, L"", L"", L"", 0, QORVSDK_OK},
        {"local with any server text", nullptr, L"Local(127.0.0.1)", L"", L"", 0, QORVSDK_OK},
        {"remote", nullptr, L"10.0.0.5", L"admin", L"s3cret", 1, QORVSDK_OK},
        {"leading zero", nullptr, L"10.0.0.05", L"admin", L"s3cret", 1, QORVSDK_BAD_ADDRESS},
        {"host name", nullptr, L"board.example", L"admin", L"s3cret", 1, QORVSDK_BAD_ADDRESS},
        {"broadcast", nullptr, L"255.255.255.255", L"admin", L"s3cret", 1, QORVSDK_BAD_ADDRESS},
        {"remote without a server", nullptr, L"", L"admin", L"s3cret", 1, QORVSDK_CONNECT_FAILED},
        {"wrong password", nullptr, L"10.0.0.5", L"admin", L"wrong", 1, QORVSDK_ACCESS_DENIED},
        {"nobody answers", nullptr, L"10.0.0.9", L"admin", L"s3cret", 1, QORVSDK_CONNECTION_LOST},
        {"user too long", nullptr, L"10.0.0.5", longUser.c_str(), L"s3cret", 1, QORVSDK_ACCESS_DENIED},
        {"password too long", nullptr, L"10.0.0.5", L"admin", longPassword.c_str(), 1, QORVSDK_ACCESS_DENIED},
        {"no locator", "fault CreateLocator 0x80040154 once", L"", L"", L"", 0, QORVSDK_NO_LOCATOR},
        {"root\\wmi refused", "fault ConnectServer:root\\wmi 0x80070005 once", L"10.0.0.5", L"admin", L"s3cret", 1, QORVSDK_ACCESS_DENIED},
        {"root\\wmi other", "fault ConnectServer:root\\wmi 0x80041003 once", L"", L"", L"", 0, QORVSDK_CONNECT_FAILED},
        {"root\\cimv2 refused", "fault ConnectServer:root\\cimv2 0x80070005 once", L"10.0.0.5", L"admin", L"s3cret", 1, QORVSDK_SYSTEM_ACCESS_DENIED},
        {"root\\cimv2 gone", "fault ConnectServer:root\\cimv2 0x800706BA once", L"10.0.0.5", L"admin", L"s3cret", 1, QORVSDK_SYSTEM_UNAVAILABLE},
        {"root\\cimv2 other", "fault ConnectServer:root\\cimv2 0x80041003 once", L"10.0.0.5", L"admin", L"s3cret", 1, QORVSDK_SYSTEM_CONNECT_FAILED},
        {"root\\wmi security", "fault SetBlanket:root\\wmi 0x80070005 once", L"", L"", L"", 0, QORVSDK_SECURITY_FAILED},
        {"root\\cimv2 security", "fault SetBlanket:root\\cimv2 0x80070005 once", L"10.0.0.5", L"admin", L"s3cret", 1, QORVSDK_SYSTEM_SECURITY_FAILED},
        {"no firmware", "firmware none", L"", L"", L"", 0, QORVSDK_NO_FIRMWARE_CLASS},
        {"firmware class unreadable", "fault GetObject:ZERK_ACPI 0x80041001 once", L"", L"", L"", 0, QORVSDK_FIRMWARE_CLASS_FAILED},
        {"query fails", "fault ExecQuery:ZERK_ACPI 0x80041017 once", L"", L"", L"", 0, QORVSDK_QUERY_FAILED},
        {"no query security", "fault ClientSecurity:Win32_OperatingSystem 0x80004002 once", L"10.0.0.5", L"admin", L"s3cret", 1, QORVSDK_NO_CLIENT_SECURITY},
        {"query security", "fault SetBlanket:ZERK_ACPI 0x80070005 once", L"10.0.0.5", L"admin", L"s3cret", 1, QORVSDK_QUERY_SECURITY_FAILED},
        {"lost after the namespaces", "fault GetObject:ZERK_ACPI 0x800706BE once", L"", L"", L"", 0, QORVSDK_CONNECTION_LOST},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the "firmware none" line of an earlier case, which is a board setting and not a
        // fault, so the "fault clear" at the end of the loop is not relied on to remove it.
        Board("firmware present");
        if (c.script) Board(c.script);
        // The reset comes after the case's script line and leaves the pending fault in place; it
        // only clears the counts, so that the traffic check sees this WmiInit alone.
        Board("reset");
        EXPECT_EQ(api.WmiInit(c.server, c.user, c.password, c.remote), c.expected);
        if (c.expected == QORVSDK_BAD_ADDRESS) {
            EXPECT_EQ(Traffic(), 0) << "refused before any traffic";
        }
        // Only a complete connection answers the firmware calls.
        ValuePack value{};
        EXPECT_EQ(api.GetValueWMI(0x10, &value), c.expected == QORVSDK_OK ? QORVSDK_OK : QORVSDK_NOT_CONNECTED);
        // A fault that was never met would otherwise still be waiting and go off in the next case.
        Board("fault clear");
        api.WmiExit();
    }
    // Most of the cases stop partway through connecting, so this also shows that the objects
    // obtained before the failure are released.
    EXPECT_EQ(Count("live"), 0);
}

struct FaultCase {
    const char* fault;
    const char* call;     // name in EveryCall()
    int expected;
    bool marksLost;       // later firmware calls answer 8
};

TEST_F(SdkExports, CallCodesThroughBoardFaults)
{
    // The same lost-server fault has different effects. In the firmware calls it gives
    // CONNECTION_LOST and marks the connection; the beeper and the heartbeat return the same code
    // without marking it; the restart reports SYSTEM_UNAVAILABLE instead. Other faults give a code
    // for the step that failed and leave the connection usable.
    const FaultCase cases[] = {
        {"fault GetMethod:GetObjectID 0x80041002 once", "GetObjectIDWMI", QORVSDK_NO_METHOD_DEFINITION, false},
        {"fault SpawnInstance:__PARAMETERS 0x80041001 once", "GetObjectIDInfoWMI", QORVSDK_CREATE_FAILED, false},
        {"fault ExecMethod:GetValue 0x80041001 once", "GetValueWMI", QORVSDK_METHOD_FAILED, false},
        {"fault ExecMethod:GetValue 0x800706BA once", "GetValueWMI", QORVSDK_CONNECTION_LOST, true},
        {"fault ExecMethod:SetDIO 0x800706BE once", "SetDIOWMI", QORVSDK_CONNECTION_LOST, true},
        {"fault GetObject:SetValuePackage 0x80041002 once", "SetValueWMI", QORVSDK_NO_PACKAGE_CLASS, false},
        {"fault SpawnInstance:SetValuePackage 0x80041001 once", "SetWTDWMI", QORVSDK_CREATE_FAILED, false},
        {"fault ExecMethod:SetWDT 0x80041001 once", "SetWTDWMI", QORVSDK_METHOD_FAILED, false},
        {"fault GetObject:SetValuePackage 0x800706BA once", "SetValueWMI", QORVSDK_CONNECTION_LOST, true},
        {"fault ExecMethod:BIOSBEEP 0x80041001 once", "BeepWMI", QORVSDK_METHOD_FAILED, false},
        {"fault ExecMethod:BIOSBEEP 0x800706BE once", "BeepWMI", QORVSDK_CONNECTION_LOST, false},
        {"fault ExecQuery:Win32_OperatingSystem 0x80041017 once", "Remote_heart_package_SrvCimv2WMI", QORVSDK_QUERY_FAILED, false},
        {"fault ExecQuery:Win32_OperatingSystem 0x800706BA once", "Remote_heart_package_SrvCimv2WMI", QORVSDK_CONNECTION_LOST, false},
        {"fault ExecMethod:Reboot 0x800706BE once", "Remote_PowerOff_RestartWMI(1)", QORVSDK_SYSTEM_UNAVAILABLE, false},
        {"fault ExecMethod:shutdown 0x80041001 once", "Remote_PowerOff_RestartWMI(0)", QORVSDK_POWER_METHOD_FAILED, false},
    };
    const std::vector<Call> calls = EveryCall();
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " with " + c.fault);
        // Each case connects again because the one before may have marked its connection lost. The
        // fault is set only afterwards: WmiInit queries the operating system class too and would
        // use up a fault meant to happen once.
        ASSERT_EQ(InitRemote(), QORVSDK_OK);
        Board(c.fault);
        // Turning one side into std::string makes this compare the characters; two const char
        // pointers would be compared by address.
        const auto call = std::find_if(calls.begin(), calls.end(), [&](const Call& k) { return k.name == std::string(c.call); });
        // Catches a misspelled call name in the table before the end iterator is dereferenced.
        ASSERT_NE(call, calls.end());
        EXPECT_EQ(call->run(api), c.expected);
        // A firmware call that met a lost server leaves the connection marked
        // lost; the beeper and the power calls never do.
        ValuePack value{};
        // The fault happened once and is used up, so this read works unless the library itself
        // remembers the loss.
        EXPECT_EQ(api.GetValueWMI(0x10, &value), c.marksLost ? QORVSDK_NOT_CONNECTED : QORVSDK_OK);
        Board("fault clear");
        api.WmiExit();
    }
}

TEST_F(SdkExports, BeepKeepsTheConnectedFlagWhileOtherCallsClearIt)
{
    ASSERT_EQ(InitRemote(), QORVSDK_OK);
    Board("machine 10.0.0.5 down");
    // Clears the traffic of the connect but leaves the machine down, as the two beeps that follow
    // show.
    Board("reset");
    EXPECT_EQ(api.BeepWMI(), QORVSDK_CONNECTION_LOST);
    EXPECT_EQ(api.BeepWMI(), QORVSDK_CONNECTION_LOST);
    EXPECT_EQ(Traffic(), 2) << "both beeps went to the server";

    ValuePack value{};
    // The first read still goes out, fails and clears the connected flag; the second is answered
    // from the flag alone. The beeper and the heartbeat don't clear the flag but do obey it.
    // Traffic therefore grows by one over these four calls, from 2 to 3.
    EXPECT_EQ(api.GetValueWMI(0x10, &value), QORVSDK_CONNECTION_LOST);
    EXPECT_EQ(api.GetValueWMI(0x10, &value), QORVSDK_NOT_CONNECTED);
    EXPECT_EQ(api.BeepWMI(), QORVSDK_NOT_CONNECTED);
    EXPECT_EQ(api.Heart(), QORVSDK_NOT_CONNECTED);
    EXPECT_EQ(Traffic(), 3);

    // The power call does not look at the connected flag: it still tries.
    EXPECT_EQ(api.PowerOffRestart(QORVSDK_RESTART), QORVSDK_SYSTEM_UNAVAILABLE);
    EXPECT_EQ(Traffic(), 4);

    // No reconnect path: WmiInit again once the machine is back.
    Board("machine 10.0.0.5 up");
    // The machine is up again, so an address kept from the earlier connection would have let this
    // succeed.
    EXPECT_EQ(api.WmiInit(L"", L"", L"", 1), QORVSDK_CONNECT_FAILED) << "an empty server text keeps no old address";
    ASSERT_EQ(InitRemote(), QORVSDK_OK);
    EXPECT_EQ(api.GetValueWMI(0x10, &value), QORVSDK_OK);
    EXPECT_EQ(value.Value1, 45);
    api.WmiExit();
}

TEST_F(SdkExports, RepeatedWmiInitReleasesWhatItReplaces)
{
    ASSERT_EQ(InitRemote(), QORVSDK_OK);
    // The number of objects in one remote connection is measured instead of fixed, so the test
    // doesn't depend on how many the library holds. Three further connects would each add to it if
    // the replaced objects were not released.
    const long oneConnection = Count("live");
    EXPECT_GT(oneConnection, 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(InitRemote(), QORVSDK_OK);
    EXPECT_EQ(Count("live"), oneConnection);
    ASSERT_EQ(InitLocal(), QORVSDK_OK);
    EXPECT_LT(Count("live"), oneConnection) << "the remote system namespace is gone";
    api.WmiExit();
    EXPECT_EQ(Count("live"), 0);
}

TEST_F(SdkExports, ComOnTheCallingThread)
{
    // A thread already in a single-threaded apartment is accepted as it is.
    std::thread([&] {
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_EQ(InitLocal(), QORVSDK_OK);
        ValuePack value{};
        EXPECT_EQ(api.GetValueWMI(0x10, &value), QORVSDK_OK);
        EXPECT_EQ(value.Value1, 45);
        // The connection is released before CoUninitialize, while COM is still running on this
        // thread; COM objects must not be used or released after it.
        api.WmiExit();
        ::CoUninitialize();
    }).join();

    // A thread without COM is put into the multithreaded apartment, and stays there.
    std::thread([&] {
        EXPECT_EQ(InitLocal(), QORVSDK_OK);
        // RPC_E_CHANGED_MODE is how COM answers when the thread already has the other kind of
        // apartment, so the failure itself proves the multithreaded one. A failed call takes no
        // reference and needs no CoUninitialize.
        EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        api.WmiExit();
        EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE) << "WmiExit keeps COM";
    }).join();

    // Without a locator the call undoes its own COM initialisation.
    std::thread([&] {
        Board("fault CreateLocator 0x80040154 once");
        EXPECT_EQ(InitLocal(), QORVSDK_NO_LOCATOR);
        // Only a thread without COM gets S_OK here. It would be S_FALSE if a single-threaded
        // apartment were left over, and RPC_E_CHANGED_MODE for a multithreaded one.
        const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(hr, S_OK) << "COM left initialised";
        // Balances the initialisation made just above, and only if it succeeded.
        if (SUCCEEDED(hr)) ::CoUninitialize();
    }).join();
}
