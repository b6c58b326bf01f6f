/*
 * Exercises the entry tree of the virtual file system by building small folders, changing them and
 * comparing sizes, attributes, lookups and notices. Most cases are plain functions listed in
 * EntryCases; one parameterized test runs them, handing each a new notice recorder and a tree
 * built with that row's features. In a case, TTestVfsTree::Load plays a complete listing of a
 * folder, so a name left out of it is removed. Notices.Take() hands over what has gathered and
 * empties the recorder, so a call just before a step discards what the setup raised. The attribute
 * and enumeration tests at the end stand alone and look at values, not notices.
 */
#include "VfsTestSupport.h"

#include "VtException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::HasSubstr;
using testing::AllOf;
using testing::Contains;

// One edge case of the entry tree: it builds what it needs below the root
// and checks what the tree and the notices show.
struct TEntryCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* Name;
  // Given to the tree's constructor before Run starts, so a case cannot choose its features
  // itself; its table row does.
  TVfsResourceFeatures Features;
  // A plain function pointer: a case can capture nothing and gets all its state through the two
  // arguments.
  void (*Run)(TTestVfsTree& Tree, TVfsNoticeRecorder& Notices);
};

// Lets GoogleTest print a failing parameter by name instead of as raw bytes. It stands beside
// TEntryCase in the global namespace because argument-dependent lookup has to find it there.
std::ostream& operator<<(std::ostream& Out, const TEntryCase& Case)
{
  return Out << Case.Name;
}

namespace {

// 2147483648, the first size a signed 32-bit integer cannot hold. The cast comes before the shift,
// since shifting an int that far would leave its range.
constexpr std::int64_t Two31 = std::int64_t(1) << 31;

// Asks for the size through the base interface, which the extended pointers passed by the cases
// convert to; other checks call Size() on the extended interface, so both routes are covered.
std::int64_t EntrySize(IVfsEntry* AEntry)
{
  return AEntry->Size();
}

// Checks which computed values are known without reading a file: both for an empty file, the
// version for a name that is not an executable, and neither for a non-empty .exe.
void ComputedValuesOfEmptyAndExecutableFiles(TTestVfsTree& Tree, TVfsNoticeRecorder&)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"empty.txt", etFile, 0}, {"tool.exe", etFile, 5}, {"data.bin", etFile, 5}});
  // Starts at 1 so that the check for 0 below proves the call wrote its result.
  std::uint32_t crc = 1;
  TVfsVersion version = 1;
  const IVfsEntryExRef empty = TTestVfsTree::Child(Tree.Root.get(), "empty.txt");
  EXPECT_EQ(empty->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, 0u);
  EXPECT_EQ(empty->GetExeVersion(version), gaValid);
  EXPECT_EQ(version, NIL_VERSION);
  const IVfsEntryExRef tool = TTestVfsTree::Child(Tree.Root.get(), "tool.exe");
  EXPECT_EQ(tool->GetCRC32(crc), gaNotAvailable);
  EXPECT_EQ(tool->GetExeVersion(version), gaNotAvailable);
  tool->SetExeVersion(1, 2, 3, 4);
  EXPECT_EQ(tool->GetExeVersion(version), gaValid);
  EXPECT_EQ(VersionToStr(version), "1.2.3.4");
  // The error is a state of its own, distinct from not available, and a checksum set later
  // replaces it.
  tool->SetCRC32Error();
  EXPECT_EQ(tool->GetCRC32(crc), gaError);
  tool->SetCRC32(0xDEADBEEF);
  EXPECT_EQ(tool->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, 0xDEADBEEFu);
  // Has the same size as tool.exe, so the name alone makes the difference: a file that can carry
  // no version answers valid at once.
  EXPECT_EQ(TTestVfsTree::Child(Tree.Root.get(), "data.bin")->GetExeVersion(version), gaValid);
}

void SizesAroundTwoToThe31(TTestVfsTree& Tree, TVfsNoticeRecorder&)
{
  // The first size, 2147483647, still fits in 31 bits; with the second the folder's sum becomes
  // 2147483648 and no longer does. So the root needs the wide size while neither child does.
  TTestVfsTree::Load(Tree.Root.get(), {{"a", etFile, Two31 - 1}, {"b", etFile, 1}});
  const IVfsEntryExRef a = TTestVfsTree::Child(Tree.Root.get(), "a");
  TVfsEntry* impl = AsTVfsEntry(a.get());
  EXPECT_FALSE(impl->HasAttr(INT64_SIZE_ATTR));
  EXPECT_EQ(EntrySize(Tree.Root.get()), Two31);  // the folder's sum needs the attribute
  EXPECT_TRUE(Tree.Root->HasAttr(INT64_SIZE_ATTR));
  // Grows one file past the limit: the file gains the attribute too, and the sum becomes
  // 3000000000 + 1.
  a->SetSize(3000000000);
  EXPECT_EQ(a->Size(), 3000000000);
  EXPECT_TRUE(impl->HasAttr(INT64_SIZE_ATTR));
  EXPECT_EQ(EntrySize(Tree.Root.get()), 3000000001);
  // Shrinking has to drop the attribute again on the file and on its folder, whose sum is now 5 +
  // 1 = 6.
  a->SetSize(5);
  EXPECT_EQ(a->Size(), 5);
  EXPECT_FALSE(impl->HasAttr(INT64_SIZE_ATTR));
  EXPECT_EQ(EntrySize(Tree.Root.get()), 6);
  EXPECT_FALSE(Tree.Root->HasAttr(INT64_SIZE_ATTR));
}

