// Entry of the wizard's Wine tests: the rich-edit library and the common controls are
// loaded as the installer's start-up loads them.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    LoadLibraryA("riched20.dll");
    return RUN_ALL_TESTS();
}
