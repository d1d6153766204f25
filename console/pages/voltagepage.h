#pragma once
// The page for voltages. For now it shows its icon and title through the page base.

#include "page/page.h"

class CVoltagePage : public Cpage {
public:
    // The page is never offered.
    int PageProbe(int index) override;

protected:
    BOOL OnInitDialog() override;
};
