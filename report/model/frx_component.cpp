/*
 * Keeps a tree of named, positioned nodes in which ownership and parenthood are separate: Place
 * hands an object to the report above it, or to the parent when there is none, and SetParent then
 * links it into the child list. SetParent, SetName and the destructor keep the cached report of a
 * node and that report's lazily built name index in step with the tree, so moves and renames have
 * to go through them. Font changes run down from a parent to the children that follow it. Loading
 * and saving install an XML serializer in the report root for the length of the call, and the
 * Assign pair copies by saving and reading back. Memory comes from free lists per thread, backed
 * by spare lists shared under a mutex.
 */
#include "report/model/frx_component.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "platform/exception.h"
#include "platform/format_settings.h"
#include "platform/rtti.h"
#include "platform/stream.h"
#include "report/model/frx_classes.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/storage/xml_document.h"
#include "report/storage/xml_serializer.h"
#include "xml/xml_escape.h"

namespace {

// A child owned by no one belongs to whoever holds it; it is only let go.
void FreeChild(TfrxComponent* c) {
    if (c->Owner()) c->Free();
    else c->SetParent(nullptr);
}

// Runs during static initialisation. The setters are virtual, so a property written through these
// pointers reaches a derived class's override and obeys the restrictions of a designing object.
const bool kDescribed = [] {
    DescribeClass<TfrxComponent, TComponent>("TfrxComponent")
        .Property("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft)
        .Property("Top", &TfrxComponent::Top, &TfrxComponent::SetTop)
        .Property("Width", &TfrxComponent::Width, &TfrxComponent::SetWidth)
        .Property("Height", &TfrxComponent::Height, &TfrxComponent::SetHeight);
    return true;
}();

}  // namespace

namespace {
thread_local uint64_t tDestroyed = 0;
// A name whose hash the caller of SetName has at hand (the reader).
struct TNameHint {
    // Compared by address, not by text: the hash counts only for the very string object handed to
    // SetName, so a nested SetName with another string computes its own.
    const AnsiString* Name = nullptr;
    size_t Hash = 0;
};
thread_local TNameHint tNameHint;

// --- the object pool ---

#if defined(__SANITIZE_ADDRESS__)
#define QREP_POOL_OBJECTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QREP_POOL_OBJECTS 0
#endif
#endif
#ifndef QREP_POOL_OBJECTS
// With the pool off both operators go straight to the global heap, so the address sanitizer sees
// each object's own allocation and release.
#define QREP_POOL_OBJECTS 1
#endif

// Sizes in steps of 64 bytes up to 4 KB; larger objects use the heap.
constexpr size_t kGrain = 64;
constexpr size_t kClasses = 64;
// The link lies in the first bytes of the dead object itself, so a free list needs no memory of
// its own.
struct TFreeBlock {
    TFreeBlock* Next;
};
// Blocks that ended threads left, for the threads that come after them.
std::mutex gSpareLock;
// Read and written only under gSpareLock.
TFreeBlock* gSpare[kClasses];
// Set once this thread's lists are handed on (objects freed after that,
// at the end of the program, go to the spare lists).
thread_local bool tPoolGone = false;
struct TPool {
    TFreeBlock* Free[kClasses] = {};
    ~TPool() {
        // Set before the lists are emptied. The flag is a plain bool with no destructor, so it can
        // still be read after tPool is gone.
        tPoolGone = true;
        std::lock_guard<std::mutex> g(gSpareLock);
        for (size_t c = 0; c < kClasses; ++c)
            while (TFreeBlock* b = Free[c]) {
                Free[c] = b->Next;
                b->Next = gSpare[c];
                gSpare[c] = b;
            }
    }
};
thread_local TPool tPool;

// Called only when this thread's list for c is empty, since taking over the spare list overwrites
// the head and would lose blocks still on it. c must not be 0, as the block size divides below.
void RefillPool(size_t c) {
    {
        std::lock_guard<std::mutex> g(gSpareLock);
        if (gSpare[c]) {
            // The whole spare list is taken in one step, so the lock is not needed again for the
            // blocks that follow.
            tPool.Free[c] = gSpare[c];
            gSpare[c] = nullptr;
            return;
        }
    }
    // Blocks are never given back to the heap: an object may be freed on
    // another thread than the one that made it, and reused there.
    const size_t size = c * kGrain;
    // About 64 KB at a time: for c = 4 the blocks are 256 bytes and 256 of them are cut, for c =
    // 63 they are 4032 bytes and there are 16.
    const size_t n = std::max<size_t>(4, 65536 / size);
    char* chunk = static_cast<char*>(::operator new(size * n));
    // Pushed from the last block to the first, so that the list hands them out in rising address
    // order.
    for (size_t i = n; i-- > 0;) {
        auto* b = reinterpret_cast<TFreeBlock*>(chunk + i * size);
        b->Next = tPool.Free[c];
        tPool.Free[c] = b;
    }
}
}  // namespace

void* TfrxComponent::operator new(size_t Size) {
    // Rounds up to whole grains: 200 bytes give (200 + 63) / 64 = 4, a block of 256. The largest
    // pooled size is 63 * 64 = 4032; 4033 bytes give class 64 and go to the heap.
    const size_t c = (Size + kGrain - 1) / kGrain;
    if (!QREP_POOL_OBJECTS || c >= kClasses) return ::operator new(Size);
    if (tPoolGone) return ::operator new(c * kGrain);  // a block of its class when freed
    if (!tPool.Free[c]) RefillPool(c);
    TFreeBlock* b = tPool.Free[c];
    tPool.Free[c] = b->Next;
    // The next object of the size is made soon (a template holds runs of
    // them) and is being written whole: its memory is asked for now, while
    // this one is filled, rather than line by line as it is made.
    if (const char* next = reinterpret_cast<const char*>(tPool.Free[c]))
        for (size_t at = 0; at < c * kGrain; at += 64) __builtin_prefetch(next + at, 1, 3);
    return b;
}

// The destructor is virtual, so Size is that of the most derived class and yields the same c as in
// operator new. The two computations must stay alike, or a block lands in a list of the wrong
// size.
void TfrxComponent::operator delete(void* P, size_t Size) noexcept {
    if (!P) return;
    const size_t c = (Size + kGrain - 1) / kGrain;
    if (!QREP_POOL_OBJECTS || c >= kClasses) return ::operator delete(P);
    auto* b = static_cast<TFreeBlock*>(P);
    // This thread's own lists have already been handed on and nobody would empty them again.
    if (tPoolGone) {
        std::lock_guard<std::mutex> g(gSpareLock);
        b->Next = gSpare[c];
        gSpare[c] = b;
        return;
    }
    b->Next = tPool.Free[c];
    tPool.Free[c] = b;
}

// Holds one entry per property: a second call for the same one, compared by SameText, replaces the
// name in place and keeps its position.
void TfrxKeptReferences::KeepReference(std::string_view Prop, std::string_view Name) {
    for (auto& [p, n] : FRefs)
        if (SameText(p, Prop)) {
            n = AnsiString(Name);
            return;
        }
    FRefs.emplace_back(AnsiString(Prop), AnsiString(Name));
}

// The pointer leads into FRefs and may be stale after the next KeepReference or ForgetReference on
// this object.
const AnsiString* TfrxKeptReferences::KeptReference(std::string_view Prop) const {
    for (auto& [p, n] : FRefs)
        if (SameText(p, Prop)) return &n;
    return nullptr;
}

void TfrxKeptReferences::ForgetReference(std::string_view Prop) {
    std::erase_if(FRefs, [Prop](const auto& r) { return SameText(r.first, Prop); });
}

uint64_t TfrxComponent::DestroyedCount() { return tDestroyed; }

TfrxComponent::TfrxComponent() {
    frxRegisterClasses();
    // The callback holds this object's address, so the font reports its changes here for as long
    // as the object stays where it is.
    FFont.OnChange = {[](void* Self) { static_cast<TfrxComponent*>(Self)->FontChanged(); }, this};
}

TfrxComponent::~TfrxComponent() {
    ++tDestroyed;
    // Everything below goes too: no name of it needs to be looked up again.
    FNames.reset();
    // Deepest first, so that no destructor has children left to recurse into.
    std::vector<TfrxComponent*> all = AllObjects();
    // Reversed pre-order puts descendants before their ancestors: with children B and C, and D
    // below B, the list is B, D, C and the order of freeing C, D, B. An object that is merely let
    // go stays alive without a parent.
    for (auto it = all.rbegin(); it != all.rend(); ++it) FreeChild(*it);
    if (FParent) {
        // Has to come while the name and its hash are still those the object was indexed under.
        if (FParentReport) FParentReport->IndexRemove(this, Name(), NameHash());
        FParent->RemoveChild(this);
    }
}

// Works on the snapshot from AllObjects, so the child lists can be cleared during the loop.
// Afterwards each of these objects has no parent, and its destructor skips both the index and the
// parent's list.
void TfrxComponent::DetachTree() {
    FNames.reset();
    for (TfrxComponent* c : AllObjects()) {
        c->FObjects.clear();
        c->FParent = nullptr;
        c->SetParentReport(nullptr);
    }
    FObjects.clear();
}

TfrxComponent::TNameIndex* TfrxComponent::Names() {
    if (!FNames) {
        // Must exist before the loop below, because IndexAdd does nothing without an index.
        FNames = std::make_unique<TNameIndex>();
        std::vector<TfrxComponent*> held;
        for (TfrxComponent* c : FObjects) c->CollectSameReport(held);
        for (TfrxComponent* c : held) IndexAdd(c);
    }
    return FNames.get();
}

// Uses its own stack instead of recursion, so a deep tree cannot exhaust the call stack. Children
// are pushed in reverse so that they pop in order, giving pre-order. A report met on the way is
// listed but not entered; called on a report, it yields just that report.
void TfrxComponent::CollectSameReport(std::vector<TfrxComponent*>& Out) {
    std::vector<TfrxComponent*> stack{this};
    while (!stack.empty()) {
        TfrxComponent* c = stack.back();
        stack.pop_back();
        Out.push_back(c);
        if (!c->IsReport()) stack.insert(stack.end(), c->FObjects.rbegin(), c->FObjects.rend());
    }
}

// Does nothing until a first lookup has built the index, which then picks up what the tree holds.
// Unnamed objects stay out of it.
void TfrxComponent::IndexAdd(TfrxComponent* Obj) {
    if (FNames && !Obj->Name().empty()) FNames->Add(Obj);
}

void TfrxComponent::IndexRemove(TfrxComponent* Obj, std::string_view AName, size_t Hash) {
    if (FNames && !AName.empty()) FNames->Remove(Obj, Hash);
}

TfrxComponent* TfrxComponent::CreateByClass(const TClassInfo& Class, TComponent* AOwner) {
    std::unique_ptr<TObject> obj = Class.Create();
    if (!obj) return nullptr;
    // Checked before release, so an object of a foreign class is still destroyed by obj on return.
    auto* frx = Cast(obj.get());
    if (!frx) return nullptr;
    obj.release();
    Place(std::unique_ptr<TfrxComponent>(frx), AOwner);
    return frx;
}

// Tries to name the object while it stands alone, then places it. The owner worked out here is the
// one Place will choose; early naming is tried only if that is NameOwner and the report has no
// such name. A failure to name is swallowed and shows as Named being false.
TfrxComponent* TfrxComponent::CreateByClass(const TClassInfo& Class, TfrxComponent* Parent, const AnsiString& AName,
                                            size_t Hash, const TComponent* NameOwner, bool& Named,
                                            bool NameFree) {
    Named = false;
    std::unique_ptr<TObject> obj = Class.Create();
    auto* frx = obj ? Cast(obj.get()) : nullptr;
    if (!frx) return nullptr;
    obj.release();
    std::unique_ptr<TfrxComponent> held(frx);
    TfrxComponent* report = Parent ? Parent->Report() : nullptr;
    const TComponent* owner = report ? report : Parent;
    if (owner && owner == NameOwner && !AName.empty() &&
        !(report && report->FindObject(AName, Hash))) {
        // Still unplaced, it has no owner or report to search.
        tNameHint = {&AName, Hash};
        try {
            frx->SetName(AName);
            // Checks the result exactly, because SetName is virtual and leaves a name that differs
            // only in case as it was.
            Named = frx->NameHash() == Hash && frx->Name() == AName;
        } catch (const Exception&) {
        }
        tNameHint = {};
    }
    // A null Parent goes to the second call, where Place throws and the object is destroyed with
    // its unique_ptr. The form with NameChecked needs a parent.
    if (Parent) Place(std::move(held), Parent, Named && NameFree);
    else Place(std::move(held), Parent);
    return frx;
}

// Ownership passes first and the link into the tree second, so a throw while inserting leaves no
// parent pointing at the object. The raw pointer is taken beforehand because the move empties Obj.
void TfrxComponent::Place(std::unique_ptr<TfrxComponent> Obj, TComponent* AOwner) {
    if (!AOwner) throw EComponentError("A report object needs an owner");
    TfrxComponent* raw = Obj.get();
    if (auto* parent = Cast(AOwner)) {
        TComponent* owner = parent->Report();
        (owner ? owner : parent)->InsertComponent(std::move(Obj));
        raw->SetParent(parent);
    } else {
        AOwner->InsertComponent(std::move(Obj));
    }
}

void TfrxComponent::Place(std::unique_ptr<TfrxComponent> Obj, TfrxComponent* Parent, bool NameChecked) {
    TfrxComponent* raw = Obj.get();
    TfrxComponent* report = Parent->Report();
    TfrxComponent* owner = report ? report : Parent;
    if (NameChecked) owner->InsertCheckedComponent(std::move(Obj));
    else owner->InsertComponent(std::move(Obj));
    raw->SetParent(Parent);
}

void TfrxComponent::SetParent(TfrxComponent* AParent) {
    if (FParent == AParent) return;
    if (AParent == this) throw EComponentError("An object cannot be placed inside itself");
    // Only an object with children can have AParent below it, so a leaf is spared the walk up the
    // tree.
    if (!FObjects.empty())
        for (TfrxComponent* p = AParent; p; p = p->FParent)
            if (p == this) throw EComponentError("An object cannot be placed inside itself");
    // FParentReport is used rather than Report(), which for a report would be the object itself
    // and not the report above it.
    TfrxComponent* oldReport = FParentReport;
    TfrxComponent* newReport = AParent ? AParent->Report() : nullptr;
    if (FParent) FParent->RemoveChild(this);
    FParent = AParent;
    if (FParent) FParent->FObjects.push_back(this);
    // An object that follows its parent takes the new parent's font here, even when the report
    // stays the same.
    if (FParent && FParentFont) TakeParentFont();
    // A move within one report leaves the index and the cached report correct.
    if (oldReport == newReport) return;
    SetParentReport(newReport);
    if (FObjects.empty()) {
        // A leaf, such as an object just read: only itself moves.
        if (oldReport) oldReport->IndexRemove(this, Name(), NameHash());
        if (newReport) newReport->IndexAdd(this);
        return;
    }
    std::vector<TfrxComponent*> moved;
    CollectSameReport(moved);
    // Those below share this object's report, unless it is one itself.
    if (!IsReport())
        for (TfrxComponent* c : moved) c->SetParentReport(newReport);
    // Without an index on either side there are no entries to move. The report pointers above had
    // to be set in any case.
    if ((oldReport && oldReport->FNames) || (newReport && newReport->FNames))
        for (TfrxComponent* c : moved) {
            if (oldReport) oldReport->IndexRemove(c, c->Name(), c->NameHash());
            if (newReport) newReport->IndexAdd(c);
        }
}

// Index counts positions after the child has been taken out: in A, B, C, moving A to 2 leaves B, C
// and inserts at the end, giving B, C, A. An index of 9 is clamped to 2, a negative one to 0, and
// an object that is not a child changes nothing.
void TfrxComponent::SetChildIndex(TfrxComponent* Child, int Index) {
    auto it = std::find(FObjects.begin(), FObjects.end(), Child);
    if (it == FObjects.end()) return;
    FObjects.erase(it);
    Index = std::clamp(Index, 0, static_cast<int>(FObjects.size()));
    FObjects.insert(FObjects.begin() + Index, Child);
}

// Searches from the end, because the destructor and Clear free the last child first and so find it
// at once.
void TfrxComponent::RemoveChild(TfrxComponent* Child) {
    for (size_t i = FObjects.size(); i-- > 0;)
        if (FObjects[i] == Child) {
            FObjects.erase(FObjects.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// Enters reports inside the tree as well, unlike CollectSameReport. The result is a snapshot, so
// callers may change the tree while going through it.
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
    // The scan has no use for a hash, so only a report pays for computing it.
    return FindObject(AName, IsReport() ? IdentHash(AName) : 0);
}

TfrxComponent* TfrxComponent::FindObject(std::string_view AName, size_t Hash) const {
    // A report looks its own objects up by name (those of a report inside it
    // only by the scan; so are names that several objects share, where the
    // first in pre-order wins).
    if (IsReport() && !AName.empty()) {
        bool more = false;
        // The cast is needed because the first lookup builds the index.
        TfrxComponent* found = const_cast<TfrxComponent*>(this)->Names()->Find(AName, Hash, &more);
        if (!found) return nullptr;
        if (!more) return found;
    }
    return FindObjectScan(AName);
}

// Visits in the order of AllObjects but stops at the first match and builds no list.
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

TfrxReport* TfrxComponent::ReportRoot() const {
    if (IsReport()) return dynamic_cast<TfrxReport*>(const_cast<TfrxComponent*>(this));
    // The flag tells "not asked yet" from "asked, and the report above is of another class", which
    // both leave a null pointer. SetParentReport resets it.
    if (!FReportRootKnown) {
        FReportRoot = dynamic_cast<TfrxReport*>(FParentReport);
        FReportRootKnown = true;
    }
    return FReportRoot;
}

void TfrxComponent::Clear() {
    // A copy, since freeing or letting go of a child edits FObjects. Inherited children stay in
    // place and are cleared in turn.
    std::vector<TfrxComponent*> children = FObjects;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->IsInherited()) (*it)->Clear();
        else FreeChild(*it);
    }
}

// A change of case alone has no effect, as the comparison ignores it. The duplicate check comes
// before the one for inherited objects, so a taken name is what gets reported for both.
void TfrxComponent::SetName(const AnsiString& AName) {
    if (SameText(AName, Name())) return;
    const size_t hash = tNameHint.Name == &AName ? tNameHint.Hash : IdentHash(AName);
    if (!AName.empty()) {
        if (TfrxComponent* r = Report()) {
            TfrxComponent* other = r->FindObject(AName, hash);
            if (other && other != this) throw EComponentError("Duplicate name");
        }
        if (FIsInherited) throw EComponentError("clCantRen");
    }
    // A report is listed in the index of the report above it, not in its own, hence FParentReport
    // here and Report() for the search.
    TfrxComponent* r = FParentReport;
    // Copied before Rename, because the entry has to be taken out by the hash it was filed under.
    // The index is touched after Rename, so a throw there leaves it as it was.
    const AnsiString oldName = Name();
    const size_t oldHash = NameHash();
    Rename(AName, hash);
    if (r) {
        r->IndexRemove(this, oldName, oldHash);
        r->IndexAdd(this);
    }
}

// The restriction is bit 2 for moving and bit 1 for sizing: a value of 4 fixes the place, 2 the
// size, 6 both. It counts only while designing, and a blocked call is passed over without an
// error.
void TfrxComponent::SetLeft(Extended Value) {
    if (FIsDesigning && (FRestrictions & (1 << rfDontMove))) return;
    FLeft = Value;
}

void TfrxComponent::SetTop(Extended Value) {
    if (FIsDesigning && (FRestrictions & (1 << rfDontMove))) return;
    FTop = Value;
}

void TfrxComponent::SetWidth(Extended Value) {
    if (FIsDesigning && (FRestrictions & (1 << rfDontSize))) return;
    FWidth = Value;
}

void TfrxComponent::SetHeight(Extended Value) {
    if (FIsDesigning && (FRestrictions & (1 << rfDontSize))) return;
    FHeight = Value;
}

// A memo at 5 in a band at 10 on a page at 0 gives 15. The offset of a dialog page is left out, so
// the page itself gives 0.
Extended TfrxComponent::AbsLeft() const {
    Extended v = 0;
    for (const TfrxComponent* c = this; c && !c->IsDialogPage(); c = c->FParent) v += c->FLeft;
    return v;
}

Extended TfrxComponent::AbsTop() const {
    Extended v = 0;
    for (const TfrxComponent* c = this; c && !c->IsDialogPage(); c = c->FParent) v += c->FTop;
    return v;
}

void TfrxComponent::SetFont(TGraphicFont* Value) {
    if (Value) FFont.Assign(*Value);
    // Needed for a null Value too, where no assignment runs: the object then keeps its present
    // font but stops following.
    FParentFont = false;
}

// False keeps the current font. True without a parent just records the wish, and SetParent takes
// the font once there is a parent.
void TfrxComponent::SetParentFont(bool Value) {
    FParentFont = Value;
    if (Value && FParent) TakeParentFont();
}

// Needs a parent. The flag is up during Assign so that FontChanged, called from within it, does
// not take this for a font of the object's own and clear FParentFont. Equal fonts end the matter
// early, which also stops the walk further down.
void TfrxComponent::TakeParentFont() {
    if (FParent->FFont.SameAs(FFont)) return;
    FFollowingParent = true;
    FFont.Assign(FParent->FFont);
    FFollowingParent = false;
}

void TfrxComponent::FontChanged() {
    if (!FFollowingParent) FParentFont = false;
    // Each child's own FontChanged passes the font on, so it reaches the descendants level by
    // level until one does not follow its parent.
    for (TfrxComponent* c : FObjects)
        if (c->FParentFont) c->TakeParentFont();
}

// TfrxMemoView becomes Memo. TfrxView becomes View, since the second cut is made only when
// something is left before it.
AnsiString TfrxComponent::BaseName() const {
    AnsiString n = ClassNameOf(*this);
    if (n.size() > 4 && SameText(std::string_view(n).substr(0, 4), "Tfrx")) n.erase(0, 4);
    const size_t v = n.size() >= 4 ? n.size() - 4 : AnsiString::npos;
    if (v != AnsiString::npos && v > 0 && SameText(std::string_view(n).substr(v), "View")) n.erase(v);
    return n;
}

AnsiString TfrxComponent::GetDescription() const { return ClassNameOf(*this); }

// Takes the lowest free number, so gaps are filled: with Memo1 and Memo3 present the result is
// Memo2. The names are gathered once, so each number tried costs one lookup, but each call walks
// the whole scope.
AnsiString TfrxComponent::MakeUniqueName() const {
    const TfrxComponent* scope = Report();
    if (!scope) scope = FParent ? FParent : this;
    std::unordered_map<std::string, bool, TIdentHash, TIdentEqual> taken;
    for (TfrxComponent* c : scope->AllObjects())
        if (!c->Name().empty()) taken.emplace(c->Name(), true);
    const AnsiString base = BaseName();
    for (int i = 1;; ++i) {
        AnsiString name = base + IntToStr(i);
        if (!taken.count(name)) return name;
    }
}

TfrxComponent* TfrxComponent::Page() const {
    for (const TfrxComponent* c = this; c; c = c->FParent)
        if (c->IsPage()) return const_cast<TfrxComponent*>(c);
    return nullptr;
}

void TfrxComponent::Assign(TfrxComponent* Source) {
    if (!Source || Source == this) return;
    TMemoryStream ms;
    // Written without children but with defaults, so that a value standing at its default in
    // Source also overwrites the one here.
    Source->SaveToStream(ms, false, true, true);
    ms.SetPosition(0);
    TfrxXMLDocument doc;
    doc.LoadFromStream(ms);
    TfrxXMLSerializer s;
    s.SetOwner(Report());
    s.SetOldFormat(doc.LegacyHeader());
    // The name stays this object's own.
    SetIsLoading(true);
    AnsiString text = doc.Root()->Text();
    s.ReadAttributes(text, this);
    s.ResolveReferences();
    SetIsLoading(false);
}

// Source is fully written to memory before LoadFromStream clears this object, so it may even be
// one of the children that are freed.
void TfrxComponent::AssignWithChildren(TfrxComponent* Source, bool ForceClassNames) {
    if (!Source || Source == this) return;
    TMemoryStream ms;
    Source->SaveToStream(ms, true, ForceClassNames, true);
    ms.SetPosition(0);
    LoadFromStream(ms);
}

void TfrxComponent::LoadFromStream(TStream& Stream) {
    Clear();
    TfrxXMLSerializer s(&Stream);
    TfrxReport* report = ReportRoot();
    s.SetOwner(report ? static_cast<TfrxComponent*>(report) : this);
    // Put back on both ways out, so a load running inside another leaves the outer serializer in
    // place and the report is not left with a pointer to the local one.
    TfrxXMLSerializer* saved = report ? report->Serializer() : nullptr;
    // Reports that ask for it read one at a time.
    static std::recursive_mutex lock;
    // Locked only on request and released by its destructor, also on a throw. The mutex is
    // recursive, so a nested load on the same thread does not block itself.
    std::unique_lock<std::recursive_mutex> guard(lock, std::defer_lock);
    if (report && report->EngineOptions()->EnableThreadSafe) guard.lock();
    if (report) report->SetSerializer(&s);
    try {
        s.ReadTree(this);
    } catch (...) {
        if (report) {
            report->SetSerializer(saved);
            // Errors gathered before the throw reach the report as well.
            for (const AnsiString& e : s.Errors()) report->AddError(e);
        }
        throw;
    }
    if (report) {
        report->SetSerializer(saved);
        for (const AnsiString& e : s.Errors()) report->AddError(e);
    }
}

void TfrxComponent::SaveToStream(TStream& Stream, bool SaveChildren, bool ForceClassNames, bool WriteDefaults) {
    TfrxXMLSerializer s(&Stream);
    TfrxReport* report = ReportRoot();
    // Without a report root above, the object itself serves as the serializer's owner.
    s.SetOwner(report ? static_cast<TfrxComponent*>(report) : this);
    s.SetSerializeDefaultValues(WriteDefaults);
    // A report on a parent template writes only what differs from it (a
    // copy with every default is a copy of everything).
    if (report && report == this && !WriteDefaults && report->HasParentCopy())
        s.OnGetAncestor = [report](const AnsiString& AName) { return report->InheritedAncestor(AName); };
    TfrxXMLSerializer* saved = report ? report->Serializer() : nullptr;
    if (report) report->SetSerializer(&s);
    try {
        s.WriteTree(this, SaveChildren, ForceClassNames);
    } catch (...) {
        if (report) report->SetSerializer(saved);
        throw;
    }
    if (report) report->SetSerializer(saved);
}

// InheritsFrom makes both rules hold for derived report and page classes too.
bool TfrxComponent::CanHold(const TClassInfo& Class) const {
    static const TClassInfo* const report = &ClassInfoFor<TfrxReport>();
    static const TClassInfo* const page = &ClassInfoFor<TfrxPage>();
    if (Class.InheritsFrom(report)) return false;
    return IsReport() || !Class.InheritsFrom(page);
}

// Goes together with WriteKeptAttributes: a class that keeps attributes here must write them
// there, or they are lost on saving.
bool TfrxComponent::KeepAttribute(std::string_view, std::string_view) { return false; }

void TfrxComponent::WriteKeptAttributes(AnsiString&) const {}

// Goes through the four virtual setters, so a designing object barred from moving still takes the
// new size.
void TfrxComponent::SetBounds(Extended ALeft, Extended ATop, Extended AWidth, Extended AHeight) {
    SetLeft(ALeft);
    SetTop(ATop);
    SetWidth(AWidth);
    SetHeight(AHeight);
}

// Compares with AObj, which may be null. The font parts are written only for an object with its
// own font; one that follows its parent records just the ParentFont state, and that only where it
// differs.
AnsiString TfrxComponent::Diff(TfrxComponent* AObj) {
    AnsiString s;
    // Against nothing every value counts as different.
    const Extended nan = std::nanl("");
    DiffFloat(s, "l", FLeft, AObj ? AObj->FLeft : nan);
    if (DiffAlwaysTop()) AddAttr(s, "t", FloatToStr(static_cast<double>(FTop)));
    else DiffFloat(s, "t", FTop, AObj ? AObj->FTop : nan);
    if (!DiffSkipsWidth()) DiffFloat(s, "w", FWidth, AObj ? AObj->FWidth : nan);
    DiffFloat(s, "h", FHeight, AObj ? AObj->FHeight : nan);
    if (!AObj || FVisible != AObj->FVisible) AddAttr(s, "Visible", FVisible ? "1" : "0");
    if (!FParentFont) {
        const TGraphicFont* r = AObj ? &AObj->FFont : nullptr;
        if (!r || FFont.Name() != r->Name()) AddAttr(s, "Font.Name", EscapeAttr(FFont.Name()));
        if (!r || FFont.Size() != r->Size()) AddAttr(s, "Font.Size", IntToStr(FFont.Size()));
        if (!r || FFont.Color() != r->Color()) AddAttr(s, "Font.Color", IntToStr(FFont.Color()));
        if (!r || FFont.Style() != r->Style()) AddAttr(s, "Font.Style", IntToStr(FFont.Style()));
        if (!r || FFont.Charset() != r->Charset()) AddAttr(s, "Font.Charset", IntToStr(FFont.Charset()));
    }
    if (!AObj || FParentFont != AObj->FParentFont) AddAttr(s, "ParentFont", FParentFont ? "1" : "0");
    if (!AObj || Tag != AObj->Tag) AddAttr(s, "Tag", IntToStr(Tag));
    return s;
}

// Value goes in as it is, so callers escape text first. The leading space lets pieces be strung
// together without a separator.
void TfrxComponent::AddAttr(AnsiString& Out, std::string_view Name, std::string_view Value) {
    Out += ' ';
    Out += Name;
    Out += "=\"";
    Out += Value;
    Out += '"';
}

// The test is a negated <= because a comparison with NaN is false, so a plain > would drop the
// value. A difference of 0.00005 writes nothing; one of 0.001 writes the value.
void TfrxComponent::DiffFloat(AnsiString& Out, std::string_view Name, Extended Value, Extended Ref) {
    // NaN compares as different, so a missing reference writes the value.
    if (!(std::fabs(Value - Ref) <= 0.0001L)) AddAttr(Out, Name, FloatToStr(static_cast<double>(Value)));
}

void TfrxComponent::DiffBool(AnsiString& Out, std::string_view Name, bool Value, bool Ref) {
    if (Value != Ref) AddAttr(Out, Name, Value ? "1" : "0");
}

void TfrxComponent::DiffOrd(AnsiString& Out, std::string_view Name, int64_t Value, int64_t Ref) {
    if (Value != Ref) AddAttr(Out, Name, IntToStr(Value));
}

// Compares the raw strings and escapes only what is written.
void TfrxComponent::DiffStr(AnsiString& Out, std::string_view Name, std::string_view Value, std::string_view Ref) {
    if (Value != Ref) AddAttr(Out, Name, EscapeAttr(Value));
}
