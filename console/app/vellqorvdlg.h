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
#include "skin/surface.h"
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

    // Draws the whole window into `g` from nothing (background, then the
    // still and the live layer of the visible children, server text, status
    // line and version); `height` is the surface's height.
    void Compose(Gdiplus::Graphics& g, int height);
    // Composes the window and shows it. The window keeps a picture of the
    // background with the still layer drawn on it (skin::Layer) and draws
    // that again only when its look (skin::LookKey) has changed; each repaint
    // draws the live layer over a copy of it and shows only the pixels that
    // changed since the last picture shown. The picture is the same, pixel
    // for pixel, as Compose draws.
    void ComposeAndPresent();
    // The next repaint shows the whole picture (after the window was hidden
    // or its content may be lost; the benchmark times a whole repaint).
    void PresentWholeNext() noexcept { presentWhole_ = true; }
    // The picture the last ComposeAndPresent showed, if any.
    const ui::LayeredSurface* LastPicture() const noexcept { return shown_ >= 0 ? surfaces_[shown_].get() : nullptr; }
    // How many times a kept picture of the still layer was drawn.
    unsigned StillPictures() const noexcept { return stillPictures_; }
    // The next repaint draws its kept picture again (the benchmark times it).
    void ForgetStillPicture() noexcept;
    // What the still layer is drawn from: the visible windows' looks.
    skin::LookKey StillLook();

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
    // How many repaints were composed and shown (tests and the benchmark); a
    // repaint that changed no pixel of the window counts as shown.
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
    // The current layer of everything Compose draws after the background.
    void ComposeOverBackground(Gdiplus::Graphics& g, int height);
    bool PrepareSurfaces();
    // The kept picture of the still layer that `look` describes: one kept
    // already, or drawn now in place of the one used longest ago.
    const ui::LayeredSurface* StillPicture(const skin::LookKey& look);
    // Shows surfaces_[next]: the pixels that differ from the picture shown.
    void Show(int next);
    // While held, repaint requests wait for the one made when it ends.
    class RepaintHold;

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
    ui::LayeredSurface::UpdateLayeredWindowIndirectFn updateIndirect_ = nullptr;
    unsigned presents_ = 0;
    unsigned stillPictures_ = 0;
    // Made at the first repaint: the background image drawn once onto a blank
    // surface; the kept picture, that with the still layer drawn on it; and
    // two surfaces every repaint composes onto in turn, so that the one shown
    // last is there to compare with.
    std::unique_ptr<ui::LayeredSurface> background_;
    // A few pictures of the still layer, so that going back to a page, or a
    // button's look coming back, finds its picture drawn.
    struct KeptPicture {
        std::unique_ptr<ui::LayeredSurface> surface;
        skin::LookKey look;
        bool valid = false;
        unsigned lastUse = 0;
    };
    static constexpr size_t kKeptPictures = 4;
    std::array<KeptPicture, kKeptPictures> kept_;
    unsigned uses_ = 0;
    std::array<std::unique_ptr<ui::LayeredSurface>, 2> surfaces_;
    int shown_ = -1;
    bool presentWhole_ = true;
    bool composing_ = false;
    bool composeAgain_ = false;
    int holds_ = 0;
};
