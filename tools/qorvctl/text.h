#pragma once
// Text at the program's edges: the board's names are UTF-16, the terminal,
// files and HTTP get UTF-8.

#include <string>

namespace qorvctl {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

} // namespace qorvctl
