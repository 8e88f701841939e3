/*
 * Loads an FPGA configuration file, either plain or unpacked by an external gunzip or bunzip2 into
 * memory, and sends its data through register 17 of the card. SetBitFile opens the file, collects
 * the header bytes up to the sync word and parses them. That sets the program length, the position
 * just after the header and the design, part, date and time texts. Program needs that open file
 * and the mapped register: it pulses, checks readiness, streams the data and polls DONE, then
 * calls Rewind. SwitchBitfile wraps all of this for the KX9 board by saving registers,
 * reprogramming, restoring them and recording the image details with the driver.
 */
#include "qrb6projects/classes/xilinxprogram.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/window.h"
#include "qrb6projects/classes/boardcaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The header scan in SetBitFile stops once its collected bytes end with these eight bytes. Program
// also sends them first, one byte at a time, and counts them toward the program length.
constexpr uint8_t kSyncWord[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};

constexpr ULWord kProgramRegister = 17;
constexpr ULWord kProgramPulse = 0x100;  // written: start programming; read: not ready for data
// Polled after the data is sent; a set bit means configuration finished.
constexpr ULWord kDoneBit = 0x200;
// Only consulted on the KX9 board: a change in this register's value after programming is taken as
// the FPGA running.
constexpr ULWord kStartCounterRegister = 28;

// Reads a header record's text: from its start up to the first NUL, never beyond its length.
std::string RecordText(const uint8_t* p, size_t length)
{
    // The search is bounded by the record length, so a record without a NUL yields all its bytes;
    // for example "ab\0cd" with length 5 gives "ab".
    const void* nul = std::memchr(p, 0, length);
    return std::string(reinterpret_cast<const char*>(p), nul ? size_t(static_cast<const uint8_t*>(nul) - p) : length);
}

void CopyField(char (&field)[16], const std::string& text)
{
    // Zeroing first pads short texts with NULs; at most 16 bytes are copied, so longer texts are
    // cut.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
}

// The unit's conversion images by type.
const char* KX9Image(QRB6BitfileType type)
{
    // Only the four conversion types have an image; every other type, including NO_CHANGE, gives
    // nullptr.
    switch (type) {
        case QRB6_BITFILE_KX9_DC: return "/usr/local/bin/kx9_top_dc.bit.gz";
        case QRB6_BITFILE_KX9_UC: return "/usr/local/bin/kx9_top_uc.bit.gz";
        case QRB6_BITFILE_KX9_XD: return "/usr/local/bin/kx9_top_xd.bit.gz";
        case QRB6_BITFILE_KX9_XU: return "/usr/local/bin/kx9_top_xu.bit.gz";
        default: return nullptr;
    }
}

}  // namespace

CQRB6XilinxProgram::CQRB6XilinxProgram(UWord boardNumber, bool displayError, UWord boardTypeMask)
    : CQRB6Status(boardNumber, displayError, boardTypeMask, nullptr)
{
    // The register is mapped only when the base constructor opened the board; otherwise Program
    // later throws for the missing mapping.
    if (BoardOpened())
        MapProgramRegister();
    _fileOpen = 0;
    _compressed = 0;
}

CQRB6XilinxProgram::~CQRB6XilinxProgram() { CloseFile(); }

// Stores the byte address of register 17, which Program uses both for single-byte writes and as a
// 32-bit data port.
bool CQRB6XilinxProgram::MapProgramRegister()
{
    if (!BoardOpened())
        return false;
    uintptr_t address = 0;
    if (!GetRegisterAddress(kProgramRegister, address))
        return false;
    _pProgramRegister = reinterpret_cast<uint8_t*>(address);
    return true;
}

bool CQRB6XilinxProgram::Open(UWord boardNumber)
{
    CQRB6Card::Open(boardNumber);
    // The result reflects only the new mapping, whatever Open itself reports.
    return MapProgramRegister();
}

// ---- the file ----

std::istream& CQRB6XilinxProgram::Stream()
{
    // Compressed files are read from the in-memory copy of the decompressor's output, plain files
    // straight from disk.
    if (_compressed)
        return _pipe;
    return _bitFileStream;
}

void CQRB6XilinxProgram::CloseFile()
{
    if (_compressed) {
        // Emptying the string stream drops the decompressed data, and clear() resets its error
        // flags so the next file starts from a good state.
        _pipe.str(std::string());
        _pipe.clear();
    }
    if (_bitFileStream.is_open())
        _bitFileStream.close();
    _bitFileStream.clear();
    _fileOpen = 0;
    _compressed = 0;
}

