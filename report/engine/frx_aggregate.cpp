/*
 * Computes the totals shown in memos by keeping an accumulator for each aggregate call found in
 * their expressions. CollectPage walks the page's band tree and reads the memos down to single
 * words, where AddItem records a call with the band that feeds it and the band that shows it.
 * AddValues then folds values in for a data band, FindValue finds the accumulator again by showing
 * band, function, flags and expression text, and ResetBand empties the accumulators of a showing
 * band. The scan must come before the values, and a lookup must pass the text as the scan read it.
 */
#include "report/engine/frx_aggregate.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/number_format.h"
#include "report/model/frx_band.h"
#include "report/model/frx_memo_text.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_variables.h"
#include "report/model/frx_view.h"
#include "script/runtime/items.h"

namespace {
constexpr size_t kColumns = 1001;
// A report variable whose value names itself must not scan forever.
constexpr int kMaxDepth = 32;

// The cast keeps bytes above 127 from turning negative where char is signed, which would make them
// blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The result points into s, so it is valid only as long as the text behind s.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}
AnsiString Trim(std::string_view s) { return AnsiString(TrimView(s)); }

// Any name not listed gives agCount; the scan passes only names that IsAggregateName accepted.
TfrxAggregateFunction KindOf(std::string_view Name) {
    const AnsiString n = AnsiUpperCase(TrimView(Name));
    if (n == "SUM") return agSum;
    if (n == "AVG") return agAvg;
    if (n == "MIN") return agMin;
    if (n == "MAX") return agMax;
    return agCount;
}

bool IsAggregateName(std::string_view Word) {
    for (const char* f : {"SUM", "MIN", "MAX", "AVG", "COUNT"})
        if (SameIdent(Word, f)) return true;
    return false;
}

// Characters that end a word; the skipped ones are these less the opening
// parenthesis, plus the digits.
bool EndsWord(char c) {
    if (IsBlank(c)) return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '(': case '*': case '+': case ',':
    case '-': case '.': case '/': case '=': case '[': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}
bool Skipped(char c) { return (c != '(' && EndsWord(c)) || (c >= '0' && c <= '9'); }

// The index just past the bracket matching the one at At (quoted texts do
// not count); npos when the text ends first.
size_t MatchClose(std::string_view s, size_t At, char Open, char Close) {
    // In SUM(f(x)) with At = 3 the depth goes 1, 2, 1, 0 and the result is 9, the length of the
    // text.
    int depth = 0;
    for (size_t i = At; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            const size_t q = s.find(c, i + 1);
            if (q == std::string_view::npos) return std::string_view::npos;
            i = q;
        } else if (c == Open) {
            ++depth;
        } else if (c == Close && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The arguments of a call text, split at the commas outside parentheses
// and quotes, each trimmed.
std::vector<AnsiString> SplitArguments(std::string_view Call) {
    // "SUM(Round(a,2),Band1,1)" gives "Round(a,2)", "Band1" and "1": the comma inside Round is at
    // depth 1. Empty parentheses give one empty argument, a text without a parenthesis gives none.
    std::vector<AnsiString> args;
    const size_t open = Call.find('(');
    if (open == std::string_view::npos) return args;
    std::string_view inner = Call.substr(open + 1);
    if (!inner.empty() && inner.back() == ')') inner.remove_suffix(1);
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c == '\'' || c == '"') {
            const size_t q = inner.find(c, i + 1);
            // After an unclosed quote the whole rest becomes the last argument.
            if (q == std::string_view::npos) break;
            i = q;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            args.push_back(Trim(inner.substr(start, i - start)));
            start = i + 1;
        }
    }
    args.push_back(Trim(inner.substr(start)));
    return args;
}

int ParseFlags(const AnsiString& Text) {
    if (Text.empty()) return 0;
    // One leading sign is allowed, but a sign without digits is refused. An omitted argument has
    // already returned 0.
    const size_t digits = Text[0] == '+' || Text[0] == '-' ? 1 : 0;
    const bool decimal = Text.size() > digits && std::all_of(Text.begin() + static_cast<ptrdiff_t>(digits),
                                                             Text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // StrToInt alone would also take hexadecimal texts.
    if (!decimal) throw EConvertError(Format(msg::InvalidInteger, {AnsiToUtf8(Text)}));
    return StrToInt(Text);
}

// The nearest band above Obj; Obj itself is not considered, even when it is a band.
TfrxBand* ParentBandOf(TfrxComponent* Obj) {
    for (TfrxComponent* p = Obj->Parent(); p; p = p->Parent())
        if (auto* b = dynamic_cast<TfrxBand*>(p)) return b;
    return nullptr;
}

bool ShowsTotals(const TfrxBand* Band) {
    return dynamic_cast<const TfrxReportSummary*>(Band) || dynamic_cast<const TfrxPageFooter*>(Band) ||
           dynamic_cast<const TfrxFooter*>(Band) || dynamic_cast<const TfrxGroupFooter*>(Band);
}

// Keeps the current object name of the report for the evaluation's errors.
class TCurObject {
public:
    TCurObject(TfrxReport* Report, const AnsiString& Name) : FReport(Report), FSaved(Report->CurObject) {
        Report->CurObject = Name;
    }
    // Runs on an exception from the evaluation too, so the previous name comes back either way.
    ~TCurObject() { FReport->CurObject.swap(FSaved); }
    TCurObject(const TCurObject&) = delete;
    TCurObject& operator=(const TCurObject&) = delete;

private:
    TfrxReport* FReport;
    AnsiString FSaved;
};
}  // namespace

// --- one accumulator ---

bool TfrxAggregateItem::HoldsValues() const {
    // The columns are checked as well, because values of a vertical run leave Count at 0.
    return Count > 0 || std::any_of(VCounts.begin(), VCounts.end(), [](int n) { return n > 0; });
}

void TfrxAggregateItem::Reset() {
    if (IsRunningTotal && HoldsValues()) return;
    Clear();
}

void TfrxAggregateItem::Clear() {
    Count = 0;
    Value = Variant::Null();
    VValues.clear();
    VCounts.clear();
}

// Null stands for "nothing collected yet" and is handled before the operation: VarAdd would turn
// the whole sum into Null, and VarCompare puts Null below every value, so a minimum would end up
// Null. For a count both sides stay Null and only the counters matter.
void TfrxAggregateItem::Combine(Variant& Into, const Variant& V) const {
    if (Into.IsNull()) {
        Into = V;
        return;
    }
    if (V.IsNull()) return;
    switch (FuncKind) {
    case agMin:
        if (VarCompare(V, Into) < 0) Into = V;
        break;
    case agMax:
        if (VarCompare(V, Into) > 0) Into = V;
        break;
    default:
        Into = VarAdd(Into, V);
    }
}

// Valid for VColumn from 0 to 1000. The range is checked before the arrays are made, so a bad
// column allocates nothing.
size_t TfrxAggregateItem::ColumnIndex() {
    const auto index = static_cast<size_t>(VColumn);
    if (index >= kColumns) throw EVariantError(msg::ArrayIndexOutOfBounds);
    if (VValues.empty()) {
        VValues.assign(kColumns, Variant::Null());
        VCounts.assign(kColumns, 0);
    }
    return index;
}

void TfrxAggregateItem::Collect(const Variant& V) {
    // An average counts only the rows that have a value.
    const int step = FuncKind == agAvg && V.IsNull() ? 0 : 1;
    // A value goes to exactly one place: its vertical column, the kept part, or the running Count
    // and Value.
    if (VColumn >= 1) {
        const size_t i = ColumnIndex();
        VCounts[i] += step;
        Combine(VValues[i], V);
    } else if (Keeping) {
        KeepCount += step;
        Combine(KeepValue, V);
    } else {
        // UndoLastValues needs the state before this value, since a minimum or maximum cannot be
        // worked back from the result.
        SavedCount = Count;
        SavedValue = Value;
        Count += step;
        Combine(Value, V);
    }
}

void TfrxAggregateItem::EndKeeping() {
    Keeping = false;
    // With an average at sum 30 and count 2, a kept value of 12 gives 42 and 3, so 14 is shown. If
    // nothing was kept, KeepValue is Null and Value stays as it is.
    Count += KeepCount;
    Combine(Value, KeepValue);
}

// VColumn selects what is read: 0 the plain value, 1 and up that column alone, below 0 the plain
// value and all columns together.
Variant TfrxAggregateItem::Result() const {
    Variant v = Value;
    int n = Count;
    if (VColumn < 0) {
        // Across all the columns of a vertical run.
        for (size_t i = 0; i < VValues.size(); ++i) {
            // Sums and counts are merged before any division. For an average, columns with sum 10
            // of 1 row and 50 of 4 rows give 60 / 5 = 12, not the mean of the two column averages.
            Combine(v, VValues[i]);
            n += VCounts[i];
        }
    } else if (VColumn >= 1) {
        const auto index = static_cast<size_t>(VColumn);
        if (index >= kColumns) throw EVariantError(msg::ArrayIndexOutOfBounds);
        // A column read before any value was collected has no arrays yet and counts as empty.
        v = VValues.empty() ? Variant::Null() : VValues[index];
        n = VCounts.empty() ? 0 : VCounts[index];
    }
    if (FuncKind == agCount) return Variant(n);
    // The values 10, Null and 20 leave sum 30 and count 2, so the average is 15. The test for 0
    // keeps an average without values from dividing by zero.
    if (FuncKind == agAvg) v = v.IsNull() || n == 0 ? Variant::Null() : VarDivFloat(v, Variant(n));
    return v.IsNull() ? Variant(0) : v;
}

// --- the list ---

struct TfrxAggregateList::TScan {
    TfrxCustomMemoView* Memo;
    // Feeds the accumulator unless the call names another band that is found.
    TfrxBand* DefaultBand;
    // The showing band, which ResetBand and FindValue match; null when the memo lies in no band.
    TfrxBand* ParentBand;
};

TfrxAggregateList::TfrxAggregateList(TfrxReport* Report) : FReport(Report) {}
TfrxAggregateList::~TfrxAggregateList() = default;

// Destroys the accumulators, so references obtained from Items end here.
void TfrxAggregateList::ClearAll() { FList.clear(); }

void TfrxAggregateList::CollectPage(TfrxReportPage* Page) {
    if (!Page) return;
    // Shared by both walks, so a band reachable from SubBands and VSubBands is scanned once and
    // its calls get no second accumulator.
    std::vector<TfrxBand*> seen;
    for (TfrxBand* b : Page->SubBands) CollectDataBand(b, seen);
    for (TfrxBand* b : Page->VSubBands) CollectDataBand(b, seen);
    // The page-level bands below take the first band of SubBands as their default, so without one
    // they are not scanned.
    if (Page->SubBands.empty()) return;
    TfrxBand* first = Page->SubBands.front();
    ScanChain(Page->FindBand<TfrxPageFooter>(), first);
    ScanChain(Page->FindBand<TfrxColumnFooter>(), first);
    ScanChain(Page->FindBand<TfrxReportSummary>(), first);
}

void TfrxAggregateList::CollectDataBand(TfrxBand* D, std::vector<TfrxBand*>& Seen) {
    // A tree that links back to a band already walked is not walked twice.
    if (!D || std::find(Seen.begin(), Seen.end(), D) != Seen.end()) return;
    Seen.push_back(D);
    ScanChain(D->State().Footer, D);
    if (TfrxBand* g = D->State().Group) {
        // A copy, because the group header may be put in front and the band's own list must stay
        // unchanged. A header g whose SubBands hold only h gives g, h; the footer of each is
        // scanned with D as the default band.
        std::vector<TfrxBand*> chain = g->State().SubBands;
        if (std::find(chain.begin(), chain.end(), g) == chain.end()) chain.insert(chain.begin(), g);
        for (TfrxBand* h : chain)
            if (h) ScanChain(h->State().Footer, D);
    }
    // In a vertical band the memos showing totals can sit in the band itself, see ScanMemo.
    if (D->Vertical) ScanBand(D, D);
    for (TfrxBand* detail : D->State().SubBands) CollectDataBand(detail, Seen);
}

// Follows the Child links from Band, ending at the last one or at a band already met, so a ring of
// links cannot loop. A null Band scans nothing.
void TfrxAggregateList::ScanChain(TfrxBand* Band, TfrxBand* DefaultBand) {
    std::vector<TfrxBand*> chain;
    for (TfrxBand* b = Band; b && std::find(chain.begin(), chain.end(), b) == chain.end(); b = b->Child())
        chain.push_back(b);
    for (TfrxBand* b : chain) ScanBand(b, DefaultBand);
}

void TfrxAggregateList::ScanBand(TfrxBand* Band, TfrxBand* DefaultBand) {
    for (TfrxComponent* c : Band->AllObjects())
        if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(c); memo && memo->AllowExpressions)
            ScanMemo(memo, DefaultBand);
}

