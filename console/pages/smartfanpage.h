#pragma once
// The page for the controllable fans' duty and curves. For now it shows its icon and title through the page base.

#include "page/page.h"

class CSmartFanPage : public Cpage {
protected:
    BOOL OnInitDialog() override;
};
