/*
 * Runs the state and cursor of a data set over storage hooks that a derived class supplies, and
 * tells attached links what changed. A cursor move first goes through CheckBrowseMode, which posts
 * a pending edit, then calls the hooks, sets FBOF and FEOF and sends an event through DataEvent.
 * Edit and DoInsert open a working record that Post stores or Cancel drops; both then re-read the
 * cursor through Resync. FBOF and FEOF true together mean there is no current record, a test
 * several methods rely on.
 */
#include "platform/dataset.h"

#include <algorithm>

#include "platform/exception.h"

std::vector<AnsiString> SplitFieldNames(std::string_view names) {
    std::vector<AnsiString> out;
    size_t start = 0;
    // The bound includes the end, where substr still gives an empty part. Empty parts are dropped,
    // so "a; ;b" gives a and b.
    while (start <= names.size()) {
        size_t p = names.find(';', start);
        if (p == std::string_view::npos) p = names.size();
        std::string_view part = names.substr(start, p - start);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!part.empty()) out.emplace_back(part);
        start = p + 1;
    }
    return out;
}

// ---- links

TDataLink::~TDataLink() { SetDataSet(nullptr); }

void TDataLink::SetDataSet(TDataSet* ds) {
    if (ds == FDataSet) return;
    if (FDataSet) FDataSet->RemoveDataLink(this);
    FDataSet = ds;
    if (FDataSet) FDataSet->AddDataLink(this);
}

// If a data set is still attached, OnDataSetChanged runs once more from here.
TDataSource::~TDataSource() { SetDataSet(nullptr); }

void TDataSource::SetDataSet(TDataSet* ds) {
    if (ds == FDataSet) return;
    if (FDataSet) RemoveFreeNotification(FDataSet);
    FDataSet = ds;
    if (FDataSet) FreeNotification(FDataSet);
    if (OnDataSetChanged) OnDataSetChanged(this);
}

// Only the pointer needs clearing, as the dying data set's own destructor drops the registration
// on both sides.
void TDataSource::Notification(TComponent* c, TOperation op) {
    if (op == TOperation::opRemove && c == FDataSet) {
        FDataSet = nullptr;
        if (OnDataSetChanged) OnDataSetChanged(this);
    }
}

// ---- TDataSet

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
    // Each call edits FLinks through RemoveDataLink, so the loop runs over a copy.
    for (TDataLink* l : std::vector<TDataLink*>(FLinks)) l->SetDataSet(nullptr);
    // Fields are detached, not freed, so none in the list keeps a pointer to a destroyed data set.
    for (TField* f : FFields) f->FDataSet = nullptr;
    FFields.clear();
}

void TDataSet::AddField(TField* f) {
    // A field is in the list exactly while it names this data set, so no
    // search is needed (TField::SetDataSet sets the name after this call).
    if (f->FDataSet != this) {
        FFields.push_back(f);
        if (FNameIndexValid) FNameIndex.emplace(f->FieldName(), f);  // an earlier namesake stays first
    }
    ++FFieldListVersion;
}

void TDataSet::RemoveField(TField* f) {
    // Fields mostly go last-made first: search from the end.
    auto it = std::find(FFields.rbegin(), FFields.rend(), f);
    if (it != FFields.rend()) FFields.erase(std::next(it).base());
    f->FDataSet = nullptr;
    // Rebuilt later rather than erased from, since another field of the same name may now be the
    // first.
    FNameIndexValid = false;
    ++FFieldListVersion;
}

void TDataSet::ClearFieldList() {
    for (TField* f : FFields) f->FDataSet = nullptr;
    FFields.clear();
    FNameIndex.clear();
    FNameIndexValid = false;
    ++FFieldListVersion;
}

TField* TDataSet::FindField(std::string_view name) const {
    if (!FNameIndexValid || FNameIndexPage != AnsiCodePage()) {
        FNameIndex.clear();
        FNameIndex.reserve(FFields.size());
        // emplace keeps an existing entry, so the earliest field in list order wins a shared name.
        for (TField* f : FFields) FNameIndex.emplace(f->FieldName(), f);
        FNameIndexValid = true;
        FNameIndexPage = AnsiCodePage();
    }
    auto it = FNameIndex.find(name);
    return it == FNameIndex.end() ? nullptr : it->second;
}

TField* TDataSet::FieldByName(std::string_view name) const {
    TField* f = FindField(name);
    if (!f) throw EDatabaseError(Format(msg::FieldNotFound, {AnsiToUtf8(name)}));
    return f;
}

