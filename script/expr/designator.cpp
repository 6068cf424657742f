// Designators: building a chain of references from a `dsgn` element, and
// walking it to read or write.
#include <cstdio>

#include "platform/component.h"
#include "platform/rtti.h"
#include "script/expr/expression.h"
#include "script/parser/fs_xml.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"
#include "script/runtime/statements.h"

namespace {
AnsiString TokenStart(const TfsXMLItem& leaf) { return fsTokenStart(leaf); }
}  // namespace

// Takes the text's length off the column in "pos": "3:12" with the text "Count" gives "3:7". The
// column never falls below 1, and a position without a colon is returned unchanged.
AnsiString fsTokenStart(const TfsXMLItem& leaf) {
    AnsiString pos = leaf.Prop("pos");
    size_t colon = pos.find(':');
    if (colon == AnsiString::npos) return pos;
    int col = std::atoi(pos.c_str() + colon + 1) - static_cast<int>(leaf.Prop("text").size());
    return pos.substr(0, colon + 1) + std::to_string(col < 1 ? 1 : col);
}

namespace {

// True when the variable's value can be read straight from FValue, without parameters or a parent.
// Null gives false, so callers need no test of their own.
bool IsPlainVariable(TfsCustomVariable* v) {
    return v && !dynamic_cast<TfsProcVariable*>(v) && !dynamic_cast<TfsCustomHelper*>(v) &&
           !dynamic_cast<TfsClassVariable*>(v) && !dynamic_cast<TfsTypeVariable*>(v) && !dynamic_cast<TfsDesignator*>(v);
}

// Prefers the helper the script already knows. Otherwise it makes one and stores it in own, so the
// returned pointer lives only as long as that list. Any name but "__StringHelper" yields a free
// array accessor.
TfsCustomHelper* EngineHelper(TfsCompileContext& c, const char* name, std::vector<std::unique_ptr<TfsCustomVariable>>& own) {
    if (auto* h = dynamic_cast<TfsCustomHelper*>(c.Script->FindVariable(name))) return h;
    std::unique_ptr<TfsCustomHelper> h;
    if (std::string_view(name) == "__StringHelper") {
        h = std::make_unique<TfsStringHelper>();
    } else {
        auto a = std::make_unique<TfsArrayHelper>(name, fvtVariant, "Variant", std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 0}, {0, 0}});
        a->Free = true;
        // Starts at 1 so that the first index stays required while the further ones may be left
        // out.
        for (int i = 1; i < a->ParamCount(); ++i) a->Params(i)->IsOptional = true;
        for (int i = 0; i < a->ParamCount(); ++i) a->Params(i)->Typ = fvtVariant;
        h = std::move(a);
    }
    TfsCustomHelper* raw = h.get();
    own.push_back(std::move(h));
    return raw;
}

// Compiling at run time, for designators bound late.
class TLateContext : public TfsCompileContext {
public:
    void NotePos(const AnsiString&) override {}
    AnsiString SourceBetween(const AnsiString&, const AnsiString&) const override { return {}; }
    AnsiString UnitName() const override { return Unit; }
    void ResolveType(const AnsiString& name, TfsVarType& type, AnsiString& typeName) override {
        if (!Script->ResolveType(name, type, typeName)) throw EfsError(msg::UnknownType + fsQuoted(name));
    }
    AnsiString Unit;
};

// Set while Bind rebuilds a kept element. Next then throws on a value it still cannot resolve
// instead of keeping the element again, which would make each bind lead to another one.
thread_local bool gLateBuild = false;
}  // namespace

// Turns the children of a designator element into D.Items, one item for each link of the chain.
// First settles the head, Next each further node, and CheckArguments completes the arguments and
// chooses the Kind. When a link cannot be resolved yet, KeepLate replaces the whole chain by a
// copy of the element.
class TfsDesignatorBuilder {
public:
    TfsDesignatorBuilder(TfsDesignator& d, TfsCompileContext& c, TfsDesignatorMode mode) : D(d), C(c), Mode(mode) {}

