#include "TextRegex.h"

#include "DvJobs.h"
#include "VtSysUtils.h"

void TRETree::Clear()
{
  Anchored = false;
  NodeCount = 0;
  Nodes.clear();
  Root = -1;
  PositionCount = 0;
}

int TRETree::AddNode(TRETreeNodeKind Kind, std::int32_t A, std::int32_t B)
{
  throw ENotSupportedException("not yet");
}

int TRETree::AddCharSet(TVtCharSet Set)
{
  throw ENotSupportedException("not yet");
}

std::string ParseRE(const TREDef& Def, TRETree* Tree)
{
  throw ENotSupportedException("not yet");
}

std::string CheckRESpec(std::string_view Spec, bool IgnoreCase)
{
  throw ENotSupportedException("not yet");
}

int TREStateTable::AddState()
{
  FStates.emplace_back();
  return StateCount() - 1;
}

void TREStateTable::SetNextState(int State, char16_t Ch, int Target)
{
  throw ENotSupportedException("not yet");
}

unsigned TREStateTable::FindWide(const TREState& S, char16_t Ch)
{
  return 0;
}

void TREStateTable::Clear()
{
  FEndMarkers.clear();
  FLookaheads.clear();
  FStates.clear();
}

void GenerateREStateTable(const TJob* Job, const TREDefDynArray& Defs, TREStateTable& Table)
{
  throw ENotSupportedException("not yet");
}

std::uint32_t REDefListCrc(const TREDefDynArray& Defs)
{
  throw ENotSupportedException("not yet");
}

struct TREStateTableList::TItem {
  std::uint32_t Key = 0;
  TREDefDynArray Defs;
  std::unique_ptr<TREStateTable> Table;
};

TREStateTableList::TREStateTableList(TKeyFunc KeyFunc) : FKeyFunc(std::move(KeyFunc)) {}
TREStateTableList::~TREStateTableList() = default;

const TREStateTable* TREStateTableList::GetItem(const TJob* Job, const TREDefDynArray& Defs)
{
  throw ENotSupportedException("not yet");
}

int TREStateTableList::Count() const
{
  std::lock_guard lock(FLock);
  return static_cast<int>(FItems.size());
}

int TREStateTableList::CompileCount() const
{
  std::lock_guard lock(FLock);
  return FCompileCount;
}

TREStateTableList& REStateTableList()
{
  static TREStateTableList list;
  return list;
}

void TTextParser::SetInputStrW(std::u16string_view Text)
{
  FInput.assign(Text);
  ++FInputGeneration;
  FIndex = 1;
  FLength = 0;
  FItem = -1;
}

void TTextParser::SetInputStrWIndex(int Index)
{
  FIndex = Index <= 0 ? 1 : Index;
  FLength = 0;
  FItem = -1;
}

bool TTextParser::Match()
{
  FIndex = GetNextInputStrWIndex();
  FLength = 0;
  FItem = -1;
  if (GetCanMatch())
    MatchEx();
  return FLength > 0;
}

struct TREParser::TMemo {};

TREParser::~TREParser() = default;

void TREParser::Init(const TJob* Job, const TREDefDynArray& Defs)
{
  Init(REStateTableList().GetItem(Job, Defs), static_cast<int>(Defs.size()));
}

void TREParser::Init(const TREStateTable* Table, int DefCount)
{
  FTable = Table;
  FMatchLen.assign(static_cast<std::size_t>(DefCount), 0);
}

void TREParser::MatchEx()
{
  throw ENotSupportedException("not yet");
}

void TREReferenceParser::MatchEx()
{
  throw ENotSupportedException("not yet");
}
