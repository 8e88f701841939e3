/*
 * Builds the descriptor table once from the compile-time catalogue, one row per entry that has a
 * descriptor, in catalogue order. Each row's default comes from its catalogue source: the literal
 * column, a text, the MAC address or host name, the serial number, the software version or the
 * factory IP address. Each row also gets a factory value object. A namespace-scope initialiser
 * forces the build before main, and every accessor also goes through TheTable, so the table exists
 * whichever runs first. Lookups by ID scan rows in order and fall back to row 0.
 */
#include "params/param_descriptor.h"

#include "params/param_catalogue.h"
#include "params/program_choices.h"
#include "qrb6projects/classes/serial_number.h"

#include <array>
#include <cstdio>

namespace {

using Table = std::array<ParamDescriptor, kParamDescriptorCount>;

// Starts from the catalogue's literal limits and default; the source then replaces some of them or
// supplies the default text.
ParamDescriptor MakeRow(const ParamCatalogueEntry& e, const std::string& macText, const std::string& hostName)
{
    ParamDescriptor row{e.paramID, e.paramType, e.minimum, e.maximum, e.defaultValue, nullptr};
    std::string text;
    switch (e.source) {
        case ParamDefaultSource::Literal: break;
        case ParamDefaultSource::Text: text = e.defaultText; break;
        case ParamDefaultSource::MacText: text = macText; break;
        case ParamDefaultSource::HostName: text = hostName; break;
        // Serial number and software version replace only the default; the catalogue's limits
        // stay.
        case ParamDefaultSource::SerialNumber: row.defaultValue = GetSerialNumberFromMAC(); break;
        case ParamDefaultSource::SWVersion: row.defaultValue = int32_t(GetSWVersionDefault()); break;
        case ParamDefaultSource::FactoryIP:
            // All three equal, so the range holds one value and stepping cannot move it.
            row.minimum = row.maximum = row.defaultValue = int32_t(kFactoryIPAddress);
            break;
    }
    // A text row's integer default is forced to 0, so GetParamFactoryDefault answers 0 for text
    // kinds. Every other kind gets an integer factory value built from the default as possibly
    // replaced above.
    if (e.paramType == eParamType_String) {
        row.defaultValue = 0;
        row.factoryValue = NewStringValue(e.paramID, e.paramType, text);
    } else {
        row.factoryValue = NewIntegerValue(e.paramID, e.paramType, row.defaultValue);
    }
    return row;
}

// Built on first use: whichever static initialiser reads the table first builds it, so no
// reader sees it half-made. The table and its factory values live until the process ends.
const Table& TheTable()
{
    // The MAC and host name texts are read once and shared by all rows. The row counter advances
    // only for entries with a descriptor, and the static_assert below ties that count to the array
    // size, so it cannot overrun.
    static const Table* table = [] {
        auto* t = new Table();
        const std::string macText = GetMACAddressString();
        const std::string hostName = GetBoardHostName();
        size_t row = 0;
        for (const auto& e : ParamCatalogue())
            if (e.hasDescriptor)
                (*t)[row++] = MakeRow(e, macText, hostName);
        return t;
    }();
    return *table;
}

// Builds the table before main.
[[maybe_unused]] const bool g_tableBuilt = (InitParamDescriptorTable(), true);

}  // namespace

static_assert(kParamCatalogueDescriptorRows == kParamDescriptorCount);
static_assert(kParamCatalogue[0].paramID == 0 && kParamCatalogue[0].hasDescriptor,
              "row 0 answers for unknown IDs and must be the row of 0x00000000");

void InitParamDescriptorTable() { (void)TheTable(); }

const ParamDescriptor* GetParamDescriptorTable() { return TheTable().data(); }

int GetParamDescriptorCount() { return kParamDescriptorCount; }

// A miss answers 0, the same as the row of ID 0, so a caller cannot tell the two apart.
int FindParamDescriptor(eParam_t paramID)
{
    const Table& t = TheTable();
    for (int i = 0; i < kParamDescriptorCount; ++i)
        if (t[size_t(i)].paramID == paramID)
            return i;
    return 0;
}

eParam_t GetDescriptorParamID(int row)
{
    return (row >= 0 && row < kParamDescriptorCount) ? TheTable()[size_t(row)].paramID : 0;
}

int32_t GetDescriptorParamType(int row)
{
    return (row >= 0 && row < kParamDescriptorCount) ? TheTable()[size_t(row)].paramType : 0;
}

// Every by-ID getter below goes through this, so an unknown ID reads row 0's kind, limits and
// factory value.
static const ParamDescriptor& Row(eParam_t paramID) { return TheTable()[size_t(FindParamDescriptor(paramID))]; }

int32_t GetParamType(eParam_t paramID) { return Row(paramID).paramType; }
int32_t GetParamMinimum(eParam_t paramID) { return Row(paramID).minimum; }
int32_t GetParamMaximum(eParam_t paramID) { return Row(paramID).maximum; }
int32_t GetParamFactoryDefault(eParam_t paramID) { return Row(paramID).defaultValue; }
const ConfigValue* GetParamFactoryValue(eParam_t paramID) { return Row(paramID).factoryValue; }

int32_t GetClassIDForParamType(int32_t paramType)
{
    // Twelve pairs: kinds 0 to 10 are integers, kind 11 text.
    static constexpr struct {
        int32_t kind, classID;
    } kPairs[] = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 1},
    };
    // The first pair whose kind matches gives the class.
    for (const auto& p : kPairs)
        if (p.kind == paramType)
            return p.classID;
    // Any kind outside 0 to 11 gets this message and -1.
    std::fprintf(stderr, "Unable to find classID for paramType %d\n", int(paramType));
    return -1;
}

int32_t GetParamClassID(eParam_t paramID) { return GetClassIDForParamType(GetParamType(paramID)); }
