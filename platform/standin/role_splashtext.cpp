// splashtext: the unit's display-text tool. portald starts it with the text file on its standard
// input to show the text on the front-panel display; the run log records the call and the text,
// and the simulated display is left alone.
#include "standin.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstring>

namespace plat::standin {

int RunSplashtext(const Call&) { return 0; }

// The text portald hands to splashtext, placed by `kx9sim create` beside the tool.
bool InstallSplashtextFile(std::string* error)
{
    static constexpr char kPath[] = "/usr/local/bin/beergoggles.txt";
    if (plat::MakeUnitDirs("/usr/local/bin", 0755) &&
        plat::ReplaceFile(plat::HostPath(kPath), "KX9 Converter\nFrame Synchronizer\n", 0644))
        return true;
    *error = std::string("cannot write ") + plat::HostPath(kPath) + ": " + std::strerror(errno);
    return false;
}

}  // namespace plat::standin
