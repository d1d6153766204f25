#pragma once
// The page for the fans. For now it shows its icon and title through the page base.

#include "page/page.h"

class CFanPage : public Cpage {
protected:
    BOOL OnInitDialog() override;
};
