/*
 * Turns script source into an XML tree by interpreting a grammar that is itself an XML text.
 * LoadLanguage fetches the grammar through CompiledGrammar, where TCompiler flattens it into
 * index-linked nodes with guards, and applies its settings to FParser. BuildIL then runs TMatch
 * from the rule named program: Match recurses over the nodes, moves the parser's position and
 * appends to a flat entry list, which Materialize turns into FDocument once the whole text has
 * been accepted. A uses node starts a nested TfsILParser for each unit, sharing one TfsILShared so
 * that depth, steps and the list of used units span all texts of a build. SetText has to precede
 * the creation of TMatch, and Materialize may run only once per TMatch, because it moves the unit
 * trees out.
 */
#include "script/parser/il_parser.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "platform/exception.h"
#include "script/parser/language_registry.h"
#include "script/runtime/script.h"

// The grammar document, resolved once per language text into a flat table:
// one TNode per grammar element, children contiguous in Kids, rule
// references turned into node indexes, texts lowered, error texts looked up.
namespace {
// kRule is given only to the direct children of the grammar root. Below them, a name that is not
// in the table in Build becomes kRef, so a child named like a kind is that kind even if a rule has
// the same name.
enum TKind : uint8_t {
    kRule, kChar, kKeyword, kIdent, kNumber, kString, kFrString, kEol,
    kSequence, kSwitch, kOptionalSwitch, kLoop, kOptionalLoop, kOptional, kRef
};

struct TNode {
    TKind Kind = kRule;
    bool Top = false;
    bool NoSkip = false;    // char skip="0"
    bool LoopSkip = false;  // loop skip="1"
    bool Term = false;
    bool IsExpr = false;    // node="expr": a second position
    bool IsUses = false;    // node="uses": used units
    int32_t Text = -1;      // lowered `text`, index into Strings
    // Strings indexes, with -1 when the attribute is absent. An attribute that is present but
    // empty still gets an index, and the matcher tells the two apart.
    int32_t Add = -1, AddText = -1, Node = -1;
    int32_t Err = -1;       // error message, index into Strings
    // The children are Kids[First] to Kids[First + Count - 1], each a Nodes index.
    int32_t First = 0, Count = 0;
    int32_t Rule = -1;      // reference target; -1: no such rule
    int32_t Guard = -1;     // index into Guards; -1: none
    bool GuardNotes = false;  // a failure by the guard records this element's error
};

// A necessary condition for an element to match: its first non-blank
// character is one of Chars, or starts a word. An element that fails the
// test would fail anyway, with no output and no error but its own, so the
// matcher skips descending into it.
struct TGuard {
    std::bitset<256> Chars;
    bool WordStart = false;
};

const char* const kInvalidLanguage = "Invalid language definition";
// Limits that keep hostile sources finite; both end the match with an error.
const char* const kTooDeep = "Nesting too deep";
const char* const kTooComplex = "Source too complex";
const char* const kOpenComment = "Unterminated comment";
const char* const kOpenString = "Unterminated string";
// Text after the end of the program that the grammar does not read.
const char* const kUnreadText = "Statement expected";
}  // namespace

// Built in place and then shared as const between parsers. Types points either into Document or at
// EmptyTypes, so a copied or moved object would still point into the old one.
struct TfsGrammar {
    AnsiString Source;  // the grammar text this was made from
    TfsXMLDocument Document;
    std::vector<TNode> Nodes;
    std::vector<int32_t> Kids;
    std::vector<AnsiString> Strings;
    std::vector<std::pair<AnsiString, AnsiString>> Settings;  // lowered name, text
    std::vector<TGuard> Guards;
    std::vector<AnsiString> Keywords;
    const TfsXMLItem* Types = nullptr;
    TfsXMLItem EmptyTypes{"types"};
    int32_t Program = -1;
    bool DeclareVars = true;

    // Returns an index and not a reference, since Strings keeps growing during compilation and may
    // move its elements. Equal texts are stored again, not merged.
    int32_t Str(AnsiString s) {
        Strings.push_back(std::move(s));
        return static_cast<int32_t>(Strings.size() - 1);
    }
};

// Shared by the parser of the main text and those of the units it uses.
struct TfsILShared {
    std::vector<AnsiString> UsedUnits;
    int Depth = 0;
    int64_t Steps = 0;
    // Grows with every text that is started, the used units included, while Steps counts on across
    // all of them.
    int64_t StepLimit = 0;
};

namespace {
// Thrown to leave the recursion at once. A unit's BuildIL passes it on, so it unwinds through all
// nested parsers up to the main text, carrying the name of the unit it arose in.
struct TAbort {
    AnsiString Message, Position, Unit;
};

// Folds with the parser's own table, the one TextMatches applies to source tokens, so both sides
// of a comparison agree on what lower case is.
AnsiString Lowered(std::string_view s, const unsigned char* lower) {
    AnsiString r(s);
    for (char& c : r) c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
    return r;
}

struct TCompiler {
    TCompiler(TfsGrammar& g, const unsigned char* lower) : G(g), Lower(lower) {}
    TfsGrammar& G;
    const unsigned char* Lower;
    const TfsXMLItem* Errors = nullptr;
    std::vector<std::pair<AnsiString, int32_t>> Rules;  // lowered name, node
    std::vector<std::pair<int32_t, AnsiString>> Refs;   // node, lowered name

    int32_t Attr(const TfsXMLItem& it, const char* name, bool lower = false) {
        if (!it.HasProp(name)) return -1;
        AnsiString v = it.Prop(name);
        return G.Str(lower ? Lowered(v, Lower) : v);
    }

