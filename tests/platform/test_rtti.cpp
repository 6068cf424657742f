/*
 * Exercises property descriptions and the class registry, then string lists, the binary property
 * stream and the name lookup and free notifications of components. The RTTI tests share
 * process-wide descriptions that Describe sets up once, before the first of them runs; they then
 * reach fields of plain objects through names and TPropInfo accessors. The stream tests write into
 * a TMemoryStream, compare its raw bytes and rewind it before reading back. The component tests
 * change names, owners and watchers step by step and check the lookup or the log after the
 * changes.
 */
#include <gtest/gtest.h>

#include "platform/binary_stream.h"
#include "platform/rtti.h"
#include "platform/stream.h"
#include "platform/string_list.h"
#include "platform/wide_strings.h"

namespace {

enum TShade : uint8_t { shNone, shLight, shDark };
// Supplies the element names of the Marks property, whose value is kept as a plain number in
// FMarks.
enum TMark : uint8_t { mkA, mkB, mkC };

class TRttiNested : public TPersistent {
public:
    int FSize = 10;
};

class TRttiTarget : public TComponent {};
class TRttiOtherTarget : public TComponent {};

// Offers a field for nearly every property kind, so that one description covers direct field
// access, getter and setter pairs, and getters alone. Fields are public because the tests compare
// them with what the accessors report.
class TRttiBase : public TPersistent {
public:
    int Count() const { return FCount; }
    void SetCount(int v) { FCount = v; }
    bool FEnabled = true;
    double FRatio = 0;
    AnsiString FCaption;
    WideString FTitle;
    Variant FValue;
    TShade FShade = shNone;
    uint8_t FMarks = 0;
    char FKey = 'a';
    int64_t FBig = 0;
    TStringList FLines;
    TWideStrings FWide;
    TRttiNested FNested;
    TRttiTarget* FTarget = nullptr;
    int FReadOnly = 3;
    int FCount = 5;
    // Lines, Wide and Nested hand out addresses of members that live inside the object, so the
    // caller must not free them and no setter is needed. Target is different: it refers to a
    // component owned elsewhere and can be replaced.
    TStringList* Lines() { return &FLines; }
    TWideStrings* Wide() { return &FWide; }
    TRttiNested* Nested() { return &FNested; }
    TRttiTarget* Target() const { return FTarget; }
    void SetTarget(TRttiTarget* t) { FTarget = t; }
    // Decides at run time whether Ratio is worth storing; the description refers to it by member
    // pointer.
    bool RatioStored() const { return FRatio != 0; }
};

class TRttiDerived : public TRttiBase {
public:
    AnsiString FExtra;
    AnsiString Caption() const { return FCaption; }
    // The brackets make the path visible: a write through the base description would put the bare
    // text into FCaption.
    void SetCaption(const AnsiString& s) { FCaption = "[" + s + "]"; }
};

// The pure virtual method makes it impossible to construct, which the registry must cope with.
class TRttiAbstract : public TPersistent {
public:
    virtual void Run() = 0;
};

// Deliberately left out of Describe, so that lookups on it must fall back to its nearest described
// ancestor.
class TRttiUndescribed : public TPersistent {};

void Describe() {
    // The initializer of a static local runs once per process, so calling Describe before each
    // test does not register anything twice.
    static const bool once = [] {
        RegisterEnum<TShade>("TShade", {"shNone", "shLight", "shDark"});
        RegisterEnum<TMark>("TMark", {"mkA", "mkB", "mkC"});
        DescribeClass<TRttiNested, TPersistent>("TRttiNested").Property("Size", &TRttiNested::FSize).Default(10);
        RegisterClass<TRttiTarget, TComponent>("TRttiTarget");
        RegisterClass<TRttiOtherTarget, TComponent>("TRttiOtherTarget");
        // The derived class first: its list is made when first asked.
        RegisterClass<TRttiDerived, TRttiBase>("TRttiDerived")
            .Property("Extra", &TRttiDerived::FExtra)
            .Redeclare("Count").Default(7)
            .Property("Caption", &TRttiDerived::Caption, &TRttiDerived::SetCaption)
            .Redeclare("Enabled").NoDefault()
            .Redeclare("NoSuchProperty").Default(1);
        // Its accessors are what the redeclarations above build on. Since the derived list is put
        // together on first use, this description only has to exist before a test asks for that
        // list.
        RegisterClass<TRttiBase, TPersistent>("TRttiBase")
            .Property("Count", &TRttiBase::Count, &TRttiBase::SetCount).Default(5)
            .Property("Enabled", &TRttiBase::FEnabled).Default(true)
            .Property("Ratio", &TRttiBase::FRatio).Stored(&TRttiBase::RatioStored)
            .Property("Caption", &TRttiBase::FCaption)
            .Property("Title", &TRttiBase::FTitle)
            .Property("Value", &TRttiBase::FValue)
            .Property("Shade", &TRttiBase::FShade).Default(shNone)
            .Property("Marks", &TRttiBase::FMarks).AsSet(EnumInfoFor<TMark>())
            .Property("Key", &TRttiBase::FKey)
            .Property("Big", &TRttiBase::FBig)
            .Property("Lines", &TRttiBase::Lines)
            .Property("Wide", &TRttiBase::Wide)
            .Property("Nested", &TRttiBase::Nested)
            .Property("Target", &TRttiBase::Target, &TRttiBase::SetTarget)
            .Property("ReadOnly", &TRttiBase::FReadOnly, nullptr).Stored(false)
            .Method("OnChange");
        DescribeClass<TRttiAbstract, TPersistent>("TRttiAbstract");
        return true;
    }();
    (void)once;
}

// Keeps the order of Properties(), which the tests compare as well as the names themselves.
std::vector<AnsiString> Names(const TClassInfo& c) {
    std::vector<AnsiString> out;
    for (const TPropInfo* p : c.Properties()) out.push_back(p->Name());
    return out;
}

// Every RTTI test goes through this fixture, so each can also run alone or in another order and
// still find its classes described.
class RttiTest : public ::testing::Test {
protected:
    void SetUp() override { Describe(); }
};

TEST_F(RttiTest, PropertiesComeBaseFirstAndRedeclaredOnesKeepTheirPlace) {
    const std::vector<AnsiString> base = {"Count", "Enabled", "Ratio", "Caption", "Title", "Value", "Shade", "Marks",
                                          "Key", "Big", "Lines", "Wide", "Nested", "Target", "ReadOnly", "OnChange"};
    EXPECT_EQ(Names(ClassInfoFor<TRttiBase>()), base);
    // Extra is the only new entry. Caption, Count and Enabled stay in their inherited places, and
    // redeclaring a name the base does not have leaves no trace in the list.
    std::vector<AnsiString> derived = base;
    derived.push_back("Extra");
    EXPECT_EQ(Names(ClassInfoFor<TRttiDerived>()), derived);

    const TClassInfo& d = ClassInfoFor<TRttiDerived>();
    // Redeclaring must work on the derived class's own copy of the entry: 7 applies there while
    // the base still answers 5.
    EXPECT_EQ(d.FindProperty("Count")->Default(), 7);
    EXPECT_EQ(ClassInfoFor<TRttiBase>().FindProperty("Count")->Default(), 5);
    EXPECT_FALSE(d.FindProperty("Enabled")->HasDefault());
    EXPECT_TRUE(ClassInfoFor<TRttiBase>().FindProperty("Enabled")->HasDefault());

    // A full redeclaration brings its own accessors.
    TRttiDerived obj;
    d.FindProperty("Caption")->SetStr(obj, "x");
    EXPECT_EQ(obj.FCaption, "[x]");
    // A redeclaration only changes the default: the base accessors remain.
    d.FindProperty("Count")->SetOrd(obj, 9);
    EXPECT_EQ(obj.FCount, 9);
}

TEST_F(RttiTest, KindsAndTypesFollowTheAccessors) {
    struct Case { const char* name; TPropKind kind; const TEnumInfo* type; };
    // The kind follows from the C++ type of the accessor. A bool counts as an enumeration, and
    // Marks is a set only because AsSet was called on its uint8_t. Enum descriptions are compared
    // by address, so EnumInfoFor must return the same object for a type each time.
    const Case cases[] = {
        {"Count", TPropKind::pkInteger, nullptr},
        {"Enabled", TPropKind::pkEnumeration, &EnumInfoFor<bool>()},
        {"Ratio", TPropKind::pkFloat, nullptr},
        {"Caption", TPropKind::pkString, nullptr},
        {"Title", TPropKind::pkWString, nullptr},
        {"Value", TPropKind::pkVariant, nullptr},
        {"Shade", TPropKind::pkEnumeration, &EnumInfoFor<TShade>()},
        {"Marks", TPropKind::pkSet, &EnumInfoFor<TMark>()},
        {"Key", TPropKind::pkChar, nullptr},
        {"Big", TPropKind::pkInt64, nullptr},
        {"Lines", TPropKind::pkStrings, nullptr},
        {"Wide", TPropKind::pkWideStrings, nullptr},
        {"Nested", TPropKind::pkClass, nullptr},
        {"Target", TPropKind::pkComponent, nullptr},
        {"OnChange", TPropKind::pkMethod, nullptr},
    };
    const TClassInfo& c = ClassInfoFor<TRttiBase>();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const TPropInfo* p = c.FindProperty(k.name);
        // Asserted because the following lines dereference the pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Kind(), k.kind);
        EXPECT_EQ(p->EnumType(), k.type);
    }
    EXPECT_EQ(c.FindProperty("Nested")->PropClass(), &ClassInfoFor<TRttiNested>());
    EXPECT_EQ(c.FindProperty("Target")->PropClass(), &ClassInfoFor<TRttiTarget>());
    EXPECT_EQ(EnumInfoFor<bool>().NameOf(1), "True");
    // Names are matched without regard to case. An unknown name gives -1 and a number past the
    // last element gives an empty name; neither raises an exception.
    EXPECT_EQ(EnumInfoFor<TShade>().ValueOf("SHDARK"), 2);
    EXPECT_EQ(EnumInfoFor<TShade>().ValueOf("shDim"), -1);
    EXPECT_EQ(EnumInfoFor<TShade>().NameOf(3), "");
}

