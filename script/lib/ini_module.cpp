// Settings files: TCustomIniFile with its read and write methods, TIniFile
// and TMemIniFile over INI files.
#include "platform/exception.h"
#include "platform/number_format.h"
#include "script/lib/lib_ini_file.h"
#include "script/lib/lib_string_list.h"
#include "script/lib/modules.h"

namespace lib {
namespace {

using Args = Variant::Array;

// Gets the settings file behind a script object. The cast also fails on a null pointer, so a
// method called on no object ends in this exception and not in a bad reference.
TfsIniFile& Ini(TObject* o) {
    if (auto* i = dynamic_cast<TfsIniFile*>(o)) return *i;
    throw Exception("Object is not a TCustomIniFile");
}

// The type is tested before AsObject, so a number or text passed as the list gives the same
// exception as a null object or one of another class.
TfsStringList& Strings(const Variant& v) {
    if (auto* l = dynamic_cast<TfsStringList*>(v.Type() == TVarType::varObject ? v.AsObject() : nullptr)) return *l;
    throw Exception("Object is not a TStrings");
}

// Argument i as text, or an empty string when the script passed fewer. Numeric arguments are read
// straight from the array and have no such fallback.
AnsiString S(const Args& a, size_t i) { return i < a.size() ? a[i].AsString() : AnsiString(); }

class TFunctions : public TfsRTTIModule {
public:
    explicit TFunctions(TfsScript* script) : TfsRTTIModule(script) {
        TfsScript& s = *script;
        TfsClassVariable* c = s.DeclareClass("TCustomIniFile", "TObject");
        // Wraps a body so that it gets a checked TfsIniFile instead of a bare object. The body is
        // captured by value because the handler outlives this constructor.
        auto method = [c](const char* decl, auto fn) {
            c->AddMethod(decl, [fn](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) { return fn(Ini(o), a); });
        };
        method("function ReadString(const Section, Ident, Default: String): String",
               [](TfsIniFile& f, Args& a) { return Variant(f.ReadString(S(a, 0), S(a, 1), S(a, 2))); });
        method("procedure WriteString(const Section, Ident, Value: String)", [](TfsIniFile& f, Args& a) {
            f.WriteString(S(a, 0), S(a, 1), S(a, 2));
            return Variant();
        });
        method("function ReadInteger(const Section, Ident: String; Default: LongInt): LongInt", [](TfsIniFile& f, Args& a) {
            // This has no value until TryStrToInt succeeds and is read only then. Text that is not
            // an integer, such as 12x, raises no error and gives the script's Default.
            int32_t v;
            const AnsiString text = f.ReadString(S(a, 0), S(a, 1), "");
            return TryStrToInt(text, v) ? Variant(v) : Variant(static_cast<int32_t>(a[2].AsInt64()));
        });
        method("procedure WriteInteger(const Section, Ident: String; Value: LongInt)", [](TfsIniFile& f, Args& a) {
            f.WriteString(S(a, 0), S(a, 1), IntToStr(a[2].AsInt64()));
            return Variant();
        });
        method("function ReadBool(const Section, Ident: String; Default: Boolean): Boolean", [](TfsIniFile& f, Args& a) {
            int32_t v;
            const AnsiString text = f.ReadString(S(a, 0), S(a, 1), "");
            // Any integer other than 0 counts as True, so 1 and 2 both do. The word True is not an
            // integer and gives Default.
            return TryStrToInt(text, v) ? Variant(v != 0) : Variant(a[2].AsBoolean());
        });
        method("procedure WriteBool(const Section, Ident: String; Value: Boolean)", [](TfsIniFile& f, Args& a) {
            // Writes the digits that ReadBool parses, not words.
            f.WriteString(S(a, 0), S(a, 1), a[2].AsBoolean() ? "1" : "0");
            return Variant();
        });
        method("function ReadFloat(const Section, Name: String; Default: Double): Double", [](TfsIniFile& f, Args& a) {
            double v;
            const AnsiString text = f.ReadString(S(a, 0), S(a, 1), "");
            return TryStrToFloat(text, v, FormatSettings()) ? Variant(v) : Variant(a[2].AsDouble());
        });
        method("procedure WriteFloat(const Section, Name: String; Value: Double)", [](TfsIniFile& f, Args& a) {
            // Formats with FormatSettings() as ReadFloat parses with it, so both sides agree on
            // the decimal separator.
            f.WriteString(S(a, 0), S(a, 1), FloatToStr(a[2].AsDouble(), FormatSettings()));
            return Variant();
        });
        method("procedure ReadSection(const Section: String; Strings: TStrings)", [](TfsIniFile& f, Args& a) {
            // The list is checked while the arguments are evaluated, so a wrong object throws
            // before the section is read.
            f.ReadSection(S(a, 0), Strings(a[1]));
            return Variant();
        });
        method("procedure ReadSections(Strings: TStrings)", [](TfsIniFile& f, Args& a) {
            f.ReadSections(Strings(a[0]));
            return Variant();
        });
        method("procedure ReadSectionValues(const Section: String; Strings: TStrings)", [](TfsIniFile& f, Args& a) {
            f.ReadSectionValues(S(a, 0), Strings(a[1]));
            return Variant();
        });
        method("function SectionExists(const Section: String): Boolean",
               [](TfsIniFile& f, Args& a) { return Variant(f.SectionExists(S(a, 0))); });
        method("function ValueExists(const Section, Ident: String): Boolean",
               [](TfsIniFile& f, Args& a) { return Variant(f.ValueExists(S(a, 0), S(a, 1))); });
        method("procedure EraseSection(const Section: String)", [](TfsIniFile& f, Args& a) {
            f.EraseSection(S(a, 0));
            return Variant();
        });
        method("procedure DeleteKey(const Section, Ident: String)", [](TfsIniFile& f, Args& a) {
            f.DeleteKey(S(a, 0), S(a, 1));
            return Variant();
        });
        method("procedure UpdateFile", [](TfsIniFile& f, Args&) {
            f.UpdateFile();
            return Variant();
        });
        // No setter is given, so scripts can only read the name. It is converted from UTF-8 to
        // ANSI here, the reverse of the conversion in the constructors below.
        c->AddProperty("FileName", "String", [](TObject* o, TfsClassVariable*, const AnsiString&) {
            return Variant(Utf8ToAnsi(Ini(o).FileName()));
        });
        // Both names make the same C++ class and differ only in the flag, true for TIniFile and
        // false for TMemIniFile. The flag is copied to a plain variable because a C++17 lambda may
        // not capture a structured binding.
        for (auto [name, writeThrough] : {std::pair{"TIniFile", true}, std::pair{"TMemIniFile", false}}) {
            const bool through = writeThrough;
            s.DeclareClass(name, "TCustomIniFile")
                ->AddConstructor("constructor Create(const FileName: String)",
                                 [through](TObject*, TfsClassVariable*, const AnsiString&, Args& a) {
                                     // The Variant gets a bare pointer, and nothing in this module
                                     // deletes the object.
                                     return Variant(static_cast<TObject*>(new TfsIniFile(AnsiToUtf8(S(a, 0)), through)));
                                 });
        }
    }
};

}  // namespace

std::unique_ptr<TfsRTTIModule> CreateIniModule(TfsScript* script) { return std::make_unique<TFunctions>(script); }

}  // namespace lib