    // Adds the node for one grammar element and those of its descendants, and returns its index.
    // The slot is taken first and filled last: the recursion may reallocate G.Nodes, so the node
    // is prepared in the local n.
    int32_t Build(const TfsXMLItem& it, bool top) {
        int32_t self = static_cast<int32_t>(G.Nodes.size());
        G.Nodes.emplace_back();
        TNode n;
        n.Top = top;
        AnsiString name = Lowered(it.Name(), Lower);
        static const std::pair<const char*, TKind> kinds[] = {
            {"char", kChar}, {"keyword", kKeyword}, {"ident", kIdent}, {"number", kNumber},
            {"string", kString}, {"frstring", kFrString}, {"eol", kEol}, {"sequence", kSequence},
            {"switch", kSwitch}, {"optionalswitch", kOptionalSwitch}, {"loop", kLoop},
            {"optionalloop", kOptionalLoop}, {"optional", kOptional}};
        n.Kind = top ? kRule : kRef;
        if (!top)
            for (const auto& k : kinds)
                if (name == k.first) n.Kind = k.second;
        if (n.Kind == kRef) Refs.push_back({self, name});
        n.Text = Attr(it, "text", true);
        n.Add = Attr(it, "add");
        n.AddText = Attr(it, "addtext");
        n.Node = Attr(it, "node");
        if (n.Node >= 0) {
            n.IsExpr = SameText(G.Strings[static_cast<size_t>(n.Node)], "expr");
            n.IsUses = SameText(G.Strings[static_cast<size_t>(n.Node)], "uses");
        }
        AnsiString skip = it.Prop("skip");
        n.NoSkip = n.Kind == kChar && skip == "0";
        n.LoopSkip = skip == "1";
        n.Term = it.Prop("term") == "1";
        if (it.HasProp("err")) {
            AnsiString e = it.Prop("err");
            // An err value is first taken as the name of an entry in the errors section, whose
            // text is used. A value that is not found there serves as the message itself.
            int i = Errors ? Errors->Find(e) : -1;
            n.Err = G.Str(i >= 0 ? Errors->Items(i)->Prop("text") : e);
        }
        std::vector<int32_t> kids;
        kids.reserve(static_cast<size_t>(it.Count()));
        for (int i = 0; i < it.Count(); ++i) kids.push_back(Build(*it.Items(i), false));
        // Each child has appended its own children by now, so this block stays contiguous. For a
        // sequence (node 0) of A (1, holding B as 2) and C (3), A writes Kids [2] and the sequence
        // then appends 1 and 3, giving First = 1 and Count = 2.
        n.First = static_cast<int32_t>(G.Kids.size());
        n.Count = static_cast<int32_t>(kids.size());
        G.Kids.insert(G.Kids.end(), kids.begin(), kids.end());
        G.Nodes[static_cast<size_t>(self)] = n;
        return self;
    }

    // Works in passes that depend on each other: sections first, because Build needs Errors; then
    // the rules; then the references, since a rule may name one that comes later; and the guards
    // last, as they follow resolved references and need the hex and quote characters.
    void Run(const AnsiString& text) {
        G.Source = text;
        G.Document.LoadFromString(text);
        const TfsXMLItem* root = G.Document.Root();
        for (int i = 0; i < root->Count(); ++i) {
            const TfsXMLItem* it = root->Items(i);
            if (SameText(it->Name(), "parser")) {
                for (int k = 0; k < it->Count(); ++k) {
                    const TfsXMLItem* s = it->Items(k);
                    AnsiString sn = Lowered(s->Name(), Lower);
                    if (sn == "keywords") {
                        for (int w = 0; w < s->Count(); ++w) G.Keywords.push_back(s->Items(w)->Name());
                    } else if (sn == "errors") {
                        Errors = s;
                    } else if (sn == "declarevars") {
                        G.DeclareVars = s->Prop("text") != "0";
                    } else {
                        G.Settings.push_back({sn, s->Prop("text")});
                    }
                }
            } else if (SameText(it->Name(), "types")) {
                if (!G.Types) G.Types = it;
            }
        }
        if (!G.Types) G.Types = &G.EmptyTypes;
        for (int i = 0; i < root->Count(); ++i) {
            const TfsXMLItem* it = root->Items(i);
            if (SameText(it->Name(), "parser") || SameText(it->Name(), "types")) continue;
            AnsiString rn = Lowered(it->Name(), Lower);
            int32_t node = Build(*it, true);
            // The first rule of a name wins. A later duplicate still gets nodes, but no reference
            // leads to it.
            if (std::none_of(Rules.begin(), Rules.end(), [&](const auto& r) { return r.first == rn; }))
                Rules.push_back({rn, node});
        }
        auto find = [&](const AnsiString& n) -> int32_t {
            for (const auto& r : Rules)
                if (r.first == n) return r.second;
            return -1;
        };
        for (const auto& [node, name] : Refs) G.Nodes[static_cast<size_t>(node)].Rule = find(name);
        G.Program = find("program");
        // The guards for numbers and strings must admit the same first characters as the scanners
        // that LoadLanguage sets up from these settings. Only the first character counts, and an
        // empty value removes it from the guard.
        for (const auto& [key, value] : G.Settings) {
            if (key == "hexsequence") HexStart = value.empty() ? 0 : static_cast<unsigned char>(value[0]);
            if (key == "stringquotes") Quote = value.empty() ? 0 : static_cast<unsigned char>(value[0]);
        }
        State.assign(G.Nodes.size(), 0);
        for (size_t i = 0; i < G.Nodes.size(); ++i) GuardOf(static_cast<int32_t>(i));
    }

    unsigned char HexStart = '$', Quote = '\'';
    std::vector<uint8_t> State;  // 0 not done, 1 in progress, 2 done

    int32_t AddGuard(const TGuard& g) {
        G.Guards.push_back(g);
        return static_cast<int32_t>(G.Guards.size() - 1);
    }

