// Settings of the preview and the designer, kept in INI files under the
// user's configuration folder. The report's IniFile names where: a value
// beginning with "\Software\" is a key below the configuration folder
// ("\Software\QRep" is ~/.config/qrep/Software/QRep.ini), anything else an
// INI file (a relative name also below that folder).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/strings.h"

class TfrxIniFile {
public:
    explicit TfrxIniFile(std::string FileName);
    // Where a report's IniFile value puts its settings. Folder steps such as
    // ".." are dropped, so no value leads out of the configuration folder.
    static std::string PathFor(const AnsiString& IniFile);
    // $XDG_CONFIG_HOME/qrep, else ~/.config/qrep.
    static std::string ConfigFolder();

    const std::string& FileName() const { return FFileName; }
    AnsiString ReadString(std::string_view Section, std::string_view Key, const AnsiString& Default = "") const;
    int ReadInteger(std::string_view Section, std::string_view Key, int Default = 0) const;
    bool ReadBool(std::string_view Section, std::string_view Key, bool Default = false) const;
    void WriteString(std::string_view Section, std::string_view Key, const AnsiString& Value);
    void WriteInteger(std::string_view Section, std::string_view Key, int Value);
    void WriteBool(std::string_view Section, std::string_view Key, bool Value);
    void EraseSection(std::string_view Section);
    // Writes the file (and its folders); EFCreateError when it cannot.
    void UpdateFile();

private:
    struct TSection {
        AnsiString Name;
        std::vector<std::pair<AnsiString, AnsiString>> Values;
    };
    TSection* Find(std::string_view Section);
    const TSection* Find(std::string_view Section) const;
    std::string FFileName;
    std::vector<TSection> FSections;
};
