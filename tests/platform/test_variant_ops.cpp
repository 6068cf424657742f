// Variant arithmetic and comparison as scripts compute.
#include <gtest/gtest.h>

#include "platform/date_format.h"
#include "platform/format_settings.h"
#include "platform/number_format.h"
#include "platform/variant.h"

namespace {
// The operand is fixed at 32 bits, so the cases below show when a result has to widen to int64_t.
Variant I(int32_t v) { return Variant(v); }
Variant D(double v) { return Variant(v); }
Variant S(const char* v) { return Variant(v); }

TEST(VariantOps, ArithmeticKinds) {
    EXPECT_EQ(VarAdd(I(2), I(3)), I(5));
    // The sum 2147483648 is one above the 32-bit maximum, so the result changes its type instead
    // of wrapping.
    EXPECT_EQ(VarAdd(I(2147483647), I(1)), Variant(int64_t{2147483648}));
    EXPECT_EQ(VarAdd(I(1), D(0.5)), D(1.5));
    EXPECT_EQ(VarAdd(S("ab"), S("cd")), S("abcd"));
    // A string next to a number is converted and added, while two strings, as above, are joined.
    EXPECT_EQ(VarAdd(S("2"), I(3)), I(5));
    // Null spreads to the result, but an unassigned Variant in the next case counts as zero.
    EXPECT_TRUE(VarAdd(Variant::Null(), I(1)).IsNull());
    EXPECT_EQ(VarAdd(Variant(), I(4)), I(4));
    EXPECT_EQ(VarSub(I(1), I(3)), I(-2));
    EXPECT_EQ(VarMul(I(65536), I(65536)), Variant(int64_t{4294967296}));
    EXPECT_EQ(VarDivFloat(I(7), I(2)), D(3.5));
    // Division truncates toward zero, so -3.5 becomes -3, and the remainder keeps the sign of the
    // dividend: -7 - (-3 * 2) = -1.
    EXPECT_EQ(VarIntDiv(I(-7), I(2)), I(-3));
    EXPECT_EQ(VarMod(I(-7), I(2)), I(-1));
    EXPECT_EQ(VarStrCat(S("a"), I(1)), S("a1"));
    // Without a string among the operands this adds, so the result is 2 and not "11".
    EXPECT_EQ(VarStrCat(I(1), I(1)), I(2));
    EXPECT_EQ(VarAdd(Variant::FromDate(10), I(1)).Type(), TVarType::varDate);
    // The difference of two dates is a plain number, 10 - 4 = 6, while a date plus a number stays
    // a date.
    EXPECT_EQ(VarSub(Variant::FromDate(10), Variant::FromDate(4)), D(6));
}

TEST(VariantOps, BitsAndLogic) {
    EXPECT_EQ(VarAnd(Variant(true), Variant(false)), Variant(false));
    EXPECT_EQ(VarOr(I(6), I(3)), I(7));
    EXPECT_EQ(VarXor(I(6), I(3)), I(5));
    EXPECT_EQ(VarNot(Variant(true)), Variant(false));
    EXPECT_EQ(VarNot(I(0)), I(-1));
    // Unlike addition, a shift stays in 32 bits, so the moved bit lands in the sign.
    EXPECT_EQ(VarShl(I(1), I(31)), I(INT32_MIN));
    // Zeros enter from the left: the 32 one bits of -1 shifted by 28 leave four, which is 15.
    EXPECT_EQ(VarShr(I(-1), I(28)), I(15));
    EXPECT_EQ(VarNeg(I(INT32_MIN)), Variant(int64_t{2147483648}));
}

TEST(VariantOps, FailuresRaiseThePlatformTexts) {
    // Integers widen up to 64 bits and raise beyond that. For floating-point division the message
    // depends on the dividend: 1/0 and 0/0 have different texts.
    const struct {
        std::function<void()> op;
        const char* message;
    } cases[] = {
        {[] { VarIntDiv(I(1), I(0)); }, "Division by zero"},
        {[] { VarMod(I(1), I(0)); }, "Division by zero"},
        {[] { VarDivFloat(I(1), I(0)); }, "Floating point division by zero"},
        {[] { VarDivFloat(D(0), D(0)); }, "Invalid floating point operation"},
        {[] { VarAdd(Variant(INT64_MAX), I(1)); }, "Integer overflow"},
        {[] { VarNeg(Variant(INT64_MIN)); }, "Integer overflow"},
        {[] { VarAdd(S("x"), I(1)); }, "Invalid variant type conversion"},
        {[] { VarCompare(Variant(Variant::Array{}), I(1)); }, "Invalid variant type conversion"},
    };
    for (const auto& c : cases) {
        try {
            c.op();
            // Reached only if the operation returned normally. ADD_FAILURE does not leave the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(VariantOps, Comparisons) {
    EXPECT_EQ(VarCompare(I(1), I(2)), -1);
    EXPECT_EQ(VarCompare(I(2), D(1.5)), 1);
    // The string is compared by its numeric value here, whereas two strings compare as text.
    EXPECT_EQ(VarCompare(S("5"), I(5)), 0);
    EXPECT_EQ(VarCompare(S("a"), S("b")), -1);
    EXPECT_EQ(VarCompare(Variant::Null(), I(0)), -1);
    EXPECT_TRUE(VarSameValue(Variant::Null(), Variant::Null()));
    EXPECT_FALSE(VarSameValue(Variant::Null(), I(0)));
    EXPECT_TRUE(VarSameValue(Variant(Variant::Array{I(1)}), Variant(Variant::Array{I(1)})));
}

TEST(VariantOps, CopiesKeepValueSemantics) {
    Variant a(Variant::Array{I(1), I(2)});
    Variant b = a;
    // Writing through MutableArray must change b alone, although b was copied from a.
    b.MutableArray()[0] = S("changed");
    EXPECT_EQ(a[0], I(1));
    EXPECT_EQ(b[0], S("changed"));
    Variant s = S("text");
    Variant t = std::move(s);
    // A moved-from Variant must still accept a new value.
    s = t;
    EXPECT_EQ(s, S("text"));
    s.SetInt(3);
    EXPECT_EQ(s, I(3));
    s = s;
    EXPECT_EQ(s, I(3));
}
}  // namespace
