/*
 * Gives the report commands their data: a file is read into a memory table, and a data source
 * named after the file is put over it so that templates can find it. The owner passed in holds
 * both, so it must outlive their use. Small helpers print a report's errors and normalise a file's
 * extension for comparison.
 */
#include "cli/report_data.h"

#include <cctype>
#include <filesystem>

#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/file_io.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_report.h"

TfrxDBDataset* LoadReportData(TComponent& Owner, const std::string& Path, std::ostream& Err, bool Quiet) {
    const TFileBytes bytes(Path, kDataFileLimit);
    auto* table = TComponent::Create<TdxMemData>(&Owner);
    LoadTableFromImage(*table, bytes.View());
    const std::string warning = IncompleteRecordWarning(*table, bytes.FileName());
    if (!warning.empty() && !Quiet) Err << "warning: " << warning << "\n";
    auto* ds = TComponent::Create<TfrxDBDataset>(&Owner);
    const AnsiString name = "Dset_" + Utf8ToAnsi(std::filesystem::path(Path).stem().string());
    try {
        ds->SetName(name);
    } catch (const Exception&) {
        // Not an identifier (a space, a dash): reachable by its user name only.
    }
    // The user name is set in either case: my-sales.bin is known as Dset_my-sales even though
    // SetName refused it.
    ds->SetUserName(name);
    ds->SetDataSet(table);
    return ds;
}

void PrintReportErrors(const TfrxReport& Report, std::ostream& Err) {
    for (const AnsiString& e : Report.Errors()) Err << AnsiToUtf8(e) << "\n";
}

std::string LowerExtension(const std::string& Path) {
    std::string ext = std::filesystem::path(Path).extension().string();
    // tolower is undefined for negative values other than EOF, which a plain char outside ASCII
    // can have.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}
