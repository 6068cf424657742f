/*
 * Checks how settings names turn into INI paths under the configuration folder and how written
 * values read back. The fixture points XDG_CONFIG_HOME at a folder in the test temp directory and
 * restores it afterwards, so expected paths start there. Values are written through one object and
 * read through a second one on the same path.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "report/model/frx_ini_file.h"
#include "report/model/frx_report.h"

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        FSaved = old ? old : "";
        // An unset variable and an empty one both leave FSaved empty; this flag lets TearDown tell
        // them apart.
        FHad = old != nullptr;
        FDir = testing::TempDir() + "qrep_config";
        setenv("XDG_CONFIG_HOME", FDir.c_str(), 1);
    }
    void TearDown() override {
        if (FHad) setenv("XDG_CONFIG_HOME", FSaved.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    std::string FDir, FSaved;
    bool FHad = false;
};

TEST_F(IniFileTest, ValuesMapIntoTheConfigurationFolder) {
    const std::string base = FDir + "/qrep/";
    const std::pair<const char*, std::string> cases[] = {
        {"\\Software\\QRep", base + "Software/QRep.ini"},
        {"\\SOFTWARE\\Maker\\Report", base + "SOFTWARE/Maker/Report.ini"},
        {"settings.ini", base + "settings.ini"},
        {"\\Software\\..\\..\\etc\\passwd", base + "Software/etc/passwd.ini"},
        {"../../outside.ini", base + "outside.ini"},
        {"/etc/qrep.ini", base + "etc/qrep.ini"},
        {"", base + "qrep.ini"},
    };
    // Parent steps are dropped, not resolved: \Software\..\..\etc\passwd stays under the base as
    // Software/etc/passwd.ini.
    for (auto& [value, path] : cases) EXPECT_EQ(TfrxIniFile::PathFor(value), path) << value;
    TfrxReport report;
    EXPECT_EQ(report.GetIniFile()->FileName(), base + "Software/QRep.ini");
}

TEST_F(IniFileTest, WrittenValuesReadBack) {
    const std::string path = TfrxIniFile::PathFor("\\Software\\QRep\\Test");
    // A file left by an earlier run would already hold Zoom and spoil the default expected from
    // the first read.
    std::remove(path.c_str());
    {
        TfrxIniFile ini(path);
        EXPECT_EQ(ini.ReadString("Preview", "Zoom", "1"), "1");
        ini.WriteString("Preview", "Zoom", "2");
        ini.WriteInteger("Preview", "Width", 640);
        ini.WriteBool("Designer", "Grid", true);
        ini.WriteString("Designer", "Note", "two\nlines");
        ini.UpdateFile();
    }
    TfrxIniFile ini(path);
    EXPECT_EQ(ini.ReadString("preview", "ZOOM"), "2");
    EXPECT_EQ(ini.ReadInteger("Preview", "Width"), 640);
    EXPECT_EQ(ini.ReadInteger("Preview", "Zoom", 7), 2);
    EXPECT_EQ(ini.ReadInteger("Preview", "Missing", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Designer", "Grid"));
    // An INI value takes one line, so the break inside Note comes back as a space.
    EXPECT_EQ(ini.ReadString("Designer", "Note"), "two lines");
    ini.EraseSection("Designer");
    EXPECT_FALSE(ini.ReadBool("Designer", "Grid"));
}

}  // namespace
