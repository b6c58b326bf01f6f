#include "TextContent.h"

#include "DvJobs.h"
#include "TextConvert.h"
#include "TextFormat.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtFormat.h"
#include "VtRegExpr.h"
#include "VtUtf8.h"

#include <algorithm>
#include <functional>
#include <utility>

// ---------------------------------------------------------------------------
// Tokens

bool TextTokenDynArrayFind(const TTextTokenDynArray& Tokens, std::int32_t Index, std::int32_t& Position)
{
  const auto after = std::upper_bound(Tokens.begin(), Tokens.end(), Index,
                                      [](std::int32_t I, const TTextToken& Token) { return I < Token.Start; });
  Position = static_cast<std::int32_t>(after - Tokens.begin()) - 1;
  return Position >= 0;
}

// ---------------------------------------------------------------------------
// TTextColParser

namespace {
// The column after a character at Column: a tab moves to the next tab stop.
std::int64_t TextColNext(std::int64_t Column, char16_t Ch, std::int64_t TabSize)
{
  return Ch == u'\t' ? Column + TabSize - (Column - 1) % TabSize : Column + 1;
}
}  // namespace

void TTextColParser::Add(std::int32_t AItem, std::int32_t Start, std::int32_t Stop)
{
  if (Start < 1 || Stop < Start) return;
  // The first range that starts after Start.
  const auto next = std::upper_bound(FRanges.begin(), FRanges.end(), Start,
                                     [](std::int32_t S, const TRange& Range) { return S < Range.Start; });
  if (next != FRanges.begin() && std::prev(next)->Stop >= Start) return;  // starts inside a range
  if (next != FRanges.end() && next->Start <= Stop) return;               // overlaps the next one
  FRanges.insert(next, TRange{Start, Stop, AItem});
}

bool TTextColParser::Find(std::int32_t Column, std::int32_t& Position) const
{
  const auto it = std::lower_bound(FRanges.begin(), FRanges.end(), Column,
                                   [](const TRange& Range, std::int32_t C) { return Range.Start < C; });
  Position = static_cast<std::int32_t>(it - FRanges.begin());
  return it != FRanges.end() && it->Start == Column;
}

bool TTextColParser::GetCanMatch() const
{
  return !FRanges.empty() && TTextParser::GetCanMatch();
}

void TTextColParser::MatchEx()
{
  const std::int64_t tab = FTabSize;
  const std::int32_t n = static_cast<std::int32_t>(FInput.size());
  std::int64_t column = 1;
  for (std::int32_t i = 1; i < FIndex; ++i) column = TextColNext(column, FInput[static_cast<std::size_t>(i - 1)], tab);
  std::size_t r = 0;
  for (std::int32_t i = FIndex; i <= n; ++i) {
    // Ranges whose start lies behind (a tab jumped over it) are passed.
    while (r < FRanges.size() && FRanges[r].Start < column) ++r;
    if (r == FRanges.size()) break;
    const TRange& range = FRanges[r];
    if (column == range.Start) {
      std::int32_t j = i;
      std::int64_t c = column;
      while (j <= n && c <= range.Stop) c = TextColNext(c, FInput[static_cast<std::size_t>(j++ - 1)], tab);
      FItem = range.Item;
      FIndex = i;
      FLength = j - i;
      return;
    }
    column = TextColNext(column, FInput[static_cast<std::size_t>(i - 1)], tab);
  }
  FItem = -1;
  FLength = 0;
}

// ---------------------------------------------------------------------------
// TTextTokenizer

