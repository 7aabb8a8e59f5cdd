// An archive header that includes the system's header: the archive library is pure.
#include <windows.h>
