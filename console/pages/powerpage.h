#pragma once
// The page for the remote machine's power. For now it shows its icon and title through the page base.

#include "page/page.h"

class CPowerPage : public Cpage {
protected:
    BOOL OnInitDialog() override;
};
