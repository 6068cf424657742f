// The report component: a named node in the tree of a report, with a
// position and size, children in drawing and saving order, and the hooks
// the serializer asks (memo text, report root, end of loading, the compact
// difference form of prepared pages).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/strings.h"

class TClassInfo;
class TWideStrings;

class TfrxComponent : public TComponent {
public:
    TfrxComponent();
    // Frees the children (deepest first) and leaves the parent's list.
    ~TfrxComponent() override;
    const char* ClassName() const override { return "TfrxComponent"; }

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
    // With a TfrxComponent owner the object becomes its child and is owned
    // by the report above it (by the parent itself when there is none); any
    // other owner just owns it. AOwner must not be none.
    static void Place(std::unique_ptr<TfrxComponent> Obj, TComponent* AOwner);

    TfrxComponent* Parent() const { return FParent; }
    // Moves the object to the end of AParent's children (none: detached).
    // EComponentError when AParent is the object or one of its descendants.
    virtual void SetParent(TfrxComponent* AParent);
    const std::vector<TfrxComponent*>& Children() const { return FObjects; }
    // All descendants, depth-first in pre-order, without the object itself.
    std::vector<TfrxComponent*> AllObjects() const;
    // The first of AllObjects whose Name equals AName ignoring ASCII case.
    TfrxComponent* FindObject(std::string_view AName) const;
    // The nearest ancestor-or-self that is a report, or none.
    TfrxComponent* Report() const;
    // Destroys the children except inherited ones, which are cleared.
    virtual void Clear();

    // Unchanged when the name equals the current one ignoring case; another
    // object of the report with the name: "Duplicate name"; an inherited
    // object cannot be renamed.
    void SetName(const AnsiString& AName) override;

    double Left() const { return FLeft; }
    double Top() const { return FTop; }
    double Width() const { return FWidth; }
    double Height() const { return FHeight; }
    virtual void SetLeft(double Value) { FLeft = Value; }
    virtual void SetTop(double Value) { FTop = Value; }
    virtual void SetWidth(double Value) { FWidth = Value; }
    virtual void SetHeight(double Value) { FHeight = Value; }
    void SetBounds(double ALeft, double ATop, double AWidth, double AHeight);
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value) { FVisible = Value; }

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
    static void DiffFloat(AnsiString& Out, std::string_view Name, double Value, double Ref);
    static void DiffBool(AnsiString& Out, std::string_view Name, bool Value, bool Ref);
    static void DiffOrd(AnsiString& Out, std::string_view Name, int64_t Value, int64_t Ref);
    static void DiffStr(AnsiString& Out, std::string_view Name, std::string_view Value, std::string_view Ref);
    static void AddAttr(AnsiString& Out, std::string_view Name, std::string_view Value);

private:
    // A report's objects by name, so that loading many named objects stays
    // linear; made on first use, then kept up to date.
    struct TNameIndex;
    TNameIndex* Names();
    void IndexAdd(TfrxComponent* Obj);
    void IndexRemove(TfrxComponent* Obj, std::string_view AName);
    // The object and those below it that share its report (a report below
    // keeps its own objects).
    void CollectSameReport(std::vector<TfrxComponent*>& Out);
    TfrxComponent* FindObjectScan(std::string_view AName) const;
    void RemoveChild(TfrxComponent* Child);

    std::unique_ptr<TNameIndex> FNames;
    TfrxComponent* FParent = nullptr;
    // The nearest report above, kept so that no lookup walks a deep tree.
    TfrxComponent* FParentReport = nullptr;
    std::vector<TfrxComponent*> FObjects;
    double FLeft = 0;
    double FTop = 0;
    double FWidth = 0;
    double FHeight = 0;
    bool FVisible = true;
    bool FIsLoading = false;
    bool FIsSerializing = false;
    bool FIsDesigning = false;
    bool FIsInherited = false;
};