    // Computes the guard of a node on demand and remembers it in State. Holding the reference n
    // across the recursion is fine because Nodes no longer grows here; only Guards does. A result
    // of -1 means that the element has to be tried in full, which costs time but never changes the
    // outcome.
    int32_t GuardOf(int32_t i) {
        TNode& n = G.Nodes[static_cast<size_t>(i)];
        if (State[static_cast<size_t>(i)] == 2) return n.Guard;
        if (State[static_cast<size_t>(i)] == 1) return -1;  // left recursion: no guard
        State[static_cast<size_t>(i)] = 1;
        int32_t g = -1;
        bool notes = false;
        TGuard t;
        auto kid = [&](int32_t k) { return G.Kids[static_cast<size_t>(n.First + k)]; };
        // The guard of a child whose failure leaves no trace of its own.
        auto quiet = [&](int32_t c) {
            int32_t cg = GuardOf(c);
            const TNode& cn = G.Nodes[static_cast<size_t>(c)];
            return (cn.Err >= 0 && cn.GuardNotes) ? -1 : cg;
        };
        switch (n.Kind) {
            case kChar:
                // A guard looks at the first character after blanks, while a char with skip="0"
                // has to match right at the position, so it gets no guard.
                if (!n.NoSkip) {
                    if (n.Text >= 0) {
                        const AnsiString& tx = G.Strings[static_cast<size_t>(n.Text)];
                        // A text that is not exactly one character long leaves the set empty, so
                        // the guard rejects everything. That agrees with TextMatches, which
                        // compares it with a one-character token.
                        if (tx.size() == 1) t.Chars.set(static_cast<unsigned char>(tx[0]));
                    } else {
                        for (int c = 33; c < 127; ++c)
                            if (!std::isalnum(c) && c != ' ') t.Chars.set(static_cast<size_t>(c));
                    }
                    g = AddGuard(t);
                    notes = true;
                }
                break;
            case kKeyword:
            case kIdent:
                if (n.Text >= 0 && !G.Strings[static_cast<size_t>(n.Text)].empty()) {
                    unsigned char first = static_cast<unsigned char>(G.Strings[static_cast<size_t>(n.Text)][0]);
                    // Admits each character that folds to the first letter: for begin, both b and
                    // B. In a case-sensitive language this lets too much through, which is
                    // harmless, as the full match still decides.
                    for (int c = 1; c < 256; ++c)
                        if (Lower[c] == first) t.Chars.set(static_cast<size_t>(c));
                } else {
                    t.WordStart = true;
                }
                g = AddGuard(t);
                notes = true;
                break;
            case kNumber:
                for (int c = '0'; c <= '9'; ++c) t.Chars.set(static_cast<size_t>(c));
                if (HexStart) t.Chars.set(HexStart);
                g = AddGuard(t);
                notes = true;
                break;
            case kString:
                if (Quote) t.Chars.set(Quote);
                t.Chars.set('#');
                g = AddGuard(t);
                notes = true;
                break;
            case kEol:
                t.Chars.set(10);
                t.Chars.set(13);
                g = AddGuard(t);
                notes = true;
                break;
            case kRef:
                // A rule with its own err yields no guard, so the reference is followed. Otherwise
                // the reference takes over the rule's guard, and notes is set because a failed
                // reference records its own error in Match too.
                if (n.Rule >= 0 && G.Nodes[static_cast<size_t>(n.Rule)].Err < 0) g = GuardOf(n.Rule);
                notes = true;
                break;
            case kRule:
            case kSequence: {
                // Match writes the node of a non-top element, and the leaf of its add, before it
                // tries the children, so a failure there leaves output behind and skipping would
                // change the result. A top rule with a node is different: CloseNode cuts its leaf
                // away again on failure.
                bool clean = (n.Top || n.Node < 0) && (n.Add < 0 || (n.Top && n.Node >= 0));
                // If the first child cannot match, neither can the whole. notes stays false
                // because a sequence or rule records no error when one of its children fails.
                if (clean && n.Count > 0) g = quiet(kid(0));
                break;
            }
            case kLoop:
                // Holds for kLoop only, whose first pass has to succeed. kOptionalLoop also
                // accepts no pass at all, so it falls to the default and gets no guard.
                if (n.Count > 0) g = quiet(kid(0));
                break;
            case kSwitch: {
                // The union is valid only if each alternative has a guard; a single one without
                // could begin with anything. For a keyword if and a number, with the default hex
                // sign, the set is i, I, 0 to 9 and $.
                bool all = n.Count > 0;
                for (int32_t k = 0; k < n.Count && all; ++k) {
                    int32_t cg = quiet(kid(k));
                    if (cg < 0) {
                        all = false;
                        break;
                    }
                    t.Chars |= G.Guards[static_cast<size_t>(cg)].Chars;
                    t.WordStart = t.WordStart || G.Guards[static_cast<size_t>(cg)].WordStart;
                }
                if (all) g = AddGuard(t);
                notes = true;
                break;
            }
            default:
                break;
        }
        n.Guard = g;
        n.GuardNotes = notes;
        State[static_cast<size_t>(i)] = 2;
        return g;
    }
};

// Compiles each language once per process and hands out the shared result. If the registered text
// differs from the cached one, the entry is replaced, while parsers that hold the old grammar keep
// it alive through their pointer. The lock is held during compilation, and an exception from Run
// leaves the cache as it was.
std::shared_ptr<const TfsGrammar> CompiledGrammar(const AnsiString& language, const unsigned char* lower) {
    AnsiString text = LanguageGrammar(language);
    static std::mutex lock;
    static std::vector<std::pair<AnsiString, std::shared_ptr<const TfsGrammar>>> cache;
    std::lock_guard<std::mutex> guard(lock);
    for (auto& [name, g] : cache)
        if (SameText(name, language)) {
            if (g->Source != text) {
                auto fresh = std::make_shared<TfsGrammar>();
                TCompiler(*fresh, lower).Run(text);
                g = fresh;
            }
            return g;
        }
    auto g = std::make_shared<TfsGrammar>();
    TCompiler(*g, lower).Run(text);
    cache.push_back({language, g});
    return g;
}

AnsiString Trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return AnsiString(s.substr(b, e - b));
}
}  // namespace

