/*
 * Creates a visible popup window and ties it to its C++ object through GWLP_USERDATA, where the
 * window procedure looks the object up to count two messages. The counters are atomic, so a test
 * may read them from another thread. Windows lets just the creating thread destroy a window, so
 * the object must be destroyed on the thread that made it.
 */
#pragma once
// A stand-in for the main window: a plain top-level window that counts what
// pages send it (repaint requests, reports of a lost connection).

#include <windows.h>

#include <atomic>

#include "ui/messages.h"

class MainStandIn {
public:
    MainStandIn()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QorvTestMainStandIn";
        ::RegisterClassW(&wc);
        hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 567, 500, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~MainStandIn() { ::DestroyWindow(hwnd); }
    MainStandIn(const MainStandIn&) = delete;
    MainStandIn& operator=(const MainStandIn&) = delete;

    HWND hwnd;
    std::atomic<int> repaints{0};
    std::atomic<int> lost{0};
    std::atomic<WPARAM> lastRepaintWParam{0};

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Null for messages that arrive during creation, before the constructor stores the
        // pointer.
        auto* self = reinterpret_cast<MainStandIn*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && message == ui::WM_REPAINT) {
            // Stored before the count rises, so whoever sees the new count also finds its wParam.
            self->lastRepaintWParam = wParam;
            ++self->repaints;
        }
        if (self && message == ui::WM_CONNECTION_LOST) ++self->lost;
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
};
