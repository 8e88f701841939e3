// The parameter catalogue as data: one entry per line of param_catalogue.def, usable at compile
// time. The descriptor table and the configuration-index table are built from it.
#pragma once

#include "params/param_ids.h"

#include <cstddef>
#include <cstdint>
#include <span>

enum class ParamDefaultSource : uint8_t {
    Literal,       // the default column
    Text,          // the text column (kind 11)
    SerialNumber,  // computed from the MAC address
    MacText,       // the MAC address text
    HostName,      // the board's host name
    SWVersion,     // the program's software version
    FactoryIP,     // minimum, maximum and default: the factory IP address
};

struct ParamCatalogueEntry {
    eParam_t paramID;
    const char* name;    // "eParamID_..." or null
    bool hasDescriptor;  // false: a named ID or index row without a descriptor row
    int32_t paramType;
    int32_t minimum;
    int32_t maximum;
    int32_t defaultValue;
    const char* defaultText;
    ParamDefaultSource source;
    int32_t configIndex;  // -1: no configuration index
    int32_t category;
    int32_t persistenceClass;  // 0 stored, 1 never stored, 2 stored without scheduling a save
    int32_t flag;
};

#define KX9_DEF_LIT ParamDefaultSource::Literal
#define KX9_DEF_TEXT ParamDefaultSource::Text
#define KX9_DEF_SERIAL ParamDefaultSource::SerialNumber
#define KX9_DEF_MAC ParamDefaultSource::MacText
#define KX9_DEF_HOSTNAME ParamDefaultSource::HostName
#define KX9_DEF_SWVERSION ParamDefaultSource::SWVersion
#define KX9_DEF_FACTORYIP ParamDefaultSource::FactoryIP

inline constexpr ParamCatalogueEntry kParamCatalogue[] = {
#define KX9_PARAM(id, NAME, kind, lo, hi, dflt, text, src, index, cat, pers, flag) \
    {id, "eParamID_" #NAME, true, kind, int32_t(lo), int32_t(hi), int32_t(dflt), text, src, index, cat, pers, flag},
#define KX9_PARAM_ANON(id, kind, lo, hi, dflt, text, src, index, cat, pers, flag) \
    {id, nullptr, true, kind, int32_t(lo), int32_t(hi), int32_t(dflt), text, src, index, cat, pers, flag},
#define KX9_NAME_ONLY(id, NAME, index, cat, pers, flag) \
    {id, "eParamID_" #NAME, false, 0, 0, 0, 0, "", ParamDefaultSource::Literal, index, cat, pers, flag},
#define KX9_INDEX_ONLY(id, index, cat, pers, flag) \
    {id, nullptr, false, 0, 0, 0, 0, "", ParamDefaultSource::Literal, index, cat, pers, flag},
#include "params/param_catalogue.def"
};

#undef KX9_DEF_LIT
#undef KX9_DEF_TEXT
#undef KX9_DEF_SERIAL
#undef KX9_DEF_MAC
#undef KX9_DEF_HOSTNAME
#undef KX9_DEF_SWVERSION
#undef KX9_DEF_FACTORYIP

inline constexpr std::span<const ParamCatalogueEntry> ParamCatalogue() { return kParamCatalogue; }

namespace param_catalogue_detail {
constexpr int Count(bool (*pred)(const ParamCatalogueEntry&))
{
    int n = 0;
    for (const auto& e : kParamCatalogue)
        n += pred(e) ? 1 : 0;
    return n;
}
}  // namespace param_catalogue_detail

// Rows of the descriptor table, IDs with an eParamID_ name, and filled rows of the
// configuration-index table (entries with an index).
inline constexpr int kParamCatalogueDescriptorRows =
    param_catalogue_detail::Count([](const ParamCatalogueEntry& e) { return e.hasDescriptor; });
inline constexpr int kParamNameCount =
    param_catalogue_detail::Count([](const ParamCatalogueEntry& e) { return e.name != nullptr; });
inline constexpr int kConfigIndexFilledRows =
    param_catalogue_detail::Count([](const ParamCatalogueEntry& e) { return e.configIndex >= 0; });

// The highest configuration index and the row count of the configuration-index table (the
// filled rows plus all-zero rows).
inline constexpr int kLastConfigIndex = 327;
inline constexpr int kConfigIndexTableRows = 327;

static_assert(kParamCatalogueDescriptorRows == 360);
static_assert(kParamNameCount == 123);
static_assert(kConfigIndexFilledRows == 313);
