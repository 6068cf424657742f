// The library's classes as scripts use them: string lists, streams,
// settings files, graphics objects and the declared window classes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "script/lib/lib_string_list.h"
#include "tests/script/runtime/script_support.h"

namespace {

// The pointers own nothing. Tests that compose their programs keep the std::string objects in
// locals declared before the table, so the text behind c_str() lives until the loop has ended.
struct Case {
    const char* what;
    const char* body;  // statements of a main block with the variables below
    const char* out;   // WriteLn lines, or "!" and the uncaught error
};

// One declaration list serves all rows, so each row also requires that every class named here is
// known to the compiler. Bodies begin directly with statements and cannot add a var section.
const char* kVars =
    "var l, m: TStringList; i: Integer; ok: Boolean; st: TMemoryStream; fs: TFileStream; s: String;"
    " ini: TMemIniFile; f: TFont; p: TPen; b: TBrush; doc, doc2: TfsXMLDocument; it: TfsXMLItem;"
    " c, c2: TCollection; ci, cj: TCollectionItem;\n";

// Runs one row and checks either its output or its error. An ASSERT inside leaves only this
// function, so the caller's loop still reaches the remaining rows. The trace adds the row's title
// to each failure.
void Check(const Case& c) {
    SCOPED_TRACE(c.what);
    ScriptRun r = RunScript("RiroreVazuru", std::string(kVars) + "begin\n" + c.body + "\nend.");
    ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
    // The marker selects the expected error, and out + 1 skips it: "!List index out of bounds (1)"
    // is compared without the "!". Output written before the error is not compared in this case.
    if (c.out[0] == '!') {
        EXPECT_EQ(r.raised, c.out + 1);
        return;
    }
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(r.out, c.out);
}

// Comparison ignores case: in a sorted list 'X' counts as a duplicate of 'x', so with dupIgnore
// Add returns -1 and the count stays 1. A sorted list chooses positions itself, which is why
// Insert is refused.
TEST(LibraryClasses, StringLists) {
    // Find reports a position even when it fails: 'c' belongs between 'b' and 'd', so i becomes 1.
    // Assigning an empty value removes the line, so after Values['a'] := '' the entry 'b=2' has
    // index 0. Move(0, 2) turns a,b,c into b,c,a, Exchange(0, 1) gives c,b,a, and adding the list
    // to itself doubles it without running on. A trailing comma in CommaText yields one more,
    // empty item. Blanks separate items in DelimitedText too, so 'x;y z' has three.
    const Case cases[] = {
        {"sort keeps the platform's order of equal texts",
         "l := TStringList.Create; l.Add('b'); l.Add('a'); l.Add('B'); l.Add('c'); l.Sort; WriteLn(l.CommaText);",
         "a,B,b,c\n"},
        {"Latin before Cyrillic",
         "l := TStringList.Create; l.Sorted := True; l.Add('яблоко'); l.Add('zebra'); l.Add('арбуз'); l.Add('apple');"
         " WriteLn(l.CommaText);",
         "apple,zebra,арбуз,яблоко\n"},
        {"sorted add ignores duplicates",
         "l := TStringList.Create; l.Sorted := True; l.Duplicates := dupIgnore; WriteLn(l.Add('x')); WriteLn(l.Add('X'));"
         " WriteLn(l.Count);",
         "0\n-1\n1\n"},
        {"sorted add refuses duplicates",
         "l := TStringList.Create; l.Sorted := True; l.Duplicates := dupError; l.Add('x'); l.Add('x');",
         "!String list does not allow duplicates"},
        {"find in a sorted list",
         "l := TStringList.Create; l.Sorted := True; l.Add('b'); l.Add('d'); ok := l.Find('c', i); WriteLn(ok); WriteLn(i);"
         " WriteLn(l.IndexOf('D'));",
         "False\n1\n1\n"},
        {"no insert into a sorted list", "l := TStringList.Create; l.Sorted := True; l.Insert(0, 'a');",
         "!Operation not allowed on sorted list"},
        {"index out of bounds", "l := TStringList.Create; l.Add('a'); WriteLn(l[1]);", "!List index out of bounds (1)"},
        {"comma text with quotes and blanks",
         "l := TStringList.Create; l.CommaText := ' a, \"b c\" ,\"d\"\"e\",'; WriteLn(l.Count); WriteLn(l[1]); WriteLn(l[2]);"
         " WriteLn(l.CommaText);",
         "4\nb c\nd\"e\na,\"b c\",\"d\"\"e\",\n"},
        {"delimited text", "l := TStringList.Create; l.Delimiter := ';'; l.DelimitedText := 'x;y z'; WriteLn(l.Count);"
                           " l.Clear; l.Add('p;q'); l.Add('r'); WriteLn(l.DelimitedText);",
         "3\n\"p;q\";r\n"},
        {"names and values",
         "l := TStringList.Create; l.Add('a=1'); l.Values['b'] := '2'; l.Values['a'] := ''; WriteLn(l.Text);"
         " WriteLn(l.Names[0] + ' ' + l.Values['B'] + ' ' + l.ValueFromIndex[0]);",
         "b=2\r\n\nb 2 2\n"},
        {"move, exchange, add strings",
         "l := TStringList.Create; l.CommaText := 'a,b,c'; l.Move(0, 2); l.Exchange(0, 1); m := TStringList.Create;"
         " m.AddStrings(l); m.AddStrings(m); WriteLn(m.CommaText);",
         "c,b,a,c,b,a\n"},
        {"text splits at every line end", "l := TStringList.Create; l.Text := 'a'#13#10'b'#10'c'#13'd'#13#10; WriteLn(l.Count);",
         "4\n"},
    };
    for (const Case& c : cases) Check(c);
}

TEST(LibraryClasses, Streams) {
    const std::string file = (std::filesystem::temp_directory_path() / "qrep_lib_stream.txt").string();
    // The folder does not exist, so opening and creating both fail whatever rights the user has.
    const std::string missing = "/nonexistent-folder/x.txt";
    const std::string files = "s := '" + file + "';";
    // The two lines are saved with "\r\n" after each, 5 + 5 = 10 bytes. Seeking 5 back from the
    // end lands on the start of "two\r\n", and reading 3 gives "two". The read overwrites s, which
    // held the path, so it must come after the file is opened.
    const std::string save =
        files + " l := TStringList.Create; l.Add('one'); l.Add('two'); l.SaveToFile(s);"
                " m := TStringList.Create; m.LoadFromFile(s); WriteLn(m.CommaText);"
                " fs := TFileStream.Create(s, fmOpenRead); WriteLn(fs.Size); fs.Seek(-5, soFromEnd); i := fs.Read(s, 3);"
                " WriteLn(s); fs.Free;";
    const std::string open = "fs := TFileStream.Create('" + missing + "', fmOpenRead);";
    const std::string create = "fs := TFileStream.Create('" + missing + "', fmCreate);";
    // The message ends with the operating system's own reason, so the expected text is that of a
    // platform with this wording.
    const std::string openError = "!Cannot open file " + missing + ": No such file or directory";
    const std::string createError = "!Cannot create file " + missing + ": No such file or directory";
    // In the memory row the stream holds 5 bytes and reading starts at position 1. Asking for 10
    // gives the 4 that remain, and s is set to exactly those, 'ello'.
    const Case cases[] = {
        {"memory stream", "st := TMemoryStream.Create; i := st.Write('hello', 5); st.Position := 1; i := st.Read(s, 10);"
                          " WriteLn(s); WriteLn(st.Size); st.Clear; WriteLn(st.Size);",
         "ello\n5\n0\n"},
        {"list to file and back", save.c_str(), "one,two\n10\ntwo\n"},
        {"open failure", open.c_str(), openError.c_str()},
        {"create failure", create.c_str(), createError.c_str()},
    };
    for (const Case& c : cases) Check(c);
    std::filesystem::remove(file);
}

TEST(LibraryClasses, SettingsFiles) {
    const std::string file = (std::filesystem::temp_directory_path() / "qrep_lib_settings.ini").string();
    // Removes a file left by an earlier run, since the program below opens this path before it
    // writes and old sections would show up in the results.
    std::filesystem::remove(file);
    // The text includes a WriteLn that is cut off before use: the program takes everything up to
    // it and then adds its own UpdateFile, the step that puts the values on disk. The first value
    // contains a line break to show what becomes of it in a file with one value per line.
    const std::string write = "ini := TMemIniFile.Create('" + file +
                              "'); ini.WriteString('Main', 'Name', 'a'#13#10'b'); ini.WriteInteger('Main', 'N', 7);"
                              " ini.WriteBool('Other', 'On', True); ini.WriteFloat('Other', 'X', 1.5);"
                              " WriteLn(FileExists); ini.UpdateFile;";
    // FileExists is no library function: the first program only writes.
    ScriptRun first = RunScript("RiroreVazuru", std::string(kVars) + "begin\n" +
                                                    write.substr(0, write.find(" WriteLn")) + " ini.UpdateFile; end.");
    // These are ASSERTs because the rows below read the file this program wrote.
    ASSERT_TRUE(first.compiled) << first.error;
    ASSERT_EQ(first.raised, "");
    // Section and key names are found without regard to case. Each character of the stored line
    // break has become a blank, so the value reads 'a  b' with two. Reading that text as an
    // integer gives the default -1 and no error. In CommaText the entry is quoted because it
    // contains blanks.
    const std::string read = "ini := TMemIniFile.Create('" + file +
                             "'); WriteLn(ini.ReadString('main', 'name', '?')); WriteLn(ini.ReadInteger('Main', 'N', 0));"
                             " WriteLn(ini.ReadBool('Other', 'On', False)); WriteLn(ini.ReadFloat('Other', 'X', 0));"
                             " WriteLn(ini.ReadInteger('Main', 'Name', -1)); WriteLn(ini.ValueExists('Main', 'Gone'));"
                             " l := TStringList.Create; ini.ReadSections(l); WriteLn(l.CommaText);"
                             " ini.ReadSectionValues('Main', l); WriteLn(l.CommaText); ini.EraseSection('Main');"
                             " WriteLn(ini.SectionExists('Main'));";
    // A settings object can be made for a path that does not exist, with reads giving the default.
    // The expected message is about creating the file, so it is the write to disk that fails.
    const std::string missing = "ini := TMemIniFile.Create('/nonexistent-folder/x.ini');"
                                " WriteLn(ini.ReadString('A', 'B', 'default')); ini.WriteString('A', 'B', 'C'); ini.UpdateFile;";
    const Case cases[] = {
        {"values read back", read.c_str(), "a  b\n7\nTrue\n1,5\n-1\nFalse\nMain,Other\n\"Name=a  b\",N=7\nFalse\n"},
        {"a missing file reads as empty and cannot be written", missing.c_str(),
         "!Cannot create file /nonexistent-folder/x.ini: No such file or directory"},
    };
    for (const Case& c : cases) Check(c);
    std::filesystem::remove(file);
}

TEST(LibraryClasses, XMLDocuments) {
    const std::string file = (std::filesystem::temp_directory_path() / "qrep_lib_doc.xml").string();
    // Builds report, page and band as three levels and reads them through a second document, so
    // the results can come only from the file. Find ignores case, giving 0 for 'PAGE' and -1 for a
    // name that is absent. Two Parent steps from the band lead back to 'report'.
    const std::string roundTrip =
        "doc := TfsXMLDocument.Create; doc.Root.Name := 'report'; it := doc.Root.Add; it.Name := 'page';"
        " it.Prop['Width'] := '210'; it.Add.Name := 'band'; doc.SaveToFile('" + file + "');"
        " doc2 := TfsXMLDocument.Create; doc2.LoadFromFile('" + file + "');"
        " WriteLn(doc2.Root.Name + ' ' + IntToStr(doc2.Root.Count) + ' ' + doc2.Root[0].Prop['Width']);"
        " WriteLn(doc2.Root.FindItem('page')[0].Name + ' ' + IntToStr(doc2.Root.Find('PAGE')) + ' ' + IntToStr(doc2.Root.Find('x')));"
        " WriteLn(doc2.Root[0][0].Parent.Parent.Name); doc.Free; doc2.Free;";
    // In the second row the variable still refers to an item after Clear has removed it. Using it
    // must raise a script error and not touch released memory. An item can also be made without a
    // document, and it then acts as the parent of what is added to it.
    const Case cases[] = {
        {"saved and loaded", roundTrip.c_str(), "report 1 210\nband 0 -1\nreport\n"},
        {"a removed item is no dangling one",
         "doc := TfsXMLDocument.Create; it := doc.Root.Add; it.Add; doc.Root.Clear; WriteLn(doc.Root.Count); WriteLn(it.Name);",
         "!The XML item was removed from its document"},
        {"an item of its own", "it := TfsXMLItem.Create; it.Name := 'a'; it.Add.Name := 'b'; WriteLn(it[0].Parent.Name); it.Free;",
         "a\n"},
        {"index out of range", "doc := TfsXMLDocument.Create; WriteLn(doc.Root[0].Name);", "!List index out of bounds (0)"},
    };
    for (const Case& c : cases) Check(c);
    std::filesystem::remove(file);
}

// An item's ID is given when it joins a collection and does not follow its position: the first
// item gets 0, the one inserted before it gets 1, so the IDs read "1 0" from the front. After a
// move to the empty c2 the item has ID 0 there, and the old collection no longer finds it.
TEST(LibraryClasses, Collections) {
    // In the row about freeing, three items shrink to two through ci.Free and to one through
    // Delete, so both ways keep the count right. An item without a collection has index -1 and is
    // freed by the script. Insert(0) works at the front, but position 1 of an empty collection is
    // refused, as is moving the only item to index 1.
    const Case cases[] = {
        {"items added and inserted, with IDs in the order made",
         "c := TCollection.Create(TCollectionItem); ci := c.Add; cj := c.Insert(0); WriteLn(c.Count);"
         " WriteLn(IntToStr(c[0].ID) + ' ' + IntToStr(c.Items[1].ID)); WriteLn(IntToStr(ci.Index) + ' ' + IntToStr(cj.Index));",
         "2\n1 0\n1 0\n"},
        {"an item made with its collection joins it at the end",
         "c := TCollection.Create(nil); c.Add; ci := TCollectionItem.Create(c); WriteLn(ci.Index); WriteLn(ci.Collection = c);"
         " WriteLn(ci.DisplayName);",
         "1\nTrue\nTCollectionItem\n"},
        {"moving within and between collections",
         "c := TCollection.Create(nil); c2 := TCollection.Create(nil); ci := c.Add; c.Add; cj := c.Add; cj.Index := 0;"
         " WriteLn(c.FindItemID(2).Index); ci.Collection := c2; WriteLn(IntToStr(c.Count) + ' ' + IntToStr(c2.Count));"
         " WriteLn(ci.ID); WriteLn(c.FindItemID(0) = nil);",
         "0\n2 1\n0\nTrue\n"},
        {"freeing an item takes it out; deleting frees it",
         "c := TCollection.Create(nil); ci := c.Add; c.Add; c.Add; ci.Free; WriteLn(c.Count); c.Delete(0); WriteLn(c.Count);"
         " c.BeginUpdate; c.Clear; c.EndUpdate; WriteLn(c.Count); c.Free;",
         "2\n1\n0\n"},
        {"an item out of any collection",
         "c := TCollection.Create(nil); ci := c.Add; ci.Collection := nil; WriteLn(c.Count); WriteLn(ci.Index);"
         " WriteLn(ci.Collection = nil); ci.Free;",
         "0\n-1\nTrue\n"},
        {"index out of bounds", "c := TCollection.Create(nil); c.Add; WriteLn(c[1].ID);", "!List index out of bounds (1)"},
        {"insert past the end", "c := TCollection.Create(nil); c.Insert(1);", "!List index out of bounds (1)"},
        {"moving an item past the end", "c := TCollection.Create(nil); ci := c.Add; ci.Index := 1;",
         "!List index out of bounds (1)"},
        {"items are not assigned", "c := TCollection.Create(nil); ci := c.Add; c[0] := ci;",
         "!Cannot assign a TCollectionItem to a TCollectionItem"},
    };
    for (const Case& c : cases) Check(c);
}

// Style values are masks: bold 1 and underline 4 make 5, and the range 1..4 combines as 1 or 2 or
// 3 or 4, which is 7. Height and size convert at 96 pixels and 72 points to the inch, with a
// negative height: -20 gives 20 * 72 / 96 = 15.
TEST(LibraryClasses, GraphicsObjectsAndDeclaredWindows) {
    // The form is created under "if False", so the row proves that the class compiles without a
    // window being made. The canvas row expects an error that names the method, in upper case.
    const Case cases[] = {
        {"font, pen and brush defaults and properties",
         "f := TFont.Create; f.Size := 14; f.Style := [fsBold]; WriteLn(f.Name + ' ' + IntToStr(f.Size));"
         " p := TPen.Create; WriteLn(p.Width); b := TBrush.Create; b.Color := clRed; WriteLn(b.Color);",
         "Arial 14\n1\n255\n"},
        {"font styles as bit masks, its height by its size",
         "f := TFont.Create; f.Style := [fsBold, fsUnderline]; WriteLn(f.Style); f.Style := [1..4]; WriteLn(f.Style);"
         " f.Style := 0; WriteLn(f.Style); WriteLn(f.Height); f.Height := -20; WriteLn(f.Size);",
         "5\n7\n0\n-13\n15\n"},
        {"window classes compile", "if False then TForm.Create(nil); WriteLn(mrOk);",
         "1\n"},
        {"a canvas without a surface says so", "TCanvas.Create.TextOut(0, 0, 'x');",
         "!Canvas.TEXTOUT: this canvas has no drawing surface"},
    };
    for (const Case& c : cases) Check(c);
}

}  // namespace
