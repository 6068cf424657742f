// Shared helpers of the object model tests: a fixed locale, loading and
// saving reports through memory, and the attribute text of one object.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/format_settings.h"
#include "platform/stream.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/storage/xml_serializer.h"
#include "tests/support/locale_guard.h"

class ModelTest : public ::testing::Test {
protected:
    TLocaleGuard FLocale;

    static std::string Save(TfrxReport& r) {
        TMemoryStream ms;
        r.SaveToStream(ms);
        return ms.Data();
    }
    // A report read from the text, silent about its errors.
    static std::unique_ptr<TfrxReport> Load(const std::string& xml) {
        auto r = std::make_unique<TfrxReport>();
        r->EngineOptions()->NewSilentMode = simSilent;
        TMemoryStream ms(xml);
        r->LoadFromStream(ms);
        r->EngineOptions()->NewSilentMode = simMessageBoxes;
        return r;
    }
    // The attributes the serializer writes for one object.
    static std::string Attrs(TPersistent* obj) {
        TfrxXMLSerializer s;
        return s.WriteAttributes(obj);
    }
    template <class T>
    static T* Add(TfrxComponent* parent, const char* name) {
        T* obj = TfrxComponent::Create<T>(parent);
        obj->SetName(name);
        return obj;
    }

private:
};

// A report with a page holding one 100 by 100 data band.
class BandTest : public ModelTest {
protected:
    TfrxReport Report;
    TfrxReportPage* Page = nullptr;
    TfrxMasterData* Band = nullptr;
    void SetUp() override {
        ModelTest::SetUp();
        Page = Add<TfrxReportPage>(&Report, "Page1");
        Band = Add<TfrxMasterData>(Page, "MasterData1");
        Band->SetBounds(0, 0, 100, 100);
    }
};

inline const char* kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
