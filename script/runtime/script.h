// TfsScript: a script program. A named store of everything a script can
// refer to, the compiled main block and the interpreter that runs it.
// Names not found here are looked up in the parent script; each routine has
// a local script whose parent is the script that declares it.
//
//   TfsScript s;
//   s.LoadModules();                       // types, constants, engine items
//   s.DeclareMethod("procedure Log(S: Variant)", callback);
//   s.Lines = source;
//   if (!s.Compile()) -> s.ErrorMessage, s.ErrorPosition ("line:col")
//   s.Execute();                           // run-time errors raise
//   s.CallFunction("Handler", Variant(Variant::Array{...}));
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/strings.h"
#include "script/runtime/items.h"

class TfsScript;
class TfsStatement;
class TfsClassVariable;
class TfsMethodHelper;
class TfsRTTIModule;
class TClassInfo;

// Supplies the source of a used unit (Sender, UnitName, var UnitText).
using TfsGetUnitEvent = std::function<void(TfsScript* sender, const AnsiString& unitName, AnsiString& unitText)>;
// Called before every statement (Sender, UnitName, SourcePos).
using TfsRunLineEvent = std::function<void(TfsScript* sender, const AnsiString& unitName, const AnsiString& sourcePos)>;

// Host callbacks for declared functions and methods. The first protocol gets
// the argument values; the second the method item, whose parameters hold them.
using TfsCallMethodEvent = std::function<Variant(TObject* instance, TfsClassVariable* cls,
                                                 const AnsiString& methodName, Variant::Array& params)>;
using TfsCallMethodNewEvent = std::function<Variant(TObject* instance, TfsClassVariable* cls,
                                                    const AnsiString& methodName, TfsMethodHelper* caller)>;

// Source lines. The text is every line followed by CR LF, whatever line ends
// the text that was set had (CR LF, lone CR or lone LF).
class TfsLines {
public:
    TfsLines() = default;
    TfsLines(std::string_view text) { SetText(text); }  // NOLINT: assigned from text
    TfsLines& operator=(std::string_view text) { SetText(text); return *this; }
    TfsLines& operator=(const AnsiString& text) { SetText(text); return *this; }
    TfsLines& operator=(const char* text) { SetText(text); return *this; }

    int Count() const { return static_cast<int>(FLines.size()); }
    const AnsiString& operator[](int i) const { return FLines[static_cast<size_t>(i)]; }
    void Add(const AnsiString& line) { FLines.push_back(line); }
    void Clear() { FLines.clear(); }
    AnsiString Text() const;
    void SetText(std::string_view text);

private:
    std::vector<AnsiString> FLines;
};

class TfsScript : public TComponent {
public:
    TfsScript();
    ~TfsScript() override;
    const char* ClassName() const override { return "TfsScript"; }

    TfsLines Lines;
    AnsiString SyntaxType = "RiroreVazuru";
    TfsGetUnitEvent OnGetUnit;
    TfsGetUnitEvent OnGetILUnit;
    TfsRunLineEvent OnRunLine;
    TfsGetVariableValueEvent OnGetVarValue;
    // Folders searched for used units; the empty folder is the current one.
    std::vector<AnsiString> IncludePaths{""};
    // Characters 128 to 255 are identifier characters too.
    bool ExtendedIdentChars = false;

    // Result of the last compilation; the position is "line:column".
    AnsiString ErrorMessage;
    AnsiString ErrorPosition;
    AnsiString ErrorUnitName;

    TfsScript* ParentScript() const { return FParent; }
    void SetParentScript(TfsScript* parent) { FParent = parent; }

    // ---- items ----
    // Adds an item the script owns; a new item hides older ones of its name.
    TfsItemList* Add(const AnsiString& name, std::unique_ptr<TfsItemList> item);
    // Adds an item owned elsewhere (parameters, owned by their routine).
    void AddRef(const AnsiString& name, TfsItemList* item);
    // The item of that name here (the last added), or null.
    TfsItemList* Find(std::string_view name) const;
    int ItemCount() const { return static_cast<int>(FItems.size()); }
    TfsItemList* ItemAt(int i) const { return FItems[static_cast<size_t>(i)].Item; }
    // Removes (and frees, when owned) the item.
    void Remove(TfsItemList* item);

    TfsCustomVariable* FindVariable(std::string_view name) const;  // parent chain
    TfsCustomVariable* FindLocal(std::string_view name) const;
    TfsClassVariable* FindClass(std::string_view name) const;
    void SetVariableValue(const AnsiString& name, const Variant& value);
    Variant GetVariableValue(std::string_view name) const;

