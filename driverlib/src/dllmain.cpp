#include <windows.h>

// Nothing to set up or tear down: the configuration has its defaults from load time.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