TEST_F(RttiTest, TypedAccessByNameIgnoresCase) {
    TRttiBase obj;
    SetOrdProp(obj, "count", 42);
    SetEnumProp(obj, "SHADE", "shLight");
    SetFloatProp(obj, "Ratio", 2.5);
    SetStrProp(obj, "caption", "Привет");
    SetWideStrProp(obj, "Title", u"Заголовок");
    SetVariantProp(obj, "Value", Variant(int32_t(7)));
    // A set is read and written as one number through the same calls as an integer.
    SetOrdProp(obj, "Marks", 5);
    EXPECT_EQ(obj.FCount, 42);
    EXPECT_EQ(obj.FShade, shLight);
    EXPECT_EQ(GetEnumProp(obj, "Shade"), "shLight");
    EXPECT_EQ(GetEnumProp(obj, "Enabled"), "True");
    EXPECT_EQ(GetFloatProp(obj, "ratio"), 2.5);
    EXPECT_EQ(GetStrProp(obj, "Caption"), "Привет");
    EXPECT_EQ(GetWideStrProp(obj, "TITLE"), u"Заголовок");
    EXPECT_EQ(GetVariantProp(obj, "Value").AsInteger(), 7);
    EXPECT_EQ(GetOrdProp(obj, "Marks"), 5);
    EXPECT_EQ(GetOrdProp(obj, "Key"), 'a');
    // These must be the addresses of the object's own members, not of copies, or changes made
    // through them would be lost.
    EXPECT_EQ(GetObjectProp(obj, "Nested"), &obj.FNested);
    EXPECT_EQ(GetPropInfo(obj, "Lines")->GetStrings(obj), &obj.FLines);
    EXPECT_EQ(GetPropInfo(obj, "Wide")->GetWideStrings(obj), &obj.FWide);
}