// One BuildIL: the recursive matcher and its output.
//
// The output is a flat list of entries (leaves, closing tags, used units)
// that is only appended to or cut back; a wrapper that closes successfully
// records where its opening tag belongs (a mark) instead of being inserted,
// so a failed alternative costs a cut and a success costs nothing extra.
//
// Bounds on hostile sources, each ending the match with an error:
// - recursion: at most kMaxDepth elements deep, shared by a text and the
//   units it uses (about 1 MB of stack, 3 MB with address sanitizer);
// - time: at most kStepsPerChar element matches per source character plus
//   kStepsBase (real programs take 3 to 8 per character). Every token scan
//   that can run long (blanks and comments, strings, bracketed references)
//   is cached for the position it starts at, so the work stays within a
//   constant of the step count;
// - memory: the output list and its text stay within a constant of the
//   source length.
struct TfsILParser::TMatch {
    static constexpr int64_t kStepsPerChar = 64;
    static constexpr int64_t kStepsBase = 100000;
    static constexpr size_t kEntriesPerChar = 8, kTextPerChar = 32;

    // eUses and eTree come from included units. eClose ends the innermost open element, whether a
    // mark or an eUses entry opened it.
    enum : int32_t { eLeaf, eClose, eUses, eTree };
    struct TEntry {
        int32_t Kind;
        int32_t Name;  // grammar string; the tree index for eTree
        // An offset and a length instead of a view, since Arena may be reallocated whenever it
        // grows.
        int32_t Text, Len;  // in Arena
        int32_t Pos;
    };
    struct TMark {
        int32_t At;  // entry index the opening tag goes before
        int32_t Name;
        int32_t Pos, Pos1;  // Pos1 < 0: no second position
    };

    TfsILParser& Owner;
    const TfsGrammar& G;
    TfsParser& P;
    TfsILShared& Shared;
    std::vector<TEntry> Entries;
    std::vector<TMark> Marks;
    std::string Arena;
    // Cut does not shrink this list: a tree whose entry was cut away stays here unused, so the
    // indexes in the remaining eTree entries stay right.
    std::vector<std::unique_ptr<TfsXMLItem>> Trees;
    bool Pending = false, PendingTerm = false;
    AnsiString ErrMessage, ErrPosition;
    int ErrPos = 0;  // 1-based; 0 for an error in a used unit
    // The last error a loop forgot: the likely cause of text left unread.
    AnsiString ForgottenMessage, ForgottenPosition;
    AnsiString Token;  // scratch for numbers and strings

    size_t EntryLimit, TextLimit;

    // The limits come from P.Size(), so the parser must already hold the text. For 1000 characters
    // they are 8 * 1000 + 100000 = 108000 entries and marks, and 32 * 1000 + 1048576 = 1080576
    // bytes of text.
    TMatch(TfsILParser& owner)
        : Owner(owner), G(*owner.FGrammar), P(owner.FParser), Shared(*owner.FShared),
          EntryLimit(kEntriesPerChar * static_cast<size_t>(P.Size()) + 100000),
          TextLimit(kTextPerChar * static_cast<size_t>(P.Size()) + (1u << 20)) {}

    const TNode& N(int32_t i) const { return G.Nodes[static_cast<size_t>(i)]; }
    int32_t Kid(const TNode& n, int32_t k) const { return G.Kids[static_cast<size_t>(n.First + k)]; }

    int FirstNonBlank(int pos) const { return P.BlanksEndAt(pos); }

    [[noreturn]] void Abort(const char* message, int pos) {
        throw TAbort{message, P.LineColumnAt(FirstNonBlank(pos)), Owner.FUnitName};
    }

    // The first error stays until a loop forgets it. As inner elements fail before outer ones,
    // that is the most deeply nested message. A pending error makes BuildIL fail even if another
    // alternative matches afterwards, so err in a grammar marks a point of no return. The position
    // is moved past blanks to point at the offending token.
    void NoteError(const TNode& n, int pos) {
        if (n.Err < 0 || Pending) return;
        Pending = true;
        ErrMessage = G.Strings[static_cast<size_t>(n.Err)];
        ErrPos = FirstNonBlank(pos);
        ErrPosition = P.LineColumnAt(ErrPos);
        PendingTerm = n.Term;
    }

    void ForgetError() {
        ForgottenMessage = ErrMessage;
        ForgottenPosition = ErrPosition;
        Pending = PendingTerm = false;
        ErrMessage.clear();
        ErrPosition.clear();
        ErrPos = 0;
    }

    void CheckRoom(size_t text) {
        if (Entries.size() + Marks.size() > EntryLimit || Arena.size() + text > TextLimit) Abort(kTooComplex, P.Position());
    }

    // The recorded position is the one the parser has reached when the leaf is written, so for a
    // scanned token it is the position just behind it.
    void Leaf(int32_t name, std::string_view text) {
        CheckRoom(text.size());
        Entries.push_back({eLeaf, name, static_cast<int32_t>(Arena.size()), static_cast<int32_t>(text.size()), P.Position()});
        Arena.append(text);
    }

    // Undoes the output back to l entries and a bytes of text. Popping from the back suffices for
    // Marks: a wrapper closed before the element began has its closing entry below l, so its At is
    // below l too, and all later marks lie at the end.
    void Cut(size_t l, size_t a) {
        Entries.resize(l);
        while (!Marks.empty() && Marks.back().At >= static_cast<int32_t>(l)) Marks.pop_back();
        Arena.resize(a);
    }