    // False: the designator is bound late (the element is kept).
    bool Build(const TfsXMLItem& el) {
        int i = 0;
        const int n = el.Count();
        if (n == 0) throw EfsError(msg::VariableRequired);
        // An "addr" element must be followed by exactly one node, whose text becomes a read-only
        // string value. The name is not looked up here.
        if (el.Items(0)->Name() == "addr") {
            if (n != 2 || el.Items(1)->Name() != "node") throw EfsError(msg::VariableRequired);
            auto v = std::make_unique<TfsVariable>("", fvtString, "String");
            v->FValue = Variant(el.Items(1)->Prop("text"));
            v->IsReadOnly = true;
            Push(v.get(), el.Items(1)->Prop("pos"));
            D.FOwnItems.push_back(std::move(v));
            return true;
        }
        const TfsXMLItem& first = *el.Items(i++);
        if (first.Name() != "node") throw EfsError(msg::VariableRequired);
        AnsiString name = first.Prop("text");
        C.NotePos(TokenStart(first));
        if (!First(el, name, TokenStart(first))) return false;
        for (; i < n; ++i) {
            const TfsXMLItem& c = *el.Items(i);
            if (c.Name() == "expr") {
                // An argument belongs to the item pushed last. For a[i] the children are the nodes
                // "a" and "[" and then the expression i: the bracket pushes the accessor or marks
                // the item as indexed, and i then lands in its Args.
                D.Items.back().Args.push_back(TfsExpression::Build(c, C));
            } else if (c.Name() == "node") {
                C.NotePos(TokenStart(c));
                if (!Next(el, c.Prop("text"), c.Prop("pos"))) return false;
            }
        }
        // A destructor designator ends in the object, so the call of Free is added as one more
        // item. It is looked up in TObject, whatever the object's own class.
        if (Mode == dmDestructor) {
            TfsCustomVariable* last = D.Items.back().Ref;
            if (last->Typ != fvtClass && last->Typ != fvtVariant) throw EfsError(msg::ClassTypeRequired);
            TfsClassVariable* obj = C.Script->FindClass("TObject");
            TfsCustomHelper* fr = obj ? obj->Find("Free") : nullptr;
            if (!fr) throw EfsError(msg::UndeclaredIdentifier + fsQuoted("Free"));
            Push(fr, {});
        }
        // Must come after the loop, because an item's arguments arrive only after the item itself
        // was pushed.
        CheckArguments();
        return true;
    }

private:
    TfsDesignator& D;
    TfsCompileContext& C;
    TfsDesignatorMode Mode;

    // Does the casts once here, so that Walk can test plain fields on each evaluation. The item
    // does not own ref: an object made for this designator must also go into FOwnItems.
    void Push(TfsCustomVariable* ref, const AnsiString& pos) {
        TfsDesignatorItem it;
        it.Ref = ref;
        it.SourcePos = pos;
        it.Helper = dynamic_cast<TfsCustomHelper*>(ref);
        it.Proc = dynamic_cast<TfsProcVariable*>(ref);
        it.Method = dynamic_cast<TfsMethodHelper*>(ref);
        it.RefIsDesignator = dynamic_cast<TfsDesignator*>(ref) != nullptr;
        D.Items.push_back(std::move(it));
    }

    // Copies the element, so that binding later does not depend on the parsed tree. Given a
    // prefix, it puts that name in front: inside a with on the Variant v, the name Caption is kept
    // as v.Caption.
    void KeepLate(const TfsXMLItem& el, const AnsiString* prefix) {
        D.FLateElement = std::make_unique<TfsXMLItem>();
        D.FLateElement->Assign(el);
        if (prefix) {
            TfsXMLItem* n = D.FLateElement->AddItem(std::make_unique<TfsXMLItem>(
                "node", "text=\"" + fsEscapeAttr(*prefix) + "\" pos=\"" + el.Prop("pos") + "\""));
            D.FLateElement->InsertItem(0, n);
        }
        D.FLateScript = C.Script;
        D.FLateUnit = C.UnitName();
        // Drops the links found so far, since the late build starts again from the head. Until
        // then the designator counts as a Variant.
        D.Items.clear();
        D.Typ = fvtVariant;
        D.TypeName = "Variant";
    }

    bool First(const TfsXMLItem& el, const AnsiString& name, const AnsiString& pos) {
        // Goes from the innermost with outwards, so that the nearest object having the member
        // wins.
        for (size_t w = C.WithStack.size(); w-- > 0;) {
            TfsCustomVariable* with = C.WithStack[w];
            if (with->Typ == fvtVariant) {
                // The members of a Variant are unknown at this point. A name the script knows is
                // taken as that variable, without asking the outer withs; any other name waits for
                // run time.
                if (!C.Script->FindVariable(name)) {
                    KeepLate(el, &with->Name());
                    return false;
                }
                break;
            }
            if (with->Typ == fvtClass)
                if (TfsClassVariable* cls = C.Script->FindClass(with->TypeName))
                    if (TfsCustomHelper* m = cls->Find(name)) {
                        // The with variable goes in as an item of its own, so the member finds its
                        // parent value just as if it had been written out.
                        Push(with, pos);
                        Push(m, pos);
                        return true;
                    }
        }
        TfsCustomVariable* ref = C.Script->FindVariable(name);
        if (!ref) {
            // With DeclareVars set an unknown name is an error. Without it the name becomes a
            // Variant variable of the program.
            if (C.DeclareVars) throw EfsError(msg::UndeclaredIdentifier + fsQuoted(name));
            auto v = std::make_unique<TfsVariable>(name, fvtVariant, "Variant");
            v->OnGetVarValue = C.Program->OnGetVarValue;
            // The raw pointer is taken before the move. The program owns the variable from then
            // on, so it does not go into FOwnItems.
            ref = v.get();
            C.Program->Add(name, std::move(v));
        }
        if (Mode == dmConstructor) {
            auto* cls = dynamic_cast<TfsClassVariable*>(ref);
            if (!cls) throw EfsError(msg::ClassTypeRequired);
            // The class stays in the chain in front of Create, because CheckArguments takes the
            // type of the result from the item before the constructor.
            Push(cls, pos);
            TfsCustomHelper* create = cls->Find("Create");
            if (!create) throw EfsError(msg::UndeclaredIdentifier + fsQuoted("Create"));
            Push(create, pos);
            return true;
        }
        Push(ref, pos);
        return true;
    }