    // Tag given to items added while it is set.
    void* OwnerTag = nullptr;

    // ---- compile and run ----
    bool Compile();
    void Execute();
    void Terminate();
    void Clear();
    void ClearItemsOf(void* owner);
    Variant CallFunction(const AnsiString& name, const Variant& arguments);
    Variant CallFunctionByRef(const AnsiString& name, Variant& arguments);
    // Compiles Text as a function of this script's language, runs it and
    // returns its value; a compile error gives the message text.
    Variant Evaluate(const AnsiString& text);

    void NotifyLine(const AnsiString& unitName, const AnsiString& position);
    void MarkCodeLine(const AnsiString& unitName, const AnsiString& position);
    bool IsCodeLine(int line, const AnsiString& unitName) const;

    // ---- host binding ----
    // The existing item of the name (null when it is not a type), or a new type.
    TfsTypeVariable* DeclareType(const AnsiString& name, TfsVarType type);
    TfsClassVariable* DeclareClass(const TClassInfo* cls, const AnsiString& ancestor);
    // A class the host describes itself (no run-time type information).
    TfsClassVariable* DeclareClass(const AnsiString& name, const AnsiString& ancestor);
    TfsCustomVariable* DeclareConstant(const AnsiString& name, const AnsiString& typeName, const Variant& value);
    void DeclareEnum(const AnsiString& typeName, const AnsiString& names);
    void DeclareEnumSet(const AnsiString& typeName, const AnsiString& names);
    TfsMethodHelper* DeclareMethod(const AnsiString& declaration, TfsCallMethodEvent callback,
                                   const AnsiString& category = {}, const AnsiString& description = {});
    TfsMethodHelper* DeclareMethod(const AnsiString& declaration, TfsCallMethodNewEvent callback,
                                   const AnsiString& category = {}, const AnsiString& description = {});
    TfsCustomVariable* DeclareVariable(const AnsiString& name, const AnsiString& typeName, const Variant& value);
    TfsCustomVariable* DeclareObject(const AnsiString& name, TObject* object);
    void DeclareComponent(TComponent* component);
    void LoadModules();
    void UnloadModules();
    bool ModulesLoaded() const { return FModulesLoaded; }
    // Resolves a type name as declarations write it; false when unknown.
    bool ResolveType(const AnsiString& name, TfsVarType& type, AnsiString& typeName) const;

    // ---- state read by the interpreter ----
    // Stop requests, one bit each; statement lists test them together.
    enum : uint8_t { sfBreak = 1, sfContinue = 2, sfExit = 4, sfTerminated = 8 };
    uint8_t Flags = 0;
    bool Running = false;
    bool IsMainProgram = false;
    bool EvaluationFailed = false;
    // An OnRunLine handler exists here or in a parent (found when a run starts).
    bool LineHook = false;
    // In the main program: the local script of the routine that runs.
    TfsScript* CurrentRoutineProgram = nullptr;
    TfsStatement* MainStatement() const { return FMain.get(); }
    TfsScript* MainProgram();
    void RefreshLineHook();

    // Deepest nesting of routine calls; a deeper call raises "Stack overflow".
    static inline int MaxCallDepth = 1000;
    // Largest array a declaration may make, and longest string "+" may
    // build; beyond them the script gets "Out of memory", not the process.
    static inline size_t MaxArrayElements = size_t{1} << 25;
    static inline size_t MaxStringLength = size_t{1} << 30;
    // Where the last uncaught run-time error happened ("line:col"), if known.
    AnsiString RuntimeErrorPos, RuntimeErrorUnit;
    bool RuntimeErrorNoted = false;

private:
    friend class TfsProgramBuilder;
    struct TEntry {
        AnsiString Key;  // the name as given
        TfsItemList* Item;
        std::unique_ptr<TfsItemList> Owned;
        void* Tag;
        size_t Hash;  // TextHash of the name
    };
    void Append(TEntry entry);
    // The table of names: for each name the newest entry of it, by open
    // addressing over indexes into FItems (-1 free).
    void Index(int32_t entry);
    void Reindex();
    void ClearItems(const std::function<bool(const TEntry&)>& which);

    std::vector<TEntry> FItems;  // in the order added
    std::vector<int32_t> FTable;
    TfsScript* FParent = nullptr;
    std::unique_ptr<TfsStatement> FMain;
    std::map<AnsiString, std::vector<int>> FCodeLines;
    bool FModulesLoaded = false;
    int FWithCount = 0;
};

// Module marker: the owner tag of the items that modules add.
void* fsModuleOwnerTag();
