/*
 * Builds memory tables for tests and reads them back, converting between the tests' UTF-8 and the
 * table's ANSI text on the way.
 */
#include "tests/support/table_fixture.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

TField* AddField(TdxMemData& t, const std::string& name, TFieldType type, int size) {
    TFieldDef def;
    def.Name = Utf8ToAnsi(name);
    def.SetDataType(type);
    // Zero keeps the size the definition already has.
    if (size) def.Size = size;
    return def.CreateField(&t, &t);
}

void AddRecord(TdxMemData& t, const std::vector<Variant>& values) {
    t.Append();
    size_t i = 0;
    // Field 0 is RecId and is skipped. Two values in a table with three further fields fill fields
    // 1 and 2 and leave field 3 unset.
    for (int k = 1; k < t.FieldCount() && i < values.size(); ++k, ++i) t.Fields(k)->SetValue(values[i]);
    t.Post();
}

std::vector<std::string> Column(TdxMemData& t, const std::string& field) {
    std::vector<std::string> out;
    TField* f = t.FieldByName(Utf8ToAnsi(field));
    // Leaves the table's cursor at the end.
    for (t.First(); !t.Eof(); t.Next()) out.push_back(AnsiToUtf8(f->DisplayText()));
    return out;
}

std::vector<int> RecIds(TdxMemData& t) {
    std::vector<int> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.RecIdField()->AsInteger());
    return out;
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
    auto dir = std::filesystem::temp_directory_path() / ("qrep-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}
