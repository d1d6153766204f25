#pragma once
// The page for the hardware watchdog. For now it shows its icon and title through the page base.

#include "page/page.h"

class CWdtPage : public Cpage {
protected:
    BOOL OnInitDialog() override;
};
