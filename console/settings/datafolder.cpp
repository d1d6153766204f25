/*
 * Settles the folder for Set.ini and the logs by trying to create a file in each candidate in
 * turn. The choice takes the user folder lookup and the write test as functions, so it touches no
 * disk itself. A folder passes from step to step with its trailing backslash, because file names
 * are appended to it directly.
 */
#include "settings/datafolder.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include <qorv/unique_handle.h>

#include "state/sharedtext.h"

namespace datafolder {

namespace {

constexpr wchar_t kUserFolderName[] = L"VellQorv";

bool Fits(const std::wstring& folder) noexcept
{
    // Empty is how UserFolder reports failure. The strict comparison keeps one unit over for a
    // terminating zero.
    return !folder.empty() && folder.size() + kLongestFileName < kTextUnits;
}

struct TaskMemFree {
    void operator()(wchar_t* p) const noexcept { ::CoTaskMemFree(p); }
};

} // namespace

Choice Choose(const std::wstring& programDir, const std::function<std::wstring()>& userFolder,
              const std::function<bool(const std::wstring&)>& canWrite)
{
    if (canWrite(programDir)) return {programDir, Place::ProgramFolder};
    // Asked for only after the program's folder has failed, since UserFolder creates the directory
    // as a side effect.
    const std::wstring user = userFolder();
    if (Fits(user) && canWrite(user)) return {user, Place::UserFolder, user};
    return {programDir, Place::Nowhere, user};
}

bool CanWriteIn(const std::wstring& folder)
{
    if (folder.empty() || folder.back() != L'\\') return false;

    // The probe is named after the process, so two consoles starting at once
    // do not take each other's; it is deleted when its handle closes.
    const std::wstring probe = folder + L"~VellQorv-" + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
    // CREATE_ALWAYS replaces a leftover probe of the same name instead of failing on it.
    qorv::unique_file file(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                         nullptr));
    return file.valid();
}

std::wstring UserFolder()
{
    wchar_t* raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw);
    // Takes ownership before the result is checked, because the buffer must be freed even when the
    // call fails.
    const std::unique_ptr<wchar_t, TaskMemFree> base(raw);
    if (FAILED(hr) || !base || !*base) return {};
    std::wstring folder(base.get());
    if (folder.back() != L'\\') folder += L'\\';
    folder += kUserFolderName;
    // A directory left by an earlier run counts as success.
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return {};
    return folder + L'\\';
}

std::wstring CannotWriteText(const std::wstring& programDir, const std::wstring& userDir)
{
    std::wstring text = L"Set.ini and the log files cannot be written: the console may not write in " + programDir;
    if (!userDir.empty()) text += L" nor in " + userDir;
    text += L". \"Save\" keeps no settings and no log is written until an administrator gives you write access "
            L"to one of these folders.";
    return text;
}

} // namespace datafolder