    // The grammar text was lowered at compile time, so only the token needs folding. With
    // CaseSensitive, the token must equal that lowered form exactly.
    bool TextMatches(const TNode& n, std::string_view token) const {
        if (n.Text < 0) return true;
        const AnsiString& want = G.Strings[static_cast<size_t>(n.Text)];
        if (token.size() != want.size()) return false;
        if (P.CaseSensitive) return token == want;
        const unsigned char* low = P.LowerTable();
        for (size_t i = 0; i < token.size(); ++i)
            if (low[static_cast<unsigned char>(token[i])] != static_cast<unsigned char>(want[i])) return false;
        return true;
    }

    // Called after the children for a top rule, which then encloses their output, but before them
    // for any other element, which therefore becomes an empty tag with the children's output
    // following as siblings.
    void CloseNode(const TNode& n, bool success, size_t& l, size_t a, int pos) {
        if (n.Node < 0) return;
        if (n.IsUses) {
            std::vector<AnsiString> units;
            // The leaves gathered since l are the unit names. They are read out before the Cut,
            // which removes them from the output in favour of the units' trees.
            for (size_t i = l; i < Entries.size(); ++i) {
                const TEntry& e = Entries[i];
                if (e.Kind != eLeaf) continue;
                AnsiString name = fsUnescapeAttr(fsEscapeAttr(std::string_view(Arena).substr(static_cast<size_t>(e.Text), static_cast<size_t>(e.Len))));
                // The length test keeps a lone quote character from counting as both the opening
                // and the closing one.
                if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
                units.push_back(name);
            }
            Cut(l, a);
            // Units go in from last to first: for the names A, B the tree of B comes before that
            // of A.
            for (auto it = units.rbegin(); it != units.rend(); ++it) IncludeUnit(*it, l);
            return;
        }
        if (success) {
            CheckRoom(0);
            // The mark comes before its closing entry, so At is always the index of an existing
            // entry, at the latest that eClose itself when the element is empty.
            Marks.push_back({static_cast<int32_t>(l), n.Node, FirstNonBlank(pos), n.IsExpr ? P.Position() : -1});
            Entries.push_back({eClose, n.Node, 0, 0, 0});
        } else {
            Cut(l, a);
        }
    }

    // Parses one unit with a nested parser and appends its tree between an eUses and an eClose
    // entry. A unit whose text has no lines adds nothing and is no error.
    void IncludeUnit(const AnsiString& name, size_t& l) {
        for (const AnsiString& u : Shared.UsedUnits)
            if (SameText(u, name)) return;
        // Recorded before the unit is parsed: if A uses B and B uses A, the second request for A
        // finds the name and returns, so the inclusion ends. This also means that a unit appears
        // once per build, below its first user.
        Shared.UsedUnits.push_back(name);
        TfsScript* script = Owner.FScript;
        AnsiString text;
        if (script->OnGetUnit) {
            script->OnGetUnit(script, name, text);
        } else {
            std::vector<AnsiString> folders = script->IncludePaths;
            if (folders.empty()) folders.push_back("");
            std::string file;
            // Stops at the first folder that has the file. If none does, file keeps the last path
            // tried, and that is the one read below.
            for (const AnsiString& f : folders) {
                file = f;
                if (!file.empty() && file.back() != '/') file += '/';
                file += name;
                std::error_code ec;
                if (std::filesystem::is_regular_file(file, ec)) break;
            }
            text = ReadFileBytes(file);
        }
        TfsLines lines(text);
        if (lines.Count() == 0) return;
        TfsILParser unit(script, Owner.FShared, name);
        // A unit starts in the language of the text that uses it; a language line of its own can
        // still change that in BuildIL.
        unit.LoadLanguage(Owner.FLanguageName);
        if (unit.BuildIL(lines.Text())) {
            AnsiString attr = "unit=\"" + fsEscapeAttr(name) + "\"";
            Entries.push_back({eUses, 0, static_cast<int32_t>(Arena.size()), static_cast<int32_t>(attr.size()), 0});
            Arena += attr;
            auto tree = std::make_unique<TfsXMLItem>();
            tree->Assign(*unit.FDocument.Root());
            Trees.push_back(std::move(tree));
            Entries.push_back({eTree, static_cast<int32_t>(Trees.size() - 1), 0, 0, 0});
            Entries.push_back({eClose, -1, 0, 0, 0});
            l = Entries.size();
        } else {
            // The nested BuildIL has left its message in the script, and it is copied here because
            // the outer BuildIL writes those fields again at its end. ErrPos is 0 since the
            // position belongs to another text and cannot be compared with places in this one.
            Pending = true;
            PendingTerm = false;
            ErrMessage = script->ErrorMessage;
            ErrPosition = script->ErrorPosition;
            ErrPos = 0;
            // With nested units the innermost one gets here first, so its name is kept.
            if (script->ErrorUnitName.empty()) script->ErrorUnitName = name;
        }
    }

    // Counts one level for the lifetime of a Match call, so that each of its many returns, and an
    // exception as well, gives the level back.
    struct TDepth {
        int& D;
        explicit TDepth(int& d) : D(d) { ++D; }
        ~TDepth() { --D; }
    };

