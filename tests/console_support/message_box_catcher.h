#pragma once
// Watches for message boxes titled "Qorv" (or another given title) in this
// process, records their texts and dismisses them with OK, as an operator would.
// It reads titles without sending a message to the windows' threads, so it
// can be stopped from a thread that is not delivering messages.

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class MessageBoxCatcher {
public:
    MessageBoxCatcher() : MessageBoxCatcher(L"Qorv") {}
    explicit MessageBoxCatcher(std::wstring title) : title_(std::move(title)), thread_([this] { Run(); }) {}
    ~MessageBoxCatcher()
    {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::wstring> Texts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    struct Search {
        const std::wstring* title = nullptr;
        HWND box = nullptr;
    };
    static BOOL CALLBACK FindBox(HWND hwnd, LPARAM param)
    {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(hwnd, &pid);
        wchar_t cls[32] = {}, title[64] = {};
        ::GetClassNameW(hwnd, cls, 32);
        ::InternalGetWindowText(hwnd, title, 64);
        auto* search = reinterpret_cast<Search*>(param);
        if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770" &&
            std::wstring(title) == *search->title) {
            reinterpret_cast<Search*>(param)->box = hwnd;
            return FALSE;
        }
        return TRUE;
    }
    static BOOL CALLBACK CollectText(HWND child, LPARAM param)
    {
        wchar_t cls[32] = {}, text[512] = {};
        ::GetClassNameW(child, cls, 32);
        ::GetWindowTextW(child, text, 512);
        if (_wcsicmp(cls, L"Static") == 0 && text[0]) *reinterpret_cast<std::wstring*>(param) += text;
        return TRUE;
    }
    void Run()
    {
        while (!stop_) {
            Search search;
            search.title = &title_;
            ::EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
            if (search.box) {
                std::wstring text;
                ::EnumChildWindows(search.box, CollectText, reinterpret_cast<LPARAM>(&text));
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    texts_.push_back(text);
                }
                ::PostMessageW(search.box, WM_COMMAND, IDOK, 0);
                while (!stop_ && ::IsWindow(search.box)) ::Sleep(10);
            }
            ::Sleep(20);
        }
    }

    std::wstring title_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::wstring> texts_;
    std::thread thread_;
};
