#include "ui/dialog.h"

#include <windowsx.h>

#include "ui/consolewindows.h"
#include "ui/messages.h"

namespace ui {

CDialog::~CDialog() noexcept
{
    // A window left behind would still hold the address of the freed object in its property.
    DestroyWindow();
}

INT_PTR CDialog::DoModal(HWND owner)
{
    // Set before the call, because OnInitDialog runs inside it and may already call EndDialog,
    // which chooses its way by this flag.
    modal_ = true;
    const INT_PTR result = ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner,
                                             DialogProc, reinterpret_cast<LPARAM>(this));
    modal_ = false;
    hwnd_ = nullptr;
    return result;
}

bool CDialog::Create(HWND parent)
{
    modal_ = false;
    HWND hwnd = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), parent, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    // Only success is reported here: DialogProc has already stored the handle in hwnd_ during the
    // call.
    return hwnd != nullptr;
}

void CDialog::EndDialog(INT_PTR result) noexcept
{
    if (!hwnd_) return;
    // A modal loop ends, and gets its result, only through ::EndDialog. A modeless dialog has no
    // loop to answer, so its result is dropped.
    if (modal_)
        ::EndDialog(hwnd_, result);
    else
        DestroyWindow();
}

void CDialog::DestroyWindow() noexcept
{
    if (HWND hwnd = hwnd_) {
        // DestroyWindow sends WM_DESTROY, whose handler runs OnDestroy; the
        // link to this object is cut at WM_NCDESTROY.
        ::DestroyWindow(hwnd);
        hwnd_ = nullptr;
    }
}

void CDialog::Show(bool show) const noexcept
{
    if (!hwnd_) return;
    // The console's windows show only through the surface the main window
    // composes, so the platform need not redraw anything (which costs it
    // milliseconds per page switch). The focus leaves a window being hidden
    // for its parent, as it does when the platform hides it.
    if (!show) {
        HWND focus = ::GetFocus();
        HWND parent = ::GetParent(hwnd_);
        if (parent && focus && (focus == hwnd_ || ::IsChild(hwnd_, focus))) ::SetFocus(parent);
    }
    ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                   (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                       SWP_NOACTIVATE | SWP_NOREDRAW);
}

void CDialog::Move(int x, int y, int width, int height) const noexcept
{
    // FALSE moves the window without repainting it; the caller has to ask for the redraw.
    if (hwnd_) ::MoveWindow(hwnd_, x, y, width, height, FALSE);
}

CDialog* CDialog::FromHandle(HWND hwnd) noexcept
{
    // Kept in the dialog's own slot: a property is a round trip to the window
    // server, and every message to a dialog looks it up.
    return hwnd ? reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER)) : nullptr;
}

void CDialog::DragWindow(HWND window) noexcept
{
    ::ReleaseCapture();
    ::SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

bool CDialog::OnCommand(UINT id, UINT /*code*/, HWND /*control*/)
{
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

void CDialog::OnOK()
{
    // A modeless dialog stays open here, so pressing Enter in a child page does not close the
    // page.
    if (modal_) EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    if (modal_) EndDialog(IDCANCEL);
}

void CDialog::OnClose()
{
    if (modal_)
        EndDialog(IDCANCEL);
    else
        DestroyWindow();
}

INT_PTR CDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& /*result*/)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        // The low word is the id and the high word the notification code: 0x00010002 gives code 1
        // and id 2, which is IDCANCEL.
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
    case WM_TIMER:
        OnTimer(wParam);
        return TRUE;
    case WM_CLOSE:
        OnClose();
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        // FALSE leaves the message to the dialog manager's own processing as well.
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR CDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    try {
        return OnMessage(message, wParam, lParam, result);
    } catch (...) {
        // Nothing may unwind through the window procedure.
        return FALSE;
    }
}

void CDialog::OnRepaintRequest()
{
    LRESULT result = 0;
    if (hwnd_) Handle(WM_REPAINT, 0, 0, result);
}

void CDialog::OnLookRequest()
{
    LRESULT result = 0;
    if (hwnd_) Handle(WM_ADD_LOOK, 0, 0, result);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CDialog*>(lParam);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        AddConsoleWindow(hwnd, self);
    } else {
        self = FromHandle(hwnd);
    }
    if (!self) return FALSE;

    if (message == WM_NCDESTROY) {
        // No virtual call reaches the object once its window is going away.
        ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        RemoveConsoleWindow(hwnd);
        if (self->hwnd_ == hwnd) self->hwnd_ = nullptr;
        return FALSE;
    }

    if (message == WM_WINDOWPOSCHANGED &&
        !(reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOZORDER))
        ConsoleChildOrderChanged();
    LRESULT result = 0;
    const INT_PTR handled = self->Handle(message, wParam, lParam, result);
    if (message == WM_INITDIALOG) return handled;
    if (handled) ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return handled;
}

} // namespace ui
