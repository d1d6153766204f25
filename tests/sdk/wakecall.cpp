// Calls QorvSDK.dll's Remote_PowerOn as a program would: the library loaded at
// run time, the MAC text in a 24-byte buffer without a terminator.
//   wakecall 001A2B3C4D5E

#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2 || std::strlen(argv[1]) != 12) {
        std::fprintf(stderr, "usage: wakecall MAC (12 hexadecimal digits)\n");
        return 2;
    }
    wchar_t mac[12];
    for (int i = 0; i < 12; ++i) mac[i] = static_cast<unsigned char>(argv[1][i]);

    const HMODULE sdk = ::LoadLibraryW(L"QorvSDK.dll");
    if (!sdk) {
        std::fprintf(stderr, "QorvSDK.dll not loaded (error %lu)\n", ::GetLastError());
        return 3;
    }
    using PowerOn = int(__cdecl*)(const wchar_t*);
    const auto powerOn = reinterpret_cast<PowerOn>(reinterpret_cast<void*>(::GetProcAddress(sdk, "Remote_PowerOn")));
    if (!powerOn) {
        std::fprintf(stderr, "Remote_PowerOn is not exported\n");
        return 3;
    }
    const int result = powerOn(mac);
    std::printf("Remote_PowerOn returned %d\n", result);
    ::FreeLibrary(sdk);
    return result == 0 ? 0 : 1;
}
