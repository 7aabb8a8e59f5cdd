// Registry.cpp - TRegistry over the advapi32 registry functions (see Registry.h).
#include "Registry.h"

#include <vector>

namespace forms {
namespace {

// The library's French texts; %s is the value name.
std::string Texte(const char* format, const std::string& name)
{
    // Replaces only the first "%s" in format. Both formats below contain exactly one, so for the
    // name "Port" the result ends in "'Port'".
    std::string text = format;
    text.replace(text.find("%s"), 2, name);
    return text;
}

const char* const kEchecEcriture = "Echec à la définition des données pour '%s'";
const char* const kTypeIncorrect = "Type de données incorrect pour '%s'";

// A leading backslash marks a path from the root key; it is removed before the path goes to the
// API. For example, "\Software\X" becomes "Software\X".
std::string SansRacine(const std::string& key)
{
    return !key.empty() && key[0] == '\\' ? key.substr(1) : key;
}

// Deletes subkey of base with everything below it: the NT family's RegDeleteKey refuses a
// key that still has subkeys.
bool SupprimerArbre(HKEY base, const std::string& subkey)
{
    HKEY key;
    if (RegOpenKeyExA(base, subkey.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        // Child names are collected first and deleted afterwards, because deleting during
        // enumeration would shift the indices that RegEnumKeyExA walks.
        std::vector<std::string> children;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            // length now holds the character count of the name, without the NUL.
            children.emplace_back(name, length);
        }
        for (const auto& child : children)
            SupprimerArbre(key, child);
        RegCloseKey(key);
    }
    // This runs even when the open failed, so a missing key simply reports false.
    return RegDeleteKeyA(base, subkey.c_str()) == ERROR_SUCCESS;
}

}  // namespace

TRegistry::~TRegistry()
{
    CloseKey();
}

void TRegistry::SetRootKey(HKEY root)
{
    CloseKey();
    root_ = root;
}

HKEY TRegistry::BaseFor(const std::string& key) const
{
    // An empty or unprefixed path is relative to the open key, when there is one. With no key
    // open, or with a leading backslash, the path is relative to root_.
    const bool relative = key.empty() || key[0] != '\\';
    return relative && current_ ? current_ : root_;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    const HKEY base = BaseFor(key);
    const std::string path = SansRacine(key);
    HKEY opened = nullptr;
    LONG result;
    if (canCreate) {
        DWORD disposition;
        result = RegCreateKeyExA(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &opened, &disposition);
    } else {
        result = RegOpenKeyExA(base, path.c_str(), 0, KEY_ALL_ACCESS, &opened);
    }
    // The current key is closed only after the call, since base may be current_. On failure no key
    // stays open.
    CloseKey();
    if (result != ERROR_SUCCESS)
        return false;
    current_ = opened;
    return true;
}

void TRegistry::CloseKey()
{
    if (current_)
        RegCloseKey(current_);
    current_ = nullptr;
}

std::string TRegistry::ReadString(const std::string& name)
{
    if (!current_)
        return {};
    DWORD type = 0, size = 0;
    // The first query only learns the size. An absent or empty value yields "".
    if (RegQueryValueExA(current_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        size == 0)
        return {};
    // The extra zeroed byte terminates the text even when the stored data has no NUL.
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(current_, name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return {};
    // Types other than REG_SZ and REG_EXPAND_SZ throw rather than return text.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(Texte(kTypeIncorrect, name));
    return std::string(data.data());  // up to the first NUL
}

void EchecEcriture(const std::string& name)
{
    throw ERegistryException(Texte(kEchecEcriture, name));
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    // The size counts the terminating NUL. Having no open key also throws.
    if (!current_ || RegSetValueExA(current_, name.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
        EchecEcriture(name);
}

bool TRegistry::KeyExists(const std::string& key)
{
    HKEY opened;
    // Only read and enumerate rights are asked for, unlike OpenKey's KEY_ALL_ACCESS.
    if (RegOpenKeyExA(BaseFor(key), SansRacine(key).c_str(), 0,
                      STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
                      &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

bool TRegistry::DeleteKey(const std::string& key)
{
    return SupprimerArbre(BaseFor(key), SansRacine(key));
}

}  // namespace forms
