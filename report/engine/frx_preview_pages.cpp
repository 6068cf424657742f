/*
 * Stores a prepared report as an XML document and rebuilds its pages from it when they are wanted.
 * Template objects are copied into source pages under short keys; NewPreparedPage and AddBand then
 * write each placed band as its key plus the difference from its copy. PageAt reverses this,
 * joining both texts into objects and keeping recent pages in a cache. Outline, anchors, page
 * numbers and pictures are held beside the pages and cut back between the passes of a two-pass
 * report. The file half fills the lookup tables into the document just for saving, and reads a
 * file ahead on a thread while it is parsed.
 */
#include "report/engine/frx_preview_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/number_format.h"
#include "platform/rtti.h"
#include "platform/stream.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "report/storage/xml_serializer.h"
#include "xml/xml_reader.h"

namespace {

int Round(Extended v) { return static_cast<int>(std::lround(static_cast<double>(v))); }

// Attribute numbers: a comma or a period as the decimal separator, spaces
// ignored.
double AttrFloat(const TfrxXMLItem* Item, std::string_view Name, double Fallback) {
    // A number that does not use up the whole text falls back too: "12,5" gives 12.5, but
    // "1.234,5" becomes "1.234.5", leaves ".5" over and gives Fallback.
    if (!Item->HasProp(Name)) return Fallback;
    AnsiString s = Item->Prop(Name), t;
    for (char c : s)
        if (c != ' ') t += c == ',' ? '.' : c;
    double v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return Fallback;
    return v;
}

int AttrInt(const TfrxXMLItem* Item, std::string_view Name, int Fallback = 0) {
    int32_t v = 0;
    return TryStrToInt(Item->Prop(Name), v) ? v : Fallback;
}

AnsiString FloatText(Extended v) { return FloatToStr(static_cast<double>(v)); }

void SetInt(TfrxXMLItem* Item, std::string_view Name, int64_t v) { Item->SetProp(Name, IntToStr(v)); }

// Both registering and writing ask this, so an object left out of the source pages is not written
// to a prepared page either.
bool ShownInPreview(TfrxComponent* c) {
    return !dynamic_cast<TfrxDialogComponent*>(c) && !dynamic_cast<TfrxSubreport*>(c) && !c->IsPage();
}

// Views without a difference writer of their own are stored in full.
bool UsesDefaultDiff(TfrxComponent* c) {
    return dynamic_cast<TfrxView*>(c) && !dynamic_cast<TfrxCustomMemoView*>(c) &&
           !dynamic_cast<TfrxPictureView*>(c) && !dynamic_cast<TfrxShapeView*>(c);
}

// Any class name other than TfrxDMPPage gives a plain report page.
std::unique_ptr<TfrxReportPage> NewPage(std::string_view ClassName) {
    if (ClassName == "TfrxDMPPage") return std::make_unique<TfrxDMPPage>();
    return std::make_unique<TfrxReportPage>();
}

// The name when no sibling under the same owner has it.
void TakeName(TfrxComponent* Obj, const AnsiString& Name) {
    if (Name.empty() || !IsValidIdent(Name)) return;
    if (TComponent* o = Obj->Owner())
        if (o->FindComponent(Name)) return;
    try {
        Obj->SetName(Name);
    } catch (const Exception&) {
        // A duplicate elsewhere in the tree: the object stays unnamed.
    }
}

AnsiString Hex(std::string_view Bytes) {
    // Unhex reverses this: 'O' is byte 79, 79 >> 4 is 4 and 79 & 15 is 15, which gives "4F".
    static const char digits[] = "0123456789ABCDEF";
    AnsiString s;
    s.resize(Bytes.size() * 2);
    for (size_t i = 0; i < Bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(Bytes[i]);
        s[2 * i] = digits[b >> 4];
        s[2 * i + 1] = digits[b & 15];
    }
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Unhex(std::string_view Text) {
    // An odd length or a character that is no hex digit means a damaged file, and loading is given
    // up as for broken XML. Both letter cases are accepted.
    if (Text.size() % 2) throw TfrxInvalidXMLException();
    std::string s(Text.size() / 2, '\0');
    for (size_t i = 0; i < s.size(); ++i) {
        const int hi = HexDigit(Text[2 * i]), lo = HexDigit(Text[2 * i + 1]);
        if (hi < 0 || lo < 0) throw TfrxInvalidXMLException();
        s[i] = static_cast<char>(hi * 16 + lo);
    }
    return s;
}

// Report objects nest a few levels deep (page, band, view, ...); a file
// nesting its page elements deeper is no prepared report.
constexpr int kMaxObjectDepth = 32;

// Recursion no deeper than Limit.
bool NestsDeeper(TfrxXMLItem* Item, int Limit) {
    // Just items with children use up a level. With Limit 1, an item, its child and its grandchild
    // that each have children lead to calls with 1, 0 and -1, and the last one answers true.
    if (Limit < 0) return true;
    for (int i = 0, n = Item->Count(); i < n; ++i) {
        TfrxXMLItem* c = Item->Items(i);
        if (c->Count() && NestsDeeper(c, Limit - 1)) return true;
    }
    return false;
}

bool IsCompletePage(std::string_view Name) { return Name == "TfrxReportPage" || Name == "TfrxDMPPage"; }

void ClearItem(TfrxXMLItem* Item) {
    // Clearing a swappable item marks it unloaded; a page emptied here stays.
    const bool swappable = Item->Swappable();
    Item->SetSwappable(false);
    Item->Clear();
    Item->SetSwappable(swappable);
}

}  // namespace

// ---------------------------------------------------------------------------
// Outline

TfrxXMLItem* TfrxOutline::Root() const { return FPages->Child("outline"); }

// Null stands for the outline's root, so resetting the cursor needs no look at the document. It
// must be reset whenever the items it may point to are deleted.
TfrxXMLItem* TfrxOutline::CurItem() const { return FCurItem ? FCurItem : Root(); }

void TfrxOutline::AddItem(const AnsiString& Text, int Top) {
    TfrxXMLItem* it = CurItem()->Add();
    it->SetName("item");
    it->SetProp("text", Text);
    SetInt(it, "page", FPages->CurPage);
    SetInt(it, "top", Top);
    // The cursor goes into the new item, so the next AddItem becomes its child until LevelUp is
    // called.
    FCurItem = it;
}

void TfrxOutline::LevelUp() {
    if (!FCurItem) return;
    TfrxXMLItem* p = FCurItem->Parent();
    // A parent that is the root is stored as null again, and a further LevelUp then changes
    // nothing.
    FCurItem = p == Root() ? nullptr : p;
}

void TfrxOutline::LevelDown(int Index) {
    TfrxXMLItem* c = CurItem();
    if (Index >= 0 && Index < c->Count()) FCurItem = c->Items(Index);
}

int TfrxOutline::Count() const { return CurItem()->Count(); }

void TfrxOutline::GetItem(int Index, AnsiString& Text, int& Page, int& Top) const {
    TfrxXMLItem* it = CurItem()->Items(Index);
    Text = it->Prop("text");
    Page = AttrInt(it, "page");
    Top = AttrInt(it, "top");
}

// The last item of the current level, or null when it is empty. Kept as a mark, it lets
// ShiftItemsFrom move what was added after it.
TfrxXMLItem* TfrxOutline::CurrentItemPosition() const {
    TfrxXMLItem* c = CurItem();
    return c->Count() ? c->Items(c->Count() - 1) : nullptr;
}

void TfrxOutline::ShiftItemsFrom(TfrxXMLItem* Item, int NewTop) {
    if (!Item || !Item->Parent()) return;
    TfrxXMLItem* parent = Item->Parent();
    const int i = parent->IndexOf(Item);
    if (i < 0 || i + 1 >= parent->Count()) return;
    TfrxXMLItem* sibling = parent->Items(i + 1);
    // One delta serves the sibling after Item and its whole subtree, which keeps the distances: a
    // sibling at 700 with a child at 720 and NewTop 20 gives delta -680 and tops 20 and 40. Each
    // page number goes up by one.
    const int delta = NewTop - AttrInt(sibling, "top");
    std::vector<TfrxXMLItem*> stack{sibling};
    while (!stack.empty()) {
        TfrxXMLItem* it = stack.back();
        stack.pop_back();
        SetInt(it, "page", AttrInt(it, "page") + 1);
        SetInt(it, "top", AttrInt(it, "top") + delta);
        for (int k = 0; k < it->Count(); ++k) stack.push_back(it->Items(k));
    }
}

// ---------------------------------------------------------------------------
// Dictionary

AnsiString TfrxDictionary::CreateUniqueName(const AnsiString& Prefix) const {
    int start = 1;
    // Probes 10000, 5000, 2500 and so on down to 2 for a number in use, then counts up from it
    // instead of from 1. With b1 to b100 taken, the first hit is 78 and the count ends at b101.
    for (int n = 10000; n > 1; n /= 2)
        if (FKeys.count(Prefix + IntToStr(n))) {
            start = n;
            break;
        }
    for (int n = start;; ++n) {
        AnsiString key = Prefix + IntToStr(n);
        if (!FKeys.count(key)) return key;
    }
}

void TfrxDictionary::Add(const AnsiString& Key, const AnsiString& SourceName, TfrxComponent* Source) {
    FKeys[Key] = {SourceName, Source};
}

TfrxComponent* TfrxDictionary::GetObject(std::string_view Key) const {
    auto it = FKeys.find(Key);
    return it == FKeys.end() ? nullptr : it->second.Source;
}

AnsiString TfrxDictionary::GetSourceName(std::string_view Key) const {
    auto it = FKeys.find(Key);
    return it == FKeys.end() ? AnsiString() : it->second.SourceName;
}

std::vector<AnsiString> TfrxDictionary::Keys() const {
    std::vector<AnsiString> v;
    v.reserve(FKeys.size());
    for (auto& [k, e] : FKeys) v.push_back(k);
    return v;
}

void TfrxDictionary::Clear() { FKeys.clear(); }

// ---------------------------------------------------------------------------
// Picture cache

TfrxPictureCache::~TfrxPictureCache() { Clear(); }

// Returns a 1-based index, leaving 0 for a view without a picture. Equal pictures are not looked
// for: each call stores the bytes anew.
int TfrxPictureCache::Add(std::string_view Bytes) {
    // The size is checked before writing, so a stream may pass the limit by one picture, and a
    // picture is never split between two streams.
    if (FStreams.empty() || FStreams.back()->Size() > kStreamLimit) {
        if (UseFileCache) {
            std::string dir = TempDir;
            struct stat st;
            // A directory that is not set, does not exist or is no directory is replaced by
            // TMPDIR, and failing that by /tmp.
            if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                const char* t = std::getenv("TMPDIR");
                dir = t && *t ? t : "/tmp";
            }
            if (dir.back() != '/') dir += '/';
            std::string name = dir + "frPicXXXXXX";
            // mkstemp creates the file and writes the real name over the X's in place. The
            // descriptor is closed because the stream opens the file again by name.
            const int fd = ::mkstemp(name.data());
            if (fd < 0) ThrowCreateError(name, errno);
            ::close(fd);
            // Noted before the stream is opened, so that Clear removes the file even when opening
            // throws.
            FFileNames.push_back(name);
            FStreams.push_back(std::make_unique<TFileStream>(name, fmOpenReadWrite));
        } else {
            FStreams.push_back(std::make_unique<TMemoryStream>());
        }
    }
    TStream& s = *FStreams.back();
    // Bytes moves the position of the same stream when it reads, so the end has to be sought
    // before each write.
    const int64_t start = s.Seek(0, TSeekOrigin::soEnd);
    s.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    FEntries.push_back({static_cast<int>(FStreams.size()) - 1, start, static_cast<int64_t>(Bytes.size())});
    return static_cast<int>(FEntries.size());
}

