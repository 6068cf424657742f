/*
 * Fills the given script with its built-in names in one pass: types come before the constants and
 * variables that name them, then the helper accessors and TObject with creation and release. The
 * lambdas registered for TObject run later, when a script calls them.
 */
#include "script/runtime/sys_functions.h"

#include "platform/rtti.h"

TfsSysFunctions::TfsSysFunctions(TfsScript* script) : TfsRTTIModule(script) {
    TfsScript& s = *script;
    // These names share one integer kind; no width or range is recorded, so Byte is declared just
    // like Integer.
    for (const char* n : {"Byte", "Word", "Integer", "Longint", "Cardinal", "TColor"}) s.DeclareType(n, fvtInt);
    s.DeclareType("Boolean", fvtBool);
    for (const char* n : {"Real", "Single", "Double", "Extended", "Currency", "TDate", "TTime", "TDateTime"})
        s.DeclareType(n, fvtFloat);
    s.DeclareType("Char", fvtChar);
    s.DeclareType("String", fvtString);
    s.DeclareType("Variant", fvtVariant);
    s.DeclareType("Pointer", fvtVariant);
    s.DeclareType("Array", fvtArray);
    s.DeclareType("Constructor", fvtConstructor);
    s.DeclareType("Int64", fvtInt64);

    s.DeclareConstant("True", "Boolean", Variant(true));
    s.DeclareConstant("False", "Boolean", Variant(false));
    // nil is the integer 0, unlike Null, which is a Variant state of its own.
    s.DeclareConstant("nil", "Variant", Variant(int32_t{0}));
    s.DeclareConstant("Null", "Variant", Variant::Null());
    static const std::pair<const char*, int32_t> kinds[] = {
        {"varEmpty", 0}, {"varNull", 1}, {"varSmallint", 2}, {"varInteger", 3}, {"varSingle", 4},
        {"varDouble", 5}, {"varCurrency", 6}, {"varDate", 7}, {"varOleStr", 8}, {"varDispatch", 9},
        {"varError", 10}, {"varBoolean", 11}, {"varVariant", 12}, {"varUnknown", 13}, {"varShortInt", 16},
        {"varByte", 17}, {"varWord", 18}, {"varLongWord", 19}, {"varInt64", 20}, {"varStrArg", 72},
        {"varString", 256}, {"varAny", 257}, {"varTypeMask", 4095}, {"varArray", 8192}, {"varByRef", 16384}};
    for (const auto& [name, value] : kinds) s.DeclareConstant(name, "Integer", Variant(value));

    s.Add("__StringHelper", std::make_unique<TfsStringHelper>());
    auto array = std::make_unique<TfsArrayHelper>("__ArrayHelper", fvtVariant, "Variant",
                                                  std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 0}, {0, 0}});
    array->Free = true;
    for (int i = 0; i < array->ParamCount(); ++i) {
        array->Params(i)->Typ = fvtVariant;
        array->Params(i)->TypeName = "Variant";
        // Parameter 0 is required and the later ones optional, so an array can be indexed with
        // fewer indexes than the helper declares.
        array->Params(i)->IsOptional = i > 0;
    }
    // The move hands the helper over, so its setup has to be finished above.
    s.Add("__ArrayHelper", std::move(array));
    // TfsTryStmt sets these two by name before its except part runs, so the spelling must match
    // there.
    s.DeclareVariable("ExceptionClassName", "String", AnsiString());
    s.DeclareVariable("ExceptionMessage", "String", AnsiString());

    TfsClassVariable* obj = s.DeclareClass("TObject", "");
    obj->AddConstructor("constructor Create", [](TObject*, TfsClassVariable* cls, const AnsiString&, Variant::Array&) {
        // A class the host registered for creation by name; others give nil.
        const TClassInfo* info = cls && cls->ClassRef ? cls->ClassRef : nullptr;
        if (!info || !info->CanCreate()) return Variant(static_cast<TObject*>(nullptr));
        // release gives up ownership: the object lives until something frees it, such as the
        // script calling Free.
        return Variant(info->Create().release());
    });
    obj->AddMethod("procedure Free", [](TObject* instance, TfsClassVariable*, const AnsiString&, Variant::Array&) {
        // A component goes through its own Free, any other object is deleted. For nil the cast
        // gives null and delete does nothing.
        if (auto* c = dynamic_cast<TComponent*>(instance)) c->Free();
        else delete instance;
        return Variant::Null();
    });
}

std::unique_ptr<TfsRTTIModule> fsCreateSysFunctions(TfsScript* script) {
    return std::make_unique<TfsSysFunctions>(script);
}
