/*
 * Builds the property tables of the report object, its option groups and its small items, and
 * starts the registration of the whole report model. Each entry ties a property name to a field or
 * to accessor functions, with a default where one is given. frxRegisterClasses is the way in: it
 * runs the view, band, page and kept-object registrations, then the file-local function for the
 * report's own types. In that function the enums come first, ahead of the option groups whose
 * properties use them.
 */
#include "report/model/frx_classes.h"

#include "platform/rtti.h"
#include "report/model/frx_band.h"
#include "report/model/frx_kept_objects.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_view.h"

namespace {

// Has no run-once guard of its own and relies on the one in frxRegisterClasses, its only caller.
void RegisterReportClasses() {
    RegisterPicture();
    // The names come without values, so a name's place in the list stands for its number:
    // "simReThrow" is third and means 2. In this and the lists below, a new name has to go where
    // its enumerator stands in the enum.
    RegisterEnum<TfrxSilentMode>("TfrxSilentMode", {"simMessageBoxes", "simSilent", "simReThrow"});
    RegisterEnum<TfrxZoomMode>("TfrxZoomMode", {"zmDefault", "zmWholePage", "zmPageWidth", "zmManyPages"});
    RegisterEnum<TfrxPrintMode>("TfrxPrintMode", {"pmDefault", "pmSplit", "pmJoin", "pmScale"});
    RegisterEnum<TfrxPrintPages>("TfrxPrintPages", {"ppAll", "ppOdd", "ppEven"});
    // The returned description is kept because the Buttons property below needs it to treat its
    // value as a set of these names.
    static const TEnumInfo& buttons = RegisterEnum<TfrxPreviewButtonSet>(
        "TfrxPreviewButtons", {"pbPrint", "pbLoad", "pbSave", "pbExport", "pbZoom", "pbFind", "pbOutline",
                               "pbPageSetup", "pbTools", "pbEdit", "pbNavigator", "pbExportQuick", "pbNoClose",
                               "pbNoFullScreen", "pbNoEmail"});
    using E = TfrxEngineOptions;
    // SilentMode, with a Boolean default, is written through SetSilentMode, while NewSilentMode is
    // a separate property with an enum default.
    DescribeClass<TfrxEngineOptions, TPersistent>("TfrxEngineOptions")
        .Property("ConvertNulls", &E::ConvertNulls).Default(true)
        .Property("DoublePass", &E::DoublePass).Default(false)
        .Property("MaxMemSize", &E::MaxMemSize).Default(10)
        .Property("PrintIfEmpty", &E::PrintIfEmpty).Default(true)
        .Property("SilentMode", &E::SilentMode, &E::SetSilentMode).Default(false)
        .Property("NewSilentMode", &E::NewSilentMode).Default(simMessageBoxes)
        .Property("TempDir", &E::TempDir)
        .Property("UseFileCache", &E::UseFileCache).Default(false)
        .Property("IgnoreDevByZero", &E::IgnoreDevByZero).Default(false);
    using P = TfrxPreviewOptions;
    // Buttons and Zoom are the two entries here that state no default.
    DescribeClass<TfrxPreviewOptions, TPersistent>("TfrxPreviewOptions")
        .Property("AllowEdit", &P::AllowEdit).Default(true)
        .Property("Buttons", &P::Buttons).AsSet(buttons)
        .Property("DoubleBuffered", &P::DoubleBuffered).Default(true)
        .Property("Maximized", &P::Maximized).Default(true)
        .Property("MDIChild", &P::MDIChild).Default(false)
        .Property("Modal", &P::Modal).Default(true)
        .Property("OutlineExpand", &P::OutlineExpand).Default(true)
        .Property("OutlineVisible", &P::OutlineVisible).Default(false)
        .Property("OutlineWidth", &P::OutlineWidth).Default(120)
        .Property("PagesInCache", &P::PagesInCache).Default(50)
        .Property("ThumbnailVisible", &P::ThumbnailVisible).Default(false)
        .Property("ShowCaptions", &P::ShowCaptions).Default(false)
        .Property("Zoom", &P::Zoom)
        .Property("ZoomMode", &P::ZoomMode).Default(zmDefault)
        .Property("PictureCacheInFile", &P::PictureCacheInFile).Default(false);
    using R = TfrxPrintOptions;
    // SwapPageSize is marked as not stored by a constant, whereas the Font of TfrxBand has
    // IsFontStored decide for each object.
    DescribeClass<TfrxPrintOptions, TPersistent>("TfrxPrintOptions")
        .Property("Copies", &R::Copies).Default(1)
        .Property("Collate", &R::Collate).Default(true)
        .Property("PageNumbers", &R::PageNumbers)
        .Property("Printer", &R::GetPrinter, &R::SetPrinter)
        .Property("PrintMode", &R::PrintMode).Default(pmDefault)
        .Property("PrintOnSheet", &R::PrintOnSheet)
        .Property("PrintPages", &R::PrintPages).Default(ppAll)
        .Property("Reverse", &R::Reverse).Default(false)
        .Property("ShowDialog", &R::ShowDialog).Default(true)
        .Property("SwapPageSize", &R::SwapPageSize).Stored(false);
    using O = TfrxReportOptions;
    // Description and Picture are given by a getter with no setter, so there is no function here
    // that sees a new value being assigned. Font and Frame of TfrxStyleItem follow the same
    // pattern.
    DescribeClass<TfrxReportOptions, TPersistent>("TfrxReportOptions")
        .Property("Author", &O::Author)
        .Property("Compressed", &O::Compressed).Default(false)
        .Property("ConnectionName", &O::ConnectionName)
        .Property("CreateDate", &O::CreateDate)
        .Property("Description", &O::GetDescription)
        .Property("InitString", &O::InitString)
        .Property("Name", &O::Name)
        .Property("LastChange", &O::LastChange)
        .Property("Password", &O::Password)
        .Property("Picture", &O::GetPicture)
        .Property("VersionBuild", &O::VersionBuild)
        .Property("VersionMajor", &O::VersionMajor)
        .Property("VersionMinor", &O::VersionMinor)
        .Property("VersionRelease", &O::VersionRelease);

    // The same pair of properties as on TfrxDataBand and TfrxReport: the data set can be given as
    // an object or by name, each through its own setter.
    DescribeClass<TfrxDataSetItem, TPersistent>("TfrxDataSetItem")
        .Property("DataSet", &TfrxDataSetItem::DataSet, &TfrxDataSetItem::SetDataSet)
        .Property("DataSetName", &TfrxDataSetItem::DataSetName, &TfrxDataSetItem::SetDataSetName);
    DescribeClass<TfrxVariable, TPersistent>("TfrxVariable")
        .Property("Name", &TfrxVariable::Name)
        .Property("Value", &TfrxVariable::Value);
    // Name goes through SetName rather than straight to a field, so a rename by property runs the
    // same code as one made by a call.
    RegisterClass<TfrxStyleItem, TPersistent>("TfrxStyleItem")
        .Property("Name", &TfrxStyleItem::Name, &TfrxStyleItem::SetName)
        .Property("Color", &TfrxStyleItem::Color).Default(clNone)
        .Property("Font", &TfrxStyleItem::GetFont)
        .Property("Frame", &TfrxStyleItem::GetFrame);

    using T = TfrxReport;
    // Based on TComponent, so none of the position and font properties that TfrxBand lists apply
    // to it. EngineOptions, PreviewOptions, PrintOptions and ReportOptions have no setters here;
    // what they contain is described by the four tables above.
    RegisterClass<TfrxReport, TComponent>("TfrxReport")
        .Property("Version", &T::Version, &T::SetVersion)
        .Property("ParentReport", &T::ParentReport, &T::SetParentReport)
        .Property("DataSet", &T::DataSet, &T::SetDataSet)
        .Property("DataSetName", &T::DataSetName, &T::SetDataSetName)
        .Property("DotMatrixReport", &T::DotMatrixReport)
        .Property("EngineOptions", &T::EngineOptions)
        .Property("IniFile", &T::IniFile)
        .Property("OldStyleProgress", &T::OldStyleProgress).Default(false)
        .Property("PreviewOptions", &T::PreviewOptions)
        .Property("PrintOptions", &T::PrintOptions)
        .Property("ReportOptions", &T::ReportOptions)
        .Property("ScriptLanguage", &T::GetScriptLanguage, &T::SetScriptLanguage)
        .Property("ScriptText", &T::ScriptText)
        .Property("ShowProgress", &T::ShowProgress).Default(true)
        .Property("StoreInDFM", &T::StoreInDFM).Default(true)
        .Property("OnRunDialogs", &T::OnRunDialogs)
        .Property("OnStartReport", &T::OnStartReport)
        .Property("OnStopReport", &T::OnStopReport);
}

}  // namespace

// Can be called from several places: the first call does the work, concurrent ones wait for it,
// and later ones return at once. If a step throws, the static stays uninitialized and the next
// call repeats the sequence from the start, including steps that had already finished.
void frxRegisterClasses() {
    static const bool once = [] {
        RegisterViewClasses();
        // Runs RegisterViewClasses itself, so it also works when called without this function.
        RegisterBandClasses();
        RegisterPageClasses();
        RegisterKeptClasses();
        RegisterReportClasses();
        return true;
    }();
    (void)once;
}