// A listing that reports sizes summing past 64 bits (a hostile archive or
// store) leaves its folders at the largest size, not at a wrapped one.
void SizesPastSixtyFourBitsStopAtTheLargest(TTestVfsTree& Tree, TVfsNoticeRecorder&)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"d", etDir}});
  const IVfsEntryExRef d = TTestVfsTree::Child(Tree.Root.get(), "d");
  TTestVfsTree::Load(d.get(), {{"a", etFile, INT64_MAX}, {"b", etFile, INT64_MAX}, {"c", etFile, 7}});
  // Plain 64-bit addition would wrap here: twice INT64_MAX plus 7 is 2^64 + 5, which leaves 5, a
  // believable but false size.
  EXPECT_EQ(EntrySize(d.get()), INT64_MAX);
  EXPECT_EQ(EntrySize(Tree.Root.get()), INT64_MAX);
  // Changes a child after the sum has reached its limit. The sum no longer tells what the children
  // add up to, so adjusting it by the difference must not move it off the maximum.
  TTestVfsTree::Child(d.get(), "c")->SetSize(INT64_MAX);
  EXPECT_EQ(EntrySize(Tree.Root.get()), INT64_MAX);
}

// Checks how the attribute bits are tidied: 128 (normal) stands only when no other bit does, and
// 16 (directory) belongs to a folder whatever the caller sets.
void DosAttributeRules(TTestVfsTree& Tree, TVfsNoticeRecorder&)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"f"}, {"d", etDir}});
  const IVfsEntryExRef f = TTestVfsTree::Child(Tree.Root.get(), "f");
  const IVfsEntryExRef d = TTestVfsTree::Child(Tree.Root.get(), "d");
  EXPECT_EQ(f->DosAttr(), 128);
  EXPECT_EQ(d->DosAttr(), 16);
  // 129 is 128 + 1. Read-only makes normal meaningless, so 1 is left; setting 0 afterwards leaves
  // no bit and brings 128 back.
  f->SetDosAttr(129);
  EXPECT_EQ(f->DosAttr(), 1);
  EXPECT_TRUE(f->IsReadOnly());
  f->SetDosAttr(0);
  EXPECT_EQ(f->DosAttr(), 128);
  EXPECT_FALSE(f->IsReadOnly());
  d->SetDosAttr(1);
  // The caller passed only 1; the folder bit is added, giving 16 + 1.
  EXPECT_EQ(d->DosAttr(), 17);
  d->SetDosAttr(0);
  EXPECT_EQ(d->DosAttr(), 16);
}

// Follows -1, the unknown size, up three levels: one unknown child makes the sum of its folder and
// of the folders above unknown, until the last unknown below is gone.
void UnknownSizesArePushedUp(TTestVfsTree& Tree, TVfsNoticeRecorder& Notices)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"a", etDir}});
  const IVfsEntryExRef a = TTestVfsTree::Child(Tree.Root.get(), "a");
  EXPECT_EQ(EntrySize(Tree.Root.get()), -1);  // a is not listed yet
  TTestVfsTree::Load(a.get(), {{"b", etDir}});
  const IVfsEntryExRef b = TTestVfsTree::Child(a.get(), "b");
  TTestVfsTree::Load(b.get(), {{"f", etFile, -1}, {"g", etFile, 3}});
  EXPECT_EQ(EntrySize(b.get()), -1);
  EXPECT_EQ(EntrySize(a.get()), -1);
  EXPECT_EQ(EntrySize(Tree.Root.get()), -1);
  Notices.Take();
  // The file was the only unknown, so b becomes 10 + 3 = 13, and a and the root, which hold
  // nothing else, follow.
  TTestVfsTree::Child(b.get(), "f")->SetSize(10);
  EXPECT_EQ(EntrySize(b.get()), 13);
  EXPECT_EQ(EntrySize(a.get()), 13);
  EXPECT_EQ(EntrySize(Tree.Root.get()), 13);
  // Each folder whose size became known says so once.
  EXPECT_THAT(Notices.Take(), ElementsAre("b:metadata", "a:metadata", "/:metadata", "f:metadata"));
  // Changing a known size counts as new content of the file, whereas the step from unknown to 10
  // above was only metadata. The folders report metadata both times, from the inside out and
  // before the file.
  TTestVfsTree::Child(b.get(), "g")->SetSize(1);
  EXPECT_EQ(EntrySize(Tree.Root.get()), 11);
  EXPECT_THAT(Notices.Take(), ElementsAre("b:metadata", "a:metadata", "/:metadata", "g:content"));
  // A new child of unknown size makes the sums unknown again; its removal
  // makes them known.
  b->BeginLoad();
  // With false as the last argument no update bracket is left open on the child, so no EndUpdate()
  // follows. The size of h is not set and stays unknown.
  b->GetChild("f", etFile, false);
  b->GetChild("g", etFile, false);
  b->GetChild("h", etFile, false);
  b->EndLoad();
  EXPECT_EQ(EntrySize(Tree.Root.get()), -1);
  // Leaves out h, so its unknown size goes with it and the sum is 10 + 1 again.
  TTestVfsTree::Load(b.get(), {{"f", etFile, 10}, {"g", etFile, 1}});
  EXPECT_EQ(EntrySize(Tree.Root.get()), 11);
}

