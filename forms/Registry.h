// Registry.h - TRegistry, registry access in the manner of the class library: one object per
// task, a root key, one current key opened by path, string values, recursive key deletion.
// Failures to read or write a value raise ERegistryException with the library's French texts.
//
// Paths: a path that starts with "\" is taken from the root key; any other is taken from the
// current key, or from the root key when no key is open. Opening a key makes it the current
// key and closes the previous one.
#pragma once

#include <windows.h>

#include <string>

#include "SysUtils.h"

namespace forms {

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// Raises the exception of a value that could not be written ("Echec à la définition des
// données pour '<name>'").
[[noreturn]] void EchecEcriture(const std::string& name);

class TRegistry {
public:
    TRegistry() = default;  // root HKEY_CURRENT_USER, no current key
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Attributes
    HKEY RootKey() const { return root_; }
    void SetRootKey(HKEY root);  // closes the current key
    HKEY CurrentKey() const { return current_; }

    // Operations
    // Opens key with full access, creating it when canCreate; false when that fails. A failed
    // open also closes the current key: what the caller writes next must not land in the key
    // that happened to be open before (the write raises instead, for want of a key).
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    // The string value name of the current key; empty when the value (or the key) is missing.
    // Raises when the value holds another type than REG_SZ or REG_EXPAND_SZ.
    std::string ReadString(const std::string& name);
    // Writes a REG_SZ value; raises when there is no current key or the write fails.
    void WriteString(const std::string& name, const std::string& value);
    // Whether key can be opened for reading.
    bool KeyExists(const std::string& key);
    // Deletes key with all its subkeys; false when it could not be deleted.
    bool DeleteKey(const std::string& key);

private:
    HKEY BaseFor(const std::string& key) const;
    HKEY root_ = HKEY_CURRENT_USER;
    HKEY current_ = nullptr;
};

}  // namespace forms
