#include "pages/temppage.h"

namespace {

// Row icons, on the main window's surface: the first row has an icon of its
// own; the others step down one row at a time.
constexpr POINT kFirstRowIconAt = {45, 188};
constexpr int kRowIconX = 41, kRowIconY = 182, kRowIconPitch = 51;

POINT TempRowIconAt(int row)
{
    return row == 0 ? kFirstRowIconAt : POINT{kRowIconX, kRowIconY + kRowIconPitch * row};
}

} // namespace

const SensorListParams CTempPage::kParams = {
    0,                                   // objectType
    L"Value(C)",                         // valueHeading
    sensorlist::ReadingRule::Temperature, // rule
    1u,                                  // alarmBit
    eventlog::NoteTempAlarm,             // noteAlarm
    L"TEMP",                             // section
    skin::ImageId::TempPageIcon,         // pageIcon
    skin::ImageId::TempFirstRowIcon,     // firstRowIcon
    skin::ImageId::TempRowIcon,          // rowIcon
    TempRowIconAt,                       // rowIconAt
    105,                                 // textWidth
    false,                               // pollAtInit
    false,                               // alertSavedAsStored
};

CTempPage::CTempPage(session::FirmwareSession& session) : CSensorListPage(session, kParams)
{
    eventlog::ClearTempAlarm();
}
