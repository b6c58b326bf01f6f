// VtRTFToTextU of a 100 MB RTF document against "unrtf --text" on the same
// file. Both sides are whole processes that read the file and write the text
// to standard output (ours converts into memory and writes it when done).
//
// The document is what a word processor writes for plain prose: a font and a
// colour table, document information, paragraphs with bold, italic and
// coloured runs, accented letters as \'hh escapes and line breaks. The two
// texts are compared in a normalised form, because they legitimately differ
// in three ways: unrtf writes a header (its version, the document
// information) before a line of dashes, it writes the text in Latin-1 where
// we write UTF-8, and it ends lines with LF where we write CR LF. So the
// peer's header is dropped, its bytes are read as Latin-1, and in both texts
// every run of white space becomes one blank.

#include "BenchSupport.h"
#include "VtConvertRTF.h"
#include "VtFileAPI.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t DocumentSize = 100u << 20;

void WriteDocument(const std::string& Folder)
{
  static const char* const Words[] = {"alpha", "beta",   "gamma",   "delta", "merge",  "compare", "folder",
                                      "file",  "line",   "text",    "value", "window", "result",  "left",
                                      "right", "caf\\'e9", "na\\'efve", "r\\'e9sum\\'e9", "\\'c0 propos", "Stra\\'dfe"};
  std::string doc =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New "
      "Roman;}}\n{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}{\\*\\generator Bench 1.0;}"
      "{\\info{\\title Bench}{\\author Someone}}\n\\viewkind4\\uc1\n";
  doc.reserve(DocumentSize + 4096);
  unsigned seed = 4711;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  while (doc.size() < DocumentSize) {
    doc += next() % 2 ? "\\pard\\plain\\f0\\fs20 " : "\\pard\\plain\\f1\\fs24 ";
    const unsigned words = 20 + next() % 60;
    for (unsigned i = 0; i < words; ++i) {
      const char* word = Words[next() % std::size(Words)];
      switch (next() % 16) {
        case 0: doc += std::string("{\\b ") + word + "}"; break;
        case 1: doc += std::string("{\\i ") + word + " {\\cf1 " + Words[next() % 15] + "}}"; break;
        case 2: doc += std::string(word) + "\\line"; break;
        default: doc += word;
      }
      doc += ' ';
    }
    doc += "\\par\n";
  }
  doc += "}\n";
  std::ofstream(Folder + "/doc.rtf", std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
}

// Every run of white space as one blank, none at either end.
std::string OneBlank(std::string_view Text)
{
  std::string result;
  result.reserve(Text.size());
  bool blank = false;
  for (const char c : Text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = !result.empty();
      continue;
    }
    if (blank) result += ' ';
    blank = false;
    result += c;
  }
  return result;
}

std::string OursNormalised(const std::string& Printed)
{
  return OneBlank(Printed);
}

std::string PeerNormalised(const std::string& Printed)
{
  const std::size_t dashes = Printed.find("\n-----------------\n");
  if (dashes == std::string::npos) throw std::runtime_error("unrtf wrote no header line");
  std::string text;
  text.reserve(Printed.size() + Printed.size() / 16);
  for (std::size_t i = dashes + 19; i < Printed.size(); ++i) VtUtf8Append(text, static_cast<std::uint8_t>(Printed[i]));
  return OneBlank(text);
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string file = Folder + "/doc.rtf";
  return {{"rtf/unrtf",
           {.Run = [file](TBenchTimer&) {
              TVtFileStream input(file, fmOpenRead);
              TMemoryStream output;
              if (!VtRTFToTextU(input, output)) throw std::runtime_error("the document is not RTF");
              return std::string(static_cast<const char*>(output.Memory()), static_cast<std::size_t>(output.Size()));
            },
            .Result = OursNormalised},
           {.Command = {"unrtf", "--text", file}, .Result = PeerNormalised}}};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, WriteDocument, Cases);
}
