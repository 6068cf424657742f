// Forms and controls. There are no windows in the script engine: the
// classes and constants are declared so that scripts naming them compile,
// and a host with windows binds its objects to them.
#include "script/lib/modules.h"

namespace lib {
namespace {

// Fills the script's tables of names from its constructor and keeps no data of its own.
class TFunctions : public TfsRTTIModule {
public:
    explicit TFunctions(TfsScript* script) : TfsRTTIModule(script) {
        TfsScript& s = *script;
        // The standard cursors are zero or negative and run down to crSize at -22, which stands
        // out of order in the table; crZoom and crFormat are positive, clear of that range. crHand
        // and crHandPoint share -21, so a comparison cannot tell them apart. The VK names carry
        // the Windows virtual-key codes: a key handler testing for VK_RETURN compares with 13, and
        // F1 to F12 run from 112 to 123.
        static const std::pair<const char*, int32_t> kConstants[] = {
            {"crDefault", 0}, {"crNone", -1}, {"crArrow", -2}, {"crCross", -3}, {"crIBeam", -4},
            {"crSize", -22}, {"crSizeNESW", -6}, {"crSizeNS", -7}, {"crSizeNWSE", -8}, {"crSizeWE", -9},
            {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12}, {"crNoDrop", -13}, {"crHSplit", -14},
            {"crVSplit", -15}, {"crMultiDrag", -16}, {"crSQLWait", -17}, {"crNo", -18}, {"crAppStart", -19},
            {"crHelp", -20}, {"crHandPoint", -21},
            // The report's cursors: its hand is the pointing hand the preview shows.
            {"crHand", -21}, {"crZoom", 151}, {"crFormat", 152},
            {"VK_RETURN", 13}, {"VK_ESCAPE", 27}, {"VK_TAB", 9}, {"VK_BACK", 8}, {"VK_SPACE", 32},
            {"VK_LEFT", 37}, {"VK_UP", 38}, {"VK_RIGHT", 39}, {"VK_DOWN", 40}, {"VK_DELETE", 46},
            {"VK_INSERT", 45}, {"VK_HOME", 36}, {"VK_END", 35}, {"VK_PRIOR", 33}, {"VK_NEXT", 34},
            {"VK_F1", 112}, {"VK_F2", 113}, {"VK_F3", 114}, {"VK_F4", 115}, {"VK_F5", 116}, {"VK_F6", 117},
            {"VK_F7", 118}, {"VK_F8", 119}, {"VK_F9", 120}, {"VK_F10", 121}, {"VK_F11", 122}, {"VK_F12", 123}};
        // These are plain integers, not members of an enum, so gaps, negative numbers and two
        // names for one value are all possible.
        for (const auto& [name, value] : kConstants) s.DeclareConstant(name, "Integer", Variant(value));
        // In these enum lists a name's ordinal is its place, counted from zero: bsNone is 0 and
        // bsDialog is 3. A name put in the middle would shift the numbers of those after it, so
        // additions belong at the end.
        s.DeclareEnum("TFormBorderStyle", "bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin");
        s.DeclareEnum("TAlign", "alNone, alTop, alBottom, alLeft, alRight, alClient");
        s.DeclareEnum("TAlignment", "taLeftJustify, taRightJustify, taCenter");
        // A set, unlike its neighbours, because several of these can hold at once, such as ssShift
        // with ssCtrl and ssLeft during a drag.
        s.DeclareEnumSet("TShiftState", "ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble");
        s.DeclareEnum("TMouseButton", "mbLeft, mbRight, mbMiddle");
        s.DeclareEnum("TCloseAction", "caNone, caHide, caFree, caMinimize");
        s.DeclareEnum("TFormStyle", "fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop");
        s.DeclareEnum("TPosition", "poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter");
        s.DeclareEnum("TWindowState", "wsNormal, wsMinimized, wsMaximized");
        s.DeclareEnum("TScrollStyle", "ssNone, ssHorizontal, ssVertical, ssBoth");
        s.DeclareEnum("TCheckBoxState", "cbUnchecked, cbChecked, cbGrayed");
        s.DeclareEnum("TEditCharCase", "ecNormal, ecUpperCase, ecLowerCase");
        // Ordinals as the data layer stores them.
        s.DeclareEnum("TFieldType",
                      "ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, "
                      "ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, "
                      "ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, "
                      "ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, "
                      "ftTimeStamp, ftFMTBcd");
        // Position matters here too: dsBrowse is 1, dsEdit 2 and dsInsert 3.
        s.DeclareEnum("TDataSetState",
                      "dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue, "
                      "dsCurValue, dsBlockRead, dsInternalCalc, dsOpening");
        s.DeclareEnum("TComboBoxStyle", "csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable");

        // Pairs of class and ancestor. An ancestor that is in the table stands above its
        // descendants, and a new row should keep to that because the loop declares from top to
        // bottom. TForm, for one, goes through TCustomForm, TScrollingWinControl, TWinControl and
        // TControl to TComponent. Roots such as TComponent, TPersistent and TCollection are not
        // declared by this module.
        static const std::pair<const char*, const char*> kClasses[] = {
            {"TControl", "TComponent"}, {"TWinControl", "TControl"}, {"TCustomControl", "TWinControl"},
            {"TGraphicControl", "TControl"}, {"TGroupBox", "TWinControl"}, {"TLabel", "TGraphicControl"},
            {"TEdit", "TWinControl"}, {"TMemo", "TWinControl"}, {"TCustomComboBox", "TWinControl"},
            {"TComboBox", "TCustomComboBox"}, {"TButton", "TWinControl"}, {"TCheckBox", "TWinControl"},
            {"TRadioButton", "TWinControl"}, {"TCustomListBox", "TWinControl"}, {"TListBox", "TCustomListBox"},
            {"TControlScrollBar", "TPersistent"}, {"TScrollingWinControl", "TWinControl"},
            {"TScrollBox", "TScrollingWinControl"}, {"TCustomForm", "TScrollingWinControl"}, {"TForm", "TCustomForm"},
            {"TDataModule", "TComponent"}, {"TApplication", "TComponent"},
            // Data access and charts: declared, bound by hosts that have them.
            {"TField", "TComponent"}, {"TStringField", "TField"}, {"TNumericField", "TField"},
            {"TIntegerField", "TNumericField"}, {"TSmallintField", "TIntegerField"}, {"TWordField", "TIntegerField"},
            {"TLargeintField", "TNumericField"}, {"TFloatField", "TNumericField"}, {"TCurrencyField", "TFloatField"},
            {"TBCDField", "TNumericField"}, {"TBooleanField", "TField"}, {"TDateTimeField", "TField"},
            {"TDateField", "TDateTimeField"}, {"TTimeField", "TDateTimeField"}, {"TBlobField", "TField"},
            {"TMemoField", "TBlobField"}, {"TGraphicField", "TBlobField"}, {"TFields", "TObject"},
            {"TFieldDef", "TCollectionItem"}, {"TFieldDefs", "TCollection"}, {"TDataSource", "TComponent"},
            {"TDataSet", "TComponent"}, {"TParam", "TCollectionItem"}, {"TParams", "TCollection"},
            {"TChart", "TCustomControl"}, {"TChartSeries", "TComponent"}, {"TChartAxis", "TPersistent"},
            {"TChartLegend", "TPersistent"}, {"TChartTitle", "TPersistent"}};
        // The returned class variable is dropped: no constructor, method or property is attached
        // here.
        for (const auto& [name, ancestor] : kClasses) s.DeclareClass(name, ancestor);
        // Comes after the loop because its type, TApplication, is declared there. The cast makes
        // the Variant hold a null object pointer, so the variable is of object kind even before a
        // host gives it a real one.
        s.DeclareVariable("Application", "TApplication", Variant(static_cast<TObject*>(nullptr)));
    }
};

}  // namespace

// The names are declared by the time this returns. The script must not be null, and the caller
// owns the module.
std::unique_ptr<TfsRTTIModule> CreateFormsModule(TfsScript* script) { return std::make_unique<TFunctions>(script); }

}  // namespace lib
