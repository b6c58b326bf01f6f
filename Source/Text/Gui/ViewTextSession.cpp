#include "ViewTextSession.h"

#include "TextContent.h"
#include "TextFormat.h"
#include "TextOutput.h"
#include "TextSession.h"

namespace {

TTextOutput* OutputOf(TTextSession* Session)
{
  return Session ? dynamic_cast<TTextOutput*>(Session->GetOutput()) : nullptr;
}

void CountThunk(void* Object, void* /*Sender*/, TTextSessionScope Scope, std::int32_t Index, std::int32_t Delta)
{
  auto* self = static_cast<TTextViewSession*>(Object);
  if (self->OnCountChanged) self->OnCountChanged(static_cast<TTextViewScope>(Scope), Index, Delta);
}

void RangeThunk(void* Object, void* /*Sender*/, TTextSessionScope Scope, std::int32_t First, std::int32_t Last)
{
  auto* self = static_cast<TTextViewSession*>(Object);
  if (self->OnRangeChanged) self->OnRangeChanged(static_cast<TTextViewScope>(Scope), First, Last);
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

static_assert(static_cast<int>(vsMap) == tsMap && static_cast<int>(vsIn) == tsIn &&
              static_cast<int>(vsOut) == tsOut);

TTextViewSession::TTextViewSession(TFileSession* Session)
    : FFile(Session), FText(dynamic_cast<TTextSession*>(Session))
{
  if (!FText) return;
  FText->OnCountChanged = TTextSessionCountChangedEvent{&CountThunk, this};
  FText->OnRangeChanged = TTextSessionRangeChangedEvent{&RangeThunk, this};
  FText->OnStoreTopPos = TNotifyEvent{&StoreTopPosThunk, this};
  if (auto* patch = dynamic_cast<TTextPatchSession*>(FText)) patch->OnPatchChanged = TNotifyEvent{&PatchChangedThunk, this};
}

TTextViewSession::~TTextViewSession()
{
  if (!FText) return;
  if (FText->OnCountChanged.Object == this) FText->OnCountChanged = {};
  if (FText->OnRangeChanged.Object == this) FText->OnRangeChanged = {};
  if (FText->OnStoreTopPos.Object == this) FText->OnStoreTopPos = {};
  if (auto* patch = dynamic_cast<TTextPatchSession*>(FText); patch && patch->OnPatchChanged.Object == this)
    patch->OnPatchChanged = {};
}

TTextMap& TTextViewSession::Map() const { return FText->GetMap(); }
bool TTextViewSession::HasOutput() const { return OutputOf(FText) != nullptr; }
bool TTextViewSession::IsBinaryPair() const { return FText && FText->IsBinaryPair(); }

std::int32_t TTextViewSession::GetCount(TFileSide Side) const { return FText ? FText->GetCount(Side) : 0; }
std::int32_t TTextViewSession::GetInCount() const { return FText ? FText->GetInCount() : 0; }
std::int32_t TTextViewSession::GetMapCount() const { return FText ? FText->GetMapCount() : 0; }
std::int32_t TTextViewSession::ToMapIndex(TFileSide Side, std::int32_t Row) const
{
  return FText->ToMapIndex(Side, Row);
}
std::int32_t TTextViewSession::MapToIndex(TFileSide Side, std::int32_t MapRow) const
{
  return FText->MapToIndex(Side, MapRow);
}
std::int32_t TTextViewSession::InToOutIndex(std::int32_t Row) const { return FText->InToOutIndex(Row); }
std::int32_t TTextViewSession::OutToInIndex(std::int32_t Row) const { return FText->OutToInIndex(Row); }
bool TTextViewSession::NumFind(TFileSide Side, std::int32_t Num, std::int32_t& Row) const
{
  return FText->NumFind(Side, Num, Row);
}
std::int32_t TTextViewSession::GetMaxNum() const { return FText ? FText->GetMaxNum() : 0; }
bool TTextViewSession::NumExists(TFileSide Side, std::int32_t Num) const
{
  return FText && FText->NumExists(Side, Num);
}
bool TTextViewSession::InFind(std::int32_t MapRow, std::int32_t& Row) const
{
  return FText && FText->InFind(MapRow, Row);
}

TVtLineW TTextViewSession::GetLineW(TFileSide Side, std::int32_t Row) const
{
  TVtLineW line;
  const TVtLine* raw = FText->GetLines(Side, Row);
  line.Init(FText->GetStrW(Side, Row), raw ? raw->Ending : leNone);
  return line;
}

bool TTextViewSession::HasLine(TFileSide Side, std::int32_t Row) const
{
  return FText->GetConIndex(Side, Row) >= 0;
}
std::int32_t TTextViewSession::GetConIndex(TFileSide Side, std::int32_t Row) const
{
  return FText->GetConIndex(Side, Row);
}
std::u16string TTextViewSession::GetStrW(TFileSide Side, std::int32_t Row) const
{
  return FText->GetStrW(Side, Row);
}
std::int32_t TTextViewSession::GetNum(TFileSide Side, std::int32_t Row) const { return FText->GetNum(Side, Row); }
bool TTextViewSession::GetEdited(TFileSide Side, std::int32_t Row) const { return FText->GetEdited(Side, Row); }
bool TTextViewSession::GetSaved(TFileSide Side, std::int32_t Row) const { return FText->GetSaved(Side, Row); }
bool TTextViewSession::GetDezedaEOF(TFileSide Side, std::int32_t Row) const
{
  return FText->GetDezedaEOF(Side, Row);
}
TTextSectionKind TTextViewSession::GetSectionKind(TFileSide Side, std::int32_t Row) const
{
  return FText->GetSectionKind(Side, Row);
}
TVtRangePart TTextViewSession::GetSectionPart(TFileSide Side, std::int32_t Row) const
{
  return FText->GetSectionPart(Side, Row);
}
std::int32_t TTextViewSession::SectionStart(TFileSide Side, std::int32_t Row) const
{
  return FText->SectionStart(Side, Row);
}
std::int32_t TTextViewSession::SectionStop(TFileSide Side, std::int32_t Row) const
{
  return FText->SectionStop(Side, Row);
}
std::int32_t TTextViewSession::GetSegCount(TFileSide Side, std::int32_t Row) const
{
  return FText->GetSegCount(Side, Row);
}
std::int32_t TTextViewSession::GetSegElements(TFileSide Side, std::int32_t Row, std::int32_t Seg) const
{
  return FText->GetSegElements(Side, Row, Seg);
}
std::vector<std::int32_t> TTextViewSession::GetSegAlignCountArray(TFileSide Side, std::int32_t Row) const
{
  return FText->GetSegAlignCountArray(Side, Row);
}
std::vector<std::int32_t> TTextViewSession::GetSegStrWIndexArray(TFileSide Side, std::int32_t Row) const
{
  return FText->GetSegStrWIndexArray(Side, Row);
}
bool TTextViewSession::SegFind(TFileSide Side, const TVtInteger2Pos& Pos, std::int32_t& Seg) const
{
  return FText->SegFind(Side, Pos, Seg);
}
TVtTriBoolean TTextViewSession::GetFilteredGapExpanded(std::int32_t Row) const
{
  return FText->GetFilteredGapExpanded(Row);
}
std::int32_t TTextViewSession::GetFilteredGapSize(TFileSide Side, std::int32_t Row) const
{
  return FText->GetFilteredGapSize(Side, Row);
}
void TTextViewSession::ToggleFilteredGapExpanded(std::int32_t Row) { FText->ToggleFilteredGapExpanded(Row); }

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

bool TTextViewSession::NextDiffSection(bool Forward, TFileSide Side, std::int32_t& Row, bool ConflictsOnly)
{
  return FText->NextDiffSection(Forward, Side, Row, ConflictsOnly);
}
bool TTextViewSession::NextDiffSectionExists(bool Forward, TFileSide Side, std::int32_t Row, bool ConflictsOnly)
{
  return FText->NextDiffSectionExists(Forward, Side, Row, ConflictsOnly);
}
bool TTextViewSession::NextDiffW(bool Forward, TFileSide Side, TVtInteger2Pos& Pos, bool ReplacedOnly) const
{
  return FText->NextDiffW(Forward, Side, Pos, ReplacedOnly);
}
bool TTextViewSession::NextEdit(bool Forward, TFileSide Side, std::int32_t& Row) const
{
  return FText->NextEdit(Forward, Side, Row);
}
bool TTextViewSession::NextExists(bool Forward, TFileSide Side, std::int32_t& Row) const
{
  return FText->NextExists(Forward, Side, Row);
}
bool TTextViewSession::NextTaken(bool Forward, TFileSide Side, std::int32_t& Row) const
{
  return FText->NextTaken(Forward, Side, Row);
}

std::u16string TTextViewSession::FetchW(TFileSide Side, const TVtInteger2Range& Range) const
{
  return FText->FetchW(Side, Range);
}
bool TTextViewSession::InsertW(TFileSide Side, TVtInteger2Pos& Pos, const std::u16string& Text)
{
  return FText->InsertW(Side, Pos, Text);
}
bool TTextViewSession::DeleteW(TFileSide Side, const TVtInteger2Range& Range) { return FText->DeleteW(Side, Range); }
bool TTextViewSession::CopyToSide(TFileSide FromSide, TFileSide ToSide, std::int32_t Row)
{
  return FText->CopyToSide(FromSide, ToSide, Row);
}
bool TTextViewSession::ModifyIsConflict(TFileSide Side, const std::vector<TVtIntegerRange>& Ranges, bool Value)
{
  return FText->ModifyIsConflict(Side, Ranges, Value);
}
bool TTextViewSession::ModifyIsIgnored(TFileSide Side, const std::vector<TVtIntegerRange>& Ranges, bool Value)
{
  return FText->ModifyIsIgnored(Side, Ranges, Value);
}
bool TTextViewSession::Take(std::int32_t OutRow, TFileSide Side)
{
  TTextOutput* out = OutputOf(FText);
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
