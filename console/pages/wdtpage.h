#pragma once
// The Watch Dog Timer page: the operator types a time-out count, chooses
// seconds or minutes and arms or disarms the board's watchdog with one
// button; with "Reload Timer" checked the console keeps the watchdog alive
// every count × 100 ms, so that only a hung console (or machine) lets it
// reset the board.
//
// Arm and disarm run on short-lived workers under the console's firmware
// lock; reloads run on the page's worker under the page's own "ReloadTimer"
// lock, so a reload may overlap an arm or a disarm. Each call therefore fills
// a record of its own: no call can send another's operation or count.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include <qorv/unique_handle.h>

#include "logs/eventlog.h"
#include "page/page.h"
#include "rules/wdt.h"
#include "skin/mybutton.h"
#include "skin/mycheckbox.h"
#include "skin/myedit.h"

class CWdtPage : public Cpage {
public:
    static constexpr UINT kCountEditId = 65535;
    static constexpr UINT kStartStopId = 1000;
    static constexpr UINT kReloadId = 1015;
    static constexpr UINT kBySecondId = 1016;
    static constexpr UINT kByMinuteId = 1017;

    explicit CWdtPage(session::FirmwareSession& session);

    void PaintPage() override;
    void AddStillLook(skin::LookKey& key) const override;
    LRESULT OnCheckBox(UINT id, int checked) override;
    LRESULT OnNotify105(UINT id) override;
    void SaveSettings() override;
    void LoadSettings() override;
    int PageProbe(int index) override;
    void Reconnected() override;

    // The time stamp of the watchdog's start text comes from this log's clock.
    void UseEventLog(CEventLog log) { eventLog_ = std::move(log); }

    bool Running() const noexcept { return running_ != 0; }
    wdt::Failure Failure() const noexcept { return failure_; }
    int32_t Maximum() const noexcept { return maximum_; }
    // The count as typed, as the page last saw the field change or set it.
    int64_t TypedCount() const noexcept { return typedCount_; }
    // The two texts the page draws.
    std::wstring Label() const { return wdt::MaximumLabel(maximum_); }
    std::wstring Status() const { return wdt::StatusText(failure_, running_ != 0); }

    CMyEDIT& CountEdit() noexcept { return count_; }
    CMyButton& StartStopButton() noexcept { return startStop_; }
    CMyCheckBox& ReloadBox() noexcept { return reload_; }
    CMyCheckBox& BySecondBox() noexcept { return bySecond_; }
    CMyCheckBox& ByMinuteBox() noexcept { return byMinute_; }

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code, HWND control) override;
    // One reload of the watchdog per tick of timer 100.
    void DoRound() override;
    // A reload that worked changes nothing to draw.
    bool RepaintAfterRound() const override { return false; }

private:
    // One start/stop worker: stops a running watchdog, else starts it.
    void StartStopWorker();
    void StartOrStop();
    void Start();
    void Stop();
    // A failed arm or disarm: the main window hears of the lost connection.
    void ReportFailure(wdt::Failure failure);
    // Unit boxes and count field: editable only while stopped.
    void EnableInputs(bool enable) noexcept;
    void SetCountText(const wchar_t* text);
    void RequestRepaint() const;

    CMyEDIT count_;
    CMyButton startStop_;
    CMyCheckBox reload_;
    CMyCheckBox bySecond_;
    CMyCheckBox byMinute_;
    CEventLog eventLog_;
    qorv::unique_handle reloadLock_;

    // Read by the workers; the controls themselves belong to the window thread,
    // which keeps these copies of their state.
    std::atomic<int64_t> typedCount_{0};
    std::atomic<int32_t> minuteUnit_{0};
    std::atomic<int32_t> reloadOn_{0};

    std::atomic<int32_t> running_{0};
    // A reconnect is arming the watchdog again. Stays set until an arm gets
    // through or the operator presses the button: a re-arm cut short by the
    // next loss is tried again at the next reconnect, since the board's
    // watchdog is still counting and nothing reloads it.
    std::atomic<int32_t> rearm_{0};
    // The operator's last request was Stop and its call failed: the board's
    // watchdog may still be armed. A reconnect then disarms it rather than
    // arming it again. Cleared once an arm or a disarm gets through.
    std::atomic<int32_t> disarm_{0};
    std::atomic<wdt::Failure> failure_{wdt::Failure::None};
    std::atomic<int32_t> maximum_{wdt::kDefaultMaximum};
    // The unit the last arm call sent, which the reloads repeat.
    std::atomic<int32_t> armedUnit_{wdt::kSeconds};
};