void TfrxAggregateList::ScanMemo(TfrxCustomMemoView* Memo, TfrxBand* DefaultBand) {
    TScan scan{Memo, DefaultBand, ParentBandOf(Memo)};
    // An object moved into a vertical band shows the totals of the
    // horizontal band it came from.
    if (scan.ParentBand && scan.ParentBand->Vertical && Memo->OriginalBand() && !Memo->OriginalBand()->Vertical &&
        ShowsTotals(Memo->OriginalBand()))
        scan.ParentBand = Memo->OriginalBand();
    // The calls must read as the memo's evaluation will pass them: through
    // its font's code page when the memo converts.
    const int charset = Memo->GetFont().Charset();
    // 0 means no conversion, and the expression is taken as parsed. FindValue compares expression
    // texts, so a text converted differently here would find no accumulator.
    int cp = Memo->UseDefaultCharset || charset == 1 ? 0 : frxCharsetCodePage(charset);
    if (!IsSupportedCodePage(cp)) cp = 0;
    for (const TfrxTextPart& part : frxParseText(Memo->Text(), Memo->ExpressionDelimiters))
        if (part.IsExpr && part.Macro == 0) ScanExpression(cp ? WideToAnsi(part.Body, cp) : part.Expr, scan, 0);
}

void TfrxAggregateList::ScanExpression(const AnsiString& Text, const TScan& Scan, int Depth) {
    // Depth is shared with ScanWords and grows with each variable and each bracket level. A
    // variable whose value is its own name is looked up at depths 0 to 32, then the scan stops.
    if (Depth > kMaxDepth) return;
    const AnsiString t = Trim(Text);
    if (t.empty()) return;
    // A text that is a variable's name as a whole is replaced by its value before any splitting,
    // so names containing spaces or periods are found too.
    if (TfrxVariable* v = TfrxVariables(&FReport->Variables()).Find(t)) {
        ScanExpression(v->Value.IsEmptyOrNull() ? AnsiString() : v->Value.AsString(), Scan, Depth + 1);
        return;
    }
    // A text the report resolves as a data field is never evaluated as an
    // expression, so it holds no call: split at the first period and quote,
    // the field being what follows less its last character.
    if (const size_t split = t.find(".\""); split != AnsiString::npos && t.size() > split + 3 &&
                                           FReport->GetDataset(t.substr(0, split)))
        return;
    ScanWords(t, Scan, Depth);
}

