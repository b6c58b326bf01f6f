// Reads mutated patches: every input is read or refused with a message, and
// what is read holds together: each side's lines rise, every hunk's lines
// lie in its side's array, the items hold no more lines than the input, and
// each side's layout has at most two list lines per shown line plus one.

#include "TextPatch.h"

#include "VtClasses.h"
#include "VtStreams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  TVtFixedMemoryStream stream(Data, static_cast<std::int64_t>(Size));
  TTextPatchItemDynArray items;
  TFilePatchKind kind = patchNormal;
  try {
    TextPatchRead(stream, CP_DETECT, items, kind);
  } catch (const EVtException& e) {
    if (e.Message().empty()) std::abort();
  }
  std::size_t lines = 0;
  for (const TTextPatchItem& item : items) {
    for (std::size_t s = 0; s < 2; ++s) {
      const auto& side = item.Lines[s];
      lines += side.size();
      for (std::size_t k = 1; k < side.size(); ++k)
        if (side[k].LineIndex <= side[k - 1].LineIndex) std::abort();
      for (const TTextPatchMapSection& section : item.Sections)
        if (section.First[s] < 0 || section.Count[s] < 0 ||
            static_cast<std::size_t>(section.First[s]) + static_cast<std::size_t>(section.Count[s]) > side.size())
          std::abort();
      TTextPatchLayout layout;
      TextPatchLayout(item, static_cast<int>(s), layout);
      if (layout.FileLines.size() > 2 * side.size() + 1 || layout.ListIndex.size() != side.size()) std::abort();
    }
    TTextPatchLayout left, right;
    TextPatchLayout(item, 0, left);
    TextPatchLayout(item, 1, right);
    for (const TTextPatchListSection& section : TextPatchListSections(item, left, right))
      for (std::size_t s = 0; s < 2; ++s) {
        const TTextPatchLayout& layout = s == 0 ? left : right;
        if (section.Stop[s] >= section.Start[s] && (section.Start[s] < 0 || section.Stop[s] >= layout.Count()))
          std::abort();
      }
  }
  // Every shown line is a line of the input (a context line counts twice).
  if (lines > 2 * (Size + 1)) std::abort();
  return 0;
}
