// The report serializer: writes report objects as XML elements whose
// attributes are their published properties (the template format) and
// reads them back, creating objects by class name and resolving references
// by name once the whole tree is read.
//
// Attribute values are escaped 8-bit text: strings in the ANSI code page,
// memo texts in UTF-8, binary properties as PropData in upper-case hex.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <typeinfo>
#include <string_view>
#include <vector>

#include "platform/strings.h"

class TStream;
class TObject;
class TPersistent;
class TComponent;
class TPropInfo;
class TClassInfo;
class TfrxComponent;
class TfrxXMLItem;

class TfrxXMLSerializer {
public:
    // Stream may be none for work on attribute texts and given items only.
    explicit TfrxXMLSerializer(TStream* Stream = nullptr);
    ~TfrxXMLSerializer();
    TfrxXMLSerializer(const TfrxXMLSerializer&) = delete;
    TfrxXMLSerializer& operator=(const TfrxXMLSerializer&) = delete;

    TStream* Stream() const { return FStream; }
    // Where names are resolved; the first object read or written when unset.
    TfrxComponent* Owner() const { return FOwner; }
    void SetOwner(TfrxComponent* Value) { FOwner = Value; }
    // Error texts (ANSI code page), sorted ignoring case, without duplicates.
    const std::vector<AnsiString>& Errors() const { return FErrors; }
    void AddError(const AnsiString& Text);
    // Write every stored property, even when it equals its default.
    bool SerializeDefaultValues() const { return FSerializeDefaultValues; }
    void SetSerializeDefaultValues(bool Value) { FSerializeDefaultValues = Value; }
    // Strings are raw 8-bit text in the old format, UTF-8 in the new one.
    // True at creation; reading a stream takes it from the document header.
    bool OldFormat() const { return FOldFormat; }
    void SetOldFormat(bool Value) { FOldFormat = Value; }
    // Asked for the ancestor of a report object by its Name when none is given.
    std::function<TPersistent*(const AnsiString& Name)> OnGetAncestor;
    // Resolves a reference written as "Form.Component" (or with a second
    // period, a component of that component) when the owner has no such object.
    std::function<TComponent*(std::string_view Name)> OnFindGlobalComponent;

    // The attributes of Obj, each preceded by a space; nested objects with
    // Prefix + their property name + "." before their own names.
    AnsiString WriteAttributes(TPersistent* Obj, const AnsiString& Prefix = AnsiString(),
                               TPersistent* Ancestor = nullptr);
    // Applies an attribute text to Obj. Failing attributes add their error
    // and are passed over; component references wait for ResolveReferences,
    // so Obj must live until then (or be forgotten, ForgetReferences).
    void ReadAttributes(std::string_view Text, TPersistent* Obj);
    // Root (and with SaveChildren its descendants) into Item, or into a new
    // indented document saved to the stream when Item is none.
    void WriteTree(TfrxComponent* Root, bool SaveChildren = true, bool ForceClassNames = false,
                   TfrxXMLItem* Item = nullptr);
    // The elements of Item, or of a document loaded from the stream, into
    // Root and new objects below it. Malformed XML raises
    // TfrxInvalidXMLException; everything else is collected in Errors.
    void ReadTree(TfrxComponent* Root, TfrxXMLItem* Item = nullptr);
    void ResolveReferences();
    // Drops the pending references of an object that goes before they are
    // resolved (a collection read again frees its old items first).
    void ForgetReferences(const TObject* Obj);
    // "ClassName attributes": a new object of that class with Owner (not
    // none) as its owner argument, fully loaded; none for an empty text or a
    // class that cannot be found (which adds the error).
    TfrxComponent* ReadComponentText(TComponent* Owner, std::string_view Text);
    // The class name followed by the attribute text.
    AnsiString WriteComponentText(TPersistent* Obj);

private:
    struct TPending {
        TObject* Obj;
        const TPropInfo* Prop;
        AnsiString Name;
    };
    void WriteProps(AnsiString& Out, TObject& Obj, const AnsiString& Prefix, TObject* Ancestor, int Depth);
    struct TAttrPlan;
    // Top is Obj as a report object (none when it is no such object);
    // Cursor is where the search of Class's properties starts. The plan
    // the name was read by (found or made), none when it has none.
    TAttrPlan* ReadAttribute(std::string_view Name, std::string_view Value, TObject* Obj, const TClassInfo* Class,
                             TfrxComponent* Top, size_t& Cursor);
    // The name followed through the properties, for a name with no plan
    // (Record: one is made where it can be) or whose plan does not fit.
    TAttrPlan* WalkAttribute(std::string_view Name, std::string_view Value, TObject* Obj, const TClassInfo* Class,
                             TfrxComponent* Top, size_t& Cursor, bool Record, size_t Hash);
    // The plan's objects walked from Obj and its property set; false when
    // they do not fit this object.
    bool RunPlan(TAttrPlan& Plan, TObject* Obj, TfrxComponent* Top, std::string_view Value);
    // An enumeration set through its plan, which keeps the last value name.
    void SetEnum(TAttrPlan& Plan, TObject& Obj, std::string_view Value);
    void SetProp(TObject& Obj, const TPropInfo& Prop, std::string_view Value);
    void ReadPropData(TPersistent& Obj, std::string_view Hex);
    bool ReferenceName(TComponent* Ref, AnsiString& Name) const;
    TComponent* FindReference(std::string_view Name) const;
    AnsiString Text8(std::string_view Escaped) const;

