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

// The remote register protocol is the only transport of the root class; without a connection every
// remote operation answers false.
bool CQRB6DriverInterface::WriteRegister(ULWord, ULWord, ULWord, ULWord) { return false; }
bool CQRB6DriverInterface::ReadRegister(ULWord, ULWord*, ULWord, ULWord) { return false; }

// Without a remote board the entries are read one by one through the class's own ReadRegister.
bool CQRB6DriverInterface::ReadRegisterMulti(ULWord numRegs, ULWord* whichRegisterFailed,
                                             QRB6ReadWriteRegisterSingle aRegs[])
{
    for (ULWord i = 0; i < numRegs; ++i) {
        if (!ReadRegister(aRegs[i].registerNumber, &aRegs[i].registerValue, aRegs[i].registerMask,
                          aRegs[i].registerShift)) {
            if (whichRegisterFailed)
                *whichRegisterFailed = aRegs[i].registerNumber;
            return false;
        }
    }
    return true;
}

bool CQRB6DriverInterface::WaitForInterrupt(_INTERRUPT_ENUMS_, ULWord) { return false; }
bool CQRB6DriverInterface::AutoCirculate(AUTOCIRCULATE_DATA&) { return false; }
int CQRB6DriverInterface::Sleep(ULWord) { return 0; }
bool CQRB6DriverInterface::DriverGetBitFileInformation(BITFILE_INFO_STRUCT&, QRB6W4BitFileType) { return false; }
bool CQRB6DriverInterface::ReservedOperation3(ULWord, ULWord) { return false; }
ULWord CQRB6DriverInterface::GetNubProtocolVersion() { return _nubProtocolVersion; }
bool CQRB6DriverInterface::DisplayError(const char*) { return false; }
bool CQRB6DriverInterface::OpenRemote(UWord, bool, UWord, const char*) { return false; }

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