std::string TfrxPictureCache::Bytes(int Index) const {
    // Index 0 and indexes past the end give an empty string, which GivePicture turns into an empty
    // picture.
    if (Index <= 0 || Index > Count()) return {};
    const TEntry& e = FEntries[static_cast<size_t>(Index - 1)];
    TStream& s = *FStreams[static_cast<size_t>(e.Stream)];
    std::string b(static_cast<size_t>(e.Size), '\0');
    s.SetPosition(e.Start);
    s.ReadBuffer(b.data(), e.Size);
    return b;
}

void TfrxPictureCache::Clear() {
    FEntries.clear();
    // The streams go before their files are removed, so each file is closed by then.
    FStreams.clear();
    for (const std::string& f : FFileNames) std::remove(f.c_str());
    FFileNames.clear();
}

// ---------------------------------------------------------------------------
// The store

TfrxPreviewPages::TfrxPreviewPages(TfrxReport* Report) : TfrxCustomPreviewPages(Report), FOutline(this) {
    FDocument.Root()->SetName("preparedreport");
}

TfrxPreviewPages::~TfrxPreviewPages() { ClearPageCache(); }

bool TfrxPreviewPages::UseFileCache() const { return FReport && FReport->EngineOptions()->UseFileCache; }

// The option counts megabytes: 10 gives 10485760 bytes, which is also the limit without a report.
int64_t TfrxPreviewPages::MaxMemSize() const {
    return static_cast<int64_t>(FReport ? FReport->EngineOptions()->MaxMemSize : 10) * 1048576;
}

int TfrxPreviewPages::PagesInCache() const { return FReport ? FReport->PreviewOptions()->PagesInCache : 50; }

// Callers use the result without a null check, so they count on FindItem giving an element even
// for a name the document does not have yet.
TfrxXMLItem* TfrxPreviewPages::Child(std::string_view Name) { return FDocument.Root()->FindItem(Name); }

TfrxXMLItem* TfrxPreviewPages::PageItem(int Index) {
    TfrxXMLItem* pages = Pages();
    return Index >= 0 && Index < pages->Count() ? pages->Items(Index) : nullptr;
}

TfrxXMLItem* TfrxPreviewPages::CurrentPageItem() {
    TfrxXMLItem* page = PageItem(CurPage);
    // A page swapped out to save memory has to be read back before its objects are counted,
    // searched or added to.
    if (page && !page->InMemory()) FDocument.ReloadItem(page);
    return page;
}

// Empty for an unregistered object and also for a source page, which is registered without a key.
AnsiString TfrxPreviewPages::KeyOf(const TfrxComponent* Obj) const {
    auto it = FInfoOf.find(Obj);
    return it == FInfoOf.end() ? AnsiString() : it->second->Key;
}

TfrxComponent* TfrxPreviewPages::SourceOf(const TfrxComponent* Obj) const {
    auto it = FInfoOf.find(Obj);
    return it == FInfoOf.end() ? nullptr : it->second->Copy;
}

const TfrxPreviewPages::TSourceInfo* TfrxPreviewPages::InfoOfKey(std::string_view Key) const {
    auto it = FInfoOfKey.find(std::string(Key));
    return it == FInfoOfKey.end() ? nullptr : it->second;
}

int TfrxPreviewPages::Count() { return Pages()->Count(); }

void TfrxPreviewPages::ClearPageCache() { FPageCache.clear(); }

void TfrxPreviewPages::DropCachedPage(size_t Index) {
    // The page number is taken first, since the erase destroys the entry. With the file cache on,
    // the page's XML leaves memory together with its objects.
    const int page = FPageCache[Index].first;
    FPageCache.erase(FPageCache.begin() + static_cast<std::ptrdiff_t>(Index));
    if (UseFileCache())
        if (TfrxXMLItem* item = PageItem(page)) FDocument.SwapOutItem(item);
}

void TfrxPreviewPages::Clear() {
    ClearPageCache();
    // The two maps hold plain pointers into FInfos, so they are emptied together with it.
    FInfoOf.clear();
    FInfoOfKey.clear();
    FInfos.clear();
    FSourcePages.clear();
    FSourceObjs.clear();
    FSourcePageText.clear();
    FDocument.Clear();
    // ReadDocument refuses a document whose root has another name, so the name is given again
    // after clearing.
    FDocument.Root()->SetName("preparedreport");
    // The cursor pointed into the document that has just been emptied.
    FOutline.FCurItem = nullptr;
    FDictionary.Clear();
    FPictureCache.Clear();
    FImageIndexOf.clear();
    CurPage = -1;
    FDocumentSize = 0;
    FLastY = 0;
    FLogicalPageN = 0;
    FFirstPageIndex = -1;
    FFirstObjectIndex = FFirstOutlineIndex = 0;
    FFirstPageOfReport = 0;
}

void TfrxPreviewPages::StartPreparation() {
    AnsiString tempDir = FReport ? FReport->EngineOptions()->TempDir : AnsiString();
    // Where pictures are kept is settled before the first stream exists; reports added to a store
    // that has pictures go on with the choice already made.
    if (!FPictureCache.HasStreams()) {
        FPictureCache.UseFileCache = FReport && FReport->PreviewOptions()->PictureCacheInFile;
        FPictureCache.TempDir = tempDir;
    }
    FDocument.SetTempDir(tempDir);
    // The index of the first page this run will add: 5 when CurPage is 4, and 0 for an empty
    // store, where CurPage is -1.
    FFirstPageOfReport = std::max(0, CurPage + 1);
}

void TfrxPreviewPages::EndPreparation() {
    FLastY = 0;
    ClearPageCache();
    // FInfoOf finds objects by address, and the engine's objects may be freed after the run. Their
    // entries go so that a new object at an old address is not taken for them; the copies stay
    // registered.
    for (auto& info : FInfos)
        if (info->Original) {
            FInfoOf.erase(info->Original);
            info->Original = nullptr;
        }
}

