// Reading the golden records of tests/installer/archive/fixtures: the hand-written .hex source and
// its .bin twin.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "test_records.h"

#ifndef ARCHIVE_FIXTURE_DIR
#error "ARCHIVE_FIXTURE_DIR must name tests/installer/archive/fixtures"
#endif

// Joins the fixture folder given at build time with a file name, using "/" as the separator.
inline std::string FixturePath(const std::string& name)
{
    return std::string(ARCHIVE_FIXTURE_DIR) + "/" + name;
}

// Returns the whole file byte for byte; a file that cannot be opened gives an empty result rather
// than an error.
inline Bytes ReadBinary(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Hex bytes, "quoted ASCII" and # comments.
inline Bytes ReadHex(const std::string& path)
{
    std::ifstream in(path);
    Bytes out;
    std::string line;
    while (std::getline(in, line)) {
        size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            if (c == '#')
                break;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
                continue;
            }
            // The text between the quotes is copied as it stands, with no escapes.
            if (c == '"') {
                size_t end = line.find('"', i + 1);
                out.insert(out.end(), line.begin() + i + 1, line.begin() + end);
                i = end + 1;
                continue;
            }
            // Every other token is read as exactly two hex digits: "5A3C" gives the two bytes 0x5A
            // and 0x3C.
            out.push_back(uint8_t(std::stoul(line.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// Tests read the .bin form; HexSourcesAndBinariesAgree keeps it equal to its .hex source.
inline Bytes Fixture(const std::string& name)
{
    return ReadBinary(FixturePath(name + ".bin"));
}
