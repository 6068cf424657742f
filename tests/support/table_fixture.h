// Small helpers for building memory tables in tests.
#pragma once

#include <string>
#include <vector>

#include "memtable/mem_data.h"

// Adds a field of `type` named `name` (UTF-8) to the closed table.
TField* AddField(TdxMemData& t, const std::string& name, TFieldType type, int size = 0);
// Appends and posts one record; values go to the fields after RecId.
void AddRecord(TdxMemData& t, const std::vector<Variant>& values);
// Values of one field over all visible records, as display texts (UTF-8).
std::vector<std::string> Column(TdxMemData& t, const std::string& field);
// The RecId values over all visible records.
std::vector<int> RecIds(TdxMemData& t);
// Writes bytes to a fresh file under the test temporary folder; returns its path.
std::string WriteTempFile(const std::string& name, const std::string& bytes);