    // The class of a host object's property that no module declared (a
    // report object's frame): declared now from its type information, in
    // the outermost script, so that its published properties are members.
    TfsClassVariable* DeclareFromTypeInfo(TfsCustomVariable* r, TObject* object, const AnsiString& typeName) {
        const TClassInfo* info = nullptr;
        // Tries the property's declared class first, then the class of the object at hand, then a
        // lookup by name.
        if (auto* p = dynamic_cast<TfsPropertyHelper*>(r); p && p->PropInfo) info = p->PropInfo->PropClass();
        if (!info && object) info = ClassInfoOf(*object);
        if (!info) info = FindClass(typeName);
        // The class found must bear the very name asked for. Otherwise null is returned and Next
        // reports the type as unknown.
        if (!info || !SameText(info->Name(), typeName)) return nullptr;
        TfsScript* top = C.Script;
        while (top->ParentScript()) top = top->ParentScript();
        const TClassInfo* parent = info->Parent();
        return top->DeclareClass(info, parent ? parent->Name() : AnsiString("TObject"));
    }

    // Resolves one node against the last item: it pushes a new item, marks the last one as
    // indexed, or leaves it to take more arguments. False means the whole designator was kept for
    // run time.
    bool Next(const TfsXMLItem& el, const AnsiString& name, const AnsiString& pos) {
        // This reference points into D.Items, and a Push may move the items. Use r after a Push,
        // not last.
        TfsDesignatorItem& last = D.Items.back();
        TfsCustomVariable* r = last.Ref;
        const bool index = name == "[";
        // An indexed property takes its bracket itself: no item is added, and the expressions that
        // follow become its arguments. For Items[0] the chain gets one item with one argument.
        if (auto* m = dynamic_cast<TfsMethodHelper*>(r); m && m->IndexMethod && last.Args.empty() && !last.IsIndex) {
            if (!index) throw EfsError(msg::IndexRequired);
            last.IsIndex = true;
            return true;
        }
        // a[i][j] on an array of two dimensions is a[i, j].
        if (auto* a = dynamic_cast<TfsArrayHelper*>(r);
            a && !a->Free && index && static_cast<int>(last.Args.size()) < a->ParamCount())
            return true;
        TfsVarType type = r->Typ;
        AnsiString typeName = r->TypeName;
        // What follows a constructor call is a member of the new object, whose class is named by
        // the item before.
        if (type == fvtConstructor && D.Items.size() >= 2) {
            type = fvtClass;
            typeName = D.Items[D.Items.size() - 2].Ref->TypeName;
        }
        TObject* object = nullptr;
        if (type == fvtVariant) {
            // Only a plain variable has a value that can be looked at while building. A property
            // or function of type Variant counts as Null here, since reading it would run it.
            Variant v = IsPlainVariable(r) ? r->FValue : Variant::Null();
            if (v.IsEmptyOrNull()) {
                if (gLateBuild) throw EVariantError(msg::InvalidVarCast);
                KeepLate(el, nullptr);
                return false;
            }
            if (v.Type() == TVarType::varDispatch) {
                auto h = std::make_unique<TfsOLEHelper>(name, fvtVariant, "Variant");
                Push(h.get(), pos);
                D.FOwnItems.push_back(std::move(h));
                return true;
            }
            if (v.IsArray()) {
                if (!index) throw EfsError(msg::IndexRequired);
                // The accessor takes its index from the expressions that follow.
                Push(EngineHelper(C, "__ArrayHelper", D.FOwnItems), pos);
                return true;
            }
            if (v.IsString()) {
                type = fvtString;
            } else if (v.Type() == TVarType::varObject && v.AsObject()) {
                object = v.AsObject();
                // From here the value is handled as if it had been declared with its object's
                // actual class, which the switch below looks up.
                type = fvtClass;
                const TClassInfo* ci = ClassInfoOf(*object);
                typeName = ci ? ci->Name() : AnsiString(object->ClassName());
            }
        }
        switch (type) {
            case fvtString: case fvtChar:
                if (!index) throw EfsError(msg::StringsNoMembers);
                Push(EngineHelper(C, "__StringHelper", D.FOwnItems), pos);
                return true;
            case fvtClass: {
                TfsClassVariable* cls = C.Script->FindClass(typeName);
                if (!cls) cls = DeclareFromTypeInfo(r, object, typeName);
                if (!cls) throw EfsError(msg::UnknownType + fsQuoted(typeName));
                if (index) {
                    if (!cls->DefProperty) throw EfsError(Format(msg::NoDefaultProperty, {typeName}));
                    Push(cls->DefProperty, pos);
                    // The bracket has already been used up to reach the default property. Without
                    // the mark CheckArguments would throw IndexRequired.
                    D.Items.back().IsIndex = true;
                    return true;
                }
                // Members of the class come before child components, so a child with the same name
                // as a property is not reached this way.
                if (TfsCustomHelper* m = cls->Find(name)) {
                    Push(m, pos);
                    return true;
                }
                if (!object && IsPlainVariable(r) && r->FValue.Type() == TVarType::varObject) object = r->FValue.AsObject();
                if (auto* comp = dynamic_cast<TComponent*>(object))
                    if (TComponent* child = comp->FindComponent(name)) {
                        const TClassInfo* ci = ClassInfoOf(*child);
                        auto v = std::make_unique<TfsVariable>(name, fvtClass, ci ? ci->Name() : AnsiString(child->ClassName()));
                        // The child is looked up once, while building. The designator keeps that
                        // very object in a read-only variable and does not search again on
                        // evaluation.
                        v->FValue = Variant(static_cast<TObject*>(child));
                        v->IsReadOnly = true;
                        Push(v.get(), pos);
                        D.FOwnItems.push_back(std::move(v));
                        return true;
                    }
                throw EfsError(msg::UndeclaredIdentifier + fsQuoted(name));
            }
            case fvtArray:
                if (!index) throw EfsError(msg::UndeclaredIdentifier + fsQuoted(name));
                // An array with an accessor of its own uses it, and thereby its declared bounds.
                // CheckArguments compares this same pointer to choose the fast array form.
                if (r->RefItem && dynamic_cast<TfsArrayHelper*>(r->RefItem)) Push(r->RefItem, pos);
                else Push(EngineHelper(C, "__ArrayHelper", D.FOwnItems), pos);
                return true;
            default:
                throw EfsError(msg::ArrayTypeRequired);
        }
    }