// A plain file goes back to just past its sync word, ready for another Program.
void CQRB6XilinxProgram::Rewind()
{
    // Compressed data is left where reading stopped.
    if (_compressed)
        return;
    _bitFileStream.clear();
    // _signatureOffset is the position just after the sync word, recorded by SetBitFile.
    _bitFileStream.seekg(std::streamoff(_signatureOffset));
}

BitfileCompression CQRB6XilinxProgram::GetCompression() const
{
    // Only the text after the last dot counts, compared case-sensitively: "x.bit.gz" is gzip,
    // "x.bit" and "x.GZ" are uncompressed.
    const size_t dot = _bitFileName.rfind('.');
    if (dot == std::string::npos)
        return BITFILE_COMPRESSION_NONE;
    const std::string ending = _bitFileName.substr(dot + 1);
    if (ending == "bz2")
        return BITFILE_COMPRESSION_BZIP2;
    if (ending == "gz")
        return BITFILE_COMPRESSION_GZIP;
    return BITFILE_COMPRESSION_NONE;
}

bool CQRB6XilinxProgram::IsSyncWordAtEnd() const
{
    // False while fewer than eight header bytes have been read.
    return _headerBytes.size() >= sizeof kSyncWord &&
           std::memcmp(_headerBytes.data() + _headerBytes.size() - sizeof kSyncWord, kSyncWord, sizeof kSyncWord) == 0;
}

void CQRB6XilinxProgram::SetBitFile(const char* fileName)
{
    // Any previous file is closed first, and a null name is treated as empty.
    CloseFile();
    _bitFileName = fileName ? fileName : "";
    _headerBytes.clear();
    const std::string hostPath = plat::HostPath(_bitFileName);

    const BitfileCompression compression = GetCompression();
    if (compression == BITFILE_COMPRESSION_NONE) {
        _bitFileStream.open(hostPath, std::ios::in | std::ios::binary);
        if (!_bitFileStream.is_open())
            throw "Bit file can't be opened";
    } else {
        // The decompressor runs with an argv (never through a shell) and must end with status 0.
        const std::vector<std::string> argv = {compression == BITFILE_COMPRESSION_GZIP ? "gunzip" : "bunzip2", "-c",
                                               "--", hostPath};
        std::string data;
        // Output beyond the cap ends the unpacker at once; so does a run beyond its time bound.
        const int status = plat::RunCapture(argv, &data, kMaxDecompressedBytes);
        if (status != 0)
            throw "Couldn't open compressed bitfile";
        // The whole output becomes the stream contents at once; nothing is read lazily from the
        // process.
        _pipe.str(std::move(data));
        _pipe.clear();
        _compressed = 1;
    }

    std::istream& in = Stream();
    char first[7];
    // A short file yields fewer than seven bytes here; gcount keeps only what was read, and the
    // sync check below still applies.
    in.read(first, sizeof first);
    _headerBytes.assign(first, first + in.gcount());
    // Reading stops at the first sync word, at kMaxHeaderBytes or at end of data; if none of these
    // ends with the sync word, the file is closed and rejected.
    while (!IsSyncWordAtEnd() && _headerBytes.size() < kMaxHeaderBytes && in) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof())
            break;
        _headerBytes.push_back(uint8_t(c));
    }
    if (!IsSyncWordAtEnd()) {
        CloseFile();
        throw "Couldn't find bit file Signature";
    }
    // For plain files tellg now points just past the sync word, which is where the data begins and
    // where Rewind returns.
    if (!_compressed)
        _signatureOffset = ULWord(_bitFileStream.tellg());
    if (!ParseHeader()) {
        CloseFile();
        throw "Can't Parse Header";
    }
    _fileOpen = 1;
}

bool CQRB6XilinxProgram::ParseHeader()
{
    // Cleared first so any false return leaves the header marked invalid.
    _headerValid = 0;
    const uint8_t* p = _headerBytes.data();
    const size_t size = _headerBytes.size();
    size_t at = 0;
    if (size < sizeof kPreamble || std::memcmp(p, kPreamble, sizeof kPreamble) != 0)
        return false;
    at = sizeof kPreamble;

    // Records 'a' to 'd': a tag, a 16-bit big-endian length and the text.
    std::string* const texts[] = {&_designName, &_partName, &_date, &_time};
    for (int r = 0; r < 4; ++r) {
        // Tags must appear in order 'a', 'b', 'c', 'd'; the two length bytes are big-endian, so
        // 0x00 0x0C means 12 text bytes.
        if (at + 3 > size || p[at] != uint8_t('a' + r))
            return false;
        const size_t length = (size_t(p[at + 1]) << 8) | p[at + 2];
        at += 3;
        // at stays within size here because of the check above, so size - at cannot wrap.
        if (length > size - at)
            return false;
        *texts[r] = RecordText(p + at, length);
        at += length;
    }

    // Record 'e': the program length, then the sync word.
    if (at + 5 > size || p[at] != 'e')
        return false;
    // A 32-bit big-endian count; it includes the eight sync bytes, as Program's count shows.
    _programLength = (ULWord(p[at + 1]) << 24) | (ULWord(p[at + 2]) << 16) | (ULWord(p[at + 3]) << 8) | p[at + 4];
    at += 5;
    // The scan stopped at the first sync word, so this match means the header bytes end exactly
    // after the 'e' record.
    if (sizeof kSyncWord > size - at || std::memcmp(p + at, kSyncWord, sizeof kSyncWord) != 0)
        return false;
    _headerValid = 1;
    return true;
}

