#include "script/parser/fs_xml.h"

#include <cstring>

#include "platform/file_io.h"

namespace {
void AppendRef(AnsiString& out, unsigned char c) {
    out += "&#";
    out += std::to_string(static_cast<int>(c));
    out += ';';
}


// Where " name=\"" begins in Text with a space put in front, ignoring case;
// the result is the index of the value, or npos.
size_t FindAttr(const AnsiString& text, std::string_view name, size_t* nameStart = nullptr) {
    if (name.empty()) return AnsiString::npos;
    for (size_t i = 0; i + name.size() + 2 <= text.size(); ++i) {
        if (i > 0 && text[i - 1] != ' ') continue;
        if (!SameText(std::string_view(text).substr(i, name.size()), name)) continue;
        size_t j = i + name.size();
        if (text[j] == '=' && text[j + 1] == '"') {
            if (nameStart) *nameStart = i;
            return j + 2;
        }
    }
    return AnsiString::npos;
}
}  // namespace

AnsiString fsEscapeAttr(std::string_view s) {
    AnsiString out;
    fsAppendEscaped(out, s);
    return out;
}

void fsAppendEscaped(AnsiString& out, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 10 || c == 13 || c == '"' || c == '<' || c == '>') {
            AppendRef(out, c);
        } else if (c == '&' && s.substr(i + 1, 5) == "quot;") {
            out += "&#34;";
            i += 5;
        } else {
            out += static_cast<char>(c);
        }
    }
}

AnsiString fsUnescapeAttr(std::string_view s) {
    if (s.find('&') == std::string_view::npos) return AnsiString(s);
    AnsiString out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '&' && i + 1 < s.size()) {
            if (s[i + 1] == '#' && i + 3 < s.size()) {
                size_t semi = s.find(';', i + 2);
                bool digits = semi != std::string_view::npos && semi > i + 2;
                unsigned code = 0;
                for (size_t k = i + 2; digits && k < semi; ++k) {
                    if (s[k] < '0' || s[k] > '9') digits = false;
                    else code = code * 10 + static_cast<unsigned>(s[k] - '0');
                }
                if (digits) {
                    out += static_cast<char>(code & 0xFF);
                    i = semi + 1;
                    continue;
                }
            } else if (s.substr(i + 1, 5) == "quot;") {
                out += '"';
                i += 6;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Items own their children; freeing goes through a work list so that a deep
// tree does not recurse once per level.
TfsXMLItem::~TfsXMLItem() { Clear(); }

void TfsXMLItem::Clear() {
    if (FItems.empty()) return;
    std::vector<std::unique_ptr<TfsXMLItem>> work = std::move(FItems);
    FItems.clear();
    while (!work.empty()) {
        std::unique_ptr<TfsXMLItem> it = std::move(work.back());
        work.pop_back();
        for (auto& c : it->FItems) work.push_back(std::move(c));
        it->FItems.clear();
    }
}

TfsXMLItem* TfsXMLItem::Add() { return AddItem(std::make_unique<TfsXMLItem>()); }

TfsXMLItem* TfsXMLItem::Add(AnsiString name, AnsiString text) {
    return AddItem(std::make_unique<TfsXMLItem>(std::move(name), std::move(text)));
}

TfsXMLItem* TfsXMLItem::AddItem(std::unique_ptr<TfsXMLItem> item) {
    item->FParent = this;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

std::unique_ptr<TfsXMLItem> TfsXMLItem::Extract(TfsXMLItem* item) {
    int i = IndexOf(item);
    if (i < 0) return nullptr;
    std::unique_ptr<TfsXMLItem> p = std::move(FItems[static_cast<size_t>(i)]);
    FItems.erase(FItems.begin() + i);
    p->FParent = nullptr;
    return p;
}

void TfsXMLItem::AddItem(TfsXMLItem* item) {
    if (!item || !item->FParent) return;  // a free item is handed over as unique_ptr
    AddItem(item->FParent->Extract(item));
}

void TfsXMLItem::InsertItem(int index, TfsXMLItem* item) {
    AddItem(item);
    if (FItems.empty() || FItems.back().get() != item) return;
    if (index < 0) index = 0;
    if (index > Count() - 1) return;
    std::unique_ptr<TfsXMLItem> p = std::move(FItems.back());
    FItems.pop_back();
    FItems.insert(FItems.begin() + index, std::move(p));
}

int TfsXMLItem::IndexOf(const TfsXMLItem* item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item) return static_cast<int>(i);
    return -1;
}

int TfsXMLItem::Find(std::string_view name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i]->FName, name)) return static_cast<int>(i);
    return -1;
}

