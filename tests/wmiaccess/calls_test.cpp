// The firmware calls and the operating-system power calls on a simulated
// board: what is sent, what is stored, and the result codes.

#include <cstring>
#include <functional>
#include <vector>

#include "board_fixture.h"

using namespace WMIACCESS;

namespace {

// The method name is wide because it is spliced into fault scripts; the narrow name labels the
// trace.
struct Call {
    const char* name;
    const wchar_t* method;
    std::function<uint8_t(CWmiMethod&)> run;
};

// Each lambda makes its own pack or list, so a run can't inherit values from an earlier one. The
// outputs are dropped, which leaves the result code as the only thing to compare. Identifiers 16
// and 48 exist on the standard board, so without a fault these calls succeed.
std::vector<Call> FirmwareCalls()
{
    return {
        {"GetObjectID", L"GetObjectID", [](CWmiMethod& w) { ObjectIdList l{}; return w.GetObjectID(0, l); }},
        {"GetObjectIDInfo", L"GetObjectIDInfo", [](CWmiMethod& w) { ObjectInfo i{}; return w.GetObjectIDInfo(16, i); }},
        {"GetValue", L"GetValue", [](CWmiMethod& w) { ValuePack p{}; return w.GetValue(16, p); }},
        {"SetValue", L"SetValue", [](CWmiMethod& w) { ValuePack p{48, 1, 2, 0}; return w.SetValue(p); }},
        {"SetWDT", L"SetWDT", [](CWmiMethod& w) { ValuePack p{1, 10, 0, 0}; return w.SetWDT(p); }},
        {"SetDIO", L"SetDIO", [](CWmiMethod& w) { ValuePack p{}; return w.SetDIO(0, p); }},
    };
}

} // namespace

TEST_F(BoardTest, EveryCallAnswersNotConnectedBeforeConnect)
{
    for (const Call& c : FirmwareCalls()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Result::NotConnected, c.run(wmi));
    }
    // These three are not in the table, so they are checked by hand. The zero traffic below shows
    // that the refusals are decided before anything is sent.
    EXPECT_EQ(Result::NotConnected, wmi.BIOSBEEP());
    EXPECT_EQ(Result::NotConnected, wmi.PowerOffRestart(0));
    EXPECT_EQ(Result::NotConnected, wmi.HeartPackage());
    EXPECT_EQ(0, Traffic());
}

TEST_F(BoardTest, EachCallReportsItsStageFailures)
{
    ASSERT_EQ(Result::Ok, ConnectLocal());
    for (const Call& c : FirmwareCalls()) {
        SCOPED_TRACE(c.name);
        const std::wstring method = c.method;
        // Listed in the order the stages are met. A fault is used up by the call that hits it, so
        // the next round gets past that stage and reaches its own fault. The same holds after the
        // loop, where the call succeeds without a "fault clear".
        const struct {
            std::wstring fault;
            uint8_t expected;
        } stages[] = {
            {L"fault GetMethod:" + method + L" 0x80041002", Result::NoMethodDefinition},
            {L"fault SpawnInstance:__PARAMETERS 0x80004005", Result::CreateFailed},
            {L"fault ExecMethod:" + method + L" 0x80041001", Result::MethodFailed},
        };
        for (const auto& s : stages) {
            Script(s.fault);
            EXPECT_EQ(s.expected, c.run(wmi));
            // An ordinary failure at a stage keeps the connection, so one connect at the top
            // serves all 18 failures (six calls, three stages).
            EXPECT_TRUE(wmi.IsConnected());
        }
        EXPECT_EQ(Result::Ok, c.run(wmi));
    }
}