// ---- the program register ----

void CQRB6XilinxProgram::WriteProgramRegister(ULWord value)
{
    // Values below 0x100, such as 0, are stored as one byte through the mapping and are skipped if
    // it is absent. Larger values, such as the program pulse and bits 11 and 12, go through
    // WriteRegister.
    if (value < 0x100) {
        if (_pProgramRegister)
            plat::Store8(_pProgramRegister, uint8_t(value));
        return;
    }
    WriteRegister(kProgramRegister, value);
}

ULWord CQRB6XilinxProgram::ReadProgramRegister()
{
    ULWord value = 0;
    // A failed read returns 0, which Program reads as ready and as DONE not set.
    if (!ReadRegister(kProgramRegister, &value))
        return 0;
    return value;
}

void CQRB6XilinxProgram::SetProgramRegisterBit11() { WriteProgramRegister(0x800); }
void CQRB6XilinxProgram::SetProgramRegisterBit12() { WriteProgramRegister(0x1000); }

// ---- programming ----

void CQRB6XilinxProgram::Program()
{
    // Without the configuration window there is nowhere to send the data.
    if (!_fileOpen || _pProgramRegister == nullptr)
        throw "Board Can't be opened";

    // The pulse starts programming; if the busy bit still reads set after the pause, the register
    // is cleared with 0 and programming is refused.
    WriteProgramRegister(kProgramPulse);
    Sleep(20);
    if (ReadProgramRegister() & kProgramPulse) {
        WriteProgramRegister(0);
        throw "Device Not Ready to Program";
    }

    for (uint8_t b : kSyncWord)
        plat::Store8(_pProgramRegister, b);

    // A program length below the sync word's 8 bytes can never be reached by the count.
    if (_programLength < sizeof kSyncWord) {
        Rewind();
        throw "Problem with Bit File, Device Not Programmed";
    }

    // The data goes as 32-bit words, first file byte most significant, until the program length
    // is reached. A last word that runs past the program length is padded with zero bytes.
    std::istream& in = Stream();
    // Counting starts at eight for the sync bytes. With a program length of 14, the second read
    // comes at count 12, bytes 2 and 3 are zeroed, and count ends at 16.
    uint64_t count = sizeof kSyncWord;
    auto* port = reinterpret_cast<volatile uint32_t*>(_pProgramRegister);
    while (count < _programLength) {
        char bytes[4] = {0, 0, 0, 0};
        in.read(bytes, sizeof bytes);
        const std::streamsize got = in.gcount();
        if (got == 0)
            break;
        // A short read that still leaves count below the length ends the loop, and the check after
        // the loop reports the error; a short read that reaches the length is sent with its
        // missing bytes already zero.
        if (got < 4 && count + uint64_t(got) < _programLength) {
            count += uint64_t(got);
            break;  // the file ended inside the data
        }
        for (uint64_t i = _programLength - count; i < sizeof bytes; ++i)
            bytes[i] = 0;  // beyond the program length
        const ULWord word = (ULWord(uint8_t(bytes[0])) << 24) | (ULWord(uint8_t(bytes[1])) << 16) |
                            (ULWord(uint8_t(bytes[2])) << 8) | ULWord(uint8_t(bytes[3]));
        plat::Store32(port, word);
        count += 4;
    }
    if (count < _programLength) {
        Rewind();
        throw "Problem with Bit File, Device Not Programmed";
    }

    bool done = false;
    // At most kDonePolls checks, each after a pause; done stays false if none sees the bit.
    for (int poll = 0; poll < kDonePolls && !done; ++poll) {
        Sleep(10);
        done = (ReadProgramRegister() & kDoneBit) != 0;
    }

    // Let the FPGA start: on the unit's board register 28 changes once it runs. The wait is
    // bounded; a board that never starts is reported and the DONE result decides.
    ULWord boardID = 0;
    // Register 50 decides which start wait is used.
    ReadRegister(50, &boardID);
    if (BoardIsKX9(boardID)) {
        ULWord first = 0;
        ReadRegister(kStartCounterRegister, &first);
        bool started = false;
        // Up to kStartPolls reads with 1 ms pauses between them.
        for (int poll = 0; poll < kStartPolls && !started; ++poll) {
            ULWord now = 0;
            ReadRegister(kStartCounterRegister, &now);
            started = now != first;
            if (!started)
                plat::SleepMs(1);
        }
        if (!started)
            DisplayError("CQRB6XilinxProgram::Program() timed out waiting for the FPGA to start");
    } else {
        Sleep(3000);
    }

    // Rewind runs before the DONE verdict, so a plain file is ready for another Program even after
    // a timeout.
    Rewind();
    if (!done)
        throw "Waiting for Done bit Timed Out";
}

