/*
 * Supplies the fixed parameters that make the shared sensor list page a fan page; the constructor
 * passes kParams to the base class by position, so the entries must keep the order of the
 * SensorListParams fields.
 */
#include "pages/fanpage.h"

namespace {

POINT FanRowIconAt(int row)
{
    // Rows sit 51 apart: row 0 at y 177, row 4 at 381.
    return POINT{58, 177 + 51 * row};
}

} // namespace

const SensorListParams CFanPage::kParams = {
    1,                              // objectType
    L"Value(RPM)",                  // valueHeading
    sensorlist::ReadingRule::Plain, // rule
    2u,                             // alarmBit
    eventlog::NoteFanAlarm,         // noteAlarm
    L"FAN",                         // section
    167,                            // pageIcon
    166,                            // firstRowIcon
    166,                            // rowIcon
    FanRowIconAt,                   // rowIconAt
    100,                            // textWidth
    true,                           // pollAtInit
    true,                           // alertSavedAsStored
};
