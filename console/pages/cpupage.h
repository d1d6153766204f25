#pragma once
// The page for the processor. For now it shows its icon and title through the page base.

#include "page/page.h"

class CCpuPage : public Cpage {
protected:
    BOOL OnInitDialog() override;
};