namespace {
// Expression of a grammar item, or the empty text when it cannot be compiled
// alone. A syntax error is dropped silently; an expression that passes a
// size limit on its own is logged.
std::string TextTokCheckedSpec(TJob* Job, std::string Spec, bool IgnoreCase, const std::string& FormatName,
                               std::int32_t AItem)
{
  if (Spec.empty()) return Spec;
  const std::string error = CheckRESpec(Spec, IgnoreCase);
  if (error.empty()) return Spec;
  // A syntax error starts with the invalid-expression text; the rest are caps.
  const std::string invalid = VtLoadResString(SRERegExprInvalid);
  if (error.compare(0, invalid.size(), invalid) != 0 && Job && Job->Context())
    Job->Context()->Log(Format(VtLoadResString(STextExpressionDropped), {FormatName, AItem, error}), lmtWarning);
  return {};
}
}  // namespace

TTextTokenizer::TTextTokenizer(TJob* Job, const TTextGrammar& Grammar, std::int32_t TabSize,
                               const std::string& FormatName)
{
  const std::int32_t count = Grammar.Count();
  TREDefDynArray defs(static_cast<std::size_t>(count));
  FItemStates.assign(static_cast<std::size_t>(count), -1);
  std::int32_t firstLinesItem = -1;
  bool anySpec = false;
  for (std::int32_t i = 0; i < count; ++i) {
    const TTextGrammarItem* item = Grammar.GetItems(i);
    if (item->Element() < 0) continue;
    TREDef& def = defs[static_cast<std::size_t>(i)];
    def.IgnoreCase = item->GetReIgnoreCase();
    def.Spec = TextTokCheckedSpec(Job, item->GetReSpec(), def.IgnoreCase, FormatName, i);
    anySpec = anySpec || !def.Spec.empty();
    if (item->GetColStart() > 0 && item->GetColStop() >= item->GetColStart()) {
      if (!FColParser) {
        FColParser = std::make_unique<TTextColParser>();
        FColParser->SetTabSize(TabSize);
      }
      FColParser->Add(i, item->GetColStart(), item->GetColStop());
    }
    if (firstLinesItem < 0 && item->GetItem0() && item->GetItemCount() >= 0) {
      TTextStateItem state;
      state.LineCount = item->GetItemCount();
      state.Item = i;
      FStates.push_back(std::move(state));
      FItemStates[static_cast<std::size_t>(i)] = 0;
      firstLinesItem = i;
      FHasFirstLinesState = true;
    }
  }
  if (anySpec) {
    FREParser = std::make_unique<TREParser>();
    try {
      FREParser->Init(Job, defs);
    } catch (const ERECapacityError& E) {
      throw EVtException(Format(VtLoadResString(STextGrammarTooLarge), {FormatName, E.Message()}));
    }
    for (std::int32_t i = 0; i < count; ++i) {
      const TTextGrammarItem* item = Grammar.GetItems(i);
      const TREDef& def = defs[static_cast<std::size_t>(i)];
      if (item->Element() < 0 || def.Spec.empty()) continue;
      const std::string stop = TextTokCheckedSpec(Job, item->GetReStopSpec(), def.IgnoreCase, FormatName, i);
      TTextStateItem state;
      state.Item = i;
      if (!stop.empty()) {
        state.StopEOL = item->GetReStopEol();
        state.StopParser = std::make_unique<TREParser>();
        state.StopParser->Init(Job, TREDefDynArray{TREDef{def.IgnoreCase, stop}});
      } else if (item->GetReStopEol()) {
        state.StopEOL = true;
      } else if (item->GetItemCount() >= 0 && i != firstLinesItem) {
        state.LineCount = item->GetItemCount();
      } else {
        continue;
      }
      FItemStates[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(FStates.size());
      FStates.push_back(std::move(state));
    }
  }
  for (const TTextStateItem& state : FStates) FMaxLineCount = std::max(FMaxLineCount, state.LineCount);
}

TTextTokenizer::~TTextTokenizer() = default;

void TTextTokenizer::SetStateIndex(std::int32_t AState)
{
  FState = AState;
  FIndex = 1;
  FLength = 0;
  FItem = -1;
}

std::int32_t TTextTokenizer::FindState(std::int32_t AItem) const
{
  return AItem >= 0 && AItem < static_cast<std::int32_t>(FItemStates.size())
             ? FItemStates[static_cast<std::size_t>(AItem)]
             : -1;
}

bool TTextTokenizer::MatchState(bool Answer, bool Continuing)
{
  const TTextStateItem& state = FStates[static_cast<std::size_t>(FState)];
  const std::int32_t n = static_cast<std::int32_t>(FInput.size());
  const bool lastLine =
      state.LineCount > 0 && LineInState >= 0 && LineInState % state.LineCount == state.LineCount - 1;
  if (FIndex > n) {
    if (state.StopEOL || lastLine) FState = -1;
    FLength = 0;
    return false;
  }
  FItem = state.Item;
  std::int32_t end = n + 1;
  if (state.LineCount > 0) {
    if (lastLine) FState = -1;
  } else if (state.LineCount < 0 && state.StopParser) {
    // The closing expression reads the rest of the line as its input, so an
    // anchored one starts right after the opening match.
    const std::int32_t from = Continuing ? FIndex : FIndex + FLength;
    TREParser& stop = *state.StopParser;
    stop.SetInputStrW(std::u16string_view(FInput).substr(static_cast<std::size_t>(from - 1)));
    if (stop.Match()) {
      end = from - 1 + stop.Index() + stop.Length();
      FState = -1;
    }
  }
  FLength = end - FIndex;
  return Answer;
}

bool TTextTokenizer::Match()
{
  FIndex += FLength;
  FLength = 0;
  if (FState >= 0) {
    if (FStates[static_cast<std::size_t>(FState)].LineCount == 0) {
      FState = -1;
      return false;
    }
    return MatchState(true, true);
  }
  if (FirstLine && FHasFirstLinesState && FIndex == 1) {
    FItem = FStates[0].Item;
    FLength = static_cast<std::int32_t>(FInput.size());
    LineInState = -1;
    FState = 0;
    return true;
  }
  bool colFound = false, reFound = false;
  if (FColParser) {
    FColParser->SetInputStrWIndex(FIndex);
    colFound = FColParser->Match();
  }
  if (FREParser) {
    FREParser->SetInputStrWIndex(FIndex);
    reFound = FREParser->Match();
  }
  if (colFound && reFound) {
    const TTextColParser& c = *FColParser;
    const TREParser& r = *FREParser;
    // Earlier start, then longer, then the lower item (the column match on
    // the same item).
    if (c.Index() != r.Index()) colFound = c.Index() < r.Index();
    else if (c.Length() != r.Length()) colFound = c.Length() > r.Length();
    else colFound = c.Item() <= r.Item();
    reFound = !colFound;
  }
  if (colFound) {
    FItem = FColParser->Item();
    FIndex = FColParser->Index();
    FLength = FColParser->Length();
    return FLength > 0;
  }
  if (!reFound) {
    FItem = -1;
    FIndex = 1;
    FLength = 0;
    return false;
  }
  FItem = FREParser->Item();
  FIndex = FREParser->Index();
  FLength = FREParser->Length();
  const std::int32_t state = FindState(FItem);
  if (state < 0) {
    FState = -1;
    return FLength > 0;
  }
  FState = state;
  if (FStates[static_cast<std::size_t>(state)].LineCount >= 0) {
    FLength = static_cast<std::int32_t>(FInput.size()) - FIndex + 1;
    LineInState = -1;
    return true;
  }
  return MatchState(FLength > 0, false);
}

void TTextTokenizer::AddUndefined(const std::u16string& Text, std::int32_t From, std::int32_t To,
                                  TTextTokenDynArray& Tokens)
{
  const std::int32_t n = static_cast<std::int32_t>(Text.size());
  const auto blank = [&](std::int32_t I) {
    const char16_t ch = Text[static_cast<std::size_t>(I - 1)];
    return ch == u' ' || ch == u'\t';
  };
  std::int32_t i = From;
  while (i < To) {
    const bool ws = blank(i);
    std::int32_t j = i + 1;
    while (j < To && blank(j) == ws) ++j;
    std::int32_t item = -4;
    if (ws) item = i == 1 ? -3 : j > n ? -1 : -2;
    Tokens.push_back({item, i});
    i = j;
  }
}

std::int32_t TTextTokenizer::TokenizeLine(const std::u16string& Text, bool IsFirstLine, std::int32_t EnterState,
                                          std::int32_t ALineInState, TTextTokenDynArray& Tokens)
{
  Tokens.clear();
  SetInputStrW(Text);
  if (FColParser) FColParser->SetInputStrW(Text);
  if (FREParser) FREParser->SetInputStrW(Text);
  FirstLine = IsFirstLine;
  LineInState = ALineInState;
  SetStateIndex(EnterState);
  std::int32_t p = 1;
  while (Match()) {
    if (FLength <= 0) continue;
    if (FIndex > p) AddUndefined(FInput, p, FIndex, Tokens);
    Tokens.push_back({FItem, FIndex});
    p = FIndex + FLength;
  }
  const std::int32_t n = static_cast<std::int32_t>(FInput.size());
  if (p <= n) AddUndefined(FInput, p, n + 1, Tokens);
  return FState;
}

// ---------------------------------------------------------------------------
// TTextConLineList

TTextConLineList::TTextConLineList(TLineContent& AContent, bool Output) : TLineConLineList(AContent), FIsOutput(Output)
{
  if (Output) SetDataType<TTextOutStructure>();
  else SetDataType<TTextStructure>();
}

TTextConLineList::~TTextConLineList() = default;

TTextContent& TTextConLineList::GetCon() const
{
  return static_cast<TTextContent&>(Content());
}

TTextOutStructure& TTextConLineList::Data(const TVtLine* Line) const
{
  if (FIsOutput) return DataAs<TTextOutStructure>(Line);
  return DataAs<TTextStructure>(Line);
}

void TTextConLineList::DataDestroy(void* AData)
{
  if (FIsOutput) {
    static_cast<TTextOutStructure*>(AData)->Tokens = {};
  } else {
    auto* data = static_cast<TTextStructure*>(AData);
    data->Tokens = {};
    data->Diff = diffUnknown;
    data->Segs = {};
  }
}

void TTextConLineList::StrChanged(const TVtLine& Line)
{
  Data(&Line).TextW = {};
  if (!FIsOutput) {
    auto& data = DataAs<TTextStructure>(&Line);
    data.Diff = diffUnknown;
    data.Segs = {};
  }
}

const std::u16string& TTextConLineList::TextWOf(const TVtLine* Line)
{
  TTextOutStructure& data = Data(Line);
  if (data.TextW.empty() && !Line->Text.empty()) data.TextW = VtUtf8ToUtf16(Line->Text);
  return data.TextW;
}

std::u16string TTextConLineList::GetStrW(std::int32_t Line)
{
  std::scoped_lock lock(FFillLock);
  const TVtLine* item = GetItems(Line);
  if (item == &NilLine) return {};
  return TextWOf(item);
}

TTextTokenDynArray TTextConLineList::GetTokens(std::int32_t Line)
{
  std::scoped_lock lock(FFillLock);
  const TVtLine* item = GetItems(Line);
  if (item == &NilLine || !FTokenizer) return {};
  if (Data(item).Tokens.empty() && !item->Text.empty()) {
    Tokenize(Line);
    item = GetItems(Line);
  }
  return Data(item).Tokens;
}

TTextHandling TTextConLineList::GetHandling(std::int32_t Item) const
{
  const std::int64_t i = std::int64_t{Item} + 4;
  if (i < 0 || i >= static_cast<std::int64_t>(FHandlings.size())) return {};
  return FHandlings[static_cast<std::size_t>(i)];
}

void TTextConLineList::TokenizerInit(TJob* Job, std::int32_t ATabSize)
{
  std::scoped_lock lock(FFillLock);
  FTabSize = ATabSize < 1 ? 1 : ATabSize;
  TTextFormat* format = GetCon().GetFormat();
  if (!format) {
    FTokenizer.reset();
    return;
  }
  FTokenizer = std::make_unique<TTextTokenizer>(Job, format->Grammar(), FTabSize, FormatNameStr(format->Name()));
}

void TTextConLineList::TokenizerClear(bool FreeTokenizer)
{
  std::scoped_lock lock(FFillLock);
  FNeedsReset.Clear();
  if (FreeTokenizer) FTokenizer.reset();
  FStates.Clear();
  FTokenizedTo = 0;
  ClearData();
}

namespace {
// The lowest index j >= Floor such that every entry of States from j to
// Index equals D (Index + 1 when entry Index does not). Each step passes a
// whole run or a whole gap of default entries.
std::int64_t TextConStretchLow(const TVtIntegerList& States, std::int64_t Index, std::int32_t D, std::int64_t Floor)
{
  while (Index >= Floor) {
    int lo = 0, hi = States.Count();
    while (lo < hi) {  // the first run whose High is not below Index
      const int mid = lo + (hi - lo) / 2;
      if (States.Runs(mid).High < Index) lo = mid + 1;
      else hi = mid;
    }
    if (lo < States.Count() && States.Runs(lo).Low <= Index) {
      if (States.Runs(lo).Value != D) return Index + 1;
      Index = std::int64_t{States.Runs(lo).Low} - 1;
    } else {
      if (D != States.DefaultItem()) return Index + 1;
      Index = lo > 0 ? std::int64_t{States.Runs(lo - 1).High} : -1;
    }
  }
  return Floor;
}
}  // namespace

std::int32_t TTextConLineList::LineInStateOf(const TVtIntegerList& States, std::int32_t Line, std::int32_t D,
                                             std::int32_t MaxLineCount)
{
  // Stands for the walk: g goes down from Line while g is at least
  // max(Line - 1 - MaxLineCount, 2) and the entry of line g - 2 is D.
  if (Line < 2) return 0;
  const std::int64_t limit = std::max<std::int64_t>(std::int64_t{Line} - 1 - MaxLineCount, 2);
  if (Line < limit) return 0;
  const std::int64_t low = TextConStretchLow(States, std::int64_t{Line} - 2, D, limit - 2);
  const std::int64_t g = std::min<std::int64_t>(Line, std::max<std::int64_t>(limit, low + 2) - 1);
  return static_cast<std::int32_t>(Line - g);
}

std::int32_t TTextConLineList::EnterState(std::int32_t Line, const TVtLine* Item) const
{
  if (Line == 0) return 0;
  // Each patch section starts afresh.
  if (Item->Ending == leFake && GetCon().Session().Verb() == verbPatch) return 0;
  return FStates.Items(Line - 1);
}

void TextPlainTokens(std::string_view Text, TTextTokenDynArray& Tokens)
{
  Tokens.clear();
  const char* p = Text.data();
  const char* const end = p + Text.size();
  std::int32_t wide = 1;  // UTF-16 index of *p
  while (p < end) {
    const std::int32_t start = wide;
    const bool blank = *p == ' ' || *p == '\t';
    if (blank) {
      do {
        ++p;
        ++wide;
      } while (p < end && (*p == ' ' || *p == '\t'));
      Tokens.push_back({start == 1 ? -3 : p == end ? -1 : -2, start});
      continue;
    }
    do {
      const auto lead = static_cast<std::uint8_t>(*p);
      if (lead < 0x80) {
        ++p;
        ++wide;
      } else {
        // Four-byte sequences are surrogate pairs in UTF-16.
        const int n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        p += std::min<std::ptrdiff_t>(n, end - p);
        wide += n == 4 ? 2 : 1;
      }
    } while (p < end && *p != ' ' && *p != '\t');
    Tokens.push_back({-4, start});
  }
}

std::int32_t TTextConLineList::TokenizeEx(std::int32_t Line)
{
  const TVtLine* item = GetItems(Line);
  if (item == &NilLine) return 0;
  TTextOutStructure& data = Data(item);
  DataDestroy(&data);
  if (FTokenizer->IsPlain()) {
    TextPlainTokens(item->Text, data.Tokens);
    ++FTokenizeCount;
    return 0;
  }
  const std::int32_t d = EnterState(Line, item);
  const std::int32_t lineInState = d > 0 ? LineInStateOf(FStates, Line, d, FTokenizer->MaxLineCount()) : 0;
  TTextTokenDynArray tokens;
  const std::int32_t end = FTokenizer->TokenizeLine(TextWOf(item), Line == 0, d - 1, lineInState, tokens);
  // Trimmed to its count once.
  data.Tokens.assign(tokens.begin(), tokens.end());
  ++FTokenizeCount;
  return end + 1;
}

void TTextConLineList::Tokenize(std::int32_t Line)
{
  std::scoped_lock lock(FFillLock);
  if (!FTokenizer || Line < 0) return;
  if (Line < FTokenizedTo || !FTokenizer->HasStates()) {
    TokenizeEx(Line);
  } else {
    for (std::int32_t k = FTokenizedTo; k <= Line; ++k) FStates.SetItems(k, TokenizeEx(k));
  }
  FTokenizedTo = std::max(FTokenizedTo, Line + 1);
}

void TTextConLineList::GetNeedsReset(TVtBooleanList& Refreshed)
{
  std::scoped_lock lock(FFillLock);
  if (FTokenizer && FNeedsReset.RangeCount() > 0) {
    const std::int32_t count = GetCount();
    const std::int32_t stop = std::min(count, FTokenizedTo);  // lines past it get their state when asked
    int range = 0;
    std::int32_t line = FNeedsReset.Ranges(0).Low;
    while (line < stop) {
      const std::int32_t end = TokenizeEx(line);
      Refreshed.SetItems(line, true);
      if (end != FStates.Items(line)) {
        // The change goes on into the next line.
        FStates.SetItems(line, end);
        ++line;
        continue;
      }
      // The next marked line after this one.
      while (range < FNeedsReset.RangeCount() && FNeedsReset.Ranges(range).High <= line) ++range;
      if (range == FNeedsReset.RangeCount()) break;
      line = std::max(line + 1, FNeedsReset.Ranges(range).Low);
    }
  }
  FNeedsReset.Clear();
}

void TTextConLineList::Changed(TVtLineListChangeKind Kind, const TVtLineListChangeData* AData)
{
  if (Kind != ckNeedsSave) {
    std::scoped_lock lock(FFillLock);
    ++FEditCount;
  }
  TLineConLineList::Changed(Kind, AData);
  if (Kind == ckEndingStyle) {
    if (!FIsOutput) GetCon().Session().ConLoaded(GetCon().GetSide());
    return;
  }
  if (Kind != ckRange || !AData) return;
  std::scoped_lock lock(FFillLock);
  const std::int32_t index = AData->Line, count = AData->Delta;
  // Lines from the edit on move with it; removed lines that held known
  // states take them along.
  if (index < FTokenizedTo) FTokenizedTo = std::max(index, FTokenizedTo + count);
  if (!FTokenizer || !FTokenizer->HasStates()) return;
  FStates.Update(index, count);
  FNeedsReset.Update(index, count);
  if (count < 1) {
    FNeedsReset.SetItems(index, true);
  } else {
    if (index > 0) FStates.SetItems(index + count - 1, FStates.Items(index - 1));
    FNeedsReset.SetRange(index, index + count - 1, true);
    if (!AData->WholeLines) FNeedsReset.SetItems(index + count, true);
  }
}

void TTextConLineList::HandlingsInit()
{
  TTextContent& con = GetCon();
  TTextSession& session = con.TextSession();
  const TTextRules& rules = session.GetRules();
  const TTextFormat* format = con.GetFormat();
  const std::int32_t count = format ? format->Grammar().Count() : 0;
  std::vector<TTextHandling> table(static_cast<std::size_t>(count) + 4);
  const bool caseSig = rules.GetDefaultSigs(sigCase);
  const auto set = [&](std::int32_t Item, bool Sig, bool CaseSig) {
    table[static_cast<std::size_t>(Item + 4)] = TTextHandling{Sig && CaseSig, Sig};
  };
  set(-4, rules.GetDefaultSigs(sigNonWS), caseSig);
  set(-3, rules.GetDefaultSigs(sigLeadWS), caseSig);
  set(-2, rules.GetDefaultSigs(sigEmbeddedWS), caseSig);
  set(-1, rules.GetDefaultSigs(sigTrailWS), caseSig);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t element = format->Grammar().GetItems(i)->Element();
    if (element < 0) continue;  // never makes a token
    bool anyCase = false;
    for (TFileSide side : {fsLeft, fsRight, fsCenter})
      if (session.Supports(side))
        if (const TTextFormat* sideFormat = session.GetFormats(side))
          anyCase = anyCase || sideFormat->GetElementCaseSigs(element);
    set(i, rules.ElementSigs().GetItems(element), anyCase);
  }
  std::scoped_lock lock(FFillLock);
  FHandlings = std::move(table);
  FCompareCache.reset();
}

