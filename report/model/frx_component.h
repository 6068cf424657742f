// The report component: a named node in the tree of a report, with a
// position and size, children in drawing and saving order, and the hooks
// the serializer asks (memo text, report root, end of loading, the compact
// difference form of prepared pages).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/graphics/graphic_font.h"
#include "platform/strings.h"

class TClassInfo;
class TWideStrings;
class TStream;

// Report coordinates keep the precision of the 80-bit values templates were
// made with.
using Extended = long double;

// Set elements of TfrxComponent::Restrictions (bit n for the n-th).
enum TfrxRestriction : uint8_t { rfDontModify, rfDontSize, rfDontMove, rfDontDelete, rfDontEdit };
using TfrxRestrictions = uint8_t;
struct TfrxRestrictionSet {};

// References that named no object when they were read: kept by property
// name so that saving writes them back as they were.
class TfrxKeptReferences {
public:
    virtual ~TfrxKeptReferences() = default;
    void KeepReference(std::string_view Prop, std::string_view Name);
    // The name kept for Prop, or none.
    const AnsiString* KeptReference(std::string_view Prop) const;
    void ForgetReference(std::string_view Prop);

private:
    std::vector<std::pair<AnsiString, AnsiString>> FRefs;
};

class TfrxComponent : public TComponent, public TfrxKeptReferences {
public:
    TfrxComponent();
    // Frees the children (deepest first) and leaves the parent's list.
    ~TfrxComponent() override;
    // Report objects come by the ten thousand in a few sizes: they are
    // served from free lists by size, kept per thread (and handed on when
    // a thread ends), instead of the general heap.
    static void* operator new(size_t Size);
    static void operator delete(void* P, size_t Size) noexcept;
    const char* ClassName() const override { return "TfrxComponent"; }
    bool IsTreeNode() const final { return true; }
    // The object as a report object, or none.
    static TfrxComponent* Cast(TObject* C) { return C && C->IsTreeNode() ? static_cast<TfrxComponent*>(C) : nullptr; }

    // A new T placed as created with AOwner as its owner argument (see Place).
    template <class T>
    static T* Create(TComponent* AOwner) {
        auto p = std::make_unique<T>();
        T* raw = p.get();
        Place(std::move(p), AOwner);
        return raw;
    }
    // A new object of a registered class; none when the class cannot be
    // created or makes no TfrxComponent.
    static TfrxComponent* CreateByClass(const TClassInfo& Class, TComponent* AOwner);
    // The same for a reader that found no report object of NameOwner named
    // AName (Hash: its IdentHash): the object is named before it is placed,
    // which spares the placing and the naming their searches, when it will
    // be owned by NameOwner and no object of its report has the name.
    // Otherwise Named is false and the name is left to SetName, which says
    // why it cannot be had. NameFree: NameOwner has no component of that
    // name at all, so placing a named object need not search it again.
    static TfrxComponent* CreateByClass(const TClassInfo& Class, TfrxComponent* Parent, const AnsiString& AName,
                                        size_t Hash, const TComponent* NameOwner, bool& Named,
                                        bool NameFree = false);
    // With a TfrxComponent owner the object becomes its child and is owned
    // by the report above it (by the parent itself when there is none); any
    // other owner just owns it. AOwner must not be none.
    static void Place(std::unique_ptr<TfrxComponent> Obj, TComponent* AOwner);

    TfrxComponent* Parent() const { return FParent; }
    // Moves the object to the end of AParent's children (none: detached).
    // EComponentError when AParent is the object or one of its descendants.
    virtual void SetParent(TfrxComponent* AParent);
    const std::vector<TfrxComponent*>& Children() const { return FObjects; }
    // Room for Count more children, for a reader that knows how many come.
    void ReserveChildren(size_t Count) { FObjects.reserve(FObjects.size() + Count); }
    // Moves a child to position Index among the children.
    void SetChildIndex(TfrxComponent* Child, int Index);
    // All descendants, depth-first in pre-order, without the object itself.
    std::vector<TfrxComponent*> AllObjects() const;
    // The first of AllObjects whose Name equals AName ignoring ASCII case.
    TfrxComponent* FindObject(std::string_view AName) const;
    // The nearest ancestor-or-self that is a report, or none.
    TfrxComponent* Report() const;
    // Report() when it is the report root class, or none; the cast is made
    // once per change of report, since the print path asks at every record.
    class TfrxReport* ReportRoot() const;
    // Destroys the children except inherited ones, which are cleared.
    virtual void Clear();