    // Tries one element at the current position. On success the parser stands behind what was
    // read; on failure it is back at pos. Output is not undone in the same way: it is CloseNode
    // that cuts it, when a top rule with a node fails.
    bool Match(int32_t e) {
        const TNode& n = N(e);
        const int pos = P.Position();
        if (n.Guard >= 0) {
            const TGuard& g = G.Guards[static_cast<size_t>(n.Guard)];
            unsigned char c = P.PeekNonBlank();
            // Digits are excluded because they may be identifier characters but cannot start a
            // word. An element rejected here costs neither a step nor a level of depth.
            if (!g.Chars[c] && !(g.WordStart && P.IdentChars[c] && !(c >= '0' && c <= '9'))) {
                if (n.GuardNotes) NoteError(n, pos);
                return false;
            }
        }
        TDepth depth(Shared.Depth);
        if (Shared.Depth > kMaxDepth) Abort(kTooDeep, pos);
        if (++Shared.Steps > Shared.StepLimit) Abort(kTooComplex, pos);
        size_t l = Entries.size();
        const size_t a = Arena.size();
        bool completed = true;
        std::string_view token;
        switch (n.Kind) {
            case kRule:
            case kSequence:
                break;
            case kChar: {
                if (!n.NoSkip) P.SkipBlanksCached();
                char c;
                completed = P.ScanSymbol(c);
                if (completed) {
                    // Position is 1-based and already behind the symbol, hence the 2: a symbol at
                    // position 5 has index 4, and after the scan the position is 6.
                    token = std::string_view(P.Text().data() + P.Position() - 2, 1);
                    completed = TextMatches(n, token);
                }
                break;
            }
            case kKeyword:
                P.SkipBlanksCached();
                completed = P.ScanWord(token) && TextMatches(n, token);
                break;
            case kIdent:
                P.SkipBlanksCached();
                completed = P.ScanIdentifier(token) && TextMatches(n, token);
                break;
            case kNumber:
                P.SkipBlanksCached();
                completed = P.ScanNumber(Token) && TextMatches(n, Token);
                token = Token;
                break;
            case kString:
                P.SkipBlanksCached();
                completed = P.ScanQuoted(Token) && TextMatches(n, Token);
                token = Token;
                break;
            // Writes a fixed shape: a dsgn element holding a node leaf with the text Get and an
            // expr element, which in turn holds a string leaf with the reference in quotes. The
            // negative names index the fixed table in Name, so the grammar needs no strings for
            // them.
            case kFrString: {
                std::string_view ref;
                P.ScanBracketed(ref);
                int at = P.Position();
                size_t open = Entries.size();
                Marks.push_back({static_cast<int32_t>(open), -2, at, -1});
                Leaf(-3, "Get");
                Marks.push_back({static_cast<int32_t>(open + 1), -4, at, at});
                Token.assign(1, '\'');
                Token.append(ref);
                Token += '\'';
                Leaf(-5, Token);
                Entries.push_back({eClose, -4, 0, 0, 0});
                Entries.push_back({eClose, -2, 0, 0, 0});
                break;
            }
            case kEol:
                P.SkipBlanksCached();
                completed = P.ScanLineEnd();
                break;
            case kSwitch:
            case kOptionalSwitch:
                // Ordered choice: the first alternative that matches is taken and later ones are
                // not tried, so their order in the grammar matters. The return also bypasses the
                // add and node handling further down.
                for (int32_t k = 0; k < n.Count; ++k)
                    if (Match(Kid(n, k))) return true;
                P.SetPosition(pos);
                if (n.Kind == kOptionalSwitch) return true;
                NoteError(n, pos);
                return false;
            case kLoop:
            case kOptionalLoop:
                return MatchLoop(n, pos);
            case kOptional:
                // The children are read in turn. If one fails, the position goes back to the start
                // and the element still counts as matched. An error the child recorded stays
                // pending.
                for (int32_t k = 0; k < n.Count; ++k)
                    if (!Match(Kid(n, k))) {
                        P.SetPosition(pos);
                        break;
                    }
                return true;
            case kRef:
                // A reference without a rule is reported only when the matcher reaches it, so a
                // grammar with such a gap still works for texts that stay clear of it. This is not
                // a TAbort and leaves BuildIL as an exception.
                if (n.Rule < 0) throw Exception(kInvalidLanguage);
                completed = Match(n.Rule);
                break;
        }
        if (!completed) {
            NoteError(n, pos);
            P.SetPosition(pos);
            return false;
        }
        if (!n.Top) CloseNode(n, true, l, a, pos);
        // Has to happen before the children are matched: for numbers and strings, token is a view
        // of the scratch member Token, which a child may overwrite.
        if (n.Add >= 0) {
            if (n.AddText >= 0) Leaf(n.Add, G.Strings[static_cast<size_t>(n.AddText)]);
            else Leaf(n.Add, token);
        }
        bool result = true;
        for (int32_t k = 0; k < n.Count && result; ++k) result = Match(Kid(n, k));
        if (!result) P.SetPosition(pos);
        if (n.Top) CloseNode(n, result, l, a, pos);
        return result;
    }

    // Repeats the children, with n.Text as an optional delimiter between passes. For the list a, b
    // with a comma as delimiter, pass 1 reads a and the comma, and pass 2 reads b, finds no comma
    // and stops with passes = 2.
    bool MatchLoop(const TNode& n, int pos) {
        int passes = 0, r = pos;
        bool ok = true;
        const bool delimited = n.Text >= 0;
        for (;;) {
            int q = P.Position();
            ++passes;
            ok = true;
            for (int32_t k = 0; k < n.Count && ok; ++k) ok = Match(Kid(n, k));
            r = P.Position();
            bool stop = !ok;
            if (ok && delimited) {
                P.SkipBlanksCached();
                char c;
                if (!P.ScanSymbol(c) || !TextMatches(n, std::string_view(&c, 1))) {
                    // What came next was not the delimiter, so the parser returns to the end of
                    // the last child, leaving the symbol to whatever follows the loop.
                    P.SetPosition(r);
                    stop = true;
                }
            }
            // A pass that matches without moving forward would repeat forever, so it ends the
            // loop.
            if (stop || P.Position() == q) break;
        }
        if (passes > 1) {
            // A loop normally ends because its next pass fails, and that failure may have recorded
            // an error. It is dropped if the loop has skip="1" or the failed element has term="1";
            // otherwise it stays and fails the build.
            if (Pending && (n.LoopSkip || PendingTerm)) ForgetError();
            P.SetPosition(r);
            return true;
        }
        // Only one pass was begun. If it matched, the loop did; if not, the position is restored
        // and only kOptionalLoop accepts that.
        if (ok) return true;
        P.SetPosition(pos);
        return n.Kind == kOptionalLoop;
    }

