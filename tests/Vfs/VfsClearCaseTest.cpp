// DDIFF listings shown as a folder: the header-only listing, an item line
// with its name, link target, time and owner, the kinds, and listings that
// are refused (unknown kind, a token running past its line, numbers that are
// none, names that cannot be one path component).
#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "VfsArchiveTestSupport.h"
#include "VfsClearCase.h"
#include "VfsEntryImpl.h"
#include "VfsUnixAttrs.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing::HasSubstr;

// Feeds short DDIFF texts to TVfsClearCaseDDiffResource and compares the folder it shows with the
// text. Listing puts the text in a local file and gives that file's entry the resource. List then
// reads the file and returns the error text, empty on success, and Tree returns the names found,
// folders with a trailing slash. The tests call List first, since Tree and Inner look at what that
// call left in the entry.
class TVfsClearCaseTest : public TVfsArchiveTestBase {
protected:
  // The listing file AName holding AText, shown as a folder.
  IVfsEntryExRef Listing(const std::string& AName, const std::string& AText)
  {
    const IVfsEntryExRef entry = LocalArchive(AName, AText);
    // The entry takes ownership of the resource, which in turn gets a plain pointer to the same
    // entry, so both arguments must name one entry.
    entry->SetResource(std::make_unique<TVfsClearCaseDDiffResource>(entry.get()));
    return entry;
  }
};

TEST_F(TVfsClearCaseTest, AHeaderOnlyListingIsAnEmptyFolder)
{
  // A header needs the colon but no version number, and a second line must follow, though it may
  // be empty or lack its line end. Both \n and \r\n end a line.
  for (const char* text : {"DDIFF_Format: 1\nignored\n", "DDIFF_Format:\r\n\r\n", "DDIFF_Format:x\nsecond"}) {
    const IVfsEntryExRef listing = Listing("h.ddiff", text);
    EXPECT_EQ(List(listing.get()), "") << text;
    EXPECT_TRUE(Tree(listing.get()).empty()) << text;
    EXPECT_TRUE(listing->IsLoaded());
  }
}

TEST_F(TVfsClearCaseTest, ItemLinesGiveNamesKindsTargetsTimesAndOwners)
{
  // An item is five length:text tokens: name, kind (0 file, 1 folder, 2 link), link target, time
  // and owner. The length decides where a token ends, so "9:link name" keeps its space and
  // "12:../a b:c.txt" its space and colon. A tab separates as well as a space, and the blank line
  // adds no item.
  const IVfsEntryExRef listing = Listing("l.ddiff",
                                         "DDIFF_Format: 2\n"
                                         "view and options\n"
                                         "5:a.txt 1:0 0: 10:1700000000 4:root\n"
                                         "3:dir\t1:1 0:\t1:0 4:4242\r\n"
                                         "\n"
                                         "9:link name 1:2 12:../a b:c.txt 2:xx 0:\n");
  ASSERT_EQ(List(listing.get()), "");
  EXPECT_EQ(Tree(listing.get()), (std::vector<std::string>{"a.txt", "dir/", "link name"}));

  const IVfsEntryExRef a = Inner(listing.get(), "a.txt");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->EntryType(), etFile);
  EXPECT_EQ(a->LinkPath(), "");
  // 1700000000 seconds after 1970 is 2023-11-14 22:13:20 UTC. LastModified is local time, so it is
  // turned back to UTC before comparing.
  EXPECT_EQ(VtTimeToFILETIME(VtLocalTimeToUTC(DateTimeToVtTime(a->LastModified()))),
            VtTimeToFILETIME(VtEncodeDateTime(2023, 11, 14, 22, 13, 20, 0)));
  EXPECT_EQ(a->UnixOwner(), 0u);
  EXPECT_EQ(UnixOwnerToStr(a->UnixOwner()), "root");

  const IVfsEntryExRef dir = Inner(listing.get(), "dir");
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->EntryType(), etDir);
  EXPECT_EQ(dir->LastModified(), 0);
  // An owner made of digits is taken as the id itself, while "root" above is looked up by name and
  // gives 0.
  EXPECT_EQ(dir->UnixOwner(), 4242u);
  // Nothing below the listing can be listed.
  EXPECT_THAT(List(dir.get()), HasSubstr("Folder contents are not available"));

  const IVfsEntryExRef link = Inner(listing.get(), "link name");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->EntryType(), etLink);
  EXPECT_EQ(link->LinkPath(), "../a b:c.txt");
  // A time that is no number is unknown; so is an empty owner.
  EXPECT_EQ(link->LastModified(), 0);
  EXPECT_EQ(link->UnixOwner(), 0xFFFFFFFFu);

  // Read-only, with Unix attributes.
  EXPECT_TRUE(listing->Resource()->Features().Contains(vrfReadOnly));
  EXPECT_TRUE(listing->Resource()->Features().Contains(vrfUnixAttrs));
  EXPECT_THROW(listing->Resource()->RaiseExceptionIfReadOnly(), EResourceError);
}

