// Feeds arbitrary bytes to the tree-building XML reader. A document that reads
// is written back and must read again.
//
// A document in a legacy code page that was guessed from its bytes (no mark,
// no declaration) is not certain to be guessed the same way from the written
// text, which differs; such documents are written as UTF-8 with a mark, so
// that the second reading checks the structure, not the statistics.

#include "VtXML.h"

#include "VtStreams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  TVtFixedMemoryStream input(Data, static_cast<std::int64_t>(Size));
  TVtXMLTree tree;
  try {
    tree.LoadFromStream(input);
  } catch (const EVtXMLError&) {
    return 0;
  }
  switch (tree.CodePage) {
    case CP_DEFAULT:
    case CP_UTF8:
    case CP_UTF8_BOM:
    case CP_UTF16LE:
    case CP_UTF16LE_BOM:
    case CP_UTF16BE:
    case CP_UTF16BE_BOM:
      break;
    default:
      tree.CodePage = CP_UTF8_BOM;
  }
  TMemoryStream output;
  tree.SaveToStream(output);
  TVtXMLTree again;
  try {
    again.LoadFromStream(output);
  } catch (const EVtXMLError&) {
    std::abort();  // the writer produced text the reader rejects
  }
  return 0;
}
