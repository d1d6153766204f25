// Opening the connection: every stage's result code, the address check, the
// security settings and the reconnect path with the kept credentials.

#include "board_fixture.h"

using namespace WMIACCESS;

namespace {

// One Connect call on a fresh standard board. `script` is applied on top of that board and may be
// empty, `remote` picks the mode and the arguments, and `what` only labels a failing row.
struct ConnectCase {
    const char* what;
    bool remote;
    const wchar_t* script;
    uint8_t expected;
};

// The expected code depends on the stage as well as the HRESULT: 0x800706BE from ConnectServer on
// root\wmi gives ConnectFailed, but from SetBlanket on the same namespace it gives ConnectionLost.
// Rows that fault root\cimv2 or Win32_OperatingSystem are remote, because local mode holds no
// system services. The two __PATH rows share one script and differ only in mode.
const ConnectCase kConnectCases[] = {
    {"local success", false, L"", Result::Ok},
    {"remote success", true, L"", Result::Ok},
    {"locator not created", false, L"fault CreateLocator 0x80004005", Result::NoLocator},
    {"firmware namespace refused", true, L"fault ConnectServer:root\\wmi 0x80070005", Result::AccessDenied},
    {"wrong password", true, L"remote 10.0.0.5 user=admin password=other", Result::AccessDenied},
    {"firmware namespace unavailable", false, L"fault ConnectServer:root\\wmi 0x800706BA", Result::ConnectionLost},
    {"no machine answers", true, L"machine 10.0.0.5 down", Result::ConnectionLost},
    {"firmware namespace call failed", false, L"fault ConnectServer:root\\wmi 0x800706BE", Result::ConnectFailed},
    {"firmware namespace other", false, L"fault ConnectServer:root\\wmi 0x8004100E", Result::ConnectFailed},
    {"system namespace refused", true, L"fault ConnectServer:root\\cimv2 0x80070005", Result::SystemAccessDenied},
    {"system namespace unavailable", true, L"fault ConnectServer:root\\cimv2 0x800706BA", Result::SystemUnavailable},
    {"system namespace other", true, L"fault ConnectServer:root\\cimv2 0x80004005", Result::SystemConnectFailed},
    {"firmware security", false, L"fault SetBlanket:root\\wmi 0x80004005", Result::SecurityFailed},
    {"firmware security lost", false, L"fault SetBlanket:root\\wmi 0x800706BE", Result::ConnectionLost},
    {"system security", true, L"fault SetBlanket:root\\cimv2 0x80004005", Result::SystemSecurityFailed},
    {"no firmware class", false, L"firmware none", Result::NoFirmwareClass},
    {"firmware class other", false, L"fault GetObject:ZERK_ACPI 0x80004005", Result::FirmwareClassFailed},
    {"firmware class lost", true, L"fault GetObject:ZERK_ACPI 0x800706BA", Result::ConnectionLost},
    {"system query", true, L"fault ExecQuery:Win32_OperatingSystem 0x80041017", Result::QueryFailed},
    {"system query client security", true, L"fault ClientSecurity:Win32_OperatingSystem 0x80004002",
     Result::NoClientSecurity},
    {"system query security", true, L"fault SetBlanket:Win32_OperatingSystem 0x80004005", Result::QuerySecurityFailed},
    {"system query first result", true, L"fault Next:Win32_OperatingSystem 0x80004005", Result::QueryFailed},
    {"system instance path", true, L"fault Get:__PATH 0x80041002 once", Result::NoInstancePath},
    {"firmware query", false, L"fault ExecQuery:ZERK_ACPI 0x80041017", Result::QueryFailed},
    {"firmware query client security", true, L"fault ClientSecurity:ZERK_ACPI 0x80004002", Result::NoClientSecurity},
    {"firmware query security", true, L"fault SetBlanket:ZERK_ACPI 0x80004005", Result::QuerySecurityFailed},
    {"firmware query first result lost", false, L"fault Next:ZERK_ACPI 0x800706BE", Result::ConnectionLost},
    {"firmware instance path", false, L"fault Get:__PATH 0x80041002 once", Result::NoInstancePath},
};

} // namespace