    // Checks the count and type of each item's arguments, fills in the defaults, and then settles
    // the type and Kind of the whole. With three parameters, one of them required, a single
    // argument passes and two defaults are appended.
    void CheckArguments() {
        for (TfsDesignatorItem& it : D.Items) {
            if (it.RefIsDesignator) continue;
            TfsCustomVariable* r = it.Ref;
            if (auto* m = dynamic_cast<TfsMethodHelper*>(r); m && m->IndexMethod && !it.IsIndex)
                throw EfsError(msg::IndexRequired);
            // Taken before the defaults are appended, so the type check below covers only the
            // arguments written in the source.
            const int given = static_cast<int>(it.Args.size());
            if (given > 0 || r->ParamCount() > 0) C.NotePos(it.SourcePos);
            if (given < r->RequiredParamCount()) throw EfsError(msg::NotEnoughParams);
            if (given > r->ParamCount()) throw EfsError(msg::TooManyParams);
            for (int k = given; k < r->ParamCount(); ++k) {
                TfsParamItem* p = r->Params(k);
                // The free array accessor takes as many indexes as given.
                if (auto* a = dynamic_cast<TfsArrayHelper*>(r); a && a->Free) break;
                it.Args.push_back(TfsExpression::Constant(C.Script, p->DefValue));
            }
            for (int k = 0; k < given; ++k) {
                TfsParamItem* p = r->Params(k);
                // Makes Walk write the values back after the call, and keeps the call out of the
                // shorter forms that do not.
                if (p->IsVarParam) it.HasVarParams = true;
                if (!fsAssignCompatible(*p, *it.Args[static_cast<size_t>(k)], C.Script))
                    throw EfsError(fsIncompatibleMessage(*p, *it.Args[static_cast<size_t>(k)]));
            }
        }
        if (D.Items.empty()) return;
        const TfsDesignatorItem& last = D.Items.back();
        D.Typ = last.Ref->Typ;
        D.TypeName = last.Ref->TypeName;
        // A constructor's value is the new object, so the designator takes the class from the item
        // before.
        if (D.Typ == fvtConstructor && D.Items.size() >= 2) {
            D.Typ = fvtClass;
            D.TypeName = D.Items[D.Items.size() - 2].Ref->TypeName;
        }
        D.IsReadOnly = last.Ref->IsReadOnly;
        // Kind chooses the subclass made in Build: 1 is a plain variable, 2 a character of a
        // string variable, 3 an element of an array variable, 4 a host method called alone.
        // Whatever matches none of these goes through Walk.
        if (D.Items.size() == 1 && IsPlainVariable(last.Ref) && last.Args.empty()) {
            D.Kind = 1;
            D.RefVar = last.Ref;
        } else if (D.Items.size() == 2 && IsPlainVariable(D.Items[0].Ref) && D.Items[0].Args.empty()) {
            TfsCustomVariable* v = D.Items[0].Ref;
            if ((v->Typ == fvtString || v->Typ == fvtChar) && dynamic_cast<TfsStringHelper*>(D.Items[1].Ref)) {
                D.Kind = 2;
                // The three-index limit goes with the three slots in TfsArrayDesignator::Index.
                // Raise both together.
                D.RefVar = v;
            } else if (v->Typ == fvtArray && D.Items[1].Ref == v->RefItem && v->RefItem && v->RefItem->ParamCount() <= 3) {
                D.Kind = 3;
                D.RefVar = v;
            }
        } else if (D.Items.size() == 1 && Mode == dmPlain && last.Method && !last.Method->IndexMethod &&
                   !last.Method->IsMacro && !last.HasVarParams && !last.IsIndex) {
            D.Kind = 4;
        }
    }
};

