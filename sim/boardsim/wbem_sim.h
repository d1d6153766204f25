#pragma once
// WMI objects over a BoardModel: locator, services (root\wmi and
// root\cimv2), class objects and instances, enumerators, proxy security.

#include <windows.h>
#include <wbemidl.h>

#include <memory>

#include "board_model.h"

namespace boardsim {

// A locator whose connections reach the given board.
HRESULT CreateLocator(const std::shared_ptr<BoardModel>& board, IWbemLocator** locator);

// What any method of a simulated object answers once the object's last
// reference is gone: a caller kept using a pointer it had given up.
constexpr HRESULT kCalledAfterRelease = static_cast<HRESULT>(0x8004DEADL);
// Calls (AddRef and Release included) that reached an already released
// object, across all boards of the process.
long CallsAfterRelease();

} // namespace boardsim