TEST_F(RttiTest, MisuseRaisesPropertyErrors) {
    TRttiBase obj;
    EXPECT_THROW(GetOrdProp(obj, "Missing"), EPropertyError);
    // Typed access does not convert: asking for the text of an integer property is an error, not
    // "5".
    EXPECT_THROW(GetStrProp(obj, "Count"), EPropertyError);        // wrong kind
    EXPECT_THROW(SetOrdProp(obj, "ReadOnly", 1), EPropertyError);  // no setter
    EXPECT_THROW(SetEnumProp(obj, "Shade", "shDim"), EPropertyError);
    // A rejected write must fail before it touches the object, so both fields still hold their
    // initial values.
    EXPECT_EQ(obj.FShade, shNone);
    EXPECT_EQ(obj.FReadOnly, 3);
    EXPECT_FALSE(GetPropInfo(obj, "ReadOnly")->CanWrite());
    EXPECT_TRUE(GetPropInfo(obj, "ReadOnly")->CanRead());
    // An event is described by name alone and has no accessor to read through.
    EXPECT_FALSE(GetPropInfo(obj, "OnChange")->CanRead());
    TRttiUndescribed plain;
    // GetPropInfo reports a missing property with null, whereas the typed helpers above raise
    // EPropertyError. Callers of GetPropInfo therefore have to check its result.
    EXPECT_EQ(GetPropInfo(plain, "Count"), nullptr);
}

