// Route entries and route tables.
#include "qrb6projects/classes/routing.h"

#include <cstring>

// Each built-in entry gives the register, mask and shift of one field, with value 0. The
// crosspoint registers are split into four 8-bit fields, so Crosspoint136Byte2Entry covers bits
// 16..23 with mask 0x00FF0000 and shift 16.
const QRB6RouteEntry Crosspoint136Byte3Entry = {136, 0xFF000000, 24, 0};
const QRB6RouteEntry Crosspoint136Byte2Entry = {136, 0x00FF0000, 16, 0};
const QRB6RouteEntry Crosspoint136Byte1Entry = {136, 0x0000FF00, 8, 0};
// A one-bit field: bit 29 of register 142.
const QRB6RouteEntry CSC1Bit29Entry = {142, 0x20000000, 29, 0};
const QRB6RouteEntry Crosspoint136Byte0Entry = {136, 0x000000FF, 0, 0};
const QRB6RouteEntry Crosspoint137Byte3Entry = {137, 0xFF000000, 24, 0};
const QRB6RouteEntry Crosspoint137Byte2Entry = {137, 0x00FF0000, 16, 0};
const QRB6RouteEntry Crosspoint137Byte1Entry = {137, 0x0000FF00, 8, 0};
const QRB6RouteEntry Crosspoint137Byte0Entry = {137, 0x000000FF, 0, 0};
const QRB6RouteEntry Crosspoint138Byte3Entry = {138, 0xFF000000, 24, 0};
const QRB6RouteEntry Crosspoint138Byte2Entry = {138, 0x00FF0000, 16, 0};
const QRB6RouteEntry Crosspoint138Byte1Entry = {138, 0x0000FF00, 8, 0};
const QRB6RouteEntry Crosspoint138Byte0Entry = {138, 0x000000FF, 0, 0};
const QRB6RouteEntry Crosspoint139Byte3Entry = {139, 0xFF000000, 24, 0};
const QRB6RouteEntry Crosspoint139Byte2Entry = {139, 0x00FF0000, 16, 0};
const QRB6RouteEntry Crosspoint139Byte1Entry = {139, 0x0000FF00, 8, 0};
const QRB6RouteEntry Crosspoint139Byte0Entry = {139, 0x000000FF, 0, 0};
const QRB6RouteEntry Crosspoint140Byte3Entry = {140, 0xFF000000, 24, 0};
const QRB6RouteEntry Crosspoint140Byte2Entry = {140, 0x00FF0000, 16, 0};
const QRB6RouteEntry Crosspoint140Byte1Entry = {140, 0x0000FF00, 8, 0};
const QRB6RouteEntry Crosspoint140Byte0Entry = {140, 0x000000FF, 0, 0};
const QRB6RouteEntry Crosspoint141Byte1Entry = {141, 0x0000FF00, 8, 0};
const QRB6RouteEntry Crosspoint141Byte0Entry = {141, 0x000000FF, 0, 0};
const QRB6RouteEntry Crosspoint163Byte0Entry = {163, 0x000000FF, 0, 0};
// Three-bit fields at bit 0 of registers 129 and 130.
const QRB6RouteEntry SDIOut1StandardEntry = {129, 0x7, 0, 0};
const QRB6RouteEntry SDIOut2StandardEntry = {130, 0x7, 0, 0};
const QRB6RouteEntry Register21Entry = {21, 0xFFFFFFFF, 0, 0};

// Zeroes the count and all 15 entries, so a cleared table is empty and its unused entries read as
// all zero.
void ClearRouteTable(QRB6RouteTable& table) { std::memset(&table, 0, sizeof table); }

bool AddRouteEntry(QRB6RouteTable& table, const QRB6RouteEntry& entry)
{
    // A count of 15 or above refuses the append, which keeps the write below within
    // entries[0..14].
    if (table.count >= kRouteTableEntries)
        return false;
    table.entries[table.count] = entry;
    ++table.count;
    return true;
}

bool AddRouteEntryWithValue(QRB6RouteTable& table, const QRB6RouteEntry& entry, ULWord value)
{
    // Works on a copy so the shared built-in keeps value 0. With Crosspoint138Byte1Entry and value
    // 6, the table gains {138, 0x0000FF00, 8, 6}.
    QRB6RouteEntry copy = entry;
    copy.value = value;
    return AddRouteEntry(table, copy);
}

bool AddNewRouteEntry(QRB6RouteTable& table, QRB6RouteEntry* scratch, ULWord regNum, ULWord value, ULWord mask,
                      ULWord shift)
{
    // A null scratch fails before the table is touched. Otherwise scratch keeps the built entry
    // even when the append fails on a full table.
    if (scratch == nullptr)
        return false;
    *scratch = QRB6RouteEntry{regNum, mask, shift, value};
    return AddRouteEntry(table, *scratch);
}

QRB6RouteEntry GetRouteEntry(const QRB6RouteTable& table, ULWord index)
{
    // An index above 14 reads entry 0. An index below 15 but not below count returns whatever is
    // stored there, which is zeros after ClearRouteTable.
    return table.entries[index < kRouteTableEntries ? index : 0];
}