// Checks that nested BeginUpdate() and EndUpdate() calls gather changes into one notice, sent when
// the outermost bracket closes, with content outranking metadata.
void BracketsKeepTheMostSignificantNotice(TTestVfsTree& Tree, TVfsNoticeRecorder& Notices)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"f", etFile, 1}});
  const IVfsEntryExRef f = TTestVfsTree::Child(Tree.Root.get(), "f");
  Notices.Take();
  f->BeginUpdate();
  f->SetUnixMode(0644);
  f->BeginUpdate();
  f->SetLastModified(45000.5);
  // Closes only the inner bracket. The content change made in it has to be remembered, since the
  // outer bracket is still open and the owner set next is mere metadata.
  f->EndUpdate();
  f->SetUnixOwner(0);
  EXPECT_THAT(Notices.Take(), IsEmpty());
  f->EndUpdate();
  EXPECT_THAT(Notices.Take(), ElementsAre("f:content"));
  // Outside a bracket each change goes out at once; an equal value is none.
  f->SetUnixMode(0600);
  // Repeats the value just set, so it adds nothing: the list below holds one f:metadata for both
  // calls. The size change accounts for the other two notices.
  f->SetUnixMode(0600);
  f->SetSize(2);
  EXPECT_THAT(Notices.Take(), ElementsAre("f:metadata", "/:metadata", "f:content"));
}

void ContentAttributesSetInTheBracketSurviveIt(TTestVfsTree& Tree, TVfsNoticeRecorder& Notices)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"f", etFile, 1}});
  const IVfsEntryExRef f = TTestVfsTree::Child(Tree.Root.get(), "f");
  Notices.Take();
  // Filling in a checksum that was not known yet says nothing about the content having changed, so
  // no notice goes out.
  f->SetCRC32(7);  // the first value, computed outside a bracket
  EXPECT_THAT(Notices.Take(), IsEmpty());
  // Drops the stored checksum, since it belonged to the old content.
  f->ContentChanged();
  std::uint32_t crc;
  EXPECT_EQ(f->GetCRC32(crc), gaNotAvailable);
  EXPECT_THAT(Notices.Take(), ElementsAre("f:content"));
  f->BeginUpdate();
  f->ContentChanged();
  // The order matters: ContentChanged() discards the old 7 and the new 9 is stored after it. If
  // closing the bracket cleared the computed values once more, the 9 would be lost.
  f->SetCRC32(9);
  f->EndUpdate();
  EXPECT_EQ(f->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, 9u);
  EXPECT_THAT(Notices.Take(), ElementsAre("f:content"));
}

// Compares four listings of one folder: the first, an identical one, one with a child swapped for
// another, and what each of them reports.
void ListingsRaiseNoticesForWhatChanged(TTestVfsTree& Tree, TVfsNoticeRecorder& Notices)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"d", etDir}});
  const IVfsEntryExRef d = TTestVfsTree::Child(Tree.Root.get(), "d");
  Notices.Take();
  // The first listing names no child, not even one whose checksum the
  // listing brought along; the folder's size became known.
  d->BeginLoad();
  for (const TTestChild& c : {TTestChild{"a", etFile, 1}, TTestChild{"b", etFile, 2}, TTestChild{"c", etFile, 0}}) {
    // Passing true opens an update bracket on the child, so its size and checksum are set as one
    // change; the EndUpdate() below is its counterpart and must not be left out.
    const IVfsEntryExRef child = d->GetChild(c.Name, etFile, true);
    child->SetSize(c.Size);
    // Gives each child its own checksum from its first letter: 'b' is 0x62, so b gets 0x162, the
    // value checked after the load.
    child->SetCRC32(0x100u + static_cast<std::uint32_t>(c.Name[0]));
    child->EndUpdate();
  }
  d->EndLoad();
  EXPECT_THAT(Notices.Take(), ElementsAre("d:metadata", "/:metadata"));
  std::uint32_t crc;
  EXPECT_EQ(TTestVfsTree::Child(d.get(), "b")->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, 0x162u);
  // Lists the same names with the same sizes. Nothing differs, so neither the children nor the
  // folders above may report anything.
  TTestVfsTree::Load(d.get(), {{"a", etFile, 1}, {"b", etFile, 2}, {"c", etFile, 0}});
  EXPECT_THAT(Notices.Take(), IsEmpty());
  // Held across the next load, so that the comparison at the end can tell a kept object from a new
  // one of the same name.
  const IVfsEntryExRef a = TTestVfsTree::Child(d.get(), "a");
  TTestVfsTree::Load(d.get(), {{"a", etFile, 1}, {"c", etFile, 0}, {"new", etFile, 0}});
  // The swept child is removed once and the new one added; the kept ones are
  // silent (the folders' sizes changed meanwhile).
  const std::vector<std::string> notices = Notices.Take();
  // Counted rather than matched as a list, because the size notices of the folders may fall
  // between these two, at places this case leaves open.
  EXPECT_EQ(std::count(notices.begin(), notices.end(), "b:removed"), 1);
  EXPECT_EQ(std::count(notices.begin(), notices.end(), "new:added"), 1);
  EXPECT_THAT(notices, testing::Each(testing::AnyOf("b:removed", "new:added", "d:metadata", "/:metadata")));
  EXPECT_EQ(TTestVfsTree::Child(d.get(), "a"), a);  // unchanged children keep their objects
  // a with 1, c and new with 0 each; the 2 of b left with it.
  EXPECT_EQ(EntrySize(d.get()), 1);
}

