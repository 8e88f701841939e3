// Crosspoint routing: the source codes of the crosspoint select fields, route entries (one
// register-field write each) and route tables (up to 15 entries applied in one call). The table
// operations here are free functions on a table that the caller owns; applying a table and the
// route walk are members of the card.
#pragma once

#include <cstdint>

#include "qrb6projects/classes/qrb6types.h"

// Source codes of the 8-bit crosspoint select fields.
enum QRB6CrosspointSource : uint32_t {
    QRB6_XPT_NONE = 0,  // clears a route
    QRB6_XPT_SDI_IN1 = 1,
    QRB6_XPT_SDI_IN2 = 2,
    QRB6_XPT_BLOCK136B1_A = 5,
    QRB6_XPT_CONVERTER = 6,  // main format converter (register 131)
    QRB6_XPT_BLOCK136B3 = 7,
    QRB6_XPT_UNCONVERTED = 8,  // video in the card's own format
    QRB6_XPT_BLOCK137B3 = 11,
    QRB6_XPT_BLOCK136B1_B = 14,
    QRB6_XPT_OWN_FORMAT_15 = 15,
    QRB6_XPT_BLOCK140B2_A = 16,
    QRB6_XPT_BLOCK140B2_B = 17,
    QRB6_XPT_BLOCK139B0_A = 18,
    QRB6_XPT_BLOCK139B0_B = 19,
    QRB6_XPT_ANALOG_IN = 22,
    QRB6_XPT_SD_CONVERTER = 24,  // second (SD) converter (register 168)
    QRB6_XPT_PROCAMP = 25,
    QRB6_XPT_SDI_IN1_B = 131,  // second output of SDI input 1
    QRB6_XPT_BLOCK136B0 = 132,
    QRB6_XPT_BLOCK136B1_C = 133,
    QRB6_XPT_OWN_FORMAT_136 = 136,
    QRB6_XPT_BLOCK140B1 = 141,
    QRB6_XPT_OWN_FORMAT_143 = 143,
    QRB6_XPT_BLOCK140B2_C = 144,
};

// One register-field write: WriteRegister(regNum, value, mask, shift).
struct QRB6RouteEntry {
    ULWord regNum;
    ULWord mask;
    ULWord shift;
    ULWord value;
};

constexpr ULWord kRouteTableEntries = 15;

// A count followed by 15 entries; entries 0 .. count-1 are valid, in the order they were added.
struct QRB6RouteTable {
    ULWord count;
    QRB6RouteEntry entries[kRouteTableEntries];
};
static_assert(sizeof(QRB6RouteTable) == 244, "route table layout");

// Built-in route entries, one per routable field, all with value 0.
extern const QRB6RouteEntry Crosspoint136Byte3Entry;
extern const QRB6RouteEntry Crosspoint136Byte2Entry;
extern const QRB6RouteEntry Crosspoint136Byte1Entry;
extern const QRB6RouteEntry CSC1Bit29Entry;
extern const QRB6RouteEntry Crosspoint136Byte0Entry;
extern const QRB6RouteEntry Crosspoint137Byte3Entry;
extern const QRB6RouteEntry Crosspoint137Byte2Entry;
extern const QRB6RouteEntry Crosspoint137Byte1Entry;
extern const QRB6RouteEntry Crosspoint137Byte0Entry;
extern const QRB6RouteEntry Crosspoint138Byte3Entry;
extern const QRB6RouteEntry Crosspoint138Byte2Entry;  // SDI output 2
extern const QRB6RouteEntry Crosspoint138Byte1Entry;  // SDI output 1
extern const QRB6RouteEntry Crosspoint138Byte0Entry;  // analog output
extern const QRB6RouteEntry Crosspoint139Byte3Entry;
extern const QRB6RouteEntry Crosspoint139Byte2Entry;
extern const QRB6RouteEntry Crosspoint139Byte1Entry;
extern const QRB6RouteEntry Crosspoint139Byte0Entry;
extern const QRB6RouteEntry Crosspoint140Byte3Entry;
extern const QRB6RouteEntry Crosspoint140Byte2Entry;
extern const QRB6RouteEntry Crosspoint140Byte1Entry;
extern const QRB6RouteEntry Crosspoint140Byte0Entry;
extern const QRB6RouteEntry Crosspoint141Byte1Entry;
extern const QRB6RouteEntry Crosspoint141Byte0Entry;
extern const QRB6RouteEntry Crosspoint163Byte0Entry;
extern const QRB6RouteEntry SDIOut1StandardEntry;
extern const QRB6RouteEntry SDIOut2StandardEntry;
extern const QRB6RouteEntry Register21Entry;

void ClearRouteTable(QRB6RouteTable& table);
// The three appends: false, table unchanged, when it already holds 15 entries (or claims more).
bool AddRouteEntry(QRB6RouteTable& table, const QRB6RouteEntry& entry);
bool AddRouteEntryWithValue(QRB6RouteTable& table, const QRB6RouteEntry& entry, ULWord value);
bool AddNewRouteEntry(QRB6RouteTable& table, QRB6RouteEntry* scratch, ULWord regNum, ULWord value, ULWord mask,
                      ULWord shift);
// A copy of entry `index`; entry 0 for an index above 14.
QRB6RouteEntry GetRouteEntry(const QRB6RouteTable& table, ULWord index);
