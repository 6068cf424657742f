// qrep-cli xml ...
#include "cli/commands.h"

#include "platform/stream.h"
#include "report/storage/xml_document.h"

namespace {
// The whole file is read first: the document keeps no stream behind.
void Load(TfrxXMLDocument& doc, const std::string& path) {
    TMemoryStream s(ReadFileBytes(path));
    doc.SetStrict(true);
    doc.LoadFromStream(s);
}

int Check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const char* usage) {
    if (args.size() != 3) { err << usage; return 2; }
    TfrxXMLDocument doc;
    try {
        Load(doc, args[2]);
    } catch (const TfrxInvalidXMLException& e) {
        out << e.Message() << "\n";
        return 1;
    }
    out << "OK\n";
    return 0;
}

int FormatXml(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const char* usage) {
    std::string path, output;
    bool compact = false;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" && i + 1 < args.size()) output = args[++i];
        else if (a == "--compact") compact = true;
        else if (path.empty() && !a.empty() && a[0] != '-') path = a;
        else { err << "unknown argument: " << a << "\n" << usage; return 2; }
    }
    if (path.empty()) { err << usage; return 2; }
    TfrxXMLDocument doc;
    try {
        Load(doc, path);
    } catch (const TfrxInvalidXMLException& e) {
        err << e.Message() << "\n";
        return 1;
    }
    doc.SetIndented(!compact);
    if (output.empty()) {
        TMemoryStream s;
        doc.SaveToStream(s);
        out << s.Data();
    } else {
        doc.SaveToFile(output);
    }
    return 0;
}
}  // namespace

int RunXmlCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const char* usage) {
    if (args.size() >= 2 && args[1] == "check") return Check(args, out, err, usage);
    if (args.size() >= 2 && args[1] == "format") return FormatXml(args, out, err, usage);
    err << usage;
    return 2;
}