// Sends the event at once. Open, Post and Cancel write FState directly when they enter dsBrowse,
// so that links hear deUpdateState only after the cursor is settled.
void TDataSet::SetState(TDataSetState s) {
    if (s == FState) return;
    FState = s;
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::CheckActive() const {
    if (!Active()) throw EDatabaseError(msg::DataSetClosed);
}

void TDataSet::CheckInactive() const {
    if (Active()) throw EDatabaseError(msg::DataSetOpen);
}

void TDataSet::CheckEditing() const {
    switch (FState) {
        case TDataSetState::dsEdit: case TDataSetState::dsInsert: case TDataSetState::dsSetKey:
        case TDataSetState::dsCalcFields: case TDataSetState::dsFilter:
        case TDataSetState::dsNewValue: case TDataSetState::dsInternalCalc:
            return;
        default: throw EDatabaseError(msg::NotEditing);
    }
}

void TDataSet::Open() {
    if (Active()) return;
    DoBeforeOpen();
    // Already counts as active, so a nested Open returns at once and CheckActive passes during
    // InternalOpen.
    FState = TDataSetState::dsOpening;
    try {
        InternalOpen();
    } catch (...) {
        FState = TDataSetState::dsInactive;
        if (IsCursorOpen()) InternalClose();
        throw;
    }
    FState = TDataSetState::dsBrowse;
    FBOF = true;
    InternalFirst();
    // InternalFirst stands before the first record and gmNext steps onto it. If that fails, FBOF
    // and FEOF are both true, which means empty.
    FEOF = GetRecord(TGetMode::gmNext, false) != TGetResult::grOK;
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterOpen();
}

void TDataSet::Close() {
    if (!Active()) return;
    // Pending changes are dropped here, not posted.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) Cancel();
    DoBeforeClose();
    InternalClose();
    FBOF = FEOF = true;
    SetState(TDataSetState::dsInactive);
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterClose();
}

bool TDataSet::IsEmpty() const {
    return !Active() || (FBOF && FEOF);
}

// Posts a pending edit before the cursor moves; if Post throws, the caller's move does not happen.
// Post sends both events again, so a link must cope with hearing them twice.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        DataEvent(TDataEvent::deUpdateRecord);
        Post();
    }
}

void TDataSet::CursorChanged(bool atStart) {
    if (atStart) {
        InternalFirst();
        bool ok = GetRecord(TGetMode::gmNext, false) == TGetResult::grOK;
        FBOF = true;
        FEOF = !ok;
    } else {
        // Tries the record itself, then the one before, then the one after; both flags are set
        // only when all three fail.
        bool ok = GetRecord(TGetMode::gmCurrent, false) == TGetResult::grOK;
        if (!ok) ok = GetRecord(TGetMode::gmPrior, false) == TGetResult::grOK;
        if (!ok) ok = GetRecord(TGetMode::gmNext, false) == TGetResult::grOK;
        FBOF = FEOF = !ok;
    }
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalFirst();
    bool ok = GetRecord(TGetMode::gmNext, true) == TGetResult::grOK;
    FBOF = true;
    FEOF = !ok;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalLast();
    bool ok = GetRecord(TGetMode::gmPrior, true) == TGetResult::grOK;
    FEOF = true;
    FBOF = !ok;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

// Returns the signed number of records really moved. From record 8 of 10, MoveBy(5) moves 2, then
// fails, sets FEOF and stays on 10. MoveBy(2) also ends on 10 but leaves FEOF false, as no step
// failed.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int moved = 0;
    if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
        DoBeforeScroll();
        FBOF = FEOF = false;
        while (distance > 0) {
            if (GetRecord(TGetMode::gmNext, true) != TGetResult::grOK) { FEOF = true; break; }
            --distance; ++moved;
        }
        while (distance < 0) {
            if (GetRecord(TGetMode::gmPrior, true) != TGetResult::grOK) { FBOF = true; break; }
            ++distance; --moved;
        }
        DataEvent(TDataEvent::deDataSetScroll, moved);
        DoAfterScroll();
    }
    return moved;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::Resync() {
    CursorChanged(false);
}

TBookmark TDataSet::GetBookmark() {
    // GotoBookmark ignores the empty result, so saving and restoring the place does nothing on an
    // empty data set.
    if (!Active() || (FBOF && FEOF)) return {};
    return GetBookmarkData();
}

