// Status texts of the card: board name and ID, FPGA and driver versions, the loaded bitfile's build
// date, the names of the output and input video formats, input signal validity and the board's
// serial number. Numbers read from failed register reads turn into fixed values (-1, 0xFFFFFFFF,
// 0, 65535 in texts, "Unsupported format", "Unavailable", false); nothing here throws.
#pragma once

#include "qrb6projects/classes/card.h"

#include <string>

class CQRB6Status : public CQRB6Card {
public:
    CQRB6Status() = default;
    CQRB6Status(UWord boardNumber, bool displayError, UWord boardTypeMask, const char* hostName)
        : CQRB6Card(boardNumber, displayError, boardTypeMask, hostName)
    {}
    ~CQRB6Status() override = default;

    // ---- numbers ----
    int ReadFPGAVersion();          // register 21 bits 0-3; -1 when the read fails
    int GetFPGAVersion();           // deprecated: a note on standard error and -1
    ULWord GetRegister48Version();  // register 48 bits 8-15; 0xFFFFFFFF on failure
    ULWord ReadBoardID();           // register 50; 0xFFFFFFFF on failure
    ULWord GetSerialNumberLow();    // register 54; 0 on failure
    ULWord GetSerialNumberHigh();   // register 55; 0 on failure

    // ---- predicates (false when the register cannot be read) ----
    bool IsInput1Valid();
    bool IsInput2Valid();
    bool IsComponentInputValid();
    bool IsAuxInputValid();
    bool IsInputValid(ULWord input);

    // ---- texts ----
    void GetFPGAVersionString(std::string& text);
    void GetBoardString(std::string& text);
    void GetBoardIDString(std::string& text);
    void GetRegister48VersionString(std::string& text);
    void GetDriverVersionString(std::string& text);
    void GetBitFileBuildString(std::string& text);
    void GetVideoFormatString(std::string& text);
    void GetInput1VideoFormatString(std::string& text);
    void GetInput2VideoFormatString(std::string& text);
    void GetAuxInputVideoFormatString(std::string& text);
    void GetComponentInputVideoFormatString(std::string& text);
    void GetReferenceVideoFormatString(std::string& text);
    void GetInputVideoFormatString(ULWord input, std::string& text);
    static void VideoFormatToString(ULWord format, std::string& text);

    // The loaded bitfile's program length, build date and time from the driver's record.
    bool GetBitFileInformation(ULWord& numBytes, std::string& date, std::string& time);
    // The eight serial-number characters of registers 54 and 55 (NULs included); true when they
    // form a valid serial number.
    bool GetSerialNumberString(std::string& text);
};
