#include "qrb6projects/classes/driverinterface.h"

#include <unistd.h>

CQRB6DriverInterface::CQRB6DriverInterface() = default;

CQRB6DriverInterface::~CQRB6DriverInterface()
{
    if (_remoteSocket != -1) {
        close(_remoteSocket);
        _remoteSocket = -1;
    }
    _hostName.clear();
}

// The remote operations (register access, multi-read, interrupt wait, autocirculate, bit-file
// information, OpenRemote) live with the remote register protocol in remote.cpp.

int CQRB6DriverInterface::Sleep(ULWord) { return 0; }
bool CQRB6DriverInterface::ReservedOperation3(ULWord, ULWord) { return false; }
ULWord CQRB6DriverInterface::GetNubProtocolVersion() { return _nubProtocolVersion; }
bool CQRB6DriverInterface::DisplayError(const char*) { return false; }

bool CQRB6DriverInterface::CloseRemote()
{
    if (_remoteSocket == -1) {
        _boardOpened = 0;
        return false;
    }
    close(_remoteSocket);
    _remoteSocket = -1;
    _remoteHandle = -1;
    _boardOpened = 0;
    _nubProtocolVersion = 0;
    return true;
}
