// The console's shared texts as a page worker writes them while the window
// thread copies them out to draw.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "state/sharedtext.h"

namespace {

TEST(SharedTextTest, AReaderCopiesOnlyWholeTextsWhileAWriterAlternates)
{
    // The two texts differ in every unit and in length, so a copy taken in
    // the middle of a write, or a mix of both, equals neither.
    const std::wstring longest(kTextUnits - 1, L'a');
    const std::wstring shorter(kTextUnits / 2, L'Z');
    SharedText text;
    text.Set(longest.c_str());

    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    std::thread writer([&] {
        while (!stop) {
            text.Set(shorter.c_str());
            text.Set(longest.c_str());
            writes += 2;
        }
    });
    while (writes == 0) ::Sleep(1);

    long seenLongest = 0, seenShorter = 0, mixed = 0;
    std::wstring firstMixed;
    for (int i = 0; i < 300000; ++i) {
        std::wstring copy;
        if (i % 2) {
            wchar_t units[kTextUnits];
            text.CopyTo(units);
            copy = units;
        } else {
            copy = text.Get();
        }
        if (copy == longest)
            ++seenLongest;
        else if (copy == shorter)
            ++seenShorter;
        else if (mixed++ == 0)
            firstMixed = copy;
    }
    stop = true;
    writer.join();

    EXPECT_EQ(0, mixed) << "first mixed copy: " << std::string(firstMixed.begin(), firstMixed.end());
    // Both texts were read, so the writer really ran alongside the reader.
    EXPECT_GT(seenLongest, 0);
    EXPECT_GT(seenShorter, 0);
    EXPECT_GT(writes.load(), 1000);
}

} // namespace
