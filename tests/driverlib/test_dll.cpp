// Qorv.dll itself, loaded as a program outside the system would load it.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Qorv.h"
#include "sim_driver.h"

using namespace qorvtest;

namespace {

// Holds one reference to the DLL and releases it with the object. When that was the last reference
// the DLL unloads, so a later load begins with fresh library state. A failed load leaves a null
// module, which a test must check before it calls ExportNames.
class LoadedLibrary {
public:
    LoadedLibrary() : module_(LoadLibraryA("Qorv.dll")) {}
    ~LoadedLibrary()
    {
        if (module_)
            FreeLibrary(module_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    HMODULE get() const { return module_; }

    template <typename F>
    F Function(const char* name) const
    {
        // The detour through void (*)() avoids the compiler's warning about casting between
        // unrelated function types. A name that is not found stays null, and callers check for
        // that.
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
    }

    // Names in the export directory of the loaded image.
    std::vector<std::string> ExportNames() const
    {
        // The module handle is the address of the mapped image, so the offsets in its headers can
        // be added to it directly, without translating through the section table as for a file on
        // disk.
        const auto base = reinterpret_cast<const BYTE*>(module_);
        const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        const auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
        // An array of offsets, one for each name. Functions exported by ordinal alone have no
        // entry here and would not be listed.
        const auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
        std::vector<std::string> result;
        for (DWORD i = 0; i < exports->NumberOfNames; ++i)
            result.emplace_back(reinterpret_cast<const char*>(base + names[i]));
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    HMODULE module_;
};

TEST(QorvDll, ExportsExactlyTheLibraryFunctions)
{
    LoadedLibrary dll;
    ASSERT_NE(nullptr, dll.get()) << "error " << GetLastError();
    std::vector<std::string> expected = {
        "QORV_Open",      "QORV_Close",      "HWM_GetItemNodes",     "HWM_GetItemDesc",        "HWM_GetData",
        "HWM_FanControl", "HWM_DbgGetReg",   "HWM_DbgSetReg",        "DIO_GetConfig",          "DIO_GetInput",
        "DIO_SetOutput",  "DIO_GetOutput",   "WDT_SetTimeout",       "WDT_Start",              "WDT_Restart",
        "WDT_GetTimeoutOption", "DIO_GetCDInput", "DIO_SetCDOutput", "DIO_GetCDConfig", "DIO_SetSpecificSetting",
        "DIO_SetCDOutputEx",
    };
    // Both lists are sorted, so only their contents count. Comparing the whole lists catches an
    // extra or decorated name as well as a missing one.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, dll.ExportNames());
}

TEST(QorvDll, CountsAreTheDefaultsBeforeAnyOpen)
{
    LoadedLibrary dll;
    ASSERT_NE(nullptr, dll.get());
    // decltype takes the signature from the header without linking to the function, so the call
    // goes to the loaded DLL.
    const auto getItemNodes = dll.Function<decltype(&HWM_GetItemNodes)>("HWM_GetItemNodes");
    ASSERT_NE(nullptr, getItemNodes);
    SHORT counts[3] = {};
    // Relies on the three HWM_ITEM_ kinds being 0, 1 and 2, as they also index counts.
    for (WORD kind = 0; kind < 3; ++kind)
        EXPECT_TRUE(getItemNodes(nullptr, kind, &counts[kind]));
    EXPECT_EQ(5, counts[HWM_ITEM_FAN]);
    EXPECT_EQ(10, counts[HWM_ITEM_VOLTAGE]);
    EXPECT_EQ(3, counts[HWM_ITEM_TEMPERATURE]);
}

// Wine answers no firmware-table query, so the unchanged library refuses to
// open even with the driver running and the configuration in place.
TEST(QorvDll, OpenFailsWithoutTheFirmwareTable)
{
    using GetTable = UINT(WINAPI*)(DWORD, DWORD, PVOID, DWORD);
    const auto getTable = reinterpret_cast<GetTable>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemFirmwareTable")));
    ASSERT_NE(nullptr, getTable);
    // A size query that answers 0 is the condition this test rests on; where the table exists, the
    // test fails here and not at the open.
    ASSERT_EQ(0u, getTable(0x4649524D, 0xE0000, nullptr, 0)) << "this machine has the firmware table";

    // A missing key also ends in ERROR_CANTOPEN, so the key, the service and the device are
    // confirmed first. That leaves the firmware table as the reason for the refusal.
    ConfigKey key;
    ASSERT_TRUE(key.IsOpen());
    ASSERT_EQ(0u, InstallDriverService());
    ASSERT_EQ(0u, StartDriverService());
    ASSERT_TRUE(DeviceExists());

    LoadedLibrary dll;
    ASSERT_NE(nullptr, dll.get());
    const auto open = dll.Function<decltype(&QORV_Open)>("QORV_Open");
    ASSERT_NE(nullptr, open);
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, open());
    EXPECT_EQ(static_cast<DWORD>(ERROR_CANTOPEN), GetLastError());
}

} // namespace
