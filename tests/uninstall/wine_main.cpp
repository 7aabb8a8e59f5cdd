// Entry of the uninstaller's Wine tests. OLE is started as the installer's start-up does,
// for the shortcuts that the installation routines create.
#include <windows.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    OleInitialize(nullptr);
    int result = RUN_ALL_TESTS();
    OleUninitialize();
    return result;
}
