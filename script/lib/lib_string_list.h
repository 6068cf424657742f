// The string list that scripts create (TStringList): lines with an object
// each, kept in order or sorted by the library's text comparer, with the
// duplicate rule and the text forms (Text, CommaText, Names and Values).
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/strings.h"

namespace lib {

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TfsStringList : public TPersistent {
public:
    const char* ClassName() const override { return "TStringList"; }

    int Count() const { return static_cast<int>(FItems.size()); }
    const AnsiString& Get(int index) const;  // "List index out of bounds (%d)"
    void Put(int index, const AnsiString& s);  // not in a sorted list
    TObject* GetObject(int index) const;
    void PutObject(int index, TObject* o);
    // The index where it went; -1 when ignored as a duplicate.
    int Add(const AnsiString& s, TObject* o = nullptr);
    void Insert(int index, const AnsiString& s);  // not in a sorted list
    void Delete(int index);
    void Exchange(int a, int b);
    void Move(int from, int to);
    void Clear() { FItems.clear(); }
    int IndexOf(const AnsiString& s) const;
    int IndexOfName(const AnsiString& name) const;
    int IndexOfObject(const TObject* o) const;
    // In a sorted list: True when found; index is where it is or would go.
    bool Find(const AnsiString& s, int& index) const;
    void Sort();
    void Assign(const TfsStringList& other) { FItems = other.FItems; }
    void AddStrings(const TfsStringList& other);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool v);
    TDuplicates Duplicates = dupAccept;
    bool CaseSensitive = false;
    char Delimiter = ',';
    char QuoteChar = '"';
    char NameValueSeparator = '=';

    AnsiString Text() const;  // each line followed by CR LF
    void SetText(std::string_view text);
    AnsiString DelimitedText() const;
    void SetDelimitedText(std::string_view text);
    AnsiString CommaText() const;
    void SetCommaText(std::string_view text);
    AnsiString Name(int index) const;
    AnsiString ValueFromIndex(int index) const;
    AnsiString Value(const AnsiString& name) const;
    void SetValue(const AnsiString& name, const AnsiString& value);

    void LoadFromFile(const std::string& fileName);  // "Cannot open file %s"
    void SaveToFile(const std::string& fileName);    // "Cannot create file %s"

private:
    struct Item {
        AnsiString S;
        TObject* O = nullptr;
    };
    int Compare(const AnsiString& a, const AnsiString& b) const;
    void CheckIndex(int index, int count) const;
    AnsiString Delimited(char delimiter) const;
    void SetDelimited(std::string_view text, char delimiter, bool strictSpaces);
    std::vector<Item> FItems;
    bool FSorted = false;
};

}  // namespace lib
