/*
 * Reads a data file's leading catalogue (a header, a column count, then size, type code and name
 * per column) and loads tables from it. LoadTableFromImage creates the fields, opens the table and
 * only then loads the records. ReadDataFileInfo walks the same layout without a table and is more
 * lenient: it accepts a missing header and keeps the columns read before a cut, where
 * ReadFieldCatalogue throws.
 */
#include "memtable/data_file_format.h"

#include <cstring>

#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/file_io.h"

TFieldType DataFileTypeCodeToFieldType(int code) {
    // Indexed by the code itself, so entry 0 only fills the place below code 1.
    static const TFieldType kCodes[] = {
        ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
        ftDate, ftTime, ftDateTime, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
        ftDBaseOle, ftTypedBinary, ftWideString, ftLargeint};
    return code >= 1 && code <= 21 ? kCodes[code] : ftUnknown;
}

// Narrower than the table above: codes 20 and 21, ftWideString and ftLargeint there, give
// ftUnknown here.
TFieldType TypeCodeToFieldType(int code) {
    return code >= 1 && code <= 19 ? DataFileTypeCodeToFieldType(code) : ftUnknown;
}

namespace {
template <class T>
void ReadExact(TStream& s, T& v) {
    if (s.Read(&v, sizeof v) != sizeof v) throw EDatabaseError(msg::DataIncorrect);
}
}  // namespace

void ReadFieldCatalogue(TdxMemData& table, TStream& stream) {
    // Field 0 is kept; the fields after it are replaced by those of the catalogue.
    table.Close();
    while (table.FieldCount() > 1) table.Fields(1)->Free();
    table.FieldDefs().Clear();
    // Three signature bytes and eight version bytes, as ReadDataFileInfo splits them; here they
    // are only stepped over.
    char header[11];
    if (stream.Read(header, sizeof header) != sizeof header) throw EDatabaseError(msg::DataIncorrect);
    int32_t count;
    ReadExact(stream, count);
    char name[128];
    for (int32_t i = 0; i < count; ++i) {
        TFieldDef* def = table.FieldDefs().AddFieldDef();
        int32_t size;
        int16_t code;
        ReadExact(stream, size);
        ReadExact(stream, code);
        def->SetDataType(TypeCodeToFieldType(code));
        size = std::min(size, MaxCatalogueFieldSize);
        // Only a definition that already has a non-zero Size takes the stored one; for others it
        // is read and dropped.
        if (def->Size != 0) {
            // A text column's stored width counts its zero, so it is at least 1.
            if (size < 0) throw EDatabaseError(msg::DataIncorrect);
            def->Size = size;
        }
        uint16_t nameLen;
        ReadExact(stream, nameLen);
        // The name and its zero must fit the 128-byte buffer.
        if (nameLen > sizeof name) throw EDatabaseError(msg::DataIncorrect);
        std::memset(name, 0, sizeof name);
        if (stream.Read(name, nameLen) != nameLen) throw EDatabaseError(msg::DataIncorrect);
        // The name ends at its first zero: six stored bytes holding RecId and a zero give a
        // five-character name.
        def->Name = std::string(name, strnlen(name, sizeof name));
        def->CreateField(&table, &table);
    }
}

void LoadTable(TdxMemData& table, const std::string& path) {
    TFileBytes bytes(path, kDataFileLimit);
    LoadTableFromImage(table, bytes.View());
}

void LoadTableFromImage(TdxMemData& table, std::string_view image) {
    TBufferStream catalogue(image.data(), static_cast<int64_t>(image.size()));
    ReadFieldCatalogue(table, catalogue);
    table.Open();
    // A second stream, because the first now stands past the catalogue and the record loader is
    // given the image from byte 0.
    TBufferStream records(image.data(), static_cast<int64_t>(image.size()));
    table.LoadFromDataStream(records);
}

std::string IncompleteRecordWarning(const TdxMemData& table, const std::string& fileName) {
    const TdxDataEnd& end = table.LastLoadEnd();
    if (!end.InsideRecord) return {};
    return fileName + ": the file ends inside a record at byte " + std::to_string(end.Size) + "; " +
           std::to_string(end.Records) + (end.Records == 1 ? " record" : " records") + " loaded";
}

TDataFileInfo ReadDataFileInfo(TStream& s) {
    TDataFileInfo info;
    char sig[3];
    if (s.Read(sig, 3) == 3 && std::memcmp(sig, "Ver", 3) == 0) {
        info.HasHeader = true;
        if (s.Read(&info.Version, 8) != 8) throw EDatabaseError(msg::DataIncorrect);
    } else {
        // The signature test has consumed bytes that, without a header, belong to the column
        // count.
        s.SetPosition(0);
    }
    int32_t count;
    if (s.Read(&count, 4) != 4) return info;
    for (int32_t i = 0; i < count; ++i) {
        int32_t size;
        uint16_t code, len;
        // Eight fixed bytes come before each name; a cut here or in the name drops that column and
        // ends the list.
        if (s.Read(&size, 4) != 4 || s.Read(&code, 2) != 2 || s.Read(&len, 2) != 2) break;
        if (len > 255) throw EDatabaseError(msg::DataIncorrect);
        std::string name(len, '\0');
        if (s.Read(name.data(), len) != len) break;
        name.resize(strnlen(name.c_str(), len));
        info.Columns.push_back({name, size, code});
    }
    return info;
}
