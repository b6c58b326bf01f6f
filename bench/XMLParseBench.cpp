// Reading a 50 MB XML document into the tree and freeing it again, against
// "xmllint --noblanks --noout" on the same file (the tree keeps no
// whitespace-only text either); then the same for a document whose one long
// line holds 400,000 character references (in a value and in text). Both
// sides are whole processes; ours answers the number of elements it read,
// which must equal the count xmllint finds.

#include "BenchSupport.h"
#include "VtFileAPI.h"
#include "VtXML.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int LongLineReferences = 200000;  // in the value, and as many in the text
const std::string LongLineUnit = "&#x41;&amp;&#233;&lt;";  // four references
const std::string LongLineText = "A&\xC3\xA9<";

// One element on one line whose attribute value and text are nothing but
// references.
void WriteLongLineDocument(const std::string& FileName)
{
  std::string refs;
  for (int i = 0; i < LongLineReferences / 4; ++i) refs += LongLineUnit;
  const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n<line v=\"" + refs + "\">" + refs +
                          "</line>\n</doc>\n";
  std::ofstream(FileName, std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
}

// Nested sections of items with attributes, text, entities and non-ASCII text.
void WriteDocument(const std::string& FileName, std::size_t Size)
{
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated for the benchmark -->\n<catalog>\n";
  doc.reserve(Size + 4096);
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int section = 0; doc.size() < Size; ++section) {
    doc += "\t<section id=\"s" + std::to_string(section) + "\" name=\"Section " + std::to_string(section) + "\">\n";
    for (int item = 0; item < 50; ++item) {
      const unsigned n = next();
      doc += "\t\t<item id=\"i" + std::to_string(item) + "\" kind=\"" + (n % 3 ? "book" : "disc") + "\" price=\"" +
             std::to_string(n % 100) + ".50\">\n";
      doc += "\t\t\t<title>Title &amp; subtitle " + std::to_string(n) + "</title>\n";
      doc += "\t\t\t<note lang=\"de\">Gr\xC3\xB6\xC3\x9F" "e und Ma\xC3\x9F: &lt;" + std::to_string(n % 7) +
             "&gt; \xE2\x80\x94 caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9, some longer text to read &#x41;&#66;.</note>\n";
      doc += "\t\t\t<tags><tag>alpha</tag><tag>beta</tag><tag v=\"&quot;q&quot;\"/></tags>\n";
      doc += "\t\t\t<empty flag=\"true\" count=\"" + std::to_string(n % 1000) + "\"/>\n";
      doc += "\t\t</item>\n";
    }
    doc += "\t</section>\n";
  }
  doc += "</catalog>\n";
  std::ofstream(FileName, std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
}

bool CheckLongLine(const TVtXMLTree& Tree)
{
  std::string expected;
  for (int i = 0; i < LongLineReferences / 4; ++i) expected += LongLineText;
  const TVtXMLNode* line = const_cast<TVtXMLTree&>(Tree).NodeOf("doc/line");
  return line && line->AttrStr("v") == expected && line->ChildCount() == 1 && line->Child(0)->Val() == expected;
}

int CountElements(const TVtXMLNode& Node)
{
  int count = Node.Kind() == xmlElement;
  for (int i = 0; i < Node.ChildCount(); ++i) count += CountElements(*Node.Child(i));
  return count;
}

void WriteDocuments(const std::string& Folder)
{
  WriteDocument(Folder + "/doc.xml", 50u << 20);
  WriteLongLineDocument(Folder + "/longline.xml");
}

TBenchSide Tree(const std::string& File, bool (*Check)(const TVtXMLTree&))
{
  return {.Run = [=](TBenchTimer&) {
            int elements;
            {
              TVtFileStream stream(File, fmOpenRead);
              TVtXMLTree tree;
              tree.LoadFromStream(stream);
              if (Check && !Check(tree)) throw std::runtime_error("the document read wrong");
              elements = 0;
              for (int i = 0; i < tree.ChildCount(); ++i) elements += CountElements(*tree.Child(i));
            }  // the tree is freed inside the timing
            return std::to_string(elements);
          }};
}

TBenchSide Xmllint(const std::string& File)
{
  // The element count comes from one more run outside the timing, so that
  // the timed runs only read.
  auto count = std::make_shared<std::string>();
  return {.Command = {"xmllint", "--noblanks", "--noout", File}, .Result = [File, count](const std::string&) {
            if (count->empty() && RunPeer({"xmllint", "--xpath", "string(count(//*))", File}, count.get()) != 0)
              throw std::runtime_error("xmllint could not count the elements");
            return count->substr(0, count->find_last_not_of(" \n") + 1);
          }};
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string catalog = Folder + "/doc.xml", longLine = Folder + "/longline.xml";
  return {
      {"tree/xmllint", Tree(catalog, nullptr), Xmllint(catalog)},
      {"long line tree/xmllint", Tree(longLine, CheckLongLine), Xmllint(longLine)},
  };
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, WriteDocuments, Cases);
}
