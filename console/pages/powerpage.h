#pragma once
// The POWER page, offered only in remote logins: "Power On" wakes the remote
// machine through the Wake-on-LAN dialog, "Power Off" shuts it down and
// "Reboot" restarts it through its operating system. Every three minutes the
// page checks that the remote machine still answers and reports a lost
// connection to the main window.
//
// Each press starts its own power worker, which carries its mode and makes
// its call under the firmware lock, so presses run one after the other in
// the order they obtain the lock. Power and liveness workers run freely
// while the page lives; the page owns them and joins them when it closes.

#include <atomic>
#include <cstdint>

#include "page/page.h"
#include "skin/mybutton.h"

class CPowerPage : public Cpage {
public:
    static constexpr UINT kPowerOnId = 1027;
    static constexpr UINT kPowerOffId = 1028;
    static constexpr UINT kRebootId = 1029;
    static constexpr int32_t kShutdownMode = 0;
    static constexpr int32_t kRestartMode = 1;
    static constexpr UINT kLivenessPeriodMs = 180000;

    explicit CPowerPage(session::FirmwareSession& session) : Cpage(session) {}
    // A page whose liveness check runs with another period.
    CPowerPage(session::FirmwareSession& session, UINT livenessPeriodMs)
        : Cpage(session), livenessPeriodMs_(livenessPeriodMs)
    {
    }

    // Offered (0) only while the connection is a remote one.
    int PageProbe(int index) override;
    void PaintPage() override;

    CMyButton& PowerOnButton() noexcept { return powerOn_; }
    CMyButton& PowerOffButton() noexcept { return powerOff_; }
    CMyButton& RebootButton() noexcept { return reboot_; }
    // Liveness checks that have ended so far.
    unsigned LivenessChecksDone() const noexcept { return livenessChecks_; }
    // Power requests that have ended so far (whatever their result).
    unsigned PowerRequestsDone() const noexcept { return powerRequests_; }

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code, HWND control) override;
    // Timer 100 is the liveness timer: each tick starts one liveness worker.
    void OnWorkTimer() override;
    // Opens the Wake-on-LAN dialog modally and waits until it closes.
    virtual void OpenWakeDialog();

private:
    void StartPowerWorker(int32_t mode);

    UINT livenessPeriodMs_ = kLivenessPeriodMs;
    CMyButton powerOn_;
    CMyButton powerOff_;
    CMyButton reboot_;
    std::atomic<unsigned> livenessChecks_{0};
    std::atomic<unsigned> powerRequests_{0};
};