TfsDesignator::TfsDesignator(TfsScript* script) : TfsCustomVariable({}, fvtVariant, "Variant"), FScript(script) {}
TfsDesignator::~TfsDesignator() = default;

// Builds into a local object first, because the subclass depends on the Kind, known only at the
// end. The results are then carried over one by one, so a new field filled by the builder must be
// added to this list too.
std::unique_ptr<TfsDesignator> TfsDesignator::Build(const TfsXMLItem& dsgn, TfsCompileContext& ctx,
                                                    TfsDesignatorMode mode) {
    TfsDesignator d(ctx.Script);
    d.SourcePos = dsgn.Prop("pos");
    TfsDesignatorBuilder(d, ctx, mode).Build(dsgn);
    std::unique_ptr<TfsDesignator> r;
    switch (d.Kind) {
        case 1: r = std::make_unique<TfsVariableDesignator>(ctx.Script); break;
        case 2: r = std::make_unique<TfsStringDesignator>(ctx.Script); break;
        case 3: r = std::make_unique<TfsArrayDesignator>(ctx.Script); break;
        case 4: r = std::make_unique<TfsHostCallDesignator>(ctx.Script); break;
        default: r = std::make_unique<TfsDesignator>(ctx.Script); break;
    }
    r->Kind = d.Kind;
    r->RefVar = d.RefVar;
    r->Items = std::move(d.Items);
    r->Typ = d.Typ;
    r->TypeName = d.TypeName;
    r->IsReadOnly = d.IsReadOnly;
    r->SourcePos = d.SourcePos;
    // Moving the list leaves the owned objects where they are, so the Ref pointers in Items stay
    // valid.
    r->FOwnItems = std::move(d.FOwnItems);
    r->FLateElement = std::move(d.FLateElement);
    r->FLateScript = d.FLateScript;
    r->FLateUnit = d.FLateUnit;
    return r;
}

// Builds the kept element again, now that the variables have values. If that throws, FLate stays
// empty and the next use tries again.
void TfsDesignator::Bind() {
    TLateContext ctx;
    ctx.Script = ctx.Program = FLateScript;
    ctx.Unit = FLateUnit;
    // The former value is put back on both ways out, since one bind can run inside another.
    const bool was = gLateBuild;
    gLateBuild = true;
    try {
        FLate = Build(*FLateElement, ctx);
    } catch (...) {
        gLateBuild = was;
        throw;
    }
    gLateBuild = was;
}

namespace {
// Keeps the parameters of a host method while an outer call of it is
// still reading its arguments into them.
class TParamGuard {
public:
    explicit TParamGuard(TfsMethodHelper* m) {
        // With no outer call filling the parameters there is nothing to keep. FMethod then stays
        // null and the destructor does nothing.
        if (!m || m->Filling == 0) return;
        FMethod = m;
        for (int i = 0; i < m->ParamCount(); ++i) FSaved.push_back(m->Params(i)->FValue);
    }
    ~TParamGuard() {
        if (!FMethod) return;
        for (int i = 0; i < FMethod->ParamCount(); ++i)
            FMethod->Params(i)->FValue = std::move(FSaved[static_cast<size_t>(i)]);
    }
    TParamGuard(const TParamGuard&) = delete;
    TParamGuard& operator=(const TParamGuard&) = delete;

private:
    TfsMethodHelper* FMethod = nullptr;
    std::vector<Variant> FSaved;
};
}  // namespace

