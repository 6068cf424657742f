// The report's expression cache: one function per distinct text.
#include <gtest/gtest.h>

#include "script/expr/expression_cache.h"
#include "tests/script/runtime/script_support.h"

namespace {
// Evaluates report expressions through a TfsExpressionCache and checks the value, the error text
// and how many compiled functions are kept. The fixture's report script supplies what the
// expressions use: a variable, Total, holding 5, and a Get routine that records its calls. Each
// test builds its own cache on that script, so counts and function numbers start afresh.
class ExpressionCache : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestFormats();
        report.LoadModules();
        report.DeclareMethod("function Get(Name: String): Variant",
                             [this](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                                 ++gets;
                                 lastName = a[0].AsString();
                                 return Variant(int32_t{10});
                             });
        report.DeclareVariable("Total", "Integer", Variant(int32_t{5}));
    }
    TfsScript report;
    int gets = 0;
    AnsiString lastName;
};

TEST_F(ExpressionCache, CompilesEachTextOnce) {
    TfsExpressionCache cache(&report);
    AnsiString error;
    EXPECT_EQ(cache.Calc("Total * 2", &report, error).AsInteger(), 10);
    EXPECT_EQ(error, "");
    EXPECT_EQ(cache.Calc("Total * 2", &report, error).AsInteger(), 10);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Calc("Total + 1", &report, error).AsInteger(), 6);
    EXPECT_EQ(cache.Count(), 2);
    // Function numbers start at 0, so the second distinct text, Total + 1, is fr3f1.
    EXPECT_NE(cache.Script().Find("fr3f1"), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
}

TEST_F(ExpressionCache, ReportReferencesCallGet) {
    TfsExpressionCache cache(&report);
    AnsiString error;
    // The text between the angle brackets, quotes included, is passed to Get; its fixed 10 gives
    // 10 * 1.2 + 1 = 13.
    Variant v = cache.Calc("<Dset.\"qty\"> * 1.2 + 1", &report, error);
    EXPECT_EQ(error, "");
    EXPECT_DOUBLE_EQ(v.AsDouble(), 13);
    EXPECT_EQ(lastName, "Dset.\"qty\"");
}

TEST_F(ExpressionCache, ErrorsGiveNullAndATextInEveryLanguage) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        report.SyntaxType = lang;
        TfsExpressionCache cache(&report);
        AnsiString error;
        EXPECT_EQ(cache.Calc("Total - 1", &report, error).AsInteger(), 4);
        EXPECT_EQ(error, "");
        Variant v = cache.Calc("Total +", &report, error);
        EXPECT_TRUE(v.IsNull());
        EXPECT_EQ(error.rfind("Error in expression 'Total +': ", 0), 0u) << error;
        // A text that fails to compile adds nothing, so only Total - 1 is counted.
        EXPECT_EQ(cache.Count(), 1);
        v = cache.Calc("1 / 0", &report, error);
        EXPECT_TRUE(v.IsNull());
        // 1 / 0 compiles and fails only when run, so its message has no expression prefix and it
        // keeps number 1.
        EXPECT_EQ(error, "Floating point division by zero");
        // The failed text was not kept: the next one is function 2.
        EXPECT_EQ(cache.Calc("Total", &report, error).AsInteger(), 5);
        EXPECT_NE(cache.Script().Find("fr3f2"), nullptr);
    }
}
}  // namespace
