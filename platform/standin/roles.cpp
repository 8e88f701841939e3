// The roles of the stand-in program: one line each, the function in its own role_<name>.cpp.
#include "standin.h"

namespace plat::standin {

int RunFpgaloadd(const Call& call);   // role_fpgaloadd.cpp
int RunReboot(const Call& call);      // role_reboot.cpp
int RunMonit(const Call& call);       // role_monit.cpp
int RunSnmpd(const Call& call);       // role_snmpd.cpp
int RunRoute(const Call& call);       // role_route.cpp
int RunDhcpScript(const Call& call);  // role_dhcp.cpp
int RunDhcpClient(const Call& call);  // role_dhcp.cpp
int RunSplashtext(const Call& call);  // role_splashtext.cpp

const std::vector<Role>& Roles()
{
    static const std::vector<Role> kRoles = {
        {"/usr/local/bin/fpgaloadd.elf", RunFpgaloadd, false},
        {"/usr/local/bin/reboot.sh", RunReboot, false},
        {"/usr/local/bin/monit", RunMonit, false},
        {"/usr/local/bin/snmpd", RunSnmpd, false},
        {"/sbin/route", RunRoute, false},
        {"/usr/local/bin/dhcp_exec.sh", RunDhcpScript, false},
        {"/usr/local/bin/dhcp_client", RunDhcpClient, false},
        {"/usr/local/bin/splashtext", RunSplashtext, true},
    };
    return kRoles;
}

}  // namespace plat::standin