// --- source pages ---

void TfrxPreviewPages::Register(TfrxComponent* Original, TfrxComponent* Copy, int SourcePage) {
    auto info = std::make_unique<TSourceInfo>();
    const AnsiString base = Copy->BaseName();
    // Bands share the prefix "b"; other objects use the first letter of their base name in lower
    // case, so a base name of Memo gives m1, m2 and so on.
    const AnsiString prefix = dynamic_cast<TfrxBand*>(Copy) ? AnsiString("b")
                              : base.empty()                 ? AnsiString("o")
                                                             : AnsiLowerCase(base.substr(0, 1));
    info->Key = FDictionary.CreateUniqueName(prefix);
    info->Copy = Copy;
    info->Original = Original;
    info->SourcePage = SourcePage;
    info->DefaultDiff = UsesDefaultDiff(Copy);
    // Placed pictures come from the picture cache, not from their source.
    if (auto* pic = dynamic_cast<TfrxPictureView*>(Copy)) pic->SetPictureStored(false);
    TfrxXMLSerializer s;
    // Both forms begin with the class name, which BuildObject reads up to the first space. The
    // short form is enough where WriteObject puts the full attributes into each placed item.
    info->Text = info->DefaultDiff ? ClassNameOf(*Copy) : s.WriteComponentText(Copy);
    FDictionary.Add(info->Key, "Page" + IntToStr(SourcePage) + "." + Copy->Name(), Copy);
    // The template object and its copy lead to the same info, so either can be looked up when it
    // is written. The plain pointers stay valid when the owner is moved into FInfos.
    if (Original) FInfoOf[Original] = info.get();
    FInfoOf[Copy] = info.get();
    FInfoOfKey[info->Key] = info.get();
    FInfos.push_back(std::move(info));
}

void TfrxPreviewPages::CopyObjects(TfrxComponent* Original, TfrxComponent* CopyParent, int SourcePage) {
    for (TfrxComponent* c : Original->Children()) {
        if (!ShownInPreview(c)) continue;
        TfrxXMLSerializer s;
        s.SetSerializeDefaultValues(true);
        // Cloned by writing the object as text and reading it back under the new parent. The
        // children follow through the recursion below, each with a key of its own.
        TfrxComponent* copy = s.ReadComponentText(CopyParent, s.WriteComponentText(c));
        if (!copy) continue;
        TakeName(copy, c->Name());
        if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(copy)) {
            // The copy stays in the store after the run, so its ties to the report's data are cut.
            memo->DataField.clear();
            memo->SetDataSet(nullptr);
            memo->ForgetReference("DataSet");
        }
        Register(c, copy, SourcePage);
        CopyObjects(c, copy, SourcePage);
    }
}

void TfrxPreviewPages::RegisterSourcePage(TfrxReportPage* Page) {
    if (!Page) return;
    const int index = static_cast<int>(FSourcePages.size());
    TfrxXMLSerializer s;
    s.SetSerializeDefaultValues(true);
    // The index of the page in FSourcePages, its text in FSourcePageText and the number in a
    // "pageN" element are the same N, so the two lists must grow together.
    std::unique_ptr<TfrxReportPage> copy = NewPage(ClassNameOf(*Page));
    s.ReadAttributes(s.WriteAttributes(Page), copy.get());
    s.ResolveReferences();
    TakeName(copy.get(), Page->Name());
    TfrxReportPage* raw = copy.get();
    FSourceObjs.push_back(std::move(copy));
    FSourcePages.push_back(raw);
    FSourcePageText.push_back(TfrxXMLSerializer().WriteAttributes(raw));
    // A source page gets an info without a key: its pages are named by number, and ResizePage
    // knows a source page by the empty key.
    auto info = std::make_unique<TSourceInfo>();
    info->Copy = raw;
    info->Original = Page;
    info->SourcePage = index;
    FInfoOf[Page] = info.get();
    FInfoOf[raw] = info.get();
    FInfos.push_back(std::move(info));
    CopyObjects(Page, raw, index);
}

void TfrxPreviewPages::AddSourceObject(TfrxComponent* Obj) {
    // For objects made while the report runs. They join the source page registered last; one that
    // is known already, or that comes before any source page, is left alone.
    if (!Obj || FSourcePages.empty() || FInfoOf.count(Obj)) return;
    TfrxReportPage* page = FSourcePages.back();
    const int index = static_cast<int>(FSourcePages.size()) - 1;
    TfrxComponent* parent = page;
    if (Obj->Parent()) {
        auto it = FInfoOf.find(Obj->Parent());
        // The copy goes under the copy of its parent if that belongs to the same source page,
        // otherwise straight onto the page.
        if (it != FInfoOf.end() && it->second->SourcePage == index) parent = it->second->Copy;
    }
    TfrxXMLSerializer s;
    s.SetSerializeDefaultValues(true);
    TfrxComponent* copy = s.ReadComponentText(parent, s.WriteComponentText(Obj));
    if (!copy) return;
    const AnsiString base = copy->BaseName().empty() ? AnsiString("Object") : copy->BaseName();
    // Takes the lowest free number: with Memo1 and Memo2 on the page, a base name of Memo gives
    // Memo3.
    for (int n = 1;; ++n) {
        AnsiString name = base + IntToStr(n);
        if (!page->FindObject(name)) {
            TakeName(copy, name);
            break;
        }
    }
    if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(copy)) {
        memo->DataField.clear();
        memo->SetDataSet(nullptr);
        memo->ForgetReference("DataSet");
    }
    Register(Obj, copy, index);
    CopyObjects(Obj, copy, index);
}

// --- pages and bands ---

void TfrxPreviewPages::UnloadPages() {
    TfrxXMLItem* pages = Pages();
    // Starts at the last page but one, as the last is still being filled. The first page found out
    // of memory ends the walk, those before it being taken as unloaded by an earlier call.
    for (int i = pages->Count() - 2; i >= 0; --i) {
        TfrxXMLItem* item = pages->Items(i);
        if (!item->InMemory()) break;
        if (item->Swappable()) FDocument.SwapOutItem(item);
    }
    // The count covers what is written from here on, so the next unloading comes after another
    // MaxMemSize of output.
    FDocumentSize = 0;
}

void TfrxPreviewPages::NewPreparedPage(TfrxReportPage* Page) {
    if (UseFileCache() && FDocumentSize > MaxMemSize()) UnloadPages();
    ++CurPage;
    // In write-over mode a page that exists already is gone on with, and no page element or
    // logical number is added. This is how output returns to pages made earlier.
    if (CurPage < Count() && AddPageMode == apWriteOver) return;
    auto it = FInfoOf.find(Page);
    // A template page is registered when its first prepared page is made, so the key of each
    // object on it exists before a band is written.
    if (Page && it == FInfoOf.end()) {
        RegisterSourcePage(Page);
        it = FInfoOf.find(Page);
    }
    const int source = it == FInfoOf.end() ? 0 : it->second->SourcePage;
    TfrxXMLItem* item = Pages()->Add();
    item->SetName("page" + IntToStr(source));
    // The first two pages are never marked, so they stay in memory; swapping starts with the
    // third.
    if (Count() > 2) item->SetSwappable(true);
    AddPageMode = apWriteOver;
    // The new page goes to the end wherever CurPage stood: appending from page 1 of 5 first makes
    // CurPage 2, then adds index 5 and moves there.
    CurPage = Count() - 1;
    NextLogicalPage();
}

void TfrxPreviewPages::WriteObject(TfrxComponent* Obj, TfrxXMLItem* Parent, bool Complete) {
    // Returning here also leaves out the children, so a hidden object takes its whole subtree with
    // it.
    if (!Obj->Visible() || !ShownInPreview(Obj)) return;
    auto it = FInfoOf.find(Obj);
    TSourceInfo* info = it == FInfoOf.end() ? nullptr : it->second;
    if (auto* pic = dynamic_cast<TfrxPictureView*>(Obj); pic && info && !Complete) {
        auto given = FImageIndexOf.find(pic);
        // An index counts just when this cache gave it to this very view; one that came with the
        // template may point at nothing here. An unchanged picture keeps its index, so a logo
        // printed on 100 pages is stored once.
        const bool ours = given != FImageIndexOf.end() && given->second == pic->ImageIndex;
        if (!ours || pic->PictureChanged || (pic->ImageIndex == 0 && !pic->Picture()->Empty())) {
            CachePicture(pic);
            pic->PictureChanged = false;
        }
    }
    TfrxXMLItem* item = Parent->Add();
    AnsiString text;
    if (!info || Complete) {
        item->SetName(ClassNameOf(*Obj));
        TfrxXMLSerializer s;
        text = s.WriteAttributes(Obj);
        if (dynamic_cast<TfrxNullBand*>(Obj))
            text += " l=\"" + FloatText(Obj->Left()) + "\" t=\"" + FloatText(Obj->Top()) + "\"";
    } else {
        item->SetName(info->Key);
        // Pages of the first of two passes are thrown away, so the base class's short difference
        // will do. The qualified call goes past the override that compares the rest of the object.
        if (Engine.DoublePass && !Engine.FinalPass) {
            text = Obj->TfrxComponent::Diff(info->Copy);
        } else if (info->DefaultDiff) {
            TfrxXMLSerializer s;
            // The source text of these classes is no more than the class name, so the attributes
            // are written in full before the base difference.
            text = s.WriteAttributes(Obj) + " " + Obj->TfrxComponent::Diff(info->Copy);
        } else {
            text = Obj->Diff(info->Copy);
        }
    }
    size_t first = text.find_first_not_of(' ');
    item->SetText(first == AnsiString::npos ? std::string_view() : std::string_view(text).substr(first));
    // An estimate of the memory the item takes, not its exact size; NewPreparedPage compares the
    // sum with MaxMemSize.
    FDocumentSize += static_cast<int64_t>(item->NameView().size() + item->TextView().size() + sizeof(TfrxXMLItem) + 16);
    for (TfrxComponent* c : Obj->Children()) WriteObject(c, item, Complete);
}

