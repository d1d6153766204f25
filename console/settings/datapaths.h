#pragma once
// Where the console keeps its files: the program's folder, the data folder
// for Set.ini and the logs, and the settings file's path. Filled once at
// start-up, before any thread reads them.

#include <string>

#include "state/sharedtext.h"

namespace settings {

struct DataPaths {
    wchar_t programDir[kTextUnits] = {};   // ends with a backslash
    // Where Set.ini and the logs live: programDir, or the operator's own
    // folder when the program's cannot be written (settings/datafolder.h).
    wchar_t dataDir[kTextUnits] = {};      // ends with a backslash
    wchar_t settingsPath[kTextUnits] = {}; // dataDir + "Set.ini"
    bool dataWritable = true;              // false: neither folder can be written
    std::wstring dataNotice;               // what the operator is told then
};

// The one set of the process.
DataPaths& Paths() noexcept;

// Fills programDir from the program file's path, chooses dataDir and fills
// settingsPath and dataWritable. False when the path does not fit.
bool InitProgramPaths() noexcept;
// Tells the operator, in a message box, when Set.ini and the logs cannot be
// written anywhere (after InitProgramPaths).
void ReportDataFolder() noexcept;

} // namespace settings