void TDataSet::GotoBookmark(const TBookmark& bm) {
    if (bm.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bm);
    FBOF = FEOF = GetRecord(TGetMode::gmCurrent, false) != TGetResult::grOK;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

bool TDataSet::Locate(const AnsiString&, const Variant&, TLocateOptions) { return false; }

Variant TDataSet::Lookup(const AnsiString&, const Variant&, const AnsiString&) { return {}; }

void TDataSet::WithRetry(const std::function<void()>& step, const TDataSetErrorEvent& onError) {
    // The error handler may ask for the step to be tried again.
    for (;;) {
        try {
            step();
            return;
        } catch (const std::exception& e) {
            // With no handler the default daFail passes the exception on to the caller, as daAbort
            // does too. Retries have no limit, so the handler must end them.
            TDataAction a = TDataAction::daFail;
            if (onError) onError(this, e, a);
            if (a != TDataAction::daRetry) throw;
        }
    }
}

void TDataSet::Edit() {
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
    CheckActive();
    if (!CanModify()) throw EDatabaseError(msg::DataSetReadOnly);
    // With no record to edit, a new one is started and the state becomes dsInsert.
    if (FBOF && FEOF) { Append(); return; }
    CheckBrowseMode();
    DoBeforeEdit();
    WithRetry([this] { InternalEdit(); }, OnEditError);
    SetState(TDataSetState::dsEdit);
    DataEvent(TDataEvent::deRecordChange);
    DoAfterEdit();
}

void TDataSet::DoInsert(bool append) {
    CheckActive();
    if (!CanModify()) throw EDatabaseError(msg::DataSetReadOnly);
    CheckBrowseMode();
    DoBeforeInsert();
    DoBeforeScroll();
    if (append) InternalLast();
    InternalInsert();
    InternalInitRecord();
    // The new working record counts as a record, even in an empty data set.
    FBOF = FEOF = false;
    SetState(TDataSetState::dsInsert);
    // Runs after the switch to dsInsert, so the handler passes CheckEditing, and before
    // deDataSetChange, so links hear of the change once its values are set.
    DoOnNewRecord();
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() { DoInsert(false); }
void TDataSet::Append() { DoInsert(true); }

void TDataSet::Post() {
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) {
        if (FState == TDataSetState::dsInactive) CheckActive();
        return;
    }
    DataEvent(TDataEvent::deUpdateRecord);
    DoBeforePost();
    // A throw here leaves the state at edit or insert, so the caller can fill the field and post
    // again.
    for (TField* f : FFields) {
        if (f->Required && !f->ReadOnly && f->FieldKind() == TFieldKind::fkData && f->IsNull())
            throw EDatabaseError(Format(msg::FieldRequired, {AnsiToUtf8(f->DisplayLabel())}));
    }
    WithRetry([this] { InternalPost(); }, OnPostError);
    FState = TDataSetState::dsBrowse;
    Resync();
    DataEvent(TDataEvent::deUpdateState);
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforeCancel();
    InternalCancel();
    FState = TDataSetState::dsBrowse;
    Resync();
    DataEvent(TDataEvent::deUpdateState);
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    // The new record was never stored, so dropping it is enough.
    if (FState == TDataSetState::dsInsert) { Cancel(); return; }
    if (FBOF && FEOF) throw EDatabaseError(msg::NoRecords);
    if (!CanModify()) throw EDatabaseError(msg::DataSetReadOnly);
    // Sends only the event: CheckBrowseMode() would also post a pending edit to the record about
    // to go.
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    WithRetry([this] { InternalDelete(); }, OnDeleteError);
    FState = TDataSetState::dsBrowse;
    Resync();
    DoAfterDelete();
    DoAfterScroll();
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    std::string data;
    // bmWrite starts empty. The stream is a separate memory copy, so writing to it does not change
    // the field unless an override arranges that.
    if (mode != TBlobStreamMode::bmWrite) GetBlobData(field, data);
    return std::make_unique<TMemoryStream>(std::move(data));
}

bool TDataSet::GetBlobData(const TField*, std::string&) const { return false; }
void TDataSet::SetBlobData(TField*, const std::string&) { throw EDatabaseError(msg::NotEditing); }

void TDataSet::SetFiltered(bool v) { FFiltered = v; }
void TDataSet::SetOnFilterRecord(TFilterRecordEvent e) { FOnFilterRecord = std::move(e); }

void TDataSet::DisableControls() { ++FDisableCount; }

void TDataSet::EnableControls() {
    // Calls nest: the one that brings the count to 0 sends a single deDataSetChange for the
    // changes held back. Surplus calls do nothing.
    if (FDisableCount > 0 && --FDisableCount == 0 && FPendingChange) {
        FPendingChange = false;
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::AddDataLink(TDataLink* link) {
    if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) FLinks.push_back(link);
}

void TDataSet::RemoveDataLink(TDataLink* link) {
    FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end());
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
    if (FDisableCount > 0) {
        // These two events are dropped, not held back, while controls are disabled, so a Post in
        // that time does not ask links for their pending input.
        if (event != TDataEvent::deCheckBrowseMode && event != TDataEvent::deUpdateRecord)
            FPendingChange = true;
        return;
    }
    // A handler may attach or detach links. The copy keeps the loop valid but still calls a link
    // detached during the round, so that link must stay alive until the end.
    for (TDataLink* l : std::vector<TDataLink*>(FLinks)) l->DataEvent(event, info);
}
