#pragma once
// The one WMI connection to the board's firmware class ZERK_ACPI (root\wmi)
// and, in remote mode, to the remote machine's root\cimv2, with the seven
// firmware calls and the operating-system power calls made on it.
//
// Some callers take no lock (probes, window set-up, the liveness check on
// another thread) while a reconnect replaces the interfaces. Each call
// therefore works on its own counted references and path copies, taken
// under a short lock that is never held across a WMI call.

#include <windows.h>
#include <wbemidl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include <qorv/com.h>
#include "rules/records.h"

namespace WMIACCESS {

// Creates the WMI locator. Tests replace it to hand in a simulated board.
using LocatorFactory = std::function<HRESULT(IWbemLocator** locator)>;

// CoCreateInstance(CLSID_WbemLocator), in-process server.
HRESULT DefaultLocatorFactory(IWbemLocator** locator);

// True when the text is an IPv4 address in dotted form that formats back to
// exactly the same text (so 192.168.001.010 and 255.255.255.255 are refused).
bool IsCanonicalIPv4(const std::wstring& server);

// Longest credentials the authentication identity's buffers hold.
constexpr size_t kMaxUserChars = 513;
constexpr size_t kMaxPasswordChars = 256;
constexpr size_t kMaxServerAnsiBytes = 259;

class CWmiMethod {
public:
    explicit CWmiMethod(LocatorFactory factory = DefaultLocatorFactory);
    virtual ~CWmiMethod();
    CWmiMethod(const CWmiMethod&) = delete;
    CWmiMethod& operator=(const CWmiMethod&) = delete;

    // Opens the connection; an empty server text reconnects with the kept
    // server, user name and password. The remote flag must be set first.
    [[nodiscard]] uint8_t Connect(const wchar_t* server, const wchar_t* user, const wchar_t* password);
    // Releases both instance paths and every interface held.
    void Exit() noexcept;

    [[nodiscard]] uint8_t GetObjectID(int32_t kind, ObjectIdList& list);
    [[nodiscard]] uint8_t GetObjectIDInfo(int32_t id, ObjectInfo& info);
    [[nodiscard]] uint8_t GetValue(int32_t id, ValuePack& pack);
    [[nodiscard]] uint8_t SetValue(ValuePack& pack);
    [[nodiscard]] uint8_t SetWDT(ValuePack& pack);
    [[nodiscard]] uint8_t SetDIO(int32_t inData, ValuePack& pack);
    // Sounds the board's beeper; never changes the connected flag.
    [[nodiscard]] uint8_t BIOSBEEP();

    // Mode 0 shuts the remote machine down, 1 restarts it.
    [[nodiscard]] uint8_t PowerOffRestart(int32_t mode);
    // Liveness query on the remote machine: 0, 1 or 17 (8 without root\cimv2).
    [[nodiscard]] uint8_t HeartPackage();

    // Building blocks of Connect, also used by the SDK's own connect.
    // Forgets the locator, firmware services and class object of a lost connection.
    void ForgetConnection() noexcept;
    // Keeps copies of the credentials for the authentication identity; false
    // when they do not fit its buffers (nothing is changed then).
    [[nodiscard]] bool SetCredentials(const wchar_t* user, const wchar_t* password);
    // Creates the locator and opens everything for the given server text
    // (connect steps from the locator on).
    [[nodiscard]] uint8_t Open(const std::wstring& server);
    // Runs a Win32_OperatingSystem method by name (no flag or mode checks):
    // 0, 21 for a lost server, 24 otherwise; 8 without root\cimv2 services.
    [[nodiscard]] uint8_t ExecSystemMethod(const wchar_t* method);

    void SetRemote(bool remote) noexcept { remote_ = remote ? 1 : 0; }
    bool IsRemote() const noexcept { return remote_ != 0; }
    bool IsConnected() const noexcept { return connected_ != 0; }
    // For a caller that treats a lost-connection answer of BIOSBEEP (which
    // itself leaves the flag alone) as the loss of the connection.
    void MarkConnectionLost() noexcept { connected_ = 0; }
    bool HasSystemServices() const noexcept;
    const std::wstring& Server() const noexcept { return server_; }
    const std::wstring& UserName() const noexcept { return user_; }
    // The kept password of the connection; the console's settings page
    // stores it enciphered. Wiped at Exit.
    const std::wstring& Password() const noexcept { return password_; }
    // Writes the console's status line; Connect clears it once past the
    // namespace stage. Called on the connecting thread.
    void SetStatusLine(std::function<void(const wchar_t* text)> writer) { statusLine_ = std::move(writer); }

private:
    // The interfaces and instance paths of the connection.
    struct Connection {
        qorv::com_ptr<IWbemLocator> locator;
        qorv::com_ptr<IWbemServices> firmwareServices;
        qorv::com_ptr<IWbemServices> systemServices;
        qorv::com_ptr<IWbemClassObject> firmwareClass;
        qorv::unique_variant firmwarePath;
        qorv::unique_variant systemPath;

        bool HasFirmware() const noexcept
        {
            return firmwareClass && firmwareServices && firmwarePath.vt == VT_BSTR;
        }
    };
    // The members of a Connection that Install replaces.
    enum Member : unsigned {
        kLocator = 1u << 0,
        kFirmwareServices = 1u << 1,
        kSystemServices = 1u << 2,
        kFirmwareClass = 1u << 3,
        kFirmwarePath = 1u << 4,
        kSystemPath = 1u << 5,
        kEverything = (1u << 6) - 1,
    };

    // What the connection holds now, as counted references and path copies
    // taken under the lock; a call works on these for its whole duration.
    Connection Snapshot() const;
    // Puts the given members of `next` in place under the lock; what they
    // replace is released once the lock is dropped.
    void Install(Connection next, unsigned members) noexcept;
    // Open from the namespaces on: security, firmware class, instance paths.
    uint8_t Complete(bool remote, Connection& next, unsigned& members);

    uint8_t Lost(HRESULT hr, uint8_t code) noexcept;
    uint8_t CallWithPack(const wchar_t* method, const wchar_t* inName, int32_t inValue,
                         qorv::com_ptr<IWbemClassObject>& pack);
    uint8_t CallForValues(const wchar_t* method, const wchar_t* inName, int32_t inValue, ValuePack& pack);
    uint8_t CallWithPackage(const wchar_t* method, const wchar_t* packageParam,
                            const wchar_t* idMember, ValuePack& pack);
    uint8_t FindInstance(IWbemServices* services, const wchar_t* query, VARIANT* path);
    HRESULT SetBlanket(IUnknown* proxy, IClientSecurity* security, DWORD authnLevel);
    void WipeCredentials() noexcept;

    LocatorFactory factory_;

    std::wstring user_;
    std::wstring password_;
    std::atomic<uint8_t> remote_{0};
    wchar_t userBuffer_[kMaxUserChars + 1] = {};
    wchar_t passwordBuffer_[kMaxPasswordChars + 1] = {};
    SEC_WINNT_AUTH_IDENTITY_W identity_ = {};
    std::wstring server_;
    std::atomic<uint8_t> connected_{0};

    mutable SRWLOCK lock_ = SRWLOCK_INIT; // guards held_, nothing else
    Connection held_;

    std::function<void(const wchar_t* text)> statusLine_;
};

} // namespace WMIACCESS
