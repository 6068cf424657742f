/*
 * Checks how a report and its object tree turn into template text and back, and what happens when
 * that text is wrong. Most tests build a report through its objects or write a template by hand
 * after kHeader, pass it through Save and Load, and compare attributes, the error list or the
 * whole saved text. Loading the saved text and saving it again must give the same bytes, which is
 * the main guard against lost or changed properties. The silent mode of the engine options decides
 * whether load errors are shown, thrown or only collected, so tests that expect errors set it
 * before loading. Tests on style files and parent reports work with real files in the temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exception.h"
#include "report/model/frx_band.h"
#include "report/model/frx_kept_objects.h"
#include "report/model/frx_page.h"
#include "report/model/frx_password.h"
#include "report/model/frx_view.h"
#include "report/storage/xml_document.h"
#include "tests/report/model/model_fixture.h"
#include "tests/support/table_fixture.h"

namespace {

class ReportTest : public ModelTest {};

// Returns the attributes of the root element alone, still escaped, so that a check on the report
// cannot be satisfied by an attribute of some page or object below it.
std::string RootText(const std::string& xml) {
    TfrxXMLDocument doc;
    TMemoryStream ms(xml);
    doc.LoadFromStream(ms);
    return doc.Root()->Text();
}

TEST_F(ReportTest, NewReportSavesItsDefaults) {
    TfrxReport report;
    const std::string xml = Save(report);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(xml.rfind(kHeader, 0), 0u);
    const std::string root = RootText(xml);
    for (const char* a : {"Version=\"4.12\"", "DotMatrixReport=\"False\"", "ScriptLanguage=\"RiroreVazuru\"",
                          "ScriptText.Text=\"begin&#13;&#10;&#13;&#10;end.\"", "PrintOptions.Printer=\"Default\"",
                          "PreviewOptions.Buttons=\"4095\"",
                          "PropData=\"0844617461736574730100095661726961626C65730100055374796C650100\""})
        EXPECT_NE(root.find(a), std::string::npos) << a;
    // Only the root is searched, since elements below it may well carry a name.
    EXPECT_EQ(root.find("Name="), std::string::npos);
}

TEST_F(ReportTest, VersionAndNameOfTheRootAreKept) {
    // Neither attribute of the file takes effect: the version stays the one this program writes,
    // and the name stays empty.
    auto r = Load(std::string(kHeader) + "<TfrxReport Version=\"6.0\" Name=\"Other\"/>");
    EXPECT_EQ(r->Version(), "4.12");
    EXPECT_EQ(r->Name(), "");
}

TEST_F(ReportTest, ClearRestoresTheDefaults) {
    TfrxReport r;
    r.ScriptLanguage = "JScript";
    r.ScriptText()->SetText("x");
    r.DotMatrixReport = true;
    r.EngineOptions()->DoublePass = true;
    r.EngineOptions()->MaxMemSize = 99;
    r.OnStartReport = "Start";
    r.Clear();
    EXPECT_EQ(r.ScriptLanguage, "RiroreVazuru");
    // In memory each script line ends with a line break, the last one included, while the saved
    // attribute has none after the final line.
    EXPECT_EQ(r.ScriptText()->Text(), "begin\r\n\r\nend.\r\n");
    EXPECT_FALSE(r.DotMatrixReport);
    EXPECT_FALSE(r.EngineOptions()->DoublePass);
    EXPECT_EQ(r.EngineOptions()->MaxMemSize, 99);  // not one of those Clear resets
    EXPECT_EQ(r.OnStartReport, "");
    // A wrong count must stop the test here, as the next line reads the entry at index 3.
    ASSERT_EQ(r.SysVariables().size(), 9u);
    EXPECT_EQ(r.SysVariables()[3], "Page#");
    // The yes-or-no form reaches just two of the modes. The rethrowing one has to be set through
    // NewSilentMode.
    r.EngineOptions()->SetSilentMode(true);
    EXPECT_EQ(r.EngineOptions()->NewSilentMode, simSilent);
    r.EngineOptions()->SetSilentMode(false);
    EXPECT_EQ(r.EngineOptions()->NewSilentMode, simMessageBoxes);
}

TEST_F(ReportTest, MissingFileIsNoError) {
    TfrxReport r;
    Add<TfrxReportPage>(&r, "Page1");
    // A missing file still empties the report: the page added above is gone, although the call
    // returns false and records no error. With the second argument true, the same case raises a
    // stream error instead.
    EXPECT_FALSE(r.LoadFromFile("/no/such/template.fr3"));
    EXPECT_TRUE(r.Children().empty());
    EXPECT_TRUE(r.Errors().empty());
    EXPECT_THROW(r.LoadFromFile("/no/such/template.fr3", true), EStreamError);
}

TEST_F(ReportTest, BadTemplatesListEachProblemOnce) {
    // Three problems are expected from this text. The unknown class occurs twice but is listed
    // once, the height is not a number, and the alignment has no such value. The unknown attribute
    // and the Child name that matches no band are passed over without a message.
    auto r = Load(std::string(kHeader) +
                  "<TfrxReport><TfrxReportPage Name=\"Page1\">"
                  "<TfrxMasterData Name=\"Band1\" Child=\"Nowhere\" Height=\"abc\" Unknown=\"1\">"
                  "<TfrxMemoView Name=\"M\" HAlign=\"haNowhere\"/><TfrxMemoView Name=\"m\"/>"
                  "<TfrxWidget Name=\"W\"><TfrxMemoView Name=\"Inside\"/></TfrxWidget><TfrxWidget Name=\"W2\"/>"
                  "</TfrxMasterData></TfrxReportPage></TfrxReport>");
    std::vector<std::string> errors;
    for (const AnsiString& e : r->Errors()) errors.push_back(AnsiToUtf8(e));
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Cannot find class TfrxWidget"), 1);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "'abc' is not a valid floating point value"), 1);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Invalid value haNowhere of property HAlign"), 1);
    EXPECT_EQ(errors.size(), 3u) << testing::PrintToString(errors);
    // A second element of the same name (any letter case) is the same object.
    ASSERT_NE(r->FindObject("M"), nullptr);
    // Of the four elements inside the band, one object remains: the two memos share a name, and
    // both unknown elements are dropped. Whatever stands inside a dropped element goes with it, so
    // its memo is not moved up to the band.
    EXPECT_EQ(r->FindObject("Band1")->Children().size(), 1u);
    EXPECT_EQ(r->FindObject("Inside"), nullptr);
}

TEST_F(ReportTest, MalformedXmlIsReported) {
    // The page element is never closed. The parser's failure becomes an ordinary entry in the
    // error list.
    auto r = Load("<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage></TfrxReport>");
    ASSERT_EQ(r->Errors().size(), 1u);
    EXPECT_EQ(r->Errors()[0], "Invalid file format");
}

TEST_F(ReportTest, ErrorsShowAsTheSilentModeSays) {
    TfrxReport r;
    std::vector<AnsiString> shown;
    r.OnShowMessage = [&](const AnsiString& t) { shown.push_back(t); };
    // The mode has not been touched yet, so this first load uses the default, which passes a
    // single message with a heading and the errors to the handler.
    TMemoryStream bad(std::string(kHeader) + "<TfrxReport><TfrxNothing/></TfrxReport>");
    r.LoadFromStream(bad);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The following error(s) have occured:\nCannot find class TfrxNothing");
    r.EngineOptions()->NewSilentMode = simReThrow;
    // Loading has moved the stream forward. Without going back to the start, the next load would
    // not read the template again.
    bad.SetPosition(0);
    EXPECT_THROW(r.LoadFromStream(bad), Exception);
    r.EngineOptions()->NewSilentMode = simSilent;
    bad.SetPosition(0);
    r.LoadFromStream(bad);
    // The count covers both later loads: neither the rethrowing mode nor the silent one calls the
    // handler.
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ReportTest, EntryPointsOfLaterPartsSayTheyAreMissing) {
    TfrxReport r;
    r.EngineOptions()->NewSilentMode = simSilent;
    // A report without pages prepares into no pages.
    EXPECT_TRUE(r.BuildReport());
    EXPECT_TRUE(r.Errors().empty());
    r.ShowReport();
    r.OpenDesigner();
    EXPECT_FALSE(r.Errors().empty());
    // The entry names a dataset that nothing in this test provides, so the build has to refuse
    // before it prepares any page.
    r.Datasets().push_back(std::make_unique<TfrxDataSetItem>(&r));
    r.Datasets().back()->SetDataSetName("Dset_a");
    EXPECT_FALSE(r.BuildReport());
    // The calls above left errors behind, yet this one is at index 0, so a build starts with a
    // fresh list.
    EXPECT_EQ(r.Errors()[0], "Dataset \"Dset_a\" does not exist");
}

TEST_F(ReportTest, LoadedOptionsGiveWayToTheHostsExceptTheNamedOnes) {
    TfrxReport r;
    r.EngineOptions()->NewSilentMode = simSilent;
    r.EngineOptions()->MaxMemSize = 33;
    // Each value in the file differs from what the report holds. DoublePass and OutlineWidth are
    // taken over, while the memory size stays 33, the zoom stays 1 and the ini path keeps its
    // default.
    TMemoryStream ms(std::string(kHeader) +
                     "<TfrxReport EngineOptions.MaxMemSize=\"5\" EngineOptions.DoublePass=\"True\""
                     " PreviewOptions.Zoom=\"2\" PreviewOptions.OutlineWidth=\"99\" IniFile=\"x.ini\"/>");
    r.LoadFromStream(ms);
    EXPECT_EQ(r.EngineOptions()->MaxMemSize, 33);
    EXPECT_TRUE(r.EngineOptions()->DoublePass);
    EXPECT_EQ(r.PreviewOptions()->Zoom, 1);
    EXPECT_EQ(r.PreviewOptions()->OutlineWidth, 99);
    EXPECT_EQ(r.IniFile, "\\Software\\QRep");
}

TEST_F(ReportTest, CollectionsRoundTrip) {
    TfrxReport r;
    r.Datasets().push_back(std::make_unique<TfrxDataSetItem>(&r));
    r.Datasets().back()->SetDataSetName("Dset_clients");
    r.Variables().push_back(std::make_unique<TfrxVariable>());
    r.Variables().back()->Name = "Total";
    r.Variables().back()->Value = Variant(AnsiString("1+2"));
    // A new style names itself by number, so the first one is found as Style1 after the reload
    // although no name is set here.
    TfrxStyleItem* s = r.Styles()->Add();
    s->Color = 255;
    // A loaded report has a data page. Creating it before the first save lets the two saved texts
    // be compared as a whole at the end.
    r.CheckDataPage();
    const std::string xml = Save(r);
    auto back = Load(xml);
    ASSERT_EQ(back->Datasets().size(), 1u);
    EXPECT_EQ(back->Datasets()[0]->DataSetName(), "Dset_clients");
    ASSERT_EQ(back->Variables().size(), 1u);
    EXPECT_EQ(back->Variables()[0]->Name, "Total");
    EXPECT_EQ(back->Variables()[0]->Value.AsString(), "1+2");
    ASSERT_EQ(back->Styles()->Count(), 1);
    EXPECT_EQ(back->Styles()->Items(0)->Name(), "Style1");
    EXPECT_EQ(back->Styles()->Items(0)->Color, 255);
    EXPECT_EQ(Save(*back), xml);
}

TEST_F(ReportTest, UnresolvedReferencesAreWrittenBack) {
    const std::string xml = std::string(kHeader) +
                            "<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxMasterData Name=\"B\" DataSet=\"Dset_x\""
                            " DataSetName=\"Dset_x\" RowCount=\"0\"/></TfrxReportPage></TfrxReport>";
    // No dataset called Dset_x exists here, so the link stays unresolved. Its name has to survive
    // as text, or opening and saving a template where the data is absent would cut the band off
    // from it.
    auto r = Load(xml);
    const std::string saved = Save(*r);
    EXPECT_NE(saved.find("DataSet=\"Dset_x\" DataSetName=\"Dset_x\""), std::string::npos) << saved;
}

TEST_F(ReportTest, ObjectsKnownByNameKeepEveryAttribute) {
    const std::string xml = std::string(kHeader) +
                            "<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxMasterData Name=\"B\" RowCount=\"0\">"
                            "<TfrxBarCodeView Name=\"Bar\" Left=\"1\" BarType=\"bcCode39\" Expression=\"&#60;a&#62;\""
                            " Text=\"123\" PropData=\"0102\" Frame.Typ=\"3\"/>"
                            "<TfrxChartView Name=\"Chart\" SeriesData=\"x\" Chart.Title=\"t\"/>"
                            "</TfrxMasterData></TfrxReportPage>"
                            "<TfrxDialogPage Name=\"Dialog\"><TfrxButtonControl Name=\"Ok\" Caption=\"OK\" ModalResult=\"1\""
                            " Left=\"5\"/></TfrxDialogPage></TfrxReport>";
    auto r = Load(xml);
    EXPECT_TRUE(r->Errors().empty());
    const std::string once = Save(*r);
    // The last entry also checks the order. In the source text, Left comes after Caption and
    // ModalResult, but it is saved directly behind the name, ahead of the attributes that are
    // merely kept.
    for (const char* a : {"BarType=\"bcCode39\"", "Expression=\"&#60;a&#62;\"", "Text=\"123\"", "PropData=\"0102\"",
                          "Frame.Typ=\"3\"", "SeriesData=\"x\"", "Chart.Title=\"t\"", "Caption=\"OK\"",
                          "ModalResult=\"1\"", "<TfrxButtonControl Name=\"Ok\" Left=\"5\""})
        EXPECT_NE(once.find(a), std::string::npos) << a << "\n" << once;
    // The comparison is with the first saved text and not with the source, because saving may put
    // attributes in another order.
    EXPECT_EQ(Save(*Load(once)), once);
}

TEST_F(ReportTest, SavedTemplatesReadBackToTheSameText) {
    // Found by the template fuzz target: a line without frame sides came
    // back with the left side.
    const std::string xml = std::string(kHeader) +
                            "<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxReportTitle Name=\"T\">"
                            "<TfrxLineView Name=\"L\" Width=\"200\" Height=\"80\" Frame.Typ=\"0\" Diagonal=\"True\"/>"
                            "</TfrxReportTitle></TfrxReportPage></TfrxReport>";
    // The first pass brings the handwritten text into the form the program writes. From then on,
    // another pass must change nothing.
    const std::string once = Save(*Load(xml));
    EXPECT_EQ(Save(*Load(once)), once);
    // Lists that end in an empty line keep it; a memo text loses it, as the
    // format reads a final line break as no line.
    TfrxReport lists;
    // This text counts as two lines, "begin" and an empty one. Both come back, whereas the memo
    // below goes from two lines to one.
    lists.ScriptText()->SetText("begin\r\n\r\n");
    auto* memo = Add<TfrxMemoView>(Add<TfrxMasterData>(Add<TfrxReportPage>(&lists, "P"), "B"), "M");
    memo->Memo()->SetText(u"a\r\n\r\n");
    ASSERT_EQ(memo->Memo()->Count(), 2);
    lists.CheckDataPage();
    const std::string listsOnce = Save(lists);
    auto listsBack = Load(listsOnce);
    EXPECT_EQ(listsBack->ScriptText()->Count(), 2);
    EXPECT_EQ(static_cast<TfrxMemoView*>(listsBack->FindObject("M"))->Memo()->Count(), 1);
    // A font given in the template is the object's own, even with the
    // values it would have taken from its parent.
    auto font = Load(std::string(kHeader) + "<TfrxReport><TfrxReportPage Name=\"P\" Font.Name=\"Arial\"/></TfrxReport>");
    EXPECT_FALSE(font->FindObject("P")->ParentFont());
    // Texts whose default is not empty: an empty one reads as the default.
    auto empty = Load(std::string(kHeader) +
                      "<TfrxReport ScriptLanguage=\"\" PrintOptions.Printer=\"\"><TfrxReportPage Name=\"P\">"
                      "<TfrxMasterData Name=\"B\" RowCount=\"0\"><TfrxMemoView Name=\"M\" ExpressionDelimiters=\"\"/>"
                      "</TfrxMasterData></TfrxReportPage></TfrxReport>");
    EXPECT_EQ(empty->ScriptLanguage, "RiroreVazuru");
    EXPECT_EQ(empty->PrintOptions()->Printer, "Default");
    // The default holds the opening and the closing delimiter, separated by a comma.
    EXPECT_EQ(static_cast<TfrxMemoView*>(empty->FindObject("M"))->ExpressionDelimiters, "[,]");
    // And a report inside the report took the outer data page for its own.
    auto nested = Load(std::string(kHeader) + "<TfrxReport><TfrxReport><TfrxDataPage Name=\"Data\"/></TfrxReport></TfrxReport>");
    ASSERT_EQ(nested->Errors().size(), 1u);
    EXPECT_EQ(nested->Errors()[0], "Cannot place TfrxReport inside TfrxReport");
    // Exactly one child is left, so the refused inner report neither stays in the tree nor leaves
    // a second data page behind.
    EXPECT_EQ(nested->Children().size(), 1u);
    auto pageInBand = Load(std::string(kHeader) +
                           "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxReportTitle Name=\"T\">"
                           "<TfrxReportPage Name=\"Inner\"/><TfrxDataPage/></TfrxReportTitle></TfrxReportPage></TfrxReport>");
    EXPECT_EQ(pageInBand->FindObject("Inner"), nullptr);
    // Each misplaced page is reported on its own, including the data page that has no name.
    EXPECT_EQ(pageInBand->Errors().size(), 2u) << testing::PrintToString(pageInBand->Errors());
}

TEST_F(ReportTest, PasswordIsStoredAsASaltedHash) {
    TfrxReport r;
    r.ReportOptions()->Password = "secret";
    const std::string xml = Save(r);
    EXPECT_EQ(xml.find("secret"), std::string::npos);
    EXPECT_NE(xml.find("ReportOptions.Password=\"$pbkdf2-sha256$"), std::string::npos);
    EXPECT_EQ(r.ReportOptions()->Password, "secret");  // in memory as typed
    // Hashing the same password again would use a new salt and give other bytes. Equal text
    // therefore means that the stored form is kept between saves as long as the password is the
    // same.
    EXPECT_EQ(Save(r), xml);  // saving again writes the same bytes

    struct TCase {
        const char* Name;
        bool Given;
        const char* Answer;
        bool Opens;
    } cases[] = {{"right", true, "secret", true}, {"wrong", true, "guess", false}, {"cancelled", false, "", false}};
    // A wrong answer and a cancelled question end alike, with one error and an empty report. The
    // handler runs once in each case, so a wrong answer is not followed by a second question.
    for (const TCase& c : cases) {
        TfrxReport back;
        back.EngineOptions()->NewSilentMode = simSilent;
        int asked = 0;
        back.OnGetPassword = [&](AnsiString& answer) {
            ++asked;
            answer = c.Answer;
            return c.Given;
        };
        // This page stands for content from before the load. It must be gone after a refusal too,
        // so that an old report is not mistaken for the one asked for.
        Add<TfrxReportPage>(&back, "Old");
        TMemoryStream ms(xml);
        back.LoadFromStream(ms);
        EXPECT_EQ(asked, 1) << c.Name;
        if (c.Opens) {
            EXPECT_TRUE(back.Errors().empty()) << c.Name;
            EXPECT_NE(back.DataPage(), nullptr);
        } else {
            ASSERT_EQ(back.Errors().size(), 1u) << c.Name;
            EXPECT_EQ(back.Errors()[0], "Invalid password");
            EXPECT_TRUE(back.Children().empty()) << c.Name;
        }
    }
}

TEST_F(ReportTest, OlderScrambledPasswordsStillOpen) {
    // The scrambled form differs from the plain text but is no hash: a load with the right
    // password leaves the plain password in the options.
    const AnsiString scrambled = frxScramblePassword("old");
    EXPECT_NE(scrambled, "old");
    TfrxReport r;
    r.EngineOptions()->NewSilentMode = simSilent;
    // The answer is supplied in advance, so the load succeeds without a password handler.
    r.ReportOptions()->HiddenPassword = "old";
    // Scrambling can yield characters that may not stand in an attribute value, so the text is
    // escaped before it goes into the XML.
    TMemoryStream ms(std::string(kHeader) + "<TfrxReport ReportOptions.Password=\"" + EscapeAttr(scrambled) + "\"/>");
    r.LoadFromStream(ms);
    EXPECT_TRUE(r.Errors().empty());
    EXPECT_EQ(r.ReportOptions()->Password, "old");
}

TEST_F(ReportTest, PasswordHashing) {
    // RFC 7914 and FIPS 180-2 vectors.
    auto hex = [](const std::string& b) {
        static const char d[] = "0123456789abcdef";
        std::string o;
        // Each byte gives two digits, the high half first: 0xba becomes "b" and "a". The unsigned
        // type matters, as a negative char would index in front of the table.
        for (unsigned char c : b) o += {d[c >> 4], d[c & 15]};
        return o;
    };
    EXPECT_EQ(hex(frxSha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 64 bytes are twice the length of one SHA-256 result, so this vector also checks how a second
    // block is derived and appended.
    EXPECT_EQ(hex(frxPbkdf2Sha256("passwd", "salt", 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b84"
              "5b1e30bd509112041d3a19783");
    const AnsiString stored = frxStoredPasswordForm("pw", 10);
    EXPECT_TRUE(frxPasswordMatches(stored, "pw"));
    EXPECT_FALSE(frxPasswordMatches(stored, "pW"));
    EXPECT_NE(frxStoredPasswordForm("pw", 10), stored);  // a new salt each time
    // These forms have missing fields, a count that is not a number, a count of zero, digits that
    // are not hexadecimal, and an empty last field. The last one deserves care: a comparison over
    // zero bytes would accept whatever password is given.
    for (const char* broken : {"$pbkdf2-sha256$", "$pbkdf2-sha256$x$00$00", "$pbkdf2-sha256$0$00$00",
                               "$pbkdf2-sha256$5$zz$00", "$pbkdf2-sha256$5$00$"})
        EXPECT_FALSE(frxPasswordMatches(broken, "")) << broken;
}

TEST_F(ReportTest, StyleFiles) {
    TfrxReport r;
    TfrxStyles* styles = r.Styles();
    styles->Name = "Sheet";
    styles->Add()->Color = 255;
    styles->Add()->Font.SetName("Courier New");
    const std::string path = testing::TempDir() + "qrep_styles.fss";
    styles->SaveToFile(path);
    const std::string text = ReadFileBytes(path);
    EXPECT_NE(text.find("<style Name=\"Sheet\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<item Name=\"Style1\" Color=\"255\""), std::string::npos) << text;
    TfrxReport other;
    auto* page = Add<TfrxReportPage>(&other, "Page1");
    auto* band = Add<TfrxMasterData>(page, "B");
    auto* memo = Add<TfrxMemoView>(band, "M");
    // The style is named before this report has any styles. Loading the sheet later must look the
    // name up again and hand the font to the memo.
    memo->SetStyle("Style2");
    other.Styles()->LoadFromFile(path);
    EXPECT_EQ(other.Styles()->Name, "Sheet");
    ASSERT_EQ(other.Styles()->Count(), 2);
    EXPECT_EQ(memo->GetFont().Name(), "Courier New");
    // Assigning null empties the list instead of removing it, so Styles() can still be used on the
    // next line.
    other.SetStyles(nullptr);
    EXPECT_EQ(other.Styles()->Count(), 0);

    TfrxStyleSheet sheet;
    sheet.Add()->Name = "One";
    TfrxStyles* two = sheet.Add();
    two->Name = "Two";
    two->Add()->Color = 7;
    const std::string sheetPath = testing::TempDir() + "qrep_styles.fss2";
    sheet.SaveToFile(sheetPath);
    // The element starts right where the header ends, with nothing in between.
    EXPECT_EQ(ReadFileBytes(sheetPath).find("<stylesheet>"), std::string(kHeader).size());
    TfrxStyleSheet back;
    back.LoadFromFile(sheetPath);
    ASSERT_EQ(back.Count(), 2);
    // The sheet was saved as "Two", so the lookup ignores letter case.
    ASSERT_NE(back.Find("two"), nullptr);
    EXPECT_EQ(back.Find("two")->Items(0)->Color, 7);
}

TEST_F(ReportTest, ParentReportObjectsAreInherited) {
    const std::string dir = testing::TempDir() + "qrep_inherit/";
    std::filesystem::create_directories(dir);
    TfrxReport parent;
    auto* page = Add<TfrxReportPage>(&parent, "Page1");
    auto* band = Add<TfrxReportTitle>(page, "Title");
    Add<TfrxMemoView>(band, "Caption")->SetText(u"from parent");
    parent.SaveToFile(dir + "parent.fr3");

    TfrxReport child;
    child.EngineOptions()->NewSilentMode = simSilent;
    // An inherited element names an object of the parent and lists only what is different here, in
    // this case the height of the title. Caption is left out on purpose, to see it arrive from the
    // parent.
    TMemoryStream ms(std::string(kHeader) + "<TfrxReport ParentReport=\"parent.fr3\">"
                     "<inherited Name=\"Page1\"><inherited Name=\"Title\" Height=\"50\"/></inherited></TfrxReport>");
    // The parent is given by a bare file name, which is looked up in the folder of the report.
    // What this call writes is replaced at once by the handwritten template below.
    child.SaveToFile(dir + "child.fr3");  // gives the report its folder
    {
        TMemoryStream file(ms.Data());
        file.SaveToFile(dir + "child.fr3");
    }
    ASSERT_TRUE(child.LoadFromFile(dir + "child.fr3"));
    EXPECT_TRUE(child.Errors().empty()) << testing::PrintToString(child.Errors());
    TfrxComponent* caption = child.FindObject("Caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->IsInherited());
    EXPECT_EQ(child.FindObject("Title")->Height(), 50);
    const std::string saved = Save(child);
    // Even an inherited object that the child's file never mentioned is written by reference, not
    // as an object of its own.
    EXPECT_NE(saved.find("<inherited Name=\"Caption\""), std::string::npos) << saved;

    // A template that names itself as its parent stops with an error.
    {
        TMemoryStream self(std::string(kHeader) + "<TfrxReport ParentReport=\"self.fr3\"/>");
        self.SaveToFile(dir + "self.fr3");
    }
    TfrxReport loop;
    loop.EngineOptions()->NewSilentMode = simSilent;
    // Following the parent name would lead back to the same file without end. The load has to
    // notice this, record an error and return.
    loop.LoadFromFile(dir + "self.fr3");
    EXPECT_FALSE(loop.Errors().empty());
    TfrxReport broken;
    broken.EngineOptions()->NewSilentMode = simSilent;
    // This report comes from a stream and its parent cannot be found, which gives a single error.
    TMemoryStream b(std::string(kHeader) + "<TfrxReport ParentReport=\"missing.fr3\"/>");
    broken.LoadFromStream(b);
    ASSERT_EQ(broken.Errors().size(), 1u);
}

TEST_F(ReportTest, ReportOnAParentSavesOnlyWhatDiffers) {
    const std::string dir = testing::TempDir() + "qrep_inherit_diff/";
    std::filesystem::create_directories(dir);
    {
        // The parent lives only inside this block, so everything the child inherits later has to
        // come from the file.
        TfrxReport parent;
        auto* page = Add<TfrxReportPage>(&parent, "Page1");
        auto* band = Add<TfrxReportTitle>(page, "Title");
        band->SetHeight(40);
        auto* caption = Add<TfrxMemoView>(band, "Caption");
        caption->SetBounds(10, 5, 200, 20);
        caption->SetText(u"from parent");
        caption->Frame()->Typ = 15;
        auto* note = Add<TfrxMemoView>(band, "Note");
        note->SetBounds(220, 5, 100, 20);
        note->SetText(u"kept");
        parent.CheckDataPage();
        parent.SaveToFile(dir + "parent.fr3");
    }
    TfrxReport child;
    child.EngineOptions()->NewSilentMode = simSilent;
    child.SaveToFile(dir + "child.fr3");  // gives the report its folder
    // The parent is read at once, as its objects can be found right after this call. The save
    // above has to come first, because the relative name needs a folder.
    child.SetParentReport("parent.fr3");
    ASSERT_TRUE(child.Errors().empty()) << testing::PrintToString(child.Errors());
    auto* caption = dynamic_cast<TfrxMemoView*>(child.FindObject("Caption"));
    ASSERT_NE(caption, nullptr);
    caption->SetText(u"from child");
    caption->SetLeft(30);
    auto* title = child.FindObject("Title");
    auto* added = Add<TfrxMemoView>(title, "Added");
    added->SetBounds(0, 25, 50, 10);
    child.SaveToFile(dir + "child.fr3");
    const std::string saved = ReadFileBytes(dir + "child.fr3");

    // Inherited objects carry their name and what changed; the rest of the
    // parent is not repeated, and an object of the child is written whole.
    struct TCase {
        const char* Text;
        bool Present;
    } cases[] = {
        {"ParentReport=\"parent.fr3\"", true},
        {"<inherited Name=\"Data\"/>", true},
        {"<inherited Name=\"Page1\">", true},
        {"<inherited Name=\"Title\">", true},
        {"<inherited Name=\"Caption\" Left=\"30\" Text=\"from child\"/>", true},
        {"<inherited Name=\"Note\"/>", true},
        {"<TfrxMemoView Name=\"Added\" Left=\"0\" Top=\"25\" Width=\"50\" Height=\"10\"", true},
        {"from parent", false},
        {"kept", false},
        {"Frame.Typ", false},
        {"ScriptText", false},
        {"PaperWidth", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(saved.find(c.Text) != std::string::npos, c.Present) << c.Text << "\n" << saved;

    TfrxReport back;
    back.EngineOptions()->NewSilentMode = simSilent;
    ASSERT_TRUE(back.LoadFromFile(dir + "child.fr3"));
    EXPECT_TRUE(back.Errors().empty()) << testing::PrintToString(back.Errors());
    auto* c2 = dynamic_cast<TfrxMemoView*>(back.FindObject("Caption"));
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->Text(), u"from child\r\n");
    // Left comes from the child's file, while the width, the frame and the other memo's text below
    // are absent there and must come from the parent.
    EXPECT_EQ(c2->Left(), 30);
    EXPECT_EQ(c2->Width(), 200);
    EXPECT_EQ(c2->Frame()->Typ, 15);
    auto* n2 = dynamic_cast<TfrxMemoView*>(back.FindObject("Note"));
    ASSERT_NE(n2, nullptr);
    EXPECT_EQ(n2->Text(), u"kept\r\n");
    ASSERT_NE(back.FindObject("Added"), nullptr);
    EXPECT_FALSE(back.FindObject("Added")->IsInherited());
    EXPECT_EQ(back.FindObject("Title")->Height(), 40);
    // Saved again, the same bytes.
    back.SaveToFile(dir + "again.fr3");
    // This also shows that loading does not turn inherited values into changes of the child, which
    // would make the second file longer.
    EXPECT_EQ(ReadFileBytes(dir + "again.fr3"), saved);

    // A copy with every default, as assigning makes, holds everything.
    TMemoryStream full;
    child.SaveToStream(full, true, false, true);
    EXPECT_NE(full.Data().find("kept"), std::string::npos);
    // Without the parent the whole tree is written again.
    child.SetParentReport("");
    const std::string whole = Save(child);
    EXPECT_NE(whole.find("kept"), std::string::npos);
}

TEST_F(ReportTest, SampleTemplatesLoadCleanAndSaveStable) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QREP_SOURCE_DIR "/samples/templates")) {
        if (entry.path().extension() != ".fr3") continue;
        ++count;
        TfrxReport r;
        r.EngineOptions()->NewSilentMode = simSilent;
        ASSERT_TRUE(r.LoadFromFile(entry.path().string()));
        EXPECT_TRUE(r.Errors().empty()) << entry.path() << testing::PrintToString(r.Errors());
        // Silence is wanted only while loading. The mode is one of the report's own options, so it
        // goes back to the usual value before the text is compared with that of a newly loaded
        // report.
        r.EngineOptions()->NewSilentMode = simMessageBoxes;
        const std::string once = Save(r);
        EXPECT_EQ(Save(*Load(once)), once) << entry.path();
    }
    // With an empty folder the loop would check nothing and the test would still pass, so a
    // minimum number of templates is required.
    EXPECT_GE(count, 3);
}

}  // namespace