void TTextConLineList::HandlingsClear()
{
  std::scoped_lock lock(FFillLock);
  FHandlings.clear();
  FCompareCache.reset();
}

std::int32_t TTextConLineList::ConvertWideIndex(std::int32_t Line, std::int32_t Index)
{
  if (Index <= 0) return Index;
  return VtWideToStrIndex(GetStrW(Line), Index);
}

namespace {
TVtInteger2Range TextConByteRange(const TVtInteger2Range& Range,
                                  const std::function<std::int32_t(std::int32_t, std::int32_t)>& Convert)
{
  TVtInteger2Range result = Range;
  result.StartPos.Col = Convert(Range.StartPos.Line, Range.StartPos.Col);
  // The end character is included: its last byte ends the range.
  if (Range.EndPos.Col > 0) result.EndPos.Col = Convert(Range.EndPos.Line, Range.EndPos.Col + 1) - 1;
  return result;
}
}  // namespace

std::u16string TTextConLineList::FetchW(const TVtInteger2Range& Range)
{
  const auto convert = [this](std::int32_t Line, std::int32_t Index) { return ConvertWideIndex(Line, Index); };
  return VtUtf8ToUtf16(Fetch(TextConByteRange(Range, convert)));
}

TVtEditItemPtr TTextConLineList::DeleteWCreate(const TVtInteger2Range& Range)
{
  const auto convert = [this](std::int32_t Line, std::int32_t Index) { return ConvertWideIndex(Line, Index); };
  return DeleteCreate(TextConByteRange(Range, convert));
}

