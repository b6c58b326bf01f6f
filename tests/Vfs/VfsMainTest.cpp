/*
 * Exercises how entries are compared, sorted, looked up, listed and put into words, along with the
 * path, version, version control and read-only helpers around them. Each test that needs entries
 * builds its own small tree and keeps references to the entries, while raw pointers go to the
 * lists and functions under test. NamesOf turns the resulting lists into plain names, so that
 * order can be checked in one expectation. Executable masks and the version control manager are
 * reached through free functions and belong to no tree.
 */
#include "DvDirSession.h"
#include "VfsMain.h"
#include "VfsTestSupport.h"
#include "VfsVcsImpl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// Entries made directly under a case-sensitive folder, so that every
// spelling is an entry of its own and lists can be checked on their own.
class TLooseEntries {
public:
  TLooseEntries() : FTree({vrfCaseSensitive}) {}
  IVfsEntryExRef Make(const std::string& AName, TVfsEntryType AType = etFile)
  {
    return FTree.Root->GetChild(AName, AType, false);
  }

private:
  // Tests declare the holder before the references they take from it, so those references are
  // released first and the tree goes last.
  TTestVfsTree FTree;
};

// Names come out in list order and are not sorted here, so an ElementsAre on the result also
// checks the sorting.
std::vector<std::string> NamesOf(const TVfsEntryList& AList)
{
  std::vector<std::string> names;
  for (int i = 0; i < AList.Count(); ++i) names.push_back(AList.Items(i)->Name());
  return names;
}

std::vector<std::string> NamesOf(const TVfsEntryDynArray& AArray)
{
  std::vector<std::string> names;
  for (const IVfsEntryRef& e : AArray) names.push_back(e->Name());
  return names;
}

}  // namespace

TEST(VfsEntryList, FindMatchesComposedAndDecomposedSpellingsByTheListsCase)
{
  TLooseEntries entries;
  const std::string nfd = "re\xCC\x81sume\xCC\x81.txt", nfc = "r\xC3\xA9sum\xC3\xA9.txt";
  const std::string badUtf8 = "data\xFF.bin";
  const IVfsEntryExRef decomposed = entries.Make(nfd);
  const IVfsEntryExRef upper = entries.Make("A.TXT");
  const IVfsEntryExRef lower = entries.Make("a.txt");
  const IVfsEntryExRef bytes = entries.Make(badUtf8);
  const IVfsEntryExRef other = entries.Make("b.txt");

  // The same five entries go through both modes, so each expectation below either holds for both
  // or spells out how they differ.
  for (const bool caseSensitive : {false, true}) {
    SCOPED_TRACE(caseSensitive ? "case-sensitive" : "case-insensitive");
    TVfsEntryList list;
    // Added out of order on purpose: the positions checked below are right only if SetSorted
    // really sorts what is already in the list.
    for (IVfsEntry* e : {other.get(), bytes.get(), lower.get(), decomposed.get(), upper.get()}) list.Add(e);
    list.SetCaseSensitive(caseSensitive);
    list.SetSorted(true);
    int index;
    // Composed and decomposed spellings meet when normalization may be ignored.
    EXPECT_TRUE(list.Find(nfd, index, false));
    EXPECT_EQ(list.Items(index), decomposed.get());
    EXPECT_FALSE(list.Find(nfc, index, false));
    EXPECT_TRUE(list.Find(nfc, index, true));
    EXPECT_EQ(list.Items(index), decomposed.get());
    // A name that is no UTF-8 is upper-cased around its odd byte.
    EXPECT_EQ(list.Find("DATA\xFF.BIN", index, false), !caseSensitive);
    // With the last argument true the capital spelling is found even in the case-sensitive list,
    // so that argument loosens letter case as well as normalization.
    ASSERT_TRUE(list.Find("DATA\xFF.BIN", index, true));
    EXPECT_EQ(list.Items(index), bytes.get());
    EXPECT_TRUE(list.Find(badUtf8, index, false));
    // Letter case.
    ASSERT_TRUE(list.Find("a.txt", index, false));
    if (caseSensitive) {
      EXPECT_EQ(list.Items(index), lower.get());
      ASSERT_TRUE(list.Find("A.TXT", index, false));
      EXPECT_EQ(list.Items(index), upper.get());
      EXPECT_FALSE(list.Find("A.txt", index, false));
      EXPECT_THAT(NamesOf(list), ElementsAre("A.TXT", "a.txt", "b.txt", badUtf8, nfd));
    } else {
      // Both spellings compare equal here, so either one is a correct hit and their order among
      // themselves is left open.
      EXPECT_THAT(list.Items(index), testing::AnyOf(lower.get(), upper.get()));
      EXPECT_TRUE(list.Find("A.txt", index, false));
    }
    // A miss answers where the name would go.
    EXPECT_FALSE(list.Find("aa.txt", index, false));
    // Upper-cased, "AA.TXT" sorts after both spellings of "A.TXT", since 'A' (0x41) is greater
    // than '.' (0x2E), and before "B.TXT". That gives index 2 in both modes.
    EXPECT_EQ(index, 2);
  }
}