// Follows the chain from left to right, with current carrying each item's value to the next as its
// parent value. When writing, only the last item gets SetValue: for A.B.C := 5, A and B are read
// and C is set.
void TfsDesignator::Walk(Variant& current, const Variant* write) {
    const size_t n = Items.size();
    if (n == 1 && !write) {
        // A call of a script routine with at most one plain argument.
        TfsDesignatorItem& it = Items[0];
        TfsProcVariable* proc = it.Proc;
        if (proc && !it.HasVarParams && it.Args.size() <= 1 && !proc->IsMacro) {
            Variant arg;
            const bool hasArg = !it.Args.empty();
            // The argument is read before Executing is looked at and before the locals are saved,
            // because it may itself call this routine.
            if (hasArg) arg = it.Args[0]->Eval(arg);
            const bool recursive = proc->Executing;
            // The routine has one set of locals. A call made while it is running must put them
            // aside and bring them back on both ways out, or the outer run would go on with the
            // inner values.
            if (recursive) proc->SaveLocals();
            try {
                if (hasArg) proc->Params(0)->SetValue(arg);
                proc->NeedResult = FNeedResult;
                fsRunRoutine(proc);
                // Taken before RestoreLocals brings back the state of the outer run.
                if (proc->IsFunc && proc->RefItem) current = proc->RefItem->FValue;
                else current = Variant::Null();
            } catch (...) {
                if (recursive) proc->RestoreLocals();
                throw;
            }
            if (recursive) proc->RestoreLocals();
            return;
        }
    }
    TfsCustomVariable* prev = nullptr;
    for (size_t k = 0; k < n; ++k) {
        TfsDesignatorItem& it = Items[k];
        TfsCustomVariable* r = it.Ref;
        const bool last = k + 1 == n;
        if (it.RefIsDesignator) {
            if (last && write) r->SetValue(*write);
            else current = r->GetValue();
            prev = r;
            continue;
        }
        if (it.Helper) {
            it.Helper->ParentRef = prev;
            it.Helper->ParentValue = k == 0 ? Variant::Null() : current;
            it.Helper->Script = FScript;
        }
        const size_t argc = it.Args.size();
        // All arguments are read before any parameter is written: an argument
        // may call the same routine.
        Variant one;
        std::vector<Variant> many;
        if (argc == 1) {
            // A macro receives the argument's source text; the argument is not evaluated.
            if (r->IsMacro) one = Variant(it.Args[0]->Source());
            else one = it.Args[0]->Eval(one);
        } else if (argc > 1) {
            many.resize(argc);
            for (size_t j = 0; j < argc; ++j) {
                if (r->IsMacro) many[j] = Variant(it.Args[j]->Source());
                else many[j] = it.Args[j]->Eval(many[j]);
            }
        }
        const bool recursive = it.Proc && it.Proc->Executing;
        if (recursive) it.Proc->SaveLocals();
        TParamGuard guard(it.Method);
        std::vector<Variant> back;
        try {
            if (r->IsMacro) {
                // Texts, whatever the parameters' types.
                for (size_t j = 0; j < argc; ++j) r->Params(static_cast<int>(j))->FValue = argc == 1 ? one : many[j];
            } else if (argc == 1) {
                r->Params(0)->SetValue(one);
            } else {
                for (size_t j = 0; j < argc; ++j) r->Params(static_cast<int>(j))->SetValue(many[j]);
            }
            if (last && write) {
                r->SetValue(*write);
            } else {
                // The value of an inner item is needed as the parent of the next one. Only the
                // last item follows the caller's wish.
                r->NeedResult = !last || FNeedResult;
                current = r->GetValue();
            }
            // Copied while the parameters still hold this call's values, since RestoreLocals may
            // replace them.
            if (it.HasVarParams)
                for (size_t j = 0; j < argc; ++j) back.push_back(r->Params(static_cast<int>(j))->FValue);
        } catch (...) {
            if (recursive) it.Proc->RestoreLocals();
            throw;
        }
        if (recursive) it.Proc->RestoreLocals();
        // Written back only after RestoreLocals. In a recursive call the argument may be a local
        // of the outer run, and restoring afterwards would undo the assignment.
        if (it.HasVarParams)
            for (size_t j = 0; j < argc; ++j)
                if (r->Params(static_cast<int>(j))->IsVarParam) it.Args[j]->SetValue(back[j]);
        prev = r;
    }
}

const Variant& TfsDesignator::Eval(Variant& tmp) {
    if (FLateElement) {
        // Bound on first use; later reads and writes share the same FLate.
        if (!FLate) Bind();
        return FLate->Eval(tmp);
    }
    Walk(tmp, nullptr);
    return tmp;
}

void TfsDesignator::Write(const Variant& v) {
    if (FLateElement) {
        if (!FLate) Bind();
        FLate->Write(v);
        return;
    }
    Variant tmp;
    Walk(tmp, &v);
}