void TfrxPreviewPages::AddBand(TfrxBand* Band) {
    TfrxXMLItem* page = Band ? CurrentPageItem() : nullptr;
    if (!page) return;
    // A page element named by class, as ReplacePage and AppendReport leave it, takes its bands
    // complete as well instead of as keys with differences.
    WriteObject(Band, page, IsCompletePage(page->NameView()));
}

// The number of objects on the page, which is also the index the next one will get; CutFrom takes
// such a position.
int TfrxPreviewPages::CurrentPosition() {
    TfrxXMLItem* page = CurrentPageItem();
    return page ? page->Count() : 0;
}

bool TfrxPreviewPages::HasBandOnPage(TfrxBand* Band) {
    TfrxXMLItem* page = CurrentPageItem();
    if (!Band || !page) return false;
    auto own = FInfoOf.find(Band);
    const TfrxComponent* copy = own == FInfoOf.end() ? nullptr : own->second->Copy;
    const bool pf = dynamic_cast<TfrxPageFooter*>(Band), cf = dynamic_cast<TfrxColumnFooter*>(Band);
    for (int i = 0; i < page->Count(); ++i) {
        const TSourceInfo* info = InfoOfKey(page->Items(i)->NameView());
        if (!info) continue;
        // Bands are compared through their source copies, since the page holds keys and not the
        // band itself. For page and column footers, any footer of the same kind on the page
        // counts.
        if (copy && info->Copy == copy) return true;
        if (pf && dynamic_cast<TfrxPageFooter*>(info->Copy)) return true;
        if (cf && dynamic_cast<TfrxColumnFooter*>(info->Copy)) return true;
    }
    return false;
}

Extended TfrxPreviewPages::LastY(Extended X) {
    Extended result = 0;
    if (TfrxXMLItem* page = CurrentPageItem()) {
        for (int i = 0; i < page->Count(); ++i) {
            TfrxXMLItem* item = page->Items(i);
            const TSourceInfo* info = InfoOfKey(item->NameView());
            if (!info || !dynamic_cast<TfrxBand*>(info->Copy)) continue;
            TfrxComponent* src = info->Copy;
            if (dynamic_cast<TfrxPageFooter*>(src) || dynamic_cast<TfrxOverlay*>(src)) continue;
            // A value that did not differ from the source is not in the item, so the source's own
            // value is the fallback here and for the top and height below.
            const double l = AttrFloat(item, "l", static_cast<double>(src->Left()));
            // X 0 takes bands of all columns; another X takes those whose left edge lies within
            // 0.001 of it, and page headers and report titles in any case, as they count for each
            // column.
            if (!(X == 0 || std::fabs(l - static_cast<double>(X)) < 0.001 || dynamic_cast<TfrxPageHeader*>(src) ||
                  dynamic_cast<TfrxReportTitle*>(src)))
                continue;
            const Extended bottom = AttrFloat(item, "t", static_cast<double>(src->Top())) +
                                    AttrFloat(item, "h", static_cast<double>(src->Height()));
            result = std::max(result, bottom);
        }
    }
    // Items on a complete page carry class names instead of keys and were skipped above. FLastY,
    // set by AppendReport, then tells where the appended pages ended.
    if (result == 0 && FLastY != 0) return FLastY;
    return result;
}

void TfrxPreviewPages::CutFrom(int Position) {
    TfrxXMLItem* page = CurrentPageItem();
    if (!page) return;
    // AddItem takes the item off the page, so the same Position names the next one each time. With
    // 5 items and Position 3, the last two move in their order; a negative Position cuts nothing.
    TfrxXMLItem* cut = Child("cutted");
    while (Position >= 0 && page->Count() > Position) cut->AddItem(page->Items(Position));
}

void TfrxPreviewPages::PasteAt(Extended X, Extended Y) {
    TfrxXMLItem* root = FDocument.Root();
    // Find is used so that asking does not create the element: a negative index means that nothing
    // was cut.
    const int i = root->Find("cutted");
    if (i < 0) return;
    TfrxXMLItem* cut = root->Items(i);
    TfrxXMLItem* page = CurrentPageItem();
    if (cut->Count() && page) {
        // The first item lands on X, Y and the others keep their distance to it: tops 700 and 720
        // pasted at Y 50 become 50 and 70.
        const double dx = static_cast<double>(X) - AttrFloat(cut->Items(0), "l", 0);
        const double dy = static_cast<double>(Y) - AttrFloat(cut->Items(0), "t", 0);
        while (cut->Count()) {
            TfrxXMLItem* it = cut->Items(0);
            it->SetProp("l", FloatText(AttrFloat(it, "l", 0) + dx));
            it->SetProp("t", FloatText(AttrFloat(it, "t", 0) + dy));
            page->AddItem(it);
        }
    }
    // Deleted and not just emptied, so that the next PasteAt finds nothing to do.
    delete cut;
}

// --- anchors ---

void TfrxPreviewPages::AddAnchor(const AnsiString& Text) {
    TfrxXMLItem* it = Child("anchors")->Add();
    it->SetName("item");
    it->SetProp("text", Text);
    SetInt(it, "page", CurPage);
    SetInt(it, "top", Round(Engine.CurY));
}

// Stored pages are 0-based and the answer is 1-based. The search runs backwards, so the last
// anchor of that name wins; an unknown name gives 1.
int TfrxPreviewPages::GetAnchorPage(const AnsiString& Text) {
    TfrxXMLItem* anchors = Child("anchors");
    for (int i = anchors->Count() - 1; i >= 0; --i)
        if (SameText(anchors->Items(i)->Prop("text"), Text)) return AttrInt(anchors->Items(i), "page") + 1;
    return 1;
}

// The index of the last anchor, or -1 when there is none. ShiftAnchorsFrom starts one after it, so
// -1 moves them all.
int TfrxPreviewPages::AnchorPosition() { return Child("anchors")->Count() - 1; }

void TfrxPreviewPages::ShiftAnchorsFrom(int Position, int NewTop) {
    TfrxXMLItem* anchors = Child("anchors");
    const int from = std::max(Position + 1, 0);
    if (from >= anchors->Count()) return;
    // Read before the loop, which overwrites it. The first moved anchor lands on NewTop and the
    // rest keep their distance: 700 and 730 with NewTop 20 become 20 and 50.
    const int first = AttrInt(anchors->Items(from), "top");
    for (int i = from; i < anchors->Count(); ++i) {
        TfrxXMLItem* it = anchors->Items(i);
        SetInt(it, "page", AttrInt(it, "page") + 1);
        SetInt(it, "top", NewTop + AttrInt(it, "top") - first);
    }
}

// --- logical page numbers and passes ---

void TfrxPreviewPages::NextLogicalPage() {
    // The final pass uses the numbers the first pass left, which DropFirstPassPages keeps;
    // counting again would add a second set.
    if (Engine.DoublePass && Engine.FinalPass) return;
    ++FLogicalPageN;
    TfrxXMLItem* it = Child("logicalpagenumbers")->Add();
    it->SetName("page");
    SetInt(it, "n", FLogicalPageN);
}

void TfrxPreviewPages::RestartPageNumbers() {
    if (Engine.DoublePass && Engine.FinalPass) return;
    TfrxXMLItem* numbers = Child("logicalpagenumbers");
    // Walks back from the current page and writes the total into each page of the run, up to its
    // number 1: pages 1, 2, 3 get t 3, and the next page added is 1 again. Pages from before this
    // pass are not reached.
    for (int i = CurPage; i > FFirstPageIndex && i >= 0; --i) {
        if (i >= numbers->Count()) continue;
        TfrxXMLItem* it = numbers->Items(i);
        SetInt(it, "t", FLogicalPageN);
        if (it->Prop("n") == "1") break;
    }
    FLogicalPageN = 0;
}

