#include "rules/profiletext.h"

#include <cwchar>

namespace profile {

namespace {

bool IsLeadingBlank(wchar_t c, const CodePageView& codePage) noexcept
{
    if (codePage.isSpace(c)) return true;
    const char b = codePage.narrow(c);
    return b == ' ' || b == '\t';
}

bool IsBlankByte(char c) noexcept
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) noexcept
{
    while (!text.empty() && IsBlankByte(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankByte(text.back())) text.remove_suffix(1);
    return text;
}

char AsciiLower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

} // namespace

std::wstring SanitizeProfileText(const std::wstring& text, Part part, const CodePageView& codePage)
{
    std::wstring out = text;
    for (wchar_t& c : out)
        if (c < 0x20 || c == 0x7F) c = L'?';
    if (part == Part::LookupKey) {
        for (wchar_t& c : out)
            if (c == L'=' || codePage.narrow(c) == '=') c = L'_';
    }
    if (part == Part::Key || part == Part::LookupKey) {
        // The key's line must not read as a section or a comment once the
        // writer has dropped its leading blanks and converted it to 8 bits.
        size_t start = 0;
        while (start < out.size() && IsLeadingBlank(out[start], codePage)) ++start;
        out.erase(0, start);
        if (!out.empty()) {
            const char first = codePage.narrow(out[0]);
            if (first == '[' || first == ';') out[0] = L'_';
        }
    }
    return out;
}

std::string WithEntry(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view value)
{
    constexpr size_t npos = std::string_view::npos;
    const std::string_view wanted = Trimmed(key);
    bool inSection = false;
    size_t insertAt = npos; // just after the section's last line that is not blank
    for (size_t pos = 0; pos < file.size();) {
        const size_t newline = file.find('\n', pos);
        const size_t next = newline == npos ? file.size() : newline + 1;
        size_t end = newline == npos ? file.size() : newline;
        if (end > pos && file[end - 1] == '\r') --end;
        const std::string_view raw = file.substr(pos, end - pos);
        const std::string_view line = Trimmed(raw);
        if (!line.empty() && line.front() == '[') {
            if (inSection) break;
            const size_t close = line.find(']');
            const std::string_view name = Trimmed(line.substr(1, close == npos ? npos : close - 1));
            if (insertAt == npos && SameName(name, section)) {
                inSection = true;
                insertAt = next;
            }
        } else if (inSection && !line.empty()) {
            const size_t equals = raw.find('=');
            if (SameName(Trimmed(raw.substr(0, equals)), wanted)) {
                // Only the value changes; the line keeps its own key text.
                const size_t valueAt = equals == npos ? end : pos + equals + 1;
                std::string out(file.substr(0, valueAt));
                if (equals == npos) out += '=';
                out += value;
                out += file.substr(end);
                return out;
            }
            insertAt = next;
        }
        pos = next;
    }

    std::string out;
    out.reserve(file.size() + section.size() + key.size() + value.size() + 8);
    out += file.substr(0, insertAt == npos ? file.size() : insertAt);
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    if (insertAt == npos) {
        out += '[';
        out += section;
        out += "]\r\n";
    }
    out += key;
    out += '=';
    out += value;
    out += "\r\n";
    if (insertAt != npos) out += file.substr(insertAt);
    return out;
}

long ParseDecimal(const std::wstring& text) noexcept
{
    return std::wcstol(text.c_str(), nullptr, 10);
}

} // namespace profile
