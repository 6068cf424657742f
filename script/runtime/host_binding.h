// Host binding: the classes, properties, methods and events through which a
// script reaches its host, the library modules that declare them, and the
// adapters that let a host event call a script routine.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/locale_settings.h"
#include "script/runtime/script.h"

class TPropInfo;
class TClassInfo;

// The parameters of a library call, read (and for var parameters written)
// where they are: no array between the call site and the function.
class TfsArgs {
public:
    TfsArgs(Variant* const* slots, size_t count) : FSlots(slots), FCount(count) {}
    size_t size() const { return FCount; }
    Variant& operator[](size_t i) const { return *FSlots[i]; }

private:
    Variant* const* FSlots;
    size_t FCount;
};
// A library function called straight from its call site: it reads its
// parameters in place and writes its result into the caller's value; the
// settings are the user's at the call.
using TfsDirectCall = void (*)(const TfsArgs& params, Variant& result, const TFormatSettings& fs);

// A property of a host class: published (read through the class's type
// information) or registered with callbacks.
using TfsGetValueEvent = std::function<Variant(TObject* instance, TfsClassVariable* cls, const AnsiString& propName)>;
using TfsSetValueEvent = std::function<void(TObject* instance, TfsClassVariable* cls, const AnsiString& propName,
                                            const Variant& value)>;

// A published property as scripts read and write it: Booleans (when
// `boolean`) as True and False, sets as bit masks, other kinds Null.
Variant fsGetPublished(const TPropInfo& p, TObject& obj, bool boolean);
void fsSetPublished(const TPropInfo& p, TObject& obj, const Variant& v, bool boolean);
// The bit mask of a set value: a number, or the array a set constructor makes.
int64_t fsSetMask(const Variant& v);

class TfsPropertyHelper : public TfsCustomHelper {
public:
    using TfsCustomHelper::TfsCustomHelper;
    bool IsPublished = false;
    const TPropInfo* PropInfo = nullptr;
    TfsGetValueEvent OnGetValue;
    TfsSetValueEvent OnSetValue;
    Variant GetValue() override;
    void SetValue(const Variant& v) override;
};

class TfsMethodHelper : public TfsCustomHelper {
public:
    using TfsCustomHelper::TfsCustomHelper;
    AnsiString Syntax, Category, Description;
    TfsCallMethodEvent OnCall;
    TfsCallMethodNewEvent OnCallNew;
    // Set instead of the callbacks for the library's own functions.
    TfsDirectCall Direct = nullptr;
    bool IsFunction = false;   // declared as a function: it has a result
    bool IndexMethod = false;  // an indexed property: ".GET" and ".SET"
    // Calls reading their arguments straight into the parameters; a call
    // of the same method made meanwhile (inside an argument) must leave the
    // parameters as it found them.
    int Filling = 0;
    Variant GetValue() override;
    void SetValue(const Variant& v) override;  // writing an indexed property
    // Runs Direct over the parameters' own values, or over the values given.
    void CallDirect(Variant& result);
    void CallDirect(const TfsArgs& args, Variant& result) {
        static const TFormatSettings& settings = FormatSettings();  // one object for the process, changed in place
        Direct(args, result, settings);
    }

private:
    std::vector<Variant*> FSlots;  // the parameters' values, for CallDirect
    Variant Call(bool write, const Variant& v);
    // The argument array, kept between calls so that a call allocates
    // nothing; a call made while one runs gets an array of its own.
    Variant::Array FArgs;
    bool FArgsBusy = false;
    AnsiString FUpperName, FUpperGet, FUpperSet;  // the names the callbacks get
};

class TfsComponentHelper : public TfsCustomHelper {
public:
    using TfsCustomHelper::TfsCustomHelper;
    Variant GetValue() override;
};

class TfsCustomEvent;
using TfsEventFactory = std::function<std::unique_ptr<TfsCustomEvent>(TObject* instance, TfsProcVariable* handler)>;
// Points the host object's event at the adapter (null clears it).
using TfsEventBinder = std::function<void(TObject* instance, TfsCustomEvent* adapter)>;

class TfsEventHelper : public TfsCustomHelper {
public:
    using TfsCustomHelper::TfsCustomHelper;
    TfsEventFactory Factory;
    TfsEventBinder Binder;
    Variant GetValue() override { return AnsiString(); }
    void SetValue(const Variant& v) override;
};

// A member of an automation object. There is no automation here: compiling
// one works, calling it raises.
class TfsOLEHelper : public TfsCustomHelper {
public:
    using TfsCustomHelper::TfsCustomHelper;
    Variant GetValue() override;
    void SetValue(const Variant& v) override;
};