TVtEditItemPtr TTextConLineList::InsertWCreate(const TVtInteger2Pos& Pos, const TVtLineDynArray& Lines)
{
  TVtInteger2Pos pos = Pos;
  pos.Col = ConvertWideIndex(Pos.Line, Pos.Col);
  return InsertCreate(pos, Lines);
}

void TTextConLineList::InsertWInc(TVtInteger2Pos& Pos, const TVtLineDynArray& Lines)
{
  if (Lines.empty()) return;
  if (Lines.size() >= 2) {
    Pos.Line += static_cast<std::int32_t>(Lines.size()) - 1;
    Pos.Col = 1;
  }
  Pos.Col += static_cast<std::int32_t>(VtUtf8ToUtf16(Lines.back().Text).size());
}

TVtLineDynArray TTextConLineList::StrWToLines(std::u16string_view Text) const
{
  TVtLineDynArray lines = VtStrToLines(VtUtf16ToUtf8(Text));
  const TVtLineEnding ending = GetEndingDefault();
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) lines[i].Ending = ending;
  return lines;
}

// ---------------------------------------------------------------------------
// TTextContent

namespace {
std::unique_ptr<TLineConLineList> TextContentInputList(TLineContent& Content)
{
  return std::make_unique<TTextConLineList>(Content, false);
}
std::unique_ptr<TLineConLineList> TextContentOutputList(TLineContent& Content)
{
  return std::make_unique<TTextConLineList>(Content, true);
}
}  // namespace

