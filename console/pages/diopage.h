#pragma once
// The page for the digital input and output pins. For now it shows its icon and title through the page base.

#include "page/page.h"

class CDioPage : public Cpage {
protected:
    BOOL OnInitDialog() override;
};
