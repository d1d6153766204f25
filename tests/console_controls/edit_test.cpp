// The skinned edit field: typing filters, the password copy, the change
// notice, what part of a long text is drawn, and where the caret blinks.

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

#include "control_host.h"
#include "skin/images.h"
#include "skin/myedit.h"
#include "skin/sharedimages.h"

using namespace controls_test;

namespace {

constexpr DWORD kVisibleChild = WS_CHILD | WS_VISIBLE;
constexpr UINT kId = 1015;
constexpr Gdiplus::ARGB kBlack = 0xFF000000;

// Widens byte by byte, which is right for the plain ASCII case names used in the picture file
// names.
std::wstring Wide(const char* s) { return std::wstring(s, s + std::strlen(s)); }

// ---- the visible part of a long text, with a fake font of 10 px a character

struct TailCase {
    const wchar_t* text;
    float width;
    const wchar_t* visible;
};
// Prints a case as, for example, abcdef_in_50, narrowing the text character by character.
void PrintTo(const TailCase& c, std::ostream* os)
{
    *os << std::string(c.text, c.text + std::wcslen(c.text)) << "_in_" << c.width;
}

class VisibleEditTextTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(VisibleEditTextTest, KeepsTheEndWithOneCharacterToSpare)
{
    const TailCase& c = GetParam();
    // A fixed 10 px per character makes the cut predictable and independent of installed fonts.
    // "abcdef" measures 60, which is over 50; "bcdef" would fit at exactly 50, and dropping one
    // more character gives the expected "cdef".
    const auto tenPerChar = [](const std::wstring& s) { return 10.0f * static_cast<float>(s.size()); };
    EXPECT_EQ(std::wstring(c.visible), VisibleEditText(c.text, c.width, tenPerChar));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, VisibleEditTextTest,
    ::testing::Values(TailCase{L"", 50.0f, L""},
                      TailCase{L"abcd", 50.0f, L"abcd"},
                      TailCase{L"abcde", 50.0f, L"abcde"},      // exactly as wide: not wider, kept whole
                      TailCase{L"abcdef", 50.0f, L"cdef"},      // five would fit; one fewer is shown
                      TailCase{L"0123456789ab", 50.0f, L"89ab"},
                      TailCase{L"W", 5.0f, L""}));              // nothing fits

// ---- fields in a host window

class EditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, host_.hwnd());
        host_.Reset();
        ASSERT_NE(nullptr, skin::SharedImages().editBackground.get());
    }

    void Make(CMyEDIT& edit, DWORD style, const RECT& rect, const skin::Look& look = skin::Look::InDialog(),
              float fontSize = 18.0f)
    {
        edit.backgroundImage = skin::SharedImages().editBackground.get();
        edit.fontSize = fontSize;
        ASSERT_TRUE(edit.Create(kVisibleChild | style, rect, host_.hwnd(), kId, look));
    }

    ControlHost& host_ = ControlHost::Shared();
};

