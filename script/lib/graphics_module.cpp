// Graphics: the colour constants, the font, pen and brush objects with
// their properties, and the canvas and picture classes. The script engine
// sits below the drawing layer, so a canvas here has no surface of its own
// and a font a script makes only holds its properties; the drawing layer's
// own objects (a report object's font) are reached through their type
// information.
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/exception.h"
#include "platform/rtti.h"
#include "script/lib/modules.h"

namespace lib {
namespace {

using Args = Variant::Array;

// A font, pen or brush a script made: its properties by name.
class TfsGraphicsObject : public TObject {
public:
    explicit TfsGraphicsObject(const char* cls) : FClass(cls) {}
    const char* ClassName() const override { return FClass; }
    std::map<AnsiString, Variant, std::less<>> Values;

private:
    const char* FClass;
};

struct TProp {
    const char* Name;
    const char* Type;
    Variant Default;
};

// A property of a font, pen or brush: the one a script made holds it by
// name; one of the drawing layer (a report object's font, handed over as
// the object it is) has it as a published property.
// A font's height in pixels at 96 per inch follows its size in points.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

Variant ReadProp(TObject* o, const AnsiString& name) {
    if (auto* g = dynamic_cast<TfsGraphicsObject*>(o)) {
        if (name == "Height" && g->Values.count("Size"))
            return Variant(static_cast<int32_t>(-std::lround(g->Values["Size"].AsDouble() * kPixelsPerPoint)));
        const auto it = g->Values.find(name);
        return it != g->Values.end() ? it->second : Variant();
    }
    if (o)
        if (const TPropInfo* p = GetPropInfo(*o, name)) return fsGetPublished(*p, *o, false);
    return Variant();
}

void WriteProp(TObject* o, const AnsiString& name, bool set, const Variant& v) {
    if (auto* g = dynamic_cast<TfsGraphicsObject*>(o)) {
        if (name == "Height" && g->Values.count("Size")) {
            g->Values["Size"] = Variant(static_cast<int32_t>(-std::lround(v.AsDouble() / kPixelsPerPoint)));
            return;
        }
        g->Values[name] = set ? Variant(static_cast<int32_t>(fsSetMask(v))) : v;
        return;
    }
    if (o)
        if (const TPropInfo* p = GetPropInfo(*o, name); p && p->CanWrite()) fsSetPublished(*p, *o, v, false);
}

void DeclareHolder(TfsScript& s, const char* cls, const char* ancestor, std::initializer_list<TProp> props) {
    TfsClassVariable* c = s.DeclareClass(cls, ancestor);
    std::map<AnsiString, Variant, std::less<>> defaults;
    std::vector<std::pair<AnsiString, bool>> names;  // and whether a set
    for (const TProp& p : props) {
        defaults[p.Name] = p.Default;
        names.emplace_back(p.Name, std::string_view(p.Type) == "TFontStyles");
    }
    c->AddConstructor("constructor Create", [cls, defaults](TObject*, TfsClassVariable*, const AnsiString&, Args&) {
        auto* o = new TfsGraphicsObject(cls);
        o->Values = defaults;
        return Variant(static_cast<TObject*>(o));
    });
    for (const auto& entry : names) {
        // Plain copies: lambdas may not capture structured bindings on every
        // compiler we build with.
        const auto name = entry.first;
        const bool set = entry.second;
        c->AddProperty(
            name, std::find_if(props.begin(), props.end(), [&](const TProp& p) { return name == p.Name; })->Type,
            [name](TObject* o, TfsClassVariable*, const AnsiString&) { return ReadProp(o, name); },
            [name, set](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) { WriteProp(o, name, set, v); });
    }
    c->AddMethod("procedure Assign(Source: TPersistent)", [names](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
        TObject* from = a[0].Type() == TVarType::varObject ? a[0].AsObject() : nullptr;
        if (!o || !from || std::string_view(o->ClassName()) != from->ClassName()) throw Exception("Cannot assign");
        if (from == o) return Variant();
        for (const auto& [name, set] : names)
            if (name != "Height") WriteProp(o, name, false, ReadProp(from, name));  // the size carries it
        return Variant();
    });
}

class TFunctions : public TfsRTTIModule {
public:
    explicit TFunctions(TfsScript* script) : TfsRTTIModule(script) {
        TfsScript& s = *script;
        static const std::pair<const char*, uint32_t> kColors[] = {
            {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
            {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
            {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
            {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
            {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000}, {"clScrollBar", 0x80000000},
            {"clBackground", 0x80000001}, {"clWindow", 0x80000005}, {"clWindowFrame", 0x80000006},
            {"clWindowText", 0x80000008}, {"clHighlight", 0x8000000D}, {"clHighlightText", 0x8000000E},
            {"clBtnFace", 0x8000000F}, {"clBtnShadow", 0x80000010}, {"clGrayText", 0x80000011},
            {"clBtnText", 0x80000012}, {"clInfoBk", 0x80000018},
            {"clTransparent", 0x1FFFFFFF}};  // the report's name for no fill
        for (const auto& [name, value] : kColors)
            s.DeclareConstant(name, "Integer", Variant(static_cast<int32_t>(value)));
        s.DeclareEnumSet("TFontStyles", "fsBold, fsItalic, fsUnderline, fsStrikeOut");
        s.DeclareEnum("TFontPitch", "fpDefault, fpVariable, fpFixed");
        s.DeclareEnum("TPenStyle", "psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame");
        s.DeclareEnum("TPenMode",
                      "pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen, "
                      "pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor");
        s.DeclareEnum("TBrushStyle", "bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross");

        DeclareHolder(s, "TFont", "TPersistent",
                      {{"Name", "String", Variant(AnsiString("Arial"))}, {"Size", "Integer", Variant(int32_t{10})},
                       {"Color", "TColor", Variant(int32_t{0})}, {"Style", "TFontStyles", Variant(int32_t{0})},
                       {"Charset", "Integer", Variant(int32_t{1})}, {"Height", "Integer", Variant(int32_t{-13})},
                       {"Pitch", "TFontPitch", Variant(int32_t{0})}});
        DeclareHolder(s, "TPen", "TPersistent",
                      {{"Color", "TColor", Variant(int32_t{0})}, {"Width", "Integer", Variant(int32_t{1})},
                       {"Style", "TPenStyle", Variant(int32_t{0})}, {"Mode", "TPenMode", Variant(int32_t{4})}});
        DeclareHolder(s, "TBrush", "TPersistent",
                      {{"Color", "TColor", Variant(int32_t{0xFFFFFF})}, {"Style", "TBrushStyle", Variant(int32_t{0})}});

        // Declared for scripts that name them; a host binds real ones.
        TfsClassVariable* canvas = s.DeclareClass("TCanvas", "TPersistent");
        for (const char* decl :
             {"procedure Draw(X, Y: Integer; Graphic: TGraphic)", "procedure Ellipse(X1, Y1, X2, Y2: Integer)",
              "procedure LineTo(X, Y: Integer)", "procedure MoveTo(X, Y: Integer)",
              "procedure Rectangle(X1, Y1, X2, Y2: Integer)", "procedure RoundRect(X1, Y1, X2, Y2, X3, Y3: Integer)",
              "procedure StretchDraw(X1, Y1, X2, Y2: Integer; Graphic: TGraphic)",
              "function TextHeight(const Text: string): Integer", "procedure TextOut(X, Y: Integer; const Text: string)",
              "function TextWidth(const Text: string): Integer"})
            canvas->AddMethod(decl, [](TObject*, TfsClassVariable*, const AnsiString& name, Args&) -> Variant {
                throw Exception("Canvas." + name + ": this canvas has no drawing surface");
            });
        s.DeclareClass("TGraphic", "TPersistent");
        s.DeclareClass("TMetafile", "TGraphic");
        s.DeclareClass("TBitmap", "TGraphic");
        s.DeclareClass("TPicture", "TPersistent");
        s.DeclareClass("TMetafileCanvas", "TCanvas");
    }
};

}  // namespace

std::unique_ptr<TfsRTTIModule> CreateGraphicsModule(TfsScript* script) { return std::make_unique<TFunctions>(script); }

}  // namespace lib
