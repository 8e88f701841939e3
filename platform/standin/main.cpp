// The stand-in program: installed under the root prefix by the names of the programs the unit
// runs, it acts by the name it is run as (see standin.h).
#include "standin.h"

#include "platform/paths.h"

int main(int argc, char** argv)
{
    if (!plat::RequireRootPrefix(argc > 0 ? argv[0] : "kx9standin"))
        return 2;
    return plat::standin::Main(argc, argv);
}