TfsXMLItem* TfsXMLItem::FindItem(std::string_view name) {
    int i = Find(name);
    if (i >= 0) return Items(i);
    return Add(AnsiString(name));
}

AnsiString TfsXMLItem::Prop(std::string_view name) const {
    size_t v = FindAttr(FText, name);
    if (v == AnsiString::npos) return {};
    size_t end = FText.find('"', v);
    if (end == AnsiString::npos) end = FText.size();
    return fsUnescapeAttr(std::string_view(FText).substr(v, end - v));
}

bool TfsXMLItem::HasProp(std::string_view name) const { return FindAttr(FText, name) != AnsiString::npos; }

void TfsXMLItem::SetProp(std::string_view name, std::string_view value) {
    size_t start = 0;
    size_t v = FindAttr(FText, name, &start);
    size_t at = FText.size();
    if (v != AnsiString::npos) {
        size_t end = FText.find('"', v);
        end = end == AnsiString::npos ? FText.size() : end + 1;
        FText.erase(start, end - start);
        at = start;
    }
    AnsiString piece;
    if (at > 0 && FText[at - 1] != ' ') piece += ' ';
    piece += name;
    piece += "=\"";
    piece += fsEscapeAttr(value);
    piece += '"';
    FText.insert(at, piece);
}

void TfsXMLItem::Assign(const TfsXMLItem& source) {
    if (&source == this) return;
    Clear();
    FName = source.FName;
    FText = source.FText;
    FData = source.FData;
    // Copy level by level through a work list: (copy, original) pairs.
    std::vector<std::pair<TfsXMLItem*, const TfsXMLItem*>> work{{this, &source}};
    while (!work.empty()) {
        auto [dst, src] = work.back();
        work.pop_back();
        dst->FItems.reserve(src->FItems.size());
        for (const auto& c : src->FItems) {
            TfsXMLItem* n = dst->Add(c->FName, c->FText);
            n->FData = c->FData;
            if (!c->FItems.empty()) work.push_back({n, c.get()});
        }
    }
}

TfsXMLItem* TfsXMLItem::Root() {
    TfsXMLItem* r = this;
    while (r->FParent) r = r->FParent;
    return r;
}

// Reader -----------------------------------------------------------------

TfsXMLReader::TfsXMLReader(TStream& stream) : FStream(&stream) {
    FStreamStart = stream.Position();
    int64_t n = stream.Size() - FStreamStart;
    if (n > 0) {
        FOwned.resize(static_cast<size_t>(n));
        FOwned.resize(static_cast<size_t>(stream.Read(FOwned.data(), n)));
    }
    FBuf = FOwned;
}

TfsXMLReader::TfsXMLReader(std::string_view text) : FBuf(text) {}

TfsXMLReader::~TfsXMLReader() {
    if (FStream) FStream->SetPosition(FStreamStart + static_cast<int64_t>(FPos));
}

