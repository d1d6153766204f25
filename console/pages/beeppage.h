#pragma once
// The SETUP page: the beep switch, save and load of every page's settings,
// automatic login and the recording switch. While the beep switch is on and
// an alerted reading is abnormal, the board's beeper sounds once a second.

#include "page/page.h"
#include "skin/mybutton.h"
#include "skin/mycheckbox.h"

class CBeepPage : public Cpage {
public:
    using Cpage::Cpage;

    static constexpr UINT kBeepId = 1501;
    static constexpr UINT kSaveId = 1502;
    static constexpr UINT kLoadId = 1503;
    static constexpr UINT kAutoId = 1504;
    static constexpr UINT kRecordId = 1505;
    static constexpr UINT kBeepPeriodMs = 1000;

    void PaintPage() override;
    LRESULT OnCheckBox(UINT id, int checked) override;
    void SaveSettings() override;
    void LoadSettings() override;
    void Reconnected() override;

    // Option bits of the settings record for the given switch states.
    static long OptionBits(bool autoSetting, bool remote, bool record, bool beep) noexcept;

    CMyCheckBox& BeepSwitch() noexcept { return beep_; }
    CMyCheckBox& AutoSetting() noexcept { return auto_; }
    CMyCheckBox& RecordInfo() noexcept { return record_; }
    CMyButton& SaveButton() noexcept { return save_; }
    CMyButton& LoadButton() noexcept { return load_; }
    bool BeepTimerRunning() const noexcept { return beepTimer_; }

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code, HWND control) override;
    void OnDestroy() override;
    void OnWorkTimer() override;
    void DoRound() override;
    bool RepaintAfterRound() const override { return false; }

private:
    void StartBeepTimer();
    void StopBeepTimer();

    CMyCheckBox beep_;
    CMyButton save_;
    CMyButton load_;
    CMyCheckBox auto_;
    CMyCheckBox record_;
    bool beepTimer_ = false;
};
