// The owner kit: the wipe of secrets, the global memory owner, the guard of a
// selected GDI object and the socket owner, against the real platform.

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>

#include <qorv/select_object.h>
#include <qorv/unique_handle.h>
#include <qorv/wipe.h>

namespace {

// A text shortened after it held a longer secret: its buffer still holds the
// rest beyond its end, and the wipe must overwrite that too.
template <typename Text>
void ExpectWipedWhole()
{
    using Char = typename Text::value_type;
    Text text;
    text.reserve(64);
    text.assign(40, static_cast<Char>('S'));
    text.resize(5);
    const Char* const buffer = text.data();
    const size_t capacity = text.capacity();
    ASSERT_EQ(static_cast<Char>('S'), buffer[20]) << "the old secret is in the buffer beyond the text's end";

    qorv::wipe(text);

    EXPECT_TRUE(text.empty());
    // Kept for reuse, so the next text does not leave a copy in freed memory.
    ASSERT_EQ(buffer, text.data());
    ASSERT_EQ(capacity, text.capacity());
    size_t left = 0;
    for (size_t i = 0; i < capacity; ++i) left += buffer[i] != 0;
    EXPECT_EQ(0u, left) << "characters of the secret left in the buffer";
}

TEST(Wipe, OverwritesATextAndWhatItsBufferHeldBeyondItsEnd)
{
    {
        SCOPED_TRACE("std::string");
        ExpectWipedWhole<std::string>();
    }
    {
        SCOPED_TRACE("std::wstring");
        ExpectWipedWhole<std::wstring>();
    }
    std::wstring nothing;
    qorv::wipe(nothing);
    EXPECT_TRUE(nothing.empty());
}

TEST(Wipe, OverwritesABufferWholeOrTheBytesNamed)
{
    wchar_t password[9];
    for (wchar_t& c : password) c = L'p';
    qorv::wipe(password);
    for (wchar_t c : password) EXPECT_EQ(L'\0', c);

    unsigned char block[16];
    for (unsigned char& b : block) b = 0xA5;
    qorv::wipe(block, 10);
    for (size_t i = 0; i < sizeof block; ++i) EXPECT_EQ(i < 10 ? 0x00 : 0xA5, block[i]) << "byte " << i;
    qorv::wipe(nullptr, 10); // nothing to overwrite
}

TEST(GlobalMemoryOwner, FreesItsBlockOnceWhereverItMoves)
{
    qorv::unique_hglobal first(::GlobalAlloc(GMEM_MOVEABLE, 64));
    ASSERT_TRUE(first);
    const HGLOBAL block = first.get();
    ASSERT_NE(static_cast<UINT>(GMEM_INVALID_HANDLE), ::GlobalFlags(block));

    qorv::unique_hglobal second(std::move(first));
    EXPECT_FALSE(first);
    first.reset(); // holds nothing: frees nothing
    EXPECT_NE(static_cast<UINT>(GMEM_INVALID_HANDLE), ::GlobalFlags(block)) << "freed by the owner it left";

    second.reset();
    EXPECT_FALSE(second);
    EXPECT_EQ(static_cast<UINT>(GMEM_INVALID_HANDLE), ::GlobalFlags(block)) << "not freed";

    // Handed over, it is the taker's to free.
    qorv::unique_hglobal given(::GlobalAlloc(GMEM_FIXED, 16));
    ASSERT_TRUE(given);
    const HGLOBAL taken = given.release();
    EXPECT_FALSE(given);
    EXPECT_EQ(nullptr, ::GlobalFree(taken)) << "already freed by the owner that released it";
}

// A memory DC and two bitmaps for it; GDI gives a new memory DC a 1x1
// bitmap of its own, which is what a guard must put back.
class SelectionGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto* dc : {&dc_, &otherDc_}) dc->reset(::CreateCompatibleDC(nullptr));
        for (auto* bitmap : {&bitmap_, &otherBitmap_}) bitmap->reset(::CreateBitmap(4, 4, 1, 32, nullptr));
        ASSERT_TRUE(dc_ && otherDc_ && bitmap_ && otherBitmap_);
        original_ = Current(dc_.get());
        ASSERT_NE(nullptr, original_);
        ASSERT_EQ(original_, Current(otherDc_.get())) << "every new memory DC holds the same stock bitmap";
    }
    static HGDIOBJ Current(HDC dc) { return ::GetCurrentObject(dc, OBJ_BITMAP); }

    // Members end in reverse: the bitmaps outlive the DCs they may be in.
    qorv::unique_hgdiobj bitmap_, otherBitmap_;
    qorv::unique_hdc dc_, otherDc_;
    HGDIOBJ original_ = nullptr;
};

