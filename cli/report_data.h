// What the report commands share: data files loaded as the workbench loads
// them, and the report's errors on standard error.
#pragma once

#include <ostream>
#include <string>

class TComponent;
class TfrxDBDataset;
class TfrxReport;

// A memory table and its data source "Dset_" + base name in the global
// list, both owned by Owner. A file ending inside a record warns on err
// unless Quiet.
TfrxDBDataset* LoadReportData(TComponent& Owner, const std::string& Path, std::ostream& Err, bool Quiet = false);
void PrintReportErrors(const TfrxReport& Report, std::ostream& Err);
// The file's extension in lower case, with its dot.
std::string LowerExtension(const std::string& Path);
