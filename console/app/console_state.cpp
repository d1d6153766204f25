#include "app/console_state.h"

#include <cwchar>

#include "settings/datafolder.h"

ConsoleState& Console() noexcept
{
    static ConsoleState state;
    return state;
}

WMIACCESS::CWmiMethod& Wmi() noexcept
{
    ConsoleState& state = Console();
    // Created on the first call. Code that only wants to know whether a connection exists must
    // test Console().wmi, as calling Wmi() would make one.
    if (!state.wmi) {
        state.wmi = std::make_unique<WMIACCESS::CWmiMethod>();
        state.wmi->SetStatusLine([](const wchar_t* text) { Console().StatusText.Set(text); });
    }
    return *state.wmi;
}

bool InitProgramPaths() noexcept
{
    ConsoleState& state = Console();
    wchar_t path[kTextUnits] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, kTextUnits);
    // A return equal to the buffer size means the path was cut short.
    if (n == 0 || n >= kTextUnits) return false;
    wchar_t* slash = std::wcsrchr(path, L'\\');
    if (!slash) return false;
    // Cuts after the last backslash: C:\A\B.exe becomes C:\A\.
    slash[1] = L'\0';
    constexpr wchar_t kSettings[] = L"Set.ini";
    // The sum leaves out the terminator, so a total equal to kTextUnits is already too long.
    if (std::wcslen(path) + std::wcslen(kSettings) >= kTextUnits) return false;
    std::wcscpy(state.programDir, path);
    std::swprintf(state.settingsPath, kTextUnits, L"%ls%ls", path, kSettings);
    std::wcscpy(state.dataDir, path);

    try {
        const datafolder::Choice choice = datafolder::Choose(path, datafolder::UserFolder, datafolder::CanWriteIn);
        // Choose keeps every folder's paths within kTextUnits.
        SetConsoleText(state.dataDir, choice.folder.c_str());
        std::swprintf(state.settingsPath, kTextUnits, L"%ls%ls", state.dataDir, kSettings);
        state.dataWritable = choice.place != datafolder::Place::Nowhere;
        state.dataNotice = choice.place == datafolder::Place::Nowhere
                               ? datafolder::CannotWriteText(choice.folder, choice.userFolder)
                               : std::wstring();
    } catch (...) {
        // Out of memory at start-up: the program's folder, as before.
    }
    return true;
}

void ReportDataFolder() noexcept
{
    const ConsoleState& state = Console();
    // The notice can be empty although dataWritable is false, if memory ran out while its text was
    // built; no blank box is shown then.
    if (state.dataWritable || state.dataNotice.empty()) return;
    ::MessageBoxW(nullptr, state.dataNotice.c_str(), L"Qorv", MB_OK | MB_ICONWARNING);
}

void LoadSharedImages()
{
    using skin::ImageId;
    ConsoleState& s = Console();
    s.background = skin::LoadPng(ImageId::MainBackground);
    s.closeNormal = skin::LoadPng(ImageId::Close);
    s.closeHover = skin::LoadPng(ImageId::CloseHover);
    s.minimizeNormal = skin::LoadPng(ImageId::Minimize);
    s.minimizeHover = skin::LoadPng(ImageId::MinimizeHover);
    s.rowBar = skin::LoadPng(ImageId::RowBar);
    s.checkUnchecked = skin::LoadPng(ImageId::CheckUnchecked);
    s.checkChecked = skin::LoadPng(ImageId::CheckChecked);
    s.editBackground = skin::LoadPng(ImageId::EditBackground);
    s.checkCheckedHover = skin::LoadPng(ImageId::CheckCheckedHover);
    s.checkUncheckedHover = skin::LoadPng(ImageId::CheckUncheckedHover);
}

// Must run while GDI+ is still up, because its images cannot be deleted after shutdown.
void ReleaseSharedImages() noexcept
{
    ConsoleState& s = Console();
    for (skin::Image* image : {&s.background, &s.closeNormal, &s.closeHover, &s.minimizeNormal, &s.minimizeHover,
                               &s.rowBar, &s.checkUnchecked, &s.checkChecked, &s.editBackground,
                               &s.checkCheckedHover, &s.checkUncheckedHover})
        image->reset();
}

void SetConsoleText(wchar_t (&buffer)[kTextUnits], const wchar_t* text) noexcept
{
    size_t n = 0;
    // Stops one unit early to keep room for the terminator; a null text gives an empty string.
    if (text)
        for (; n + 1 < kTextUnits && text[n]; ++n) buffer[n] = text[n];
    buffer[n] = L'\0';
}