    // An attribute name resolved for a class: the nested objects walked to
    // (each expected of its class) and the property set there. Repeated
    // names, the bulk of a template, skip the walk and the search.
    struct TAttrPlan {
        const TClassInfo* Class = nullptr;
        AnsiString Name;
        int Hops = 0;
        const TPropInfo* Hop[3] = {};
        const std::type_info* HopType[3] = {};
        const TPropInfo* Prop = nullptr;
        bool NotOnReport = false;  // "Name", which a report passes over
        // The plan of the attribute that came next last time: attributes
        // come in the writer's order, so it is compared before any hashing.
        TAttrPlan* Next = nullptr;
        // The last value name of an enumeration read through the plan, as
        // written, and its value: most repeat.
        AnsiString EnumText;
        int64_t EnumValue = 0;
    };
    struct TPlanSlot {
        size_t Hash = 0;
        TAttrPlan* Plan = nullptr;
    };
    TAttrPlan* FindPlan(const TClassInfo* Class, std::string_view Name, size_t Hash) const;
    TAttrPlan* AddPlan(TAttrPlan Plan, size_t Hash);
    void AddSlot(TAttrPlan* Plan, size_t Hash);
    std::deque<TAttrPlan> FPlanStore;  // stays where it is while plans are added
    std::vector<TPlanSlot> FPlans;     // open addressing, a power of two long
    size_t FPlanCount = 0;
    size_t FPlanMask = 0;
    // The first plan of the last few elements' attributes, by class.
    std::array<TAttrPlan*, 4> FFirstPlans{};
    size_t FNextFirst = 0;

    TStream* FStream;
    TfrxComponent* FOwner = nullptr;
    std::vector<AnsiString> FErrors;
    std::vector<TPending> FPending;
    bool FSerializeDefaultValues = false;
    bool FOldFormat = true;
};

// A memo text attribute (escaped UTF-8) as wide text, decoded in one pass
// into Out, which keeps its buffer between calls: the text that unescaping
// and then decoding the bytes gives. False, with Out undefined, where an
// entity stands for a byte above 127 (never written by this program).
// Breaks, when given, tells whether the text holds a CR, LF or U+2028.
bool frxDecodeMemoText(std::string_view Escaped, WideString& Out, bool* Breaks = nullptr);

// CRC-32 with the standard (reflected 0xEDB88320) polynomial.
uint32_t frxCrc32(std::string_view Data);
