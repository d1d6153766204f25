// The simulated board as a COM in-process server: registered as the WMI
// locator's server in a Wine prefix, it lets an unchanged program find a
// board. The board is read from the file named by BOARDSIM_SCRIPT, else
// from boardsim.txt beside this DLL, else the built-in board.

#include <windows.h>
#include <wbemidl.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "board_model.h"
#include "wbem_sim.h"

namespace {

HMODULE g_module = nullptr;
std::atomic<long> g_locks{0};

const char kDefaultBoard[] =
#include "default_board.inc"
    ;

std::wstring Widen(const std::string& text)
{
    if (text.empty()) return L"";
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string ReadFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return {};
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::shared_ptr<boardsim::BoardModel> Board()
{
    static std::once_flag once;
    static std::shared_ptr<boardsim::BoardModel> board;
    std::call_once(once, [] {
        board = std::make_shared<boardsim::BoardModel>();
        wchar_t path[MAX_PATH] = {};
        std::string script;
        if (::GetEnvironmentVariableW(L"BOARDSIM_SCRIPT", path, MAX_PATH) > 0) {
            script = ReadFile(path);
        } else if (::GetModuleFileNameW(g_module, path, MAX_PATH) > 0) {
            std::wstring beside = path;
            beside = beside.substr(0, beside.find_last_of(L"\\/") + 1) + L"boardsim.txt";
            script = ReadFile(beside);
        }
        if (script.empty()) script = kDefaultBoard;
        std::wstring error;
        if (!board->Script(Widen(script), &error)) {
            ::OutputDebugStringW((L"boardsim: " + error + L"\n").c_str());
        }
    });
    return board;
}

class LocatorFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IWbemLocator* locator = nullptr;
        HRESULT hr = boardsim::CreateLocator(Board(), &locator);
        if (FAILED(hr)) return hr;
        hr = locator->QueryInterface(riid, out);
        locator->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }
};

LocatorFactory g_factory;

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_WbemLocator) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, out);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // The board keeps its state for the life of the process.
    return S_FALSE;
}

// Runs one line of the board script; 0 on success, -1 for a line it cannot read.
int BoardSim_Command(const char* line)
{
    if (!line) return -1;
    return Board()->Command(Widen(line)) ? 0 : -1;
}

// Copies an observation (see BoardModel::Read) as UTF-8; returns its length
// in bytes, or -1 when the buffer is too small.
int BoardSim_Read(const char* key, char* out, int size)
{
    if (!key || !out || size <= 0) return -1;
    const std::wstring value = Board()->Read(Widen(key));
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes > size) return -1;
    ::WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, out, size, nullptr, nullptr);
    return bytes - 1;
}

} // extern "C"