// Finds the calls in a text from left to right. In "2*SUM(x)+Total" the 2 and * are skipped,
// SUM(x) becomes an accumulator, + is skipped and Total is looked up as a variable whose value is
// scanned in turn.
void TfrxAggregateList::ScanWords(std::string_view s, const TScan& Scan, int Depth) {
    if (Depth > kMaxDepth) return;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        // Digits are skipped only where a word would start; inside a word such as Total2 they
        // belong to it.
        if (Skipped(c)) {
            ++i;
        } else if (c == '\'' || c == '"') {
            const size_t q = s.find(c, i + 1);
            i = q == std::string_view::npos ? s.size() : q + 1;
        } else if (c == '(' || c == '<') {
            const size_t end = MatchClose(s, i, c, c == '(' ? ')' : '>');
            // end lies just past the closing bracket: for "(a)" at 0 it is 3, so stop is 2 and the
            // inner text is "a". An unclosed bracket takes the rest of the text.
            const size_t stop = end == std::string_view::npos ? s.size() : end - 1;
            ScanWords(s.substr(i + 1, stop - i - 1), Scan, Depth + 1);
            i = end == std::string_view::npos ? s.size() : end;
        } else {
            // A comparison or a closing bracket glued to a call (a>SUM(x))
            // ends the word before it too, or the call would go uncounted.
            auto ends = [](char ch) { return EndsWord(ch) || ch == '<' || ch == '>' || ch == ')'; };
            // Neither can start a word: j would stay at i, and the loop would never move on.
            if (c == '>' || c == ')') {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < s.size() && !ends(s[j])) ++j;
            const std::string_view word = s.substr(i, j - i);
            if (j < s.size() && s[j] == '(' && IsAggregateName(word)) {
                const size_t end = MatchClose(s, j, '(', ')');
                // An unfinished call does not compile, so it needs no accumulator.
                if (end != std::string_view::npos) {
                    AddItem(Trim(s.substr(i, end - i)), Scan);
                    // The arguments are evaluated later as part of the accumulator's expression,
                    // so they are not scanned for words.
                    i = end;
                    continue;
                }
            } else if (TfrxVariable* v = TfrxVariables(&FReport->Variables()).Find(word)) {
                ScanExpression(v->Value.IsEmptyOrNull() ? AnsiString() : v->Value.AsString(), Scan, Depth + 1);
            }
            i = j;
        }
    }
}

