#include "child/kx9/features/networking/feature_kx9_networking.h"

#include "child/kx9/features/networking/startup_flags.h"
#include "platform/netcfg.h"
#include "platform/process.h"
#include "qrb6projects/classes/serial_number.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool CFeature_KX9_Networking::_created = false;
int CFeature_KX9_Networking::_refCount = 0;

CFeature_KX9_Networking::CFeature_KX9_Networking()
{
    _created = true;
    ++_refCount;
}

CFeature_KX9_Networking::~CFeature_KX9_Networking()
{
    if (--_refCount == 0)
        _created = false;
}

// Each interface request stands alone: a refused one leaves that field as it was, reports
// nothing, and the following requests still run.
void CFeature_KX9_Networking::SetAddress(uint32_t address, uint32_t mask, uint32_t gateway)
{
    if (gNotChangingIPAddress)
        return;
    plat::SetInterfaceAddress(address);
    plat::SetInterfaceNetmask(mask);
    plat::SetInterfaceBroadcast(BroadcastOf(address, mask));
    SetDefaultGateway(gateway);
}

void CFeature_KX9_Networking::SetNetmask(uint32_t address, uint32_t mask, uint32_t gateway)
{
    plat::SetInterfaceNetmask(mask);
    plat::SetInterfaceBroadcast(BroadcastOf(address, mask));
    SetDefaultGateway(gateway);
}

void CFeature_KX9_Networking::SetBroadcast(uint32_t address, uint32_t mask)
{
    if (gNotChangingIPAddress)
        return;
    plat::SetInterfaceBroadcast(BroadcastOf(address, mask));
}

// The new route replaces the old one: adding over an existing default route fails, so the old one
// is deleted first. A gateway of 0 is no route to add.
void CFeature_KX9_Networking::SetDefaultGateway(uint32_t gateway)
{
    if (gateway == 0)
        return;
    plat::RunAndWait({"/sbin/route", "del", "default"}, kRouteTimeoutMs);
    plat::RunAndWait({"/sbin/route", "add", "default", "gw", plat::DottedQuad(gateway)}, kRouteTimeoutMs);
}

uint32_t CFeature_KX9_Networking::GetIPAddress()
{
    plat::NetSettings s;
    return plat::GetNetSettings(&s) ? s.address : 0;
}

uint32_t CFeature_KX9_Networking::GetNetmask()
{
    plat::NetSettings s;
    return plat::GetNetSettings(&s) ? s.netmask : 0;
}

// The parameter model's host-name default and this query are one code path.
std::string CFeature_KX9_Networking::GetSysName() { return GetBoardHostName(); }

int CFeature_KX9_Networking::SetSysName(const std::string& name)
{
    errno = 0;
    if (plat::SetHostName(name))
        return 0;
    const int err = errno ? errno : EINVAL;
    std::fprintf(stderr, "CFeature_KX9_Networking::SetSysName failed: %s\n", std::strerror(err));
    return -1;
}
