// The Uninstall entry's name and the order of versions.
#include "core/upgrade.h"

#include "archive/archive_records.h"
#include "core/archive.h"
#include "base/shared.h"

EarlierInstallation Earlier;

bool UninstallKeyName(char* out, uint32_t size)
{
    const char* name = ProductIdOf(Archive.identity);
    // The product id wins; the language's product name is used only when the id is empty.
    if (!name[0] && CurrentTexts && CurrentTexts->productName)
        name = CurrentTexts->productName;
    bool ok = name[0] && CopyText(out, size, UninstallListKey) && AppendText(out, size, "\\") &&
              AppendText(out, size, name);
    // A failure at any step, an empty name or a key too long for size, leaves "" rather than a
    // partial key.
    if (!ok && size)
        out[0] = 0;
    return ok;
}

namespace {

// The number at the start of a part, and moves past it.
uint32_t Number(const char*& at)
{
    uint32_t value = 0;
    // A part without leading digits counts as 0, so "beta" against "0beta" is decided by the text
    // that follows.
    for (; *at >= '0' && *at <= '9'; ++at)
        value = value * 10 + static_cast<uint32_t>(*at - '0');
    return value;
}

}  // namespace

int CompareVersions(const char* a, const char* b)
{
    while (*a || *b) {
        // Example: "1.10" against "1.9" gives 1 against 1, then 10 against 9, so 1; "1.0" against
        // "1" finds b at its end, reads 0 there, and ends equal.
        uint32_t x = Number(a), y = Number(b);
        if (x != y)
            return x < y ? -1 : 1;
        // The rest of the part ("beta" in "2beta"), as text.
        for (; (*a && *a != '.') || (*b && *b != '.'); ++a, ++b) {
            // A dot reads as the end of its part, so "2.1" against "2beta" compares 0 with 'b' and
            // gives -1.
            char c = *a == '.' ? 0 : *a, d = *b == '.' ? 0 : *b;
            if (c != d)
                return static_cast<unsigned char>(c) < static_cast<unsigned char>(d) ? -1 : 1;
            if (!c)
                break;
        }
        while (*a && *a != '.')
            ++a;
        while (*b && *b != '.')
            ++b;
        // Stepping over the dot makes the next pass start at the digits of the next part.
        if (*a)
            ++a;
        if (*b)
            ++b;
    }
    return 0;
}

bool DowngradeRefused()
{
    const unsigned char* identity = Archive.identity;
    // Refused only when an entry was found, the archive lacks the allow-downgrade flag, the
    // entry's version is not empty, and it compares newer than this setup's display version.
    return Earlier.found && identity &&
           !(GetU16(identity + IdentityOffset::flags) & IdentityAllowDowngrade) &&
           Earlier.version[0] &&
           CompareVersions(Earlier.version, IdentityTextOf(identity, IdentityDisplayVersion)) > 0;
}