TEST(VfsEntryList, IndexCacheFollowsInsertsAndDeletes)
{
  TLooseEntries entries;
  const IVfsEntryExRef a = entries.Make("a"), b = entries.Make("b"), c = entries.Make("c");
  TVfsEntryList list;
  list.Add(a.get());
  list.Add(c.get());
  EXPECT_EQ(list.IndexOf(c.get()), 1);  // cached
  // The list goes from a, c to b, a, c. An index remembered from the lookup above would still
  // answer 1.
  list.Insert(0, b.get());
  EXPECT_EQ(list.IndexOf(c.get()), 2);
  list.Delete(0);
  EXPECT_EQ(list.IndexOf(c.get()), 1);
  // Remove answers the index the entry had. The next lookup must miss, although the same entry was
  // found a moment ago.
  EXPECT_EQ(list.Remove(c.get()), 1);
  EXPECT_EQ(list.IndexOf(c.get()), -1);
  EXPECT_THAT([&] { list.Items(5); },
              testing::ThrowsMessage<EListError>(testing::StrEq("List index (5) out of bounds")));
  // The list holds its own references.
  TVfsEntryList copy;
  copy.Assign(list);
  // Counted after Assign, when both lists hold the entry. Clearing one list gives back exactly one
  // reference and the copy keeps its own.
  const std::int32_t before = AsTVfsEntry(a.get())->RefCount();
  list.Clear();
  EXPECT_EQ(AsTVfsEntry(a.get())->RefCount(), before - 1);
}

