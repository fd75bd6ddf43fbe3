// The current user's hierarchical key store with string values: what the
// bridge's registry calls work on. On Windows it is the user's registry hive;
// on Linux a store of our own, shared by every app of the user.
//
// A key is a path of key names separated by "\", relative to the user's root;
// one leading separator is dropped, so "\A\B" and "A\B" name the same key, and
// the empty path names the root itself. Key names and value names compare
// without regard to letter case, as the registry's do; they keep the case they
// were first written with.
//
// Implemented by platform/gtk/KeyStore_sqlite.cpp and
// platform/win32/KeyStore_win32.cpp.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Tarnwick::Platform {

// The store refused an operation (a value that is not a string, a write the
// store could not complete, a store that cannot be opened). The text says
// what failed, where, and the store's own reason.
class EKeyStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IKeyStore {
public:
    virtual ~IKeyStore() = default;

    // Writes Value as a string under Name in Key, creating Key and any missing
    // parent keys, and replacing a value of that name whatever its type.
    // False when Key cannot be created (a path with an empty name inside);
    // throws EKeyStoreError when the store refuses the write.
    virtual bool WriteValue(std::string_view Key, std::string_view Name, std::string_view Value) = 0;

    // The string value Name of Key; nothing when Key or the value does not
    // exist. Throws EKeyStoreError when the value exists but is not a string.
    virtual std::optional<std::string> ReadValue(std::string_view Key, std::string_view Name) = 0;

    // Whether Key exists and holds a value Name.
    virtual bool ValueExists(std::string_view Key, std::string_view Name) = 0;

    // Deletes the value Name of Key; false when Key or the value does not exist.
    virtual bool DeleteValue(std::string_view Key, std::string_view Name) = 0;

    // Whether Key exists.
    virtual bool KeyExists(std::string_view Key) = 0;

    // Deletes Key with all its subkeys and values, depth first; false when Key
    // does not exist. The root itself is never deleted (false).
    virtual bool DeleteKey(std::string_view Key) = 0;
};

// The current user's store (Linux: $XDG_CONFIG_HOME/tarnwick/registry.db). It
// is opened on first use; an error to open it surfaces as EKeyStoreError from
// the operation that needed it.
std::unique_ptr<IKeyStore> OpenUserKeyStore();

} // namespace Tarnwick::Platform
