// Windows parts of TStrUtils: media types from the registry and a small
// matcher for the resolution pattern.
#include "shared/text/StrUtils.h"
#include "shared/text/Utf8.h"

#include <windows.h>

#include <cwchar>

namespace Tarnwick::Shared {

namespace {

// ---------------------------------------------------------------------------
// Registry

constexpr wchar_t ContentTypeValue[] = L"Content Type";
// Registry key names are at most 255 characters long.
constexpr DWORD MaxKeyNameLength = 256;

// The "Content Type" string of HKEY_CLASSES_ROOT\<Extension>, or empty.
std::wstring ReadContentType(const wchar_t* Extension)
{
    DWORD Size = 0;
    if (RegGetValueW(HKEY_CLASSES_ROOT, Extension, ContentTypeValue, RRF_RT_REG_SZ, nullptr, nullptr, &Size) !=
            ERROR_SUCCESS ||
        Size < sizeof(wchar_t)) {
        return {};
    }
    std::wstring Value(Size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CLASSES_ROOT, Extension, ContentTypeValue, RRF_RT_REG_SZ, nullptr, Value.data(), &Size) !=
        ERROR_SUCCESS) {
        return {};
    }
    Value.resize(std::wcslen(Value.c_str()));
    return Value;
}

// ---------------------------------------------------------------------------
// Resolution pattern

bool IsDigit(char C)
{
    return C >= '0' && C <= '9';
}

std::size_t DigitRunEnd(std::string_view Text, std::size_t Pos)
{
    while (Pos < Text.size() && IsDigit(Text[Pos])) {
        ++Pos;
    }
    return Pos;
}

} // namespace

// Every subkey of HKEY_CLASSES_ROOT that starts with a dot and carries a
// "Content Type" string.
TMIMETypeTable TStrUtils::GetSystemMIMETypes()
{
    TMIMETypeTable Table;
    wchar_t Name[MaxKeyNameLength];
    for (DWORD Index = 0;; ++Index) {
        DWORD NameLength = MaxKeyNameLength;
        const LSTATUS Status =
            RegEnumKeyExW(HKEY_CLASSES_ROOT, Index, Name, &NameLength, nullptr, nullptr, nullptr, nullptr);
        if (Status == ERROR_MORE_DATA) {
            continue;
        }
        if (Status != ERROR_SUCCESS) {
            break; // ERROR_NO_MORE_ITEMS, or a hive that cannot be read
        }
        if (NameLength < 2 || Name[0] != L'.') {
            continue;
        }
        const std::wstring ContentType = ReadContentType(Name);
        if (!ContentType.empty()) {
            Table.insert_or_assign(LowerCase(Utf8::FromWide({Name, NameLength})), LowerCase(Utf8::FromWide(ContentType)));
        }
    }
    return Table;
}

// Leftmost match of ([0-9]+)x([0-9]+). A match can only begin where a run of
// digits begins, and the width is always that whole run (an 'x' must follow
// it directly), so each run is tried once.
bool TStrUtils::FindResolution(std::string_view Value, std::string_view& WidthText, std::string_view& HeightText)
{
    std::size_t Pos = 0;
    while (Pos < Value.size()) {
        if (!IsDigit(Value[Pos])) {
            ++Pos;
            continue;
        }
        const std::size_t WidthEnd = DigitRunEnd(Value, Pos);
        const std::size_t HeightStart = WidthEnd + 1;
        if (HeightStart < Value.size() && Value[WidthEnd] == 'x' && IsDigit(Value[HeightStart])) {
            WidthText = Value.substr(Pos, WidthEnd - Pos);
            HeightText = Value.substr(HeightStart, DigitRunEnd(Value, HeightStart) - HeightStart);
            return true;
        }
        Pos = WidthEnd;
    }
    return false;
}

} // namespace Tarnwick::Shared