int TfrxPreviewPages::LogicalPageNo() {
    TfrxXMLItem* numbers = Child("logicalpagenumbers");
    if (CurPage >= 0 && CurPage < numbers->Count()) return AttrInt(numbers->Items(CurPage), "n");
    // Without a stored number, it counts from the first page of this report: CurPage 7 with the
    // report starting at 5 gives 3.
    return CurPage - FFirstPageOfReport + 1;
}

int TfrxPreviewPages::LogicalTotalPages() {
    TfrxXMLItem* numbers = Child("logicalpagenumbers");
    // The total is written by RestartPageNumbers when a run of pages closes, so it is not known
    // while those pages are first being made.
    if (CurPage >= 0 && CurPage < numbers->Count()) return AttrInt(numbers->Items(CurPage), "t");
    return Engine.TotalPages - FFirstPageOfReport;
}

void TfrxPreviewPages::StartPass() {
    // Remembers where the store ends before the pass: the last page, the objects on it and the
    // outline items. DropFirstPassPages cuts back to these marks; -1 means there were no pages.
    FFirstPageIndex = Count() - 1;
    if (FFirstPageIndex >= 0) {
        TfrxXMLItem* page = PageItem(FFirstPageIndex);
        if (!page->InMemory()) FDocument.ReloadItem(page);
        FFirstObjectIndex = page->Count();
        FFirstOutlineIndex = FOutline.Root()->Count();
    }
    RestartPageNumbers();
}

void TfrxPreviewPages::DropFirstPassPages() {
    ClearPageCache();
    FOutline.FCurItem = nullptr;
    TfrxXMLItem* root = FDocument.Root();
    if (FFirstPageIndex == -1) {
        // Nothing was there before the pass, so each part is emptied whole. Anchors and logical
        // page numbers stay, because the final pass reads them to print page references and
        // totals.
        for (int i = 0; i < root->Count(); ++i) {
            TfrxXMLItem* c = root->Items(i);
            if (c->NameView() != "anchors" && c->NameView() != "logicalpagenumbers") ClearItem(c);
        }
    } else {
        TfrxXMLItem* pages = Pages();
        if (TfrxXMLItem* page = PageItem(FFirstPageIndex)) {
            // The page the pass began on may hold objects from before it, so those added later are
            // deleted from the end until the old count is reached.
            if (!page->InMemory()) FDocument.ReloadItem(page);
            while (page->Count() > FFirstObjectIndex) delete page->Items(page->Count() - 1);
        }
        while (pages->Count() > FFirstPageIndex + 1) delete pages->Items(pages->Count() - 1);
        TfrxXMLItem* outline = FOutline.Root();
        while (outline->Count() > FFirstOutlineIndex) delete outline->Items(outline->Count() - 1);
    }
    // Has to come while CurPage still points at the last page of the pass: it gives the last run
    // its total, and with CurPage back at FFirstPageIndex the walk would have no page to visit.
    RestartPageNumbers();
    CurPage = FFirstPageIndex;
    FDocumentSize = 0;
}

// --- building pages ---

void TfrxPreviewPages::GivePicture(TfrxPictureView* View) {
    const std::string bytes = FPictureCache.Bytes(View->ImageIndex);
    if (bytes.empty()) View->Picture()->Clear();
    else View->Picture()->LoadFromBytes(bytes);
}

TfrxComponent* TfrxPreviewPages::BuildObject(TfrxXMLItem* Item, TfrxComponent* Parent, TfrxXMLSerializer& S,
                                             int Depth) {
    if (Depth > kMaxObjectDepth) return nullptr;
    const std::string_view name = Item->NameView();
    const TSourceInfo* info = InfoOfKey(name);
    AnsiString text;
    // The item's attributes follow the source's, so a value given in both is read last from the
    // item and overrules the source.
    if (info) text = info->Text + " " + Item->Text();
    else text = AnsiString(name) + " " + Item->Text();
    const std::string_view cname = std::string_view(text).substr(0, text.find(' '));
    const TClassInfo* cls = FindClass(cname);
    // Asked before anything is created: an item of an unknown class, or one its parent cannot
    // hold, is left out with its whole subtree.
    if (!cls || !Parent->CanHold(*cls)) return nullptr;
    // Reports and pages are no objects of a page.
    if (cls->InheritsFrom("TfrxPage") || cls->InheritsFrom("TfrxReport")) return nullptr;
    TfrxComponent* obj = S.ReadComponentText(Parent, text);
    if (!obj) return nullptr;
    if (info) TakeName(obj, info->Copy->Name());
    // The source copies store no picture, so an empty one is filled from the cache by its
    // ImageIndex.
    if (auto* pic = dynamic_cast<TfrxPictureView*>(obj))
        if (pic->Picture()->Empty()) GivePicture(pic);
    for (int i = 0; i < Item->Count(); ++i) BuildObject(Item->Items(i), obj, S, Depth + 1);
    return obj;
}

std::unique_ptr<TfrxReportPage> TfrxPreviewPages::BuildPage(TfrxXMLItem* Item) {
    const std::string_view name = Item->NameView();
    TfrxXMLSerializer s;
    s.SetOldFormat(true);
    std::unique_ptr<TfrxReportPage> page;
    if (IsCompletePage(name)) {
        // Checked before ReadTree goes down the tree; pages read partially come here without
        // having been through the check in ReadDocument.
        if (NestsDeeper(Item, kMaxObjectDepth)) return nullptr;
        page = NewPage(name);
        s.SetOwner(page.get());
        s.ReadTree(page.get(), Item);
    } else {
        if (name.size() < 5 || name.substr(0, 4) != "page") return nullptr;
        // The digits after "page" are the index of the source page: "page12" gives 12. At most
        // five are read.
        const int index = StrToInt(name.substr(4, 5));
        if (index < 0 || index >= static_cast<int>(FSourcePages.size())) return nullptr;
        TfrxReportPage* src = FSourcePages[static_cast<size_t>(index)];
        page = NewPage(ClassNameOf(*src));
        s.SetOwner(page.get());
        page->SetIsLoading(true);
        // Read from the kept text and not from the source object, so a change to a source page has
        // to reach FSourcePageText too, as in ResizePage.
        s.ReadAttributes(FSourcePageText[static_cast<size_t>(index)], page.get());
        s.ResolveReferences();
        page->SetIsLoading(false);
        TakeName(page.get(), src->Name());
        for (int i = 0; i < Item->Count(); ++i) BuildObject(Item->Items(i), page.get(), s, 1);
    }
    page->AlignChildren();
    return page;
}