    // Negative values select a fixed name by -i - 1: -2 gives dsgn and -5 gives string. Others are
    // Strings indexes.
    const AnsiString& Name(int32_t i) const {
        static const AnsiString fixed[] = {"", "dsgn", "node", "expr", "string"};
        if (i < 0) return fixed[-i - 1];
        return G.Strings[static_cast<size_t>(i)];
    }

    // Replays the entries once, with a stack of open elements. Before each entry the marks placed
    // at it are opened, then the entry adds a leaf, closes an element or inserts a unit's tree.
    void Materialize(TfsXMLDocument& doc) {
        TfsXMLItem* root = doc.Root();
        root->SetName("program");
        // Opening tags in entry order; of two at one place the one that
        // closed later is the outer one.
        std::vector<int32_t> order(Marks.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
        // Marks are stored in closing order. If marks 0 and 1 both have At = 4, mark 1 closed
        // later and thus encloses mark 0, so it must open first; the comparison puts the higher
        // index in front.
        std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
            const TMark& a = Marks[static_cast<size_t>(x)];
            const TMark& b = Marks[static_cast<size_t>(y)];
            return a.At != b.At ? a.At < b.At : x > y;
        });
        std::vector<TfsXMLItem*> stack{root};
        size_t m = 0;
        AnsiString text;
        auto pos = [&](const char* attr, int at) {
            text += attr;
            P.AppendLineColumn(text, at);
            text += '"';
        };
        for (size_t i = 0; i <= Entries.size(); ++i) {
            for (; m < order.size() && Marks[static_cast<size_t>(order[m])].At == static_cast<int32_t>(i); ++m) {
                const TMark& k = Marks[static_cast<size_t>(order[m])];
                text.clear();
                pos("pos=\"", k.Pos);
                if (k.Pos1 >= 0) pos(" pos1=\"", k.Pos1);
                stack.push_back(stack.back()->Add(Name(k.Name), text));
            }
            if (i == Entries.size()) break;
            const TEntry& e = Entries[i];
            switch (e.Kind) {
                case eLeaf:
                    text.assign("text=\"");
                    fsAppendEscaped(text, std::string_view(Arena).substr(static_cast<size_t>(e.Text), static_cast<size_t>(e.Len)));
                    text += '"';
                    pos(" pos=\"", e.Pos);
                    stack.back()->Add(Name(e.Name), text);
                    break;
                case eClose:
                    if (stack.size() > 1) stack.pop_back();
                    break;
                case eUses:
                    stack.push_back(stack.back()->Add("uses", Arena.substr(static_cast<size_t>(e.Text), static_cast<size_t>(e.Len))));
                    break;
                case eTree:
                    stack.back()->AddItem(std::move(Trees[static_cast<size_t>(e.Name)]));
                    break;
            }
        }
        // The grammar is shared and const, so its types are copied into the tree. They become the
        // last child of the root, even if the grammar has no types section.
        root->Add()->Assign(*G.Types);
    }
};

// Parser of a main text, with counters of its own. The other constructor serves units and takes
// over the counters of the text that uses them.
TfsILParser::TfsILParser(TfsScript* script) : FScript(script), FShared(std::make_shared<TfsILShared>()) {}

TfsILParser::TfsILParser(TfsScript* script, std::shared_ptr<TfsILShared> shared, const AnsiString& unitName)
    : FScript(script), FShared(std::move(shared)), FUnitName(unitName), FIsUnit(true) {}

TfsILParser::~TfsILParser() = default;

// Starts from the defaults so that settings of a previously loaded language do not linger. The
// cache is cleared at the end, because scans remembered under other comment or string settings
// would no longer be right.
void TfsILParser::LoadLanguage(const AnsiString& name) {
    FParser.ResetDefaults();
    FGrammar = CompiledGrammar(name, FParser.LowerTable());
    FLanguageName = name;
    TfsParser& p = FParser;
    for (const auto& [key, text] : FGrammar->Settings) {
        if (key == "identchars") p.SetIdentChars(text);
        else if (key == "commentline1") p.CommentLine1 = text;
        else if (key == "commentline2") p.CommentLine2 = text;
        else if (key == "commentblock1") TfsParser::SplitCommentBlock(text, p.CommentBlock1Open, p.CommentBlock1Close);
        else if (key == "commentblock2") TfsParser::SplitCommentBlock(text, p.CommentBlock2Open, p.CommentBlock2Close);
        else if (key == "stringquotes") p.StringQuotes = text;
        else if (key == "hexsequence") p.HexSequence = text;
        else if (key == "specstrchar") p.SpecStrChar = text == "1";
        else if (key == "skipeol") p.SkipEOL = text != "0";
        else if (key == "skipchar") p.SkipChar = text;
        else if (key == "casesensitive") { if (text == "1") p.CaseSensitive = true; }
    }
    for (const AnsiString& k : FGrammar->Keywords) p.AddKeyword(k);
    if (FScript && FScript->ExtendedIdentChars)
        for (int c = 128; c < 256; ++c) p.IdentChars[c] = true;
    p.ClearCache();
}

const TfsXMLDocument& TfsILParser::Grammar() const {
    static const TfsXMLDocument empty;
    return FGrammar ? FGrammar->Document : empty;
}

