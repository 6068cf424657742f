// qrep-cli xml check | format: template documents.
#include "cli/cli_command.h"
#include "cli/cli_output.h"
#include "platform/stream.h"
#include "report/storage/xml_document.h"

namespace {
// The whole file is read first: the document keeps no stream behind.
void Load(TfrxXMLDocument& doc, const std::string& path) {
    TMemoryStream s(ReadFileBytes(path));
    doc.SetStrict(true);
    doc.LoadFromStream(s);
}

// False, with the reader's message said, when the file is not a document.
bool TryLoad(TfrxXMLDocument& doc, const std::string& path, std::ostream& err) {
    try {
        Load(doc, path);
    } catch (const TfrxInvalidXMLException& e) {
        err << e.Message() << "\n";
        return false;
    }
    return true;
}

int Check(const TCliArgs& args, std::ostream& out, std::ostream& err) {
    TfrxXMLDocument doc;
    if (!TryLoad(doc, args.Operand(0), err)) return kExitFailure;
    out << "OK\n";
    return kExitOk;
}

int FormatXml(const TCliArgs& args, std::ostream& out, std::ostream& err) {
    TfrxXMLDocument doc;
    if (!TryLoad(doc, args.Operand(0), err)) return kExitFailure;
    doc.SetIndented(!args.Has("--compact"));
    // The input is wholly read, so formatting a file in place is safe.
    TCliOutput output(args.Value("--output"), out, {});
    doc.SaveToStream(output.Stream());
    output.Commit();
    return kExitOk;
}
}  // namespace

void AddXmlCommands(std::vector<TCliCommand>& commands) {
    commands.push_back({"xml check", "FILE", 1, 1, {},
                        "Reads FILE as a template document and prints OK, or the error (\"Invalid file\n"
                        "format\") on standard error with exit status 1.\n",
                        Check});
    commands.push_back({"xml format", "FILE", 1, 1,
                        {OutputOption("write to OUT (\"-\": standard output); OUT may be FILE"),
                         {"--compact", "", "", "all on one line instead of two spaces per level"}},
                        "Reads FILE and writes it back, indented. Comments and text between tags are\n"
                        "dropped, so the result shows exactly what the program reads.\n",
                        FormatXml});
}