void FillBitfileInfo(BITFILE_INFO_STRUCT& info, ULWord programLength, const std::string& date, const std::string& time,
                     const std::string& designName, QRB6BitfileType type)
{
    // Zeroing the whole struct gives the text fields NUL padding and clears every field not set
    // below.
    std::memset(&info, 0, sizeof info);
    info.structVersion = 4;
    info.structSize = sizeof info;
    info.numBytes = programLength;
    CopyField(info.dateStr, date);
    CopyField(info.timeStr, time);
    CopyField(info.designNameStr, designName);
    info.bitFileType = type;
}

bool CQRB6XilinxProgram::SetBitFileInformation(QRB6BitfileType type)
{
    BITFILE_INFO_STRUCT info;
    FillBitfileInfo(info, _programLength, _date, _time, _designName, type);
    // Only the outcome is printed here; the caller decides what a failure means.
    const bool ok = DriverSetBitFileInformation(info);
    if (ok)
        std::printf("Programmed Xilinx with bit file built on %s at %s\n", _date.c_str(), _time.c_str());
    else
        std::printf(
            "Failed to set Xilinx programming information, Video FPGA version information will not be "
            "available.\n");
    return ok;
}

// ---- replacing a card's image ----

bool CQRB6LinuxDriverInterface::SwitchBitfile(QRB6BoardID boardID, QRB6BitfileType type)
{
    // NO_CHANGE succeeds without opening or touching the card.
    if (type == QRB6_BITFILE_NO_CHANGE)
        return true;

    CQRB6XilinxProgram programmer(_boardNumber, true, 0x4F);
    if (!programmer.BoardOpened()) {
        programmer.DisplayError(
            "CQRB6LinuxDriverInterface::SwitchBitfile() failed to download new bitfile: could not open card.");
        return false;
    }
    if (!BoardIsKX9(boardID)) {
        programmer.DisplayError(
            "CQRB6LinuxDriverInterface::SwitchBitfile() failed to download new bitfile: "
            "cardtype doesn't support multiple bitfiles.");
        return false;
    }
    // For a type without an image no file is opened, so Program throws later. SwitchBitfile then
    // returns false after the registers were read and the interrupts disabled.
    if (const char* image = KX9Image(type))
        programmer.SetBitFile(image);  // a message it throws goes to the caller

    const ULWord count = BoardRegisterCount(boardID);
    // nothrow new gives null instead of throwing, which the next check turns into an error message
    // and false.
    std::unique_ptr<ULWord[]> saved(new (std::nothrow) ULWord[count]);
    if (!saved) {
        programmer.DisplayError(
            "CQRB6LinuxDriverInterface::SwitchBitfile() failed to download new bitfile: out of memory.");
        return false;
    }
    for (ULWord r = 0; r < count; ++r) {
        // Each slot is zeroed first, so a register whose read fails is saved, and later written
        // back, as 0.
        saved[r] = 0;
        ReadRegister(r, &saved[r]);
    }
    // Interrupt types 0 to 14 are disabled before the card's image is replaced.
    for (ULWord t = 0; t <= 14; ++t)
        ConfigureInterrupt(false, _INTERRUPT_ENUMS_(t));

    try {
        programmer.Program();
    } catch (const char* message) {
        programmer.DisplayError(message);
        return false;
    }

    // Saved values go back to every register except 17, the program register, and 48.
    for (ULWord r = 0; r < count; ++r)
        if (r != 17 && r != 48)
            WriteRegister(r, saved[r]);
    // Its result does not affect the return value; only the procamp restore below can make the
    // switch fail after programming.
    programmer.SetBitFileInformation(type);
    Sleep(100);
    saved.reset();

    if (BoardRestoresProcampRegisters(boardID)) {
        Sleep(272);
        return RestoreHardwareProcampRegisters();
    }
    return true;
}
