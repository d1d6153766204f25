#include "pages/wakedialog.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "state/sharedstate.h"

namespace {

using GetIpNetTableFn = DWORD(WINAPI*)(PMIB_IPNETTABLE table, PULONG size, BOOL order);

// The first request's buffer: the table's header and one row.
constexpr ULONG kFirstBufferBytes = 28;

std::wstring ModulePath()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // GetModuleFileNameW returns the full buffer size when it had to cut the path and 0 when it
    // failed; both give an empty path.
    return std::wstring(path, n < MAX_PATH ? n : 0);
}

// The host text as an IPv4 address in network byte order; INADDR_NONE when
// it is none (nor does "255.255.255.255" name a machine to wake).
DWORD HostAddress(const std::wstring& host)
{
    std::string narrow;
    for (wchar_t c : host) {
        // Checked before the cast, which keeps only the low byte: U+0131 would otherwise turn into
        // 0x31, the digit 1. An embedded null would end the text early for inet_addr.
        if (c == 0 || c > 0x7F) return INADDR_NONE;
        narrow += static_cast<char>(c);
    }
    return narrow.empty() ? INADDR_NONE : ::inet_addr(narrow.c_str());
}

} // namespace

// Winsock must already be started by the caller. The socket closes itself on every return path.
bool SendMagicPacket(const QORVSDK::MagicPacket& packet) noexcept
{
    qorv::unique_socket s(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!s) return false;
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(QORVSDK::kWakePort);
    if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) return false;
    const BOOL on = TRUE;
    // Winsock refuses to send to the broadcast address unless the socket has this option.
    if (::setsockopt(s.get(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on)) != 0)
        return false;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    to.sin_port = htons(QORVSDK::kWakePort);
    const int sent = ::sendto(s.get(), reinterpret_cast<const char*>(packet.data()), static_cast<int>(packet.size()),
                              0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    return sent == static_cast<int>(packet.size());
}

CPowerOn::CPowerOn() : CPowerOn(state::Shared().storedHost.Get()) {}

CPowerOn::CPowerOn(std::wstring host)
    : ui::CDialog(kTemplate), host_(std::move(host)), appName_(wol::ApplicationName(ModulePath()))
{
    background_.reset(::CreateSolidBrush(kBackground));
}

CPowerOn::~CPowerOn() noexcept
{
    // Done here and not left to the base class: during this destructor virtual calls still reach
    // CPowerOn's overrides, and background_ still exists.
    DestroyWindow();
}

// Relies on the fields' resource ids running on without gaps from kFirstFieldId. Null while there
// is no window or when the index is out of range.
HWND CPowerOn::Field(size_t index) const noexcept
{
    HWND hwnd = GetHwnd();
    return hwnd && index < wol::kFields ? ::GetDlgItem(hwnd, static_cast<int>(kFirstFieldId + index)) : nullptr;
}

BOOL CPowerOn::OnInitDialog()
{
    // The console starts the sockets at start-up; a session of our own keeps
    // the lookup and the send working even when that start failed.
    WSADATA data;
    socketsStarted_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    for (size_t k = 0; k < wol::kFields; ++k) ::SendMessageW(Field(k), EM_LIMITTEXT, wol::kFieldChars, 0);
    ApplyShape();

    macText_ = LookupMac(host_);
    FillFields(wol::FieldsFromMacText(macText_));
    // The focus goes to the first control in tab order, "Power On".
    return TRUE;
}

void CPowerOn::OnDestroy()
{
    if (HWND hwnd = GetHwnd()) ::KillTimer(hwnd, kCloseTimer);
    closeTimer_ = false;
    // Each successful WSAStartup needs exactly one WSACleanup; clearing the flag keeps a repeated
    // call from releasing a session held elsewhere in the process.
    if (socketsStarted_) ::WSACleanup();
    socketsStarted_ = false;
}

INT_PTR CPowerOn::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    // A dialog procedure returns the colour brush directly as its return value, not through
    // result. background_ keeps the brush alive for as long as the dialog object.
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetBkColor(dc, kBackground);
        return reinterpret_cast<INT_PTR>(background_.get());
    }
    case WM_NCHITTEST:
        // The dialog has no caption bar; its whole surface moves it.
        result = HTCAPTION;
        return TRUE;
    case WM_SIZE:
        ApplyShape();
        return FALSE;
    default:
        return ui::CDialog::OnMessage(message, wParam, lParam, result);
    }
}

void CPowerOn::ApplyShape()
{
    HWND hwnd = GetHwnd();
    if (!hwnd) return;
    RECT r;
    ::GetWindowRect(hwnd, &r);
    // The region leaves out its right and bottom edges, hence the extra 1: a window of 300 by 200
    // asks for 301 by 201.
    HRGN shape = ::CreateRoundRectRgn(0, 0, r.right - r.left + 1, r.bottom - r.top + 1, kCornerEllipse, kCornerEllipse);
    // The window owns the region once it is set.
    if (shape && !::SetWindowRgn(hwnd, shape, TRUE)) ::DeleteObject(shape);
}

bool CPowerOn::OnCommand(UINT id, UINT code, HWND control)
{
    if (id == kPowerOnId && code == BN_CLICKED) {
        PowerOn();
        return true;
    }
    if (id >= kFirstFieldId && id < kFirstFieldId + wol::kFields) {
        if (code == EN_CHANGE) OnFieldChanged(id - kFirstFieldId);
        return true;
    }
    return ui::CDialog::OnCommand(id, code, control);
}

