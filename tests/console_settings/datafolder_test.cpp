// Where Set.ini and the logs go: beside the program when it may write
// there, else the operator's own folder, else the program's folder with a
// notice for the operator.

#include "settings/datafolder.h"

#include <windows.h>

#include <set>
#include <string>

#include "settings/datapaths.h"
#include "settings_folder.h"

namespace {

using datafolder::Place;

// Neither folder has to exist: the rule test only compares these strings. Both end in a backslash,
// so a file name can be appended directly.
const std::wstring kProgram = L"C:\\Program Files\\Qorv\\bin\\";
const std::wstring kUser = L"C:\\users\\op\\AppData\\Local\\VellQorv\\";

TEST(DataFolderRule, ProgramFolderFirstThenTheUsersThenNowhere)
{
    // The longest log path must stay within 259 characters.
    const std::wstring longest = L"C:\\" + std::wstring(kTextUnits - datafolder::kLongestFileName - 5, L'u') + L"\\";
    // One character longer than the path above: with the longest file name added it comes to
    // kTextUnits, where the other comes to kTextUnits - 1. The two rows that use them test both
    // sides of the limit.
    const std::wstring tooLong = L"C:\\" + std::wstring(kTextUnits - datafolder::kLongestFileName - 4, L'u') + L"\\";
    ASSERT_EQ(kTextUnits - 1, longest.size() + datafolder::kLongestFileName);
    const struct {
        const char* name;
        // The folders for which the fake probe answers yes; one that is not listed counts as
        // refused.
        std::set<std::wstring> writable;
        std::wstring user;
        std::wstring folder;
        Place place;
        bool userAsked;
    } cases[] = {
        {"a writable program folder keeps everything beside the program", {kProgram, kUser}, kUser, kProgram,
         Place::ProgramFolder, false},
        {"a protected program folder sends it to the user's folder", {kUser}, kUser, kUser, Place::UserFolder, true},
        {"neither writable: the program folder, and a notice", {}, kUser, kProgram, Place::Nowhere, true},
        {"no user folder from the platform", {}, L"", kProgram, Place::Nowhere, true},
        {"a user folder as long as the log paths allow", {longest}, longest, longest, Place::UserFolder, true},
        {"a user folder too long for the log paths is not used", {tooLong}, tooLong, kProgram, Place::Nowhere,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool userAsked = false;
        std::set<std::wstring> probed;
        // The two callbacks replace the user folder lookup and the write probe, so each row
        // decides their answers and records what was asked. In the "neither writable" row the
        // probe refuses kProgram, the lookup gives kUser, the probe refuses that too, and the
        // result is kProgram with Place::Nowhere.
        const datafolder::Choice choice = datafolder::Choose(
            kProgram,
            [&] {
                userAsked = true;
                return c.user;
            },
            [&](const std::wstring& folder) {
                // Recorded before the answer, so refused folders count as probed too.
                probed.insert(folder);
                return c.writable.count(folder) > 0;
            });
        EXPECT_EQ(c.folder, choice.folder);
        EXPECT_EQ(c.place, choice.place);
        EXPECT_EQ(c.userAsked, userAsked) << "the user's folder is made only when it is needed";
        EXPECT_EQ(0u, probed.count(L"")) << "an unknown folder is never probed";
        EXPECT_EQ(0u, probed.count(tooLong)) << "a folder too long is never probed";
        // With Nowhere, folder holds the program's folder, so the user's folder that failed is
        // reported separately. It is the looked-up text even when that was too long, and empty
        // when there was none.
        if (c.place == Place::Nowhere) {
            EXPECT_EQ(c.user, choice.userFolder);
        }
    }
}

TEST(DataFolderRule, TheNoticeNamesBothFolders)
{
    const std::wstring both = datafolder::CannotWriteText(kProgram, kUser);
    EXPECT_NE(std::wstring::npos, both.find(L"Set.ini"));
    EXPECT_NE(std::wstring::npos, both.find(kProgram));
    EXPECT_NE(std::wstring::npos, both.find(kUser));
    // An empty user folder is what the rule reports when the platform gives none.
    const std::wstring programOnly = datafolder::CannotWriteText(kProgram, L"");
    EXPECT_NE(std::wstring::npos, programOnly.find(kProgram));
    EXPECT_EQ(std::wstring::npos, programOnly.find(L" nor in ")) << "no empty folder named";
}

// The probe against real folders of the test's own.
class DataFolderProbe : public SettingsFolderTest {
protected:
    std::wstring Folder() const
    {
        const std::wstring ini = path();
        return ini.substr(0, ini.size() - std::wstring(L"Set.ini").size());
    }
    std::set<std::wstring> Files() const
    {
        const std::vector<std::wstring> names = testfolder::Files(Folder());
        return {names.begin(), names.end()};
    }
    void WriteSettings(const char* text) const
    {
        qorv::unique_file file(::CreateFileW(path(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file.valid());
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file.get(), text, static_cast<DWORD>(strlen(text)), &written, nullptr));
    }
};

TEST_F(DataFolderProbe, AWritableFolderPassesAndKeepsNothingOfTheProbe)
{
    EXPECT_TRUE(datafolder::CanWriteIn(Folder()));
    EXPECT_TRUE(Files().empty());

    // An operator's Set.ini there is left as it is.
    WriteSettings("[SETUP]\r\nValue=1\r\n");
    EXPECT_TRUE(datafolder::CanWriteIn(Folder()));
    // Comparing the whole set shows both that Set.ini is still there and that no probe file stayed
    // behind.
    EXPECT_EQ((std::set<std::wstring>{L"Set.ini"}), Files());
    EXPECT_EQ((std::vector<std::string>{"[SETUP]", "Value=1"}), Lines());
}

TEST_F(DataFolderProbe, FoldersThatCannotTakeAFileFail)
{
    // Without the trailing backslash a joined name would land beside the folder: "C:\t" and "x"
    // give "C:\tx". Such text has to be refused even though the folder itself is writable.
    const struct { const char* name; std::wstring folder; } cases[] = {
        {"missing", Folder() + L"missing\\"},
        {"a file, not a folder", path() + std::wstring(L"\\")},
        {"no trailing backslash", Folder().substr(0, Folder().size() - 1)},
        {"empty", L""},
    };
    // Set.ini must exist before the loop, or the "a file, not a folder" row would be just another
    // missing path.
    WriteSettings("[SETUP]\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(datafolder::CanWriteIn(c.folder));
    }
    EXPECT_EQ((std::set<std::wstring>{L"Set.ini"}), Files());
}

// Works on the real profile of the account running the tests, and the folder stays there
// afterwards.
TEST(DataFolderUser, TheUsersFolderIsMadeUnderLocalAppData)
{
    wchar_t local[MAX_PATH] = {};
    ASSERT_GT(::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
    const std::wstring folder = datafolder::UserFolder();
    EXPECT_EQ(std::wstring(local) + L"\\VellQorv\\", folder);
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    // Must come before the directory check: INVALID_FILE_ATTRIBUTES has all bits set, so a missing
    // folder would pass as a directory.
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The console's start-up: a program in a writable folder keeps Set.ini and
// the logs beside itself.
TEST(DataFolderStartUp, AProgramInAWritableFolderKeepsItsDataBesideIt)
{
    settings::DataPaths& console = settings::Paths();
    const std::wstring program = console.programDir, data = console.dataDir, settings = console.settingsPath;
    ASSERT_TRUE(settings::InitProgramPaths());
    const std::wstring gotProgram = console.programDir, gotData = console.dataDir, gotSettings = console.settingsPath;
    const bool writable = console.dataWritable;
    SetConsoleText(console.programDir, program.c_str());
    SetConsoleText(console.dataDir, data.c_str());
    SetConsoleText(console.settingsPath, settings.c_str());

    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe);
    dir.resize(dir.find_last_of(L'\\') + 1);
    EXPECT_EQ(dir, gotProgram);
    EXPECT_EQ(dir, gotData);
    EXPECT_EQ(dir + L"Set.ini", gotSettings);
    EXPECT_TRUE(writable);
}

} // namespace
