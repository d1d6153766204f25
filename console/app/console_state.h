#pragma once
// Values the whole console shares: the status line, the alarm word, the
// recording flag, the latest-event texts, the closing flag, the program's
// folder and settings path, the shared images and the one WMI connection.
//
// Workers write the words without locks and the window thread reads them;
// each word is read and written whole. The texts that workers write are
// SharedText, copied in and out under a lock.

#include <windows.h>
#include <objidl.h> // before gdiplus.h, which needs it
#include <gdiplus.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "skin/images.h"
#include "state/sharedtext.h"
#include "wmiaccess/wmimethod.h"

struct ConsoleState {
    wchar_t programDir[kTextUnits] = {};   // ends with a backslash
    // Where Set.ini and the logs live: programDir, or the operator's own
    // folder when the program's cannot be written (settings/datafolder.h).
    wchar_t dataDir[kTextUnits] = {};      // ends with a backslash
    wchar_t settingsPath[kTextUnits] = {}; // dataDir + "Set.ini"
    bool dataWritable = true;              // false: neither folder can be written
    std::wstring dataNotice;               // what the operator is told then

    SharedText StatusText;
    std::atomic<uint32_t> AlarmState{0};   // bit 0 temperature page, bit 1 fan page
    std::atomic<uint32_t> RecordHwmInfo{0};
    SharedText TempAlarmText;
    SharedText FanAlarmText;
    SharedText WdtStartText;

    std::atomic<int32_t> closing{0};        // set by the close buttons
    wchar_t storedHost[kTextUnits] = {};    // address of the last remote login

    // The one connection to the firmware; lives from start-up to exit.
    std::unique_ptr<WMIACCESS::CWmiMethod> wmi;

    // Shared images, loaded at start-up.
    skin::Image background;       // 129
    skin::Image closeNormal;      // 135
    skin::Image closeHover;       // 136
    skin::Image minimizeNormal;   // 137
    skin::Image minimizeHover;    // 138
    skin::Image rowBar;           // 160
    skin::Image checkUnchecked;   // 162
    skin::Image checkChecked;     // 163
    skin::Image editBackground;   // 165
    skin::Image checkCheckedHover;   // 190
    skin::Image checkUncheckedHover; // 191
};

ConsoleState& Console() noexcept;
WMIACCESS::CWmiMethod& Wmi() noexcept;

// Fills programDir from the program file's path, chooses dataDir and fills
// settingsPath and dataWritable. False when the path does not fit.
bool InitProgramPaths() noexcept;
// Tells the operator, in a message box, when Set.ini and the logs cannot be
// written anywhere (after InitProgramPaths).
void ReportDataFolder() noexcept;
// Loads the 11 shared images (GDI+ must be running); releases them.
void LoadSharedImages();
void ReleaseSharedImages() noexcept;

// Copies `text` into a console text buffer, cut to fit.
void SetConsoleText(wchar_t (&buffer)[kTextUnits], const wchar_t* text) noexcept;