TTextContent::TTextContent(TFileSession& ASession) : TTextContent(ASession, false) {}

TTextContent::TTextContent(TFileSession& ASession, bool Output)
    : TLineContent(ASession, Output ? TextContentOutputList : TextContentInputList)
{
  InitNeeds();
}

TTextFormat* TTextContent::GetFormat() const
{
  return dynamic_cast<TTextFormat*>(Format());
}

TTextSession& TTextContent::TextSession() const
{
  return static_cast<TTextSession&>(Session());
}

std::int32_t TTextContent::CharPerLine() const
{
  const TTextFormat* format = GetFormat();
  return format ? format->CharPerLine() : 0;
}

void TTextContent::ProcessNeedRun(TJob* Job, int Need)
{
  if (Need <= 2) {
    TLineContent::ProcessNeedRun(Job, Need);
  } else if (Need == NeedTokenizer) {
    const TTextFormat* format = GetFormat();
    GetList2().TokenizerInit(Job, format ? format->TabSize() : 8);
  } else if (Need == NeedHandlings) {
    GetList2().HandlingsInit();
  }
}

void TTextContent::NeedsChanged()
{
  TLineContent::NeedsChanged();
  if (NeedCount() == 0) return;
  if (GetNeeds(3)) GetList2().TokenizerClear(true);
  else if (GetNeeds(2)) GetList2().TokenizerClear(false);
  if (GetNeeds(4)) GetList2().HandlingsClear();
}

