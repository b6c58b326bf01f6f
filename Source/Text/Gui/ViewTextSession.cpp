/*
 * Connects one text session to a view's std::function handlers and answers row, code page, ending
 * and tab questions about it. The constructor puts plain function thunks, with the handle as their
 * object, into the session's event slots; a thunk casts that object back and calls the handler if
 * one is set. The destructor clears the slots that still name this handle. Queries go to the
 * session's contents or formats, the takes to its merge output.
 */
#include "ViewTextSession.h"

#include "TextContent.h"
#include "TextFormat.h"
#include "TextOutput.h"
#include "TextSession.h"

namespace {

// Null for a null session and, through dynamic_cast, for an output that is missing or of another
// type.
TTextOutput* OutputOf(TTextSession* Session)
{
  return Session ? dynamic_cast<TTextOutput*>(Session->GetOutput()) : nullptr;
}

void CountThunk(void* Object, void* /*Sender*/, TTextSessionScope Scope, std::int32_t Index, std::int32_t Delta)
{
  auto* self = static_cast<TTextViewSession*>(Object);
  // Calling an empty std::function throws, so a notice without a handler is dropped.
  if (self->OnCountChanged) self->OnCountChanged(Scope, Index, Delta);
}

void RangeThunk(void* Object, void* /*Sender*/, TTextSessionScope Scope, std::int32_t First, std::int32_t Last)
{
  auto* self = static_cast<TTextViewSession*>(Object);
  if (self->OnRangeChanged) self->OnRangeChanged(Scope, First, Last);
}

void StoreTopPosThunk(void* Object, void* /*Sender*/)
{
  auto* self = static_cast<TTextViewSession*>(Object);
  if (self->OnStoreTopPos) self->OnStoreTopPos();
}

void PatchChangedThunk(void* Object, void* /*Sender*/)
{
  auto* self = static_cast<TTextViewSession*>(Object);
  if (self->OnPatchChanged) self->OnPatchChanged();
}

}  // namespace

TTextViewSession::TTextViewSession(TFileSession* Session)
    : FFile(Session), FText(dynamic_cast<TTextSession*>(Session))
{
  if (!FText) return;
  // Each slot holds one handler: a later handle on the same session replaces this one, which then
  // gets no notices.
  FText->OnCountChanged = TTextSessionCountChangedEvent{&CountThunk, this};
  FText->OnRangeChanged = TTextSessionRangeChangedEvent{&RangeThunk, this};
  FText->OnStoreTopPos = TNotifyEvent{&StoreTopPosThunk, this};
  if (auto* patch = dynamic_cast<TTextPatchSession*>(FText)) patch->OnPatchChanged = TNotifyEvent{&PatchChangedThunk, this};
}

TTextViewSession::~TTextViewSession()
{
  if (!FText) return;
  // The session must still exist here. With handles A, then B on one session, A's end finds B in
  // the slot and leaves it connected.
  if (FText->OnCountChanged.Object == this) FText->OnCountChanged = {};
  if (FText->OnRangeChanged.Object == this) FText->OnRangeChanged = {};
  if (FText->OnStoreTopPos.Object == this) FText->OnStoreTopPos = {};
  if (auto* patch = dynamic_cast<TTextPatchSession*>(FText); patch && patch->OnPatchChanged.Object == this)
    patch->OnPatchChanged = {};
}

TVtLineW TTextViewSession::GetLineW(TFileSide Side, std::int32_t Row) const
{
  TVtLineW line;
  // FText is used unchecked, so the handle must be Valid.
  const TVtLine* raw = FText->GetLines(Side, Row);
  line.Init(FText->GetStrW(Side, Row), raw ? raw->Ending : leNone);
  return line;
}

bool TTextViewSession::HasLine(TFileSide Side, std::int32_t Row) const
{
  return FText->GetConIndex(Side, Row) >= 0;
}

TVtCodePage TTextViewSession::GetCodePage(TFileSide Side) const
{
  TTextContent* con = FText ? FText->GetCon(Side) : nullptr;
  if (!con) return CP_UTF8;
  TVtCodePage page = con->GetList2().GetCodePage();
  VtRemoveBOM(page);
  return page;
}

TFileSide TTextViewSession::GetOutMapSide(std::int32_t Row) const
{
  TTextOutput* out = OutputOf(FText);
  // With 5 output rows, row 5 is already outside and answers fsOutput.
  if (!out || Row < 0 || Row >= out->GetCount()) return fsOutput;
  return out->GetMapSide(Row);
}

TVtLineEndingStyle TTextViewSession::GetEndingStyle(TFileSide Side) const
{
  TTextContent* con = FText ? FText->GetCon(Side) : nullptr;
  TVtLineList* list = con ? con->GetList() : nullptr;
  return list ? list->GetEndingStyle() : lesNone;
}

bool TTextViewSession::GetTabFormat(TFileSide Side, bool& TabAsSpaces, std::int32_t& TabSize) const
{
  // Asks FFile, which is set even when the handle is not Valid.
  const auto* format = dynamic_cast<const TTextFormat*>(FFile->GetFormats(Side));
  if (!format) return false;
  TabAsSpaces = format->TabAsSpaces();
  TabSize = format->TabSize();
  return true;
}

bool TTextViewSession::IsTabFormatProp(std::int32_t Prop)
{
  return Prop == TTextFormat::ipTabAsSpaces || Prop == TTextFormat::ipTabSize;
}

bool TTextViewSession::Take(std::int32_t OutRow, TFileSide Side)
{
  TTextOutput* out = OutputOf(FText);
  // False also covers a take that the output itself answers with false.
  return out && out->Take(OutRow, Side);
}
bool TTextViewSession::TakeBoth(std::int32_t FirstRow, std::int32_t LastRow, TFileSide Side1, TFileSide Side2)
{
  TTextOutput* out = OutputOf(FText);
  return out && out->TakeBoth(FirstRow, LastRow, Side1, Side2);
}

TSessionClass TextSessionClassOf(TSessionVerb Verb)
{
  switch (Verb) {
  case verbCompare: return &TTextCompareSession::ClassRec;
  case verbEdit: return &TTextEditSession::ClassRec;
  case verbMerge: return &TTextMergeSession::ClassRec;
  case verbPatch: return &TTextPatchSession::ClassRec;
  default: return nullptr;
  }
}
