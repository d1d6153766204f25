// The stored connection record as the login reads it back from Set.ini:
// ConnectInfo1 split into host and user name, ConnectInfo2's digits read into
// cipher blocks and the deciphered blocks' text, Value and ConnectInfo3 as
// decimals. Input: the text of one value (the same text goes to every rule).

#include <cstring>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "rules/profiletext.h"
#include "settings/recordtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = fuzz::Utf16(data, size);

    const settings::HostAndUser split = settings::SplitConnectInfo1(text);
    FUZZ_CHECK(split.host.find(L' ') == std::wstring::npos);
    if (text.find(L' ') == std::wstring::npos) {
        FUZZ_CHECK(split.host == text && split.user.empty());
    } else {
        FUZZ_CHECK(split.host + L' ' + split.user == text);
    }
    // Both writers' forms split back into what they were given (the reader
    // drops the setup form's last blank).
    const settings::HostAndUser login = settings::SplitConnectInfo1(settings::FormatConnectInfo1Login(split.host, split.user));
    FUZZ_CHECK(login.host == split.host && login.user == split.user);
    std::wstring setup = settings::FormatConnectInfo1Setup(split.host, split.user);
    setup.pop_back();
    const settings::HostAndUser setupSplit = settings::SplitConnectInfo1(setup);
    FUZZ_CHECK(setupSplit.host == split.host && setupSplit.user == split.user);

    // The digits fill exactly the blocks they are said to fill: the buffer is
    // no larger, so a byte written past it is a sanitizer report.
    const size_t blocks = settings::RecordBlocks(text.size());
    FUZZ_CHECK(blocks * settings::kRecordPieceDigits >= text.size());
    FUZZ_CHECK(blocks * settings::kRecordPieceDigits < text.size() + settings::kRecordPieceDigits);
    const size_t bytes = blocks * settings::kCipherBlockBytes;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes == 0 ? 1 : bytes]());
    settings::ReadRecordDigits(text, buffer.get());

    std::wstring password;
    settings::AppendBlockText(buffer.get(), blocks, password);
    FUZZ_CHECK(password.size() <= bytes);
    for (wchar_t c : password) FUZZ_CHECK(c > 0 && c <= 0xFF);

    // The digits written for the blocks read back into the same blocks.
    const std::wstring digits = settings::RecordDigits(buffer.get(), bytes);
    FUZZ_CHECK(digits.size() == 2 * bytes);
    std::unique_ptr<unsigned char[]> again(new unsigned char[bytes == 0 ? 1 : bytes]());
    settings::ReadRecordDigits(digits, again.get());
    FUZZ_CHECK(std::memcmp(buffer.get(), again.get(), bytes) == 0);

    (void)profile::ParseDecimal(text);
    return 0;
}