// Checks that a load ended by an exception does not sweep the children it had not reached, since
// an incomplete listing does not prove that they are gone.
void AnAbortedLoadKeepsTheChildren(TTestVfsTree& Tree, TVfsNoticeRecorder& Notices)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"a", etFile, 1}, {"b", etFile, 2}});
  Notices.Take();
  const auto failingLoad = [&](TVfsEndLoadOptions AOptions) {
    try {
      Tree.Root->BeginLoad();
      // Only a is listed before the failure, so b is the child that an ordinary EndLoad() would
      // remove.
      Tree.Root->GetChild("a", etFile, false);
      throw std::runtime_error("connection lost");
    } catch (...) {
      // Here the exception is already caught: std::uncaught_exceptions() no longer counts it, but
      // std::current_exception() returns it.
      Tree.Root->EndLoad(AOptions);
    }
  };
  failingLoad({});
  EXPECT_TRUE(TTestVfsTree::Child(Tree.Root.get(), "b"));
  EXPECT_FALSE(TTestVfsTree::Child(Tree.Root.get(), "b")->MarkedForRemoval());
  EXPECT_THAT(Notices.Take(), IsEmpty());
  // A guard that closes the load while the exception unwinds counts the same.
  struct TLoadGuard {
    IVfsEntryEx* Folder;
    // Runs during unwinding, the reverse of the catch block above: the exception is still uncaught
    // and no handler has it yet. EndLoad() has to recognize both situations.
    ~TLoadGuard() { Folder->EndLoad(); }
  };
  EXPECT_ANY_THROW({
    Tree.Root->BeginLoad();
    TLoadGuard guard{Tree.Root.get()};
    throw std::runtime_error("connection lost");
  });
  EXPECT_TRUE(TTestVfsTree::Child(Tree.Root.get(), "b"));
  // With eloIgnoreException the listing so far is complete.
  failingLoad({eloIgnoreException});
  // The partial listing named only a, and now it is taken at its word, so b is swept.
  EXPECT_FALSE(TTestVfsTree::Child(Tree.Root.get(), "b"));
  EXPECT_THAT(Notices.Take(), Contains("b:removed"));
}

// Contrasts two renames: one that changes only the case and keeps the object, and one to another
// name, which gives a new entry and removes the old.
void ACaseOnlyRenameKeepsTheObject(TTestVfsTree& Tree, TVfsNoticeRecorder& Notices)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"a.txt", etFile, 4}});
  const IVfsEntryExRef a = TTestVfsTree::Child(Tree.Root.get(), "a.txt");
  a->SetUnixMode(0640);
  Notices.Take();
  // The names are equal when case is ignored, so the entry is renamed in place and reports
  // metadata, with no removal or addition.
  EXPECT_EQ(a->SetName("A.txt", false), a);
  EXPECT_EQ(a->Name(), "A.txt");
  EXPECT_THAT(Notices.Take(), ElementsAre("A.txt:metadata"));
  // Callers must go on with the returned entry: a is deleted from here on, though the reference
  // held here keeps it readable. Size and mode are carried over to b.
  const IVfsEntryExRef b = a->SetName("b.txt", false);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->Size(), 4);
  EXPECT_EQ(b->UnixMode(), 0640);
  EXPECT_TRUE(a->IsDeleted());
  EXPECT_FALSE(b->IsDeleted());
  EXPECT_EQ(TTestVfsTree::Child(Tree.Root.get(), "B.TXT"), b);
  EXPECT_FALSE(TTestVfsTree::Child(Tree.Root.get(), "a.txt"));
  // Still 4: the file counts once, under its new name, and the removed entry no longer adds to the
  // sum.
  EXPECT_EQ(EntrySize(Tree.Root.get()), 4);
  EXPECT_THAT(Notices.Take(), AllOf(Contains("A.txt:removed"), Contains("b.txt:added")));
}

void ACaseSensitiveFolderRenamesToANewEntry(TTestVfsTree& Tree, TVfsNoticeRecorder&)
{
  // The two names differ only in case and can stand side by side because this case runs with
  // vrfCaseSensitive.
  TTestVfsTree::Load(Tree.Root.get(), {{"a.txt", etFile, 4}, {"A.txt", etFile, 5}});
  const IVfsEntryExRef a = TTestVfsTree::Child(Tree.Root.get(), "a.txt");
  EXPECT_NE(a, TTestVfsTree::Child(Tree.Root.get(), "A.txt"));
  const IVfsEntryExRef renamed = a->SetName("B.txt", false);
  EXPECT_NE(renamed, a);
  EXPECT_TRUE(a->IsDeleted());
  EXPECT_EQ(TTestVfsTree::Child(Tree.Root.get(), "A.txt")->Size(), 5);
  // The renamed entry is B.txt, so in this folder the lower-case spelling finds nothing.
  EXPECT_FALSE(TTestVfsTree::Child(Tree.Root.get(), "b.txt"));
}

