// A program image that a test product carries as its uninstaller: the installer writes it
// into the installation folder with the uninstall data appended, whatever it does.
int main()
{
    return 0;
}
