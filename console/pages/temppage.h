#pragma once
// The page for the temperature sensors. For now it shows its icon and title
// through the page base.

#include "page/page.h"

class CTempPage : public Cpage {
public:
    // A new temperature page starts with no abnormal temperature noted.
    CTempPage();

protected:
    BOOL OnInitDialog() override;
};
