/*
 * Holds a settings file in memory as a list of sections, each a list of key and value pairs in
 * file order. The constructor reads the file once, and reads after that are answered from memory.
 * Changes are made in memory first and end in Changed, which saves at once in write-through mode;
 * otherwise they wait for UpdateFile. Names are looked up without regard to case, and the first
 * match counts.
 */
#include "script/lib/lib_ini_file.h"

#include <filesystem>

#include "platform/exception.h"
#include "platform/stream.h"
#include "script/lib/lib_string_list.h"
#include "script/lib/lib_strings.h"

namespace lib {

TfsIniFile::TfsIniFile(std::string fileName, bool writeThrough)
    : FFileName(std::move(fileName)), FWriteThrough(writeThrough) {
    std::error_code ec;
    // The error code form keeps a failed file query from throwing; the object then starts without
    // sections.
    if (!std::filesystem::is_regular_file(FFileName, ec)) return;
    TfsStringList lines;
    lines.SetText(ReadFileBytes(FFileName));
    TSection* current = nullptr;
    for (int i = 0; i < lines.Count(); ++i) {
        const AnsiString line = Trim(lines.Get(i));
        // Blank lines and comments are not stored, so a later UpdateFile writes the file without
        // them.
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            const AnsiString name = line.substr(1, line.size() - 2);
            current = Find(name);
            // A section that appears twice is merged into its first occurrence. Growing FSections
            // may move its elements, so current is set afresh here and not kept across the call.
            if (!current) current = &FSections.emplace_back(TSection{name, {}});
            continue;
        }
        // Lines before the first section header belong nowhere and are dropped.
        if (!current) continue;
        const size_t at = line.find('=');
        if (at == AnsiString::npos) continue;
        // Split at the first '=', so "path = a=b" gives the key "path" and the value "a=b".
        current->Values.emplace_back(Trim(line.substr(0, at)), Trim(line.substr(at + 1)));
    }
}

const TfsIniFile::TSection* TfsIniFile::Find(const AnsiString& section) const {
    for (const TSection& s : FSections)
        if (AnsiCompareText(s.Name, section) == 0) return &s;
    return nullptr;
}

TfsIniFile::TSection* TfsIniFile::Find(const AnsiString& section) {
    return const_cast<TSection*>(static_cast<const TfsIniFile*>(this)->Find(section));
}

// A key that is present with an empty value returns the empty text; def is for a missing section
// or key.
AnsiString TfsIniFile::ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def) const {
    if (const TSection* s = Find(section))
        for (const auto& [k, v] : s->Values)
            if (AnsiCompareText(k, key) == 0) return v;
    return def;
}

bool TfsIniFile::ValueExists(const AnsiString& section, const AnsiString& key) const {
    if (const TSection* s = Find(section))
        for (const auto& kv : s->Values)
            if (AnsiCompareText(kv.first, key) == 0) return true;
    return false;
}

void TfsIniFile::WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
    // Line breaks would split the value into lines that read back otherwise.
    AnsiString clean = value;
    for (char& c : clean)
        if (c == '\r' || c == '\n') c = ' ';
    TSection* s = Find(section);
    // The new section goes to the end, and Find having failed keeps section names unique.
    if (!s) s = &FSections.emplace_back(TSection{section, {}});
    bool found = false;
    for (auto& [k, v] : s->Values)
        if (AnsiCompareText(k, key) == 0) {
            v = clean;
            found = true;
            break;
        }
    if (!found) s->Values.emplace_back(key, clean);
    Changed();
}

void TfsIniFile::ReadSection(const AnsiString& section, TfsStringList& keys) const {
    keys.Clear();
    if (const TSection* s = Find(section))
        for (const auto& kv : s->Values) keys.Add(kv.first);
}

void TfsIniFile::ReadSections(TfsStringList& names) const {
    names.Clear();
    for (const TSection& s : FSections) names.Add(s.Name);
}

void TfsIniFile::ReadSectionValues(const AnsiString& section, TfsStringList& lines) const {
    lines.Clear();
    if (const TSection* s = Find(section))
        for (const auto& [k, v] : s->Values) lines.Add(k + "=" + v);
}

void TfsIniFile::EraseSection(const AnsiString& section) {
    for (size_t i = 0; i < FSections.size(); ++i)
        if (AnsiCompareText(FSections[i].Name, section) == 0) {
            FSections.erase(FSections.begin() + static_cast<std::ptrdiff_t>(i));
            Changed();
            // The erase shifts the later sections down, so the loop must not go on with i.
            return;
        }
}

// The section stays when its last key goes, so SectionExists remains true.
void TfsIniFile::DeleteKey(const AnsiString& section, const AnsiString& key) {
    if (TSection* s = Find(section))
        for (size_t i = 0; i < s->Values.size(); ++i)
            if (AnsiCompareText(s->Values[i].first, key) == 0) {
                s->Values.erase(s->Values.begin() + static_cast<std::ptrdiff_t>(i));
                Changed();
                return;
            }
}

void TfsIniFile::UpdateFile() const {
    AnsiString text;
    for (const TSection& s : FSections) {
        text += "[" + s.Name + "]\r\n";
        for (const auto& [k, v] : s.Values) text += k + "=" + v + "\r\n";
        // The blank line separates sections for the reader; the constructor skips it on loading.
        text += "\r\n";
    }
    TMemoryStream m(std::move(text));
    m.SaveToFile(FFileName);
}

}  // namespace lib