// SetValue and SetWDT both fetch the class SetValuePackage, so a fault on it reaches either. The
// same GetObject stage gives two results depending on the code: 0x80041002 is reported as a
// missing class and keeps the connection, while 0x800706BA counts as a lost server and clears the
// flag.
TEST_F(BoardTest, PackageCallsReportThePackageClassStages)
{
    ASSERT_EQ(Result::Ok, ConnectLocal());
    ValuePack pack{48, 1, 2, 0};
    Script(L"fault GetObject:SetValuePackage 0x80041002");
    EXPECT_EQ(Result::NoPackageClass, wmi.SetValue(pack));
    Script(L"fault SpawnInstance:SetValuePackage 0x80004005");
    EXPECT_EQ(Result::CreateFailed, wmi.SetWDT(pack));
    Script(L"fault GetObject:SetValuePackage 0x800706BA");
    EXPECT_EQ(Result::ConnectionLost, wmi.SetWDT(pack));
    EXPECT_FALSE(wmi.IsConnected());
}

TEST_F(BoardTest, LostServerAnswers17OnceThenNotConnectedWithoutTraffic)
{
    for (const Call& c : FirmwareCalls()) {
        for (const wchar_t* hr : {L"0x800706BA", L"0x800706BE"}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::string(hr, hr + wcslen(hr)));
            // The previous round ended disconnected, so each of the 12 rounds has to connect
            // again.
            ASSERT_EQ(Result::Ok, ConnectLocal());
            // "always" keeps the fault armed after its first hit. If the second call still reached
            // the board it would answer ConnectionLost again, so NotConnected below can only come
            // from the cleared flag.
            Script(L"fault ExecMethod " + std::wstring(hr) + L" always");
            EXPECT_EQ(Result::ConnectionLost, c.run(wmi));
            EXPECT_FALSE(wmi.IsConnected());
            // Taken after the loss, so that equality below proves the two refused calls sent
            // nothing.
            const long traffic = Traffic();
            EXPECT_EQ(Result::NotConnected, c.run(wmi));
            EXPECT_EQ(Result::NotConnected, wmi.BIOSBEEP());
            EXPECT_EQ(traffic, Traffic());
            Script(L"fault clear");
        }
    }
    // A lost server is 17 whatever stage met it.
    ASSERT_EQ(Result::Ok, ConnectLocal());
    // With no method name the fault hits whichever method is looked up next, here GetObjectID. It
    // shows that the lost-server rule also applies before ExecMethod.
    Script(L"fault GetMethod 0x800706BE");
    ObjectIdList list{};
    EXPECT_EQ(Result::ConnectionLost, wmi.GetObjectID(0, list));
    EXPECT_FALSE(wmi.IsConnected());
}

TEST_F(BoardTest, BeepLeavesTheConnectedFlagAlone)
{
    ASSERT_EQ(Result::Ok, ConnectLocal());
    EXPECT_EQ(Result::Ok, wmi.BIOSBEEP());
    EXPECT_EQ(1, Count(L"beeps"));

    Script(L"server down");
    // Two losses in a row give the same answer, where the calls in the table would answer
    // NotConnected the second time. Because the flag stays set, beeping works again once the
    // server is up, without a new Connect.
    EXPECT_EQ(Result::ConnectionLost, wmi.BIOSBEEP());
    EXPECT_EQ(Result::ConnectionLost, wmi.BIOSBEEP());
    EXPECT_TRUE(wmi.IsConnected());
    Script(L"server up\nfault ExecMethod:BIOSBEEP 0x80041001");
    EXPECT_EQ(Result::MethodFailed, wmi.BIOSBEEP());
    EXPECT_EQ(Result::Ok, wmi.BIOSBEEP());
    // One beep before the outage and one after it; the three failed attempts in between are not
    // counted.
    EXPECT_EQ(2, Count(L"beeps"));
}

