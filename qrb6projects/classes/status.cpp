/*
 * Reads card registers through ReadRegister and turns them into numbers, validity predicates and
 * display texts. The number getters return a sentinel when the read fails (-1, 0xFFFFFFFF or 0),
 * and the predicates answer false. The text getters build on the numbers, so a failed read shows
 * up inside the text instead of as an error, except where a getter returns a bool. The serial text
 * is reassembled from the bytes of registers 54 and 55.
 */
#include "qrb6projects/classes/status.h"

#include "qrb6projects/classes/utilities.h"
#include "qrb6projects/classes/videoformats.h"

#include <cstdio>
#include <cstring>

namespace {

// A set bit in register 22 marks the input as invalid, so an input is valid when its bit is clear.
constexpr ULWord kInput1InvalidBit = 1u << 3;   // register 22
constexpr ULWord kInput2InvalidBit = 1u << 11;  // register 22

bool IsSerialCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '-';
}

}  // namespace

// ---- numbers ----

int CQRB6Status::ReadFPGAVersion()
{
    ULWord value = 0;
    // The low four bits of register 21, giving 0..15; -1 when the read fails.
    if (!ReadRegister(21, &value, 0xF, 0))
        return -1;
    return int(value);
}

int CQRB6Status::GetFPGAVersion()
{
    // Always answers -1 after printing the notice.
    std::fprintf(stderr,
                 "CQRB6Status::GetFPGAVersion() is deprecated. Use CQRB6Status::GetFPGAVersionString() instead\n");
    return -1;
}

ULWord CQRB6Status::GetRegister48Version()
{
    ULWord value = 0;
    // Bits 8..15 of register 48; 0xFFFFFFFF on a failed read.
    if (!ReadRegister(48, &value, 0xFF00, 8))
        return 0xFFFFFFFF;
    return value;
}

ULWord CQRB6Status::ReadBoardID()
{
    ULWord value = 0;
    if (!ReadRegister(50, &value))
        return 0xFFFFFFFF;
    return value;
}

ULWord CQRB6Status::GetSerialNumberLow()
{
    ULWord value = 0;
    // Returns 0 on failure, which GetSerialNumberString sees as an empty serial and rejects.
    return ReadRegister(54, &value) ? value : 0;
}

ULWord CQRB6Status::GetSerialNumberHigh()
{
    ULWord value = 0;
    return ReadRegister(55, &value) ? value : 0;
}

// ---- predicates ----

bool CQRB6Status::IsInput1Valid()
{
    ULWord value = 0;
    return ReadRegister(22, &value) && (value & kInput1InvalidBit) == 0;
}

bool CQRB6Status::IsInput2Valid()
{
    ULWord value = 0;
    return ReadRegister(22, &value) && (value & kInput2InvalidBit) == 0;
}

bool CQRB6Status::IsComponentInputValid()
{
    ULWord value = 0;
    // Opposite polarity to register 22: here bit 0 set means valid.
    return ReadRegister(81, &value) && (value & 1) != 0;
}

bool CQRB6Status::IsAuxInputValid()
{
    ULWord value = 0;
    return ReadRegister(126, &value) && (value & 1) != 0;
}

bool CQRB6Status::IsInputValid(ULWord input)
{
    ULWord status = 0;
    if (!ReadRegister(22, &status))
        return false;
    switch (input) {
        case 0: return (status & kInput1InvalidBit) == 0;
        case 1: return (status & kInput2InvalidBit) == 0;
        case 2:
        case 3:
            // The auxiliary and component receivers belong to a board model this build does not
            // carry; the unit's board has neither.
            (void)ReadBoardID();
            return false;
        default: return false;
    }
}

// ---- texts ----

void CQRB6Status::GetFPGAVersionString(std::string& text)
{
    std::string name;
    GetBoardName(ReadBoardID(), name);
    // A failed ReadFPGAVersion gives -1, which the uint16_t cast shows as 65535 after the board
    // name.
    text = name + std::to_string(uint16_t(ReadFPGAVersion()));
}

void CQRB6Status::GetBoardString(std::string& text) { GetBoardName(ReadBoardID(), text); }

void CQRB6Status::GetBoardIDString(std::string& text)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", unsigned(ReadBoardID()));
    text = buffer;
}

void CQRB6Status::GetRegister48VersionString(std::string& text)
{
    // KX9 boards skip register 48. On other boards, a failed read's 0xFFFFFFFF prints as 65535.
    if (ReadBoardID() == QRB6_BOARDID_KX9) {
        text = "None";
        return;
    }
    text = std::to_string(uint16_t(GetRegister48Version()));
}

