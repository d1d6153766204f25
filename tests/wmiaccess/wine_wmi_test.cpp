// The unchanged connection against the platform's own WMI, on a machine
// whose firmware publishes no ZERK_ACPI class.

#include <gtest/gtest.h>

#include <qorv/com.h>
#include "wmiaccess/wmimethod.h"

using namespace WMIACCESS;

TEST(PlatformWmi, LocalConnectWithoutTheFirmwareClassAnswers15)
{
    qorv::com_init com;
    ASSERT_TRUE(com.succeeded());
    CWmiMethod wmi;
    wmi.SetRemote(false);
    EXPECT_EQ(Result::NoFirmwareClass, wmi.Connect(L"Local(127.0.0.1)", L"", L""));
    EXPECT_FALSE(wmi.IsConnected());
}