// Takes the direct way when the method offers one and the arguments match its parameters in
// number, at most kDirectArgs. Otherwise the values go through the parameters and GetValue.
const Variant& TfsHostCallDesignator::Eval(Variant& tmp) {
    TfsDesignatorItem& it = Items[0];
    TfsMethodHelper* m = it.Method;
    const size_t argc = it.Args.size();
    if (m->Direct && argc <= kDirectArgs && argc == static_cast<size_t>(m->ParamCount())) {
        // A procedure's value is Empty, whatever tmp held.
        if (!tmp.IsEmpty()) tmp = Variant();
        RunDirect(tmp);
        return tmp;
    }
    TParamGuard guard(m);
    // Tells a nested call of the same method that its parameters are in use. In Max(1, Max(2, 3))
    // the outer call has stored 1 when the inner one starts; the inner guard saves it, 2 and 3 are
    // written, and 1 is back before the outer call stores its second argument.
    ++m->Filling;
    try {
        for (size_t j = 0; j < argc; ++j) {
            Variant t;
            m->Params(static_cast<int>(j))->SetValue(it.Args[j]->Eval(t));
        }
    } catch (...) {
        // The count must also drop when an argument throws, or later calls would take the
        // parameters for still in use.
        --m->Filling;
        throw;
    }
    --m->Filling;
    // The method stands alone here, so a parent left in the shared helper by an earlier Walk is
    // cleared.
    m->ParentRef = nullptr;
    if (!m->ParentValue.IsNull()) m->ParentValue = Variant::Null();
    m->Script = FScript;
    m->NeedResult = FNeedResult;
    tmp = m->GetValue();
    return tmp;
}

