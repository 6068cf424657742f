// The prepared pages store: every finished page of a report as compact XML
// elements (placed objects written as a dictionary key and the attributes
// in which they differ from a source copy), the outline, anchors, logical
// page numbers and pictures; page objects rebuilt on demand and cached; the
// prepared report file (.fp3).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/strings.h"
#include "report/model/frx_component.h"
#include "report/storage/xml_document.h"

class TStream;
class TfrxReport;
class TfrxReportPage;
class TfrxBand;
class TfrxPictureView;
class TfrxPreviewPages;

// A cursor into the "outline" element of a store.
class TfrxOutline {
public:
    explicit TfrxOutline(TfrxPreviewPages* Pages) : FPages(Pages) {}
    // The "outline" element, made when first needed.
    TfrxXMLItem* Root() const;
    TfrxXMLItem* CurItem() const;
    // A new item under the current one, on the current page; it becomes current.
    void AddItem(const AnsiString& Text, int Top);
    void LevelUp();
    void LevelRoot() { FCurItem = nullptr; }
    // The current item's child Index becomes current.
    void LevelDown(int Index);
    // Children of the current item.
    int Count() const;
    void GetItem(int Index, AnsiString& Text, int& Page, int& Top) const;
    // The last child of the current item, or none.
    TfrxXMLItem* CurrentItemPosition() const;
    // The item after Item and all below it move to the next page, their
    // tops shifted so that the first lands at NewTop.
    void ShiftItemsFrom(TfrxXMLItem* Item, int NewTop);

private:
    friend class TfrxPreviewPages;
    TfrxPreviewPages* FPages;
    TfrxXMLItem* FCurItem = nullptr;  // none: the root
};

// Short keys ("m12") of the source objects, each with its source name
// ("Page0.Memo1") and source copy.
class TfrxDictionary {
public:
    // The first free key for Prefix, searched from a halving probe so that
    // long runs of keys are skipped quickly.
    AnsiString CreateUniqueName(const AnsiString& Prefix) const;
    void Add(const AnsiString& Key, const AnsiString& SourceName, TfrxComponent* Source);
    TfrxComponent* GetObject(std::string_view Key) const;
    AnsiString GetSourceName(std::string_view Key) const;
    // Keys in sorted order.
    std::vector<AnsiString> Keys() const;
    int Count() const { return static_cast<int>(FKeys.size()); }
    void Clear();

private:
    struct TEntry {
        AnsiString SourceName;
        TfrxComponent* Source;
    };
    std::map<AnsiString, TEntry, std::less<>> FKeys;
};

// Pictures of the prepared pages, each stored once, in memory or in
// temporary files.
class TfrxPictureCache {
public:
    TfrxPictureCache() = default;
    ~TfrxPictureCache();
    TfrxPictureCache(const TfrxPictureCache&) = delete;
    TfrxPictureCache& operator=(const TfrxPictureCache&) = delete;

    bool UseFileCache = false;
    std::string TempDir;
    int Count() const { return static_cast<int>(FEntries.size()); }
    bool HasStreams() const { return !FStreams.empty(); }
    // The 1-based index of the new entry.
    int Add(std::string_view Bytes);
    // The bytes of entry Index (1-based); empty outside the entries.
    std::string Bytes(int Index) const;
    void Clear();
    const std::vector<std::string>& FileNames() const { return FFileNames; }
    // Files larger than this get a successor.
    static constexpr int64_t kStreamLimit = 1789569705;

private:
    struct TEntry {
        int Stream;
        int64_t Start, Size;
    };
    std::vector<TEntry> FEntries;
    std::vector<std::unique_ptr<TStream>> FStreams;
    std::vector<std::string> FFileNames;
};

// What the store reads from the preparation engine.
struct TfrxPreviewEngineState {
    bool Running = false;
    bool DoublePass = false;
    bool FinalPass = true;
    Extended CurY = 0;
    int TotalPages = 0;
};

enum TfrxAddPageMode : uint8_t { apAppend, apWriteOver };

class TfrxCustomPreviewPages {
public:
    explicit TfrxCustomPreviewPages(TfrxReport* Report) : FReport(Report) {}
    virtual ~TfrxCustomPreviewPages() = default;
    TfrxCustomPreviewPages(const TfrxCustomPreviewPages&) = delete;
    TfrxCustomPreviewPages& operator=(const TfrxCustomPreviewPages&) = delete;

