/*
 * Keeps an ordered list of items that the collection owns, while each item points back to its
 * collection. Take and Release change the list and the back pointer together, and adding, deleting
 * and moving between collections go through them. The back pointer must be null before the
 * collection destroys an item, or the item's destructor would call back into the list.
 */
#include "script/lib/lib_collection.h"

#include <algorithm>
#include <string>

#include "platform/exception.h"

namespace lib {

// Reached with a collection set when the item is deleted directly. The inner call takes it off the
// list, and the outer release() drops the ownership so that it is not deleted twice.
TfsCollectionItem::~TfsCollectionItem() {
    if (FCollection) FCollection->Release(this).release();
}

// An item in no collection is adopted through its own pointer, so it must have been made with new.
// Joining a collection appends it under a new ID.
void TfsCollectionItem::SetCollection(TfsCollection* collection) {
    if (collection == FCollection) return;
    std::unique_ptr<TfsCollectionItem> self = FCollection ? FCollection->Release(this) : nullptr;
    if (collection) {
        // The collection owns the item from here; scripts keep plain references.
        collection->Take(self ? std::move(self) : std::unique_ptr<TfsCollectionItem>(this), collection->FItems.size());
    } else {
        // Out of any collection: the script holds it again, as one it made itself.
        self.release();
    }
}

int TfsCollectionItem::Index() const {
    if (!FCollection) return -1;
    const auto& items = FCollection->FItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) return static_cast<int>(i);
    return -1;
}

void TfsCollectionItem::SetIndex(int index) {
    const int current = Index();
    if (current < 0 || index == current) return;
    FCollection->CheckIndex(index, FCollection->Count());
    auto& items = FCollection->FItems;
    std::unique_ptr<TfsCollectionItem> self = std::move(items[static_cast<size_t>(current)]);
    items.erase(items.begin() + current);
    // The index counts places after the removal: moving A from 0 to 2 in A B C D gives B C A D.
    // The ID stays the same.
    items.insert(items.begin() + index, std::move(self));
}

TfsCollection::~TfsCollection() { Clear(); }

void TfsCollection::CheckIndex(int index, int count) const {
    if (index < 0 || index >= count) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

TfsCollectionItem* TfsCollection::Items(int index) const {
    CheckIndex(index, Count());
    return FItems[static_cast<size_t>(index)].get();
}

void TfsCollection::Take(std::unique_ptr<TfsCollectionItem> item, size_t at) {
    item->FCollection = this;
    item->FID = FNextID++;
    FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

std::unique_ptr<TfsCollectionItem> TfsCollection::Release(TfsCollectionItem* item) {
    auto it = std::find_if(FItems.begin(), FItems.end(), [item](const auto& p) { return p.get() == item; });
    if (it == FItems.end()) return nullptr;
    std::unique_ptr<TfsCollectionItem> owned = std::move(*it);
    FItems.erase(it);
    owned->FCollection = nullptr;
    return owned;
}

TfsCollectionItem* TfsCollection::Add() { return Insert(Count()); }

TfsCollectionItem* TfsCollection::Insert(int index) {
    // One past the last item is allowed, which is how Add appends.
    CheckIndex(index, Count() + 1);
    auto item = std::make_unique<TfsCollectionItem>();
    TfsCollectionItem* raw = item.get();
    Take(std::move(item), static_cast<size_t>(index));
    return raw;
}

void TfsCollection::Delete(int index) {
    CheckIndex(index, Count());
    Release(FItems[static_cast<size_t>(index)].get()).reset();
}

void TfsCollection::Clear() {
    // Last first, each out of the list before it goes.
    while (!FItems.empty()) {
        std::unique_ptr<TfsCollectionItem> item = std::move(FItems.back());
        FItems.pop_back();
        item->FCollection = nullptr;
    }
}

TfsCollectionItem* TfsCollection::FindItemID(int id) const {
    for (const auto& item : FItems)
        if (item->FID == id) return item.get();
    return nullptr;
}

}  // namespace lib
