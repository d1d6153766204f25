/*
 * Swaps five entries of the library's operating-system table for functions that record what the
 * library asks and then mostly pass the call on. Only the firmware table is made up, and the
 * reported version when a test overrides it. ScopedTestOs clears the shared state, installs the
 * replacements and puts the previous table back at its end. InformBoxDismisser works beside it
 * from a thread, because a real message box blocks the code that shows it.
 */
#include "test_os.h"

#include <cstring>

namespace qorvtest {
namespace {

using qorv::driverlib::OsApi;
using qorv::driverlib::RealOs;

// Shared by the whole file, because the replaced functions are plain function pointers with no
// object to reach. One ScopedTestOs at a time is therefore the rule: a second would clear the
// first one's records.
TestOsState g_state;

UINT WINAPI FakeGetSystemFirmwareTable(DWORD provider, DWORD table, PVOID buffer, DWORD size)
{
    ++g_state.firmwareCalls;
    g_state.firmwareProvider = provider;
    g_state.firmwareTable = table;
    g_state.firmwareBufferSize = buffer ? size : 0;
    // As with the real function, a buffer that is too small is left alone and the needed size is
    // returned.
    if (buffer && size >= g_state.firmwareSize)
        std::memset(buffer, 0xA5, g_state.firmwareSize);
    return g_state.firmwareSize;
}

FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name)
{
    // The name may be an ordinal, a number below 0x10000 in place of a pointer, which strcmp must
    // not read.
    if (HIWORD(reinterpret_cast<ULONG_PTR>(name)) && std::strcmp(name, "GetSystemFirmwareTable") == 0)
        return g_state.firmwareFunctionPresent
                   ? reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&FakeGetSystemFirmwareTable))
                   : nullptr;
    return RealOs().GetProcAddress(module, name);
}

BOOL WINAPI FakeGetVersionExA(LPOSVERSIONINFOA info)
{
    // The real call fills in the remaining fields; only major and minor are replaced.
    if (!RealOs().GetVersionExA(info))
        return FALSE;
    if (g_state.overrideVersion) {
        info->dwMajorVersion = g_state.major;
        info->dwMinorVersion = g_state.minor;
    }
    return TRUE;
}

HANDLE WINAPI CountingCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE templateFile)
{
    ++g_state.createFileCalls;
    return RealOs().CreateFileA(name, access, share, security, disposition, flags, templateFile);
}

LSTATUS WINAPI CountingRegOpenKeyExA(HKEY parent, LPCSTR subKey, DWORD options, REGSAM access, PHKEY key)
{
    ++g_state.registryOpens;
    return RealOs().RegOpenKeyExA(parent, subKey, options, access, key);
}

int WINAPI RecordingMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // Recorded before the real box is shown, since that call returns only after it is answered.
    ++g_state.messageBoxes;
    g_state.messageText = text ? text : "";
    g_state.messageCaption = caption ? caption : "";
    g_state.messageType = type;
    g_state.messageOwner = owner;
    return RealOs().MessageBoxA(owner, text, caption, type);
}

} // namespace

ScopedTestOs::ScopedTestOs()
{
    g_state = TestOsState{};
    // Starts from the real table, so entries not replaced here keep working.
    OsApi api = RealOs();
    api.GetProcAddress = FakeGetProcAddress;
    api.GetVersionExA = FakeGetVersionExA;
    api.CreateFileA = CountingCreateFileA;
    api.RegOpenKeyExA = CountingRegOpenKeyExA;
    api.MessageBoxA = RecordingMessageBoxA;
    previous_ = qorv::driverlib::ReplaceOsApi(api);
}

ScopedTestOs::~ScopedTestOs() { qorv::driverlib::ReplaceOsApi(previous_); }

TestOsState& ScopedTestOs::state() { return g_state; }

InformBoxDismisser::InformBoxDismisser()
    : thread_([this] {
          // thread_ is the last member of the class, so stop_ and dismissed_ are initialized
          // before this loop can read them.
          while (!stop_) {
              HWND box = FindWindowA(nullptr, "Inform");
              if (!box || !IsWindowVisible(box)) {
                  Sleep(20);
                  continue;
              }
              // One box, however many presses it takes to make it go.
              ++dismissed_;
              while (IsWindow(box) && !stop_) {
                  // Posted, not sent, so this thread never waits on the box's owner. If the window
                  // is still there after about 200 ms, OK is pressed again.
                  PostMessageA(box, WM_COMMAND, IDOK, 0);
                  for (int i = 0; i < 20 && IsWindow(box); ++i)
                      Sleep(10);
              }
          }
      })
{
}

InformBoxDismisser::~InformBoxDismisser()
{
    // Both loops test the flag, so the join ends soon even if a box refuses to close.
    stop_ = true;
    thread_.join();
}

} // namespace qorvtest
