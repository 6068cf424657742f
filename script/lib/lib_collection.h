// TCollection and TCollectionItem as scripts make them: an ordered list of
// items that owns them, each item knowing its collection, its place in it
// and an ID that stays while it lives there.
#pragma once

#include <memory>
#include <vector>

#include "platform/component.h"

namespace lib {

class TfsCollection;

class TfsCollectionItem : public TPersistent {
public:
    TfsCollectionItem() = default;
    TfsCollectionItem(const TfsCollectionItem&) = delete;
    TfsCollectionItem& operator=(const TfsCollectionItem&) = delete;
    // Freeing an item takes it out of its collection.
    ~TfsCollectionItem() override;
    const char* ClassName() const override { return "TCollectionItem"; }

    TfsCollection* Collection() const { return FCollection; }
    // Moves the item to another collection (or out of any, with null), at its end.
    void SetCollection(TfsCollection* collection);
    int Index() const;  // -1 outside a collection
    // Moves the item within its collection; raises for a place outside it.
    void SetIndex(int index);
    int ID() const { return FID; }

private:
    friend class TfsCollection;
    TfsCollection* FCollection = nullptr;
    int FID = 0;
};

class TfsCollection : public TPersistent {
public:
    TfsCollection() = default;
    ~TfsCollection() override;
    TfsCollection(const TfsCollection&) = delete;
    TfsCollection& operator=(const TfsCollection&) = delete;
    const char* ClassName() const override { return "TCollection"; }

    int Count() const { return static_cast<int>(FItems.size()); }
    // The item at index; raises "List index out of bounds (N)" outside.
    TfsCollectionItem* Items(int index) const;
    TfsCollectionItem* Add();
    TfsCollectionItem* Insert(int index);  // index 0 .. Count
    void Delete(int index);                // frees the item
    void Clear();
    TfsCollectionItem* FindItemID(int id) const;  // null when none
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { if (FUpdateCount > 0) --FUpdateCount; }
    int UpdateCount() const { return FUpdateCount; }

private:
    friend class TfsCollectionItem;
    void Take(std::unique_ptr<TfsCollectionItem> item, size_t at);
    std::unique_ptr<TfsCollectionItem> Release(TfsCollectionItem* item);
    void CheckIndex(int index, int count) const;
    std::vector<std::unique_ptr<TfsCollectionItem>> FItems;
    int FNextID = 0;
    int FUpdateCount = 0;
};

}  // namespace lib
