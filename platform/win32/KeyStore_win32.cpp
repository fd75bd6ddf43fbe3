// IKeyStore on HKEY_CURRENT_USER. The registry itself compares key and value
// names without regard to case and keeps the case they were created with;
// keys are opened with full access in the native view, so a key the user may
// read but not change counts as one that cannot be opened.
#include "platform/win32/KeyStore_win32.h"

#include "platform/win32/UiThread_win32.h"
#include "shared/text/Utf8.h"

#include <optional>
#include <ranges>
#include <utility>
#include <string_view>
#include <vector>

#include <windows.h>

namespace Tarnwick::Platform {
namespace {

using Shared::Utf8::FromWide;
using Shared::Utf8::ToWide;
using Win32::SystemMessage;

// Separates key names in a registry path, both in the paths built here and in the Key arguments
// that callers pass.
constexpr wchar_t KeySeparator = L'\\';
// Longest key name the registry allows, plus the terminating zero.
constexpr DWORD MaxKeyNameLength = 256;

// Owns one open registry key handle and closes it on destruction. It can only be moved: a move
// leaves the source null, so the handle is closed exactly once. Out gives an API the address to
// fill in the handle.
class TRegistryKey {
public:
    TRegistryKey() = default;
    explicit TRegistryKey(HKEY Key) : FKey(Key) {}
    ~TRegistryKey()
    {
        if (FKey != nullptr)
            RegCloseKey(FKey);
    }
    TRegistryKey(TRegistryKey&& Other) noexcept : FKey(std::exchange(Other.FKey, nullptr)) {}
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;
    TRegistryKey& operator=(TRegistryKey&&) = delete;
    HKEY Get() const { return FKey; }
    HKEY* Out() { return &FKey; }
    explicit operator bool() const { return FKey != nullptr; }

private:
    HKEY FKey = nullptr;
};

// Wraps a name in double quotes for the error messages.
std::string Quoted(std::string_view Text)
{
    return "\"" + std::string(Text) + "\"";
}

class TRegistryKeyStore final : public IKeyStore {
public:
    explicit TRegistryKeyStore(std::wstring RootPath) : FRootPath(std::move(RootPath)) {}

    bool WriteValue(std::string_view Key, std::string_view Name, std::string_view Value) override
    {
        const std::optional<std::wstring> Path = FullPath(Key);
        if (!Path)
            return false;
        TRegistryKey Opened;
        // Creates any missing keys along the path. If the key cannot be created or opened the call
        // returns false, whereas a failed write below throws.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, Path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, Opened.Out(), nullptr) != ERROR_SUCCESS)
            return false;
        const std::wstring Data = ToWide(Value);
        // The byte count includes the terminating zero: "abc" is 4 characters, so 8 bytes.
        const auto Size = static_cast<DWORD>((Data.size() + 1) * sizeof(wchar_t));
        const LSTATUS Status = RegSetValueExW(Opened.Get(), ToWide(Name).c_str(), 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(Data.c_str()), Size);
        if (Status != ERROR_SUCCESS)
            throw EKeyStoreError("Cannot write the value " + Quoted(Name) + " of the key " + Quoted(Key) + ": " +
                                 SystemMessage(static_cast<DWORD>(Status)));
        return true;
    }