// Follows a held folder through removal, revival and final release. The local reference keeps the
// removed object alive, so a later listing can bring the same one back.
void ARemovedFolderComesBackAsTheSameObject(TTestVfsTree& Tree, TVfsNoticeRecorder& Notices)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"d", etDir}, {"never", etDir}, {"x", etFile, 1}});
  IVfsEntryExRef d = TTestVfsTree::Child(Tree.Root.get(), "d");
  TTestVfsTree::Load(d.get(), {{"inner", etFile, 7}});
  EXPECT_EQ(EntrySize(Tree.Root.get()), -1);  // "never" was never listed
  Notices.Take();
  TTestVfsTree::Load(Tree.Root.get(), {{"never", etDir}, {"x", etFile, 1}});
  // The root sends no notice for this removal: its size was unknown before and still is, because
  // of the unlisted folder that remains.
  EXPECT_TRUE(d->IsDeleted());
  // The folder goes first, then what it held; the sums above shrink.
  EXPECT_THAT(Notices.Take(), ElementsAre("d:removed", "d:metadata", "inner:removed"));
  // A folder that goes unlisted takes its unknown size along.
  TTestVfsTree::Load(Tree.Root.get(), {{"x", etFile, 1}});
  // With the last unknown gone the root's size becomes known, 1 from x, hence its metadata notice.
  EXPECT_THAT(Notices.Take(), ElementsAre("never:removed", "/:metadata"));
  EXPECT_EQ(EntrySize(Tree.Root.get()), 1);
  TTestVfsTree::Load(Tree.Root.get(), {{"d", etDir}, {"x", etFile, 1}});
  EXPECT_EQ(TTestVfsTree::Child(Tree.Root.get(), "d"), d);
  EXPECT_FALSE(d->IsDeleted());
  // The object comes back but its old listing does not: the folder has to be loaded again before
  // its size is known.
  EXPECT_FALSE(d->IsLoaded());
  EXPECT_EQ(EntrySize(d.get()), -1);  // listed again, not loaded yet
  EXPECT_THAT(Notices.Take(), Contains("d:added"));
  TTestVfsTree::Load(d.get(), {{"inner", etFile, 7}});
  EXPECT_EQ(EntrySize(Tree.Root.get()), 8);
  // Released while removed, it leaves the deleted list and is freed.
  TTestVfsTree::Load(Tree.Root.get(), {});
  TVfsContainerData* data = Tree.Root->ContainerData();
  // x was removed by the same load, but nothing here holds it, so d alone is left in the deleted
  // list.
  EXPECT_EQ(data->Deleted->Count(), 1);
  // Drops the last reference; the list must lose the entry at that moment, or it would keep a
  // pointer to a freed object.
  d.reset();
  EXPECT_EQ(data->Deleted->Count(), 0);
  EXPECT_EQ(EntrySize(Tree.Root.get()), 0);
}

void AnArchiveFolderAskedAsAFileStaysAFolder(TTestVfsTree& Tree, TVfsNoticeRecorder&)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"a.zip", etFile, 100}, {"plain", etDir}});
  const IVfsEntryExRef zip = TTestVfsTree::Child(Tree.Root.get(), "a.zip");
  // Attaching a resource turns the file into a container: it can be loaded like a folder, yet it
  // keeps its own size of 100.
  zip->SetResource(std::make_unique<TTestVfsResource>());
  EXPECT_TRUE(zip->IsContainer());
  EXPECT_EQ(zip->Size(), 100);  // the archive's own size, not its members' sum
  zip->BeginLoad();
  const IVfsEntryExRef docs = zip->GetChild("docs", etDir, false);
  // Asks for the same name as a file. Inside an archive the existing folder wins, and the very
  // same object is returned.
  const IVfsEntryExRef again = zip->GetChild("docs", etFile, false);
  zip->EndLoad();
  EXPECT_EQ(again, docs);
  EXPECT_TRUE(again->IsDir());
  EXPECT_EQ(zip->Size(), 100);
  // In a plain folder the new type replaces the old entry.
  const IVfsEntryExRef plain = TTestVfsTree::Child(Tree.Root.get(), "plain");
  TTestVfsTree::Load(plain.get(), {{"docs", etDir}});
  const IVfsEntryExRef replaced = plain->GetChild("docs", etFile, false);
  EXPECT_EQ(replaced->EntryType(), etFile);
  // Removing the archive file while it is held finishes its resource.
  TTestVfsResource* resource = static_cast<TTestVfsResource*>(zip->Resource());
  TTestVfsTree::Load(Tree.Root.get(), {{"plain", etDir}});
  EXPECT_EQ(resource->FinalizeCount, 1);
}

// Checks the single second chance of a link target: a wrong guess of file is switched to folder,
// and a second switch declares the link broken.
void ALinkTargetIsSwitchedOnceThenBroken(TTestVfsTree& Tree, TVfsNoticeRecorder& Notices)
{
  Tree.Root->BeginLoad();
  const IVfsEntryExRef link = Tree.Root->GetChild("l", etLink, false);
  link->SetLinkPath("/elsewhere");
  // Creates the target on the assumption that the link leads to a file. The target goes by the
  // link's name, which is why its removal below is reported as l.
  const IVfsEntryExRef fileTarget = link->GetLinkTarget(etFile, false);
  Tree.Root->EndLoad();
  EXPECT_TRUE(fileTarget->IsLinkTarget());
  EXPECT_EQ(link->LinkTarget(), fileTarget);
  Notices.Take();
  fileTarget->SwitchLinkTargetType();
  const IVfsEntryExRef dirTarget = link->LinkTarget();
  ASSERT_TRUE(dirTarget);
  EXPECT_EQ(dirTarget->EntryType(), etDir);
  EXPECT_FALSE(link->IsLinkBroken());
  EXPECT_THAT(Notices.Take(), Contains("l:removed"));  // the old target leaves at once
  // Both types have now been tried, so no target is left; the path stays, since it describes the
  // link and not what was found there.
  dirTarget->SwitchLinkTargetType();
  EXPECT_TRUE(link->IsLinkBroken());
  EXPECT_FALSE(link->LinkTarget());
  EXPECT_EQ(link->LinkPath(), "/elsewhere");
}

