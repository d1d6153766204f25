#pragma once
// The folder where the console keeps Set.ini and its log files.
//
// A console run from a folder of its own (an unpacked archive, the build
// tree) keeps them beside the program, as it always has. An installed
// console in Program Files usually may not write there when an operator
// without administrator rights runs it; it then keeps them in the operator's
// own folder, %LOCALAPPDATA%\VellQorv\. When neither folder can be written
// the console keeps the program's folder and tells the operator at start-up
// that settings and logs cannot be saved, instead of losing them silently.

#include <functional>
#include <string>

namespace datafolder {

enum class Place {
    ProgramFolder, // beside the program
    UserFolder,    // %LOCALAPPDATA%\VellQorv\ (only when the program's folder cannot be written)
    Nowhere,       // neither can be written; the folder is the program's
};

struct Choice {
    std::wstring folder; // ends with a backslash
    Place place = Place::ProgramFolder;
    std::wstring userFolder; // the user's folder when it was asked for, for the operator's message
};

// The longest file name the console writes there ("Log_12_31_2026 23.log");
// a folder is usable only when its paths stay within the console's 259
// characters.
constexpr size_t kLongestFileName = 21;

// The rule. The program's folder when canWrite says so; otherwise the user's
// folder (asked for only then) when it is known, short enough and canWrite
// says so; otherwise the program's folder, Place::Nowhere.
Choice Choose(const std::wstring& programDir, const std::function<std::wstring()>& userFolder,
              const std::function<bool(const std::wstring&)>& canWrite);

// True when a new file can be made in `folder` (a probe file, gone again at
// once): what an operator without the right to write there cannot do.
bool CanWriteIn(const std::wstring& folder);

// %LOCALAPPDATA%\VellQorv\, made when missing; empty when it cannot be had.
std::wstring UserFolder();

// What the operator is told when nothing can be written. `userDir` may be
// empty (the platform gave no user folder).
std::wstring CannotWriteText(const std::wstring& programDir, const std::wstring& userDir);

} // namespace datafolder
