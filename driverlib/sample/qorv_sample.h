#pragma once
#include <cstdio>

// Opens the board through Qorv.dll, prints what the library offers and
// closes it again. Returns 0 on success, 1 when the device cannot be opened.
int RunQorvSample(std::FILE* out);
