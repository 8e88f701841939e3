// The FPGA bitfile loader: reads a .bit file (plain, gzip or bzip2), checks and parses its header,
// pushes the configuration data into the FPGA through the program register (register 17) and the
// FPGA-configuration window, waits for DONE and tells the driver which image is loaded.
//
// SetBitFile and Program report failures by throwing the message text (a const char*).
#pragma once

#include "qrb6projects/classes/status.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

enum BitfileCompression : uint32_t {
    BITFILE_COMPRESSION_NONE = 0,
    BITFILE_COMPRESSION_BZIP2 = 1,
    BITFILE_COMPRESSION_GZIP = 2,
};

// The driver's record of a loaded image: version 4, size 1024, the program length, date, time and
// design name (16 bytes each, cut or zero-padded), the type; everything else 0.
void FillBitfileInfo(BITFILE_INFO_STRUCT& info, ULWord programLength, const std::string& date, const std::string& time,
                     const std::string& designName, QRB6BitfileType type);

class CQRB6XilinxProgram : public CQRB6Status {
public:
    CQRB6XilinxProgram(UWord boardNumber, bool displayError, UWord boardTypeMask);
    ~CQRB6XilinxProgram() override;

    using CQRB6Status::Open;
    // slot 32: the card's Open, then the program register's address.
    bool Open(UWord boardNumber) override;
    bool MapProgramRegister();

    void SetBitFile(const char* fileName);
    void Program();
    bool SetBitFileInformation(QRB6BitfileType type = QRB6_BITFILE_NO_CHANGE);

    const char* GetBitFileName() const { return _bitFileName.c_str(); }
    const std::string& GetDate() const { return _date; }
    const std::string& GetTime() const { return _time; }
    const std::string& GetDesignName() const { return _designName; }
    const std::string& GetPartName() const { return _partName; }
    ULWord GetProgramLength() const { return _programLength; }

    void WriteProgramRegister(ULWord value);
    ULWord ReadProgramRegister();
    void SetProgramRegisterBit11();
    void SetProgramRegisterBit12();

    BitfileCompression GetCompression() const;
    bool ParseHeader();
    bool IsSyncWordAtEnd() const;

    // The 13 bytes every plain .bit file starts with.
    static constexpr uint8_t kPreamble[13] = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F,
                                              0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
    // Largest decompressed image taken from gunzip or bunzip2.
    static constexpr size_t kMaxDecompressedBytes = 64u << 20;
    // Bytes of the file searched for the sync word, the sync word included.
    static constexpr size_t kMaxHeaderBytes = 127;
    // Polls of the DONE bit, 10 ms apart.
    static constexpr int kDonePolls = 300;
    // Reads of register 28 (1 ms apart) while waiting for the FPGA to start after DONE.
    static constexpr int kStartPolls = 3000;

private:
    std::istream& Stream();
    void CloseFile();
    void Rewind();

    std::ifstream _bitFileStream;       // the open .bit file
    std::vector<uint8_t> _headerBytes;  // bytes read while searching for the sync word
    std::string _bitFileName;
    ULWord _signatureOffset = 0;  // file position just past the sync word (plain files)
    std::string _date;
    std::string _time;
    std::string _designName;
    std::string _partName;
    ULWord _programLength = 0;
    uint8_t* _pProgramRegister = nullptr;  // first byte of the FPGA-configuration window
    ULWord _fileOpen = 0;
    ULWord _headerValid = 0;
    ULWord _compressed = 0;
    std::istringstream _pipe;  // the decompressor's output, when compressed
};
