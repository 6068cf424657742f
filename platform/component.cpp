/*
 * Keeps components in a tree of owners and tells partners when one of them goes. Renaming and
 * InsertComponent check for duplicates through FindComponent, which scans a few components and
 * uses a hashed index for many; Adopt, RemoveComponent and Rename keep that index in step. A
 * component leaves through RemoveComponent or Free, or goes with its owner in the destructor.
 * TNotifyList holds the partners in order and gains a position index when it grows long.
 */
#include "platform/component.h"

#include <algorithm>

#include "platform/binary_stream.h"
#include "platform/exception.h"

namespace {

// Below this many components a scan is as quick as the index.
constexpr size_t kIndexThreshold = 16;

}  // namespace

void TComponent::IndexAdd(TComponent* c) {
    if (FNameIndex && !c->FName.empty()) FNameIndex->Add(c);
}

void TComponent::IndexRemove(TComponent* c) {
    // The table is probed by hash, so this must run while FNameHash is still that of the name c
    // was added under.
    if (FNameIndex && !c->FName.empty()) FNameIndex->Remove(c, c->FNameHash);
}

TComponent::~TComponent() {
    FDestroying = true;
    // Runs over a snapshot, since a Notification handler may call RemoveFreeNotification and so
    // edit the list. Derived parts of this object are already destroyed: a receiver may compare
    // the pointer but not use it as the derived type.
    for (TComponent* c : FFreeNotifies.Snapshot()) {
        c->Notification(this, TOperation::opRemove);
        c->FFreeNotifies.Remove(this);
    }
    FFreeNotifies.Clear();
    if (FOwner && !FOwner->FDestroying) FOwner->Notification(this, TOperation::opRemove);
    // No name is looked up among components that all go.
    FNameIndex.reset();
    // Children go last-created first.
    while (!FComponents.empty()) {
        std::unique_ptr<TComponent> c = std::move(FComponents.back());
        FComponents.pop_back();
        // Without an owner the child's destructor sends no opRemove back to this half-destroyed
        // object.
        c->FOwner = nullptr;
        c.reset();
    }
}

void TComponent::ValidateRename(const AnsiString& newName, size_t hash) const {
    if (!newName.empty() && !IsValidIdent(newName))
        throw EComponentError(Format(msg::InvalidName, {AnsiToUtf8(newName)}));
    if (FOwner && !newName.empty()) {
        TComponent* other = FOwner->FindComponent(newName, hash);
        // Finding itself is fine: it lets a component change only the case of its name.
        if (other && other != this)
            throw EComponentError(Format(msg::DuplicateName, {AnsiToUtf8(newName)}));
    }
}

void TComponent::SetName(const AnsiString& name) {
    if (name == FName) return;
    Rename(name, IdentHash(name));
}

void TComponent::Rename(const AnsiString& name, size_t hash) {
    if (name == FName) return;
    ValidateRename(name, hash);
    // Validation comes first, so its throw leaves name and index untouched. The entry goes out
    // under the old hash and comes back under the new one.
    if (FOwner) FOwner->IndexRemove(this);
    FName = name;
    FNameHash = hash;
    if (FOwner) FOwner->IndexAdd(this);
}

TComponent* TComponent::FindComponent(std::string_view name, size_t hash) const {
    if (name.empty()) return nullptr;
    // Built on the first lookup among 16 or more components, then kept even if the count falls. As
    // a const lookup may build it, lookups on one owner must not run concurrently.
    if (!FNameIndex && FComponents.size() >= kIndexThreshold) {
        auto index = std::make_unique<TNameTable<TComponent>>();
        for (auto& c : FComponents)
            if (!c->FName.empty()) index->Add(c.get());
        const_cast<TComponent*>(this)->FNameIndex = std::move(index);
    }
    if (FNameIndex) {
        // A name that is no identifier may still match one through the
        // code page's case mapping; only the scan knows.
        if (IsValidIdent(name)) return FNameIndex->Find(name, hash);
    }
    for (auto& c : FComponents)
        if (SameText(c->FName, name)) return c.get();
    return nullptr;
}

