// Settings files as scripts use them (TIniFile, TMemIniFile): sections of
// name=value lines. A TIniFile writes the file at every change; a
// TMemIniFile when UpdateFile is called. A missing file reads as empty.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/strings.h"

namespace lib {

class TfsStringList;

class TfsIniFile : public TObject {
public:
    TfsIniFile(std::string fileName, bool writeThrough);
    const char* ClassName() const override { return FWriteThrough ? "TIniFile" : "TMemIniFile"; }

    const std::string& FileName() const { return FFileName; }
    AnsiString ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def) const;
    void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value);
    bool SectionExists(const AnsiString& section) const { return Find(section) != nullptr; }
    bool ValueExists(const AnsiString& section, const AnsiString& key) const;
    void ReadSection(const AnsiString& section, TfsStringList& keys) const;
    void ReadSections(TfsStringList& names) const;
    void ReadSectionValues(const AnsiString& section, TfsStringList& lines) const;
    void EraseSection(const AnsiString& section);
    void DeleteKey(const AnsiString& section, const AnsiString& key);
    // Writes the file whole; "Cannot create file %s" when it cannot.
    void UpdateFile() const;

private:
    struct TSection {
        AnsiString Name;
        std::vector<std::pair<AnsiString, AnsiString>> Values;
    };
    const TSection* Find(const AnsiString& section) const;
    TSection* Find(const AnsiString& section);
    void Changed() const {
        if (FWriteThrough) UpdateFile();
    }
    std::string FFileName;
    bool FWriteThrough;
    std::vector<TSection> FSections;
};

}  // namespace lib