    TfrxReport* Report() const { return FReport; }
    TfrxPreviewEngineState Engine;
    TfrxAddPageMode AddPageMode = apAppend;
    int CurPage = -1;
    int CopyNo = 0;
    Extended PrintScale = 1;
    int CurPreviewPage = 0;

    virtual int Count() = 0;
    virtual TfrxReportPage* PageAt(int Index) = 0;
    // Width and height in units, rounded; (0, 0) out of range.
    virtual std::pair<int, int> PageSize(int Index) = 0;
    virtual void Clear() = 0;
    virtual void StartPreparation() = 0;
    virtual void AddBand(TfrxBand* Band) = 0;
    virtual void NewPreparedPage(TfrxReportPage* Page) = 0;
    virtual void RegisterSourcePage(TfrxReportPage* Page) = 0;
    virtual void AddSourceObject(TfrxComponent* Obj) = 0;
    virtual void StartPass() = 0;
    virtual void DropFirstPassPages() = 0;
    virtual void CutFrom(int Position) = 0;
    virtual void EndPreparation() = 0;
    virtual void NextLogicalPage() = 0;
    virtual void RestartPageNumbers() = 0;
    virtual void PasteAt(Extended X, Extended Y) = 0;
    virtual void ShiftAnchorsFrom(int Position, int NewTop) = 0;
    virtual void CachePicture(TfrxPictureView* Picture) = 0;
    virtual bool HasBandOnPage(TfrxBand* Band) = 0;
    virtual int CurrentPosition() = 0;
    virtual int AnchorPosition() = 0;
    virtual Extended LastY(Extended X = 0) = 0;
    virtual int LogicalPageNo() = 0;
    virtual int LogicalTotalPages() = 0;
    virtual void InsertEmptyPage(int Index) = 0;
    virtual void RemovePage(int Index) = 0;
    virtual void ReplacePage(int Index, TfrxReportPage* Page) = 0;
    virtual void DrawPageTo(int Index, TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX,
                            Extended OffsetY, bool OnPrinter = false) = 0;
    virtual void AppendReport(TfrxCustomPreviewPages& Other) = 0;
    virtual void ReadFromStream(TStream& Stream) = 0;
    virtual void WriteToStream(TStream& Stream) = 0;
    virtual bool ReadFromFile(const std::string& FileName, bool ExceptionIfNotFound = false) = 0;
    virtual void WriteToFile(const std::string& FileName) = 0;

protected:
    TfrxReport* FReport;
};

class TfrxPreviewPages : public TfrxCustomPreviewPages {
public:
    // Report gives the options (file cache, pages in cache, picture cache);
    // it may be none, which takes the defaults.
    explicit TfrxPreviewPages(TfrxReport* Report);
    ~TfrxPreviewPages() override;

    TfrxXMLDocument* Document() { return &FDocument; }
    TfrxOutline* Outline() { return &FOutline; }
    TfrxDictionary* Dictionary() { return &FDictionary; }
    TfrxPictureCache* PictureCache() { return &FPictureCache; }
    const std::vector<TfrxReportPage*>& SourcePages() const { return FSourcePages; }
    // Bytes held by page elements since the last unload (an estimate).
    int64_t DocumentSize() const { return FDocumentSize; }
    int PagesInCacheNow() const { return static_cast<int>(FPageCache.size()); }
    // Drops every cached page (printing and exports keep one at a time).
    void ClearPageCache();
    // The key of a registered object or of its copy; "" when it has none.
    AnsiString KeyOf(const TfrxComponent* Obj) const;
    TfrxComponent* SourceOf(const TfrxComponent* Obj) const;

    // The paper of page Index in millimetres; false out of range.
    bool PaperSizeMM(int Index, Extended& Width, Extended& Height);

    // Options taken from the report when there is one.
    bool UseFileCache() const;
    int64_t MaxMemSize() const;
    int PagesInCache() const;

