/*
 * Turns one qrep-cli command line into a listing, a delimited text or a grid export of a data
 * file. RunCliCommand picks the handler by the first word, and the handler reads the other words
 * itself before it opens a file. A bad command line is answered on err with status 2, while an
 * unknown field name leaves as an EDatabaseError for the caller to report. The xml and script
 * groups are passed on with the same usage text.
 */
#include "cli/commands.h"

#include <cstdio>
#include <sstream>

#include "gridexport/grid_export.h"
#include "gridexport/workbench_grid.h"
#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/format_settings.h"

namespace {
const char* const kUsage =
    "usage:\n"
    "  qrep-cli info FILE.bin\n"
    "  qrep-cli dump FILE.bin [-o OUT] [--sort FIELD] [--desc] [--case-insensitive]\n"
    "  qrep-cli export --format txt|html|xls|xml FILE.bin -o OUT [--sort FIELD] [--desc] [--group FIELD]\n"
    "  qrep-cli xml check FILE\n"
    "  qrep-cli xml format FILE [-o OUT] [--compact]\n"
    "  qrep-cli script check [--language NAME] FILE\n"
    "  qrep-cli script tree [--language NAME] FILE\n"
    "  qrep-cli script run [--language NAME] [--time-limit SECONDS] FILE\n";

std::string VersionText(const TDataFileInfo& info) {
    if (!info.HasHeader) return "0 (no header)";
    char buf[64];
    // Fifteen significant digits without trailing zeros: a stored 1.90 prints as 1.9, and binary
    // noise beyond the fifteenth digit stays hidden.
    std::snprintf(buf, sizeof buf, "%.15g", info.Version);
    return buf;
}

int Info(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) { err << kUsage; return 2; }
    const std::string& path = args[1];
    TDataFileInfo info = ReadDataFileInfo(path);
    // The table is loaded before the first line is printed, so a file that fails to load leaves no
    // half listing on out.
    TdxMemData table;
    LoadTable(table, path);
    out << "version: " << VersionText(info) << "\n";
    // Starts at 1: field 0 is left out of the listing.
    for (int i = 1; i < table.FieldCount(); ++i) {
        TField* f = table.Fields(i);
        out << AnsiToUtf8(f->FieldName()) << "\t" << FieldTypeName(f->DataType()) << "\t" << f->Size() << "\n";
    }
    out << "records: " << table.RecordCount() << "\n";
    return 0;
}

int Dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string path, output, sortField;
    TdxSortOptions opts = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that comes last has no value to take, so it drops through to the
        // unknown-argument message; a second file name does too, because path is already set.
        if (a == "-o" && i + 1 < args.size()) output = args[++i];
        else if (a == "--sort" && i + 1 < args.size()) sortField = args[++i];
        else if (a == "--desc") opts |= soDesc;
        else if (a == "--case-insensitive") opts |= soCaseInsensitive;
        else if (path.empty() && !a.empty() && a[0] != '-') path = a;
        else { err << "unknown argument: " << a << "\n" << kUsage; return 2; }
    }
    if (path.empty()) { err << kUsage; return 2; }
    TdxMemData table;
    LoadTable(table, path);
    if (!sortField.empty()) {
        AnsiString name = Utf8ToAnsi(sortField);
        // Looked up first, so an unknown name ends the command before anything is written; the
        // message carries the UTF-8 spelling the user typed.
        if (!table.FindField(name)) throw EDatabaseError(Format(msg::FieldNotFound, {sortField}));
        table.SetSortOptions(opts);
        table.SetSortedField(name);
    }
    TMemoryStream text;
    table.SaveToDelimitedStream(text);
    std::string utf8 = AnsiToUtf8(text.Data());
    if (output.empty()) {
        out << utf8;
    } else {
        // fmCreate empties an existing file, so it is opened only once loading, sorting and
        // conversion have succeeded.
        TFileStream f(output, fmCreate);
        f.WriteString(utf8);
    }
    return 0;
}
// The name arrives as UTF-8 and the grid is asked in ANSI. A missing column throws, so callers may
// use the result without a null check.
TdxDBGridColumn* ColumnOf(TdxDBGrid& grid, const std::string& utf8) {
    TdxDBGridColumn* c = grid.ColumnByFieldName(Utf8ToAnsi(utf8));
    if (!c) throw EDatabaseError(Format(msg::FieldNotFound, {utf8}));
    return c;
}

// Exports the file's grid as the workbench does: the same columns, all rows.
int Export(const std::vector<std::string>& args, std::ostream&, std::ostream& err) {
    std::string path, output, format, sortField, groupField;
    bool desc = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (a == "-o" && hasValue) output = args[++i];
        else if (a == "--format" && hasValue) format = args[++i];
        else if (a == "--sort" && hasValue) sortField = args[++i];
        else if (a == "--group" && hasValue) groupField = args[++i];
        else if (a == "--desc") desc = true;
        else if (path.empty() && !a.empty() && a[0] != '-') path = a;
        else { err << "unknown argument: " << a << "\n" << kUsage; return 2; }
    }
    if (path.empty() || output.empty() || format.empty()) { err << kUsage; return 2; }
    // Checked before any loading; the final else of the export chain below relies on it to mean
    // xml.
    if (format != "txt" && format != "html" && format != "xls" && format != "xml") {
        err << "unknown format: " << format << " (txt, html, xls or xml)\n";
        return 2;
    }
    // Owns the table, which is thereby freed on every way out, exceptions included.
    TComponent owner;
    auto* table = TComponent::Create<TdxMemData>(&owner);
    LoadTable(*table, path);
    TdxDBGrid* grid = CreateWorkbenchGrid(owner, *table);
    // Group and sort columns are resolved before the export starts, so an unknown name leaves the
    // output file untouched.
    if (!groupField.empty()) grid->GroupBy({ColumnOf(*grid, groupField)});
    if (!sortField.empty()) grid->SortBy(ColumnOf(*grid, sortField), desc);
    if (format == "txt") ExportToText(*grid, output, true, "\t", "|", "|");
    else if (format == "html") ExportToHTML(*grid, output, true);
    else if (format == "xls") ExportToXLS(*grid, output, true);
    else ExportToXML(*grid, output, true);
    return 0;
}
}  // namespace

int RunCliCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) { err << kUsage; return 2; }
    if (args[0] == "info") return Info(args, out, err);
    if (args[0] == "dump") return Dump(args, out, err);
    if (args[0] == "export") return Export(args, out, err);
    if (args[0] == "xml") return RunXmlCommand(args, out, err, kUsage);
    if (args[0] == "script") return RunScriptCommand(args, out, err, kUsage);
    err << "unknown command: " << args[0] << "\n" << kUsage;
    return 2;
}
