#pragma once
// The "Temperature Sensors" page: the sensor list for the firmware's
// temperature sensors (object type 0).

#include "pages/sensorlistpage.h"

class CTempPage : public CSensorListPage {
public:
    static const SensorListParams kParams;

    // A new temperature page starts with no abnormal temperature noted.
    explicit CTempPage(session::FirmwareSession& session);
};
