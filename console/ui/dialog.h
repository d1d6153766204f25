#pragma once
// The console's small window layer: a dialog built from a template in the
// program's resources, run modally or created as a child, with its messages
// dispatched to virtual handlers.

#include <windows.h>

#include "ui/consolewindows.h"

namespace ui {

class CDialog : public ConsoleWindow {
public:
    explicit CDialog(UINT templateId) noexcept : templateId_(templateId) {}
    // A derived class whose OnDestroy matters destroys its window in its own
    // destructor: by the time this one runs, only the base's handlers are left.
    virtual ~CDialog() noexcept;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog modally; answers what EndDialog was given, or -1.
    INT_PTR DoModal(HWND owner);
    // Creates the dialog as a modeless window (a child when the template says so).
    bool Create(HWND parent);
    void EndDialog(INT_PTR result) noexcept;
    // Destroys the window now; the object stays.
    void DestroyWindow() noexcept;

    HWND GetHwnd() const noexcept { return hwnd_; }
    UINT TemplateId() const noexcept { return templateId_; }
    bool IsModal() const noexcept { return modal_; }
    bool IsVisible() const noexcept { return hwnd_ && ::IsWindowVisible(hwnd_); }
    // Shows or hides the window without the platform redrawing it.
    void Show(bool show) const noexcept;
    void Move(int x, int y, int width, int height) const noexcept;

    // The dialog that owns a window, or null.
    static CDialog* FromHandle(HWND hwnd) noexcept;

    // As if sent WM_USER+100 or WM_APP+10.
    void OnRepaintRequest() override;
    void OnLookRequest() override;

protected:
    // Every message of the dialog comes here first. Answer TRUE when handled
    // (and set `result` for messages whose answer is not a BOOL).
    virtual INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual bool OnCommand(UINT id, UINT code, HWND control);
    virtual void OnTimer(UINT_PTR /*id*/) {}
    virtual void OnClose();
    virtual void OnDestroy() {}
    // Enter and Escape arrive as IDOK and IDCANCEL; modal dialogs end on them.
    virtual void OnOK();
    virtual void OnCancel();

    // Starts the window moving as if its caption had been grabbed.
    static void DragWindow(HWND window) noexcept;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // One message to OnMessage, as the dialog procedure hands it on.
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    UINT templateId_;
    HWND hwnd_ = nullptr;
    bool modal_ = false;
};

} // namespace ui
