#pragma once
// The page for the remote machine's power. It exists only in remote logins;
// for now it shows its icon and title through the page base.

#include "page/page.h"

class CPowerPage : public Cpage {
public:
    // Offered (0) only while the connection is a remote one.
    int PageProbe(int index) override;

protected:
    BOOL OnInitDialog() override;
};