TEST_F(TVfsClearCaseTest, BadListingsAreRefused)
{
  struct TCase {
    const char* What;
    std::string Text;
    const char* Error;
  };
  const std::string head = "DDIFF_Format: 1\nx\n";
  // In the case "10:17 4:root" only nine characters follow the colon, so a token of ten would need
  // the line end; the valid line after it must not be drawn in. The NUL case passes its length,
  // 20, because a string built from the bare literal would end after "3:a".
  const TCase cases[] = {
      {"kind 3", head + "5:a.txt 1:3 0: 1:0 4:root\n", "Unsupported DDIFF format"},
      {"kind -1", head + "5:a.txt 2:-1 0: 1:0 4:root\n", "Unsupported DDIFF format"},
      // The name token holds exactly its length: "4:a.txt" is "a.tx", and
      // what follows is no length.
      {"a name token shorter than the name", head + "4:a.txt 1:0 0: 10:1700000000 4:root\n",
       "'t 1' is not a valid integer value"},
      {"a length running past the line", head + "5:a.txt 1:0 0: 10:17 4:root\n1:b 1:0 0: 1:0 0:\n",
       "Unsupported DDIFF format"},
      {"a name running past the line", head + "99:a.txt\n", "Unsupported DDIFF format"},
      {"a negative length", head + "-1:a.txt 1:0 0: 1:0 0:\n", "Unsupported DDIFF format"},
      {"a huge length", head + "99999999999:a\n", "is not a valid integer value"},
      {"a length that is no number", head + "x:a 1:0 0: 1:0 0:\n", "'x' is not a valid integer value"},
      {"a kind that is no number", head + "1:a 1:f 0: 1:0 0:\n", "'f' is not a valid integer value"},
      {"a line that ends early", head + "1:a 1:0\n", "is not a valid integer value"},
      {"no header", "DDIFF_Format\nx\n", "Unsupported DDIFF format"},
      {"the header in other case", "ddiff_format: 1\nx\n", "Unsupported DDIFF format"},
      {"one line only", "DDIFF_Format: 1\n", "Unsupported DDIFF format"},
      {"an empty file", "", "Unsupported DDIFF format"},
      {"a name with a slash", head + "6:../etc 1:0 0: 1:0 0:\n", "Invalid name"},
      {"the name ..", head + "2:.. 1:1 0: 1:0 0:\n", "Invalid name"},
      {"an empty name", head + "0: 1:0 0: 1:0 0:\n", "Invalid name"},
      {"a name holding NUL", head + std::string("3:a\0b 1:0 0: 1:0 0:\n", 20), "Invalid name"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const IVfsEntryExRef listing = Listing("bad" + std::to_string(++n) + ".ddiff", c.Text);
    // List reports a refusal as text instead of throwing, and HasSubstr leaves room for other
    // words around the message.
    EXPECT_THAT(List(listing.get()), HasSubstr(c.Error)) << c.What;
    EXPECT_TRUE(Tree(listing.get()).empty()) << c.What;
  }
}

TEST_F(TVfsClearCaseTest, ListingAgainFollowsTheFileAndAFailedListingKeepsWhatWasThere)
{
  const std::string name = "again.ddiff";
  const IVfsEntryExRef listing = Listing(name, "DDIFF_Format: 1\nx\n1:a 1:0 0: 1:0 0:\n1:b 1:0 0: 1:0 0:\n");
  ASSERT_EQ(List(listing.get()), "");
  EXPECT_EQ(Tree(listing.get()), (std::vector<std::string>{"a", "b"}));
  WriteTestFile(Folder.File(name), "DDIFF_Format: 1\nx\n1:a 1:0 0: 1:0 0:\n1:c 1:1 0: 1:0 0:\n");
  ASSERT_EQ(List(listing.get()), "");
  EXPECT_EQ(Tree(listing.get()), (std::vector<std::string>{"a", "c/"}));
  // Kind 9 makes this listing fail after two good ones. The tree must still show a and c/ from the
  // second, whereas a listing that fails the first time leaves the folder empty.
  WriteTestFile(Folder.File(name), "DDIFF_Format: 1\nx\n1:a 1:9 0: 1:0 0:\n");
  EXPECT_THAT(List(listing.get()), HasSubstr("Unsupported DDIFF format"));
  EXPECT_EQ(Tree(listing.get()), (std::vector<std::string>{"a", "c/"}));
}
