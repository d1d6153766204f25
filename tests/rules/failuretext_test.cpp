// The login panel's texts for a failed connection: each result code that has
// one, and none for every other code.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "rules/failuretext.h"
#include "rules/records.h"

namespace {

namespace R = WMIACCESS::Result;

TEST(FailureTexts, EachConnectionFailureHasItsTextAndNoOtherCodeHasOne)
{
    const std::map<int, std::wstring> texts = {
        {R::QueryFailed, L"Other Unknow Error"},
        {R::NoClientSecurity, L"Other Unknow Error"},
        {R::NoInstancePath, L"Other Unknow Error"},
        {R::FirmwareClassFailed, L"Other Unknow Error"},
        {R::QuerySecurityFailed, L"Can't connect to server"},
        {R::NoLocator, L"Can't connect to server"},
        {R::ConnectFailed, L"Can't connect to server"},
        {R::SecurityFailed, L"Can't connect to server"},
        {R::NoFirmwareClass, L"Not Support Qorv"},
        {R::BadAddress, L"Illegal IP-Address"},
        {R::ConnectionLost, L"Server is OFF Line"},
        {R::AccessDenied, L"Username&Password error or insufficient privileges"},
    };
    for (int code = 0; code <= 0xFF; ++code) {
        SCOPED_TRACE(code);
        const wchar_t* text = login::FailureText(static_cast<uint8_t>(code));
        const auto expected = texts.find(code);
        if (expected == texts.end()) {
            EXPECT_EQ(nullptr, text);
        } else {
            ASSERT_NE(nullptr, text);
            EXPECT_EQ(expected->second, text);
        }
    }
}

} // namespace
