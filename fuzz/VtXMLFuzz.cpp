// Feeds arbitrary bytes to the tree-building XML reader. A document that reads
// is written back, in its own encoding or in one that the input's size picks
// (legacy code pages included), and must read again to an equal tree.
//
// The written document starts with a declaration naming its encoding: a
// legacy code page guessed from the input's bytes is not certain to be
// guessed the same way from the written text, which differs, and the second
// reading is to check the writer, not the statistics.

#include "VtXML.h"

#include "VtStreams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Value as it reads back: the writer keeps carriage returns and writes each
// LF as the document's line ending, and the reader takes every line ending
// (CR CR LF, CR LF, LF, CR) for one LF.
std::string AsReadBack(std::string_view Value, const std::string& LineEnding)
{
  std::string written;
  for (const char c : Value) {
    if (c == '\n') written += LineEnding;
    else written += c;
  }
  std::string read;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] != '\r') {
      read += written[i];
      continue;
    }
    if (written.compare(i, 3, "\r\r\n") == 0) i += 2;
    else if (written.compare(i, 2, "\r\n") == 0) i += 1;
    read += '\n';
  }
  return read;
}

void ToReadBack(TVtXMLNode& Node, const std::string& LineEnding)
{
  if (Node.Kind() == xmlText || Node.Kind() == xmlAttr) Node.SetValEx(AsReadBack(Node.Val(), LineEnding));
  for (int i = 0; i < Node.NodeCount(); ++i) ToReadBack(*Node.Nodes(i), LineEnding);
}

bool IsUnicode(TVtCodePage CodePage)
{
  VtRemoveBOM(CodePage);
  return CodePage == CP_DEFAULT || CodePage == CP_UTF8 || VtCodePageIsUTF16(CodePage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  TVtFixedMemoryStream input(Data, static_cast<std::int64_t>(Size));
  TVtXMLTree tree;
  try {
    tree.LoadFromStream(input);
  } catch (const EVtXMLError&) {
    return 0;
  }
  if (tree.ChildCount() == 0) return 0;

  static constexpr TVtCodePage Targets[] = {CP_UTF8, CP_UTF16LE_BOM, 1252, 20866, 932};
  const std::size_t pick = Size % (std::size(Targets) + 1);
  const bool own = pick == std::size(Targets);
  TVtCodePage codePage = own ? tree.CodePage : Targets[pick];
  std::string charset = VtCodePageToCharset(codePage);
  if (charset.empty()) {
    codePage = CP_UTF8_BOM;
    charset = "UTF-8";
  }
  tree.CodePage = codePage;
  const std::string declaration = "version=\"1.0\" encoding=\"" + charset + "\"";
  TVtXMLNode* first = tree.Child(0);
  if (first->Kind() == xmlInstruction && first->Id() == "xml") first->SetValEx(declaration);
  else tree.InsertChild(0, std::make_unique<TVtXMLInstruction>("xml", declaration));

  TMemoryStream output;
  try {
    tree.SaveToStream(output);
  } catch (const EConvertError&) {
    // Markup of the input that another code page cannot hold; in its own
    // code page every character of the document has a place.
    if (own || IsUnicode(codePage)) std::abort();
    return 0;
  }
  TVtXMLTree again;
  try {
    again.LoadFromStream(output);
  } catch (const EVtXMLError&) {
    std::abort();  // the writer produced text the reader rejects
  }
  ToReadBack(tree, tree.LineEnding);
  if (!again.Equals(&tree)) std::abort();  // the text read back differs
  return 0;
}