namespace {
// Values for the arguments of a direct call, made only as many as used.
struct TScratch {
    TScratch() {}
    ~TScratch() {
        // The union constructs and destroys nothing by itself, so exactly the values made by Next
        // are destroyed here.
        for (size_t i = 0; i < Count; ++i) V[i].~Variant();
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;
    // There is no bounds check. RunDirect calls this at most once for each argument, which keeps
    // it within kDirectArgs.
    Variant& Next() { return *new (&V[Count++]) Variant(); }
    union {
        Variant V[TfsHostCallDesignator::kDirectArgs];
    };
    size_t Count = 0;
};
}  // namespace

// The count test matches the one in Eval and must change with it. In addition the method has to be
// a function.
bool TfsHostCallDesignator::CallsDirect() const {
    const TfsDesignatorItem& it = Items[0];
    const TfsMethodHelper* m = it.Method;
    return m->Direct && m->IsFunction && it.Args.size() <= kDirectArgs &&
           it.Args.size() == static_cast<size_t>(m->ParamCount());
}

// Works out once what stays the same from call to call. It runs from the last argument to the
// first, so that laterCallsNothing tells whether anything read after argument j can run code.
void TfsHostCallDesignator::PlanDirect() {
    TfsDesignatorItem& it = Items[0];
    bool laterCallsNothing = true;
    for (size_t j = it.Args.size(); j-- > 0;) {
        TDirectArg& a = FArgs[j];
        const TfsExpression& e = *it.Args[j];
        a.Param = it.Method->Params(static_cast<int>(j));
        a.Constant = e.IsConstant();
        // The pointer is kept for all later calls, so what DirectValue returns must stay in place
        // as long as this designator.
        a.Fixed = e.DirectValue();
        a.Takes = a.Constant && a.Param->TakesAsIs(*a.Fixed);
        // An argument may be passed without a copy only if nothing read after it can change it. In
        // F(x, G()), where G is a call, x is copied before G runs; in F(G(), x) it is not.
        a.InPlace = a.Constant || laterCallsNothing;
        laterCallsNothing = laterCallsNothing && e.CallsNothing();
    }
    FPlanned = true;
}

void TfsHostCallDesignator::RunDirect(Variant& out) {
    if (!FPlanned) PlanDirect();
    TfsDesignatorItem& it = Items[0];
    const size_t argc = it.Args.size();
    // Every argument is read before any parameter is written: an argument
    // may call the same function.
    TScratch t;
    Variant* slots[kDirectArgs];
    bool convert = false, aliased = false;
    for (size_t j = 0; j < argc; ++j) {
        const TDirectArg& a = FArgs[j];
        const Variant* v = a.Fixed;
        if (!v) {
            Variant& own = t.Next();
            v = &it.Args[j]->Eval(own);
            // Eval may return a value stored elsewhere, such as a variable's own. It is copied if
            // a later argument could still change it.
            if (v != &own && !a.InPlace) v = &(own = *v);
        } else if (!a.InPlace) {
            v = &(t.Next() = *v);
        }
        // Read only: calls with var parameters do not come here.
        slots[j] = const_cast<Variant*>(v);
        if (a.Constant) {
            // A constant's fit was settled in the plan. Other values are tested on each call,
            // because a Variant may hold another type next time.
            convert = convert || !a.Takes;
        } else {
            convert = convert || !a.Param->TakesAsIs(*v);
            // The result may go into the very variable passed as an argument, as in x := F(x).
            aliased = aliased || v == &out;
        }
    }
    if (convert)
        for (size_t j = 0; j < argc; ++j) {
            // Values that fit go in as they are. The others are converted by SetValue, and the
            // slot is pointed at the parameter holding the converted value.
            TfsParamItem* p = FArgs[j].Param;
            if (p->TakesAsIs(*slots[j])) continue;
            p->SetValue(*slots[j]);
            slots[j] = &p->FValue;
        }
    TfsMethodHelper* m = it.Method;
    if (aliased) {
        // The result may not overwrite an argument before the function has read it.
        Variant r;
        m->CallDirect(TfsArgs(slots, argc), r);
        out = std::move(r);
        return;
    }
    m->CallDirect(TfsArgs(slots, argc), out);
}

// Returns the variable's own value without a copy and leaves tmp untouched, so callers must use
// the returned reference. Only a variable with OnGetVarValue is read into tmp.
const Variant& TfsVariableDesignator::Eval(Variant& tmp) {
    if (RefVar->OnGetVarValue) return tmp = RefVar->GetValue();
    return RefVar->FValue;
}

void TfsVariableDesignator::Write(const Variant& v) { RefVar->SetValue(v); }

// Characters count from 1: for 'abc', index 2 gives 'b', while 0 or 4 gives an empty string, not
// an error.
const Variant& TfsStringDesignator::Eval(Variant& tmp) {
    Variant t;
    const Variant& idx = Items[1].Args[0]->Eval(t);
    // Fetched after the index was evaluated, since that expression may change the variable. A
    // value that is not a string is read through a text copy.
    const AnsiString* s = RefVar->FValue.IfString();
    AnsiString copy;
    if (!s) {
        copy = RefVar->FValue.AsString();
        s = &copy;
    }
    int64_t k = idx.AsInt64();
    if (k < 1 || k > static_cast<int64_t>(s->size())) return tmp = Variant(AnsiString());
    return tmp = Variant(AnsiString(1, (*s)[static_cast<size_t>(k - 1)]));
}

// Changes one character in place, using only the first one of v: 'abc' with 'XY' written at 2
// becomes 'aXc'. An empty v or an index out of range changes no character.
void TfsStringDesignator::Write(const Variant& v) {
    Variant t;
    int64_t k = Items[1].Args[0]->Eval(t).AsInt64();
    AnsiString c = v.AsString();
    // A value of another type is first turned into a string in the variable itself, so that there
    // is text to change in place.
    if (!RefVar->FValue.IfString()) RefVar->SetValue(Variant(RefVar->FValue.AsString()));
    AnsiString* s = RefVar->FValue.IfString();
    if (!s || c.empty() || k < 1 || k > static_cast<int64_t>(s->size())) return;
    (*s)[static_cast<size_t>(k - 1)] = c[0];
}

// Turns the indexes into a position from 0. With bounds 5..9 the index 7 gives 2, and 4 or 10
// throws. One index on one dimension is handled here; the rest goes to FlatIndex.
size_t TfsArrayDesignator::Index() {
    auto* h = static_cast<TfsArrayHelper*>(RefVar->RefItem);
    const auto& args = Items[1].Args;
    if (args.size() == 1 && h->Bounds().size() == 1) {
        Variant t;
        const Variant& v = args[0]->Eval(t);
        const int32_t* p = v.IfInteger();
        const int64_t k = p ? *p : v.AsInt64();
        const auto [lo, hi] = h->Bounds()[0];
        if (k < lo || k > hi) throw EVariantError(msg::ArrayIndexOutOfBounds);
        return static_cast<size_t>(k - lo);
    }
    Variant idx[3], t[3];
    const int n = static_cast<int>(args.size());
    if (n < 1 || n > 3) throw EVariantError(msg::ArrayIndexOutOfBounds);
    for (int i = 0; i < n; ++i) idx[i] = args[static_cast<size_t>(i)]->Eval(t[i]);
    return h->FlatIndex(idx, n);
}

const Variant& TfsArrayDesignator::Eval(Variant& tmp) {
    auto* h = static_cast<TfsArrayHelper*>(RefVar->RefItem);
    // A copy: the array may be replaced while the value is still in use.
    return tmp = h->ReadElement(RefVar->FValue, Index());
}

// Index is worked out before WriteElement starts, so an index it rejects leaves the array as it
// was.
void TfsArrayDesignator::Write(const Variant& v) {
    auto* h = static_cast<TfsArrayHelper*>(RefVar->RefItem);
    h->WriteElement(RefVar->FValue, Index(), v);
}