// True if the last child of the program rule is a char element. The program then marks its own end
// in the text, and BuildIL lets anything after that pass; otherwise unread text is an error.
bool TfsILParser::EndsItself() const {
    if (!FGrammar || FGrammar->Program < 0) return false;
    const TNode& n = FGrammar->Nodes[static_cast<size_t>(FGrammar->Program)];
    return n.Count > 0 && FGrammar->Nodes[static_cast<size_t>(FGrammar->Kids[static_cast<size_t>(n.First + n.Count - 1)])].Kind == kChar;
}

bool TfsILParser::DeclareVars() const { return !FGrammar || FGrammar->DeclareVars; }

int64_t TfsILParser::Steps() const { return FShared->Steps; }

bool TfsILParser::BuildIL() { return BuildIL(FScript->Lines.Text()); }

// Returns true with the tree in FDocument, or false with the message and position in the script
// and FDocument left empty. A grammar without a program rule throws instead.
bool TfsILParser::BuildIL(const AnsiString& source) {
    const bool main = !FIsUnit;
    if (!FGrammar) LoadLanguage(FScript->SyntaxType);
    // Only the main text resets the shared state. A unit doing so would wipe the list of used
    // units and the depth its callers rely on.
    if (main) {
        *FShared = TfsILShared{};
        FScript->ErrorUnitName.clear();
    }
    // Added and not assigned, so a unit brings its own allowance on top of what is left. A text of
    // 1000 characters adds 64 * 1001 + 100000 = 164064 steps.
    FShared->StepLimit += TMatch::kStepsPerChar * static_cast<int64_t>(source.size() + 1) + TMatch::kStepsBase;
    FDocument.Clear();
    FParser.SetText(source);
    int start = 1;
    // A first line of the form #language followed by a name switches the grammar for this text and
    // is itself skipped.
    if (!source.empty() && source[0] == '#') {
        FParser.SetPosition(2);
        if (SameText(FParser.ReadWord(), "language")) {
            size_t from = static_cast<size_t>(FParser.Position() - 1);
            size_t cr = source.find('\r', from);
            LoadLanguage(Trimmed(std::string_view(source).substr(from, cr == AnsiString::npos ? AnsiString::npos : cr - from)));
            // cr is a 0-based index and start is 1-based, so + 3 steps over the \r\n pair: with \r
            // at index 11 the next line begins at index 13, which is position 14. The minimum
            // keeps start at most one past the end.
            start = cr == AnsiString::npos ? static_cast<int>(source.size()) + 1
                                           : std::min(static_cast<int>(cr) + 3, static_cast<int>(source.size()) + 1);
        }
    }
    FParser.SetPosition(start);
    if (FGrammar->Program < 0) throw Exception(kInvalidLanguage);

    TMatch m(*this);
    bool ok = false;
    try {
        ok = m.Match(FGrammar->Program) && !m.Pending;
    } catch (TAbort& abort) {
        if (!main) throw;
        FScript->ErrorMessage = abort.Message;
        FScript->ErrorPosition = abort.Position;
        if (!abort.Unit.empty()) FScript->ErrorUnitName = abort.Unit;
        return false;
    }
    // A comment the text ends inside swallows the rest, and a string cut by
    // its line end fails every reading of it: said as such, unless an
    // error stands before them.
    const int comment = FParser.OpenCommentPosition();
    const int string = FParser.OpenStringPosition();
    const bool earlier = m.Pending && m.ErrPos > 0;
    // A position of 0 means that there is none. An error in front of the comment is kept as the
    // more likely cause; one at or behind it, or one from a used unit, gives way to the comment
    // message.
    if (comment > 0 && (ok || !earlier || m.ErrPos >= comment)) {
        FScript->ErrorMessage = kOpenComment;
        FScript->ErrorPosition = FParser.LineColumnAt(comment);
        return false;
    }
    if (!ok && string > 0 && m.Pending && m.ErrPos >= string) {
        FScript->ErrorMessage = kOpenString;
        FScript->ErrorPosition = FParser.LineColumnAt(string);
        return false;
    }
    if (ok && !EndsItself()) {
        // Text the start rule did not reach would otherwise be dropped unread.
        int at = FParser.Position() - 1;
        std::string_view text = FParser.Text();
        // Skips blanks and line ends in turn, because a language may not count line ends as
        // blanks. Here at is a 0-based index, whereas BlanksEndAt takes and returns 1-based
        // positions.
        for (;;) {
            at = FParser.BlanksEndAt(at + 1) - 1;
            if (at < static_cast<int>(text.size()) && (text[static_cast<size_t>(at)] == '\r' || text[static_cast<size_t>(at)] == '\n')) ++at;
            else break;
        }
        if (at < static_cast<int>(text.size())) {
            ok = false;
            m.Pending = true;
            m.ErrPosition = FParser.LineColumnAt(at + 1);
            // If a loop dropped an error at this very place, its message says more than the
            // general one: the loop stopped there because an element could not be read.
            m.ErrMessage = m.ForgottenPosition == m.ErrPosition && !m.ForgottenMessage.empty() ? m.ForgottenMessage
                                                                                              : AnsiString(kUnreadText);
        }
    }
    if (ok) m.Materialize(FDocument);
    // Both fields are written on success too, which clears messages left from an earlier build.
    FScript->ErrorMessage = m.Pending ? m.ErrMessage : AnsiString();
    FScript->ErrorPosition = m.Pending ? m.ErrPosition : AnsiString();
    return ok;
}

// Writes the tree of the last BuildIL as XML text. The inner block ends the writer's life before
// the stream's data is moved out.
AnsiString TfsILParser::ILText(bool indented) const {
    TMemoryStream m;
    {
        TfsXMLWriter w(m);
        w.Indented = indented;
        w.WriteHeader();
        w.WriteRootItem(*FDocument.Root());
    }
    return std::move(m.Data());
}
