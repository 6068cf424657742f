// The export run: the copy name memos are given, and which pages stay
// built once they are exported.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "report/export/frx_export_filter.h"
#include "report/model/frx_variables.h"
#include "tests/report/export/export_fixture.h"

namespace {

// Keeps memo texts and how many pages were built while each object went out.
class TWatchingFilter : public TfrxCustomExportFilter {
public:
    explicit TWatchingFilter(TfrxPreviewPages& Pages) : FPages(Pages) {}
    std::vector<std::string> Texts;
    int MostHeld = 0;
    void ExportObject(TfrxComponent* Obj) override {
        MostHeld = std::max(MostHeld, FPages.PagesInCacheNow());
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(Obj)) {
            std::string t = WideToUtf8(m->Text());
            while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
            Texts.push_back(t);
        }
    }

private:
    TfrxPreviewPages& FPages;
};

class ExportAuditTest : public ExportTest {
protected:
    TfrxPreviewPages MacroPages{&Report};

    // Two pages, each with one memo holding both page macros.
    void MakeMacroPages() {
        auto* page = Add<TfrxReportPage>(&Report, "PageM");
        page->SetDefaults();
        auto* band = Add<TfrxMasterData>(page, "DataM");
        band->SetBounds(0, 0, 700, 20);
        auto* memo = Add<TfrxMemoView>(band, "MemoM");
        memo->SetBounds(0, 0, 500, 18);
        memo->SetText(u"[CopyName#] of [TotalPages#]");
        MacroPages.StartPreparation();
        MacroPages.RegisterSourcePage(page);
        MacroPages.StartPass();
        for (int i = 0; i < 2; ++i) {
            MacroPages.NewPreparedPage(page);
            MacroPages.AddBand(band);
        }
        MacroPages.EndPreparation();
    }

    static std::string FirstMemoText(TfrxPreviewPages& Pages, int Index) {
        for (TfrxComponent* c : Pages.PageAt(Index)->AllObjects())
            if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c)) {
                std::string t = WideToUtf8(m->Text());
                while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
                return t;
            }
        return {};
    }

    void SetCopyName(const Variant& Value) {
        std::lock_guard<std::mutex> lock(frxGlobalVariablesLock());
        if (Value.IsEmptyOrNull()) frxGlobalVariables().DeleteVariable("CopyName1");
        else frxGlobalVariables().Set("CopyName1", Value);
    }
};

// The name of the first copy is the global variable "CopyName1", as when
// the page is drawn; a report variable of that name plays no part.
TEST_F(ExportAuditTest, CopyNameComesFromTheGlobalVariables) {
    MakeMacroPages();
    Report.Variables().push_back(std::make_unique<TfrxVariable>());
    Report.Variables().back()->Name = "CopyName1";
    Report.Variables().back()->Value = Variant(AnsiString("Report's own"));
    SetCopyName(Variant(AnsiString("Original")));
    TWatchingFilter f(MacroPages);
    f.ShowDialog = false;
    const bool ok = frxExportPages(MacroPages, &f);
    SetCopyName(Variant::Null());
    ASSERT_TRUE(ok);
    EXPECT_EQ(f.Texts, (std::vector<std::string>{"Original of 2", "Original of 2"}));
}

TEST_F(ExportAuditTest, WithoutAPreviewEachPageIsDroppedOnceExported) {
    MakeMacroPages();
    TWatchingFilter f(MacroPages);
    f.ShowDialog = false;
    ASSERT_TRUE(frxExportPages(MacroPages, &f));
    EXPECT_EQ(f.MostHeld, 1);
    EXPECT_EQ(MacroPages.PagesInCacheNow(), 0);
    // Built again, the pages hold their macros for the next print or export.
    EXPECT_EQ(FirstMemoText(MacroPages, 0), "[CopyName#] of [TotalPages#]");
}

TEST_F(ExportAuditTest, WithAPreviewThePagesStayBuiltAtTheirOrigin) {
    TWatchingFilter f(*Pages);
    f.ShowDialog = false;
    TfrxExportHooks hooks;
    hooks.HasPreview = true;
    ASSERT_TRUE(frxExportPages(*Pages, &f, hooks));
    EXPECT_EQ(Pages->PagesInCacheNow(), std::min(Pages->Count(), Pages->PagesInCache()));
    for (int i = 0; i < Pages->Count(); ++i) {
        TfrxReportPage* page = Pages->PageAt(i);
        EXPECT_EQ(page->Left(), 0) << i;
        EXPECT_EQ(page->Top(), 0) << i;
    }
}

TEST_F(ExportAuditTest, CreationTimeIsTheLocalTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC-3", 1);  // three hours east of Greenwich
    tzset();
    TWatchingFilter f(*Pages);
    f.ShowDialog = false;
    const bool ok = frxExportPages(*Pages, &f);
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    ASSERT_TRUE(ok);
    using namespace std::chrono;
    const double utc =
        static_cast<double>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count()) / 86400 + 25569;
    EXPECT_NEAR(static_cast<double>(f.CreationTime), utc + 3.0 / 24, 1.0 / 1440);
}

}  // namespace
