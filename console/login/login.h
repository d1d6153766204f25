#pragma once
// The login panel: the first thing the operator sees. It covers the main
// window until a local or remote login succeeds.

#include "ui/dialog.h"

class CLogin : public ui::CDialog {
public:
    static constexpr UINT kTemplate = 103;

    CLogin();
    ~CLogin() noexcept override;

    // Run once right after the panel is shown: logs in by itself when the
    // stored options ask for it.
    void StartupLoginStep();
};
