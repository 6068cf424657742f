#include "platform/component.h"

#include <algorithm>

#include "platform/exception.h"

TComponent::~TComponent() {
    FDestroying = true;
    for (TComponent* c : std::vector<TComponent*>(FFreeNotifies)) {
        c->Notification(this, TOperation::opRemove);
        auto& v = c->FFreeNotifies;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    FFreeNotifies.clear();
    if (FOwner && !FOwner->FDestroying) FOwner->Notification(this, TOperation::opRemove);
    // Children go last-created first.
    while (!FComponents.empty()) {
        std::unique_ptr<TComponent> c = std::move(FComponents.back());
        FComponents.pop_back();
        c->FOwner = nullptr;
        c.reset();
    }
}

void TComponent::ValidateRename(const AnsiString& newName) const {
    if (!newName.empty() && !IsValidIdent(newName))
        throw EComponentError(Format(msg::InvalidName, {AnsiToUtf8(newName)}));
    if (FOwner && !newName.empty()) {
        TComponent* other = FOwner->FindComponent(newName);
        if (other && other != this)
            throw EComponentError(Format(msg::DuplicateName, {AnsiToUtf8(newName)}));
    }
}

void TComponent::SetName(const AnsiString& name) {
    if (name == FName) return;
    ValidateRename(name);
    FName = name;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (auto& c : FComponents)
        if (SameText(c->FName, name)) return c.get();
    return nullptr;
}

void TComponent::InsertComponent(std::unique_ptr<TComponent> c) {
    if (!c->FName.empty()) {
        TComponent* other = FindComponent(c->FName);
        if (other) throw EComponentError(Format(msg::DuplicateName, {AnsiToUtf8(c->FName)}));
    }
    c->FOwner = this;
    TComponent* raw = c.get();
    FComponents.push_back(std::move(c));
    Notification(raw, TOperation::opInsert);
}

std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent* c) {
    for (auto it = FComponents.begin(); it != FComponents.end(); ++it) {
        if (it->get() == c) {
            std::unique_ptr<TComponent> p = std::move(*it);
            FComponents.erase(it);
            p->FOwner = nullptr;
            Notification(c, TOperation::opRemove);
            return p;
        }
    }
    return nullptr;
}

void TComponent::Free() {
    if (FOwner) {
        std::unique_ptr<TComponent> p = FOwner->RemoveComponent(this);
        p.reset();
    } else {
        delete this;
    }
}

void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), other) == FFreeNotifies.end())
        FFreeNotifies.push_back(other);
    if (std::find(other->FFreeNotifies.begin(), other->FFreeNotifies.end(), this) == other->FFreeNotifies.end())
        other->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    auto& a = FFreeNotifies;
    a.erase(std::remove(a.begin(), a.end(), other), a.end());
    auto& b = other->FFreeNotifies;
    b.erase(std::remove(b.begin(), b.end(), this), b.end());
}

void TComponent::Notification(TComponent*, TOperation) {}
