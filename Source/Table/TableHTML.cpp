/*
 * Cuts HTML text into sheets, rows and cells in one forward pass, jumping from one "<" to the next
 * without building a tree. TableHTMLTagAt names the tag, and three flags in TableHTMLScan remember
 * what is open. An open cell implies an open row, and an open row an open table, which is what
 * makes the back() calls valid.
 */
#include "TableHTML.h"

#include <cstddef>
#include <string>

namespace {

enum class TTableHTMLTag { Other, Table, Row, Cell };

bool TableHTMLIsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f'; }

char TableHTMLLower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// The kind of the tag whose name starts at Pos: a name of the table tags
// followed by white space or ">".
TTableHTMLTag TableHTMLTagAt(std::string_view Text, std::size_t Pos)
{
  const auto is = [&](std::string_view Name) {
    // The test is >= because one character must follow the name: "<td" at the very end of the text
    // is Other.
    if (Pos + Name.size() >= Text.size()) return false;
    for (std::size_t i = 0; i < Name.size(); ++i)
      if (TableHTMLLower(Text[Pos + i]) != Name[i]) return false;
    // Without this check "<thead>" would pass for a th cell and "<track>" for a row.
    const char after = Text[Pos + Name.size()];
    return after == '>' || TableHTMLIsSpace(after);
  };
  if (is("table")) return TTableHTMLTag::Table;
  if (is("td") || is("th")) return TTableHTMLTag::Cell;
  if (is("tr")) return TTableHTMLTag::Row;
  return TTableHTMLTag::Other;
}

}  // namespace

TTableSheetDynArray TableHTMLScan(std::string_view Text)
{
  TTableSheetDynArray sheets;
  bool inTable = false;
  bool inRow = false;
  bool inCell = false;
  int tables = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t lt = Text.find('<', pos);
    // Runs before the tag is judged, so "a<b>c" in a cell gives "ac"; without a further "<" the
    // rest of the text is taken.
    if (inCell) sheets.back().Rows.back().back().append(Text.substr(pos, lt == std::string_view::npos ? lt : lt - pos));
    if (lt == std::string_view::npos) break;
    std::size_t name = lt + 1;
    const bool end = name < Text.size() && Text[name] == '/';
    if (end) ++name;
    switch (TableHTMLTagAt(Text, name)) {
      case TTableHTMLTag::Table:
        if (end) {
          inTable = inRow = inCell = false;
        } else {
          sheets.push_back({std::to_string(++tables), {}});
          inTable = true;
          inRow = inCell = false;
        }
        break;
      case TTableHTMLTag::Row:
        if (end) {
          inRow = inCell = false;
        } else if (inTable && !inRow) {
          sheets.back().Rows.emplace_back();
          inRow = true;
        }
        break;
      case TTableHTMLTag::Cell:
        if (end) {
          inCell = false;
        } else if (inRow) {
          // An open cell needs no end tag first: "<td>1<td>2" gives two cells.
          sheets.back().Rows.back().emplace_back();
          inCell = true;
        }
        break;
      case TTableHTMLTag::Other: break;
    }
    const std::size_t gt = Text.find('>', name);
    if (gt == std::string_view::npos) break;
    pos = gt + 1;
  }
  return sheets;
}
