#pragma once
// The "FAN" page: the sensor list for the firmware's fans (object type 1).

#include "pages/sensorlistpage.h"

class CFanPage : public CSensorListPage {
public:
    static const SensorListParams kParams;

    explicit CFanPage(session::FirmwareSession& session) : CSensorListPage(session, kParams) {}
};