void TComponent::InsertComponent(std::unique_ptr<TComponent> c) {
    if (!c->FName.empty()) {
        TComponent* other = FindComponent(c->FName, c->FNameHash);
        // The throw destroys the component, as the parameter still owns it.
        if (other) throw EComponentError(Format(msg::DuplicateName, {AnsiToUtf8(c->FName)}));
    }
    Adopt(std::move(c));
}

void TComponent::Adopt(std::unique_ptr<TComponent> c) {
    c->FOwner = this;
    TComponent* raw = c.get();
    FComponents.push_back(std::move(c));
    IndexAdd(raw);
    // Comes last, so an override finds the component already owned, listed and indexed.
    Notification(raw, TOperation::opInsert);
}

std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent* c) {
    // From the back: trees free their newest objects first.
    for (auto rit = FComponents.rbegin(); rit != FComponents.rend(); ++rit) {
        if (rit->get() == c) {
            // base() of a reverse iterator points one place past its element, hence the extra
            // step.
            auto it = std::next(rit).base();
            IndexRemove(c);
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
        // Deletes this object, so nothing after it may touch a member.
        p.reset();
    } else {
        delete this;
    }
}

// Registers both ways, so whichever of the two goes first tells the other.
void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this) return;
    if (!FFreeNotifies.Contains(other)) FFreeNotifies.Add(other);
    if (!other->FFreeNotifies.Contains(this)) other->FFreeNotifies.Add(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other) return;
    FFreeNotifies.Remove(other);
    other->FFreeNotifies.Remove(this);
}

namespace {
// Below this many entries a scan is as quick as the index.
constexpr size_t kNotifyIndexThreshold = 16;
}  // namespace

bool TComponent::TNotifyList::Contains(TComponent* c) const {
    if (!FData) return false;
    if (FData->Index) return FData->Index->count(c) != 0;
    return std::find(FData->Items.begin(), FData->Items.end(), c) != FData->Items.end();
}

// The caller must check Contains first: for a duplicate the index would know only the first place.
void TComponent::TNotifyList::Add(TComponent* c) {
    if (!FData) FData = std::make_unique<TData>();
    TData& d = *FData;
    d.Items.push_back(c);
    if (d.Index) d.Index->emplace(c, d.Items.size() - 1);
    else if (d.Items.size() >= kNotifyIndexThreshold) d.Reindex();
}

void TComponent::TNotifyList::Remove(TComponent* c) {
    if (!FData) return;
    TData& d = *FData;
    if (!d.Index) {
        d.Items.erase(std::remove(d.Items.begin(), d.Items.end(), c), d.Items.end());
        if (d.Items.empty()) FData.reset();
        return;
    }
    auto it = d.Index->find(c);
    if (it == d.Index->end()) return;
    d.Items[it->second] = nullptr;
    d.Index->erase(it);
    // With 16 places the ninth removal makes 18 > 16: 7 entries stay and the index is dropped.
    // With 40 it takes 21 removals, and the 19 left are reindexed because compacting moved them.
    if (++d.Empty * 2 > d.Items.size()) {
        std::erase(d.Items, nullptr);
        d.Empty = 0;
        if (d.Items.size() < kNotifyIndexThreshold) d.Index.reset();
        else d.Reindex();
    }
}

std::vector<TComponent*> TComponent::TNotifyList::Snapshot() const {
    std::vector<TComponent*> out;
    if (!FData) return out;
    out.reserve(FData->Items.size() - FData->Empty);
    for (TComponent* c : FData->Items)
        if (c) out.push_back(c);
    return out;
}

void TComponent::TNotifyList::TData::Reindex() {
    if (!Index) Index = std::make_unique<std::unordered_map<TComponent*, size_t>>();
    Index->clear();
    Index->reserve(Items.size());
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i]) Index->emplace(Items[i], i);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::DefineProperties(TFiler& filer) {
    filer.DefineProperty(
        "Left", [this](TBinaryReader& r) { DesignLeft = r.ReadInteger(); },
        [this](TBinaryWriter& w) { w.WriteInteger(DesignLeft); }, DesignLeft != 0);
    filer.DefineProperty(
        "Top", [this](TBinaryReader& r) { DesignTop = r.ReadInteger(); },
        [this](TBinaryWriter& w) { w.WriteInteger(DesignTop); }, DesignTop != 0);
}