TEST_F(RttiTest, ComponentReferencesTakeOnlyTheirClass) {
    TRttiBase obj;
    TRttiTarget target;
    TRttiOtherTarget other;
    SetObjectProp(obj, "Target", &target);
    EXPECT_EQ(obj.FTarget, &target);
    // The other object is a component too, but not a TRttiTarget. Its class has to be checked
    // before the setter runs, since the setter takes a TRttiTarget pointer; the old reference
    // stays in place.
    EXPECT_THROW(SetObjectProp(obj, "Target", &other), EPropertyError);
    EXPECT_EQ(obj.FTarget, &target);
    // Null passes the class check and clears the reference.
    SetObjectProp(obj, "Target", nullptr);
    EXPECT_EQ(obj.FTarget, nullptr);
}

TEST_F(RttiTest, StoredRules) {
    TRttiBase obj;
    const TClassInfo& c = ClassInfoFor<TRttiBase>();
    // Ratio starts at 0, so its predicate answers false until the field is changed below.
    EXPECT_FALSE(c.FindProperty("Ratio")->IsStored(obj));
    obj.FRatio = 1;
    EXPECT_TRUE(c.FindProperty("Ratio")->IsStored(obj));
    EXPECT_FALSE(c.FindProperty("ReadOnly")->IsStored(obj));
    // Count still holds its default of 5 and yet is reported as stored. IsStored does not compare
    // with the default, so code that writes properties must do that itself.
    EXPECT_TRUE(c.FindProperty("Count")->IsStored(obj));
}

