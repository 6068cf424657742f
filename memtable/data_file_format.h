// Type codes of data files and the workbench's own reading of a file's
// column catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/field.h"
#include "platform/stream.h"

class TdxMemData;

// The memory table's code table: 1..21; anything else is ftUnknown.
TFieldType DataFileTypeCodeToFieldType(int code);
// The workbench's table: the same cut after code 19.
TFieldType TypeCodeToFieldType(int code);

// Largest string size the workbench gives a field.
inline constexpr int MaxCatalogueFieldSize = 2000;

// Replaces every field but RecId with the file's columns, in file order.
// Reads only the catalogue; "The data is incorrect" for a name that does
// not fit its buffer or a catalogue cut short.
void ReadFieldCatalogue(TdxMemData& table, TStream& stream);
// The workbench's load of one data file: catalogue, open, fill.
void LoadTable(TdxMemData& table, const std::string& path);

// What a file's header and catalogue say, for `qrep-cli info`.
struct TDataFileColumnInfo {
    std::string Name;  // ANSI
    int32_t Size = 0;
    int TypeCode = 0;
};
struct TDataFileInfo {
    bool HasHeader = false;
    double Version = 0;
    std::vector<TDataFileColumnInfo> Columns;
};
TDataFileInfo ReadDataFileInfo(const std::string& path);
TDataFileInfo ReadDataFileInfo(TStream& stream);