bool TTextContent::ConvertLoadEx(TStream& Source, TStream& Target)
{
  const TTextFormat* format = GetFormat();
  if (!format) return false;
  bool binaryForm = false;
  const bool answer = TextConvertLoad(format->GetConvertKind(), Source, Target, binaryForm,
                                      format->GetConvertLoadCmdLine());
  FBinaryForm = binaryForm;
  return answer;
}

bool TTextContent::ConvertNeedsSave() const
{
  const TTextFormat* format = GetFormat();
  return Converted() && format && TextConvertIsDFM(format->GetConvertKind());
}

void TTextContent::ConvertSaveEx(TStream& Source, TStream& Target)
{
  TLineContent::ConvertSaveEx(Source, Target);
  TextConvertSaveDFM(Source, Target, FBinaryForm);
}

bool TTextContent::GetCodePageNoEdit() const
{
  if (TLineContent::GetCodePageNoEdit()) return true;
  const TTextFormat* format = GetFormat();
  return Converted() && format && TextConvertFixesCodePage(format->GetConvertKind());
}

bool TTextContent::ConfirmSave(const TFileFormat& AFormat) const
{
  if (TLineContent::ConfirmSave(AFormat)) return true;
  const auto* next = dynamic_cast<const TTextFormat*>(&AFormat);
  const TTextFormat* current = GetFormat();
  if (!next || !current) return false;
  if (next->CharPerLine() != current->CharPerLine()) return true;
  if (!Session().Supports(fsOutput)) return false;
  if (next->ColBased() != current->ColBased() || next->LineBased() != current->LineBased() ||
      next->TabSize() != current->TabSize() ||
      !next->CustomElementCaseSigs().Equals(current->CustomElementCaseSigs()) ||
      !next->Grammar().Equals(current->Grammar()) || !next->Weights().Equals(current->Weights()))
    return true;
  for (std::int32_t e = 0; e < TTextFormat::BuiltInElementCount; ++e)
    if (next->GetElementCaseSigs(e) != current->GetElementCaseSigs(e)) return true;
  return false;
}
