#include "ui/designer/designer_clipboard.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/rtti.h"
#include "platform/stream.h"
#include "report/model/frx_report.h"
#include "report/storage/xml_document.h"
#include "report/storage/xml_serializer.h"

namespace {

// Puts the report's serializer back however the work ends.
class TSerializerScope {
public:
    TSerializerScope(TfrxReport* Report, TfrxXMLSerializer* S) : FReport(Report) {
        if (FReport) {
            FSaved = FReport->Serializer();
            FReport->SetSerializer(S);
        }
    }
    ~TSerializerScope() {
        if (FReport) FReport->SetSerializer(FSaved);
    }
    TSerializerScope(const TSerializerScope&) = delete;
    TSerializerScope& operator=(const TSerializerScope&) = delete;

private:
    TfrxReport* FReport;
    TfrxXMLSerializer* FSaved = nullptr;
};

}  // namespace

std::string frxWriteObjects(const std::vector<TfrxComponent*>& Objects) {
    TfrxXMLDocument doc;
    doc.SetIndented(true);
    doc.Root()->SetName(frxFragmentRoot);
    const std::vector<TfrxComponent*> roots = frxOutermost(Objects);
    TfrxReport* report = roots.empty() ? nullptr : roots.front()->ReportRoot();
    TfrxXMLSerializer s;
    if (report) s.SetOwner(report);
    {
        TSerializerScope scope(report, &s);
        for (TfrxComponent* c : roots) {
            TfrxXMLItem* item = doc.Root()->Add();
            // Class names even for objects of a parent report: a copy is an
            // object of this one.
            s.WriteTree(c, true, true, item);
            item->SetText("Name=\"" + c->Name() + "\"" + item->Text());
        }
    }
    TMemoryStream ms;
    doc.SaveToStream(ms);
    return ms.Data();
}

std::vector<TfrxComponent*> frxReadObjects(TfrxReport& Report, std::string_view Xml,
                                           const std::function<TfrxComponent*(const TClassInfo&)>& Target) {
    TfrxXMLDocument doc;
    try {
        TMemoryStream ms{std::string(Xml)};
        doc.LoadFromStream(ms);
    } catch (const Exception&) {
        return {};
    }
    if (doc.Root()->Name() != frxFragmentRoot) return {};

    TfrxXMLSerializer s;
    s.SetOwner(&Report);
    s.SetOldFormat(doc.LegacyHeader());
    // Objects are read under names of their own, so that none is taken for
    // the object it was copied from; they get their names back afterwards
    // where those are free.
    std::vector<std::pair<AnsiString, AnsiString>> names;  // temporary, original
    int counter = 0;
    auto temporary = [&] {
        AnsiString n;
        do n = "QrepPasted" + IntToStr(++counter) + "x";
        while (Report.FindObject(n));
        return n;
    };
    // Without recursion: a fragment may be nested as deep as its writer liked.
    auto rename = [&](TfrxXMLItem* top) {
        std::vector<TfrxXMLItem*> stack{top};
        while (!stack.empty()) {
            TfrxXMLItem* item = stack.back();
            stack.pop_back();
            const AnsiString n = temporary();
            names.emplace_back(n, item->Prop("Name"));
            item->SetProp("Name", n);
            for (int i = item->Count(); i-- > 0;) stack.push_back(item->Items(i));
        }
    };
    std::vector<TfrxComponent*> pasted;
    {
        TSerializerScope scope(&Report, &s);
        try {
            for (int i = 0; i < doc.Root()->Count(); ++i) {
                TfrxXMLItem* item = doc.Root()->Items(i);
                const TClassInfo* cls = FindClass(item->NameView());
                if (!cls) continue;
                TfrxComponent* target = Target(*cls);
                if (!target || !target->CanHold(*cls)) continue;
                const size_t first = names.size();
                rename(item);
                TfrxComponent* obj = TfrxComponent::CreateByClass(*cls, target);
                if (!obj) continue;
                obj->SetName(names[first].first);
                pasted.push_back(obj);
                s.ReadTree(obj, item);
            }
        } catch (const Exception&) {
            // Half a paste is none.
            for (TfrxComponent* c : pasted) c->Free();
            return {};
        }
    }
    // Reading may have let an object go (a class that frees what it does
    // not want); only those still in the report are kept.
    std::vector<TfrxComponent*> all = Report.AllObjects();
    std::sort(all.begin(), all.end());
    pasted.erase(std::remove_if(pasted.begin(), pasted.end(),
                                [&](TfrxComponent* c) { return !std::binary_search(all.begin(), all.end(), c); }),
                 pasted.end());
    for (const auto& [temp, original] : names) {
        TfrxComponent* c = Report.FindObject(temp);
        if (!c) continue;
        try {
            if (!original.empty() && IsValidIdent(original) && !Report.FindObject(original)) c->SetName(original);
            else c->SetName(c->MakeUniqueName());
        } catch (const Exception&) {
            c->SetName(c->MakeUniqueName());
        }
    }
    return pasted;
}

std::vector<TfrxComponent*> frxOutermost(const std::vector<TfrxComponent*>& Objects) {
    std::vector<TfrxComponent*> out;
    for (TfrxComponent* c : Objects) {
        if (c->IsPage() || c->IsReport()) continue;
        bool inside = false;
        for (TfrxComponent* p = c->Parent(); p && !inside; p = p->Parent())
            inside = std::find(Objects.begin(), Objects.end(), p) != Objects.end();
        if (!inside) out.push_back(c);
    }
    return out;
}
