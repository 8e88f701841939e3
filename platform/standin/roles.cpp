// The roles of the stand-in program: one line each, the function in its own role_<name>.cpp.
#include "standin.h"

namespace plat::standin {

int RunFpgaloadd(const Call& call);   // role_fpgaloadd.cpp
int RunReboot(const Call& call);      // role_reboot.cpp

const std::vector<Role>& Roles()
{
    static const std::vector<Role> kRoles = {
        {"/usr/local/bin/fpgaloadd.elf", RunFpgaloadd, false},
        {"/usr/local/bin/reboot.sh", RunReboot, false},
    };
    return kRoles;
}

}  // namespace plat::standin
