#include "pages/fanpage.h"

namespace {

// Row icons, on the main window's surface.
constexpr int kRowIconX = 58, kRowIconY = 177, kRowIconPitch = 51;

POINT FanRowIconAt(int row)
{
    return POINT{kRowIconX, kRowIconY + kRowIconPitch * row};
}

} // namespace

const SensorListParams CFanPage::kParams = {
    1,                              // objectType
    L"Value(RPM)",                  // valueHeading
    sensorlist::ReadingRule::Plain, // rule
    2u,                             // alarmBit
    eventlog::NoteFanAlarm,         // noteAlarm
    L"FAN",                         // section
    skin::ImageId::FanPageIcon,     // pageIcon
    skin::ImageId::FanRowIcon,      // firstRowIcon
    skin::ImageId::FanRowIcon,      // rowIcon
    FanRowIconAt,                   // rowIconAt
    100,                            // textWidth
    true,                           // pollAtInit
    true,                           // alertSavedAsStored
};