    // Unchanged when the name equals the current one ignoring case; another
    // object of the report with the name: "Duplicate name"; an inherited
    // object cannot be renamed.
    void SetName(const AnsiString& AName) override;

    Extended Left() const { return FLeft; }
    Extended Top() const { return FTop; }
    Extended Width() const { return FWidth; }
    Extended Height() const { return FHeight; }
    // A designing object whose restrictions forbid moving or sizing keeps
    // its place or size.
    virtual void SetLeft(Extended Value);
    virtual void SetTop(Extended Value);
    virtual void SetWidth(Extended Value);
    virtual void SetHeight(Extended Value);
    void SetBounds(Extended ALeft, Extended ATop, Extended AWidth, Extended AHeight);
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value) { FVisible = Value; }
    // Sums of Left (Top) up the tree, stopping below a dialog page.
    Extended AbsLeft() const;
    Extended AbsTop() const;

    TGraphicFont* Font() { return &FFont; }
    const TGraphicFont& GetFont() const { return FFont; }
    // Copies the font; the object then no longer follows its parent's.
    void SetFont(TGraphicFont* Value);
    bool ParentFont() const { return FParentFont; }
    // True: takes the parent's font now and whenever it changes.
    void SetParentFont(bool Value);
    // Templates store the font only when it is the object's own.
    bool IsFontStored() const { return !FParentFont; }
    TfrxRestrictions Restrictions() const { return FRestrictions; }
    bool HasRestriction(TfrxRestriction R) const { return (FRestrictions & (1u << R)) != 0; }
    void SetRestrictions(TfrxRestrictions Value) { FRestrictions = Value & 31; }

    // The class name without "Tfrx" and then "View": the stem of new names.
    virtual AnsiString BaseName() const;
    // The display name of the object (its class name).
    virtual AnsiString GetDescription() const;
    // Base name and the first number no object of the report (or of the
    // parent's descendants when there is no report) is named with.
    AnsiString MakeUniqueName() const;
    void CreateUniqueName() { SetName(MakeUniqueName()); }
    // The nearest ancestor-or-self that is a page, or none.
    TfrxComponent* Page() const;
    virtual bool IsPage() const { return false; }
    virtual bool IsDialogPage() const { return false; }
    // A dot-matrix page: its bands keep to the character grid.
    virtual bool IsDotMatrixPage() const { return false; }
    // Whether an object of the class may be this object's child: a report
    // never may, a page only on a report.
    virtual bool CanHold(const TClassInfo& Class) const;
    // Lays out the views among the children by their Align.
    virtual void AlignChildren() {}

    // Takes the published values of Source (written with every default and
    // read back); with children, the children too.
    void Assign(TfrxComponent* Source);
    void AssignWithChildren(TfrxComponent* Source, bool ForceClassNames = false);
    // Clear, then the tree read from Stream into this object, names resolved
    // in the report; the errors go to the report's list.
    virtual void LoadFromStream(TStream& Stream);
    virtual void SaveToStream(TStream& Stream, bool SaveChildren = true, bool ForceClassNames = false,
                              bool WriteDefaults = false);

    // Attributes of a class the program knows only by name: kept as read
    // (raw, still escaped) and written back after the published ones. False
    // for classes that pass unknown attributes over.
    virtual bool KeepAttribute(std::string_view Name, std::string_view RawValue);
    virtual void WriteKeptAttributes(AnsiString& Out) const;

    bool IsLoading() const { return FIsLoading; }
    void SetIsLoading(bool Value) { FIsLoading = Value; }
    // Set while the object is written as XML.
    bool IsSerializing() const { return FIsSerializing; }
    void SetIsSerializing(bool Value) { FIsSerializing = Value; }
    bool IsDesigning() const { return FIsDesigning; }
    void SetIsDesigning(bool Value) { FIsDesigning = Value; }
    // The object comes from a parent report.
    bool IsInherited() const { return FIsInherited; }
    void SetIsInherited(bool Value) { FIsInherited = Value; }

    // Called once the serializer has read the object and resolved the
    // references (not for a report).
    virtual void Loaded() {}
    // How many report objects this thread has destroyed: a caller that runs
    // code which may free objects sees whether its pointers may be stale.
    static uint64_t DestroyedCount();
    // A report root: its Name is not read from a template and it gets no
    // Loaded call.
    virtual bool IsReport() const { return false; }
    // A memo's lines, whose text the serializer writes as Text; none for
    // other objects.
    virtual TWideStrings* MemoLines() { return nullptr; }

    // The compact difference form against a reference object of the same
    // class (none: against nothing, everything differs). Each class appends
    // its own after its base's.
    virtual AnsiString Diff(TfrxComponent* AObj);
    // Bands always write their top; a memo that sizes its width itself
    // writes none.
    virtual bool DiffAlwaysTop() const { return false; }
    virtual bool DiffSkipsWidth() const { return false; }

    // One difference attribute (" name=\"value\"") when the values differ:
    // floats beyond 0.0001, Booleans as 1 and 0, ordinals as decimals,
    // strings escaped.
    static void DiffFloat(AnsiString& Out, std::string_view Name, Extended Value, Extended Ref);
    static void DiffBool(AnsiString& Out, std::string_view Name, bool Value, bool Ref);
    static void DiffOrd(AnsiString& Out, std::string_view Name, int64_t Value, int64_t Ref);
    static void DiffStr(AnsiString& Out, std::string_view Name, std::string_view Value, std::string_view Ref);
    static void AddAttr(AnsiString& Out, std::string_view Name, std::string_view Value);

