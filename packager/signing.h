// Authenticode signatures of setup programs: signing with osslsigncode (SHA-256, an optional
// RFC 3161 time-stamp), the image checksum of a finished file, and reading a signature back
// for `inspect` and `verify` (who signed, and whether the file still has the digest that was
// signed). The key's password comes from $PACKAGER_KEY_PASSWORD only and reaches
// osslsigncode through a pipe, never through a command line.
#pragma once

#include <cstdint>
#include <string>

#include "file_io.h"

namespace pkg {

constexpr const char* kKeyPasswordVariable = "PACKAGER_KEY_PASSWORD";

struct SignOptions {
    std::string key;        // PKCS#12 file holding the key and its certificate
    std::string timestamp;  // time-stamp server URL; empty: none
    std::string description, url;
    // The signing program; empty: $PACKAGER_OSSLSIGNCODE, else "osslsigncode" on the PATH.
    std::string tool;
};

// Signs `in` into `out` (replaced when it exists; may be `in`). Throws Failure with
// osslsigncode's own words; `out` is then as it was.
void signFile(const std::string& in, const std::string& out, const SignOptions& options);

// Writes the image checksum of the program file at `path` into its header (nothing when the
// file is no program image).
void writeImageChecksum(const std::string& path);

struct SignatureInfo {
    bool present = false;
    std::uint32_t offset = 0, size = 0;  // of the certificate table
    std::string signer;                  // the signing certificate's subject
    std::string digestName;              // "sha256"...
    bool digestMatches = false;          // the file still hashes to the signed digest
    std::string problem;                 // why the table could not be read (empty: read)
};

// The signature of a program file, if any. Never throws on a damaged table: `problem` says.
SignatureInfo readSignature(const InputFile& file);

}  // namespace pkg