TEST_F(RttiTest, RegistryCreatesByNameAndKnowsAncestors) {
    const TClassInfo* d = FindClass("trttiderived");
    ASSERT_EQ(d, &ClassInfoFor<TRttiDerived>());
    // The caller owns the new object, which arrives as a TObject; the cast proves that the most
    // derived class was built.
    std::unique_ptr<TObject> obj = d->Create();
    ASSERT_NE(dynamic_cast<TRttiDerived*>(obj.get()), nullptr);
    // The description is found from the object's real type, although the reference is only to
    // TObject.
    EXPECT_EQ(ClassInfoOf(*obj), d);
    EXPECT_EQ(ClassNameOf(*obj), "TRttiDerived");
    EXPECT_TRUE(d->InheritsFrom(&ClassInfoFor<TRttiBase>()));
    EXPECT_TRUE(d->InheritsFrom("TPersistent"));
    // Inheritance is tested in one direction: a base does not inherit from its descendant.
    EXPECT_FALSE(ClassInfoFor<TRttiBase>().InheritsFrom(d));
    EXPECT_TRUE(IsA(*obj, &ClassInfoFor<TRttiBase>()));
    EXPECT_EQ(d->Parent(), &ClassInfoFor<TRttiBase>());

    // Described only: type information but no creation by name.
    EXPECT_EQ(FindClass("TRttiNested"), nullptr);
    EXPECT_EQ(FindClass("TComponent"), nullptr);
    EXPECT_EQ(FindClass("TRttiAbstract"), nullptr);
    // The description exists even though no object can be made, and Create then answers null
    // instead of raising an exception.
    EXPECT_FALSE(ClassInfoFor<TRttiAbstract>().CanCreate());
    EXPECT_EQ(ClassInfoFor<TRttiAbstract>().Create(), nullptr);
    TRttiUndescribed plain;
    EXPECT_EQ(ClassInfoOf(plain), nullptr);
    EXPECT_EQ(ClassNameOf(plain), "TPersistent");

    // Registering again adds nothing.
    RegisterClass<TRttiTarget, TComponent>("TRttiTarget").Property("Tag2", &TRttiTarget::Tag);
    EXPECT_EQ(ClassInfoFor<TRttiTarget>().FindProperty("Tag2"), nullptr);
    // Both remaining names are inherited from TComponent.
    EXPECT_EQ(Names(ClassInfoFor<TRttiTarget>()), (std::vector<AnsiString>{"Name", "Tag"}));
    EXPECT_FALSE(ClassInfoFor<TRttiTarget>().FindProperty("Name")->IsStored(*obj));
}

TEST_F(RttiTest, PropertiesCannotBeAddedToAClassInUse) {
    // A class local to this test, so no other test can have asked for its property list before the
    // steps below.
    class TLate : public TPersistent {
    public:
        int A = 0;
    };
    // The builder is kept in a variable because it is used again after the list has been read.
    auto b = DescribeClass<TLate, TPersistent>("TLate");
    b.Property("A", &TLate::A);
    (void)ClassInfoFor<TLate>().Properties();
    // The Properties() call above fixed the list. A later addition has to fail, because users of
    // the list would not see it.
    EXPECT_THROW(b.Property("B", &TLate::A), EPropertyError);
}

// --- String list ---

