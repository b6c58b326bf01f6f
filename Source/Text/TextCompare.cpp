// Character comparison and intra-line segments of text lines.
#include "TextContent.h"

#include "VtSysUtils.h"

#include <algorithm>

struct TTextConLineList::TCompareCache {};

void TTextConLineList::TCompareCacheFree::operator()(TCompareCache* Cache) const { delete Cache; }

namespace {
[[noreturn]] void TextCmpNotYet() { throw EVtException("Text line comparison is not built yet"); }
}  // namespace

TTextConFillGuard::TTextConFillGuard(TTextConLineList* A, TTextConLineList* B, TTextConLineList* C)
{
  std::array<TTextConLineList*, 3> lists{A, B, C};
  std::sort(lists.begin(), lists.end(), std::less<>());
  std::size_t n = 0;
  for (std::size_t i = 0; i < lists.size(); ++i)
    if (lists[i] && (i == 0 || lists[i] != lists[i - 1])) FLocks[n++] = &lists[i]->FillLock();
  for (std::size_t i = 0; i < n; ++i) FLocks[i]->lock();
}

TTextConFillGuard::~TTextConFillGuard()
{
  for (std::size_t i = FLocks.size(); i-- > 0;)
    if (FLocks[i]) FLocks[i]->unlock();
}

TTextConLineList::TCompareCache& TTextConLineList::CompareCache() { TextCmpNotYet(); }
TTextCharDynArray TTextConLineList::CharsOf(std::int32_t, bool) { TextCmpNotYet(); }
TTextCharDynArray TTextConLineList::CharsOfEx(std::int32_t, bool) { TextCmpNotYet(); }
TFileDiff TTextConLineList::CompareTo(std::int32_t, TTextConLineList&, std::int32_t) { TextCmpNotYet(); }
TFileDiff TTextConLineList::CompareEndingTo(std::int32_t, TTextConLineList&, std::int32_t) { TextCmpNotYet(); }
TFileDiff TTextConLineList::OrphanOf(std::int32_t) { TextCmpNotYet(); }
bool TTextConLineList::GetIsSig(std::int32_t) { TextCmpNotYet(); }
void TTextConLineList::CompareSegsTo(std::int32_t, TTextConLineList&, std::int32_t, TFileDiff) { TextCmpNotYet(); }
TTextReplacedDynArray TTextConLineList::ReplacedOfW(const std::u16string&, const std::u16string&) { TextCmpNotYet(); }
bool TTextConLineList::GetNeedsSegs(std::int32_t) { TextCmpNotYet(); }
void TTextConLineList::SegsReset(std::int32_t) { TextCmpNotYet(); }
TTextSegsStored TTextConLineList::SegsStore(std::int32_t) { TextCmpNotYet(); }
void TTextConLineList::SegsRestore(std::int32_t, const TTextSegsStored&) { TextCmpNotYet(); }
void TTextConLineList::SegsMerge(std::int32_t, TTextSegsStored&&) { TextCmpNotYet(); }
void TTextConLineList::SegsOrphan(std::int32_t) { TextCmpNotYet(); }
std::int32_t TTextConLineList::GetSegCount(std::int32_t) { TextCmpNotYet(); }
TFileDiff TTextConLineList::GetSegDiff(std::int32_t, std::int32_t) { TextCmpNotYet(); }
std::int32_t TTextConLineList::GetSegStrWIndex(std::int32_t, std::int32_t) { TextCmpNotYet(); }
std::vector<std::int32_t> TTextConLineList::GetSegStrWIndexArray(std::int32_t) { TextCmpNotYet(); }
std::u16string TTextConLineList::GetSegStrW(std::int32_t, std::int32_t) { TextCmpNotYet(); }
std::int32_t TTextConLineList::GetSegTokens(std::int32_t, std::int32_t) { TextCmpNotYet(); }
std::int32_t TTextConLineList::GetSegElements(std::int32_t, std::int32_t) { TextCmpNotYet(); }
std::vector<std::int32_t> TTextConLineList::GetSegAlignCountArray(std::int32_t) { TextCmpNotYet(); }
std::int32_t TTextConLineList::DiffSegNextW(std::int32_t, std::int32_t, TFileDiffs) { TextCmpNotYet(); }
std::int32_t TTextConLineList::DiffSegPrevW(std::int32_t, std::int32_t, TFileDiffs) { TextCmpNotYet(); }
std::string TTextConLineList::GetSigStr(std::int32_t, bool) { TextCmpNotYet(); }