// The page belongs to the cache, so the pointer holds until the page is dropped by a later call or
// the cache is cleared. Null for an index out of range or a page that cannot be built.
TfrxReportPage* TfrxPreviewPages::PageAt(int Index) {
    if (Index < 0 || Index >= Count()) return nullptr;
    for (size_t i = 0; i < FPageCache.size(); ++i)
        if (FPageCache[i].first == Index) {
            if (!Engine.Running) {
                // Brings the page to the front and leaves the others in order: from a, b, c the
                // third gives c, a, b. The page unused for longest is therefore at the end, where
                // dropping starts.
                std::rotate(FPageCache.begin(), FPageCache.begin() + static_cast<std::ptrdiff_t>(i),
                            FPageCache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return FPageCache.front().second.get();
            }
            // While the engine runs, a page may have received bands since it was built, so it is
            // built again.
            FPageCache.erase(FPageCache.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    TfrxXMLItem* item = PageItem(Index);
    if (!item->InMemory()) FDocument.ReloadItem(item);
    std::unique_ptr<TfrxReportPage> page = BuildPage(item);
    if (!page) return nullptr;
    FPageCache.insert(FPageCache.begin(), {Index, std::move(page)});
    // A limit of 0 or less still leaves one page, the one about to be returned.
    const size_t limit = static_cast<size_t>(std::max(PagesInCache(), 0));
    // A lowered limit takes effect at once.
    while (FPageCache.size() > 1 && FPageCache.size() > limit) DropCachedPage(FPageCache.size() - 1);
    return FPageCache.front().second.get();
}

std::pair<int, int> TfrxPreviewPages::PageSize(int Index) {
    Extended w = 0, h = 0;
    if (!PaperSizeMM(Index, w, h)) return {0, 0};
    return {Round(w * fr01cm), Round(h * fr01cm)};
}

bool TfrxPreviewPages::PaperSizeMM(int Index, Extended& Width, Extended& Height) {
    TfrxXMLItem* item = PageItem(Index);
    if (!item) return false;
    const TfrxReportPage* page = nullptr;
    if (IsCompletePage(item->NameView())) {
        page = PageAt(Index);
    } else {
        int32_t n = -1;
        // The size is taken from the source page, so asking for the sizes of many pages does not
        // build them. A complete page has no source and is built.
        if (item->NameView().size() > 4 && TryStrToInt(item->NameView().substr(4, 5), n) && n >= 0 &&
            n < static_cast<int>(FSourcePages.size()))
            page = FSourcePages[static_cast<size_t>(n)];
    }
    if (!page) return false;
    Width = page->PaperWidth();
    Height = page->PaperHeight();
    return true;
}

// --- drawing ---

void TfrxPreviewPages::DrawPageTo(int Index, TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX,
                                  Extended OffsetY, bool OnPrinter) {
    TfrxReportPage* page = PageAt(Index);
    if (!page) return;
    const bool mirror = page->MirrorMargins && (Index % 2) == 1;
    // The margins are swapped on the cached page itself, so they are swapped back at the end;
    // otherwise the next drawing of the page would start from the wrong side.
    if (mirror) std::swap(page->LeftMargin, page->RightMargin);
    if (!OnPrinter)
        Canvas.SetClipRect(static_cast<double>(OffsetX), static_cast<double>(OffsetY),
                           static_cast<double>(page->PaperWidth() * fr01cm * ScaleX + OffsetX - 1),
                           static_cast<double>(page->PaperHeight() * fr01cm * ScaleY + OffsetY - 1));
    page->PaintPage(Canvas, ScaleX, ScaleY, OffsetX, OffsetY, OnPrinter);
    const Extended ox = OffsetX + page->LeftMargin * fr01cm * ScaleX;
    const Extended oy = OffsetY + page->TopMargin * fr01cm * ScaleY;
    const int total = Count();
    // Children are pushed in reverse, so the first is taken first and objects are painted in page
    // order, each parent before its children and beneath them.
    std::vector<TfrxComponent*> stack(page->Children().rbegin(), page->Children().rend());
    while (!stack.empty()) {
        TfrxComponent* c = stack.back();
        stack.pop_back();
        if (!c->Visible()) continue;
        if (auto* v = dynamic_cast<TfrxView*>(c))
            if (!OnPrinter || v->Printable) {
                if (auto* m = dynamic_cast<TfrxCustomMemoView*>(v)) m->SetDrawPages(total, CopyNo, PrintScale);
                v->Paint(Canvas, ScaleX, ScaleY, ox, oy);
            }
        // Reached for views that are not printable too: such a view is not painted on a printer,
        // but its children are still visited. A hidden object has dropped out with its children
        // above.
        stack.insert(stack.end(), c->Children().rbegin(), c->Children().rend());
    }
    if (!OnPrinter) Canvas.ResetClip();
    if (mirror) std::swap(page->LeftMargin, page->RightMargin);
}

// --- editing ---

void TfrxPreviewPages::InsertEmptyPage(int Index) {
    TfrxXMLItem* at = PageItem(Index);
    if (!at) return;
    ClearPageCache();
    TfrxXMLItem* item = Pages()->Add();
    // Taking the name of the page at Index gives the new page the same source page, and so its
    // paper and margins. It is added at the end and then moved into place.
    item->SetName(at->NameView());
    Pages()->InsertItem(Index, item);
}

void TfrxPreviewPages::RemovePage(int Index) {
    // The last remaining page is not removed.
    if (Count() < 2 || !PageItem(Index)) return;
    ClearPageCache();
    delete PageItem(Index);
}

void TfrxPreviewPages::ReplacePage(int Index, TfrxReportPage* Page) {
    TfrxXMLItem* item = PageItem(Index);
    if (!item || !Page) return;
    if (!item->InMemory()) FDocument.ReloadItem(item);
    // The new content exists in memory alone, so the page must no longer be swapped out or read
    // back from its old place.
    item->SetSwappable(false);
    item->Clear();
    TfrxXMLSerializer s;
    s.WriteTree(Page, true, true, item);
    // Page may be one of the cached pages: dropped only once written.
    ClearPageCache();
}

void TfrxPreviewPages::AppendReport(TfrxCustomPreviewPages& Other) {
    auto* other = dynamic_cast<TfrxPreviewPages*>(&Other);
    if (!other || other == this) return;
    ClearPageCache();
    const int shift = Count();
    // Their keys and source pages mean nothing in this store, so each page is built over there and
    // written here in full.
    for (int i = 0; i < other->Count(); ++i) {
        TfrxReportPage* p = other->PageAt(i);
        TfrxXMLItem* item = Pages()->Add();
        if (p) {
            TfrxXMLSerializer s;
            s.WriteTree(p, true, true, item);
        } else {
            // A page that cannot be built still gets an empty one, so that page numbers shifted by
            // the same amount go on pointing at the right pages.
            item->SetName("TfrxReportPage");
        }
    }
    TfrxXMLItem* anchors = Child("anchors");
    TfrxXMLItem* theirs = other->Child("anchors");
    for (int i = 0; i < theirs->Count(); ++i) {
        TfrxXMLItem* it = anchors->Add();
        it->SetName("item");
        it->SetProp("text", theirs->Items(i)->Prop("text"));
        SetInt(it, "page", AttrInt(theirs->Items(i), "page") + shift);
        SetInt(it, "top", AttrInt(theirs->Items(i), "top"));
    }
    struct TNode {
        TfrxXMLItem* From;
        TfrxXMLItem* To;
    };
    // Copies the outline tree with a stack instead of recursion. All children of a node are added
    // at one go, so siblings keep their order whichever node comes next.
    std::vector<TNode> stack{{other->FOutline.Root(), FOutline.Root()}};
    while (!stack.empty()) {
        TNode n = stack.back();
        stack.pop_back();
        for (int i = 0; i < n.From->Count(); ++i) {
            TfrxXMLItem* from = n.From->Items(i);
            TfrxXMLItem* to = n.To->Add();
            to->SetName("item");
            to->SetProp("text", from->Prop("text"));
            SetInt(to, "page", AttrInt(from, "page") + shift);
            SetInt(to, "top", AttrInt(from, "top"));
            stack.push_back({from, to});
        }
    }
    // LastY looks at the current page, so the other store is set to its last page for the call and
    // put back.
    const int saved = other->CurPage;
    other->CurPage = other->Count() - 1;
    FLastY = other->LastY(0);
    other->CurPage = saved;
}

void TfrxPreviewPages::ResizePage(TfrxReportPage* Page, Extended Height, Extended Width) {
    auto it = FInfoOf.find(Page);
    // Just source pages are resized, and a registered object with a key is none. All prepared
    // pages made from the source take the new size.
    if (it == FInfoOf.end() || it->second->Key.size()) return;
    const int index = it->second->SourcePage;
    TfrxReportPage* src = FSourcePages[static_cast<size_t>(index)];
    src->SetPaperSize(256);
    src->SetPaperWidth(Width / fr01cm);
    src->SetPaperHeight(Height / fr01cm);
    // Pixels to millimetres, rounded to hundredths and written without decimals when whole:
    // 210.004 gives 210, and 297.456 gives 297.46 with two decimals.
    auto text = [](Extended v) {
        const double mm = static_cast<double>(v / fr01cm);
        const double r = std::round(mm * 100) / 100;
        return r == std::floor(r) ? IntToStr(static_cast<int64_t>(r)) : FloatToStrF(r, TFloatFormat::ffFixed, 15, 2);
    };
    TfrxXMLItem tmp;
    // A throwaway item serves as the parser for the attribute text, so the three values are
    // replaced in place and the others are kept.
    tmp.SetText(FSourcePageText[static_cast<size_t>(index)]);
    tmp.SetProp("PaperSize", "256");
    tmp.SetProp("PaperWidth", text(Width));
    tmp.SetProp("PaperHeight", text(Height));
    FSourcePageText[static_cast<size_t>(index)] = " " + tmp.Text();
    ClearPageCache();
}

void TfrxPreviewPages::CachePicture(TfrxPictureView* Picture) {
    if (!Picture) return;
    // Index 0 marks a view without a picture. The index is also noted per view, which lets
    // WriteObject tell an index from this cache from a foreign one.
    if (Picture->Picture()->Empty()) Picture->ImageIndex = 0;
    else Picture->ImageIndex = FPictureCache.Add(Picture->Picture()->Bytes());
    FImageIndexOf[Picture] = Picture->ImageIndex;
}

// --- the prepared report file ---

void TfrxPreviewPages::WriteToStream(TStream& Stream) {
    TfrxXMLItem* report = Child("report");
    // Emptied first, as a report element from an earlier save or load may still be there.
    report->Clear();
    TfrxXMLItem* r = report->Add();
    r->SetName(FReport ? ClassNameOf(*FReport) : AnsiString("TfrxReport"));
    if (FReport) {
        r->SetProp("DotMatrixReport", FReport->DotMatrixReport ? "1" : "0");
        r->SetProp("PreviewOptions.OutlineVisible", FReport->PreviewOptions()->OutlineVisible ? "1" : "0");
        SetInt(r, "PreviewOptions.OutlineWidth", FReport->PreviewOptions()->OutlineWidth);
        r->SetProp("ReportOptions.Name", FReport->ReportOptions()->Name);
    }
    TfrxXMLItem* sources = Child("sourcepages");
    sources->Clear();
    for (TfrxReportPage* p : FSourcePages) {
        TfrxXMLItem* item = sources->Add();
        TfrxXMLSerializer s;
        s.WriteTree(p, true, true, item);
        if (!p->Name().empty()) item->SetText("Name=\"" + p->Name() + "\" " + item->Text());
    }
    TfrxXMLItem* dict = Child("dictionary");
    dict->Clear();
    // Each key is saved with "PageN.Name" of its source object; ReadDocument splits that text to
    // find the object again.
    for (const AnsiString& key : FDictionary.Keys()) {
        TfrxXMLItem* item = dict->Add();
        item->SetName(key);
        item->SetProp("name", FDictionary.GetSourceName(key));
    }
    TfrxXMLItem* pictures = Child("picturecache");
    pictures->Clear();
    // Written in index order from 1, so that adding them in file order on reading gives each
    // picture its old index.
    for (int i = 1; i <= FPictureCache.Count(); ++i) {
        TfrxXMLItem* item = pictures->Add();
        item->SetName("item");
        item->SetText("stream=\"" + Hex(FPictureCache.Bytes(i)) + "\"");
    }
    FDocument.SaveToStream(Stream);
    // The copies above are only for the file.
    sources->Clear();
    dict->Clear();
    pictures->Clear();
}

void TfrxPreviewPages::WriteToFile(const std::string& FileName) {
    TAtomicFileStream s(FileName);
    WriteToStream(s);
    // Reached only when everything has been written; an exception on the way leaves before it.
    s.Commit();
}

// Only pages from the third on stay unloaded after partial loading: any
// other marked element is read now, as a full read has it.
void TfrxPreviewPages::LoadMarkedItems() {
    TfrxXMLItem* root = FDocument.Root();
    const int pages = root->Find("previewpages");
    std::vector<std::pair<TfrxXMLItem*, bool>> stack{{root, false}};
    while (!stack.empty()) {
        // The flag says whether the item is the element that holds the pages, whose children from
        // index 2 on are passed over.
        auto [item, isPages] = stack.back();
        stack.pop_back();
        if (!item->InMemory()) {
            FDocument.ReloadItem(item);
            item->SetSwappable(false);
            continue;  // read in full, with nothing marked left below it
        }
        // Pushed from last to first, so that the items are taken from the stack in document order.
        for (int i = item->Count() - 1; i >= 0; --i) {
            if (isPages && i >= 2) continue;
            stack.push_back({item->Items(i), item == root && i == pages});
        }
    }
}

// The parts build on one another: source pages come first, then the dictionary that points into
// them, and the page names are checked against them at the end. A failure leaves by exception, and
// both callers then clear the store.
void TfrxPreviewPages::ReadDocument() {
    TfrxXMLItem* root = FDocument.Root();
    if (root->NameView() != "preparedreport") throw TfrxInvalidXMLException();
    const int ri = root->Find("report");
    if (ri >= 0 && root->Items(ri)->Count() && FReport) {
        TfrxXMLSerializer s;
        s.SetOwner(FReport);
        s.ReadAttributes(root->Items(ri)->Items(0)->TextView(), FReport);
        s.ResolveReferences();
    }
    TfrxXMLItem* sources = Child("sourcepages");
    // Checked before ReadTree goes into the source pages, so a file nested too deeply is refused
    // before any of it is built.
    if (NestsDeeper(sources, kMaxObjectDepth) || NestsDeeper(Pages(), kMaxObjectDepth))
        throw TfrxInvalidXMLException();
    for (int i = 0; i < sources->Count(); ++i) {
        TfrxXMLItem* item = sources->Items(i);
        std::unique_ptr<TfrxReportPage> page = NewPage(item->NameView());
        TfrxXMLSerializer s;
        s.SetOwner(page.get());
        s.ReadTree(page.get(), item);
        FSourcePageText.push_back(TfrxXMLSerializer().WriteAttributes(page.get()));
        auto info = std::make_unique<TSourceInfo>();
        info->Copy = page.get();
        info->SourcePage = i;
        FInfoOf[page.get()] = info.get();
        FInfos.push_back(std::move(info));
        FSourcePages.push_back(page.get());
        FSourceObjs.push_back(std::move(page));
    }
    // The objects now hold what was read, and WriteToStream fills the element again for each save.
    sources->Clear();
    TfrxXMLItem* dict = Child("dictionary");
    for (int i = 0; i < dict->Count(); ++i) {
        TfrxXMLItem* item = dict->Items(i);
        AnsiString name = item->Prop("name");
        std::erase(name, '"');
        const size_t dot = name.find('.');
        if (dot == AnsiString::npos || dot < 4) throw TfrxInvalidXMLException();
        // For "Page12.Memo1" the dot is at 6, so two characters from position 4 give source page
        // 12 and the rest names the object.
        const int index = StrToInt(std::string_view(name).substr(4, dot - 4));
        if (index < 0 || index >= static_cast<int>(FSourcePages.size())) continue;
        TfrxComponent* obj = FSourcePages[static_cast<size_t>(index)]->FindObject(name.substr(dot + 1));
        // A key without its object is not registered; page items that use it match no class either
        // and are left out when a page is built.
        if (!obj) continue;
        auto info = std::make_unique<TSourceInfo>();
        info->Key = item->Name();
        info->Copy = obj;
        info->SourcePage = index;
        if (auto* pic = dynamic_cast<TfrxPictureView*>(obj)) pic->SetPictureStored(false);
        // The full text is kept here for all classes, as a loaded item may hold no more than its
        // differences.
        info->Text = TfrxXMLSerializer().WriteComponentText(obj);
        FDictionary.Add(info->Key, name, obj);
        FInfoOf[obj] = info.get();
        FInfoOfKey[info->Key] = info.get();
        FInfos.push_back(std::move(info));
    }
    dict->Clear();
    TfrxXMLItem* pictures = Child("picturecache");
    // File order gives the indexes 1, 2, 3 again, which the ImageIndex values in the pages refer
    // to.
    for (int i = 0; i < pictures->Count(); ++i) FPictureCache.Add(Unhex(pictures->Items(i)->Prop("stream")));
    pictures->Clear();
    TfrxXMLItem* pages = Pages();
    for (int i = 0; i < pages->Count(); ++i) {
        if (i >= 2) pages->Items(i)->SetSwappable(true);
        const std::string_view name = pages->Items(i)->NameView();
        if (IsCompletePage(name)) continue;
        if (name.size() < 5 || name.substr(0, 4) != "page") throw TfrxInvalidXMLException();
        // Page names are checked at loading even for pages whose content is not read yet, so a
        // wrong source number refuses the file now and not when the page is first shown.
        const int index = StrToInt(name.substr(4, 5));
        if (index < 0 || index >= static_cast<int>(FSourcePages.size())) throw TfrxInvalidXMLException();
    }
}

void TfrxPreviewPages::ReadFromStream(TStream& Stream) {
    Clear();
    try {
        FDocument.LoadFromStream(Stream);
        ReadDocument();
    } catch (...) {
        // A half-read document is not left behind: after a failure the store is empty.
        Clear();
        throw;
    }
}

void TfrxPreviewPages::ReadFromStream(std::unique_ptr<TStream> Stream, bool PartialLoading) {
    Clear();
    try {
        // Skipped pages are checked for depth as they are skipped: they
        // refuse what the nesting check refuses of pages in memory.
        FDocument.SetSkipDepthLimit(kMaxObjectDepth);
        FDocument.LoadFromStream(std::move(Stream), PartialLoading);
        // ReadDocument goes through the source pages, dictionary and pictures, so whatever was
        // skipped in them has to be in memory first.
        if (PartialLoading) LoadMarkedItems();
        ReadDocument();
    } catch (...) {
        Clear();
        throw;
    }
}

namespace {

// Files up to this size are read whole before reading starts: a thread
// would cost more than it saves.
constexpr size_t kReadAheadFrom = 256 * 1024;
constexpr size_t kReadAheadChunk = 512 * 1024;

// A regular file read with plain reads into memory of its own, left
// uninitialised: no mapping to set up and take down, no zero fill. The
// first part is read at once; the rest, for a long file, by a thread of its
// own while the document is read from what is there already.
class TFileReadAhead {
public:
    // Takes over the descriptor once constructed. If the buffer cannot be had, the constructor
    // throws and the caller still has to close it.
    TFileReadAhead(int Fd, std::string FileName, size_t Size)
        : FFd(Fd), FFileName(std::move(FileName)), FSize(Size), FData(new char[Size]) {}
    // The thread writes to the buffer and members of this object, so it is told to stop and joined
    // before they go.
    ~TFileReadAhead() {
        FStop.store(true, std::memory_order_relaxed);
        Finish();
    }
    TFileReadAhead(const TFileReadAhead&) = delete;
    TFileReadAhead& operator=(const TFileReadAhead&) = delete;

    // Reads the first part, and has the rest read; EReadError when the
    // first part cannot be read.
    void Start() {
        // Below 256 KiB the whole file is read here. Of a 1 MiB file, the first 131072 bytes are
        // read here, then the thread reads to 655360 and on to 1048576.
        const size_t first = FSize < kReadAheadFrom ? FSize : kReadAheadFrom / 2;
        size_t got = 0;
        const int error = ReadUpTo(got, first);
        if (error) throw EReadError(ErrorText(error));
        FGot.store(got, std::memory_order_release);
        // Fewer bytes than asked for means the file was cut short after its size was taken; what
        // is there counts as the whole, and no thread is started.
        if (got < first || got == FSize) {
            Close();
            FDone.store(true, std::memory_order_release);
            return;
        }
        try {
            FThread = std::thread([this, got] { ReadRest(got); });
        } catch (const std::system_error&) {
            ReadRest(got);  // no thread to be had: all of it now
        }
    }

    const char* Data() const { return FData.get(); }

    // Waits until more than Have bytes are there or reading has ended, and returns how many there
    // are. A result not above Have therefore means that no more will come.
    size_t Arrived(size_t Have) {
        size_t n = FGot.load(std::memory_order_acquire);
        if (n > Have) return n;
        // The count is loaded again, because the last bytes may have arrived between the first
        // load and the look at FDone.
        if (FDone.load(std::memory_order_acquire)) return FGot.load(std::memory_order_acquire);
        std::unique_lock<std::mutex> lock(FMutex);
        FMore.wait(lock, [&] { return FGot.load(std::memory_order_acquire) > Have || FDone.load(std::memory_order_acquire); });
        return FGot.load(std::memory_order_acquire);
    }

    // Waits for the whole file and closes it.
    void Finish() {
        // May be called more than once: a joined thread is not joinable and Close forgets the
        // descriptor. The destructor relies on this after ReadFromFile has called it.
        if (FThread.joinable()) FThread.join();
        Close();
    }
    // After Finish: EReadError when a part of the file could not be read.
    void CheckRead() const {
        if (FError) throw EReadError(ErrorText(FError));
    }

private:
    // Reads from Got on, to Want; errno of a failed read, else 0. Stops
    // early at the end of a file cut short while being read.
    int ReadUpTo(size_t& Got, size_t Want) {
        while (Got < Want) {
            const ssize_t n = ::read(FFd, FData.get() + Got, Want - Got);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            // The end of the file gives 0 with Got below Want, which the callers take as the end
            // and not as an error.
            if (n == 0) break;
            Got += static_cast<size_t>(n);
        }
        return 0;
    }

    void ReadRest(size_t Got) {
        int error = 0;
        while (Got < FSize && !FStop.load(std::memory_order_relaxed)) {
            const size_t want = std::min(FSize, Got + kReadAheadChunk);
            error = ReadUpTo(Got, want);
            {
                // The count changes under the mutex so that a reader cannot miss it between
                // testing its condition and going to sleep. The bytes are in the buffer before the
                // count is raised, so a reader that sees the count sees them too.
                std::lock_guard<std::mutex> lock(FMutex);
                FGot.store(Got, std::memory_order_release);
            }
            FMore.notify_one();
            if (error || Got < want) break;
        }
        {
            std::lock_guard<std::mutex> lock(FMutex);
            // Set before FDone and read after the join, so it needs no atomic of its own.
            FError = error;
            FDone.store(true, std::memory_order_release);
        }
        FMore.notify_one();
    }

    void Close() {
        if (FFd >= 0) ::close(FFd);
        // Marks the descriptor as closed, so a second Close cannot hit a number the system has
        // given out again.
        FFd = -1;
    }

    std::string ErrorText(int Error) const { return "Cannot read file " + FFileName + ": " + SystemReason(Error); }

    int FFd;
    const std::string FFileName;
    const size_t FSize;
    std::unique_ptr<char[]> FData;
    std::atomic<size_t> FGot{0};
    std::atomic<bool> FDone{false};
    std::atomic<bool> FStop{false};
    int FError = 0;  // set before FDone
    std::mutex FMutex;
    std::condition_variable FMore;
    std::thread FThread;
};

// The file's bytes as a stream the XML reader reads in place while they arrive.
class TReadAheadStream final : public TStream, public TXMLArrivingBytes {
public:
    explicit TReadAheadStream(std::shared_ptr<TFileReadAhead> Bytes) : FBytes(std::move(Bytes)) {}

    // Waits until all requested bytes are there or the file has ended, so a short result means the
    // end of the data and not a slow disk.
    int64_t Read(void* Buffer, int64_t Count) override {
        if (Count <= 0 || FPos < 0) return 0;
        const auto want = static_cast<size_t>(FPos) + static_cast<size_t>(Count);
        size_t have = FBytes->Arrived(0);
        while (have < want) {
            const size_t more = FBytes->Arrived(have);
            if (more <= have) break;
            have = more;
        }
        if (static_cast<size_t>(FPos) >= have) return 0;
        const size_t n = std::min(have, want) - static_cast<size_t>(FPos);
        std::memcpy(Buffer, FBytes->Data() + FPos, n);
        FPos += static_cast<int64_t>(n);
        return static_cast<int64_t>(n);
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        const int64_t base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPos : Size();
        // Clamped at the start but not at the end; a Read from past the end returns 0. Seeking
        // from the end needs Size and so waits for the whole file.
        FPos = std::max<int64_t>(0, base + Offset);
        return FPos;
    }
    // All of it, once it is there.
    int64_t Size() override {
        // Each turn waits for more bytes, until Arrived returns no more than it was given.
        size_t have = FBytes->Arrived(0);
        for (size_t more; (more = FBytes->Arrived(have)) > have;) have = more;
        return static_cast<int64_t>(have);
    }

    // The buffer is allocated once at full size and does not move, so the pointer holds while
    // bytes still arrive and for as long as this stream shares it.
    const char* ArrivingMemory() const override { return FBytes->Data(); }
    size_t Arrived(size_t Have) override { return FBytes->Arrived(Have); }

private:
    std::shared_ptr<TFileReadAhead> FBytes;
    int64_t FPos = 0;
};

// A regular file is read ahead (Bytes is set); anything else, and every
// failure to open, goes the platform's way with its errors.
std::unique_ptr<TStream> OpenWholeFile(const std::string& FileName, std::shared_ptr<TFileReadAhead>& Bytes) {
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        // The opened descriptor is asked, not the name, so the size belongs to the file that will
        // be read. Empty files, pipes and devices take the other way below.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            try {
                Bytes = std::make_shared<TFileReadAhead>(fd, FileName, static_cast<size_t>(st.st_size));
            } catch (...) {
                ::close(fd);
                throw;
            }
            // If this throws, Bytes already owns the descriptor and closes it when it is released.
            Bytes->Start();
            return std::make_unique<TReadAheadStream>(Bytes);
        }
        ::close(fd);
    }
    return std::make_unique<TMemoryStream>(ReadFileBytes(FileName, kDataFileLimit));
}

}  // namespace

