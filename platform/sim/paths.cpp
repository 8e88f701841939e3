#include "platform/paths.h"

#include <cstdlib>
#include <sys/stat.h>

namespace plat {

std::string RootPrefix()
{
    const char* root = std::getenv("KX9_ROOT");
    std::string prefix = root ? root : "";
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return prefix;
}

std::string HostPath(std::string_view unitPath)
{
    if (unitPath.empty() || unitPath.front() != '/')
        return std::string(unitPath);
    return RootPrefix() + std::string(unitPath);
}

std::string UnitDir() { return HostPath("/var/lib/kx9sim"); }

bool UnitExists()
{
    struct stat st;
    return stat((UnitDir() + "/unit").c_str(), &st) == 0;
}

}  // namespace plat