TEST_F(BoardTest, GetObjectIDFillsTheList)
{
    Script(L"object 0 18 \"Board\" value=41");
    ASSERT_EQ(Result::Ok, ConnectLocal());
    ObjectIdList list;
    // The filler makes untouched fields recognisable: an unwritten 32-bit identifier reads
    // 0xABABABAB and an unwritten 16-bit character 0xABAB.
    std::memset(&list, 0xAB, sizeof list);
    ASSERT_EQ(Result::Ok, wmi.GetObjectID(0, list));
    // Identifiers 16 and 17 come from the standard board and 18 from the line above, so slot 3 is
    // the first that must keep its filler.
    EXPECT_EQ(3, list.count);
    EXPECT_EQ(16, list.id[0]);
    EXPECT_EQ(18, list.id[2]);
    EXPECT_STREQ(L"CPU", list.name[0]);
    EXPECT_STREQ(L"Board", list.name[2]);
    EXPECT_EQ(0xABABABABu, static_cast<uint32_t>(list.id[3]));
    EXPECT_NE(std::wstring::npos, Calls().find(L"GetObjectID ID=0\n"));

    // No objects of a kind: count 0, identifiers and names as they were.
    std::memset(&list, 0xAB, sizeof list);
    // The standard board has objects of kinds 0, 1 and 5 only, so kind 3 is empty yet still
    // succeeds. Callers must go by count, since old entries are not wiped.
    ASSERT_EQ(Result::Ok, wmi.GetObjectID(3, list));
    EXPECT_EQ(0, list.count);
    EXPECT_EQ(0xABABABABu, static_cast<uint32_t>(list.id[0]));
    EXPECT_EQ(0xABABu, static_cast<uint16_t>(list.name[0][0]));
}

TEST_F(BoardTest, GetObjectIDKeepsAtMostTenEntriesOf254Characters)
{
    const std::wstring longName(300, L'n');
    // The standard board already has an object of kind 1, which would otherwise be mixed with the
    // twelve added here.
    Script(L"clear objects");
    for (int i = 0; i < 12; ++i) Script(L"object 1 " + std::to_wstring(100 + i) + L" " + longName);
    ASSERT_EQ(Result::Ok, ConnectLocal());

    // The guard lies directly behind the list, so a write past the last entry would change its
    // bytes.
    struct {
        ObjectIdList list;
        unsigned char guard[64];
    } record;
    std::memset(&record, 0xCD, sizeof record);
    ASSERT_EQ(Result::Ok, wmi.GetObjectID(1, record.list));
    EXPECT_EQ(10, record.list.count);
    // The twelve identifiers run from 100 to 111; ten are kept, so slot 9 holds 109 and the last
    // two are dropped.
    EXPECT_EQ(109, record.list.id[9]);
    EXPECT_EQ(254u, wcslen(record.list.name[9]));
    // The 300-character name is cut to 254, its terminator sits at index 254, and index 255 still
    // has the filler.
    EXPECT_EQ(0xCDCDu, static_cast<uint16_t>(record.list.name[9][255]));
    for (unsigned char b : record.guard) ASSERT_EQ(0xCD, b);
}

TEST_F(BoardTest, GetObjectIDInfoCopiesSevenElementsThenStatus)
{
    // Nine elements are scripted but the structure takes seven, so 17 and 18 are dropped. Status
    // must be the separate 3, not the eighth element.
    Script(L"object 0 16 \"CPU\" info=10,90,5,1,14,15,16,17,18 infostatus=3");
    ASSERT_EQ(Result::Ok, ConnectLocal());
    ObjectInfo info{};
    ASSERT_EQ(Result::Ok, wmi.GetObjectIDInfo(16, info));
    const int32_t expected[7] = {10, 90, 5, 1, 14, 15, 16};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], info.info[i]) << i;
    EXPECT_EQ(3, info.Status);
}