void CQRB6Status::GetDriverVersionString(std::string& text)
{
    ULWord version = 0;
    if (!GetDriverVersion(&version))
        version = 0;
    // Bits 4..7 and 0..3 give major.minor. Bit 14 adds a beta number from bits 8..12; otherwise a
    // nonzero value in bits 8..13 adds a third number. So 0x4123 reads "2.3 Beta 1", 0x0523 reads
    // "2.3.5", and a failed read gives "0.0".
    text = std::to_string((version >> 4) & 0xF) + "." + std::to_string(version & 0xF);
    if (version & 0x4000)
        text += " Beta " + std::to_string((version >> 8) & 0x1F);
    else if ((version >> 8) & 0x3F)
        text += "." + std::to_string((version >> 8) & 0x3F);
    if (version & 0x8000)
        text += " Debug";
}

void CQRB6Status::GetBitFileBuildString(std::string& text)
{
    ULWord numBytes = 0;
    std::string date, time;
    if (!GetBitFileInformation(numBytes, date, time)) {
        text = "Unavailable";
        return;
    }
    text = date + " at " + time;
}

void CQRB6Status::GetVideoFormatString(std::string& text)
{
    QRB6VideoFormat format = QRB6_FORMAT_UNKNOWN;
    if (!GetVideoFormat(format)) {
        text = "Unsupported format";
        return;
    }
    VideoFormatToString(format, text);
}

void CQRB6Status::GetInput1VideoFormatString(std::string& text) { VideoFormatToString(GetInput1VideoFormat(), text); }
void CQRB6Status::GetInput2VideoFormatString(std::string& text) { VideoFormatToString(GetInput2VideoFormat(), text); }
void CQRB6Status::GetAuxInputVideoFormatString(std::string& text)
{
    VideoFormatToString(GetAuxInputVideoFormat(), text);
}

void CQRB6Status::GetComponentInputVideoFormatString(std::string& text)
{
    VideoFormatToString(GetComponentInputVideoFormat(), text);
}

void CQRB6Status::GetReferenceVideoFormatString(std::string& text)
{
    VideoFormatToString(GetReferenceVideoFormat(), text);
}

void CQRB6Status::GetInputVideoFormatString(ULWord input, std::string& text)
{
    VideoFormatToString(GetInputVideoFormat(input), text);
}

void CQRB6Status::VideoFormatToString(ULWord format, std::string& text)
{
    // A format at or past QRB6_FORMAT_COUNT leaves text as the caller passed it.
    if (format < QRB6_FORMAT_COUNT)
        text = NameOfVideoFormat(QRB6VideoFormat(format));
}

bool CQRB6Status::GetBitFileInformation(ULWord& numBytes, std::string& date, std::string& time)
{
    if (!BoardOpened())
        return false;
    BITFILE_INFO_STRUCT info;
    std::memset(&info, 0, sizeof info);
    if (!DriverGetBitFileInformation(info, QRB6W4_VideoProcBitFile))
        return false;
    // Each text field holds at most 16 bytes; a full field has no terminator.
    date.assign(info.dateStr, strnlen(info.dateStr, sizeof info.dateStr));
    time.assign(info.timeStr, strnlen(info.timeStr, sizeof info.timeStr));
    numBytes = info.numBytes;
    return true;
}

bool CQRB6Status::GetSerialNumberString(std::string& text)
{
    const ULWord high = GetSerialNumberHigh();
    const ULWord low = GetSerialNumberLow();
    char characters[8];
    // Register 54 supplies characters 0..3, least significant byte first, and register 55 supplies
    // characters 4..7. A low word of 0x34305237 gives "7R04".
    for (int i = 0; i < 4; ++i) {
        characters[i] = char((low >> (8 * i)) & 0xFF);
        characters[4 + i] = char((high >> (8 * i)) & 0xFF);
    }
    // The scan stops at the first zero byte, so zero padding after the text is accepted. An empty
    // text, or any byte other than a digit, letter, space or hyphen, makes the serial invalid.
    bool valid = characters[0] != '\0';
    for (int i = 0; i < 8 && characters[i] != '\0'; ++i)
        if (!IsSerialCharacter(characters[i]))
            valid = false;
    // All 8 bytes, padding zeros included, are stored even when the text is invalid.
    text.assign(characters, sizeof characters);
    return valid;
}