// One tag into name and text; false when the text ends outside a tag (or in
// a comment).
bool TfsXMLReader::ReadTag(AnsiString& name, AnsiString& text) {
    for (;;) {
        size_t lt = FBuf.find('<', FPos);
        if (lt == std::string_view::npos) {
            FPos = FBuf.size();
            name.clear();
            text.clear();
            return false;
        }
        size_t i = lt + 1;
        if (FBuf.substr(i, 3) == "!--") {
            int dashes = 0;
            i += 3;
            for (; i < FBuf.size(); ++i) {
                char c = FBuf[i];
                if (c == '>' && dashes == 2) break;
                dashes = (c == '-' && dashes < 2) ? dashes + 1 : 0;
            }
            if (i >= FBuf.size()) {
                FPos = FBuf.size();
                name.clear();
                text.clear();
                return false;
            }
            FPos = i + 1;
            continue;
        }
        size_t gt = i;
        while (gt < FBuf.size() && FBuf[gt] != '>') {
            if (FBuf[gt] == '<') throw TfsInvalidXMLException("Invalid file format");
            ++gt;
        }
        if (gt >= FBuf.size()) throw TfsInvalidXMLException("Invalid file format");
        FPos = gt + 1;
        std::string_view tag = FBuf.substr(i, gt - i);
        if (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
        size_t sp = tag.find(' ');
        if (sp == std::string_view::npos) {
            name.assign(tag);
            text.clear();
        } else {
            name.assign(tag.substr(0, sp));
            text.assign(tag.substr(sp + 1));
        }
        return true;
    }
}

void TfsXMLReader::ReadHeader() {
    AnsiString name, text;
    ReadTag(name, text);
    if (name.compare(0, 4, "?xml") != 0) throw TfsInvalidXMLException("Invalid file format");
}

namespace {
bool IsEndTag(const AnsiString& name) { return name.empty() || name[0] == '/'; }

// A start tag that ends its element by itself: the "/" is dropped.
bool TakeEmptyMark(TfsXMLItem& item) {
    AnsiString n = item.Name();
    if (!n.empty() && n.back() == '/') {
        n.pop_back();
        item.SetName(n);
        return true;
    }
    const AnsiString& t = item.Text();
    if (!t.empty() && t.back() == '/') {
        item.SetText(t.substr(0, t.size() - 1));
        return true;
    }
    return false;
}
}  // namespace

// Iterative, so that deep nesting costs heap rather than stack.
void TfsXMLReader::ReadRootItem(TfsXMLItem& item) {
    AnsiString name, text;
    ReadTag(name, text);
    item.SetName(name);
    item.SetText(text);
    if (IsEndTag(name) || TakeEmptyMark(item)) return;
    std::vector<TfsXMLItem*> open{&item};
    while (!open.empty()) {
        TfsXMLItem* top = open.back();
        ReadTag(name, text);
        if (IsEndTag(name)) {
            if (!name.empty() && !SameText(std::string_view(name).substr(1), top->Name()))
                throw TfsInvalidXMLException("Invalid file format");
            open.pop_back();
            continue;
        }
        TfsXMLItem* child = top->Add(name, text);
        if (!TakeEmptyMark(*child)) open.push_back(child);
    }
}

// Writer -----------------------------------------------------------------

TfsXMLWriter::~TfsXMLWriter() {
    try {
        Flush();
    } catch (...) {
    }
}

void TfsXMLWriter::Flush() {
    if (FBuf.empty()) return;
    FStream.WriteBuffer(FBuf.data(), static_cast<int64_t>(FBuf.size()));
    FBuf.clear();
}

void TfsXMLWriter::WriteLine(std::string_view s) {
    FBuf += s;
    if (Indented) FBuf += "\r\n";
    if (FBuf.size() > 4096) Flush();
}

void TfsXMLWriter::WriteHeader() { WriteLine("<?xml version=\"1.0\"?>"); }

void TfsXMLWriter::WriteRootItem(const TfsXMLItem& item) {
    // (item, next child to write); a child index of -1 means the start tag
    // is still to be written.
    struct Frame {
        const TfsXMLItem* Item;
        int Next;
    };
    std::vector<Frame> stack{{&item, -1}};
    std::string line;
    while (!stack.empty()) {
        Frame& f = stack.back();
        size_t level = stack.size() - 1;
        if (f.Next < 0) {
            line.assign(Indented ? level * 2 : 0, ' ');
            line += '<';
            line += f.Item->Name();
            const AnsiString& t = f.Item->Text();
            if (!t.empty()) {
                if (t[0] != ' ') line += ' ';
                line += t;
            }
            line += f.Item->Count() > 0 ? ">" : "/>";
            WriteLine(line);
            f.Next = 0;
            if (f.Item->Count() == 0) {
                stack.pop_back();
                continue;
            }
        }
        if (f.Next < f.Item->Count()) {
            const TfsXMLItem* c = f.Item->Items(f.Next++);
            stack.push_back({c, -1});
            continue;
        }
        line.assign(Indented ? level * 2 : 0, ' ');
        line += "</";
        line += f.Item->Name();
        line += '>';
        WriteLine(line);
        stack.pop_back();
    }
}

// Document ---------------------------------------------------------------

void TfsXMLDocument::LoadFromStream(TStream& stream) {
    Clear();
    TfsXMLReader r(stream);
    r.ReadHeader();
    r.ReadRootItem(*FRoot);
}

void TfsXMLDocument::LoadFromString(std::string_view text) {
    Clear();
    TfsXMLReader r(text);
    r.ReadHeader();
    r.ReadRootItem(*FRoot);
}

void TfsXMLDocument::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(f);
}

void TfsXMLDocument::SaveToStream(TStream& stream) const {
    TfsXMLWriter w(stream);
    w.Indented = Indented;
    w.WriteHeader();
    w.WriteRootItem(*FRoot);
    w.Flush();
}

void TfsXMLDocument::SaveToFile(const std::string& fileName) const {
    TAtomicFileStream f(fileName);
    SaveToStream(f);
    f.Commit();
}

AnsiString TfsXMLDocument::SaveToString() const {
    TMemoryStream m;
    SaveToStream(m);
    return std::move(m.Data());
}
