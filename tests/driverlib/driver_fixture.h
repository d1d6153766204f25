#pragma once
// A device opened through QORV_Open on the simulated driver, with an empty
// configuration key, so every scaling and count is at its default.

#include <gtest/gtest.h>

#include <memory>

#include "Qorv.h"
#include "configuration.h"
#include "sim_driver.h"
#include "test_os.h"

namespace qorvtest {

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0u, InstallDriverService());
        ASSERT_EQ(0u, StartDriverService());
        ASSERT_TRUE(key_.IsOpen());
        qorv::driverlib::CurrentConfiguration() = qorv::driverlib::Configuration{};
        sim_ = std::make_unique<SimDevice>();
        ASSERT_TRUE(sim_->IsOpen());
        ASSERT_TRUE(sim_->Reset());
    }

    void TearDown() override
    {
        if (device_ != INVALID_HANDLE_VALUE)
            QORV_Close(device_);
    }

    // Reloads the configuration from the key as it stands and opens the device.
    void Open()
    {
        if (device_ != INVALID_HANDLE_VALUE)
            QORV_Close(device_);
        device_ = QORV_Open();
        ASSERT_NE(INVALID_HANDLE_VALUE, device_) << "error " << GetLastError();
    }

    ScopedTestOs os_;
    ConfigKey key_;
    std::unique_ptr<SimDevice> sim_;
    HANDLE device_ = INVALID_HANDLE_VALUE;
};

} // namespace qorvtest