class TfsClassVariable : public TfsCustomVariable {
public:
    TfsClassVariable(const AnsiString& name, const TClassInfo* cls, const AnsiString& ancestor, TfsScript* script);
    ~TfsClassVariable() override;
    const TClassInfo* ClassRef;
    AnsiString Ancestor;
    TfsScript* Script;
    TfsCustomHelper* DefProperty = nullptr;

    // Own members, then the ancestors' (ancestors found by name in the script).
    TfsCustomHelper* Find(std::string_view name) const;
    int MembersCount() const { return static_cast<int>(FMembers.size()); }
    TfsCustomHelper* Members(int i) const { return FMembers[static_cast<size_t>(i)].get(); }
    TfsClassVariable* AncestorClass() const;

    TfsMethodHelper* AddMethod(const AnsiString& syntax, TfsCallMethodEvent call, const AnsiString& category = {},
                               const AnsiString& description = {});
    TfsMethodHelper* AddMethod(const AnsiString& syntax, TfsCallMethodNewEvent call,
                               const AnsiString& category = {}, const AnsiString& description = {});
    TfsMethodHelper* AddConstructor(const AnsiString& syntax, TfsCallMethodEvent call);
    TfsPropertyHelper* AddProperty(const AnsiString& name, const AnsiString& typeName, TfsGetValueEvent get,
                                   TfsSetValueEvent set = nullptr);
    TfsMethodHelper* AddIndexProperty(const AnsiString& name, const AnsiString& indexTypes,
                                      const AnsiString& typeName, TfsCallMethodEvent call, bool readOnly = false);
    TfsMethodHelper* AddDefaultProperty(const AnsiString& name, const AnsiString& indexTypes,
                                        const AnsiString& typeName, TfsCallMethodEvent call, bool readOnly = false);
    TfsEventHelper* AddEvent(const AnsiString& name, TfsEventFactory factory, TfsEventBinder binder);
    TfsComponentHelper* AddComponent(TComponent* c);
    void AddPublishedProperties(const TClassInfo* cls);

    // The class name used as a value: with an argument, a type cast.
    Variant GetValue() override;

private:
    TfsCustomHelper* AddMember(std::unique_ptr<TfsCustomHelper> m);
    std::vector<std::unique_ptr<TfsCustomHelper>> FMembers;
};

// A library module: its constructor declares items into the script.
class TfsRTTIModule : public TfsItemList {
public:
    explicit TfsRTTIModule(TfsScript* script) : Script(script) {}
    TfsScript* Script;
};

using TfsModuleFactory = std::function<std::unique_ptr<TfsRTTIModule>(TfsScript*)>;
// The process-wide module registry; modules register once at start-up.
void fsRegisterModule(TfsModuleFactory factory);
const std::vector<TfsModuleFactory>& fsModules();

// Parses a declaration text into a method item with its parameters.
// "function Copy(s: String; from, count: Integer): String"
std::unique_ptr<TfsMethodHelper> fsParseDeclaration(const AnsiString& syntax, TfsScript* script);

// The adapter a host event calls: it writes the event's arguments into the
// routine's parameters, calls it (unless it is running), and gives back
// what the routine wrote into var parameters.
class TfsCustomEvent : public TfsItemList {
public:
    TfsCustomEvent(TObject* instance, TfsProcVariable* handler) : Instance(instance), Handler(handler) {}
    TObject* Instance;
    TfsProcVariable* Handler;
    void CallHandler(Variant::Array& params);
};

class TfsNotifyEvent : public TfsCustomEvent {
public:
    using TfsCustomEvent::TfsCustomEvent;
    void DoEvent(TObject* sender);
};
class TfsMouseEvent : public TfsCustomEvent {
public:
    using TfsCustomEvent::TfsCustomEvent;
    void DoEvent(TObject* sender, int button, int shift, int x, int y);
};
class TfsMouseMoveEvent : public TfsCustomEvent {
public:
    using TfsCustomEvent::TfsCustomEvent;
    void DoEvent(TObject* sender, int shift, int x, int y);
};
class TfsKeyEvent : public TfsCustomEvent {
public:
    using TfsCustomEvent::TfsCustomEvent;
    void DoEvent(TObject* sender, int& key, int shift);
};
class TfsKeyPressEvent : public TfsCustomEvent {
public:
    using TfsCustomEvent::TfsCustomEvent;
    void DoEvent(TObject* sender, char& key);
};
class TfsCloseEvent : public TfsCustomEvent {
public:
    using TfsCustomEvent::TfsCustomEvent;
    void DoEvent(TObject* sender, int& action);
};
class TfsCloseQueryEvent : public TfsCustomEvent {
public:
    using TfsCustomEvent::TfsCustomEvent;
    void DoEvent(TObject* sender, bool& canClose);
};
class TfsCanResizeEvent : public TfsCustomEvent {
public:
    using TfsCustomEvent::TfsCustomEvent;
    void DoEvent(TObject* sender, int& newWidth, int& newHeight, bool& resize);
};
