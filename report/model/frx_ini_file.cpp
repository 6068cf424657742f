/*
 * Keeps an INI file in memory as an ordered list of sections with key and value pairs. The
 * constructor loads the file, the read methods search the list, and the write and erase methods
 * change only the list until UpdateFile writes it all out. Comments and lines that are not entries
 * are skipped on loading, so they are absent from the rewritten file. PathFor and ConfigFolder
 * work out which file a report's settings belong to.
 */
#include "report/model/frx_ini_file.h"

#include <cstdlib>
#include <filesystem>

#include "platform/exception.h"
#include "platform/number_format.h"
#include "platform/stream.h"

namespace {

// Strips control characters as well as blanks, which also removes the CR of a CR LF line end. The
// unsigned cast keeps bytes above 127 from counting as negative and being trimmed. The result
// points into the caller's text.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The folder steps of a name, without empty, "." and ".." ones.
std::string SafeRelative(std::string_view name) {
    std::string out;
    size_t i = 0;
    while (i <= name.size()) {
        // Both slashes separate steps, and empty steps vanish, so a leading slash does not make
        // the result absolute: "/a/../b.ini" becomes "a/b.ini".
        size_t j = name.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = name.size();
        const std::string_view part = name.substr(i, j - i);
        if (!part.empty() && part != "." && part != "..") {
            if (!out.empty()) out += '/';
            out += part;
        }
        i = j + 1;
    }
    return out;
}

}  // namespace

TfrxIniFile::TfrxIniFile(std::string FileName) : FFileName(std::move(FileName)) {
    // With the error code a failed check does not throw; a missing file just leaves the object
    // without sections.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FFileName, ec)) return;
    const std::string text = ReadFileBytes(FFileName);
    // Points into FSections, whose elements may move when it grows, so it is taken anew after each
    // push_back.
    TSection* cur = nullptr;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        const std::string_view line = Trimmed(std::string_view(text).substr(i, j - i));
        i = j + 1;
        if (line.empty() || line[0] == ';') continue;
        // A lone "[" fails the second test, so the size is at least 2 and the subtraction cannot
        // wrap.
        if (line.front() == '[' && line.back() == ']') {
            FSections.push_back({AnsiString(Trimmed(line.substr(1, line.size() - 2))), {}});
            cur = &FSections.back();
            continue;
        }
        // Splits at the first "=", so "a=b=c" is key "a" with value "b=c". Entries before the
        // first section header are skipped.
        const size_t eq = line.find('=');
        if (!cur || eq == std::string_view::npos) continue;
        cur->Values.emplace_back(AnsiString(Trimmed(line.substr(0, eq))), AnsiString(Trimmed(line.substr(eq + 1))));
    }
}

std::string TfrxIniFile::ConfigFolder() {
    // Only an absolute XDG_CONFIG_HOME counts; an empty or relative one is passed over.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return std::string(x) + "/qrep";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/qrep";
}

std::string TfrxIniFile::PathFor(const AnsiString& IniFile) {
    static const std::string_view kRegistry = "\\Software\\";
    std::string_view v = IniFile;
    if (v.size() >= kRegistry.size() && SameText(v.substr(0, kRegistry.size()), kRegistry)) {
        // The leading backslash is dropped and ".ini" added: "\Software\QRep\Preview" ends in
        // Software/QRep/Preview.ini. Other names keep the extension they have.
        const std::string rest = SafeRelative(v.substr(1));
        return ConfigFolder() + "/" + (rest.empty() ? std::string("Software") : rest) + ".ini";
    }
    const std::string rest = SafeRelative(v);
    return ConfigFolder() + "/" + (rest.empty() ? std::string("qrep.ini") : rest);
}

// Gives the first section of that name. The pointer is good only until FSections next changes.
TfrxIniFile::TSection* TfrxIniFile::Find(std::string_view Section) {
    for (TSection& s : FSections)
        if (SameText(s.Name, Section)) return &s;
    return nullptr;
}

const TfrxIniFile::TSection* TfrxIniFile::Find(std::string_view Section) const {
    return const_cast<TfrxIniFile*>(this)->Find(Section);
}

// The first of several equal keys wins. A key that is present with an empty value returns that
// empty value, not Default.
AnsiString TfrxIniFile::ReadString(std::string_view Section, std::string_view Key, const AnsiString& Default) const {
    if (const TSection* s = Find(Section))
        for (const auto& [k, v] : s->Values)
            if (SameText(k, Key)) return v;
    return Default;
}

// Text that is not a number counts as missing and gives Default.
int TfrxIniFile::ReadInteger(std::string_view Section, std::string_view Key, int Default) const {
    int32_t v = 0;
    return TryStrToInt(ReadString(Section, Key), v) ? v : Default;
}

bool TfrxIniFile::ReadBool(std::string_view Section, std::string_view Key, bool Default) const {
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void TfrxIniFile::WriteString(std::string_view Section, std::string_view Key, const AnsiString& Value) {
    TSection* s = Find(Section);
    if (!s) {
        FSections.push_back({AnsiString(Section), {}});
        s = &FSections.back();
    }
    // Line breaks would start a new entry.
    AnsiString value = Value;
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    for (auto& [k, v] : s->Values)
        if (SameText(k, Key)) {
            v = value;
            return;
        }
    s->Values.emplace_back(AnsiString(Key), value);
}

void TfrxIniFile::WriteInteger(std::string_view Section, std::string_view Key, int Value) {
    WriteString(Section, Key, IntToStr(Value));
}

void TfrxIniFile::WriteBool(std::string_view Section, std::string_view Key, bool Value) {
    WriteString(Section, Key, Value ? "1" : "0");
}

// Removes every section of the name, so that a later duplicate does not come into view through
// Find.
void TfrxIniFile::EraseSection(std::string_view Section) {
    std::erase_if(FSections, [Section](const TSection& s) { return SameText(s.Name, Section); });
}

void TfrxIniFile::UpdateFile() {
    std::string text;
    for (const TSection& s : FSections) {
        text += "[" + s.Name + "]\n";
        for (const auto& [k, v] : s.Values) text += k + "=" + v + "\n";
        text += "\n";
    }
    // A failure to make the folders is not reported here; the save that follows then fails and
    // reports it.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(FFileName).parent_path(), ec);
    TMemoryStream ms(text);
    ms.SaveToFile(FFileName);
}