TEST_F(BoardTest, GetValueAndSetDIOFillTheirPacks)
{
    ASSERT_EQ(Result::Ok, ConnectLocal());
    ValuePack pack{99, 0, 0, 0};
    ASSERT_EQ(Result::Ok, wmi.GetValue(17, pack));
    // The identifier asked for is the argument 17; the pack's own ID is neither used nor
    // overwritten.
    EXPECT_EQ(99, pack.ID);
    EXPECT_EQ(200, pack.Value1);
    EXPECT_EQ(1, pack.status);

    ASSERT_EQ(Result::Ok, wmi.SetDIO(0, pack));
    // The pin count is packed above the levels from bit 25: 8 << 25 is 0x10000000, so input 0x05
    // gives 0x10000005. An argument of 0 only reads, which is why the output level stays 2.
    EXPECT_EQ(0x05 | (8 << 25), pack.Value1);
    EXPECT_EQ(0x02 | (8 << 25), pack.Value2);
    EXPECT_EQ(L"in=5 out=2", board->Read(L"dio"));

    // Bit 24 marks a write and the low bits carry the new output level. The log shows the sum in
    // decimal: 16777216 + 129 = 16777345.
    ASSERT_EQ(Result::Ok, wmi.SetDIO((1 << 24) | 0x81, pack));
    EXPECT_EQ(0x81 | (8 << 25), pack.Value2);
    EXPECT_NE(std::wstring::npos, Calls().find(L"SetDIO InData=16777345\n"));

    // A toggling pin answers each reading with the other level; writes do not flip it.
    Script(L"dio 8 8 in=0x04 toggle=0x01");
    const int32_t expected[] = {0x04, 0x05, 0x04};
    for (int32_t level : expected) {
        ASSERT_EQ(Result::Ok, wmi.SetDIO(0, pack));
        EXPECT_EQ(level | (8 << 25), pack.Value1);
    }
    // The three readings gave 4, 5, 4, so the next is due to be 5. Had this write flipped the pin,
    // the reading after it would be 4.
    ASSERT_EQ(Result::Ok, wmi.SetDIO(1 << 24, pack));
    ASSERT_EQ(Result::Ok, wmi.SetDIO(0, pack));
    EXPECT_EQ(0x05 | (8 << 25), pack.Value1);

    Script(L"dio none");
    ASSERT_EQ(Result::Ok, wmi.SetDIO(0, pack));
    // The call itself succeeds; a board without pins shows only in the status, so callers must
    // check both.
    EXPECT_EQ(-1, pack.status);
}

TEST_F(BoardTest, SetValueAndSetWDTSendTheirPackageAndReadStatusFromTheOutParameters)
{
    ASSERT_EQ(Result::Ok, ConnectLocal());
    ValuePack fan{48, 0x1E, 0x28, 0};
    ASSERT_EQ(Result::Ok, wmi.SetValue(fan));
    EXPECT_EQ(7, fan.status); // the board's pack carries 0x5A5A, which must not be read
    // The two calls send the same package class under different parameter names, InPack here and
    // Pack for SetWDT, and the log lines pin down both. 0x1E and 0x28 appear as 30 and 40.
    EXPECT_NE(std::wstring::npos, Calls().find(L"SetValue InPack.Id=48 InPack.Value1=30 InPack.Value2=40\n"));
    EXPECT_EQ(L"30 40 0", board->Read(L"value 48"));

    ValuePack wdt{2, 0, 0, 0};
    ASSERT_EQ(Result::Ok, wmi.SetWDT(wdt));
    EXPECT_EQ(255, wdt.status);
    wdt = {0, 30, 1, 0};
    ASSERT_EQ(Result::Ok, wmi.SetWDT(wdt));
    EXPECT_EQ(0, wdt.status);
    EXPECT_NE(std::wstring::npos, Calls().find(L"SetWDT Pack.ID=0 Pack.Value1=30 Pack.Value2=1\n"));
    EXPECT_EQ(L"armed count=30 unit=1 reloads=0", board->Read(L"wdt"));
}

TEST_F(BoardTest, PowerOffRestartRunsTheChosenMethod)
{
    // Replaces the remote entry with one whose power methods return 1191. The calls below still
    // answer Ok, so Ok means the method was run, not that the system agreed.
    Script(L"remote 10.0.0.5 user=admin password=s3cret returnvalue=1191");
    ASSERT_EQ(Result::Ok, ConnectRemote());
    // The operating system's own refusal is not looked at.
    EXPECT_EQ(Result::Ok, wmi.PowerOffRestart(1));
    EXPECT_EQ(Result::Ok, wmi.PowerOffRestart(0));
    EXPECT_EQ(L"shutdowns=1 reboots=1 up", board->Read(L"machine 10.0.0.5"));
    // Mode 1 runs Reboot and mode 0 shutdown, logged in the order called.
    EXPECT_NE(std::wstring::npos, Calls().find(L"Reboot@10.0.0.5\nshutdown@10.0.0.5\n"));

    const long traffic = Traffic();
    // An unknown mode is rejected before any traffic.
    EXPECT_EQ(Result::BadPowerMode, wmi.PowerOffRestart(2));
    EXPECT_EQ(traffic, Traffic());

    Script(L"fault ExecMethod:Reboot 0x800706BE");
    // The code that ends the connection in a firmware call gives SystemUnavailable here and leaves
    // the flag set, so the next power call still goes out.
    EXPECT_EQ(Result::SystemUnavailable, wmi.PowerOffRestart(1));
    EXPECT_TRUE(wmi.IsConnected());
    Script(L"fault ExecMethod:shutdown 0x80041001");
    EXPECT_EQ(Result::PowerMethodFailed, wmi.PowerOffRestart(0));

    ValuePack pack{};
    Script(L"fault ExecMethod:GetValue 0x800706BA");
    ASSERT_EQ(Result::ConnectionLost, wmi.GetValue(16, pack));
    // The dependence runs the other way, though: once GetValue has lost the server, power calls
    // are refused as well.
    EXPECT_EQ(Result::NotConnected, wmi.PowerOffRestart(1));
}

