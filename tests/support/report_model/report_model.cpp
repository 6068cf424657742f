/*
 * Gives the test report model its behaviour: what objects do at the end of loading, how pointers
 * to a dying object are cleared, and how the classes are made known by name. Two process-wide
 * switches decide whether bands free other objects and whether memos throw. The Loaded overrides
 * run the base version first, so the call is counted even if the object then throws or frees
 * something. Code here that frees a component passes it to ForgetReferencesTo beforehand, because
 * the model refers to objects through plain pointers.
 */
#include "tests/support/report_model/report_model.h"

#include <algorithm>

namespace testmodel {

TTestModelOptions& TestModelOptions() {
    static TTestModelOptions options;
    return options;
}

void TTestBand::Loaded() {
    // The base call writes to this object, so it must come before the Free below, after which the
    // band may no longer exist.
    TTestObject::Loaded();
    if (!TestModelOptions().BandsDropObjects) return;
    TfrxComponent* victim = nullptr;
    // A band tagged 13 needs at least one sibling: as the last of two children it picks itself, as
    // the first it picks the other, and as an only child it frees nothing.
    if (Tag == 13 && Parent() && Parent()->Children().size() > 1) victim = Parent()->Children().back();
    else if (Tag == 14 && !Children().empty()) victim = Children().front();
    if (!victim) return;
    // Must precede Free: the search for references climbs from the victim through its parents to
    // the root.
    ForgetReferencesTo(victim);
    victim->Free();  // may be this band
}

void TTestMemo::Loaded() {
    TTestObject::Loaded();
    if (TestModelOptions().MemosRefuse && HAlign == haBlock && !WordWrap) throw Exception("refused");
}

void TTestSweeper::Loaded() {
    TTestObject::Loaded();
    if (TfrxComponent* v = Report()->FindObject("Victim")) {
        ForgetReferencesTo(v);
        v->Free();
    }
}

void ForgetReferencesTo(TfrxComponent* victim) {
    // Whatever lies under the victim goes with it, so pointers to its descendants are cleared too.
    std::vector<TfrxComponent*> gone = victim->AllObjects();
    gone.push_back(victim);
    auto isGone = [&](const TObject* o) { return o && std::find(gone.begin(), gone.end(), o) != gone.end(); };
    TfrxComponent* top = victim;
    while (top->Parent()) top = top->Parent();
    std::vector<TfrxComponent*> all = top->AllObjects();
    all.push_back(top);
    // A model class that gains a pointer to a component needs its own branch here, or that pointer
    // dangles after the victim is freed.
    for (TfrxComponent* o : all) {
        if (auto* b = dynamic_cast<TTestBand*>(o); b && isGone(b->DataSet)) b->DataSet = nullptr;
        if (auto* m = dynamic_cast<TTestMemo*>(o); m && isGone(m->DataSet)) m->DataSet = nullptr;
        // The collection item stays and keeps its DataSetName; just the pointer is cleared.
        if (auto* r = dynamic_cast<TTestReport*>(o))
            for (auto& item : r->Datasets)
                if (isGone(item->DataSet)) item->DataSet = nullptr;
    }
}

void RegisterTestClasses() {
    // Initialising the static runs the lambda on the first call and makes later calls do nothing,
    // even from several threads.
    static const bool once = [] {
        // Enumerations come before the classes because the set properties below ask for
        // EnumInfoFor while they are being described. Names stand in enumerator order: haBlock is
        // 3, the fourth name.
        RegisterEnum<THAlign>("THAlign", {"haLeft", "haRight", "haCenter", "haBlock"});
        RegisterEnum<TFrameSide>("TFrameSide", {"ftLeft", "ftRight", "ftTop", "ftBottom"});
        RegisterEnum<TStyleBit>("TStyleBit", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
        // The defaults repeat the member initialisers, such as 10 for Size. Change the two
        // together, or a value left out as default would read back differently.
        DescribeClass<TTestFont, TPersistent>("TTestFont")
            .Property("Name", &TTestFont::Name)
            .Property("Size", &TTestFont::Size).Default(10)
            .Property("Color", &TTestFont::Color).Default(0)
            .Property("Style", &TTestFont::Style).AsSet(EnumInfoFor<TStyleBit>()).Default(0);
        DescribeClass<TTestFrameLine, TPersistent>("TTestFrameLine")
            .Property("Color", &TTestFrameLine::Color).Default(0)
            .Property("Width", &TTestFrameLine::Width).Stored(&TTestFrameLine::WidthStored);
        DescribeClass<TTestFrame, TPersistent>("TTestFrame")
            .Property("Typ", &TTestFrame::Typ).AsSet(EnumInfoFor<TFrameSide>()).Default(0)
            .Property("Color", &TTestFrame::Color).Default(0)
            .Property("LeftLine", &TTestFrame::LeftLine);
        DescribeClass<TTestDataSetItem, TPersistent>("TTestDataSetItem")
            .Property("DataSet", &TTestDataSetItem::DataSet)
            .Property("DataSetName", &TTestDataSetItem::DataSetName);
        DescribeClass<TTestVariable, TPersistent>("TTestVariable")
            .Property("Name", &TTestVariable::Name)
            .Property("Value", &TTestVariable::Value);
        DescribeClass<TTestStyleItem, TPersistent>("TTestStyleItem")
            .Property("Name", &TTestStyleItem::Name)
            .Property("Color", &TTestStyleItem::Color).Default(0)
            .Property("Font", &TTestStyleItem::GetFont);
        DescribeClass<TTestObject, TfrxComponent>("TTestObject");
        RegisterClass<TTestDataSet, TTestObject>("TTestDataSet");
        RegisterClass<TTestReport, TTestObject>("TTestReport")
            .Property("Version", &TTestReport::Version)
            .Property("DotMatrixReport", &TTestReport::DotMatrixReport)
            .Property("ScriptText", &TTestReport::GetScriptText);
        RegisterClass<TTestSweeper, TTestObject>("TTestSweeper");
        RegisterClass<TTestPage, TTestObject>("TTestPage").Property("HGuides", &TTestPage::GetHGuides);
        RegisterClass<TTestBand, TTestObject>("TTestBand").Property("DataSet", &TTestBand::DataSet);
        RegisterClass<TTestMemo, TTestObject>("TTestMemo")
            .Property("AutoWidth", &TTestMemo::AutoWidth).Default(false)
            .Property("Big", &TTestMemo::Big)
            .Property("Clipped", &TTestMemo::Clipped)
            .Property("DataField", &TTestMemo::DataField)
            .Property("DataSet", &TTestMemo::DataSet)
            .Property("Font", &TTestMemo::GetFont)
            .Property("Frame", &TTestMemo::GetFrame)
            .Property("HAlign", &TTestMemo::HAlign).Default(haLeft)
            .Property("Memo", &TTestMemo::GetMemo)
            .Method("OnBeforePrint")
            .Property("URL", &TTestMemo::URL)
            .Property("Value", &TTestMemo::Value)
            .Property("Visible", &TfrxComponent::Visible, &TfrxComponent::SetVisible).Default(true)
            .Property("WordWrap", &TTestMemo::WordWrap).Default(true);
        return true;
    }();
    (void)once;
}

}  // namespace testmodel