void TfrxAggregateList::AddItem(const AnsiString& CallText, const TScan& Scan) {
    auto item = std::make_unique<TfrxAggregateItem>();
    item->FuncKind = KindOf(std::string_view(CallText).substr(0, CallText.find('(')));
    std::vector<AnsiString> args = SplitArguments(CallText);
    // Missing arguments become empty and extra ones are dropped, so the indexes below, at most 2,
    // are always valid.
    args.resize(3);
    // COUNT takes band and flags, the others expression, band and flags. "COUNT(Band1,2)" reads
    // the band from args[0] and the flags from args[1], which makes it a running total.
    const size_t first = item->FuncKind == agCount ? 0 : 1;
    if (item->FuncKind != agCount) item->Expression = args[0];
    item->DataBand = Scan.DefaultBand;
    if (!args[first].empty())
        if (auto* b = dynamic_cast<TfrxBand*>(FReport->FindObject(args[first]))) item->DataBand = b;
    // May raise; the item is not in the list yet and is freed on the way out.
    const int flags = ParseFlags(args[first + 1]);
    item->CountInvisibleBands = (flags & 1) != 0;
    item->IsRunningTotal = (flags & 2) != 0;
    item->ParentBand = Scan.ParentBand;
    item->IsPageFooter = dynamic_cast<TfrxPageFooter*>(Scan.ParentBand) != nullptr;
    item->MemoName = Scan.Memo->Name();
    item->CallText = CallText;
    // Needed for a new item too: Value starts Empty, not Null, and Combine would take Empty for a
    // collected value. A minimum of positive numbers would then never leave it.
    item->Reset();
    FList.push_back(std::move(item));
}

