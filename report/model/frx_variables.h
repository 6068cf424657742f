// TfrxVariables: named values in categories. A name that begins with a
// space is a category heading; the variables after it, up to the next
// heading, belong to it. Each report has its own; one set is process-wide
// (frxGlobalVariables).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/strings.h"
#include "platform/variant.h"
#include "report/model/frx_report.h"

class TfrxVariables {
public:
    using TItems = std::vector<std::unique_ptr<TfrxVariable>>;
    // Works on Items when given (a report's list), else on a list of its own.
    explicit TfrxVariables(TItems* Items = nullptr) : FItems(Items ? Items : &FOwn) {}

    int Count() const { return static_cast<int>(FItems->size()); }
    TfrxVariable* Items(int Index) const { return (*FItems)[static_cast<size_t>(Index)].get(); }
    int IndexOf(std::string_view Name) const;
    TfrxVariable* Find(std::string_view Name) const;
    // Null when absent.
    Variant Get(std::string_view Name) const;
    // Adds at the end when absent.
    void Set(const AnsiString& Name, const Variant& Value);
    TfrxVariable* Add(const AnsiString& Name, const Variant& Value = Variant::Null());
    // After the category's last variable; an existing name anywhere gets
    // the value instead.
    void AddVariable(const AnsiString& Category, const AnsiString& Name, const Variant& Value);
    std::vector<AnsiString> GetCategoriesList() const;
    std::vector<AnsiString> GetVariablesList(const AnsiString& Category) const;
    void DeleteVariable(const AnsiString& Name);
    void DeleteCategory(const AnsiString& Name);
    void Clear() { FItems->clear(); }
    // XML: root "variables", one "item" with Name and Value per variable.
    void SaveToFile(const std::string& FileName) const;
    void LoadFromFile(const std::string& FileName);
    std::string SaveToText() const;
    void LoadFromText(std::string_view Text);

private:
    TItems FOwn;
    TItems* FItems;
};

// The process-wide variables ("frxGlobalVariables" in scripts); each access
// from outside the user-interface thread holds the lock.
TfrxVariables& frxGlobalVariables();
std::mutex& frxGlobalVariablesLock();
