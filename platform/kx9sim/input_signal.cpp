// Format names to receiver status codes. The codes are those the FPGA's receivers report:
//   register 22  SDI 1: rate bits 0-2 (+ bit 28 as bit 3), geometry bits 4-6 (+ bit 30), progressive bit 7
//                SDI 2: rate bits 8-10 (+ bit 29), geometry bits 12-14 (+ bit 31), progressive bit 15
//                reference: rate bits 16-19, geometry bits 20-22 (no fourth bit), progressive bit 23
//   register 81  component: valid bit 0, standard bits 24-27, rate bits 28-31;
//                composite/S-Video: present bit 16, 625 lines bit 18
// Rate codes count frames (1080i at 50 fields is rate 5, 25 frames); geometry codes are the
// receivers' own: 1 525, 2 625, 3 720, 4 1080, 8 2048x1080, 9 2048x1556.
#include "input_signal.h"

#include <initializer_list>

namespace kx9sim {
namespace {

constexpr int kNone = -1;

struct Signal {
    const char* name;
    uint32_t rate;      // frame-rate code
    uint32_t geometry;  // receiver geometry code
    uint32_t progressive;
    int componentStandard;  // standard code on the component receiver, kNone when it cannot carry it
    int composite;          // composite line standard: 0 525, 1 625, kNone for none
};

const Signal kSignals[] = {
    {"1080i5000", 5, 4, 0, 0, kNone},
    {"1080i5994", 4, 4, 0, 0, kNone},
    {"1080i6000", 3, 4, 0, 0, kNone},
    {"1080psf2398", 7, 4, 0, 0, kNone},
    {"1080psf2400", 6, 4, 0, 0, kNone},
    {"1080p2398", 7, 4, 1, 4, kNone},
    {"1080p2400", 6, 4, 1, 4, kNone},
    {"1080p2500", 5, 4, 1, 4, kNone},
    {"1080p2997", 4, 4, 1, 4, kNone},
    {"1080p3000", 3, 4, 1, 4, kNone},
    {"1080psf2k2398", 7, 8, 0, kNone, kNone},
    {"1080psf2k2400", 6, 8, 0, kNone, kNone},
    {"1080p2k2398", 7, 8, 1, kNone, kNone},
    {"1080p2k2400", 6, 8, 1, kNone, kNone},
    {"720p2398", 7, 3, 1, 1, kNone},
    {"720p5000", 8, 3, 1, 1, kNone},
    {"720p5994", 2, 3, 1, 1, kNone},
    {"720p6000", 1, 3, 1, 1, kNone},
    {"525i5994", 4, 1, 0, 2, 0},
    {"525i2398", 7, 1, 0, 2, kNone},
    {"525i2400", 6, 1, 0, 2, kNone},
    {"625i5000", 5, 2, 0, 3, 1},
    {"1556psf2k1498", 14, 9, 0, 5, kNone},
    {"1556psf2k1500", 13, 9, 0, 5, kNone},
    {"1556psf2k2398", 7, 9, 0, 5, kNone},
    {"1556psf2k2400", 6, 9, 0, 5, kNone},
};

constexpr uint32_t kSDI1Mask = 0x500000FF;
constexpr uint32_t kSDI2Mask = 0xA000FF00;
constexpr uint32_t kRefMask = 0x00FF0000;
constexpr uint32_t kAnalogMask = 0xFF050001;

const Signal* Find(const std::string& name)
{
    for (const Signal& s : kSignals)
        if (name == s.name)
            return &s;
    return nullptr;
}

}  // namespace

bool InputPortByName(const std::string& name, InputPort* port)
{
    if (name == "sdi1")
        *port = InputPort::kSDI1;
    else if (name == "sdi2")
        *port = InputPort::kSDI2;
    else if (name == "analog")
        *port = InputPort::kAnalog;
    else if (name == "ref")
        *port = InputPort::kReference;
    else
        return false;
    return true;
}

uint32_t AnalogConnectorByName(const std::string& name)
{
    if (name == "composite")
        return 1;
    if (name == "svideo")
        return 2;
    if (name == "component")
        return 3;
    return 0;
}

uint32_t AnalogFitCodes(uint32_t connector, const std::string& format)
{
    auto codes = [](std::initializer_list<unsigned> list) {
        uint32_t bits = 0;
        for (unsigned c : list)
            bits |= 1u << c;
        return bits;
    };
    const bool is525 = format == "525i5994", is625 = format == "625i5000";
    switch (connector) {
        case 1: return is525 ? codes({3, 7}) : is625 ? codes({11}) : 0;
        case 2: return is525 ? codes({2, 6}) : is625 ? codes({10}) : 0;
        case 3:
            if (is525)
                return codes({0, 1, 4, 5});
            if (is625)
                return codes({8, 9});
            if (format == "720p6000" || format == "720p5994")
                return codes({12});
            if (format == "1080i6000" || format == "1080i5994")
                return codes({13});
            if (format == "720p5000")
                return codes({14});
            if (format == "1080i5000")
                return codes({15});
            if (format == "1080psf2400" || format == "1080psf2398")
                return codes({16});
            return 0;
        default: return 0;
    }
}

std::vector<std::string> InputFormatNames()
{
    std::vector<std::string> names;
    for (const Signal& s : kSignals)
        names.emplace_back(s.name);
    return names;
}

bool InputStatusField(InputPort port, const std::string& format, StatusField* field, std::string* error)
{
    switch (port) {
        case InputPort::kSDI1: *field = {22, kSDI1Mask, 0}; break;
        case InputPort::kSDI2: *field = {22, kSDI2Mask, 0}; break;
        case InputPort::kReference: *field = {22, kRefMask, 0}; break;
        case InputPort::kAnalog: *field = {81, kAnalogMask, 0}; break;
    }
    if (format == "none") {
        // No signal: the receivers flag SDI inputs without a signal in bit 3 (SDI 1) and bit 11
        // (SDI 2), as a fresh card reports them.
        if (port == InputPort::kSDI1)
            field->bits = 0x8;
        else if (port == InputPort::kSDI2)
            field->bits = 0x800;
        return true;
    }
    const Signal* s = Find(format);
    if (s == nullptr) {
        *error = "unknown format '" + format + "'";
        return false;
    }
    const uint32_t r = s->rate, g = s->geometry, p = s->progressive;
    switch (port) {
        case InputPort::kSDI1:
            field->bits = (r & 7) | ((r >> 3) << 28) | ((g & 7) << 4) | ((g >> 3) << 30) | (p << 7);
            break;
        case InputPort::kSDI2:
            field->bits = ((r & 7) << 8) | ((r >> 3) << 29) | ((g & 7) << 12) | ((g >> 3) << 31) | (p << 15);
            break;
        case InputPort::kReference:
            if (g > 7) {
                *error = "the reference input cannot carry " + format;
                return false;
            }
            field->bits = (r << 16) | (g << 20) | (p << 23);
            break;
        case InputPort::kAnalog:
            if (s->componentStandard == kNone) {
                *error = "the analog input cannot carry " + format;
                return false;
            }
            field->bits = 1u | (uint32_t(s->componentStandard) << 24) | (r << 28);
            if (s->composite != kNone)
                field->bits |= (1u << 16) | (uint32_t(s->composite) << 18);
            break;
    }
    return true;
}

}  // namespace kx9sim