void TfrxAggregateList::AddValues(TfrxBand* Band, int VColumn) {
    if (!Band) return;
    for (auto& p : FList) {
        TfrxAggregateItem& item = *p;
        if (item.DataBand != Band) continue;
        item.VColumn = VColumn;
        // A hidden band feeds only the calls whose flags have bit 0 set.
        if (!Band->Visible() && !item.CountInvisibleBands) continue;
        Variant v = Variant::Null();
        if (item.FuncKind != agCount) {
            TCurObject cur(FReport, item.MemoName);
            v = FReport->Calc(item.Expression);
        }
        // True is folded in as 1, so two rows where a condition holds give a SUM of 2.
        if (v.Type() == TVarType::varBoolean && v.AsBoolean()) v = Variant(1);
        item.Collect(v);
    }
}

// Matches the band that shows the total, not the one that feeds it.
void TfrxAggregateList::ResetBand(TfrxBand* Band) {
    if (!Band) return;
    for (auto& p : FList)
        if (p->ParentBand == Band) p->Reset();
}

// Goes back one value only: a second call without new values in between restores the same state.
void TfrxAggregateList::UndoLastValues(TfrxBand* Band) {
    for (auto& p : FList)
        if (p->DataBand == Band) {
            p->Count = p->SavedCount;
            p->Value = p->SavedValue;
        }
}

// Page footer values collected from here on go to the kept part, which Clear does not touch. A
// ResetBand before EndKeeping therefore empties the finished page's total, and the kept values
// count toward the next. Items already keeping are passed over, so a second call loses nothing.
void TfrxAggregateList::StartKeeping() {
    for (auto& p : FList)
        if (p->IsPageFooter && !p->Keeping) {
            p->Keeping = true;
            p->KeepCount = 0;
            p->KeepValue = Variant::Null();
        }
}

void TfrxAggregateList::EndKeeping() {
    for (auto& p : FList)
        if (p->IsPageFooter && p->Keeping) p->EndKeeping();
}

// Unlike ClearAll this keeps the accumulators, so values can be collected again without a new
// scan.
void TfrxAggregateList::ClearValues() {
    for (auto& p : FList) p->Clear();
}

// The first match in scan order wins, and without Band the feeding band is not compared. For COUNT
// the Expression must be empty, as it is in the item.
Variant TfrxAggregateList::FindValue(TfrxBand* CurBand, int VColumn, const AnsiString& Name,
                                     const AnsiString& Expression, TfrxBand* Band, int Flags) {
    const TfrxAggregateFunction kind = KindOf(Name);
    const std::string_view expr = TrimView(Expression);
    const bool invisible = (Flags & 1) != 0, running = (Flags & 2) != 0;
    for (auto& p : FList) {
        TfrxAggregateItem& item = *p;
        if (item.ParentBand != CurBand || item.FuncKind != kind || (Band && item.DataBand != Band) ||
            item.CountInvisibleBands != invisible || item.IsRunningTotal != running)
            continue;
        if (!SameText(item.Expression, expr)) continue;
        // Result reads the column from the item, so it has to be set first.
        item.VColumn = VColumn;
        return item.Result();
    }
    // Result never gives Null, so Null tells the caller that no accumulator matched, not that a
    // total is empty.
    return Variant::Null();
}
