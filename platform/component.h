// Objects with an owner and a name. An owner owns its components and frees
// them with itself; others that point at a component ask to be told when it
// goes (free notification).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/strings.h"

class TFiler;

class TObject {
public:
    virtual ~TObject() = default;
    virtual const char* ClassName() const { return "TObject"; }
};

class TPersistent : public TObject {
public:
    const char* ClassName() const override { return "TPersistent"; }
    // Declares the data kept in the binary property stream
    // (platform/binary_stream.h) rather than as published properties.
    virtual void DefineProperties(TFiler&) {}
};

enum class TOperation { opInsert, opRemove };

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
    // Empty or a valid identifier, unique within the owner ignoring case.
    virtual void SetName(const AnsiString& name);
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int i) const { return FComponents[static_cast<size_t>(i)].get(); }
    TComponent* FindComponent(std::string_view name) const;

    void InsertComponent(std::unique_ptr<TComponent> c);
    // Gives up an owned component without freeing it.
    std::unique_ptr<TComponent> RemoveComponent(TComponent* c);
    // Frees the component: through its owner when it has one.
    void Free();

    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    int Tag = 0;
    // Design-time position of a non-visual component on its form; stored
    // as the binary properties Left and Top when not zero.
    int DesignLeft = 0;
    int DesignTop = 0;
    void DefineProperties(TFiler& filer) override;

protected:
    virtual void Notification(TComponent* component, TOperation op);
    void ValidateRename(const AnsiString& newName) const;

private:
    // Owned components by name, made once an owner holds many of them.
    struct TNameIndex;
    struct TNameIndexDeleter {
        void operator()(TNameIndex* p) const;
    };
    void IndexAdd(TComponent* c);
    void IndexRemove(TComponent* c);

    TComponent* FOwner = nullptr;
    AnsiString FName;
    std::vector<std::unique_ptr<TComponent>> FComponents;
    std::unique_ptr<TNameIndex, TNameIndexDeleter> FNameIndex;
    std::vector<TComponent*> FFreeNotifies;
    bool FDestroying = false;
};