// `text` is what remains of the typed "1a2.3" after the field's filter.
struct FilterCase {
    const char* name;
    DWORD style;
    const wchar_t* text;
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class EditFilterTest : public EditTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(EditFilterTest, TypedKeysPassTheFieldsFilter)
{
    const FilterCase& c = GetParam();
    CMyEDIT edit;
    Make(edit, c.style, {100, 100, 181, 126});
    // The style is read back from the window to show that the two filter bits were taken out
    // before it was created. WS_TABSTOP must be there although Make() does not pass it, so the
    // field adds it itself.
    const auto native = static_cast<DWORD>(::GetWindowLongPtrW(edit.GetHwnd(), GWL_STYLE));
    EXPECT_EQ(0u, native & (CMyEDIT::kDigitsOnlyStyle | CMyEDIT::kDecimalStyle)) << "the filters are ours";
    EXPECT_TRUE(native & WS_TABSTOP);
    host_.ClearRecords();

    TypeChars(edit.GetHwnd(), L"1a2.3");

    EXPECT_EQ(std::wstring(c.text), edit.GetText());
    EXPECT_EQ(std::wstring(c.text), edit.ShownText());
    // Rejected characters count here too. In the digits case five characters give five repaints
    // but just three change notices, for "123".
    EXPECT_EQ(5, host_.repaints()) << "every character asks for a repaint";
    const auto changes = host_.NoticesOf(WM_USER + 105);
    EXPECT_EQ(std::wcslen(c.text), changes.size()) << "one change notice per accepted character";
    // wParam carries the control's id, by which the parent can tell which field changed.
    for (const Notice& n : changes) EXPECT_EQ(kId, n.wParam);
    EXPECT_EQ(0, ::GetWindowTextLengthW(edit.GetHwnd())) << "the native text is not used";
    host_.Repaint();
    SaveShot(host_.surface(), {90, 90, 200, 140}, L"edit_filter_" + Wide(c.name));
}

INSTANTIATE_TEST_SUITE_P(Modes, EditFilterTest,
                         ::testing::Values(FilterCase{"digits", CMyEDIT::kDigitsOnlyStyle, L"123"},
                                           FilterCase{"decimal", CMyEDIT::kDecimalStyle, L"12.3"},
                                           FilterCase{"free", 0, L"1a2.3"}),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST_F(EditTest, BackspaceControlCharactersAndReleasedKeys)
{
    CMyEDIT edit;
    Make(edit, 0, {100, 100, 181, 126});
    TypeChars(edit.GetHwnd(), L"50%'s");
    EXPECT_EQ(L"50%'s", edit.GetText()) << "percent and apostrophe are ordinary characters";

    host_.ClearRecords();
    // Two backspaces remove "'s" and send two notices, the same one-per-change rule as for typed
    // characters.
    TypeChars(edit.GetHwnd(), L"\b\b");
    EXPECT_EQ(L"50%", edit.GetText());
    EXPECT_EQ(2u, host_.NoticesOf(WM_USER + 105).size());

    host_.ClearRecords();
    // Carriage return, tab and the other two control characters must neither enter the text nor
    // send a notice. Backspace is the one control character in this test that edits.
    TypeChars(edit.GetHwnd(), L"\r\t\x01\x7F");
    ::SendMessageW(edit.GetHwnd(), WM_CHAR, L'x', 0xC0000001); // the key's release
    ::SendMessageW(edit.GetHwnd(), WM_CHAR, 0x20AC, 1);       // beyond the range fields take
    EXPECT_EQ(L"50%", edit.GetText());
    EXPECT_TRUE(host_.NoticesOf(WM_USER + 105).empty());

    // These three empty the remaining "50%" before the records are cleared, so the checks below
    // see the fourth backspace alone.
    TypeChars(edit.GetHwnd(), L"\b\b\b");
    host_.ClearRecords();
    TypeChars(edit.GetHwnd(), L"\b");
    EXPECT_EQ(L"", edit.GetText());
    EXPECT_TRUE(host_.NoticesOf(WM_USER + 105).empty()) << "nothing left to remove";
    // As with a rejected character, a repaint is requested even though the text did not change.
    EXPECT_EQ(1, host_.repaints());
}

// `typed` is sent key by key, and `real` is what the filter lets through and GetText() must
// return.
struct PasswordCase {
    const char* name;
    DWORD style;
    const wchar_t* typed;
    const wchar_t* real;
};
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

class EditPasswordTest : public EditTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(EditPasswordTest, ShowsStarsKeepsTheRealText)
{
    const PasswordCase& c = GetParam();
    CMyEDIT edit;
    Make(edit, ES_PASSWORD | c.style, {197, 268, 479, 305}, skin::Look::InDialog(), 30.0f);
    ASSERT_TRUE(edit.IsPassword());

    TypeChars(edit.GetHwnd(), c.typed);
    EXPECT_EQ(std::wstring(c.real), edit.GetText());
    EXPECT_EQ(std::wstring(std::wcslen(c.real), L'*'), edit.ShownText());
    host_.Repaint();
    SaveShot(host_.surface(), {187, 258, 489, 315}, L"edit_password_" + Wide(c.name));

    edit.SetText(L"hello");
    EXPECT_EQ(L"*****", edit.ShownText());
    EXPECT_EQ(L"hello", edit.GetText());

    TypeChars(edit.GetHwnd(), L"\b");
    EXPECT_EQ(L"****", edit.ShownText());
    EXPECT_EQ(L"hell", edit.GetText());

    edit.Clear();
    EXPECT_EQ(L"", edit.ShownText());
    EXPECT_EQ(L"", edit.GetText());
}

INSTANTIATE_TEST_SUITE_P(
    Styles, EditPasswordTest,
    ::testing::Values(PasswordCase{"free", 0, L"abc", L"abc"},
                      // A filtered password field still keeps what it shows as stars.
                      PasswordCase{"digitsOnly", CMyEDIT::kDigitsOnlyStyle, L"1a2", L"12"}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

TEST_F(EditTest, LongTextShowsOnlyItsEnd)
{
    const RECT rect = {100, 100, 181, 126};
    const float width = static_cast<float>(rect.right - rect.left);
    const std::wstring text = L"1234567890123456789012345";
    CMyEDIT edit;
    Make(edit, 0, rect);

    // Widths as the field measures them: its font, with the surface's text rendering.
    Gdiplus::Bitmap scratch(16, 16, PixelFormat32bppPARGB);
    // Measured widths depend on the rendering hint, the font and the format, so all three must
    // match what the field uses. The hint is the one the host sets when it composes the surface.
    // If one side changes, the expected tail can differ from the drawn one.
    Gdiplus::Graphics g(&scratch);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    Gdiplus::FontFamily family(L"Arial");
    Gdiplus::Font font(&family, 18.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsLineLimit);
    const auto measure = [&](const std::wstring& s) {
        Gdiplus::RectF bounds;
        g.MeasureString(s.c_str(), static_cast<INT>(s.size()), &font, Gdiplus::PointF(0, 0), &format, &bounds);
        return bounds.Width;
    };
    // Without a usable font the widths would say nothing, and the comparisons further down could
    // pass or fail for the wrong reason.
    ASSERT_GT(measure(L"0"), 5.0f) << "the field's font is missing";
    // Being more than twice as wide as the 81 px field guarantees that the text has to be cut.
    ASSERT_GT(measure(text), 2 * width);

    const std::wstring visible = VisibleEditText(text, width, measure);
    ASSERT_FALSE(visible.empty());
    ASSERT_LT(visible.size(), text.size());
    EXPECT_EQ(text.substr(text.size() - visible.size()), visible) << "a tail of the text";
    // Checks the spare character from both sides: the tail with one more character still fits, and
    // with two more it is too wide.
    const size_t fitting = visible.size() + 1;
    EXPECT_LE(measure(text.substr(text.size() - fitting)), width) << "one character more would have fitted";
    EXPECT_GT(measure(text.substr(text.size() - fitting - 1)), width);

    // Drawing the whole text looks exactly like drawing only that tail.
    edit.SetText(text.c_str());
    host_.Repaint();
    // A snapshot is a copy, so it survives the second repaint, which overwrites the surface.
    const Picture whole = Snapshot(host_.surface());
    SaveShot(host_.surface(), {90, 90, 200, 140}, L"edit_long_text");
    edit.SetText(visible.c_str());
    host_.Repaint();
    const Picture tail = Snapshot(host_.surface());
    // Reaches 20 px past the right edge, so text running out of the field would show up as a
    // difference too.
    const RECT field = {rect.left, rect.top, rect.right + 20, rect.bottom};
    EXPECT_EQ(0, DifferingPixels(whole, tail, field));
    // Two empty fields would also be identical, so this makes sure that text was actually drawn.
    EXPECT_GT(CountPixels(whole, field, kBlack), 10) << "the tail is drawn";
}

struct CaretCase {
    const char* name;
    DWORD style;
    skin::Look look;
    int caretX;              // surface column of the caret
    int caretTop, caretEnd;  // surface rows of its ends
};
void PrintTo(const CaretCase& c, std::ostream* os) { *os << c.name; }

class EditCaretTest : public EditTest, public ::testing::WithParamInterface<CaretCase> {};

TEST_P(EditCaretTest, EmptyFocusedFieldBlinksItsCaret14PxIn)
{
    const CaretCase& c = GetParam();
    const RECT rect = {100, 100, 181, 126}; // 81 x 26, the shared field image's size
    CMyEDIT edit;
    Make(edit, c.style, rect, c.look);
    ::SetFocus(edit.GetHwnd());
    ASSERT_TRUE(edit.Editing());

    const int middle = (c.caretTop + c.caretEnd) / 2;
    const auto caretColumn = [&](const Picture& p) {
        int black = 0;
        for (int y = c.caretTop; y <= c.caretEnd; ++y) black += p.at(c.caretX, y) == kBlack;
        return black;
    };
    for (int tick = 0; tick < 4; ++tick) {
        SCOPED_TRACE(tick);
        host_.ClearRecords();
        ::SendMessageW(edit.GetHwnd(), WM_TIMER, CMyEDIT::kCaretTimer, 0);
        ASSERT_EQ(1, host_.repaints()) << "each tick asks for a repaint";
        const Picture shown = Snapshot(host_.surface());
        if (tick % 2 == 0) {
            if (tick == 0) SaveShot(host_.surface(), {c.caretX - 24, c.caretTop - 13, c.caretX + 80, c.caretEnd + 18},
                                    L"edit_caret_" + Wide(c.name));
            EXPECT_EQ(c.caretEnd - c.caretTop + 1, caretColumn(shown)) << "caret on, the whole height";
            EXPECT_NE(kBlack, shown.at(c.caretX, c.caretTop - 1));
            EXPECT_NE(kBlack, shown.at(c.caretX, c.caretEnd + 1));
            EXPECT_NE(kBlack, shown.at(c.caretX - 1, middle));
            EXPECT_NE(kBlack, shown.at(c.caretX + 1, middle));
        } else {
            EXPECT_EQ(0, caretColumn(shown)) << "caret off on the next tick";
        }
    }

    // A repaint without a tick shows no caret.
    host_.Repaint();
    EXPECT_EQ(0, caretColumn(Snapshot(host_.surface())));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, EditCaretTest,
    ::testing::Values(CaretCase{"dialog", 0, skin::Look::InDialog(), 114, 103, 118},
                      CaretCase{"page", 0, skin::Look::OnPage(), 128, 189, 204},
                      CaretCase{"password", ES_PASSWORD, skin::Look::InDialog(), 114, 108, 123}),
    [](const ::testing::TestParamInfo<CaretCase>& info) { return std::string(info.param.name); });

TEST_F(EditTest, EditingFollowsTheFocusAndThePress)
{
    CMyEDIT edit;
    Make(edit, 0, {100, 100, 181, 126});
    // Creating a field does not start editing; that takes the focus or a press.
    EXPECT_FALSE(edit.Editing());

    // A press with the pointer over the field starts editing and takes the focus.
    MovePointerOver(edit.GetHwnd());
    ::SendMessageW(edit.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(edit.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(edit.Editing());
    // The press has to move the real keyboard focus as well, because losing that focus is what
    // ends editing below.
    EXPECT_EQ(edit.GetHwnd(), ::GetFocus());

    ::SetFocus(host_.hwnd());
    EXPECT_FALSE(edit.Editing());

    // A tick after the focus went stops the timer and draws no caret.
    host_.ClearRecords();
    ::SendMessageW(edit.GetHwnd(), WM_TIMER, CMyEDIT::kCaretTimer, 0);
    // No repaint request shows that the late tick was ignored. The records were cleared after the
    // focus change, so a repaint caused by that change is not counted.
    EXPECT_EQ(0, host_.repaints());
}

} // namespace