TEST(VfsEntryList, SortCompareEntriesNamesWhatDiffers)
{
  TLooseEntries entries;
  const IVfsEntryExRef lower = entries.Make("a.txt"), upper = entries.Make("A.txt");
  const IVfsEntryExRef nfd = entries.Make("e\xCC\x81"), nfc = entries.Make("\xC3\xA9");
  const IVfsEntryExRef b = entries.Make("b.txt");
  struct TCase {
    IVfsEntry *A, *B;
    bool CaseSensitive;
    int Result;
    TCompareEntriesDetails Details;
  } cases[] = {
      {lower.get(), b.get(), false, -1, {cedFilenameMismatch}},
      {lower.get(), upper.get(), false, 0, {}},
      {lower.get(), upper.get(), true, 1, {cedCaseMismatch}},
      {upper.get(), lower.get(), true, -1, {cedCaseMismatch}},
      {nfd.get(), nfc.get(), false, -1, {cedNormalizationFormMismatch}},  // "E\xCC\x81" before "\xC3\x89"
      {nfc.get(), nfd.get(), true, 1, {cedNormalizationFormMismatch}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.A->Name() + " / " + c.B->Name());
    // Filled with values beforehand, so that the pair with no expected details proves the call
    // overwrites the set and does not just add to it.
    TCompareEntriesDetails details{cedFilenameMismatch, cedCaseMismatch};
    EXPECT_EQ(SortCompareEntries(c.A, c.B, c.CaseSensitive, &details), c.Result);
    EXPECT_EQ(details, c.Details);
  }
  // Without a case argument letter case counts when both parents are
  // case-sensitive.
  EXPECT_EQ(SortCompareEntries(lower.get(), upper.get()), 1);
  TTestVfsTree insensitive;
  // Two folders, one for each spelling, because a case-insensitive folder need not keep "a.txt"
  // and "A.txt" apart.
  TTestVfsTree::Load(insensitive.Root.get(), {{"d1", etDir}, {"d2", etDir}});
  const IVfsEntryExRef inD1 = TTestVfsTree::Child(insensitive.Root.get(), "d1")->GetChild("a.txt", etFile, false);
  const IVfsEntryExRef inD2 = TTestVfsTree::Child(insensitive.Root.get(), "d2")->GetChild("A.txt", etFile, false);
  EXPECT_EQ(SortCompareEntries(inD1.get(), inD2.get()), 0);
  // One parent is case-insensitive and the other case-sensitive: a single insensitive side is
  // enough for letter case not to count.
  EXPECT_EQ(SortCompareEntries(inD1.get(), upper.get()), 0);

  // Names copied once (VfsSortNameOf) order as the entries do, and the order
  // is that of the upper-cased normalized names, byte by byte: prefixes,
  // multi-byte letters, decomposed forms and bytes outside UTF-8.
  std::vector<IVfsEntryExRef> all;
  for (const char* name : {"ab", "aB", "abc", "\xC3\x89", "\xFF", "a\xFF", "A\xFF", "z", "\xC3\x9F", "\xE1\xBA\x9E"})
    all.push_back(entries.Make(name));
  for (const IVfsEntryExRef& e : {lower, upper, nfd, nfc, b}) all.push_back(e);
  // std::string::compare promises only the sign of its result, while SortCompareEntries is
  // expected to answer -1, 0 or 1.
  const auto sign = [](int c) { return (c > 0) - (c < 0); };
  // All 15 entries are paired with each other in both directions and with themselves, which makes
  // 225 pairs, each compared in both case modes.
  for (const IVfsEntryExRef& x : all)
    for (const IVfsEntryExRef& y : all) {
      SCOPED_TRACE(x->Name() + " / " + y->Name());
      const TVfsSortName nx = VfsSortNameOf(x.get()), ny = VfsSortNameOf(y.get());
      for (bool caseSensitive : {false, true}) {
        const int byEntries = SortCompareEntries(x.get(), y.get(), caseSensitive, nullptr);
        EXPECT_EQ(SortCompareNames(nx, ny, caseSensitive), byEntries);
        // std::string compares its bytes as unsigned, so "\xFF" sorts after all ASCII letters
        // here.
        const int upperOrder = sign(VfsUpperCase(x->NormalizedName()).compare(VfsUpperCase(y->NormalizedName())));
        // A tie says nothing about the result: "a.txt" and "A.txt" are equal once upper-cased, yet
        // compare as 0 or 1 depending on the case argument. For such pairs only the agreement of
        // the two functions is checked.
        if (upperOrder != 0) {
          EXPECT_EQ(byEntries, upperOrder);
        }
      }
    }
}

TEST(VfsEntryEnumToArray, FoldersFirstThenLogicalNameOrder)
{
  TTestVfsTree tree;
  TTestVfsTree::Load(tree.Root.get(), {{"file10", etFile, 1}, {"zeta", etDir},   {"file2", etFile, 1},
                                       {"Alpha", etDir},      {"file1", etFile, 1}, {"x.zip", etFile, 1}});
  // A resource of its own makes this file count as a container. It still sorts among the files in
  // the full list, but survives when only containers are asked for.
  TTestVfsTree::Child(tree.Root.get(), "x.zip")->SetResource(std::make_unique<TTestVfsResource>());
  IVfsEnumEntriesExRef all = tree.Root->EnumChildren(false);
  EXPECT_THAT(NamesOf(EntryEnumToArray(all.get(), false)),
              ElementsAre("Alpha", "zeta", "file1", "file2", "file10", "x.zip"));
  // Enumerated afresh, since the first enumeration has already been read to its end.
  all = tree.Root->EnumChildren(false);
  EXPECT_THAT(NamesOf(EntryEnumToArray(all.get(), true)), ElementsAre("Alpha", "zeta", "x.zip"));
}