void ALinkBackToAnAncestorIsRecursive(TTestVfsTree& Tree, TVfsNoticeRecorder&)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"a", etDir}});
  const IVfsEntryExRef a = TTestVfsTree::Child(Tree.Root.get(), "a");
  a->BeginLoad();
  const IVfsEntryExRef link = a->GetChild("up", etLink, false);
  const IVfsEntryExRef target = link->GetLinkTarget(etDir, false);
  a->EndLoad();
  EXPECT_FALSE(target->IsLinkRecursive(nullptr));  // inodes unknown: nothing to compare
  // Builds a chain of root 1 and folder 2 with the target inside the folder. The target loops when
  // its inode equals that of a folder above it.
  Tree.Root->SetInode(1);
  a->SetInode(2);
  target->SetInode(2);
  EXPECT_TRUE(target->IsLinkRecursive(nullptr));
  // Now matches the root, two levels up, which shows that the walk goes on past the immediate
  // folder.
  target->SetInode(1);
  EXPECT_TRUE(target->IsLinkRecursive(nullptr));
  EXPECT_FALSE(target->IsLinkRecursive(a.get()));  // the walk stops at the given entry
  target->SetInode(3);
  EXPECT_FALSE(target->IsLinkRecursive(nullptr));
  EXPECT_FALSE(link->IsLinkRecursive(nullptr));  // only a folder target can loop
  // The target's own size never counts in the folder's sum.
  EXPECT_EQ(EntrySize(a.get()), -1);  // the link's own size is unknown
  // Only the link's own size was missing; once it is 10 the folder's sum is 10, although the
  // target's size was not set.
  link->SetSize(10);
  EXPECT_EQ(EntrySize(a.get()), 10);
}

// Checks that renaming a loaded folder yields a new folder that is loaded too, with its children
// and their computed values, and then what a forced reload discards.
void ARenamedFolderTakesItsListingAlong(TTestVfsTree& Tree, TVfsNoticeRecorder&)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"d", etDir}, {"f", etFile, 1}});
  const IVfsEntryExRef d = TTestVfsTree::Child(Tree.Root.get(), "d");
  TTestVfsTree::Load(d.get(), {{"x", etFile, 3}});
  TTestVfsTree::Child(d.get(), "x")->SetCRC32(42);
  const IVfsEntryExRef e = d->SetName("e", false);
  EXPECT_TRUE(e->IsLoaded());
  // Looked up again under the new folder, to show that the child is reachable there without
  // another listing.
  const IVfsEntryExRef x = TTestVfsTree::Child(e.get(), "x");
  ASSERT_TRUE(x);
  std::uint32_t crc;
  EXPECT_EQ(x->GetCRC32(crc), gaValid);  // copied with the file
  EXPECT_EQ(crc, 42u);
  EXPECT_EQ(EntrySize(e.get()), 3);
  EXPECT_EQ(EntrySize(Tree.Root.get()), 4);
  // A forced reload makes the folder unloaded until the next listing;
  // with content, cached values go.
  e->ForceReload(false);
  EXPECT_FALSE(e->IsLoaded());
  // Passing false gives up only the loaded state; the child and its checksum stay readable
  // meanwhile.
  EXPECT_EQ(x->GetCRC32(crc), gaValid);
  // Called on the root, yet it reaches x two levels down, so the reload works through the whole
  // subtree.
  Tree.Root->ForceReload(true);
  EXPECT_EQ(x->GetCRC32(crc), gaNotAvailable);
  TTestVfsTree::Load(e.get(), {{"x", etFile, 3}});
  EXPECT_TRUE(e->IsLoaded());
  EXPECT_EQ(EntrySize(Tree.Root.get()), 4);
}

void NamesAreBytesAndComparedComposed(TTestVfsTree& Tree, TVfsNoticeRecorder&)
{
  // The first two spell the same word: e followed by the combining accent U+0301, and the single
  // character U+00E9. The third is no valid UTF-8, so it has no composed form and must pass
  // through byte for byte.
  const std::string decomposed = "cafe\xCC\x81", composed = "caf\xC3\xA9", latin1 = "caf\xE9\xFF";
  TTestVfsTree::Load(Tree.Root.get(), {{decomposed, etFile, 1}, {latin1, etFile, 2}});
  const IVfsEntryExRef cafe = TTestVfsTree::Child(Tree.Root.get(), decomposed);
  EXPECT_EQ(cafe->Name(), decomposed);
  EXPECT_EQ(cafe->NormalizedName(), composed);
  // True when the normalized form differs from the stored name, as here; it does not mean that the
  // name is already composed. For the invalid bytes below it is false.
  EXPECT_TRUE(cafe->NameIsNormalized());
  IVfsEntryExRef found;
  // The last argument decides whether the composed form may match: false compares the stored name
  // only, true also finds the decomposed child.
  EXPECT_FALSE(Tree.Root->FindChild(composed, found, false));
  EXPECT_TRUE(Tree.Root->FindChild(composed, found, true));
  EXPECT_EQ(found, cafe);
  const IVfsEntryExRef bytes = TTestVfsTree::Child(Tree.Root.get(), latin1);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->NormalizedName(), latin1);
  EXPECT_FALSE(bytes->NameIsNormalized());
  // The ASCII letters match without regard to case, while the two bytes beyond ASCII have to be
  // identical.
  EXPECT_EQ(TTestVfsTree::Child(Tree.Root.get(), "CAF\xE9\xFF"), bytes);
}

