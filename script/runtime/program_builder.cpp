// The second stage of compiling: the intermediate document into routines,
// variables and statements of a script.
#include "script/runtime/program_builder.h"

#include <typeinfo>

#include "script/expr/expression.h"
#include "script/parser/fs_xml.h"
#include "script/parser/il_parser.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/statements.h"

// Program stays the outermost script, while Script moves to the routine being compiled.
// FLineStarts holds the offset at which each source line begins: "a\nb" gives 0 and 2.
TfsProgramBuilder::TfsProgramBuilder(TfsScript* program, bool declareVars, AnsiString source)
    : FSource(std::move(source)) {
    Script = Program = program;
    DeclareVars = declareVars;
    FLineStarts.push_back(0);
    for (size_t i = 0; i < FSource.size(); ++i)
        if (FSource[i] == '\n') FLineStarts.push_back(static_cast<int>(i + 1));
}

// Remembers the last known position, which is what a compile error reports. An element without a
// position keeps the previous one, so call this before anything that may raise.
void TfsProgramBuilder::NotePos(const AnsiString& pos) {
    if (!pos.empty()) FPos = pos;
}

// Returns the source text from one "line:column" position up to, but not including, another.
// Inside a unit it gives nothing, because FSource is the text passed to the constructor and not
// the unit's.
AnsiString TfsProgramBuilder::SourceBetween(const AnsiString& from, const AnsiString& to) const {
    if (!FUnit.empty()) return {};
    auto offset = [this](const AnsiString& pos) -> long {
        size_t colon = pos.find(':');
        if (colon == AnsiString::npos) return -1;
        long line = std::atol(pos.c_str()), col = std::atol(pos.c_str() + colon + 1);
        if (line < 1 || line > static_cast<long>(FLineStarts.size())) return -1;
        return FLineStarts[static_cast<size_t>(line - 1)] + col - 1;
    };
    long a = offset(from), b = offset(to);
    // A malformed, reversed or too distant position gives empty text instead of an error.
    if (a < 0 || b < a || b > static_cast<long>(FSource.size())) return {};
    return FSource.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

// Replaces a type name declared in the script by the type it stands for, then lets the script
// resolve that. The break leaves only the inner loop, so a later list, that of the document opened
// last, overrides an earlier one.
void TfsProgramBuilder::ResolveType(const AnsiString& name, TfsVarType& type, AnsiString& typeName) {
    AnsiString mapped = name;
    for (const TfsXMLItem* types : FTypes) {
        // A document without a "types" element has pushed null.
        if (!types) continue;
        for (int i = 0; i < types->Count(); ++i)
            if (SameText(types->Items(i)->Name(), name)) {
                mapped = types->Items(i)->Prop("type");
                break;
            }
    }
    if (!Script->ResolveType(mapped, type, typeName)) throw EfsError(msg::UnknownType + fsQuoted(name));
}

namespace {
const TfsXMLItem* Child(const TfsXMLItem& el, std::string_view name) {
    for (int i = 0; i < el.Count(); ++i)
        if (el.Items(i)->Name() == name) return el.Items(i);
    return nullptr;
}

// The value a new variable, parameter, array element or Result starts with: a zero of its own
// kind, or Null for class, array, variant and enumeration types.
Variant InitialValue(TfsVarType t) {
    switch (t) {
        case fvtBool: return Variant(false);
        case fvtChar: case fvtString: return Variant(AnsiString());
        case fvtClass: case fvtArray: case fvtVariant: case fvtEnum: return Variant::Null();
        case fvtFloat: return Variant(0.0);
        case fvtInt64: return Variant(int64_t{0});
        default: return Variant(int32_t{0});
    }
}

// Text types need the string class, whose setter keeps the value as text.
std::unique_ptr<TfsVariable> NewVariable(const AnsiString& name, TfsVarType t, const AnsiString& typeName) {
    if (t == fvtString || t == fvtChar) return std::make_unique<TfsStringVariable>(name, t, typeName);
    return std::make_unique<TfsVariable>(name, t, typeName);
}
}  // namespace

void TfsProgramBuilder::Redeclared(TfsScript* script, const AnsiString& name) {
    // A script's own name may hide a library module's (Inc, Format...).
    auto* found = script->Find(name);
    auto* var = dynamic_cast<TfsCustomVariable*>(found);
    if (found && !(var && var->OwnerTag == fsModuleOwnerTag())) throw EfsError(msg::IdentifierRedeclared + fsQuoted(name));
}

// Compiles one document or routine body into a script. The type list must be in place before the
// routines are declared, since their parameters may use it, and the routines before the statements
// that call them. For a routine, Script points to the routine's own program until the end.
void TfsProgramBuilder::BuildProgram(const TfsXMLItem& root, TfsScript* script) {
    TfsScript* savedScript = Script;
    Script = script;
    FTypes.push_back(Child(root, "types"));
    DeclareRoutines(root);
    // A main statement that already exists is kept, so a unit compiled into the same script adds
    // its statements after those already there.
    if (!script->FMain) script->FMain = std::make_unique<TfsStatement>(script, root.Prop("pos"), FUnit);
    CompileList(root, script->FMain.get());
    FTypes.pop_back();
    Script = savedScript;
}

// Routines exist before any statement is compiled, so calls may precede them.
void TfsProgramBuilder::DeclareRoutines(const TfsXMLItem& el) {
    // Looks into compound statements but not into routines: a nested routine is declared when the
    // body around it is compiled.
    for (int i = 0; i < el.Count(); ++i) {
        const TfsXMLItem& c = *el.Items(i);
        if (c.Name() == "compoundstmt") DeclareRoutines(c);
        else if (c.Name() == "procedure" || c.Name() == "function") DeclareRoutine(c);
    }
}

// Creates the routine with its parameters and Result but without a body; Statement fills that in
// when it reaches the same element.
void TfsProgramBuilder::DeclareRoutine(const TfsXMLItem& el) {
    NotePos(el.Prop("pos"));
    const TfsXMLItem* nameLeaf = Child(el, "name");
    if (!nameLeaf) throw EfsError("Identifier expected");
    AnsiString name = nameLeaf->Prop("text");
    NotePos(fsTokenStart(*nameLeaf));
    Redeclared(Script, name);
    bool isFunc = el.Name() == "function";
    TfsVarType type = fvtVariant;
    AnsiString typeName = "Variant";
    if (const TfsXMLItem* t = Child(el, "type")) {
        AnsiString tn = t->Prop("text");
        // A function returning "void" is treated as a procedure: it gets no Result and its type is
        // Variant.
        if (SameText(tn, "void")) isFunc = false;
        else if (isFunc) {
            NotePos(fsTokenStart(*t));
            ResolveType(tn, type, typeName);
        }
    }
    auto proc = std::make_unique<TfsProcVariable>(name, isFunc ? type : fvtVariant, isFunc ? typeName : AnsiString("Variant"),
                                                  Script, isFunc);
    proc->SourcePos = el.Prop("pos");
    proc->SourceUnit = FUnit;
    TfsScript* local = proc->Program();
    // Variables made later take the hook from the outermost program, so the routine's script gets
    // the same one.
    local->OnGetVarValue = Program->OnGetVarValue;
    if (const TfsXMLItem* params = Child(el, "parameters")) {
        bool varGroup = false;
        for (int i = 0; i < params->Count(); ++i) {
            const TfsXMLItem& g = *params->Items(i);
            if (g.Name() == "varparams") {
                // The marker applies to the next group only and is reset once that group is read.
                varGroup = true;
            } else if (g.Name() == "var") {
                Variables(g, local, nullptr, proc.get(), varGroup);
                varGroup = false;
            }
        }
    }
    if (isFunc) {
        auto result = NewVariable("Result", type, typeName);
        result->FValue = InitialValue(type);
        // The pointer is taken before ownership moves to the routine's own script. That script
        // belongs to the routine, so RefItem stays valid as long as the routine does.
        proc->RefItem = result.get();
        local->Add("Result", std::move(result));
    }
    Script->Add(name, std::move(proc));
}

// A `var` group: declared variables, or the parameters of `routine`.
void TfsProgramBuilder::Variables(const TfsXMLItem& el, TfsScript* script, TfsStatement* into,
                                  TfsProcVariable* routine, bool varParams) {
    NotePos(el.Prop("pos"));
    TfsVarType type = fvtVariant;
    AnsiString typeName = "Variant";
    int typeAt = -1;
    // The type is looked up before any name is handled, because it may stand after the names.
    for (int i = 0; i < el.Count(); ++i)
        if (el.Items(i)->Name() == "type") {
            typeAt = i;
            NotePos(fsTokenStart(*el.Items(i)));
            ResolveType(el.Items(i)->Prop("text"), type, typeName);
            break;
        }
    // Names before the type (Pascal-like): what follows a name applies to the
    // later names too; otherwise a name takes what follows it up to the next.
    const bool shared = typeAt > 0;
    bool nextIsVar = false;
    for (int i = 0; i < el.Count(); ++i) {
        const TfsXMLItem& c = *el.Items(i);
        if (c.Name() == "varparam") {
            nextIsVar = true;
            continue;
        }
        if (c.Name() != "ident") continue;
        AnsiString name = c.Prop("text");
        NotePos(fsTokenStart(c));
        // Finds the array bounds and initial value for this name. In "a, b: Integer = 5" both
        // names get the 5; in "int a = 1, b" the search for a stops at b, so b gets none of it.
        const TfsXMLItem *array = nullptr, *init = nullptr;
        for (int k = i + 1; k < el.Count(); ++k) {
            const TfsXMLItem& f = *el.Items(k);
            if (!shared && f.Name() == "ident") break;
            if (f.Name() == "array" && !array) array = &f;
            if (f.Name() == "init" && !init) init = &f;
        }
        Redeclared(script, name);
        if (routine) {
            // A parameter with a default is optional. It is passed by reference if its whole group
            // is marked, or if a marker stands just before this name; that single marker covers
            // one name.
            auto p = std::make_unique<TfsParamItem>(name, type, typeName, init != nullptr, varParams || nextIsVar);
            p->FValue = InitialValue(type);
            if (init && init->Count() > 0) {
                auto e = TfsExpression::Build(*init->Items(0), *this);
                // The default is evaluated once, while compiling, and its value is kept.
                p->DefValue = e->GetValue();
            }
            // The routine owns the parameter; its script gets only a pointer, so that the body can
            // find it by name.
            TfsParamItem* raw = routine->AddParam(std::move(p));
            script->AddRef(name, raw);
            nextIsVar = false;
            continue;
        }
        nextIsVar = false;
        TfsCustomVariable* var;
        if (array) {
            std::vector<std::pair<int32_t, int32_t>> bounds;
            for (int k = 0; k < array->Count(); ++k) {
                const TfsXMLItem& d = *array->Items(k);
                if (d.Name() != "dim") continue;
                NotePos(d.Prop("pos"));
                std::vector<Variant> ends;
                const TfsXMLItem* prev = nullptr;
                for (int m = 0; m < d.Count(); ++m) {
                    const TfsXMLItem& x = *d.Items(m);
                    if (x.Name() != "expr") continue;
                    // A range the grammar tried first and gave up leaves its
                    // low bound before the single size: the same text twice.
                    if (prev && prev->Prop("pos") == x.Prop("pos") && prev->Prop("pos1") == x.Prop("pos1")) continue;
                    prev = &x;
                    // Bounds are evaluated while compiling, so the size of the array is fixed from
                    // here on.
                    ends.push_back(TfsExpression::Build(x, *this)->GetValue());
                }
                // A single number is a size: 10 gives the bounds 0..9. Two numbers are the bounds
                // themselves: 1 and 10 give 1..10.
                if (ends.size() == 1) bounds.push_back({0, ends[0].AsInteger() - 1});
                else if (ends.size() >= 2) bounds.push_back({ends[0].AsInteger(), ends[1].AsInteger()});
            }
            // An array with no usable dimension gets a single element, index 0.
            if (bounds.empty()) bounds.push_back({0, 0});
            auto helper = std::make_unique<TfsArrayHelper>("", type, typeName, bounds);
            const size_t count = helper->ElementCount();
            // Must come before the array is allocated below. The SIZE_MAX that ElementCount gives
            // on overflow is meant to be stopped here too.
            if (count > TfsScript::MaxArrayElements) throw EfsError(msg::OutOfMemory);
            auto v = std::make_unique<TfsVariable>(name, fvtArray, "Array");
            // All dimensions share one flat array: bounds 1..2 and 0..2 make 6 elements, each
            // starting as the element type's initial value.
            v->FValue = Variant(Variant::Array(count, InitialValue(type)));
            // The variable finds its element accessor through RefItem. The script owns the
            // accessor under an empty name, and the pointer is taken before the move.
            v->RefItem = helper.get();
            v->OnGetVarValue = Program->OnGetVarValue;
            var = v.get();
            script->Add("", std::move(helper));
            script->Add(name, std::move(v));
        } else {
            auto v = NewVariable(name, type, typeName);
            v->FValue = InitialValue(type);
            v->OnGetVarValue = Program->OnGetVarValue;
            var = v.get();
            script->Add(name, std::move(v));
        }
        var->SourcePos = c.Prop("pos");
        var->SourceUnit = FUnit;
        // An initial value becomes an ordinary assignment at the place of the declaration, so it
        // runs each time that place is reached. Without a statement to add to, nothing is
        // generated.
        if (init && init->Count() > 0 && into) {
            auto st = std::make_unique<TfsAssignmentStmt>(script, init->Prop("pos"), FUnit);
            auto e = TfsExpression::Build(*init->Items(0), *this);
            if (!fsAssignCompatible(*var, *e, script)) throw EfsError(fsIncompatibleMessage(*var, *e));
            st->Target = var;
            st->Expression = std::move(e);
            st->Prepare();
            script->MarkCodeLine(FUnit, st->SourcePos);
            into->AddStatement(std::move(st));
        }
    }
}

void TfsProgramBuilder::CompileList(const TfsXMLItem& el, TfsStatement* into) {
    for (int i = 0; i < el.Count(); ++i) Statement(*el.Items(i), into);
}

std::unique_ptr<TfsExpression> TfsProgramBuilder::Expr(const TfsXMLItem& el) {
    if (el.Name() != "expr") throw EfsError("Expression expected");
    return TfsExpression::Build(el, *this);
}

// Creates a statement at the element's position and appends it at once. The parent owns it, and
// the pointer returned is for filling it in. Statements run in the order of these calls, so a
// caller that makes two must create them in running order.
template <class T>
T* TfsProgramBuilder::NewStmt(const TfsXMLItem& el, TfsStatement* into) {
    auto s = std::make_unique<T>(Script, el.Prop("pos"), FUnit);
    T* raw = s.get();
    Script->MarkCodeLine(FUnit, raw->SourcePos);
    into->AddStatement(std::move(s));
    return raw;
}

// Compiles one element by its name and appends the result to `into`. Names without a branch are
// skipped; this is needed, because CompileList also passes the "types", "name" and "parameters"
// children of a document or routine.
void TfsProgramBuilder::Statement(const TfsXMLItem& el, TfsStatement* into) {
    const AnsiString& n = el.Name();
    NotePos(el.Prop("pos"));
    if (n == "assignstmt") Assignment(el, into);
    else if (n == "callstmt") {
        if (el.Count() < 1) return;
        auto d = TfsDesignator::Build(*el.Items(0), *this);
        AnsiString mod;
        if (const TfsXMLItem* m = Child(el, "modificator")) mod = m->Prop("text");
        // A modifier means that the designator is written to, so a read-only one is refused.
        if (!mod.empty() && d->IsReadOnly) throw EfsError(msg::LeftSideCannotBeAssigned);
        auto* s = NewStmt<TfsCallStmt>(el, into);
        s->Designator = std::move(d);
        s->Modificator = mod;
    } else if (n == "ifstmt") {
        auto cond = Expr(*el.Items(0));
        auto* s = NewStmt<TfsIfStmt>(el, into);
        s->Condition = std::move(cond);
        if (const TfsXMLItem* t = Child(el, "thenstmt")) CompileList(*t, s);
        if (const TfsXMLItem* e = Child(el, "elsestmt")) CompileList(*e, s->ElseStmt.get());
    } else if (n == "casestmt") {
        auto cond = Expr(*el.Items(0));
        auto* s = NewStmt<TfsCaseStmt>(el, into);
        s->Condition = std::move(cond);
        // Item 0 is the value tested. In each selector the first child gives the matching values
        // and the rest are its statements. Any other element counts as the else part only when it
        // is the last one.
        for (int i = 1; i < el.Count(); ++i) {
            const TfsXMLItem& c = *el.Items(i);
            if (c.Name() == "caseselector") {
                if (c.Count() < 2) continue;
                auto sel = std::make_unique<TfsCaseSelector>(Script, c.Prop("pos"), FUnit);
                NotePos(c.Prop("pos"));
                sel->SetExpression = fsBuildSet(*c.Items(0), *this);
                for (int k = 1; k < c.Count(); ++k) Statement(*c.Items(k), sel.get());
                s->AddStatement(std::move(sel));
            } else if (i == el.Count() - 1) {
                Statement(c, s->ElseStmt.get());
            }
        }
    } else if (n == "forstmt") {
        For(el, into);
    } else if (n == "vbforstmt") {
        auto* s = NewStmt<TfsVbForStmt>(el, into);
        s->Variable = LoopVariable(*el.Items(0));
        int i = 1;
        std::vector<std::unique_ptr<TfsExpression>> exprs;
        // The expressions directly after the variable are the begin, the end and an optional step;
        // the first element of another kind starts the body.
        for (; i < el.Count() && el.Items(i)->Name() == "expr"; ++i) exprs.push_back(Expr(*el.Items(i)));
        if (exprs.size() < 2) throw EfsError("Expression expected");
        s->BeginValue = std::move(exprs[0]);
        s->EndValue = std::move(exprs[1]);
        if (exprs.size() > 2) s->Step = std::move(exprs[2]);
        for (; i < el.Count(); ++i) Statement(*el.Items(i), s);
    } else if (n == "cppforstmt") {
        auto* s = NewStmt<TfsCppForStmt>(el, into);
        // The children have fixed places: the first statement, the condition, the statement run
        // after each pass, then the body.
        if (el.Count() < 3) throw EfsError("Expression expected");
        Statement(*el.Items(0), s->FirstStmt.get());
        s->Condition = Expr(*el.Items(1));
        Statement(*el.Items(2), s->SecondStmt.get());
        for (int i = 3; i < el.Count(); ++i) Statement(*el.Items(i), s);
    } else if (n == "whilestmt") {
        auto cond = Expr(*el.Items(0));
        auto* s = NewStmt<TfsWhileStmt>(el, into);
        s->Condition = std::move(cond);
        for (int i = 1; i < el.Count(); ++i) Statement(*el.Items(i), s);
    } else if (n == "repeatstmt") {
        // The condition comes last, after the body, and may be followed by an "inverse" marker.
        // With two statements, a condition and the marker, last goes from 3 to 2: items 0 and 1
        // are the body and item 2 is the condition.
        int last = el.Count() - 1;
        bool inverse = last >= 0 && el.Items(last)->Name() == "inverse";
        if (inverse) --last;
        if (last < 0) throw EfsError("Expression expected");
        auto* s = NewStmt<TfsRepeatStmt>(el, into);
        s->InverseCondition = inverse;
        for (int i = 0; i < last; ++i) Statement(*el.Items(i), s);
        s->Condition = Expr(*el.Items(last));
    } else if (n == "trystmt") {
        auto* s = NewStmt<TfsTryStmt>(el, into);
        for (int i = 0; i < el.Count(); ++i) {
            const TfsXMLItem& c = *el.Items(i);
            if (c.Name() == "exceptstmt" || c.Name() == "finallystmt") {
                // Both kinds of handler share ExceptStmt; this flag tells them apart.
                s->IsExcept = c.Name() == "exceptstmt";
                CompileList(c, s->ExceptStmt.get());
            } else {
                Statement(c, s);
            }
        }
    } else if (n == "break") {
        NewStmt<TfsBreakStmt>(el, into);
    } else if (n == "continue") {
        NewStmt<TfsContinueStmt>(el, into);
    } else if (n == "exit") {
        NewStmt<TfsExitStmt>(el, into);
    } else if (n == "return") {
        if (el.Count() > 0) {
            // A return with a value becomes two statements, an assignment to Result and then an
            // exit. Where no Result can be found the value is refused as an undeclared identifier.
            TfsCustomVariable* result = Script->FindVariable("Result");
            if (!result) throw EfsError(msg::UndeclaredIdentifier + fsQuoted("Result"));
            auto e = Expr(*el.Items(0));
            if (!fsAssignCompatible(*result, *e, Script)) throw EfsError(fsIncompatibleMessage(*result, *e));
            auto* a = NewStmt<TfsAssignmentStmt>(el, into);
            a->Target = result;
            a->Expression = std::move(e);
            a->Prepare();
        }
        NewStmt<TfsExitStmt>(el, into);
    } else if (n == "with") {
        size_t pushed = 0;
        int body = el.Count() - 1;
        // Normally the last child is the body and those before it are the objects. If the last one
        // is a designator too, there is no body and it counts as an object: two designators alone
        // give body = 2, equal to the child count.
        if (body >= 0 && el.Items(body)->Name() == "dsgn") ++body;  // no statement after "do"
        for (int i = 0; i < body && i < el.Count(); ++i) {
            auto d = TfsDesignator::Build(*el.Items(i), *this);
            if (d->Typ != fvtClass && d->Typ != fvtVariant) throw EfsError(msg::ClassTypeRequired);
            // Each object is kept in a hidden variable, numbered so that nested or repeated blocks
            // in one script don't share a name.
            AnsiString hidden = "_WithList_" + std::to_string(Script->FWithCount++);
            auto v = std::make_unique<TfsVariable>(hidden, d->Typ, d->TypeName);
            TfsVariable* var = v.get();
            Script->Add(hidden, std::move(v));
            auto* s = NewStmt<TfsWithStmt>(el, into);
            s->Designator = std::move(d);
            s->Variable = var;
            // Pushed only after its own designator was built, so in "with a, b" the a is already
            // on the stack when b is compiled.
            WithStack.push_back(var);
            ++pushed;
        }
        try {
            if (body < el.Count()) Statement(*el.Items(body), into);
        } catch (...) {
            // The entries must go on an error as well, or later names would still be looked up
            // against objects of a block that has ended.
            WithStack.resize(WithStack.size() - pushed);
            throw;
        }
        WithStack.resize(WithStack.size() - pushed);
    } else if (n == "delete") {
        if (el.Count() < 1) return;
        // Compiled as a call statement whose designator is built in destructor mode.
        auto d = TfsDesignator::Build(*el.Items(0), *this, dmDestructor);
        auto* s = NewStmt<TfsCallStmt>(el, into);
        s->Designator = std::move(d);
    } else if (n == "compoundstmt") {
        CompileList(el, into);
    } else if (n == "uses") {
        AnsiString saved = FUnit;
        // While the unit is compiled, its name is stored with every statement and variable made,
        // and SourceBetween gives no text.
        FUnit = el.Prop("unit");
        AnsiString il;
        if (Program->OnGetILUnit) Program->OnGetILUnit(Program, FUnit, il);
        if (!il.empty()) {
            // The document exists only inside this block. BuildProgram takes its type list off
            // FTypes before returning, so no pointer to it is left there.
            TfsXMLDocument doc;
            doc.LoadFromString(il);
            BuildProgram(*doc.Root(), Script);
        } else {
            // The unit's own document root, when it was kept.
            const TfsXMLItem& root = el.Count() == 1 && el.Items(0)->Name() == "program" ? *el.Items(0) : el;
            // Follows the same order as BuildProgram, except that the statements go to the place
            // of the "uses" element and not to the script's main statement.
            FTypes.push_back(Child(root, "types"));
            DeclareRoutines(root);
            CompileList(root, into);
            FTypes.pop_back();
        }
        FUnit = saved;
    } else if (n == "var") {
        Variables(el, Script, into, nullptr, false);
    } else if (n == "const") {
        if (el.Count() < 2) return;
        AnsiString name = el.Items(0)->Prop("text");
        NotePos(fsTokenStart(*el.Items(0)));
        Redeclared(Script, name);
        // A constant takes its type from its expression, which is evaluated once, here. The value
        // is put into FValue directly, and the item is read-only from then on.
        auto e = Expr(*el.Items(1));
        auto v = NewVariable(name, e->Typ, e->TypeName);
        v->FValue = e->GetValue();
        v->IsReadOnly = true;
        Script->Add(name, std::move(v));
    } else if (n == "procedure" || n == "function") {
        const TfsXMLItem* nameLeaf = Child(el, "name");
        // The routine itself was made earlier by DeclareRoutines; only its body is compiled now.
        // If the name leads to something that is not a routine, the element is skipped.
        auto* proc = nameLeaf ? dynamic_cast<TfsProcVariable*>(Script->Find(nameLeaf->Prop("text"))) : nullptr;
        if (!proc) return;
        std::vector<TfsCustomVariable*> with;
        // The body starts with an empty stack, so the objects of a surrounding "with" don't apply
        // inside the routine; the second swap brings them back.
        with.swap(WithStack);
        BuildProgram(el, proc->Program());
        with.swap(WithStack);
    }
}

// Finds the counter of a for loop and checks that it can be one. If variables need no declaration,
// an unknown name is created as a Variant in the outermost program, even when the loop is inside a
// routine.
TfsCustomVariable* TfsProgramBuilder::LoopVariable(const TfsXMLItem& ident) {
    AnsiString name = ident.Prop("text");
    NotePos(fsTokenStart(ident));
    TfsCustomVariable* v = Script->FindVariable(name);
    if (!v && !DeclareVars) {
        auto nv = std::make_unique<TfsVariable>(name, fvtVariant, "Variant");
        nv->OnGetVarValue = Program->OnGetVarValue;
        v = nv.get();
        Program->Add(name, std::move(nv));
    }
    if (!v) throw EfsError(msg::UndeclaredIdentifier + fsQuoted(name));
    // A counter must be a writable plain variable of type Integer, Int64, Extended or Variant;
    // routines, member accessors and classes are refused.
    if (dynamic_cast<TfsProcVariable*>(v) || dynamic_cast<TfsCustomHelper*>(v) || dynamic_cast<TfsClassVariable*>(v) ||
        v->IsReadOnly ||
        !(v->Typ == fvtInt || v->Typ == fvtFloat || v->Typ == fvtVariant || v->Typ == fvtInt64))
        throw EfsError(msg::ForLoopVariable);
    return v;
}

void TfsProgramBuilder::For(const TfsXMLItem& el, TfsStatement* into) {
    if (el.Count() < 3) throw EfsError("Expression expected");
    auto* s = NewStmt<TfsForStmt>(el, into);
    s->Variable = LoopVariable(*el.Items(0));
    int i = 1;
    s->BeginValue = Expr(*el.Items(i++));
    // The optional "downto" marker stands between the two bounds, which is why i is advanced step
    // by step instead of using fixed places.
    if (i < el.Count() && el.Items(i)->Name() == "downto") {
        s->Down = true;
        ++i;
    }
    if (i >= el.Count()) throw EfsError("Expression expected");
    s->EndValue = Expr(*el.Items(i++));
    for (; i < el.Count(); ++i) Statement(*el.Items(i), s);
}

void TfsProgramBuilder::Assignment(const TfsXMLItem& el, TfsStatement* into) {
    // "Set a = b" wraps the assignment once more.
    if (el.Count() == 1 && el.Items(0)->Name() == "assignstmt") {
        Assignment(*el.Items(0), into);
        return;
    }
    if (el.Count() < 2) return;
    auto d = TfsDesignator::Build(*el.Items(0), *this);
    AnsiString mod;
    int src = 1;
    // With a modifier between the two sides, the source expression moves from item 1 to item 2.
    if (el.Items(1)->Name() == "modificator") {
        mod = el.Items(1)->Prop("text");
        src = 2;
    }
    if (d->IsReadOnly) {
        // Building the designator may have moved the noted position, so it is set back to the left
        // side before raising. The type error below does the same for the right side.
        NotePos(el.Items(0)->Prop("pos"));
        throw EfsError(msg::LeftSideCannotBeAssigned);
    }
    if (src >= el.Count()) throw EfsError("Expression expected");
    auto e = Expr(*el.Items(src));
    if (!fsAssignCompatible(*d, *e, Script)) {
        NotePos(el.Items(src)->Prop("pos"));
        throw EfsError(fsIncompatibleMessage(*d, *e));
    }
    TfsOperatorCode code = opNone;
    if (mod == "+") code = opPlus;
    else if (mod == "-") code = opMinus;
    else if (mod == "*") code = opMul;
    else if (mod == "/") code = opDivFloat;
    else if (d->Kind == 1)
        code = e->ReduceOperator(d->RefVar, d->Typ != fvtString && d->Typ != fvtVariant && d->Typ != fvtChar);
    TfsAssignmentStmt* s;
    switch (code) {
        case opPlus: s = NewStmt<TfsAssignPlusStmt>(el, into); break;
        case opMinus: s = NewStmt<TfsAssignMinusStmt>(el, into); break;
        case opMul: s = NewStmt<TfsAssignMulStmt>(el, into); break;
        case opDivFloat: s = NewStmt<TfsAssignDivStmt>(el, into); break;
        default: s = NewStmt<TfsAssignmentStmt>(el, into); break;
    }
    // Must come before the next line, which moves the designator away.
    if (d->Kind == 1) s->Target = d->RefVar;
    s->Designator = std::move(d);
    s->Expression = std::move(e);
    // Called last, when the target and both sides are in place.
    s->Prepare();
}

// Turns any script exception raised while building into an error message, position and unit name
// on the script, and returns false. The position is the last one the builder noted.
bool TfsILParser::BuildProgram() {
    TfsProgramBuilder b(FScript, DeclareVars(), FScript->Lines.Text());
    try {
        b.BuildProgram(*FDocument.Root(), FScript);
    } catch (const Exception& e) {
        // An exception without a message gets a general one, so that a failure doesn't leave the
        // text empty.
        FScript->ErrorMessage = e.Message().empty() ? AnsiString("Compile error") : AnsiString(e.Message());
        FScript->ErrorPosition = b.Position();
        FScript->ErrorUnitName = b.Unit();
        return false;
    }
    FScript->ErrorPosition.clear();
    return true;
}
