// libbz2 built without its stdio layer (scripts/setup.sh) calls this hook when one of its
// internal checks fails; the test programs that code bzip2 streams with it supply it.
#include <cstdlib>

extern "C" void bz_internal_error(int)
{
    std::abort();
}