void CPowerOn::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CPowerOn::OnTimer(UINT_PTR id)
{
    if (id != kCloseTimer) return;
    // A window timer keeps firing until it is killed, so it is stopped before the dialog ends.
    if (HWND hwnd = GetHwnd()) ::KillTimer(hwnd, kCloseTimer);
    closeTimer_ = false;
    EndDialog(IDOK);
}

void CPowerOn::FillFields(const wol::FieldTexts& texts)
{
    // SetWindowTextW makes a single-line edit control report EN_CHANGE just as typing does; the
    // flag keeps OnFieldChanged from passing the focus along meanwhile.
    filling_ = true;
    for (size_t k = 0; k < wol::kFields; ++k) ::SetWindowTextW(Field(k), texts[k].c_str());
    filling_ = false;
    TakeOverFields();
}

void CPowerOn::TakeOverFields()
{
    for (size_t k = 0; k < wol::kFields; ++k) {
        wchar_t text[wol::kFieldChars + 1] = {};
        ::GetWindowTextW(Field(k), text, static_cast<int>(wol::kFieldChars + 1));
        fields_[k] = text;
    }
}

// A change that leaves the field with kFieldChars characters moves the focus to the next tab stop,
// so the address can be typed straight through.
void CPowerOn::OnFieldChanged(size_t index)
{
    TakeOverFields();
    // Filling the fields when the dialog opens moves no focus.
    if (filling_ || fields_[index].size() != wol::kFieldChars) return;
    HWND hwnd = GetHwnd();
    HWND next = ::GetNextDlgTabItem(hwnd, Field(index), FALSE);
    if (!next) return;
    ::SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
    // Only controls that report a selection, as edit fields do, get their text selected, so that
    // typing replaces it; a button is left alone.
    if (::SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageW(next, EM_SETSEL, 0, -1);
}

void CPowerOn::PowerOn()
{
    TakeOverFields();
    if (!wol::AllFieldsFilled(fields_)) {
        ShowMessage(wol::kFillAllFields);
        return;
    }
    if (SendMagicPacket(QORVSDK::BuildMagicPacket(wol::ParseFields(fields_)))) ++packetsSent_;
    // SetTimer with an id already in use on this window replaces that timer, which is how a second
    // press restarts the wait.
    if (HWND hwnd = GetHwnd()) closeTimer_ = ::SetTimer(hwnd, kCloseTimer, kCloseAfterMs, nullptr) != 0;
}

void CPowerOn::ShowMessage(const wchar_t* text)
{
    ::MessageBoxW(GetHwnd(), text, appName_.c_str(), MB_OK);
}

std::wstring CPowerOn::LookupMac(const std::wstring& host)
{
    if (host == wol::kLocalHost) {
        // The local machine is not in its own neighbour table.
        ShowMessage(wol::kLocalHostText);
        return {};
    }
    // The library stays loaded until this function returns, which keeps getTable valid for both
    // requests.
    qorv::unique_hmodule library(::LoadLibraryW(L"iphlpapi.dll"));
    const auto getTable = library ? reinterpret_cast<GetIpNetTableFn>(reinterpret_cast<void*>(
                                        ::GetProcAddress(library.get(), "GetIpNetTable")))
                                  : nullptr;
    if (!getTable) {
        ShowMessage(wol::kUnableToLink);
        return {};
    }

    std::vector<BYTE> buffer(kFirstBufferBytes);
    // A size of 0 makes the first request a question: it answers kTableTooSmall and writes the
    // bytes needed into size. Three rows, for example, take at least 4 + 3 * 24 = 76 bytes.
    ULONG size = 0;
    DWORD result = getTable(reinterpret_cast<PMIB_IPNETTABLE>(buffer.data()), &size, FALSE);
    if (result == wol::kTableTooSmall) {
        buffer.assign(std::max<ULONG>(size, kFirstBufferBytes), 0);
    } else if (result != NO_ERROR && result != wol::kTableEmpty) {
        // (A table that fitted, or an empty one, is no failure to report.)
        if (const wchar_t* text = wol::TableFailureText(result)) {
            ShowMessage(text);
        } else {
            wchar_t* system = nullptr;
            const DWORD n = ::FormatMessageW(
                FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                ::GetLastError(), 0, reinterpret_cast<wchar_t*>(&system), 0, nullptr);
            if (n == 0 || !system) return {};
            ShowMessage(system);
            ::LocalFree(system);
        }
    }

    // Never more than the buffer holds, whatever the first answer said.
    size = static_cast<ULONG>(buffer.size());
    result = getTable(reinterpret_cast<PMIB_IPNETTABLE>(buffer.data()), &size, FALSE);
    if (result == NO_ERROR) {
        const DWORD address = HostAddress(host);
        if (address == INADDR_NONE) return {};
        // The smaller of the two sizes keeps the search inside the buffer, whatever size the
        // second request wrote back.
        return wol::FindMacText(buffer.data(), std::min<size_t>(size, buffer.size()), address);
    }
    if (const wchar_t* text = wol::TableFailureText(result)) ShowMessage(text);
    return {};
}
