// The RegistryValuesBlock as the installer takes it: the keys a product may hold values
// under, and records that are sound, newer, or damaged in any field (skipped as a whole).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/value_records.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Value {
    unsigned char root = FolderRootLocalMachine, flags = ValueRemoveKey, type = ValueTypeText;
    std::string key = "Software\\Acme\\Lumen", name = "InstallPath", data = "#InstallDir#";
};

void Counted(Bytes& b, const std::string& s)
{
    b.push_back(uint8_t(s.size()));
    b.push_back(uint8_t(s.size() >> 8));
    b.insert(b.end(), s.begin(), s.end());
}

Bytes Record(const std::vector<Value>& values, uint16_t version = RegistryValuesVersion)
{
    Bytes b = {'R', 'V', 'A', 'L', uint8_t(version), uint8_t(version >> 8), 0, 0};
    for (const Value& v : values) {
        b.insert(b.end(), {v.root, v.flags, v.type, 0});
        Counted(b, v.key);
        Counted(b, v.name);
        Counted(b, v.data);
    }
    return b;
}

bool Check(const Bytes& b)
{
    return CheckRegistryValues(b.data(), uint32_t(b.size()));
}

TEST(RegistryValues, KeysAProductMayHoldValuesUnder)
{
    const uint32_t HKCR = 0x80000000, HKCU = 0x80000001, HKLM = 0x80000002, HKU = 0x80000003;
    struct Case {
        uint32_t root;
        const char* key;
        bool ok;
    } cases[] = {
        {HKLM, "Software\\Acme\\Lumen", true},
        {HKCU, "SOFTWARE\\Acme\\Lumen\\Settings\\Deep", true},
        {HKLM, "Software\\Acme", false},  // a maker's key holds its products
        {HKLM, "Software", false},
        {HKLM, "System\\CurrentControlSet\\Services\\Lumen", false},
        {HKLM, "Software\\Classes\\.lumen", false},
        {HKCU, "Software\\microsoft\\Lumen", false},
        {HKLM, "Software\\Policies\\Acme", false},
        {HKLM, "Software\\Wow6432Node\\Acme\\Lumen", false},
        {HKLM, "Software\\Acme\\", false},
        {HKLM, "Software\\\\Acme\\Lumen", false},
        {HKLM, "\\Software\\Acme\\Lumen", false},
        {HKCR, "Software\\Acme\\Lumen", false},
        {HKU, "Software\\Acme\\Lumen", false},
        {HKLM, "Softwares\\Acme\\Lumen", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProductValueKey(c.root, c.key, uint32_t(std::string(c.key).size())), c.ok)
            << c.key;
    std::string longKey = "Software\\Acme\\" + std::string(250, 'k');
    EXPECT_FALSE(IsProductValueKey(HKLM, longKey.data(), uint32_t(longKey.size())));
}

TEST(RegistryValues, SoundRecordsAreReadEntryByEntry)
{
    Value number;
    number.type = ValueTypeNumber;
    number.name = "";
    number.data = std::string("\x03\0\0\0", 4);
    number.root = FolderRootCurrentUser;
    number.flags = 0;
    Bytes record = Record({Value(), number});
    ASSERT_TRUE(Check(record));
    EXPECT_TRUE(Check(Record({})));            // no values
    EXPECT_TRUE(Check(Record({Value()}, 2)));  // a later version only appends
    uint32_t at = 0;
    RegistryValueEntry e;
    ASSERT_TRUE(NextRegistryValue(record.data(), uint32_t(record.size()), &at, &e));
    EXPECT_EQ(std::string(e.key, e.keyLength), "Software\\Acme\\Lumen");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.data), e.dataLength), "#InstallDir#");
    EXPECT_EQ(e.flags, ValueRemoveKey);
    ASSERT_TRUE(NextRegistryValue(record.data(), uint32_t(record.size()), &at, &e));
    EXPECT_EQ(e.type, ValueTypeNumber);
    EXPECT_EQ(e.root, FolderRootCurrentUser);
    EXPECT_EQ(e.nameLength, 0u);
    EXPECT_FALSE(NextRegistryValue(record.data(), uint32_t(record.size()), &at, &e));
}

TEST(RegistryValues, ADamagedOrForeignRecordWritesNothing)
{
    auto with = [](void (*change)(Value&)) {
        Value v;
        change(v);
        return Record({Value(), v});
    };
    Bytes truncated = Record({Value()});
    truncated.pop_back();
    Bytes foreign = Record({Value()});
    foreign[0] = 'X';
    Bytes lengthPastEnd = Record({Value()});
    lengthPastEnd[8 + 4] = 0xF0;
    struct Case {
        const char* what;
        Bytes record;
    } cases[] = {
        {"truncated", truncated},
        {"another signature", foreign},
        {"version 0", Record({Value()}, 0)},
        {"key length past the end", lengthPastEnd},
        {"header only in part", Bytes{'R', 'V', 'A', 'L', 1}},
        {"HKCR", with([](Value& v) { v.root = FolderRootClassesRoot; })},
        {"HKU", with([](Value& v) { v.root = FolderRootUsers; })},
        {"binary type", with([](Value& v) { v.type = 3; })},
        {"multi-string type", with([](Value& v) { v.type = 7; })},
        {"number of 3 bytes", with([](Value& v) { v.type = ValueTypeNumber, v.data = "abc"; })},
        {"text with a zero", with([](Value& v) { v.data = std::string("a\0b", 3); })},
        {"name with a zero", with([](Value& v) { v.name = std::string("a\0b", 3); })},
        {"name too long",
         with([](Value& v) { v.name = std::string(MaxValueNameLength + 1, 'n'); })},
        {"key of the system",
         with([](Value& v) { v.key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run"; })},
        {"key too broad", with([](Value& v) { v.key = "Software\\Acme"; })},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Check(c.record)) << c.what;
}

}  // namespace
