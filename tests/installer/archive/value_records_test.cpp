// The RegistryValuesBlock as the installer takes it, and the keys a product may hold values
// under: records that are sound, or damaged in any field (skipped as a whole).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/value_records.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One values-record entry whose defaults are a sound text value under the product's key, removed
// at uninstall; each test changes only the fields it is about.
struct Value {
    unsigned char root = FolderRootLocalMachine, flags = ValueRemoveKey, type = ValueTypeText;
    std::string key = "Software\\Acme\\Lumen", name = "InstallPath";
    // The length-taking string constructor keeps the embedded zero, so the data is 13 bytes with
    // its own terminator inside the count; the "text without its zero" case drops it.
    std::string data = std::string("#InstallDir#\0", 13);
};

// Appends a little-endian length, then the bytes. With zero set, the length is two bytes and an
// uncounted terminator follows. Otherwise the length is four bytes and no terminator follows.
// Example: "ab" with zero gives 02 00 'a' 'b' 00; without it gives 02 00 00 00 'a' 'b'.
void Counted(Bytes& b, const std::string& s, bool zero)
{
    b.push_back(uint8_t(s.size()));
    b.push_back(uint8_t(s.size() >> 8));
    if (!zero) {
        b.push_back(uint8_t(s.size() >> 16));
        b.push_back(uint8_t(s.size() >> 24));
    }
    b.insert(b.end(), s.begin(), s.end());
    if (zero)
        b.push_back(0);
}

// Builds a whole block. It starts with an 8-byte header: the four signature letters, the
// little-endian version and two zero bytes. Each entry then adds a 4-byte head (root, flags, type,
// 0), key and name as zero-terminated texts with two-byte counts, and data with a four-byte count.
// An empty list yields only the header.
Bytes Record(const std::vector<Value>& values, uint16_t version = RegistryValuesVersion)
{
    Bytes b = {'R', 'V', 'A', 'L', uint8_t(version), uint8_t(version >> 8), 0, 0};
    for (const Value& v : values) {
        // The fourth head byte is always written as zero.
        b.insert(b.end(), {v.root, v.flags, v.type, 0});
        Counted(b, v.key, true);
        Counted(b, v.name, true);
        // Data takes the four-byte count and no added terminator, so a text's zero must be part of
        // v.data itself.
        Counted(b, v.data, false);
    }
    return b;
}

// True only when CheckRegistryValues accepts the record; the damaged-record cases expect one bad
// entry to refuse the whole block.
bool Check(const Bytes& b)
{
    return CheckRegistryValues(b.data(), uint32_t(b.size()));
}

// The keys of the entry rules: the product's own, its ProgID, an extension's values only
// when checked as ours and never removed.
TEST(RegistryValues, KeysAProductMayHoldValuesUnder)
{
    // Short aliases keep each case on one line.
    const unsigned char M = FolderRootLocalMachine, U = FolderRootCurrentUser;
    const unsigned char Ours = ValueIfOurs, Remove = ValueRemoveKey;
    // The rows show that key matching ignores case and that a vendor key alone passes while bare
    // Software does not. Doubled or leading backslashes fail. An extension's key passes only with
    // ValueIfOurs set and ValueRemoveKey clear.
    struct Case {
        unsigned char root, flags;
        const char* key;
        bool ok;
    } cases[] = {
        {M, Remove, "Software\\Acme\\Lumen", true},
        {U, Remove, "SOFTWARE\\Acme\\Lumen\\Settings\\Deep", true},
        {M, Remove, "Software\\Acme", true},
        {M, Remove, "Software", false},
        {M, Remove, "System\\CurrentControlSet\\Services\\Lumen", false},
        {U, Remove, "Software\\microsoft\\Lumen", false},
        {M, Remove, "Software\\Policies\\Acme", false},
        {M, Remove, "Software\\Wow6432Node\\Microsoft\\Lumen", false},
        {M, Remove, "Software\\\\Acme\\Lumen", false},
        {M, Remove, "\\Software\\Acme\\Lumen", false},
        {M, Remove, "Software\\Classes\\Acme.Lumen.Note\\shell\\open\\command", true},
        {M, Remove, "Software\\Classes\\exefile\\shell\\open\\command", false},
        {M, Remove, "Software\\Classes\\Microsoft.Word\\shell", false},
        {U, Ours, "Software\\Classes\\.lumen", true},
        {U, Ours, "Software\\Classes\\.lumen\\OpenWithProgids", true},
        {U, 0, "Software\\Classes\\.lumen", false},
        {U, Ours | Remove, "Software\\Classes\\.lumen\\OpenWithProgids", false},
    };
    for (const Case& c : cases) {
        // Zero-initialised, so the name, data and type that the cases leave alone are empty or
        // zero.
        ValueEntry e = {};
        e.root = c.root;
        e.flags = c.flags;
        e.key = c.key;
        // The length counts characters without a terminator, the way ReadValueEntry reports a key
        // it has read.
        e.keyLength = uint32_t(std::string(c.key).size());
        EXPECT_EQ(IsValueKeyAllowed(e), c.ok) << c.key;
    }
}