TEST(StringListTest, TextSplitsAtEveryLineBreak) {
    struct Case { std::string text; std::vector<AnsiString> lines; std::string back; };
    // A CR followed by LF is one break, but LF followed by CR is two, hence two empty lines. A
    // final break does not start another line, and Text() ends every line with CR LF, so "a" comes
    // back longer than it went in.
    const Case cases[] = {
        {"", {}, ""},
        {"a", {"a"}, "a\r\n"},
        {"a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
        {"begin\r\n\r\nend.", {"begin", "", "end."}, "begin\r\n\r\nend.\r\n"},
        {"a\rb\nc", {"a", "b", "c"}, "a\r\nb\r\nc\r\n"},
        {"\n\r", {"", ""}, "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        // Starting with a line already present shows that SetText replaces the content and does
        // not append to it.
        TStringList s{"old"};
        s.SetText(c.text);
        EXPECT_EQ(s.Lines(), c.lines) << c.text;
        EXPECT_EQ(s.Text(), c.back) << c.text;
    }
    TStringList s;
    EXPECT_THROW(s.Strings(0), EStringListError);
    s.Add("Abc");
    // The search ignores case.
    EXPECT_EQ(s.IndexOf("aBC"), 0);
}

// --- Binary property stream ---

TEST(BinaryStreamTest, IntegersTakeTheSmallestForm) {
    struct Case { int32_t v; std::string bytes; };
    // The first byte tells the size: 2 for one byte, 3 for two, 4 for four, low byte first. 128 no
    // longer fits a signed byte and becomes 03 80 00. Strings holding zero bytes are given an
    // explicit length, as a plain literal would end at the first zero. The smallest int is written
    // as a subtraction because 2147483648 is not an int literal.
    const Case cases[] = {
        {0, std::string("\x02\x00", 2)},
        {-128, "\x02\x80"},
        {127, "\x02\x7F"},
        {128, std::string("\x03\x80\x00", 3)},
        {-32768, std::string("\x03\x00\x80", 3)},
        {32768, std::string("\x04\x00\x80\x00\x00", 5)},
        {-2147483647 - 1, std::string("\x04\x00\x00\x00\x80", 5)},
    };
    for (const auto& c : cases) {
        TMemoryStream ms;
        TBinaryWriter(ms).WriteInteger(c.v);
        EXPECT_EQ(ms.Data(), c.bytes) << c.v;
        // Writing leaves the position behind the last byte, so the reader would otherwise find
        // nothing.
        ms.SetPosition(0);
        EXPECT_EQ(TBinaryReader(ms).ReadInteger(), c.v);
    }
}

TEST(BinaryStreamTest, ValuesRoundTrip) {
    TMemoryStream ms;
    TBinaryWriter w(ms);
    // The outer list encloses all that follows, which lets the end of this test skip the whole
    // stream as a single value.
    w.WriteListBegin();
    w.WriteLString("abc");
    w.WriteString("short");
    // 300 characters are more than a one-byte length can count, so this string needs the long form
    // by necessity and not by request.
    w.WriteString(std::string(300, 'x'));
    w.WriteBinary("\x00\x01\xFF", 3);
    w.WriteBoolean(true);
    w.WriteCollectionBegin();
    // Two ends in a row: the first closes the collection, the second the outer list.
    w.WriteListEnd();
    w.WriteListEnd();
    // The long form: type 12 and a little-endian length.
    EXPECT_EQ(ms.Data().substr(0, 9), std::string("\x01\x0C\x03\x00\x00\x00" "abc", 9));

    ms.SetPosition(0);
    TBinaryReader r(ms);
    r.ReadListBegin();
    // ReadString has to accept either string form, as a reader cannot know which one was written.
    EXPECT_EQ(r.ReadString(), "abc");
    EXPECT_EQ(r.ReadString(), "short");
    EXPECT_EQ(r.ReadString(), std::string(300, 'x'));
    EXPECT_EQ(r.ReadBinary(), std::string("\x00\x01\xFF", 3));
    EXPECT_TRUE(r.ReadBoolean());
    // ReadValue takes the type byte, so the reader now stands inside the empty collection and its
    // end is next.
    EXPECT_EQ(r.ReadValue(), TValueType::vaCollection);
    EXPECT_TRUE(r.EndOfList());
    r.ReadListEnd();
    r.ReadListEnd();
    EXPECT_TRUE(r.AtEnd());

    ms.SetPosition(0);
    TBinaryReader skip(ms);
    // Skipping must follow the nesting down: stopping at the collection's end would leave one byte
    // unread.
    skip.SkipValue();
    EXPECT_TRUE(skip.AtEnd());
}

TEST(BinaryStreamTest, DamagedDataRaisesReadErrors) {
    // The claimed length in the second case is 0x7FFFFFFF with two bytes behind it, so lengths
    // cannot be taken on trust. In the nested case each of the 100 bytes opens a list and none
    // closes it; skipping must end in an exception all the same.
    const std::string cases[] = {
        std::string("\x04\x01\x02", 3),                 // integer cut short
        std::string("\x0C\xFF\xFF\xFF\x7F" "ab", 7),    // length far past the end
        std::string("\x0A\x05\x00\x00\x00" "ab", 7),    // binary cut short
        std::string("\x07", 1),                         // no value at all
        std::string(100, '\x01'),                       // lists nested without end
        std::string("\x2A", 1),                         // no such value type
    };
    for (const auto& c : cases) {
        TMemoryStream ms(c);
        EXPECT_THROW(TBinaryReader(ms).SkipValue(), EReadError) << testing::PrintToString(c);
        ms.SetPosition(0);
        // Reading from the same first byte must raise the same exception class and not return a
        // partial string.
        EXPECT_THROW(TBinaryReader(ms).ReadString(), EReadError);
    }
}

TEST(BinaryStreamTest, ComponentsStoreTheirDesignPositionWhenSet) {
    TComponent c;
    TMemoryStream empty;
    // Both positions are still zero, so nothing at all is written, not even an end mark.
    WriteBinaryProperties(c, empty);
    EXPECT_EQ(empty.Size(), 0);

    c.DesignLeft = 300;
    c.DesignTop = 5;
    TMemoryStream ms;
    WriteBinaryProperties(c, ms);
    // Each entry is a length byte, the name and a value in its smallest integer form. 300 is
    // 0x012C and is stored as 03 2C 01, while 5 fits one byte as 02 05, making 8 plus 6 bytes.
    EXPECT_EQ(ms.Data(), std::string("\x04Left\x03\x2C\x01\x03Top\x02\x05", 14));

    TComponent back;
    ms.SetPosition(0);
    TBinaryReader r(ms);
    // One call consumes one name with its value, so two properties take two calls.
    ReadBinaryProperty(back, r);
    ReadBinaryProperty(back, r);
    EXPECT_EQ(back.DesignLeft, 300);
    EXPECT_EQ(back.DesignTop, 5);

    // Width is well formed but is no property of a plain component, so reading it must fail
    // instead of being skipped.
    TMemoryStream unknown(std::string("\x05Width\x02\x01", 8));
    TBinaryReader u(unknown);
    EXPECT_THROW(ReadBinaryProperty(back, u), EReadError);
}

// Owners with many components look names up through an index; it must
// follow every rename, insertion and removal.
TEST(ComponentNamesTest, LargeOwnersFindNamesAfterEveryChange) {
    TComponent owner;
    std::vector<TComponent*> cs;
    for (int i = 0; i < 40; ++i) {
        // The owner holds the new component; the vector only keeps plain pointers for later
        // comparison.
        cs.push_back(TComponent::Create<TComponent>(&owner));
        cs.back()->SetName("C" + std::to_string(i));
    }
    EXPECT_EQ(owner.FindComponent("c39"), cs[39]);
    cs[5]->SetName("Renamed");
    // A rename must remove the old entry as well as add the new one.
    EXPECT_EQ(owner.FindComponent("C5"), nullptr);
    EXPECT_EQ(owner.FindComponent("RENAMED"), cs[5]);
    // Names are unique within an owner without regard to case, so this clashes with cs[5].
    EXPECT_THROW(cs[6]->SetName("renamed"), EComponentError);
    cs[6]->SetName("C5");  // the freed name can be taken again
    EXPECT_EQ(owner.FindComponent("C5"), cs[6]);
    // The component is destroyed here, so cs[7] dangles from now on and must not be used.
    cs[7]->Free();
    EXPECT_EQ(owner.FindComponent("C7"), nullptr);
    // Ownership moves to the caller and the component stays alive, so cs[8] remains valid for the
    // checks below.
    std::unique_ptr<TComponent> taken = owner.RemoveComponent(cs[8]);
    EXPECT_EQ(owner.FindComponent("C8"), nullptr);
    auto back = std::make_unique<TComponent>();
    // Without an owner there is nothing to clash with; the conflict with C9 shows only on
    // insertion.
    back->SetName("c9");
    EXPECT_THROW(owner.InsertComponent(std::move(back)), EComponentError);
    // The component kept its name while outside, and inserting it must put that name back into the
    // index.
    owner.InsertComponent(std::move(taken));
    EXPECT_EQ(owner.FindComponent("C8"), cs[8]);
    // An empty name must not match a component.
    EXPECT_EQ(owner.FindComponent(""), nullptr);
}

// The flat name table: probe chains must survive removals anywhere, and a
// name several objects share is reported as such.
TEST(ComponentNamesTest, NameTableFollowsAddsAndRemovals) {
    // The least the table needs from its element type here: a name and a hash of that name.
    struct TNamed {
        AnsiString N;
        size_t H;
        const AnsiString& Name() const { return N; }
        size_t NameHash() const { return H; }
    };
    // The table keeps raw pointers, so the objects are allocated one by one; their addresses then
    // stay fixed while the vector grows.
    std::vector<std::unique_ptr<TNamed>> objs;
    TNameTable<TNamed> table;
    for (int i = 0; i < 1000; ++i) {
        AnsiString n = "Obj" + std::to_string(i);
        objs.push_back(std::make_unique<TNamed>(TNamed{n, IdentHash(n)}));
        table.Add(objs.back().get());
    }
    // Multiples of 3 from 0 to 999 are 334 objects, which leaves 666.
    for (int i = 0; i < 1000; i += 3) table.Remove(objs[static_cast<size_t>(i)].get(), objs[static_cast<size_t>(i)]->H);
    EXPECT_EQ(table.Count(), 666u);
    for (int i = 0; i < 1000; ++i) {
        const TNamed& o = *objs[static_cast<size_t>(i)];
        // Upper case must find the mixed-case entry, so IdentHash has to give equal hashes for
        // names that differ only in case.
        const AnsiString upper = "OBJ" + std::to_string(i);
        EXPECT_EQ(table.Find(upper, IdentHash(upper)), i % 3 ? &o : nullptr) << i;
    }
    TNamed twin{"obj1", IdentHash("obj1")};
    table.Add(&twin);
    bool more = false;
    // Which of the two is returned is left open; only the flag tells the caller that the name is
    // ambiguous.
    EXPECT_NE(table.Find("Obj1", IdentHash("Obj1"), &more), nullptr);
    EXPECT_TRUE(more);
    // Removal goes by object and not by name, otherwise objs[1] could be taken out in place of its
    // twin.
    table.Remove(&twin, twin.H);
    EXPECT_EQ(table.Find("Obj1", IdentHash("Obj1"), &more), objs[1].get());
    EXPECT_FALSE(more);
}

// Many components watching one: each is told once, in the order they
// asked, and those that stopped watching or went first are not told.
TEST(ComponentNamesTest, FreeNotificationsReachEveryWatcherOnce) {
    // Writes its number into the shared log when the target goes away. The name check filters out
    // removals of other components, and it needs the target's name to be readable still during the
    // notification.
    struct TWatcher : TComponent {
        std::vector<int>* Log = nullptr;
        int Id = 0;
        void Notification(TComponent* c, TOperation op) override {
            if (op == TOperation::opRemove && c->Name() == "Target") Log->push_back(Id);
        }
    };
    // Declared before the watchers so that it outlives them, as they hold a pointer to it.
    std::vector<int> log;
    auto target = std::make_unique<TComponent>();
    target->SetName("Target");
    std::vector<std::unique_ptr<TWatcher>> watchers;
    for (int i = 0; i < 100; ++i) {
        watchers.push_back(std::make_unique<TWatcher>());
        watchers.back()->Log = &log;
        watchers.back()->Id = i;
        watchers.back()->FreeNotification(target.get());
        watchers.back()->FreeNotification(target.get());  // asking twice changes nothing
    }
    std::vector<int> expected;
    // Numbers divisible by 3 withdraw their request, those with remainder 1 are destroyed first,
    // and the 33 with remainder 2 (2, 5, ... 98) remain. A destroyed watcher must have left the
    // target's list, or the target would later call a dead object.
    for (int i = 0; i < 100; ++i) {
        if (i % 3 == 0) watchers[static_cast<size_t>(i)]->RemoveFreeNotification(target.get());
        else if (i % 3 == 1) watchers[static_cast<size_t>(i)].reset();
        else expected.push_back(i);
    }
    // The notifications are sent while the target is being destroyed, so the log is complete when
    // this returns.
    target.reset();
    EXPECT_EQ(log, expected);
}

}  // namespace
