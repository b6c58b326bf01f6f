// Compiles a list of expressions and runs it over lines: the linear matcher
// must give the restarting reference's tokens, every expression must parse or
// fail with a message, and every list must compile or stop at a cap within a
// time limit.
//
// Input: lines separated by line feeds. The first byte's low two bits give
// the number of definitions (1 to 4) and its next four bits which of them
// ignore case; the next lines (at most 256 bytes each) are the definitions,
// the rest the input lines (at most 300 bytes each, so the reference, which is
// quadratic, stays fast).

#include "TextRegex.h"

#include "VtUtf8.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct FuzzToken {
  int Item, Index, Length;
  bool operator==(const FuzzToken&) const = default;
};

std::vector<FuzzToken> FuzzTokens(TREParser& Parser, std::u16string_view Line)
{
  std::vector<FuzzToken> tokens;
  Parser.SetInputStrW(Line);
  while (Parser.Match())
    tokens.push_back({Parser.Item(), Parser.Index(), Parser.Length()});
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  if (Size < 1)
    return 0;
  const int count = 1 + (Data[0] & 3);
  const unsigned ignoreCase = Data[0] >> 2;
  std::vector<std::string_view> lines;
  std::string_view rest(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  for (;;) {
    const std::size_t at = rest.find('\n');
    lines.push_back(rest.substr(0, at));
    if (at == std::string_view::npos)
      break;
    rest.remove_prefix(at + 1);
  }
  TREDefDynArray defs;
  for (int d = 0; d < count && d < static_cast<int>(lines.size()); ++d) {
    if (lines[static_cast<std::size_t>(d)].size() > 256)
      return 0;
    defs.push_back({((ignoreCase >> d) & 1) != 0, std::string(lines[static_cast<std::size_t>(d)])});
    TRETree tree;
    const std::string error = ParseRE(defs.back(), &tree);
    if (error.empty() != (tree.Root >= 0) && !defs.back().Spec.empty()) {
      std::fprintf(stderr, "ParseRE answered no error without a tree\n");
      std::abort();
    }
  }
  TREStateTable table;
  const auto started = std::chrono::steady_clock::now();
  try {
    GenerateREStateTable(nullptr, defs, table);
  } catch (const ERECapacityError&) {
    return 0;
  }
  if (std::chrono::steady_clock::now() - started > std::chrono::seconds(30)) {
    std::fprintf(stderr, "compiling took more than 30 s\n");
    std::abort();
  }
  if (table.Empty())
    return 0;
  TREParser parser;
  parser.Init(&table, static_cast<int>(defs.size()));
  TREReferenceParser reference;
  reference.Init(&table, static_cast<int>(defs.size()));
  for (std::size_t l = static_cast<std::size_t>(count); l < lines.size(); ++l) {
    if (lines[l].size() > 300)
      continue;
    const std::u16string line = VtUtf8ToUtf16(lines[l]);
    if (FuzzTokens(parser, line) != FuzzTokens(reference, line)) {
      std::fprintf(stderr, "the matcher and the reference differ on line %zu\n", l);
      std::abort();
    }
  }
  return 0;
}