TEST(VfsPaths, GetNextPathNameCutsOneComponent)
{
  struct {
    std::string Path, Name, Rest;
  } cases[] = {
      {"//a//b", "a", "/b"}, {"/", "", ""}, {"", "", ""}, {"a", "a", ""}, {"a/b/c", "a", "b/c"}, {"///", "", ""},
  };
  for (auto& c : cases) {
    std::string path = c.Path;
    // The call shortens path in place, so repeated calls walk a path. From "//a//b" it takes "a"
    // and one slash, leaving "/b", whose leading slash the next call skips. An empty name means
    // that nothing is left.
    EXPECT_EQ(GetNextPathName(path), c.Name) << c.Path;
    EXPECT_EQ(path, c.Rest) << c.Path;
  }
}

TEST(VfsPaths, RootAndMutualParent)
{
  // The finished tree is /a/x/g, /a/f and /b, with g and f as files.
  TTestVfsTree tree;
  TTestVfsTree::Load(tree.Root.get(), {{"a", etDir}, {"b", etDir}});
  const IVfsEntryExRef a = TTestVfsTree::Child(tree.Root.get(), "a");
  TTestVfsTree::Load(a.get(), {{"x", etDir}, {"f", etFile, 1}});
  const IVfsEntryExRef x = TTestVfsTree::Child(a.get(), "x");
  TTestVfsTree::Load(x.get(), {{"g", etFile, 1}});
  const IVfsEntryExRef g = TTestVfsTree::Child(x.get(), "g");
  const IVfsEntryExRef f = TTestVfsTree::Child(a.get(), "f");
  const IVfsEntryExRef b = TTestVfsTree::Child(tree.Root.get(), "b");

  EXPECT_EQ(GetRootEntry(g.get()), tree.Root);
  EXPECT_FALSE(GetRootEntry(nullptr));
  EXPECT_EQ(GetMutualParent(g.get(), f.get()), a);  // g's chain meets f's parent
  EXPECT_EQ(GetMutualParent(f.get(), g.get()), a);  // f's chain meets x
  EXPECT_EQ(GetMutualParent(b.get(), g.get()), tree.Root);
  // A null entry sets no limit, so the answer is simply the parent of the other one.
  EXPECT_EQ(GetMutualParent(nullptr, g.get()), x);
  // The root has no parent, so nothing can be shared with it, even though g lies below it.
  EXPECT_FALSE(GetMutualParent(g.get(), tree.Root.get()));
}

TEST(VfsVersions, PackCompareAndTexts)
{
  EXPECT_EQ(VersionToStr(MakeVersion(1, 2, 3, 4)), "1.2.3.4");
  EXPECT_EQ(VersionToStr(NIL_VERSION), "");
  // Each part takes 16 bits, with the first part lowest, so the last part weighs most in the
  // packed number.
  EXPECT_EQ(MakeVersion(1, 2, 3, 4), 0x0004000300020001u);
  // Parts left out count as zero.
  EXPECT_EQ(StrToVersion("5.6"), MakeVersion(5, 6, 0, 0));
  EXPECT_EQ(StrToVersion(""), NIL_VERSION);
  EXPECT_EQ(StrToVersion("65535.1.2.3"), MakeVersion(65535, 1, 2, 3));
  // Parts compare as numbers: 10 is above 9, although "1.10" sorts before "1.9" as text.
  EXPECT_EQ(CompareVersion(StrToVersion("1.10.0.0"), StrToVersion("1.9.0.0")), 1);
  EXPECT_EQ(CompareVersion(MakeVersion(1, 0, 0, 2), MakeVersion(1, 0, 0, 10)), -1);
  EXPECT_EQ(CompareVersion(MakeVersion(0, 0, 0, 1), MakeVersion(0, 0, 0, 1)), 0);
  EXPECT_THAT([] { StrToVersion("1.x"); }, testing::Throws<EConvertError>());
}

TEST(VfsTexts, VcsStatusNeedsControlled)
{
  EXPECT_EQ(VcsStatusToStr({vcsCheckedOut, vcsDeleted}), "");
  // One text stands for the whole set: checked out wins over deleted, and plain "controlled"
  // appears only when neither is set.
  EXPECT_EQ(VcsStatusToStr({vcsControlled, vcsCheckedOut, vcsDeleted}), "checked out");
  EXPECT_EQ(VcsStatusToStr({vcsControlled, vcsDeleted}), "deleted");
  EXPECT_EQ(VcsStatusToStr({vcsControlled}), "controlled");
}

