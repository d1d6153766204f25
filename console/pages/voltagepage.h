#pragma once
// The Voltage page: it has its place among the pages but is never offered,
// reads nothing from the firmware and keeps no settings.

#include "page/page.h"

class CVoltagePage : public Cpage {
public:
    using Cpage::Cpage;

    // The page is never offered.
    int PageProbe(int index) override;

protected:
    BOOL OnInitDialog() override;
};
