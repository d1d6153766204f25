#include "settings/datapaths.h"

#include <windows.h>

#include <cwchar>

#include "settings/datafolder.h"

namespace settings {

DataPaths& Paths() noexcept
{
    static DataPaths paths;
    return paths;
}

bool InitProgramPaths() noexcept
{
    DataPaths& paths = Paths();
    wchar_t path[kTextUnits] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, kTextUnits);
    if (n == 0 || n >= kTextUnits) return false;
    wchar_t* slash = std::wcsrchr(path, L'\\');
    if (!slash) return false;
    slash[1] = L'\0';
    constexpr wchar_t kSettings[] = L"Set.ini";
    if (std::wcslen(path) + std::wcslen(kSettings) >= kTextUnits) return false;
    std::wcscpy(paths.programDir, path);
    std::swprintf(paths.settingsPath, kTextUnits, L"%ls%ls", path, kSettings);
    std::wcscpy(paths.dataDir, path);

    try {
        const datafolder::Choice choice = datafolder::Choose(path, datafolder::UserFolder, datafolder::CanWriteIn);
        // Choose keeps every folder's paths within kTextUnits.
        SetConsoleText(paths.dataDir, choice.folder.c_str());
        std::swprintf(paths.settingsPath, kTextUnits, L"%ls%ls", paths.dataDir, kSettings);
        paths.dataWritable = choice.place != datafolder::Place::Nowhere;
        paths.dataNotice = choice.place == datafolder::Place::Nowhere
                               ? datafolder::CannotWriteText(choice.folder, choice.userFolder)
                               : std::wstring();
    } catch (...) {
        // Out of memory at start-up: the program's folder, as before.
    }
    return true;
}

void ReportDataFolder() noexcept
{
    const DataPaths& paths = Paths();
    if (paths.dataWritable || paths.dataNotice.empty()) return;
    ::MessageBoxW(nullptr, paths.dataNotice.c_str(), L"Qorv", MB_OK | MB_ICONWARNING);
}

} // namespace settings