void AStoreWithoutSecondsReportsRefinedTimesAsMetadata(TTestVfsTree& Tree, TVfsNoticeRecorder& Notices)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"f", etFile, 1}});
  const IVfsEntryExRef f = TTestVfsTree::Child(Tree.Root.get(), "f");
  // Times are days with the time of day as fraction, so a whole number carries no time.
  f->SetLastModified(45000);  // midnight
  Notices.Take();
  f->SetLastModified(45000.75);
  // The first change only adds a time to the same day, 45000, which counts as a refinement; this
  // one moves to day 45003 and so means new content.
  f->SetLastModified(45003.5);
  EXPECT_THAT(Notices.Take(), ElementsAre("f:metadata", "f:content"));
}

// A case runs only if it has a row here. An empty feature set gives the default tree; two rows
// need a particular feature.
const TEntryCase EntryCases[] = {
    {"ComputedValuesOfEmptyAndExecutableFiles", {}, ComputedValuesOfEmptyAndExecutableFiles},
    {"SizesAroundTwoToThe31", {}, SizesAroundTwoToThe31},
    {"SizesPastSixtyFourBitsStopAtTheLargest", {}, SizesPastSixtyFourBitsStopAtTheLargest},
    {"DosAttributeRules", {}, DosAttributeRules},
    {"UnknownSizesArePushedUp", {}, UnknownSizesArePushedUp},
    {"BracketsKeepTheMostSignificantNotice", {}, BracketsKeepTheMostSignificantNotice},
    {"ContentAttributesSetInTheBracketSurviveIt", {}, ContentAttributesSetInTheBracketSurviveIt},
    {"ListingsRaiseNoticesForWhatChanged", {}, ListingsRaiseNoticesForWhatChanged},
    {"AnAbortedLoadKeepsTheChildren", {}, AnAbortedLoadKeepsTheChildren},
    {"ACaseOnlyRenameKeepsTheObject", {}, ACaseOnlyRenameKeepsTheObject},
    {"ACaseSensitiveFolderRenamesToANewEntry", {vrfCaseSensitive}, ACaseSensitiveFolderRenamesToANewEntry},
    {"ARemovedFolderComesBackAsTheSameObject", {}, ARemovedFolderComesBackAsTheSameObject},
    {"AnArchiveFolderAskedAsAFileStaysAFolder", {}, AnArchiveFolderAskedAsAFileStaysAFolder},
    {"ALinkTargetIsSwitchedOnceThenBroken", {}, ALinkTargetIsSwitchedOnceThenBroken},
    {"ALinkBackToAnAncestorIsRecursive", {}, ALinkBackToAnAncestorIsRecursive},
    {"ARenamedFolderTakesItsListingAlong", {}, ARenamedFolderTakesItsListingAlong},
    {"NamesAreBytesAndComparedComposed", {}, NamesAreBytesAndComparedComposed},
    {"AStoreWithoutSecondsReportsRefinedTimesAsMetadata", {vrfTruncTimes}, AStoreWithoutSecondsReportsRefinedTimesAsMetadata},
};

}  // namespace

class VfsEntryCase : public testing::TestWithParam<TEntryCase> {};

TEST_P(VfsEntryCase, Holds)
{
  // Declared before the tree, so it is constructed first and destroyed last: it outlives the tree
  // whose notices it records.
  TVfsNoticeRecorder notices;
  TTestVfsTree tree(GetParam().Features);
  GetParam().Run(tree, notices);
}

