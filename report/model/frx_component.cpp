#include "report/model/frx_component.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/exception.h"
#include "platform/format_settings.h"
#include "platform/rtti.h"
#include "report/storage/xml_document.h"

namespace {

// A child owned by no one belongs to whoever holds it; it is only let go.
void FreeChild(TfrxComponent* c) {
    if (c->Owner()) c->Free();
    else c->SetParent(nullptr);
}

const bool kDescribed = [] {
    DescribeClass<TfrxComponent, TComponent>("TfrxComponent")
        .Property("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft)
        .Property("Top", &TfrxComponent::Top, &TfrxComponent::SetTop)
        .Property("Width", &TfrxComponent::Width, &TfrxComponent::SetWidth)
        .Property("Height", &TfrxComponent::Height, &TfrxComponent::SetHeight);
    return true;
}();

}  // namespace

struct TfrxComponent::TNameIndex {
    // Names need not be unique in a tree; the first in pre-order wins.
    std::unordered_map<std::string, std::vector<TfrxComponent*>, TIdentHash, TIdentEqual> ByName;
};

namespace {
thread_local uint64_t tDestroyed = 0;
}  // namespace

uint64_t TfrxComponent::DestroyedCount() { return tDestroyed; }

TfrxComponent::TfrxComponent() = default;

TfrxComponent::~TfrxComponent() {
    ++tDestroyed;
    // Deepest first, so that no destructor has children left to recurse into.
    std::vector<TfrxComponent*> all = AllObjects();
    for (auto it = all.rbegin(); it != all.rend(); ++it) FreeChild(*it);
    if (FParent) {
        if (FParentReport) FParentReport->IndexRemove(this, Name());
        FParent->RemoveChild(this);
    }
}

TfrxComponent::TNameIndex* TfrxComponent::Names() {
    if (!FNames) {
        FNames = std::make_unique<TNameIndex>();
        std::vector<TfrxComponent*> held;
        for (TfrxComponent* c : FObjects) c->CollectSameReport(held);
        for (TfrxComponent* c : held) IndexAdd(c);
    }
    return FNames.get();
}

void TfrxComponent::CollectSameReport(std::vector<TfrxComponent*>& Out) {
    std::vector<TfrxComponent*> stack{this};
    while (!stack.empty()) {
        TfrxComponent* c = stack.back();
        stack.pop_back();
        Out.push_back(c);
        if (!c->IsReport()) stack.insert(stack.end(), c->FObjects.rbegin(), c->FObjects.rend());
    }
}

void TfrxComponent::IndexAdd(TfrxComponent* Obj) {
    if (FNames && !Obj->Name().empty()) FNames->ByName[Obj->Name()].push_back(Obj);
}

void TfrxComponent::IndexRemove(TfrxComponent* Obj, std::string_view AName) {
    if (!FNames || AName.empty()) return;
    auto it = FNames->ByName.find(AName);
    if (it == FNames->ByName.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), Obj), v.end());
    if (v.empty()) FNames->ByName.erase(it);
}

TfrxComponent* TfrxComponent::CreateByClass(const TClassInfo& Class, TComponent* AOwner) {
    std::unique_ptr<TObject> obj = Class.Create();
    auto* frx = dynamic_cast<TfrxComponent*>(obj.get());
    if (!frx) return nullptr;
    obj.release();
    Place(std::unique_ptr<TfrxComponent>(frx), AOwner);
    return frx;
}

void TfrxComponent::Place(std::unique_ptr<TfrxComponent> Obj, TComponent* AOwner) {
    if (!AOwner) throw EComponentError("A report object needs an owner");
    TfrxComponent* raw = Obj.get();
    if (auto* parent = dynamic_cast<TfrxComponent*>(AOwner)) {
        TComponent* owner = parent->Report();
        (owner ? owner : parent)->InsertComponent(std::move(Obj));
        raw->SetParent(parent);
    } else {
        AOwner->InsertComponent(std::move(Obj));
    }
}

void TfrxComponent::SetParent(TfrxComponent* AParent) {
    if (FParent == AParent) return;
    if (AParent == this) throw EComponentError("An object cannot be placed inside itself");
    if (!FObjects.empty())
        for (TfrxComponent* p = AParent; p; p = p->FParent)
            if (p == this) throw EComponentError("An object cannot be placed inside itself");
    TfrxComponent* oldReport = FParentReport;
    TfrxComponent* newReport = AParent ? AParent->Report() : nullptr;
    if (FParent) FParent->RemoveChild(this);
    FParent = AParent;
    if (FParent) FParent->FObjects.push_back(this);
    if (oldReport == newReport) return;
    FParentReport = newReport;
    std::vector<TfrxComponent*> moved;
    CollectSameReport(moved);
    // Those below share this object's report, unless it is one itself.
    if (!IsReport())
        for (TfrxComponent* c : moved) c->FParentReport = newReport;
    if ((oldReport && oldReport->FNames) || (newReport && newReport->FNames))
        for (TfrxComponent* c : moved) {
            if (oldReport) oldReport->IndexRemove(c, c->Name());
            if (newReport) newReport->IndexAdd(c);
        }
}