TEST_F(BoardTest, ConnectReportsEachStage)
{
    for (const ConnectCase& c : kConnectCases) {
        SCOPED_TRACE(c.what);
        auto caseBoard = std::make_shared<boardsim::BoardModel>();
        // The fixture's pointer has to be switched before StandardBoard and Script run, so that
        // they set up the board this row's connection will use.
        board = caseBoard;
        StandardBoard();
        Script(c.script);
        {
            // The lambda holds its own reference to the model. The inner block ends the
            // connection, and that reference with it, before the resets below.
            CWmiMethod connection([caseBoard](IWbemLocator** l) { return boardsim::CreateLocator(caseBoard, l); });
            connection.SetRemote(c.remote);
            const uint8_t code = c.remote ? connection.Connect(L"10.0.0.5", L"admin", L"s3cret")
                                          : connection.Connect(L"Local(127.0.0.1)", L"", L"");
            EXPECT_EQ(c.expected, code);
            EXPECT_EQ(code == Result::Ok, connection.IsConnected());
            // Exit is called after failed connects too, so it has to cope with a connection that
            // stopped at any stage in the table.
            connection.Exit();
        }
        // These resets drop the test's own references before the process-wide object count is
        // read. The fixture's board stays null after the last row, so code added behind the loop
        // would need a new one.
        board.reset();
        caseBoard.reset();
        // Nothing of the connection outlives Exit, whichever stage failed.
        EXPECT_EQ(0, boardsim::LiveObjects());
    }
}

TEST_F(BoardTest, FailureFromTheSecurityStageOnReleasesEverythingAndClearsTheStatusLine)
{
    // The class is fetched after the namespaces are open and secured, so this fault strikes while
    // the connection already holds objects that it must give back.
    Script(L"fault GetObject:ZERK_ACPI 0x80004005");
    std::wstring status = L"Server is OFF Line";
    wmi.SetStatusLine([&status](const wchar_t* text) { status = text; });
    EXPECT_EQ(Result::FirmwareClassFailed, ConnectRemote());
    EXPECT_EQ(L"", status);
    // There is no Exit before this count: the failing Connect itself has to release what it
    // acquired.
    EXPECT_EQ(0, boardsim::LiveObjects());
}

TEST_F(BoardTest, FailureAtTheNamespaceStageKeepsTheStatusLine)
{
    // This fault comes one stage earlier than the security settings, so Connect returns before it
    // reaches the point where the status text is cleared.
    Script(L"fault ConnectServer:root\\wmi 0x80070005");
    std::wstring status = L"Server is OFF Line";
    wmi.SetStatusLine([&status](const wchar_t* text) { status = text; });
    EXPECT_EQ(Result::AccessDenied, ConnectLocal());
    EXPECT_EQ(L"Server is OFF Line", status);
}

TEST_F(BoardTest, RemoteAddressCheckRefusesBeforeAnyTraffic)
{
    const struct {
        const wchar_t* server;
        bool accepted;
    } cases[] = {
        // An empty text is the reconnect path once a server is kept, so it comes first.
        {L"", false},               {L"10.0.0.5", true},        {L"192.168.1.10", true},    {L"10.0.0.05", false},
        {L"192.168.001.010", false}, {L"boardhost", false},      {L"255.255.255.255", false},
        {L"10.0.0", false},         {L"10.0.0.5 ", false},
    };
    // The second accepted address needs an account of its own, or its row would fail for a reason
    // other than the address.
    Script(L"remote 192.168.1.10 user=admin password=s3cret");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "server \"" << std::string(c.server, c.server + wcslen(c.server)) << "\"");
        // Accepted rows add to the traffic, so each refusal is compared with the count just before
        // it, not with zero.
        const long before = Traffic();
        const uint8_t code = ConnectRemote(c.server);
        if (c.accepted) {
            EXPECT_EQ(Result::Ok, code);
        } else {
            EXPECT_EQ(Result::BadAddress, code);
            EXPECT_EQ(before, Traffic());
        }
    }
}

TEST_F(BoardTest, OverlongInputsAreRefusedBeforeAnyTraffic)
{
    // Each text is too long for its field. For the user name and password, 514 and 257 are exactly
    // one character over the longest accepted, 513 and 256.
    const std::wstring longServer(260, L'1');
    const std::wstring longUser(514, L'u');
    const std::wstring longPassword(257, L'p');
    EXPECT_EQ(Result::BadAddress, ConnectRemote(longServer.c_str()));
    EXPECT_EQ(Result::AccessDenied, ConnectRemote(L"10.0.0.5", longUser.c_str()));
    EXPECT_EQ(Result::AccessDenied, ConnectRemote(L"10.0.0.5", L"admin", longPassword.c_str()));
    // An absolute zero works only because nothing has connected yet; the successful connect has to
    // stay below this line.
    EXPECT_EQ(0, Traffic());

    // The longest that fit are passed on whole.
    const std::wstring user(513, L'u');
    const std::wstring password(256, L'p');
    // The account is made from the same full-length strings, so losing even one character on the
    // way would give AccessDenied instead of Ok.
    Script(L"remote 10.0.0.5 user=" + user + L" password=" + password);
    EXPECT_EQ(Result::Ok, ConnectRemote(L"10.0.0.5", user.c_str(), password.c_str()));
}

