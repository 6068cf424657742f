// Objects with an owner and a name. An owner owns its components and frees
// them with itself; others that point at a component ask to be told when it
// goes (free notification).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/strings.h"

class TFiler;

class TObject {
public:
    virtual ~TObject() = default;
    virtual const char* ClassName() const { return "TObject"; }
    // Nodes of an object tree (report objects) say so, so that a downcast
    // needs no search of a deep type hierarchy.
    virtual bool IsTreeNode() const { return false; }
};

class TPersistent : public TObject {
public:
    const char* ClassName() const override { return "TPersistent"; }
    // Declares the data kept in the binary property stream
    // (platform/binary_stream.h) rather than as published properties.
    virtual void DefineProperties(TFiler&) {}
};

enum class TOperation { opInsert, opRemove };

// Objects by name ignoring case, for trees of many named objects: a flat
// table of pointers (no copy of the names, no node per entry) probed by the
// hash each object keeps of its name. T has Name() and NameHash(); an
// object must keep its name while it is in the table.
template <class T>
class TNameTable {
public:
    size_t Count() const { return FCount; }
    void Add(T* Obj) {
        if ((FCount + 1) * 4 > FSlots.size() * 3) Grow();
        Insert(Obj->NameHash(), Obj);
        ++FCount;
    }
    // Hash is that of the name Obj had when it was added.
    void Remove(const T* Obj, size_t Hash) {
        if (FSlots.empty()) return;
        const size_t mask = FSlots.size() - 1;
        for (size_t i = Hash & mask; FSlots[i].Obj; i = (i + 1) & mask) {
            if (FSlots[i].Obj != Obj) continue;
            // Backward shift keeps every probe chain unbroken.
            for (size_t j = (i + 1) & mask; FSlots[j].Obj; j = (j + 1) & mask) {
                const size_t home = FSlots[j].Hash & mask;
                if (((j - home) & mask) >= ((j - i) & mask)) {
                    FSlots[i] = FSlots[j];
                    i = j;
                }
            }
            FSlots[i] = {};
            --FCount;
            return;
        }
    }
    // The first object found with the name; More tells whether another has
    // it too.
    T* Find(std::string_view Name, size_t Hash, bool* More = nullptr) const {
        if (More) *More = false;
        if (FSlots.empty()) return nullptr;
        const size_t mask = FSlots.size() - 1;
        T* found = nullptr;
        for (size_t i = Hash & mask; FSlots[i].Obj; i = (i + 1) & mask) {
            if (FSlots[i].Hash != Hash || !SameIdent(FSlots[i].Obj->Name(), Name)) continue;
            if (!found) {
                found = FSlots[i].Obj;
                if (!More) return found;
            } else {
                *More = true;
                return found;
            }
        }
        return found;
    }
    void Clear() {
        FSlots.clear();
        FCount = 0;
    }

private:
    struct TSlot {
        size_t Hash = 0;
        T* Obj = nullptr;
    };
    void Insert(size_t Hash, T* Obj) {
        const size_t mask = FSlots.size() - 1;
        size_t i = Hash & mask;
        while (FSlots[i].Obj) i = (i + 1) & mask;
        FSlots[i] = {Hash, Obj};
    }
    void Grow() {
        std::vector<TSlot> old(FSlots.empty() ? 16 : FSlots.size() * 2);
        old.swap(FSlots);
        for (const TSlot& s : old)
            if (s.Obj) Insert(s.Hash, s.Obj);
    }
    std::vector<TSlot> FSlots;
    size_t FCount = 0;
};

class TComponent : public TPersistent {
public:
    // The owner adopts a component through InsertComponent (or Create).
    TComponent() = default;
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    const char* ClassName() const override { return "TComponent"; }

    // Creates a component owned by `owner`; the owner keeps it alive.
    template <class T, class... Args>
    static T* Create(TComponent* owner, Args&&... args) {
        auto p = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = p.get();
        if (owner) owner->InsertComponent(std::move(p));
        else p.release();  // ownerless: the caller must own it (prefer make_unique)
        return raw;
    }

    TComponent* Owner() const { return FOwner; }
    const AnsiString& Name() const { return FName; }
    // IdentHash of the name, kept with it.
    size_t NameHash() const { return FNameHash; }
    // Empty or a valid identifier, unique within the owner ignoring case.
    virtual void SetName(const AnsiString& name);
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int i) const { return FComponents[static_cast<size_t>(i)].get(); }
    TComponent* FindComponent(std::string_view name) const { return FindComponent(name, IdentHash(name)); }
    // Hash is IdentHash(name).
    TComponent* FindComponent(std::string_view name, size_t hash) const;

    void InsertComponent(std::unique_ptr<TComponent> c);
    // Gives up an owned component without freeing it.
    std::unique_ptr<TComponent> RemoveComponent(TComponent* c);
    // Frees the component: through its owner when it has one.
    void Free();

    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    void DefineProperties(TFiler& filer) override;

protected:
    virtual void Notification(TComponent* component, TOperation op);
    void ValidateRename(const AnsiString& newName) const { ValidateRename(newName, IdentHash(newName)); }
    void ValidateRename(const AnsiString& newName, size_t hash) const;
    // SetName's work for a name whose IdentHash is known.
    void Rename(const AnsiString& name, size_t hash);
    // InsertComponent for a caller that has just found no other component
    // of c's name here (a reader placing what it looked up and made).
    void InsertCheckedComponent(std::unique_ptr<TComponent> c) { Adopt(std::move(c)); }

private:
    void Adopt(std::unique_ptr<TComponent> c);
    void IndexAdd(TComponent* c);
    void IndexRemove(TComponent* c);

    TComponent* FOwner = nullptr;
    AnsiString FName;
    size_t FNameHash = 0;  // of an empty name: never looked up
    std::vector<std::unique_ptr<TComponent>> FComponents;
    // Owned components by name, made once an owner holds many of them.
    std::unique_ptr<TNameTable<TComponent>> FNameIndex;
    // Components to tell when this one goes, in the order they asked. Many
    // may ask of one (every object bound to a data source): past a few, a
    // position index keeps adding and removing one of them constant-time,
    // and removed places stay empty (none) until half of them are.
    // Most components have none, so the list is one pointer until the
    // first Add.
    class TNotifyList {
    public:
        bool Contains(TComponent* c) const;
        void Add(TComponent* c);
        void Remove(TComponent* c);
        std::vector<TComponent*> Snapshot() const;  // without empty places
        void Clear() { FData.reset(); }

    private:
        struct TData {
            std::vector<TComponent*> Items;
            std::unique_ptr<std::unordered_map<TComponent*, size_t>> Index;
            size_t Empty = 0;
            void Reindex();
        };
        std::unique_ptr<TData> FData;
    };
    static_assert(sizeof(TNotifyList) == sizeof(void*));
    TNotifyList FFreeNotifies;
    bool FDestroying = false;

public:
    // Last, beside FDestroying, so that no padding follows a pointer.
    int Tag = 0;
    // Design-time position of a non-visual component on its form; stored
    // as the binary properties Left and Top when not zero.
    int DesignLeft = 0;
    int DesignTop = 0;
};