TEST(VfsTexts, LastModifiedDropsSecondsOnlyWhereTheStoreHasNone)
{
  const TDateTime withSeconds = VtEncodeDateTime(2024, 5, 6, 10, 30, 15, 0);
  const TDateTime withMinutes = VtEncodeDateTime(2024, 5, 6, 10, 30, 0, 0);
  const TDateTime midnight = VtEncodeDateTime(2024, 5, 6, 0, 0, 0, 0);
  for (const bool truncates : {false, true}) {
    TTestVfsTree tree(truncates ? TVfsResourceFeatures{vrfTruncTimes} : TVfsResourceFeatures{});
    TTestVfsTree::Load(tree.Root.get(), {{"f", etFile, 1}});
    const IVfsEntryExRef f = TTestVfsTree::Child(tree.Root.get(), "f");
    // No time has been set on the entry yet, and that gives an empty text rather than some default
    // date.
    EXPECT_EQ(VfsLastModifiedToStr(f.get(), dsShortDate), "");
    const struct {
      TDateTime Time;
      TVtLocaleTimeStyle Style;
    } cases[] = {{withSeconds, tsMediumTime},
                 {withMinutes, truncates ? tsShortTime : tsMediumTime},
                 {midnight, truncates ? tsNoTime : tsMediumTime}};
    // The expected text is formatted with the same locale function, so only the choice of style is
    // tested. 10:30:15 keeps its seconds even in a truncating store, while 10:30:00 loses them
    // only there, and midnight there shows the date alone.
    for (const auto& c : cases) {
      f->SetLastModified(c.Time);
      EXPECT_EQ(VfsLastModifiedToStr(f.get(), dsShortDate), VtDateToLocaleStr(c.Time, dsShortDate, c.Style));
    }
  }
}

TEST(VfsTexts, ExecutableMasks)
{
  EXPECT_TRUE(IsExeFileType("setup.EXE"));
  EXPECT_FALSE(IsExeFileType("script.sh"));
  // The list holds an empty mask between the two semicolons and repeats an extension that was
  // recognised before. The check that "script.sh" is no executable has to come ahead of this call.
  ExeFileMasksAdd("*.sh;;*.exe");
  EXPECT_TRUE(IsExeFileType("script.sh"));
}

TEST(VfsVcs, NoProviderAnswersNothingDone)
{
  TTestVfsTree tree;
  TTestVfsTree::Load(tree.Root.get(), {{"f", etFile, 1}});
  const IVfsEntryExRef f = TTestVfsTree::Child(tree.Root.get(), "f");
  IVcsManager* vcs = Vcs();
  // The manager exists even when it can do nothing, so callers get empty or false answers from it
  // instead of having to test for null.
  ASSERT_NE(vcs, nullptr);
  EXPECT_TRUE(vcs->GetCapabilities(nullptr, f.get()).Empty());
  EXPECT_FALSE(vcs->CheckOut(nullptr, f.get(), false));
  EXPECT_FALSE(vcs->Add(nullptr, f.get(), true));
  EXPECT_FALSE(vcs->OpenProject(nullptr, f.get()));
  EXPECT_EQ(VcsStatusToStr(f->VcsStatus()), "");
}

TEST(VfsEntryReadOnly, SessionsSeeTheReadOnlyFeatureOfAnEntrysStore)
{
  TTestVfsTree writable;
  TTestVfsTree readOnly({vrfReadOnly});
  TTestVfsTree::Load(readOnly.Root.get(), {{"sub", etDir}});
  EXPECT_FALSE(DvEntryReadOnly(writable.Root.get()));
  EXPECT_TRUE(DvEntryReadOnly(readOnly.Root.get()));
  // A child reaches the store through its parents.
  EXPECT_TRUE(DvEntryReadOnly(TTestVfsTree::Child(readOnly.Root.get(), "sub").get()));
  // No entry counts as writable, so a caller that must refuse a missing entry has to check for it
  // separately.
  EXPECT_FALSE(DvEntryReadOnly(nullptr));
}
