// The signing tool as a separate program that may fail in its own ways: whatever it does,
// the packager reports it, keeps the file it was to replace, and leaves no work folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "failure.h"
#include "signing.h"
#include "support.h"

using namespace pkg;
using namespace pkg::test;

namespace {

TEST(SignTool, EndingBeforeReadingThePasswordIsAFailureNotTheEndOfThePackager)
{
    ScratchDir dir;
    std::string in = dir.write("setup.exe", "MZ setup");
    // Stands for osslsigncode refusing its options: it ends at once, the password unread.
    std::string tool = dir.write("tool.sh", "#!/bin/sh\necho 'Failed to read key' >&2\nexit 3\n");
    ::chmod(tool.c_str(), 0755);
    // Longer than a pipe holds: the write waits for a reader that is gone.
    setenv(kKeyPasswordVariable, std::string(100000, 'p').c_str(), 1);
    SignOptions o;
    o.key = dir / "key.p12";
    o.tool = tool;
    std::string message;
    try {
        signFile(in, in, o);
    } catch (const Failure& e) {
        message = e.what();
    }
    unsetenv(kKeyPasswordVariable);
    EXPECT_NE(message.find("failed:\nFailed to read key"), std::string::npos) << message;
    EXPECT_EQ(readFile(in), Bytes({'M', 'Z', ' ', 's', 'e', 't', 'u', 'p'}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"setup.exe", "tool.sh"}));
}

}  // namespace
