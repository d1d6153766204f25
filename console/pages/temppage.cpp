/*
 * Sets up the shared sensor list as the temperature page: kParams supplies the reading rule, alarm
 * hook, icons and layout, and the constructor hands it to the base class.
 */
#include "pages/temppage.h"

namespace {

// Row 0 stands outside the even spacing: the formula would put it at (41, 182), while row 1 lands
// at (41, 233).
POINT TempRowIconAt(int row)
{
    return row == 0 ? POINT{45, 188} : POINT{41, 182 + 51 * row};
}

} // namespace

const SensorListParams CTempPage::kParams = {
    0,                                   // objectType
    L"Value(C)",                         // valueHeading
    sensorlist::ReadingRule::Temperature, // rule
    1u,                                  // alarmBit
    eventlog::NoteTempAlarm,             // noteAlarm
    L"TEMP",                             // section
    164,                                 // pageIcon
    159,                                 // firstRowIcon
    161,                                 // rowIcon
    TempRowIconAt,                       // rowIconAt
    105,                                 // textWidth
    false,                               // pollAtInit
    false,                               // alertSavedAsStored
};

CTempPage::CTempPage() : CSensorListPage(kParams)
{
    eventlog::ClearTempAlarm();
}