// Names the tests after the cases; without the generator they would be numbered, and adding a row
// would shift the numbers.
INSTANTIATE_TEST_SUITE_P(Cases, VfsEntryCase, testing::ValuesIn(EntryCases),
                         [](const testing::TestParamInfo<TEntryCase>& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// Attributes

TEST(VfsEntryAttributes, BinaryValuesMoveAroundStringsAndFlags)
{
  // The registrations cover the shapes kept here: two binary sizes, a string, a flag and an
  // integer. Each answers a bit that serves as the key in the calls below.
  const std::uint32_t three = RegisterVfsCustomAttribute("Test three bytes", 3);
  const std::uint32_t eight = RegisterVfsCustomAttribute("Test eight bytes", 8);
  const std::uint32_t text = RegisterVfsStringAttribute("Test text");
  const std::uint32_t flag = RegisterVfsFlagAttribute("Test flag");
  const std::uint32_t number = VfsEx()->RegisterExtendedIntegerAttribute("Test number");
  // Registering again, in another case, answers the same bit.
  EXPECT_EQ(RegisterVfsCustomAttribute("TEST THREE BYTES", 3), three);
  EXPECT_EQ(GetVfsAttributeSize(eight), 8u);

  TTestVfsTree tree;
  TTestVfsTree::Load(tree.Root.get(), {{"f", etFile, 1}});
  const IVfsEntryExRef f = TTestVfsTree::Child(tree.Root.get(), "f");
  IVfsExtendedAttributes& attrs = f->ExAttr();
  const std::uint8_t threeBytes[3] = {1, 2, 3};
  const std::uint64_t eightBytes = 0x1122334455667788;
  attrs.SetCustomAttr(eight, &eightBytes);
  attrs.SetStringAttr(text, "some text");
  attrs.SetFlagAttr(flag, true);
  // Registered first but stored after eight, so a value is also added while others are already in
  // place.
  attrs.SetCustomAttr(three, threeBytes);
  attrs.SetIntegerAttr(number, -42);
  f->SetInode(77);
  f->SetCRC32(5);

  std::uint8_t readThree[3] = {};
  std::uint64_t readEight = 0;
  ASSERT_TRUE(attrs.GetCustomAttr(three, readThree));
  EXPECT_EQ(std::memcmp(readThree, threeBytes, 3), 0);
  ASSERT_TRUE(attrs.GetCustomAttr(eight, &readEight));
  EXPECT_EQ(readEight, eightBytes);

  // Removing values in the middle keeps the others intact.
  attrs.ClearCustomAttr(three);
  // -1 stands for no inode, so this removes a built-in value while custom ones around it remain.
  f->SetInode(-1);
  EXPECT_FALSE(attrs.GetCustomAttr(three, readThree));
  ASSERT_TRUE(attrs.GetCustomAttr(eight, &readEight));
  EXPECT_EQ(readEight, eightBytes);
  EXPECT_EQ(attrs.GetIntegerAttr(number), -42);
  EXPECT_EQ(attrs.GetStringAttr(text), "some text");
  EXPECT_TRUE(attrs.GetFlagAttr(flag));
  EXPECT_EQ(f->Inode(), -1);
  std::uint32_t crc;
  EXPECT_EQ(f->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, 5u);

  attrs.SetStringAttr(text, "");
  attrs.SetIntegerAttr(number, 0);
  attrs.SetFlagAttr(flag, false);
  EXPECT_EQ(attrs.GetStringAttr(text), "");
  // An empty string, 0 and false are what an absent attribute reads as, so setting them removes
  // the attribute instead of storing it.
  EXPECT_FALSE(AsTVfsEntry(f.get())->HasAttr(text | number | flag));
  // A typed accessor does not read or write a value of another shape.
  EXPECT_THAT([&] { attrs.SetFlagAttr(eight, true); }, testing::Throws<EVfsAttributeError>());
  EXPECT_THAT([&] { attrs.GetIntegerAttr(eight); }, testing::Throws<EVfsAttributeError>());
  EXPECT_THAT([&] { attrs.SetStringAttr(three, "x"); }, testing::Throws<EVfsAttributeError>());
  // The rejected calls must leave the stored value untouched, so it is read once more.
  ASSERT_TRUE(attrs.GetCustomAttr(eight, &readEight));
  EXPECT_EQ(readEight, eightBytes);
}

TEST(VfsEntryAttributes, TheThirtyThirdRegistrationRaises)
{
  // A registry of its own: filling it up here takes no bits from the one the other tests register
  // in.
  TVfsAttributeRegistry registry;  // the built-ins take 14 bits
  // The built-ins are registered already, so this and the next line answer their existing bits;
  // the next one also shows that case does not matter.
  EXPECT_EQ(registry.Register("Resource", 0, vatObject), RESOURCE_ATTR);
  EXPECT_EQ(registry.Register("name (unicode normalization form c)", sizeof(void*), vatString), NORMALIZED_NAME);
  // The same name with another size is another attribute.
  EXPECT_EQ(registry.Register("CRC32", 8, vatBinary), 1u << 14);
  // Takes bits 15 to 31, 17 names. With the 14 built-ins and the second CRC32 at bit 14 that makes
  // 32, all an unsigned 32-bit mask can hold.
  for (int i = 15; i < 32; ++i) registry.Register("Extra " + std::to_string(i), 4, vatBinary);
  EXPECT_EQ(registry.IndexOf(1u << 31), 31);
  EXPECT_THAT([&] { registry.Register("One too many", 4, vatBinary); },
              testing::ThrowsMessage<EVfsAttributeError>(HasSubstr("One too many")));
  // A full registry refuses only new names; the lookup of known ones comes before the check for
  // room.
  EXPECT_EQ(registry.Register("Extra 20", 4, vatBinary), 1u << 20);  // known ones still answer
}

// ---------------------------------------------------------------------------
// Enumeration and children lists

TEST(VfsEntryEnumeration, AnEnumeratorKeepsItsSnapshotWhileFindSeesTheFolder)
{
  TTestVfsTree tree;
  TTestVfsTree::Load(tree.Root.get(), {{"a", etFile, 1}, {"b", etFile, 2}});
  const IVfsEntryExRef link = tree.Root->GetChild("l", etLink, false);
  const IVfsEntryExRef target = link->GetLinkTarget(etDir, false);
  // Both enumerators are created before the reload below, so each has a, b and the link in its
  // snapshot; true makes the second hand out link targets in place of links.
  const IVfsEnumEntriesExRef plain = tree.Root->EnumChildren(false);
  const IVfsEnumEntriesExRef resolving = tree.Root->EnumChildren(true);
  IVfsEntryExRef entry;
  std::vector<TVfsEntryType> types;
  while (resolving->Next(entry)) types.push_back(entry->EntryType());
  EXPECT_THAT(types, ElementsAre(etFile, etFile, etDir));  // the link came out as its target
  ASSERT_TRUE(plain->Next(entry));
  EXPECT_EQ(entry->Name(), "a");

  TTestVfsTree::Load(tree.Root.get(), {{"c", etFile, 3}});
  std::vector<std::string> names;
  // One entry was already taken above. Reset() goes back to the start of the same snapshot, not to
  // the folder's new listing.
  plain->Reset();
  while (plain->Next(entry)) names.push_back(entry->Name());
  EXPECT_THAT(names, ElementsAre("a", "b", "l"));
  // Find() asks the folder as it is now, so it misses a, which Next() has just returned, and finds
  // c, which Next() did not.
  EXPECT_FALSE(plain->Find("a", entry, false));
  EXPECT_TRUE(plain->Find("c", entry, false));

  // Both enumerators are still alive, yet the folder's current list has one reference: they hold
  // the list from before the reload, and the change went into a separate one.
  EXPECT_TRUE(AsTVfsEntry(tree.Root.get())->Children()->ListRefCount() == 1);
}
