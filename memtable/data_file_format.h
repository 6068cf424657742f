// Type codes of data files and the workbench's own reading of a file's
// column catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
// The workbench's load of one data file: catalogue, open, fill. The file is
// read once for both (so a pipe works), mapped when it is a regular file.
void LoadTable(TdxMemData& table, const std::string& path);
// The same over an image in memory.
void LoadTableFromImage(TdxMemData& table, std::string_view image);
// What to tell the user when the last load of `table` found the data ending
// inside a record (the record is dropped); empty when it did not.
std::string IncompleteRecordWarning(const TdxMemData& table, const std::string& fileName);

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
TDataFileInfo ReadDataFileInfo(TStream& stream);
