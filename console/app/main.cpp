/*
 * Runs the application object and turns an escaped exception into exit code 1.
 */
#include <windows.h>

#include "app/vellqorvapp.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    try {
        CVellQorvApp app;
        return app.Run();
    } catch (...) {
        return 1;
    }
}