TEST(RegistryValues, SoundRecordsAreReadEntryByEntry)
{
    // An unnamed number value under the current user with no flags: four little-endian bytes
    // holding 3.
    Value number;
    number.type = ValueTypeNumber;
    number.name = "";
    number.data = std::string("\x03\0\0\0", 4);
    number.root = FolderRootCurrentUser;
    number.flags = 0;
    // A path entry has an empty key and name; the damaged-record table shows that such an entry
    // with a key is refused. Its 17 data bytes include the zero.
    Value path;
    path.flags = ValuePathEntry;
    path.key = path.name = "";
    path.data = std::string("#InstallDir#\\bin\0", 17);
    Bytes record = Record({Value(), number, path});
    ASSERT_TRUE(Check(record));
    EXPECT_TRUE(Check(Record({})));  // no values
    // Reading begins past the record's header; each ReadValueEntry call advances at past one
    // entry, so three calls read the three entries in order.
    uint32_t at = ExtensionHeaderSize;
    ValueEntry e;
    ASSERT_TRUE(ReadValueEntry(record.data(), uint32_t(record.size()), &at, &e));
    EXPECT_EQ(std::string(e.key, e.keyLength), "Software\\Acme\\Lumen");
    // The zero that Counted wrote after the key follows its counted characters.
    EXPECT_EQ(e.key[e.keyLength], 0);  // usable as a terminated text
    // The 13 counted bytes include the text's zero, which is why STREQ can read the data as C
    // text.
    EXPECT_STREQ(reinterpret_cast<const char*>(e.data), "#InstallDir#");
    EXPECT_EQ(e.dataLength, 13u);
    EXPECT_EQ(e.flags, ValueRemoveKey);
    ASSERT_TRUE(ReadValueEntry(record.data(), uint32_t(record.size()), &at, &e));
    EXPECT_EQ(e.type, ValueTypeNumber);
    EXPECT_EQ(e.root, FolderRootCurrentUser);
    EXPECT_EQ(e.nameLength, 0u);
    ASSERT_TRUE(ReadValueEntry(record.data(), uint32_t(record.size()), &at, &e));
    EXPECT_EQ(e.flags, ValuePathEntry);
    // After the last entry the cursor sits exactly at the record's end, with no bytes left over.
    EXPECT_EQ(at, record.size());
}

TEST(RegistryValues, ADamagedOrForeignRecordWritesNothing)
{
    // A sound entry comes first and the changed one second, so every refusal shows that one bad
    // entry rejects the entire record.
    auto with = [](void (*change)(Value&)) {
        Value v;
        change(v);
        return Record({Value(), v});
    };
    Bytes truncated = Record({Value()});
    // Dropping the last byte cuts the final counted byte of the data.
    truncated.pop_back();
    Bytes foreign = Record({Value()});
    foreign[0] = 'X';
    Bytes lengthPastEnd = Record({Value()});
    // Offset 12 is the low byte of the first key's length: 8 header bytes, then the 4-byte head.
    // The length 19 becomes 0xF0 (240), far beyond the record's 65 bytes.
    lengthPastEnd[8 + 4] = 0xF0;
    Bytes nameWithoutZero = Record({Value()});
    // The offset is header 8, head 4, key count 2, 19 key characters, key zero 1, name count 2,
    // then 11 name characters. It lands on the name's terminator, and 'x' leaves the name without
    // one.
    nameWithoutZero[8 + 4 + 2 + 19 + 1 + 2 + 11] = 'x';
    struct Case {
        const char* what;
        Bytes record;
    } cases[] = {
        {"truncated", truncated},
        {"another signature", foreign},
        {"version 1", Record({Value()}, 1)},
        {"a later version", Record({Value()}, 3)},
        {"key length past the end", lengthPastEnd},
        {"a name without its zero", nameWithoutZero},
        {"header only in part", Bytes{'R', 'V', 'A', 'L', 2}},
        {"HKCR", with([](Value& v) { v.root = FolderRootClassesRoot; })},
        {"HKU", with([](Value& v) { v.root = FolderRootUsers; })},
        {"binary type", with([](Value& v) { v.type = 3; })},
        {"multi-string type", with([](Value& v) { v.type = 7; })},
        {"number of 3 bytes",
         with([](Value& v) { v.type = ValueTypeNumber, v.data = std::string("ab\0", 3); })},
        {"text with a zero inside", with([](Value& v) { v.data = std::string("a\0b\0", 4); })},
        {"text without its zero", with([](Value& v) { v.data = "ab"; })},
        {"empty text data", with([](Value& v) { v.data = ""; })},
        {"name with a zero", with([](Value& v) { v.name = std::string("a\0b", 3); })},
        {"name too long",
         with([](Value& v) { v.name = std::string(MaxValueNameLength + 1, 'n'); })},
        {"key too long",
         with([](Value& v) { v.key = "Software\\Acme\\" + std::string(250, 'k'); })},
        {"uninstall data's flag", with([](Value& v) { v.flags |= ValueHadData; })},
        {"a PATH entry with a key", with([](Value& v) { v.flags = ValuePathEntry; })},
    };
    // Every case must be refused. For scale, the too-long key is 14 + 250 = 264 characters.
    for (const Case& c : cases)
        EXPECT_FALSE(Check(c.record)) << c.what;
}

}  // namespace
