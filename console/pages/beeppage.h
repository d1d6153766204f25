#pragma once
// The SETUP page: the beep switch, save and load of every page's settings,
// automatic login and the recording switch.

#include "page/page.h"

class CBeepPage : public Cpage {
protected:
    BOOL OnInitDialog() override;
};
