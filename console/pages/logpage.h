#pragma once
// The Event List page: the console's latest events (first abnormal
// temperature, first abnormal fan speed, last watchdog start) in red under
// the page's icon and title. It has no controls, no worker and no settings,
// and is always offered.

#include "page/page.h"

class CLogPage : public Cpage {
public:
    using Cpage::Cpage;

    static constexpr skin::ImageId kIconImage = skin::ImageId::EventPageIcon;

    void PaintPage() override;
    void AddStillLook(skin::LookKey& key) const override;
    // Loads the page icon into image slot 0; part of the window's initialisation.
    void LoadImages();

protected:
    BOOL OnInitDialog() override;
};
