// Entry of the Wine tests of shortcuts, fonts, components, run-after actions and the
// uninstall data. OLE is started as the installer's start-up does.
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