TEST_F(SelectionGuard, PutsBackWhatWasSelectedWhenItEnds)
{
    {
        const qorv::select_object selected(dc_.get(), bitmap_.get());
        EXPECT_TRUE(selected.selected());
        EXPECT_EQ(bitmap_.get(), Current(dc_.get()));
    }
    EXPECT_EQ(original_, Current(dc_.get()));

    // A bitmap can be in one DC at a time: selecting it into a second fails,
    // and that guard then restores nothing.
    const qorv::select_object first(dc_.get(), bitmap_.get());
    {
        const qorv::select_object second(otherDc_.get(), bitmap_.get());
        EXPECT_FALSE(second.selected());
        const qorv::select_object none(otherDc_.get(), nullptr);
        EXPECT_FALSE(none.selected());
    }
    EXPECT_EQ(bitmap_.get(), Current(dc_.get()));
    EXPECT_EQ(original_, Current(otherDc_.get()));
}

TEST_F(SelectionGuard, MovingHandsOverTheOneRestore)
{
    qorv::select_object kept;
    {
        qorv::select_object selected(dc_.get(), bitmap_.get());
        kept = std::move(selected);
        EXPECT_FALSE(selected.selected());
    }
    EXPECT_EQ(bitmap_.get(), Current(dc_.get())) << "restored by the guard it was moved out of";

    // A guard given another selection first puts back the one it held.
    kept = qorv::select_object(otherDc_.get(), otherBitmap_.get());
    EXPECT_EQ(original_, Current(dc_.get()));
    EXPECT_EQ(otherBitmap_.get(), Current(otherDc_.get()));

    kept.restore();
    EXPECT_FALSE(kept.selected());
    EXPECT_EQ(original_, Current(otherDc_.get()));
    kept.restore(); // once only
    EXPECT_EQ(original_, Current(otherDc_.get()));
}

// Each owner releases something whose release fails and sets the thread's
// last error (the check below proves it does); the owner puts back the value
// its caller set, so an owner going out of scope never hides the error the
// caller is about to read.
TEST(OwnerKit, ReleasingKeepsTheCallersLastError)
{
    WSADATA wsa;
    ASSERT_EQ(0, ::WSAStartup(MAKEWORD(2, 2), &wsa));
    struct Case {
        const char* name;
        std::function<void(bool owned)> releaseStale; // owned: through the owner, else bare
    };
    const Case cases[] = {
        {"unique_socket: a socket closed behind its back",
         [](bool owned) {
             const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
             ASSERT_NE(INVALID_SOCKET, s);
             ::closesocket(s);
             ::SetLastError(0xC0DE);
             if (owned) {
                 qorv::unique_socket stale(s);
             } else {
                 ::closesocket(s);
             }
         }},
        {"unique_hglobal: a block freed behind its back",
         [](bool owned) {
             const HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 16);
             ASSERT_NE(nullptr, block);
             ::GlobalFree(block);
             ::SetLastError(0xC0DE);
             if (owned) {
                 qorv::unique_hglobal stale(block);
             } else {
                 ::GlobalFree(block);
             }
         }},
        {"select_object: a DC deleted behind its back",
         [](bool owned) {
             const qorv::unique_hgdiobj bitmap(::CreateBitmap(4, 4, 1, 32, nullptr));
             const HDC dc = ::CreateCompatibleDC(nullptr);
             ASSERT_TRUE(dc && bitmap);
             qorv::select_object selected(dc, bitmap.get());
             ASSERT_TRUE(selected.selected());
             ::DeleteDC(dc);
             ::SetLastError(0xC0DE);
             if (owned) {
                 selected.restore();
             } else {
                 ::SelectObject(dc, bitmap.get());
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.releaseStale(false);
        ASSERT_NE(0xC0DEu, ::GetLastError()) << "the bare release leaves the last error alone: nothing to keep";
        c.releaseStale(true);
        EXPECT_EQ(0xC0DEu, ::GetLastError());
    }
    ::WSACleanup();
}

} // namespace