TEST_F(BoardTest, ConnectSendsTheNamespacesCredentialsAndSecurity)
{
    ASSERT_EQ(Result::Ok, ConnectLocal());
    // The record holds the latest ConnectServer call. Local mode opens just this namespace, with
    // null credentials shown as (none); after a remote connect the same record shows root\cimv2,
    // which is opened second.
    EXPECT_EQ(L"ROOT\\WMI user=(none) password=(none) locale=(none) flags=0 authority=(none)", board->Read(L"connect"));
    EXPECT_EQ(L"authn=10 authz=4294967295 principal=none level=0 imp=3 caps=0 identity=none",
              board->Read(L"blanket root\\wmi"));
    EXPECT_EQ(L"Local(127.0.0.1)", wmi.Server());

    ASSERT_EQ(Result::Ok, ConnectRemote());
    EXPECT_EQ(L"\\\\10.0.0.5\\root\\cimv2 user=admin password=s3cret locale=MS_409 flags=0 "
              L"authority=ntlmdomain:domain",
              board->Read(L"connect"));
    // Both service proxies must carry the explicit identity. The 6 after admin matches the length
    // of s3cret, so the password itself stays out of the expected text.
    const std::wstring call = L"authn=10 authz=4294967295 principal=none level=3 imp=3 caps=0 "
                              L"identity=admin/6 flags=2 domain=0";
    EXPECT_EQ(call, board->Read(L"blanket root\\wmi"));
    EXPECT_EQ(call, board->Read(L"blanket root\\cimv2"));
    // The queries' enumerators get the default authentication level.
    EXPECT_EQ(L"authn=10 authz=4294967295 principal=none level=0 imp=3 caps=0 identity=admin/6 flags=2 domain=0",
              board->Read(L"blanket Win32_OperatingSystem"));
    EXPECT_EQ(board->Read(L"blanket Win32_OperatingSystem"), board->Read(L"blanket ZERK_ACPI"));
}

TEST_F(BoardTest, EmptyServerReconnectsWithTheKeptCredentials)
{
    ASSERT_EQ(Result::Ok, ConnectRemote());
    ValuePack pack{};
    // The server goes down under an open connection, so the loss is first noticed by an ordinary
    // call and then by a reconnect that fails.
    Script(L"server down");
    EXPECT_EQ(Result::ConnectionLost, wmi.GetValue(16, pack));
    EXPECT_EQ(Result::ConnectionLost, wmi.Connect(L"", L"", L""));
    Script(L"server up");

    // Null credentials work like the empty ones above. Success here also shows that the failed
    // reconnect did not discard the kept server, user name and password.
    EXPECT_EQ(Result::Ok, wmi.Connect(L"", nullptr, nullptr));
    EXPECT_TRUE(wmi.IsConnected());
    EXPECT_EQ(L"10.0.0.5", wmi.Server());
    EXPECT_EQ(L"admin", wmi.UserName());
    EXPECT_EQ(L"\\\\10.0.0.5\\root\\cimv2 user=admin password=s3cret locale=MS_409 flags=0 "
              L"authority=ntlmdomain:domain",
              board->Read(L"connect"));
    EXPECT_EQ(Result::Ok, wmi.GetValue(16, pack));
    EXPECT_EQ(45, pack.Value1);
}

TEST_F(BoardTest, ExitIsRepeatableAndGivesUpTheKeptPassword)
{
    ASSERT_EQ(Result::Ok, ConnectRemote());
    wmi.Exit();
    wmi.Exit();
    EXPECT_EQ(0, boardsim::LiveObjects());
    // The server and user name stay, the password does not.
    EXPECT_EQ(L"10.0.0.5", wmi.Server());
    // The empty server still selects the kept address, so this attempt does reach the board and is
    // refused there for its password.
    EXPECT_EQ(Result::AccessDenied, wmi.Connect(L"", L"", L""));
    // The password is an empty string, not the (none) of a null pointer. The record stops at
    // root\wmi because the refusal ends Connect before the system namespace.
    EXPECT_EQ(L"\\\\10.0.0.5\\root\\wmi user=admin password= locale=MS_409 flags=0 authority=ntlmdomain:domain",
              board->Read(L"connect"));
}

TEST_F(BoardTest, LocalModeKeepsNoSystemServices)
{
    ASSERT_EQ(Result::Ok, ConnectLocal());
    EXPECT_FALSE(wmi.HasSystemServices());
    // The connection itself is open, so NotConnected here means that the system services these two
    // calls depend on are absent, not that the board was lost.
    EXPECT_EQ(Result::NotConnected, wmi.HeartPackage());
    EXPECT_EQ(Result::NotConnected, wmi.PowerOffRestart(0));
}