// The file's bytes stay in memory and the pages from the third on are only
// checked when read; each is made when first built. The file is closed.
bool TfrxPreviewPages::ReadFromFile(const std::string& FileName, bool ExceptionIfNotFound) {
    struct stat st;
    // A missing file returns false before the store is touched. With ExceptionIfNotFound set, the
    // store is cleared and opening the file raises the error.
    if (::stat(FileName.c_str(), &st) != 0 && !ExceptionIfNotFound) return false;
    Clear();  // first, so that the old pages' memory holds the new bytes
    // Shared with the stream, so the read error can still be asked for after the stream has been
    // handed on.
    std::shared_ptr<TFileReadAhead> bytes;
    std::unique_ptr<TStream> stream = OpenWholeFile(FileName, bytes);
    // A part of the file that could not be read outweighs what reading the
    // rest made of it, as when the whole file is read first.
    try {
        ReadFromStream(std::move(stream), true);
    } catch (...) {
        if (bytes) {
            // The failed read may lie further on than the parser got, so the thread is waited for
            // before its error is looked at. Without one, the parser's own exception goes on.
            bytes->Finish();
            bytes->CheckRead();
        }
        throw;
    }
    if (bytes) {
        // Parsing can succeed before the thread has reported its last read, so the check follows
        // here as well, and a failed read empties the store again.
        bytes->Finish();
        try {
            bytes->CheckRead();
        } catch (...) {
            Clear();
            throw;
        }
    }
    return true;
}