TEST_F(BoardTest, HeartPackageQueriesTheRemoteSystem)
{
    ASSERT_EQ(Result::Ok, ConnectRemote());
    EXPECT_EQ(Result::Ok, wmi.HeartPackage());
    Script(L"fault ExecQuery:Win32_OperatingSystem 0x80041017");
    EXPECT_EQ(Result::QueryFailed, wmi.HeartPackage());
    Script(L"machine 10.0.0.5 down");
    // An unreachable machine is reported as ConnectionLost, but the flag stays set. After a failed
    // heartbeat, callers must go by the result and not by IsConnected.
    EXPECT_EQ(Result::ConnectionLost, wmi.HeartPackage());
    EXPECT_TRUE(wmi.IsConnected());
}

TEST_F(BoardTest, ManyCallsLeaveNoObjectsBehind)
{
    ASSERT_EQ(Result::Ok, ConnectRemote());
    // Measured after connecting, because the connection itself holds objects that live until Exit.
    // Only growth beyond this number counts as a leak.
    const long held = boardsim::LiveObjects();
    ObjectIdList list{};
    ObjectInfo info{};
    ValuePack pack{};
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(Result::Ok, wmi.GetObjectID(0, list));
        ASSERT_EQ(Result::Ok, wmi.GetObjectIDInfo(16, info));
        ASSERT_EQ(Result::Ok, wmi.GetValue(16, pack));
        // GetValue leaves the pack's ID at 0, so the pack is refilled to address object 48, and
        // again below for the watchdog.
        pack = {48, 1, 2, 0};
        ASSERT_EQ(Result::Ok, wmi.SetValue(pack));
        pack = {1, 10, 0, 0};
        ASSERT_EQ(Result::Ok, wmi.SetWDT(pack));
        ASSERT_EQ(Result::Ok, wmi.SetDIO(0, pack));
        ASSERT_EQ(Result::Ok, wmi.BIOSBEEP());
        ASSERT_EQ(Result::Ok, wmi.HeartPackage());
        ASSERT_EQ(Result::Ok, wmi.PowerOffRestart(1));
        // Failing paths release what they made too.
        Script(L"fault ExecMethod:SetValue 0x80041001");
        ASSERT_EQ(Result::MethodFailed, wmi.SetValue(pack));
        Script(L"fault SpawnInstance:SetValuePackage 0x80004005");
        ASSERT_EQ(Result::CreateFailed, wmi.SetWDT(pack));
        Script(L"fault ExecMethod:GetObjectID 0x80041001");
        ASSERT_EQ(Result::MethodFailed, wmi.GetObjectID(0, list));
        // Runs in rounds 0, 1000 and 2000. The following rounds succeed without reconnecting, so
        // the connection has to outlast a reset.
        if (i % 1000 == 0) Script(L"reset");
    }
    EXPECT_EQ(held, boardsim::LiveObjects());
    wmi.Exit();
    // Exit must drop whatever the connection held, while COM and the board are still alive in the
    // fixture.
    EXPECT_EQ(0, boardsim::LiveObjects());
}
