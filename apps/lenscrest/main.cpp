// Lenscrest's entry point. The camera screen and the application delegate are
// not built yet; until they are, this starts the platform core, reports what
// it found, and exits.

#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"

#include <cstdio>

int main()
{
    plat::RunLoop& loop = plat::RunLoop::main();
    loop.post([] { std::puts("Lenscrest: the platform core started; the camera screen is not built yet."); });
    loop.runOnce();
    return 0;
}
