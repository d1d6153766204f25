#pragma once
// The Wake-on-LAN dialog of the POWER page. It looks up the MAC address of
// the machine the console logged in to in the local IP-to-MAC table, lets
// the operator type or correct its six bytes, and broadcasts the magic packet
// for it from UDP port 40000 to 255.255.255.255:40000. Once sent, it closes
// by itself after 5 s; another "Power On" meanwhile sends again and restarts
// the 5 s.

#include <winsock2.h>
#include <windows.h>

#include <string>

#include <qorv/unique_handle.h>
#include "pages/wakeonlan.h"
#include "resource.h"
#include "ui/dialog.h"

class CPowerOn : public ui::CDialog {
public:
    static constexpr UINT kTemplate = IDD_POWER_ON;
    static constexpr UINT kPowerOnId = IDC_POWER_ON;
    static constexpr UINT kFirstFieldId = IDC_MAC_1;
    static constexpr UINT_PTR kCloseTimer = 1;
    static constexpr UINT kCloseAfterMs = 5000;
    static constexpr COLORREF kBackground = RGB(173, 216, 230);
    static constexpr int kCornerEllipse = 40;

    // For the host of the last remote login.
    CPowerOn();
    // For the given host (an IPv4 address in dotted form).
    explicit CPowerOn(std::wstring host);
    ~CPowerOn() noexcept override;

    const std::wstring& Host() const noexcept { return host_; }
    // The lookup's result when the dialog opened.
    const std::wstring& MacText() const noexcept { return macText_; }
    // The fields' texts as last taken over.
    const wol::FieldTexts& Fields() const noexcept { return fields_; }
    HWND Field(size_t index) const noexcept;
    // Magic packets handed to the network so far.
    unsigned PacketsSent() const noexcept { return packetsSent_; }
    bool CloseTimerRunning() const noexcept { return closeTimer_; }

protected:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code, HWND control) override;
    void OnTimer(UINT_PTR id) override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    // The MAC text of `host` from the local IP-to-MAC table, or empty; the
    // operator is told what went wrong.
    std::wstring LookupMac(const std::wstring& host);
    void ShowMessage(const wchar_t* text);
    void FillFields(const wol::FieldTexts& texts);
    void TakeOverFields();
    void OnFieldChanged(size_t index);
    void PowerOn();
    void ApplyShape();

    std::wstring host_;
    std::wstring macText_;
    wol::FieldTexts fields_;
    std::wstring appName_;
    qorv::unique_hgdiobj background_;
    bool socketsStarted_ = false;
    bool filling_ = false;
    bool closeTimer_ = false;
    unsigned packetsSent_ = 0;
};

// Broadcasts one magic packet from a UDP socket bound to port 40000 to
// 255.255.255.255:40000. False when it could not be sent (port in use, no
// network); nobody is told.
bool SendMagicPacket(const QORVSDK::MagicPacket& packet) noexcept;
