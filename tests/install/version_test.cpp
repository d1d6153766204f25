// Every program and DLL the product ships carries a version resource: the
// product name, the build's one version, its own file name and a
// description, and a fixed part that agrees with the texts.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// One row of the table. The file name serves twice: to find the file on disk and as the
// OriginalFilename its resource must carry.
struct Shipped {
    const wchar_t* file;
    const wchar_t* description;
    DWORD type; // VFT_APP or VFT_DLL
};

// Beside this test program in the build tree's bin folder.
const Shipped kShipped[] = {
    {L"VellQorv.exe", L"Qorv console", VFT_APP},
    {L"QorvSDK.dll", L"Qorv SDK library", VFT_DLL},
    {L"Qorv.dll", L"Qorv driver-access library", VFT_DLL},
    {L"listsensors.exe", L"Qorv SDK sample: lists the board's sensors", VFT_APP},
    {L"listsensors_msvclib.exe", L"Qorv SDK sample: lists the board's sensors", VFT_APP},
    {L"QorvSample.exe", L"Qorv driver-access library sample", VFT_APP},
    {L"qorvctl.exe", L"Qorv command-line tool and Prometheus exporter", VFT_APP},
};

// Keeps the trailing backslash, so a file name can be appended directly. A path without a
// backslash gives an empty folder, because npos + 1 wraps to 0.
std::wstring BinFolder()
{
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe);
    return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

std::wstring Text(const std::vector<BYTE>& block, const wchar_t* name)
{
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT units = 0;
    if (!::VerQueryValueW(block.data(), key.c_str(), &value, &units) || !value) return L"<none>";
    // The value points into the block, so it is copied into the returned string and doesn't depend
    // on the block's lifetime.
    return static_cast<const wchar_t*>(value);
}

TEST(VersionResource, EveryShippedFileCarriesTheProductAndTheBuildsVersion)
{
    const std::wstring version = QORV_VERSION_TEXT;
    for (const Shipped& s : kShipped) {
        const std::wstring path = BinFolder() + s.file;
        // Narrows character by character, which suits a trace message but would garble a folder
        // name outside ASCII.
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
        // A failed ASSERT ends the whole test, so the files after this one in the table go
        // unchecked. The EXPECT lines below let the loop go on.
        ASSERT_GT(size, 0u) << "no version resource";
        std::vector<BYTE> block(size);
        ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

        EXPECT_EQ(L"Qorv", Text(block, L"ProductName"));
        EXPECT_EQ(version, Text(block, L"ProductVersion"));
        EXPECT_EQ(version, Text(block, L"FileVersion"));
        EXPECT_EQ(s.description, Text(block, L"FileDescription"));
        EXPECT_EQ(s.file, Text(block, L"OriginalFilename"));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT bytes = 0;
        // The root block "\\" yields the fixed part. The pointer leads into block and is valid
        // only while that vector lives.
        ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &bytes));
        ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), bytes);
        EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
        EXPECT_EQ(s.type, fixed->dwFileType);
        // MAKELONG takes the low word first, so version 2.3 gives 0x00020003.
        EXPECT_EQ(MAKELONG(QORV_VERSION_MINOR, QORV_VERSION_MAJOR), fixed->dwFileVersionMS);
        // The patch number is in the high word and the low word is 0: patch 4 gives 0x00040000.
        EXPECT_EQ(MAKELONG(0, QORV_VERSION_PATCH), fixed->dwFileVersionLS);
        EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
        EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    }
}

} // namespace
