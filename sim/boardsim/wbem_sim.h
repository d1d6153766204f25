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

} // namespace boardsim
