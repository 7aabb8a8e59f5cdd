// Coding helpers for the tests: zlib and bzip2 streams of a payload, and coded block
// payloads (decoded size, method byte, stream).
#pragma once

#include <bzlib.h>
#include <zlib.h>

#include "test_records.h"

inline Bytes ZlibStream(const Bytes& data, int level = 9)
{
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), level);
    out.resize(size);
    return out;
}

inline Bytes Bzip2Stream(const Bytes& data)
{
    unsigned int size = unsigned(data.size() + data.size() / 100 + 600);
    Bytes out(size);
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                             reinterpret_cast<char*>(const_cast<unsigned char*>(data.data())),
                             unsigned(data.size()), 9, 0, 0);
    out.resize(size);
    return out;
}

// Method byte followed by the stream (the form of a file inside the file data).
inline Bytes CodedUnit(unsigned char method, const Bytes& data)
{
    Bytes unit{method};
    if (method == MethodZlib)
        AppendBytes(unit, ZlibStream(data));
    else if (method == MethodBzip2)
        AppendBytes(unit, Bzip2Stream(data));
    else
        AppendBytes(unit, data);
    return unit;
}