    int Count() override;
    TfrxReportPage* PageAt(int Index) override;
    std::pair<int, int> PageSize(int Index) override;
    void Clear() override;
    void StartPreparation() override;
    void AddBand(TfrxBand* Band) override;
    void NewPreparedPage(TfrxReportPage* Page) override;
    void RegisterSourcePage(TfrxReportPage* Page) override;
    void AddSourceObject(TfrxComponent* Obj) override;
    void StartPass() override;
    void DropFirstPassPages() override;
    void CutFrom(int Position) override;
    void EndPreparation() override;
    void NextLogicalPage() override;
    void RestartPageNumbers() override;
    void PasteAt(Extended X, Extended Y) override;
    void ShiftAnchorsFrom(int Position, int NewTop) override;
    void CachePicture(TfrxPictureView* Picture) override;
    bool HasBandOnPage(TfrxBand* Band) override;
    int CurrentPosition() override;
    int AnchorPosition() override;
    Extended LastY(Extended X = 0) override;
    int LogicalPageNo() override;
    int LogicalTotalPages() override;
    void InsertEmptyPage(int Index) override;
    void RemovePage(int Index) override;
    void ReplacePage(int Index, TfrxReportPage* Page) override;
    void DrawPageTo(int Index, TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY,
                    bool OnPrinter = false) override;
    void AppendReport(TfrxCustomPreviewPages& Other) override;
    // Malformed input: TfrxInvalidXMLException or EConvertError, the store
    // then empty.
    void ReadFromStream(TStream& Stream) override;
    // With PartialLoading the store keeps Stream and reads each unloadable
    // page's objects from it only when the page is built.
    void ReadFromStream(std::unique_ptr<TStream> Stream, bool PartialLoading);
    void WriteToStream(TStream& Stream) override;
    bool ReadFromFile(const std::string& FileName, bool ExceptionIfNotFound = false) override;
    // Written whole or not at all.
    void WriteToFile(const std::string& FileName) override;

    void AddAnchor(const AnsiString& Text);
    int GetAnchorPage(const AnsiString& Text);
    void ResizePage(TfrxReportPage* Page, Extended Height, Extended Width);

private:
    struct TSourceInfo {
        AnsiString Key;
        TfrxComponent* Copy = nullptr;
        TfrxComponent* Original = nullptr;
        // Class name only, or the complete template form.
        AnsiString Text;
        bool DefaultDiff = false;
        int SourcePage = 0;
    };
    friend class TfrxOutline;
    TfrxXMLItem* Child(std::string_view Name);
    TfrxXMLItem* Pages() { return Child("previewpages"); }
    TfrxXMLItem* PageItem(int Index);
    // The current page's element, read back when the file cache unloaded it.
    TfrxXMLItem* CurrentPageItem();
    void DropCachedPage(size_t Index);
    void CopyObjects(TfrxComponent* Original, TfrxComponent* CopyParent, int SourcePage);
    void Register(TfrxComponent* Original, TfrxComponent* Copy, int SourcePage);
    void WriteObject(TfrxComponent* Obj, TfrxXMLItem* Parent, bool Complete);
    const TSourceInfo* InfoOfKey(std::string_view Key) const;
    TfrxComponent* BuildObject(TfrxXMLItem* Item, TfrxComponent* Parent, class TfrxXMLSerializer& Serializer,
                               int Depth);
    std::unique_ptr<TfrxReportPage> BuildPage(TfrxXMLItem* Item);
    void GivePicture(TfrxPictureView* View);
    void LoadMarkedItems();
    void ReadDocument();
    void UnloadPages();

    TfrxXMLDocument FDocument;
    TfrxOutline FOutline;
    TfrxDictionary FDictionary;
    TfrxPictureCache FPictureCache;
    // The source pages own their objects.
    std::vector<std::unique_ptr<TfrxReportPage>> FSourceObjs;
    std::vector<TfrxReportPage*> FSourcePages;
    // Each source page's attributes, the start of every page built on it.
    std::vector<AnsiString> FSourcePageText;
    std::vector<std::unique_ptr<TSourceInfo>> FInfos;
    std::unordered_map<const TfrxComponent*, TSourceInfo*> FInfoOf;  // original or copy
    std::unordered_map<std::string, TSourceInfo*> FInfoOfKey;
    std::vector<std::pair<int, std::unique_ptr<TfrxReportPage>>> FPageCache;  // most recent first
    // The ImageIndex each view was given by this store's picture cache: a
    // view's own "unchanged" flag may date from an earlier cache.
    std::unordered_map<const TfrxPictureView*, int> FImageIndexOf;
    int FFirstPageIndex = -1, FFirstObjectIndex = 0, FFirstOutlineIndex = 0;
    int FFirstPageOfReport = 0;
    int FLogicalPageN = 0;
    int64_t FDocumentSize = 0;
    Extended FLastY = 0;
};
