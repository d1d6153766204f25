/*
 * Gives a test its own simulated board and a connection object that reaches it through a locator
 * callback in place of the real service. Tests change the board with script text, connect through
 * one of the two helpers, then compare result codes with the counters and call log read back from
 * the board.
 */
#pragma once
// A connection object wired to a simulated board of its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <qorv/com.h>
#include "board_model.h"
#include "wbem_sim.h"
#include "wmiaccess/wmimethod.h"

class BoardTest : public ::testing::Test {
protected:
    // Declared first so that COM is initialised before the members below are built and is released
    // after they are destroyed.
    qorv::com_init com_;
    std::shared_ptr<boardsim::BoardModel> board = std::make_shared<boardsim::BoardModel>();
    // The callback captures the fixture and reads board when a locator is requested, so board must
    // stay set while wmi can connect.
    WMIACCESS::CWmiMethod wmi{[this](IWbemLocator** locator) { return boardsim::CreateLocator(board, locator); }};

    // A failed ASSERT returns from this helper only; the calling test carries on with the failure
    // recorded.
    void Script(const std::wstring& text)
    {
        std::wstring error;
        ASSERT_TRUE(board->Script(text, &error)) << std::string(error.begin(), error.end());
    }
    long Count(const wchar_t* key) { return std::stol(board->Read(key)); }
    long Traffic() { return Count(L"traffic"); }
    std::wstring Calls() { return board->Read(L"calls"); }

    uint8_t ConnectLocal()
    {
        wmi.SetRemote(false);
        return wmi.Connect(L"Local(127.0.0.1)", L"", L"");
    }
    uint8_t ConnectRemote(const wchar_t* server = L"10.0.0.5", const wchar_t* user = L"admin",
                          const wchar_t* password = L"s3cret")
    {
        wmi.SetRemote(true);
        return wmi.Connect(server, user, password);
    }

    void StandardBoard()
    {
        Script(L"object 0 16 \"CPU\" value=45 info=0,90,5,1,0,0,0\n"
               L"object 0 17 \"System\" value=200 status=1 info=0,70,5,1,0,0,0\n"
               L"object 1 32 \"CPU FAN\" value=2400 info=0,6000,600,1,0,0,0\n"
               L"object 5 48 \"Smart FAN\" value=0x46321E14 value2=0x64503C28 setstatus=7\n"
               L"dio 8 8 in=0x05 out=0x02\n"
               L"wdt 255\n"
               L"remote 10.0.0.5 user=admin password=s3cret\n");
    }
    void SetUp() override { StandardBoard(); }
};