void TfrxComponent::RemoveChild(TfrxComponent* Child) {
    for (size_t i = FObjects.size(); i-- > 0;)
        if (FObjects[i] == Child) {
            FObjects.erase(FObjects.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

std::vector<TfrxComponent*> TfrxComponent::AllObjects() const {
    std::vector<TfrxComponent*> out;
    std::vector<TfrxComponent*> stack(FObjects.rbegin(), FObjects.rend());
    while (!stack.empty()) {
        TfrxComponent* c = stack.back();
        stack.pop_back();
        out.push_back(c);
        stack.insert(stack.end(), c->FObjects.rbegin(), c->FObjects.rend());
    }
    return out;
}

TfrxComponent* TfrxComponent::FindObject(std::string_view AName) const {
    // A report looks its own objects up by name (those of a report inside it
    // only by the scan).
    if (IsReport() && !AName.empty()) {
        const TNameIndex* names = const_cast<TfrxComponent*>(this)->Names();
        auto it = names->ByName.find(AName);
        if (it == names->ByName.end()) return nullptr;
        if (it->second.size() == 1) return it->second.front();
    }
    return FindObjectScan(AName);
}

TfrxComponent* TfrxComponent::FindObjectScan(std::string_view AName) const {
    std::vector<TfrxComponent*> stack(FObjects.rbegin(), FObjects.rend());
    while (!stack.empty()) {
        TfrxComponent* c = stack.back();
        stack.pop_back();
        if (SameIdent(c->Name(), AName)) return c;
        stack.insert(stack.end(), c->FObjects.rbegin(), c->FObjects.rend());
    }
    return nullptr;
}

TfrxComponent* TfrxComponent::Report() const {
    return IsReport() ? const_cast<TfrxComponent*>(this) : FParentReport;
}

void TfrxComponent::Clear() {
    std::vector<TfrxComponent*> children = FObjects;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->IsInherited()) (*it)->Clear();
        else FreeChild(*it);
    }
}

void TfrxComponent::SetName(const AnsiString& AName) {
    if (SameText(AName, Name())) return;
    if (!AName.empty()) {
        if (TfrxComponent* r = Report()) {
            TfrxComponent* other = r->FindObject(AName);
            if (other && other != this) throw EComponentError("Duplicate name");
        }
        if (FIsInherited) throw EComponentError("clCantRen");
    }
    TfrxComponent* r = FParentReport;
    const AnsiString oldName = Name();
    TComponent::SetName(AName);
    if (r) {
        r->IndexRemove(this, oldName);
        r->IndexAdd(this);
    }
}

void TfrxComponent::SetBounds(double ALeft, double ATop, double AWidth, double AHeight) {
    SetLeft(ALeft);
    SetTop(ATop);
    SetWidth(AWidth);
    SetHeight(AHeight);
}

AnsiString TfrxComponent::Diff(TfrxComponent* AObj) {
    AnsiString s;
    // Against nothing every value counts as different.
    const double nan = std::nan("");
    DiffFloat(s, "l", FLeft, AObj ? AObj->FLeft : nan);
    if (DiffAlwaysTop()) AddAttr(s, "t", FloatToStr(FTop));
    else DiffFloat(s, "t", FTop, AObj ? AObj->FTop : nan);
    if (!DiffSkipsWidth()) DiffFloat(s, "w", FWidth, AObj ? AObj->FWidth : nan);
    DiffFloat(s, "h", FHeight, AObj ? AObj->FHeight : nan);
    if (!AObj || FVisible != AObj->FVisible) AddAttr(s, "Visible", FVisible ? "1" : "0");
    if (!AObj || Tag != AObj->Tag) AddAttr(s, "Tag", IntToStr(Tag));
    return s;
}

void TfrxComponent::AddAttr(AnsiString& Out, std::string_view Name, std::string_view Value) {
    Out += ' ';
    Out += Name;
    Out += "=\"";
    Out += Value;
    Out += '"';
}

void TfrxComponent::DiffFloat(AnsiString& Out, std::string_view Name, double Value, double Ref) {
    // NaN compares as different, so a missing reference writes the value.
    if (!(std::fabs(Value - Ref) <= 0.0001)) AddAttr(Out, Name, FloatToStr(Value));
}

void TfrxComponent::DiffBool(AnsiString& Out, std::string_view Name, bool Value, bool Ref) {
    if (Value != Ref) AddAttr(Out, Name, Value ? "1" : "0");
}

void TfrxComponent::DiffOrd(AnsiString& Out, std::string_view Name, int64_t Value, int64_t Ref) {
    if (Value != Ref) AddAttr(Out, Name, IntToStr(Value));
}

void TfrxComponent::DiffStr(AnsiString& Out, std::string_view Name, std::string_view Value, std::string_view Ref) {
    if (Value != Ref) AddAttr(Out, Name, EscapeAttr(Value));
}