    std::optional<std::string> ReadValue(std::string_view Key, std::string_view Name) override
    {
        const TRegistryKey Opened = OpenFullAccess(Key);
        if (!Opened)
            return std::nullopt;
        const std::wstring WideName = ToWide(Name);
        DWORD Type = 0;
        DWORD Size = 0;
        // This first query passes no buffer and only yields the type and the size in bytes; a
        // value that is missing gives nothing.
        if (RegQueryValueExW(Opened.Get(), WideName.c_str(), nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS)
            return std::nullopt;
        // A value of any other type throws rather than reading as missing. REG_EXPAND_SZ comes
        // back as stored, with nothing expanded.
        if (Type != REG_SZ && Type != REG_EXPAND_SZ)
            throw EKeyStoreError("The value " + Quoted(Name) + " of the key " + Quoted(Key) +
                                 " is not a string (type " + std::to_string(Type) + ")");
        // The value may change between the two queries: ask again while it grows.
        std::wstring Data;
        LSTATUS Status = ERROR_MORE_DATA;
        while (Status == ERROR_MORE_DATA) {
            // The buffer is one character more than the reported size, so a value stored without a
            // terminator still ends in zero: 10 bytes give 6 characters, a 12-byte buffer. On
            // ERROR_MORE_DATA the call leaves the needed size in Size for the next round.
            Data.assign(Size / sizeof(wchar_t) + 1, L'\0');
            Size = static_cast<DWORD>(Data.size() * sizeof(wchar_t));
            Status = RegQueryValueExW(Opened.Get(), WideName.c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(Data.data()),
                                      &Size);
        }
        if (Status != ERROR_SUCCESS)
            return std::nullopt;
        Data.resize(Size / sizeof(wchar_t));
        // Stored data may end in any number of zeros; all of them are trimmed, so an empty string
        // reads back as empty.
        while (!Data.empty() && Data.back() == L'\0')
            Data.pop_back();
        return FromWide(Data);
    }

    bool ValueExists(std::string_view Key, std::string_view Name) override
    {
        const TRegistryKey Opened = OpenFullAccess(Key);
        // Like the other value methods, this needs the key to open with full access.
        return Opened &&
               RegQueryValueExW(Opened.Get(), ToWide(Name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }

    bool DeleteValue(std::string_view Key, std::string_view Name) override
    {
        const TRegistryKey Opened = OpenFullAccess(Key);
        return Opened && RegDeleteValueW(Opened.Get(), ToWide(Name).c_str()) == ERROR_SUCCESS;
    }

    bool KeyExists(std::string_view Key) override
    {
        const std::optional<std::wstring> Path = FullPath(Key);
        TRegistryKey Opened;
        // Opened with read access only, unlike the other methods, so this can be true for a key
        // that they cannot open.
        return Path && RegOpenKeyExW(HKEY_CURRENT_USER, Path->c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
                                     Opened.Out()) == ERROR_SUCCESS;
    }

    bool DeleteKey(std::string_view Key) override
    {
        const std::optional<std::wstring> Path = FullPath(Key);
        // The store's root itself, reached through an empty Key or a lone separator, is never
        // deleted.
        if (!Path || *Path == FRootPath)
            return false;
        const std::size_t Split = Path->rfind(KeySeparator);
        // With no separator, the key sits right under the hive, and the empty parent path opens
        // HKEY_CURRENT_USER itself. For example, root "Software\Demo" and Key "A\B" give the
        // parent "Software\Demo\A" and the name "B".
        const std::wstring ParentPath = Split == std::wstring::npos ? std::wstring() : Path->substr(0, Split);
        const std::wstring Name = Split == std::wstring::npos ? *Path : Path->substr(Split + 1);
        TRegistryKey Parent;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, ParentPath.c_str(), 0, KEY_ALL_ACCESS, Parent.Out()) != ERROR_SUCCESS)
            return false;
        return DeleteTree(Parent.Get(), Name);
    }

private:
    // The path under HKEY_CURRENT_USER of a key of this store, one leading
    // separator dropped; nothing when a name inside is empty.
    std::optional<std::wstring> FullPath(std::string_view Key) const
    {
        // With root "Software\Demo", both "\A\B" and "A\B" give "Software\Demo\A\B", while "A\\B",
        // "\\A" and "A\" give nothing.
        if (!Key.empty() && Key.front() == '\\')
            Key.remove_prefix(1);
        if (!Key.empty() && (Key.front() == '\\' || Key.back() == '\\' || Key.find("\\\\") != std::string_view::npos))
            return std::nullopt;
        if (Key.empty())
            return FRootPath;
        const std::wstring Relative = ToWide(Key);
        // With an empty root, the key path is used as it is, with no separator in front of it.
        return FRootPath.empty() ? Relative : FRootPath + KeySeparator + Relative;
    }

    TRegistryKey OpenFullAccess(std::string_view Key) const
    {
        TRegistryKey Opened;
        const std::optional<std::wstring> Path = FullPath(Key);
        // An invalid path falls through with Opened still empty, so both kinds of failure give an
        // empty key.
        if (Path && RegOpenKeyExW(HKEY_CURRENT_USER, Path->c_str(), 0, KEY_ALL_ACCESS, Opened.Out()) != ERROR_SUCCESS)
            return TRegistryKey();
        return Opened;
    }

    // Deletes Name under Parent: its subkeys first, from the last one listed
    // to the first, each the same way, then the key itself. True when the
    // key existed and its own deletion succeeded.
    static bool DeleteTree(HKEY Parent, const std::wstring& Name)
    {
        TRegistryKey Opened;
        if (RegOpenKeyExW(Parent, Name.c_str(), 0, KEY_ALL_ACCESS, Opened.Out()) != ERROR_SUCCESS)
            return false;
        // All the names are read before anything is deleted, because each deletion shifts the
        // indices that an enumeration walks. A child that cannot be deleted is skipped; its
        // parent's deletion then fails, since a key that still has subkeys cannot be deleted this
        // way.
        for (const std::wstring& Child : SubkeyNames(Opened.Get()) | std::views::reverse)
            DeleteTree(Opened.Get(), Child);
        return RegDeleteKeyW(Parent, Name.c_str()) == ERROR_SUCCESS;
    }

    static std::vector<std::wstring> SubkeyNames(HKEY Key)
    {
        std::vector<std::wstring> Names;
        std::wstring Name(MaxKeyNameLength, L'\0');
        for (DWORD Index = 0;; ++Index) {
            // On input, the length counts the whole buffer including the terminating zero; on
            // output, it is the name's length without the zero.
            DWORD Length = MaxKeyNameLength;
            // Any failure ends the list, including the normal end when there are no more items.
            if (RegEnumKeyExW(Key, Index, Name.data(), &Length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                return Names;
            Names.emplace_back(Name.data(), Length);
        }
    }

    std::wstring FRootPath;
};

} // namespace

std::unique_ptr<IKeyStore> OpenRegistryKeyStore(const std::string& RootPath)
{
    return std::make_unique<TRegistryKeyStore>(ToWide(RootPath));
}

std::unique_ptr<IKeyStore> OpenUserKeyStore()
{
    return OpenRegistryKeyStore("");
}

} // namespace Tarnwick::Platform
