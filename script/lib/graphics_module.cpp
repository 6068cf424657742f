// Graphics: the colour constants, the font, pen and brush objects with
// their properties, and the canvas and picture classes. The script engine
// sits below the drawing layer, so a canvas here has no surface of its own:
// a host that owns one (the report) binds its objects to these classes.
#include <map>

#include "platform/exception.h"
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

void DeclareHolder(TfsScript& s, const char* cls, const char* ancestor, std::initializer_list<TProp> props) {
    TfsClassVariable* c = s.DeclareClass(cls, ancestor);
    std::map<AnsiString, Variant, std::less<>> defaults;
    for (const TProp& p : props) defaults[p.Name] = p.Default;
    c->AddConstructor("constructor Create", [cls, defaults](TObject*, TfsClassVariable*, const AnsiString&, Args&) {
        auto* o = new TfsGraphicsObject(cls);
        o->Values = defaults;
        return Variant(static_cast<TObject*>(o));
    });
    for (const TProp& p : props) {
        const AnsiString name = p.Name;
        c->AddProperty(
            name, p.Type,
            [name](TObject* o, TfsClassVariable*, const AnsiString&) {
                auto* g = dynamic_cast<TfsGraphicsObject*>(o);
                const auto it = g ? g->Values.find(name) : decltype(g->Values)::iterator();
                return g && it != g->Values.end() ? it->second : Variant();
            },
            [name](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) {
                if (auto* g = dynamic_cast<TfsGraphicsObject*>(o)) g->Values[name] = v;
            });
    }
    c->AddMethod("procedure Assign(Source: TPersistent)", [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
        auto* to = dynamic_cast<TfsGraphicsObject*>(o);
        auto* from = dynamic_cast<TfsGraphicsObject*>(a[0].Type() == TVarType::varObject ? a[0].AsObject() : nullptr);
        if (!to || !from || std::string_view(to->ClassName()) != from->ClassName()) throw Exception("Cannot assign");
        to->Values = from->Values;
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
            {"clBtnText", 0x80000012}, {"clInfoBk", 0x80000018}};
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