protected:
    // The font changed: it is the object's own from now on, and children
    // that follow it get it.
    virtual void FontChanged();
    // Takes the tree below apart without freeing anything: a report whose
    // objects all go with it (newest first, as the platform frees what a
    // component owns) spares each of them its walk and search. Objects held
    // by others are only let go.
    void DetachTree();

private:
    // Place for an object whose name its report's owner was just searched
    // for in vain (NameChecked), which spares the owner a second search.
    static void Place(std::unique_ptr<TfrxComponent> Obj, TfrxComponent* Parent, bool NameChecked);
    void TakeParentFont();
    // A report's objects by name, so that loading many named objects stays
    // linear; made on first use, then kept up to date.
    using TNameIndex = TNameTable<TfrxComponent>;
    TNameIndex* Names();
    void IndexAdd(TfrxComponent* Obj);
    // Hash: of the name Obj was indexed under.
    void IndexRemove(TfrxComponent* Obj, std::string_view AName, size_t Hash);
    TfrxComponent* FindObject(std::string_view AName, size_t Hash) const;
    // The object and those below it that share its report (a report below
    // keeps its own objects).
    void CollectSameReport(std::vector<TfrxComponent*>& Out);
    TfrxComponent* FindObjectScan(std::string_view AName) const;
    void RemoveChild(TfrxComponent* Child);

    std::unique_ptr<TNameIndex> FNames;
    TfrxComponent* FParent = nullptr;
    // The nearest report above, kept so that no lookup walks a deep tree.
    TfrxComponent* FParentReport = nullptr;
    void SetParentReport(TfrxComponent* Value) {
        FParentReport = Value;
        FReportRootKnown = false;
    }
    mutable class TfrxReport* FReportRoot = nullptr;
    std::vector<TfrxComponent*> FObjects;
    // The font before the 16-byte aligned coordinates and the one-byte
    // fields together at the end leave no holes.
    TGraphicFont FFont;
    Extended FLeft = 0;
    Extended FTop = 0;
    Extended FWidth = 0;
    Extended FHeight = 0;
    mutable bool FReportRootKnown = false;
    TfrxRestrictions FRestrictions = 0;
    bool FParentFont = true;
    bool FFollowingParent = false;
    bool FVisible = true;
    bool FIsLoading = false;
    bool FIsSerializing = false;
    bool FIsDesigning = false;
    bool FIsInherited = false;
};
