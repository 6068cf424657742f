// TAB-delimited text: a line of field names, then one line per record.
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/file_io.h"

namespace {
constexpr char kDelimiter = '\t';
const char* const kLineEnd = "\r\n";

// RecId is a calculated field and so is left out as well, both when saving and when loading.
bool Storable(const TField* f) { return !f->Calculated() && !f->Lookup() && !f->IsBlob(); }

// Gives one part more than there are tabs: an empty line gives one empty part, and two tabs in a
// row enclose an empty one.
std::vector<std::string> SplitLine(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t p = line.find(kDelimiter, start);
        if (p == std::string::npos) {
            parts.push_back(line.substr(start));
            return parts;
        }
        parts.push_back(line.substr(start, p - start));
        start = p + 1;
    }
}
}  // namespace

void TdxMemData::SaveToDelimitedStream(TStream& stream) {
    if (!Active()) return;
    std::vector<TField*> fields;
    for (TField* f : FieldList())
        if (Storable(f)) fields.push_back(f);
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += kDelimiter;
        out += fields[i]->FieldName();
    }
    out += kLineEnd;
    // Read rows through the peek slot so the cursor and its events stay put.
    std::vector<int32_t> order;
    // With a filter on, just the visible rows are written; the view holds their positions in table
    // order.
    if (FFilterOn) order = FFilterList;
    else {
        order.resize(FData.Rows.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    }
    // ReadRow prefers FPeekRow, so it must be put back on both ways out, or later reads would keep
    // showing the last saved row.
    char* saved = FPeekRow;
    try {
        for (int32_t pos : order) {
            FPeekRow = FData.Rows[static_cast<size_t>(pos)];
            for (size_t i = 0; i < fields.size(); ++i) {
                if (i) out += kDelimiter;
                out += fields[i]->Text();
            }
            out += kLineEnd;
            if (out.size() > (1 << 20)) {
                stream.WriteString(out);
                out.clear();
            }
        }
    } catch (...) {
        FPeekRow = saved;
        throw;
    }
    FPeekRow = saved;
    stream.WriteString(out);
}

void TdxMemData::SaveToDelimitedFile(const std::string& fileName) {
    if (!Active()) return;
    TAtomicFileStream f(fileName);
    SaveToDelimitedStream(f);
    f.Commit();
}

void TdxMemData::LoadFromDelimitedFile(const std::string& fileName) {
    std::string text = ReadFileBytes(fileName, kDataFileLimit);
    // An empty file leaves the table untouched, not even closed.
    if (text.empty()) return;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t p = text.find_first_of("\r\n", start);
        if (p == std::string::npos) p = text.size();
        lines.push_back(text.substr(start, p - start));
        // A CR LF pair is one line break; a lone CR or LF is one too. An empty line after the
        // first becomes a record without values.
        if (p + 1 < text.size() && text[p] == '\r' && text[p + 1] == '\n') ++p;
        start = p + 1;
    }
    if (lines.empty()) return;

    // Ids are not renumbered, as Post gives them out row by row.
    LoadScope loading(*this, false);
    Close();
    Open();
    std::vector<TField*> bound;
    for (const std::string& name : SplitLine(lines[0])) {
        TField* f = FindField(name);
        // The null keeps the place of an unknown column, so the later ones still line up with
        // their names.
        bound.push_back(f && Storable(f) ? f : nullptr);
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        Append();
        std::vector<std::string> parts = SplitLine(lines[i]);
        try {
            for (size_t k = 0; k < bound.size() && k < parts.size(); ++k)
                if (bound[k] && !parts[k].empty()) bound[k]->SetText(parts[k]);
            Post();
        } catch (...) {
            // Drops the half-filled record; those posted before it stay.
            Cancel();
            throw;
        }
    }
}
