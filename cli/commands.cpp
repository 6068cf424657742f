// qrep-cli info | dump | export: commands over data files.
#include "cli/commands.h"

#include <cstdio>
#include <memory>

#include "cli/cli_command.h"
#include "cli/cli_output.h"
#include "gridexport/grid_export.h"
#include "gridexport/workbench_grid.h"
#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/format_settings.h"

namespace {
const TCliOption kSort{"--sort", "", "FIELD", "order the records by FIELD"};
const TCliOption kDesc{"--desc", "", "", "reverse the order"};

std::string VersionText(const TDataFileInfo& info) {
    if (!info.HasHeader) return "0 (no header)";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", info.Version);
    return buf;
}

// The workbench's load, with a warning when the file ends inside a record.
void Load(TdxMemData& table, const TFileBytes& bytes, std::ostream& err) {
    LoadTableFromImage(table, bytes.View());
    const std::string warning = IncompleteRecordWarning(table, bytes.FileName());
    if (!warning.empty()) err << "warning: " << warning << "\n";
}

int Info(const TCliArgs& args, std::ostream& out, std::ostream& err) {
    const TFileBytes bytes(args.Operand(0), kDataFileLimit);
    TBufferStream head(bytes.Data(), bytes.Size());
    const TDataFileInfo info = ReadDataFileInfo(head);
    TdxMemData table;
    Load(table, bytes, err);
    out << "version: " << VersionText(info) << "\n";
    for (int i = 1; i < table.FieldCount(); ++i) {
        TField* f = table.Fields(i);
        out << AnsiToUtf8(f->FieldName()) << "\t" << FieldTypeName(f->DataType()) << "\t" << f->Size() << "\n";
    }
    out << "records: " << table.RecordCount() << "\n";
    return kExitOk;
}

int Dump(const TCliArgs& args, std::ostream& out, std::ostream& err) {
    const std::string& path = args.Operand(0);
    TCliOutput output(args.Value("--output"), out, {path});
    TdxMemData table;
    Load(table, TFileBytes(path, kDataFileLimit), err);
    if (args.Has("--sort")) {
        const std::string sortField = args.Value("--sort");
        AnsiString name = Utf8ToAnsi(sortField);
        if (!table.FindField(name)) throw EDatabaseError(Format(msg::FieldNotFound, {sortField}));
        TdxSortOptions opts = 0;
        if (args.Has("--desc")) opts |= soDesc;
        if (args.Has("--case-insensitive")) opts |= soCaseInsensitive;
        table.SetSortOptions(opts);
        table.SetSortedField(name);
    }
    TMemoryStream text;
    table.SaveToDelimitedStream(text);
    output.Stream().WriteString(AnsiToUtf8(text.Data()));
    output.Commit();
    return kExitOk;
}

TdxDBGridColumn* ColumnOf(TdxDBGrid& grid, const std::string& utf8) {
    TdxDBGridColumn* c = grid.ColumnByFieldName(Utf8ToAnsi(utf8));
    if (!c) throw EDatabaseError(Format(msg::FieldNotFound, {utf8}));
    return c;
}

std::unique_ptr<TdxDBGridExport> WriterFor(const std::string& format) {
    if (format == "txt") {
        auto w = std::make_unique<TdxDBGridExportText>();
        w->Separator = "\t";
        w->ValueBegin = "|";
        w->ValueEnd = "|";
        return w;
    }
    if (format == "html") return std::make_unique<TdxDBGridExportHTML>();
    if (format == "xls") return std::make_unique<TdxDBGridExportExcel>();
    if (format == "xml") return std::make_unique<TdxDBGridExportXML>();
    throw ECliUsage("unknown format " + format + " (txt, html, xls or xml)");
}

// Exports the file's grid as the workbench does: the same columns, all rows.
int Export(const TCliArgs& args, std::ostream& out, std::ostream& err) {
    const std::string& path = args.Operand(0);
    const std::string format = args.Value("--format");
    const std::string target = args.Value("--output");
    std::unique_ptr<TdxDBGridExport> writer = WriterFor(format);
    if (format == "xml") {
        if (target == "-") throw ECliUsage("--format xml writes two files: -o - cannot be used");
        CheckNotInput(XslFileNameFor(target), {path});
    }
    TCliOutput output(target, out, {path});
    TComponent owner;
    auto* table = TComponent::Create<TdxMemData>(&owner);
    Load(*table, TFileBytes(path, kDataFileLimit), err);
    TdxDBGrid* grid = CreateWorkbenchGrid(owner, *table);
    if (args.Has("--group")) grid->GroupBy({ColumnOf(*grid, args.Value("--group"))});
    if (args.Has("--sort")) grid->SortBy(ColumnOf(*grid, args.Value("--sort")), args.Has("--desc"));
    writer->FileName = target;
    writer->Grid = grid;
    writer->ExportAll = true;
    writer->ExportTo(output.Stream());
    output.Commit();
    return kExitOk;
}
}  // namespace

void AddDataCommands(std::vector<TCliCommand>& commands) {
    commands.push_back({"info", "FILE.bin", 1, 1, {},
                        "Prints the header version, one line per column (name, field type, size) and\n"
                        "\"records: N\" last.\n",
                        Info});
    commands.push_back({"dump", "FILE.bin", 1, 1,
                        {OutputOption(), kSort, kDesc, {"--case-insensitive", "", "", "ignore letter case when comparing text"}},
                        "Writes the table as tab-delimited UTF-8 text: a line of field names, then one\n"
                        "line per record. RecId and blob fields are left out.\n",
                        Dump});
    TCliOption output = OutputOption("write to OUT (\"-\": standard output, not with xml)");
    output.Required = true;
    commands.push_back({"export", "FILE.bin", 1, 1,
                        {{"--format", "", "txt|html|xls|xml", "the file format", true}, output, kSort, kDesc,
                         {"--group", "", "FIELD", "group the rows by FIELD"}},
                        "Exports the file's grid as the workbench's export buttons do (all columns,\n"
                        "RecId first). xml also writes, beside OUT, its stylesheet: the same name with\n"
                        "the extension .xsl.\n",
                        Export});
}
