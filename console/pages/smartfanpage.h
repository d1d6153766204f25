#pragma once
// The "Smart Fan(C)" page: how the firmware drives each controllable fan.
// For the fan chosen from the list under the header image the operator picks
// Auto (a four-point curve, or the linear rule for fans whose firmware says
// so) or Manual (one duty), types the values and presses Set. A setting
// thread sends them with SetValue under the firmware lock and reads the fan
// back. The page never polls; it reads every fan once when its window is made.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "page/page.h"
#include "rules/smartfan.h"
#include "skin/mybutton.h"
#include "skin/mycheckbox.h"
#include "skin/myedit.h"

class CSmartFanPage : public Cpage {
public:
    using Cpage::Cpage;

    static constexpr int kObjectType = 5;
    static constexpr UINT kSetId = 1500;
    static constexpr UINT kAutoId = 1501;
    static constexpr UINT kManualId = 1502;
    static constexpr UINT kFirstFieldId = 1500; // + k for value field k
    static constexpr UINT kFirstFanId = 1508;   // + i for fan button i
    static constexpr const wchar_t* kSection = L"SmartFan";

    int PageProbe(int index) override;
    void PaintPage() override;
    void AddStillLook(skin::LookKey& key) const override;
    LRESULT OnCheckBox(UINT id, int checked) override;
    void SaveSettings() override;
    void LoadSettings() override;

    // The fans shown (at most five) and the one the values belong to.
    int Fans() const noexcept { return fans_; }
    int CurrentFan() const noexcept { return current_; }
    const wchar_t* FanName(int fan) const noexcept { return names_[fan]; }
    bool UserMode() const noexcept { return userMode_; }
    bool ListOpen() const noexcept { return listOpen_; }
    // A copy of fan i's record (a setting thread may be writing it).
    WMIACCESS::ValuePack RecordOf(int fan) const noexcept;
    // The labels drawn above the value fields.
    smartfan::LabelSet LabelsShown() const noexcept;
    // Settings pressed whose threads have not finished.
    int SettingsInFlight() const noexcept { return inFlight_; }
    // The Set.ini key of a fan's name: the name as the file can give it back.
    static std::wstring SettingKey(const wchar_t* name);

    CMyButton& SetButton() noexcept { return set_; }
    CMyCheckBox& AutoBox() noexcept { return auto_; }
    CMyCheckBox& ManualBox() noexcept { return manual_; }
    CMyEDIT& Field(int k) noexcept { return fields_[k]; }
    CMyButton& FanButton(int i) noexcept { return fanButtons_[i]; }

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void CreateControls();
    // The current fan's offered modes: which boxes show, status bit 2.
    void ApplyModeStep();
    // The mode box that the current fan's status bit 2 names, checked = 1.
    void CheckModeOfStatus();
    void FillFields(bool userMode);
    // The Set button: packs the current fan's record from the boxes and the
    // fields and starts a setting thread with that copy.
    void PressSet();
    // One setting, on its own thread, for the fan it was started for; it
    // runs in turn after the settings pressed before it (StartTaskInTurn).
    void RunSetting(int fan, int32_t objectId, WMIACCESS::ValuePack sent) noexcept;
    void SelectFan(int fan);
    void ShowFanList(bool open);
    void StoreRecord(int fan, const WMIACCESS::ValuePack& record) noexcept;
    void RequestRepaint() const;

    int fans_ = 0;
    int current_ = 0;
    bool userMode_ = false;
    bool listOpen_ = false;
    wchar_t names_[smartfan::kMaxFans][kTextUnits] = {};

    // Counts the settings in flight, so that the caption goes back to "Set"
    // only once none is left; taken with the caption change.
    std::mutex captionLock_;
    std::atomic<int> inFlight_{0};

    CMyButton set_;
    CMyCheckBox auto_;
    CMyCheckBox manual_;
    CMyEDIT fields_[smartfan::kFields];
    CMyButton fanButtons_[smartfan::kMaxFans];
};
