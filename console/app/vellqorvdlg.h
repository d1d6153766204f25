#pragma once
// The main window: a fixed-size, borderless, per-pixel-alpha window drawn
// entirely from images. It hosts the login panel, then the page bar and the
// offered pages; it composes every repaint and re-opens a lost connection.

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <qorv/unique_handle.h>
#include "app/pagebar.h"
#include "app/reconnect.h"
#include "page/page.h"
#include "session/firmwaresession.h"
#include "skin/mybutton.h"
#include "ui/dialog.h"
#include "ui/layeredsurface.h"
#include "ui/thread.h"

class CLogin;

class CVellQorvDlg : public ui::CDialog {
public:
    static constexpr UINT_PTR kReconnectTimer = CReconnect::kTimer;
    static constexpr UINT kMinimizeId = 1002;
    static constexpr UINT kCloseId = 1003;
    static constexpr wchar_t kVersion[] = L"V1.30";

    // The pages, the login panel and the reconnect use `session`.
    // withLoginPanel false: the window starts without the login panel (tests
    // drive the login-complete message themselves).
    explicit CVellQorvDlg(session::FirmwareSession& session, bool withLoginPanel = true);
    ~CVellQorvDlg() noexcept override;

    // Draws the whole window into `g` (background, visible children, status
    // line and version); `height` is the surface's height.
    void Compose(Gdiplus::Graphics& g, int height);
    // Composes the window onto its kept surface and shows it. The repaint
    // starts from a copy of the background drawn once onto a blank surface,
    // with the visible page's unchanging part drawn on it, so the picture is
    // the same, pixel for pixel, as Compose draws.
    void ComposeAndPresent();
    // The picture the last ComposeAndPresent showed, if any.
    const ui::LayeredSurface* LastPicture() const noexcept { return surface_.get(); }

    uint32_t OfferedMask() const noexcept { return offered_; }
    Cpage* Page(int index) const noexcept { return pages_[index].get(); }
    CMyButton* PageButton(int index) const noexcept { return pageButtons_[index].get(); }
    CMyButton& MinimizeButton() noexcept { return minimize_; }
    CMyButton& CloseButton() noexcept { return close_; }
    CLogin* LoginPanel() const noexcept { return login_.get(); }
    bool Reconnecting() const noexcept { return reconnect_.Reconnecting(); }
    bool ReconnectAttemptRunning() const noexcept { return reconnect_.AttemptRunning(); }
    const wchar_t* ServerText() const noexcept { return serverText_; }
    const wchar_t* VersionText() const noexcept { return versionText_; }
    // Replaces page `index` before the window is created (tests).
    void ReplacePage(int index, std::unique_ptr<Cpage> page);
    // How many repaints were composed and presented (tests and the benchmark).
    unsigned PresentCount() const noexcept { return presents_; }

protected:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code, HWND control) override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void OnLoginComplete(WPARAM loadSettings);
    void SelectPage(int index);
    void OnConnectionBack();
    void ForEachPageWithWindow(void (Cpage::*operation)());
    void DestroyPages() noexcept;
    void PaintMinimized();
    // Everything Compose draws after the background.
    void ComposeOverBackground(Gdiplus::Graphics& g, int height);
    bool PrepareSurfaces();
    // The index of the page whose window is visible, or -1.
    int VisiblePage() const noexcept;

    session::FirmwareSession& session_;
    bool withLoginPanel_;
    qorv::unique_hicon icon_;
    qorv::unique_hicon smallIcon_;
    std::array<std::unique_ptr<CMyButton>, kPageCount> pageButtons_;
    CMyButton minimize_;
    CMyButton close_;
    wchar_t serverText_[kTextUnits] = {};
    wchar_t versionText_[kTextUnits] = {};
    std::array<std::unique_ptr<Cpage>, kPageCount> pages_;
    uint32_t offered_ = 0;
    qorv::unique_hmodule user32_;
    ui::LayeredSurface::UpdateLayeredWindowFn updateLayeredWindow_ = nullptr;
    std::array<skin::Image, 2 * kPageCount> buttonImages_;
    std::unique_ptr<CLogin> login_;
    CReconnect reconnect_;
    unsigned presents_ = 0;
    // Both made at the first repaint: the background on a blank surface
    // (with the unchanging part of page pictureOf_, if any), and the surface
    // every repaint composes onto.
    std::unique_ptr<ui::LayeredSurface> backgroundPicture_;
    int pictureOf_ = -1;
    bool composing_ = false;
    bool composeAgain_ = false;
    std::unique_ptr<ui::LayeredSurface> surface_;
};
