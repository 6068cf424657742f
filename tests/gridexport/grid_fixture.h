// A memory table with a grid over it, set up as the workbench does: a
// column per field (RecId first), width 200, caption = field name.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "gridexport/grid_export.h"
#include "platform/format_settings.h"
#include "tests/support/table_fixture.h"

struct GridFixture : ::testing::Test {
    TdxMemData table;
    TDataSource source;
    TdxDBGrid grid;

    GridFixture() { FormatSettings() = TFormatSettings::Russian(); }

    // Opens the table and makes the grid's columns and nodes.
    void Bind() {
        if (!table.Active()) table.Open();
        source.SetDataSet(&table);
        grid.SetDataSource(&source);
        for (int i = 0; i < table.FieldCount(); ++i) {
            TdxDBGridColumn* c = grid.CreateColumn();
            c->SetFieldName(table.Fields(i)->FieldName());
            c->Width = 200;
            c->Caption = table.Fields(i)->FieldName();
        }
        grid.LoadNodes();
    }

    TdxDBGridColumn* Col(const char* fieldName) { return grid.ColumnByFieldName(fieldName); }

    // Runs a writer into memory.
    std::string Run(TdxDBGridExport& w, bool exportAll = true, const std::string& fileName = Temp("grid.out")) {
        w.Grid = &grid;
        w.ExportAll = exportAll;
        w.FileName = fileName;
        TMemoryStream m;
        w.ExportTo(m);
        return m.Data();
    }

    static std::string TempDir() {
        auto dir = std::filesystem::temp_directory_path() / ("qrep-gridexport-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }
    static std::string Temp(const std::string& name) { return TempDir() + "/" + name; }
};

// Cyrillic text in the table's code page, written in UTF-8 in the tests.
inline AnsiString Cp(const char* utf8) { return Utf8ToAnsi(utf8); }
