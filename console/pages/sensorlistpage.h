#pragma once
// The sensor list: one row per firmware object of a kind (temperature sensors,
// fans) with its name, its reading, editable high and low limits and an Alert
// box. A worker reads every object every 5 seconds under the firmware lock;
// an object outside its limits is abnormal, drawn red while its Alert box is
// checked, and raises the page's bit of AlarmState, which the SETUP page's
// beeper watches. The temperature and fan pages are this page with their own
// parameters.

#include <windows.h>

#include <string>

#include "logs/eventlog.h"
#include "page/page.h"
#include "rules/sensorlist.h"
#include "skin/mycheckbox.h"
#include "skin/myedit.h"

// Everything in which the temperature and fan pages differ.
struct SensorListParams {
    int objectType;                // passed to GetObjectID
    const wchar_t* valueHeading;   // "Value(C)", "Value(RPM)"
    sensorlist::ReadingRule rule;  // how a reading is shown
    uint32_t alarmBit;             // the page's bit of AlarmState
    void (*noteAlarm)(const std::wstring& stamp) noexcept; // first abnormal reading
    const wchar_t* section;        // Set.ini and log section
    skin::ImageId pageIcon;        // image slot 0
    skin::ImageId firstRowIcon;    // icon of row 0
    skin::ImageId rowIcon;         // icon of the other rows
    POINT (*rowIconAt)(int row);   // where a row's icon goes on the surface
    int textWidth;                 // width of the name and reading boxes
    bool pollAtInit;               // one poll on the window thread before the limits are read
    bool alertSavedAsStored;       // Set.ini keeps the box's state as it is, else 0 or 1
};

class CSensorListPage : public Cpage {
public:
    static constexpr UINT kHighEditId = 1015; // + 2i
    static constexpr UINT kLowEditId = 1016;  // + 2i
    static constexpr UINT kAlertId = 1500;    // + i
    static constexpr UINT kPollPeriodMs = 5000;

    CSensorListPage(session::FirmwareSession& session, const SensorListParams& params)
        : Cpage(session), params_(params)
    {
    }

    int PageProbe(int index) override;
    void PaintPage() override;
    void AddStillLook(skin::LookKey& key) const override;
    LRESULT OnCheckBox(UINT id, int checked) override;
    LRESULT OnNotify105(UINT id) override;
    void SaveSettings() override;
    void LoadSettings() override;
    void Reconnected() override;

    // The time stamps of the alarm text and the log come from this log's clock.
    void UseEventLog(CEventLog log) { eventLog_ = std::move(log); }

    int Rows() const noexcept { return rows_; }
    uint32_t AbnormalMask() const noexcept { return abnormalMask_; }
    uint32_t AlarmMask() const noexcept { return alarmMask_; }
    // Row i is drawn red: abnormal with its Alert box checked.
    bool RowAlerted(int row) const noexcept { return (AlertedRows() >> row) & 1u; }
    uint32_t AlertedRows() const noexcept { return abnormalMask_ & alarmMask_; }
    std::wstring ReadingTextOf(int row) const;
    CMyEDIT& HighEdit(int row) noexcept { return high_[row]; }
    CMyEDIT& LowEdit(int row) noexcept { return low_[row]; }
    CMyCheckBox& AlertBox(int row) noexcept { return alert_[row]; }

protected:
    BOOL OnInitDialog() override;
    void DoRound() override { Poll(); }

private:
    // The worker's round (and the fan page's first reading at initialisation).
    void Poll();
    // The poll's rule for row i, with the limit check; notes the first alarm.
    void Evaluate(int row, const std::wstring& stamp);
    void SetAbnormal(int row, bool abnormal) noexcept;
    void UpdateAlarmState() noexcept;
    void WriteLogLine();
    void CreateRowControls(int row);

    const SensorListParams& params_;
    int rows_ = 0;
    CEventLog eventLog_;
    CMyEDIT high_[sensorlist::kMaxRows];
    CMyEDIT low_[sensorlist::kMaxRows];
    CMyCheckBox alert_[sensorlist::kMaxRows];
};
