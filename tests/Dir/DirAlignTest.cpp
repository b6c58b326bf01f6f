// Child alignment over real listings: the pairing rules as one table, and
// random listings in which every entry must land in exactly one row.
#include "DirAlign.h"
#include "DirBuildJob.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "DirTreeTestSupport.h"
#include "DirTreeWork.h"
#include "VfsJobs.h"
#include "VfsResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// An archive's store attached to a file entry, so the entry is a container.
class TDirAlignTestArchiveResource : public TVfsResource {
public:
  std::string GetSpec(IVfsEntry* /*AEntry*/) override { return "archive://align"; }
  TVfsResourceFeatures Features() override { return {}; }
  TVfsResourceOperations Operations() override { return TVfsResourceOperations{vroGetStream}; }
};

struct TDirAlignTestWith {
  std::string Find, Replace;
  bool LeftIsSrc = true;
  std::string PathMask;
};

struct TDirAlignTestOptions {
  bool CaseSensitive = true;
  bool Normalized = true;
  bool IgnoreExts = false;
  std::optional<TDirArchiveHandling> Handling;
  bool Flattened = false;
  std::vector<TDirAlignTestWith> AlignWiths;
};

class TDirAlignTest : public TDirTreeTest {
protected:
  // Build jobs delete the rows they still hold: they end before the session.
  ~TDirAlignTest() override
  {
    for (auto& context : Contexts) {
      context->Cancel();
      context->WaitFor();
    }
    Contexts.clear();
  }

  // Files by spec below the test folder: "L/x/" a folder, "L/l@t" a link to
  // t, "L/a.zip!" an archive, anything else a file.
  void MakeSpec(const std::string& Spec)
  {
    if (Spec.back() == '/') {
      MakeDir(Spec);
    } else if (const std::size_t at = Spec.find('@'); at != std::string::npos) {
      MakeLink(Spec.substr(0, at), Spec.substr(at + 1));
    } else {
      MakeFile(Spec.back() == '!' ? Spec.substr(0, Spec.size() - 1) : Spec, "x");
    }
  }
  void AttachArchives(const std::vector<std::string>& Specs)
  {
    for (const std::string& spec : Specs)
      if (spec.back() == '!') {
        IVfsEntryRef entry = Resolve(spec.substr(0, spec.size() - 1));
        ASSERT_TRUE(entry) << spec;
        AsTVfsEntry(entry.get())->SetResource(std::make_unique<TDirAlignTestArchiveResource>());
      }
  }
  // A session whose base folders are Prefix + "L", Prefix + "R"... (a new
  // prefix per case, so no listing of an earlier case is met again).
  void NewSession(std::string_view Sides, const std::string& Prefix)
  {
    EndJobs();
    if (Sides == "LR")
      Session = std::make_unique<TDirCompareSession>();
    else
      Session = std::make_unique<TDirMergeSession>();
    BaseSides = std::string(Sides);
    BasePrefix = Prefix;
    SetBases();
  }
  // The jobs made so far end (before the session or the rows they were
  // made for go).
  void EndJobs()
  {
    for (auto& context : Contexts) {
      context->Cancel();
      context->WaitFor();
    }
    Contexts.clear();
  }
  // The root row holds the session's base folders, built. A change of an
  // alignment rule clears the tree; the bases are then set again.
  void SetBases()
  {
    for (char side : BaseSides) {
      MakeDir(BasePrefix + side);
      Session->SetEntryEx(SideOf(side), Resolve(BasePrefix + side).get());
    }
    // Rows are made by hand here, not from change notices.
    for (char side : BaseSides) Tree().Work().RemoveEntryWatch(Tree().GetEntry(Tree().Root(), SideOf(side)));
    Tree().SetFlag(Tree().Root(), dirFlagBuilt, true);
  }
  std::string BaseSides, BasePrefix;
  void ApplyOptions(const TDirAlignTestOptions& Options)
  {
    Rules().SetBools(TDirRules::ipNormalizedAlignment, Options.Normalized);
    Rules().SetBools(TDirRules::ipIgnoreFileExts, Options.IgnoreExts);
    if (Options.Handling) Rules().SetArchiveHandling(*Options.Handling);
    if (Options.Flattened) State().SetDirHandling(dirFlatten);
    for (const TDirAlignTestWith& with : Options.AlignWiths) {
      TDirAlignWithItem& item = *Rules().AlignWiths().Items(Rules().AlignWiths().Add(&TDirAlignWithItem::ClassRec));
      item.SetFindStr(with.Find);
      item.SetReplaceStr(with.Replace);
      item.SetLeftIsSrc(with.LeftIsSrc);
      item.SetPathMask(with.PathMask);
    }
    if (!Tree().GetEntry(Tree().Root(), dsLeft)) SetBases();
  }

  // The children of a folder entry as the file system lists them.
  IVfsEnumEntriesRef Listing(IVfsEntry* Folder)
  {
    TJobContext* context = NewContext();
    TJob* job = Folder->EnumChildren(context, false);
    context->Run();
    context->WaitFor();
    return VfsEnumJobResult(job);
  }
  // Every file below Folder, folders entered.
  void CollectFiles(IVfsEntry* Folder, TVfsEntryList& List)
  {
    IVfsEnumEntriesRef listing = Listing(Folder);
    for (IVfsEntryRef entry; listing->Next(entry);)
      if (entry->IsDir())
        CollectFiles(entry.get(), List);
      else
        List.Add(entry.get());
  }

  // Aligns the children of Node (the root for nullptr) on Sides.
  std::vector<std::string> AlignRow(PVtNode Node, std::string_view Sides, bool CaseSensitive)
  {
    Listed = {};
    auto* job = NewContext()->MakeJob<TDirBuildFolderJob>(*Session, Node, TDirBuildOptions(), TDirSides());
    job->CaseSensitive = CaseSensitive;
    if (Tree().GetFlattened()) {
      TDirMutableAlignEnumerator flat;
      for (char side : Sides) {
        TVfsEntryList& list = flat.GetEntries(SideOf(side));
        CollectFiles(Tree().GetEntry(Tree().Root(), SideOf(side)), list);
        for (int i = 0; i < list.Count(); ++i) Listed[SideOf(side)].emplace_back(list.Items(i));
        list.SetCaseSensitive(CaseSensitive);
        list.SetSorted(true);
      }
      job->AlignComparison(flat);
    } else {
      TDirSimpleAlignEnumerator simple;
      for (char side : Sides) {
        IVfsEnumEntriesRef listing = Listing(Tree().GetEntry(Node ? Node : Tree().Root(), SideOf(side)));
        for (IVfsEntryRef entry; listing->Next(entry);) Listed[SideOf(side)].push_back(entry);
        simple.AddEntries(SideOf(side), listing.get());
      }
      job->AlignComparison(simple);
    }
    EXPECT_FALSE(job->CollectOrphans);
    EXPECT_FALSE(job->LeftOrphans || job->RightOrphans);
    return TakeRows(*job, Sides);
  }
  // The job's rows as "left|right|..." ("-" for no entry, paths below the
  // side's base folder, " ~" when paired inexactly); the rows are deleted.
  std::vector<std::string> TakeRows(TDirBuildFolderJob& Job, std::string_view Sides)
  {
    std::vector<std::string> rows;
    RowEntries.clear();
    for (std::int32_t i = 0; i < Job.NewNodeCount(); ++i) {
      PVtNode node = Job.NewNodes()[i];
      std::string row;
      TDirEntryArray entries;
      for (char side : Sides) {
        IVfsEntry* entry = Tree().GetEntry(node, SideOf(side));
        entries[SideOf(side)] = entry;
        if (!row.empty() || side != Sides.front()) row += '|';
        row += entry ? RelName(entry, SideOf(side)) : "-";
      }
      if (Tree().GetFlag(node, dirFlagInexact)) row += " ~";
      rows.push_back(row);
      RowEntries.push_back(entries);
      Tree().DeleteNode(node);
    }
    Job.ReleaseNewNodes();
    return rows;
  }
  std::string RelName(IVfsEntry* Entry, TDirSide Side)
  {
    std::string name = Entry->Name();
    IVfsEntry* base = Tree().GetEntry(Tree().Root(), Side);
    for (IVfsEntryRef p = Entry->Parent(); p && p.get() != base; p = p->Parent()) name = p->Name() + "/" + name;
    return name;
  }

  std::vector<TDirEntryArray> RowEntries;       // of the last TakeRows
  std::array<std::vector<IVfsEntryRef>, 4> Listed;  // of the last AlignRow
};

static std::vector<std::string> DirAlignSorted(std::vector<std::string> Rows)
{
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

// ---------------------------------------------------------------------------
// The pairing rules

TEST_F(TDirAlignTest, PairsChildrenByTheRules)
{
  const std::string nfc = "caf\xC3\xA9", nfd = "cafe\xCC\x81";
  struct TCase {
    const char* Name;
    const char* Sides;
    std::vector<std::string> Files;
    TDirAlignTestOptions Options;
    std::vector<std::string> Rows;
  };
  TDirAlignTestOptions insensitive;
  insensitive.CaseSensitive = false;
  TDirAlignTestOptions noNormal;
  noNormal.Normalized = false;
  TDirAlignTestOptions exts;
  exts.IgnoreExts = true;
  const auto handling = [](TDirArchiveHandling H, bool CaseSensitive) {
    TDirAlignTestOptions o;
    o.Handling = H;
    o.CaseSensitive = CaseSensitive;
    return o;
  };
  const auto with = [](TDirAlignTestWith W) {
    TDirAlignTestOptions o;
    o.AlignWiths.push_back(std::move(W));
    return o;
  };
  TDirAlignTestOptions flat;
  flat.Flattened = true;
  const std::vector<TCase> cases = {
      {"empty", "LR", {}, {}, {}},
      {"case folded", "LR", {"L/Notes.txt", "R/notes.TXT"}, insensitive, {"Notes.txt|notes.TXT"}},
      {"case kept", "LR", {"L/Notes.txt", "R/notes.TXT"}, {}, {"-|notes.TXT", "Notes.txt|-"}},
      {"duplicates under folding", "LR", {"L/a", "L/A", "R/a"}, insensitive, {"A|-", "a|a"}},
      {"folder against file", "LR", {"L/x/", "R/x"}, {}, {"-|x", "x|-"}},
      {"folder against file, folded", "LR", {"L/x/", "R/X"}, insensitive, {"-|X", "x|-"}},
      {"folder against archive as folder", "LR", {"L/x.zip/", "R/x.zip!"}, handling(ahFolderAlways, true),
       {"x.zip|x.zip"}},
      {"folder against archive, folder when opened", "LR", {"L/x.zip/", "R/x.zip!"},
       handling(ahFolderWhenOpened, true), {"x.zip|x.zip"}},
      {"folder against archive as file", "LR", {"L/x.zip/", "R/x.zip!"}, handling(ahFileAlways, true),
       {"-|x.zip", "x.zip|-"}},
      {"folder against archive as file, folded", "LR", {"L/x.zip/", "R/X.zip!"}, handling(ahFileAlways, false),
       {"-|X.zip", "x.zip|-"}},
      {"archive against file as file", "LR", {"L/p.zip!", "R/p.zip"}, handling(ahFileAlways, true), {"p.zip|p.zip"}},
      {"archive against file as folder", "LR", {"L/p.zip!", "R/p.zip"}, handling(ahFolderAlways, true),
       {"-|p.zip", "p.zip|-"}},
      {"normalization", "LR", {"L/" + nfd, "R/" + nfc}, {}, {nfd + "|" + nfc}},
      {"normalization off", "LR", {"L/" + nfd, "R/" + nfc}, noNormal, {"-|" + nfc, nfd + "|-"}},
      {"normalization from the right", "LR", {"L/" + nfc, "R/" + nfd}, {}, {nfc + "|" + nfd}},
      {"extensions ignored", "LR",
       {"L/report.doc", "R/report.txt", "L/a.b.c", "R/a.b.x", "L/d.old/", "R/d.new/", "L/.bashrc", "R/.profile",
        "L/.cfg", "R/.cfg.txt"},
       exts,
       {".cfg|.cfg.txt ~", "a.b.c|a.b.x ~", "report.doc|report.txt ~", "-|.profile", "-|d.new", ".bashrc|-",
        "d.old|-"}},
      {"extensions kept", "LR", {"L/report.doc", "R/report.txt"}, {}, {"-|report.txt", "report.doc|-"}},
      {"link against file", "LR", {"L/a@t", "R/a"}, {}, {"-|a", "a|-"}},
      {"link against link", "LR", {"L/a@t", "R/a@u"}, {}, {"a|a"}},
      {"align with, left to right", "LR", {"L/a.old", "R/a.new", "R/b.new"}, with({"*.old", "*.new", true, ""}),
       {"-|b.new", "a.old|a.new ~"}},
      {"align with, right to left", "LR", {"L/a.old", "R/a.new"}, with({"*.new", "*.old", false, ""}),
       {"a.old|a.new ~"}},
      {"align with, other folder", "LR", {"L/a.old", "R/a.new"}, with({"*.old", "*.new", true, "sub"}),
       {"-|a.new", "a.old|-"}},
      {"three sides", "LRC", {"L/a", "R/a", "C/a", "C/b"}, {}, {"-|-|b", "a|a|a"}},
      {"three sides: no fix-up", "LRC", {"L/" + nfd, "R/" + nfc}, {}, {"-|" + nfc + "|-", nfd + "|-|-"}},
      {"three sides: no align with", "LRC", {"L/a.old", "R/a.new"}, with({"*.old", "*.new", true, ""}),
       {"-|a.new|-", "a.old|-|-"}},
      {"four sides: kinds split, center and output kept", "LRCO", {"L/x/", "R/x", "C/x", "O/x/"}, {},
       {"-|x|x|-", "x|-|-|x"}},
      {"four sides: kinds split, folded", "LRCO", {"L/x/", "R/X", "C/x", "O/X/"}, insensitive,
       {"-|X|x|-", "x|-|-|X"}},
      {"flattened: same folders first", "LR", {"L/x/a/f", "L/y/a/f", "R/y/a/f", "R/z/a/f"}, flat,
       {"x/a/f|z/a/f", "y/a/f|y/a/f"}},
      {"flattened: depths", "LR", {"L/f", "L/x/f", "R/x/f"}, flat, {"f|-", "x/f|x/f"}},
      {"flattened: rest in order", "LR", {"L/p/f", "L/q/f", "R/r/f", "R/s/f"}, flat, {"p/f|r/f", "q/f|s/f"}},
  };
  int index = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string prefix = "c" + std::to_string(index++) + "/";
    std::vector<std::string> files;
    for (const std::string& spec : c.Files) files.push_back(prefix + spec);
    for (const std::string& spec : files) MakeSpec(spec);
    NewSession(c.Sides, prefix);
    ApplyOptions(c.Options);
    AttachArchives(files);
    EXPECT_EQ(DirAlignSorted(AlignRow(nullptr, c.Sides, c.Options.CaseSensitive)), DirAlignSorted(c.Rows));
  }
}

// ---------------------------------------------------------------------------
// Random listings

// Random children on every side (case variants, composed and decomposed
// spellings, extensions, hidden names, folders, links, archives) under random
// rules: every listed entry lands in exactly one row on its side, no row pairs
// entries of kinds that cannot share one, and, case-sensitive without inexact
// rules, the rows are the pairing by exact name and kind.
class TDirAlignRandomTest : public TDirAlignTest {
protected:
  void Check(std::string_view Sides, bool Flattened, unsigned Seed)
  {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::mt19937 random(Seed);
    const auto chance = [&random](int Percent) { return static_cast<int>(random() % 100) < Percent; };
    static const std::vector<std::string> names = {
        "a", "A", "b", "B.txt", "b.txt", "b.TXT", "b.doc", "caf\xC3\xA9", "cafe\xCC\x81", "CAF\xC3\x89",
        ".bashrc", ".profile", "z.zip", "Z.zip", "x.y.z"};
    static const std::vector<std::string> folders = {"", "p/", "q/", "p/r/", "q/r/"};
    const std::string prefix = "s" + std::to_string(Seed) + "/";
    std::vector<std::string> files;
    for (char side : Sides) {
      MakeDir(prefix + side);
      for (const std::string& name : names) {
        if (!chance(45)) continue;
        const std::string path = prefix + side + "/" + (Flattened ? folders[random() % folders.size()] : "") + name;
        switch (random() % (Flattened ? 3 : 4)) {
          case 0: files.push_back(path); break;
          case 1: files.push_back(path + (name.ends_with(".zip") ? "!" : "")); break;
          case 2: files.push_back(path + "@t"); break;
          default: files.push_back(path + "/"); break;
        }
      }
    }
    for (const std::string& spec : files) MakeSpec(spec);
    TDirAlignTestOptions options;
    options.CaseSensitive = chance(50);
    options.Normalized = chance(50);
    options.IgnoreExts = chance(30);
    options.Handling = chance(50) ? ahFileAlways : ahFolderAlways;
    options.Flattened = Flattened;
    if (chance(30)) options.AlignWiths.push_back({"*.txt", "*.doc", chance(50), ""});
    NewSession(Sides, prefix);
    ApplyOptions(options);
    AttachArchives(files);
    const std::vector<std::string> rows = AlignRow(nullptr, Sides, options.CaseSensitive);

    // Every entry once, on its own side.
    for (char c : Sides) {
      const TDirSide side = SideOf(c);
      std::multiset<IVfsEntry*> listed, placed;
      for (const IVfsEntryRef& entry : Listed[side]) listed.insert(entry.get());
      for (const TDirEntryArray& row : RowEntries)
        if (row[side]) placed.insert(row[side].get());
      EXPECT_EQ(placed, listed) << c;
      EXPECT_EQ(std::set<IVfsEntry*>(placed.begin(), placed.end()).size(), placed.size()) << c;
    }
    for (std::size_t i = 0; i < RowEntries.size(); ++i) {
      IVfsEntry* first = nullptr;
      for (const IVfsEntryRef& entry : RowEntries[i]) {
        if (!entry) continue;
        if (!first) {
          first = entry.get();
          continue;
        }
        EXPECT_TRUE(DirCanAlignEntries(first, entry.get(), *options.Handling)) << rows[i];
      }
      EXPECT_TRUE(first) << "a row without entries";
    }

    if (!options.CaseSensitive || options.Normalized || options.IgnoreExts || !options.AlignWiths.empty() || Flattened)
      return;
    // The pairing by exact name and kind.
    std::map<std::pair<std::string, int>, std::map<char, std::string>> byName;
    for (char c : Sides)
      for (const IVfsEntryRef& entry : Listed[SideOf(c)]) {
        const int kind = entry->EntryType() == etLink ? 0
                         : entry->IsContainer() && (*options.Handling != ahFileAlways || !entry->IsFile()) ? 1
                                                                                                              : 2;
        byName[{entry->Name(), kind}][c] = entry->Name();
      }
    std::vector<std::string> expected;
    for (const auto& [key, sides] : byName) {
      std::string row;
      for (char c : Sides) {
        if (c != Sides.front()) row += '|';
        row += sides.contains(c) ? sides.at(c) : "-";
      }
      expected.push_back(row);
    }
    EXPECT_EQ(DirAlignSorted(rows), DirAlignSorted(expected));
  }
};

TEST_F(TDirAlignRandomTest, TwoSides)
{
  for (unsigned seed = 1; seed <= 40; ++seed) Check("LR", false, seed);
}

TEST_F(TDirAlignRandomTest, FourSides)
{
  for (unsigned seed = 101; seed <= 130; ++seed) Check("LRCO", false, seed);
}

TEST_F(TDirAlignRandomTest, Flattened)
{
  for (unsigned seed = 201; seed <= 230; ++seed) Check("LR", true, seed);
}

// ---------------------------------------------------------------------------
// A folder row below the base, and rules changed while the job waits

TEST_F(TDirAlignTest, FolderRowUsesItsPathAndTheRulesOfItsCreation)
{
  for (const char* spec : {"f/L/sub/a.old", "f/R/sub/a.new", "f/L/sub/b.doc", "f/R/sub/b.txt"}) MakeSpec(spec);
  NewSession("LR", "f/");
  TDirAlignTestOptions options;
  options.AlignWiths.push_back({"*.old", "*.new", true, "sub"});
  ApplyOptions(options);
  PVtNode sub = Tree().AddChildCompare(nullptr, {Resolve("f/L/sub"), Resolve("f/R/sub")});
  EXPECT_EQ(DirAlignSorted(AlignRow(sub, "LR", true)), DirAlignSorted({"sub/a.old|sub/a.new ~", "-|sub/b.txt", "sub/b.doc|-"}));

  // What the job copied when it was made holds, whatever the rules say later.
  // Its context is never run: freed, it frees the job without completing
  // it, since the rule change below frees the job's row.
  auto ownContext = std::make_unique<TJobContext>(nullptr);
  auto* job = ownContext->MakeJob<TDirBuildFolderJob>(*Session, sub, TDirBuildOptions(), TDirSides());
  const TDirEntryArray subEntries = Tree().RowEntries(sub);
  EndJobs();
  Rules().AlignWiths().Clear();
  Rules().SetBools(TDirRules::ipIgnoreFileExts, true);
  // The tree was cleared for the new rules: the row is made again.
  SetBases();
  sub = Tree().AddChildCompare(nullptr, subEntries);
  TDirSimpleAlignEnumerator simple;
  for (char side : std::string_view("LR"))
    simple.AddEntries(SideOf(side), Listing(subEntries[SideOf(side)].get()).get());
  job->AlignComparison(simple);
  EXPECT_EQ(DirAlignSorted(TakeRows(*job, "LR")), DirAlignSorted({"sub/a.old|sub/a.new ~", "-|sub/b.txt", "sub/b.doc|-"}));
  ownContext.reset();
  // A job made now sees the change (the names pair without their extensions).
  EXPECT_EQ(DirAlignSorted(AlignRow(sub, "LR", true)),
            DirAlignSorted({"sub/a.old|sub/a.new ~", "sub/b.doc|sub/b.txt ~"}));

  // Rows nobody took go with the job (the sanitizers see any left behind).
  auto* kept = NewContext()->MakeJob<TDirBuildFolderJob>(*Session, sub, TDirBuildOptions(), TDirSides());
  TDirSimpleAlignEnumerator again;
  for (char side : std::string_view("LR"))
    again.AddEntries(SideOf(side), Listing(Tree().GetEntry(sub, SideOf(side))).get());
  kept->AlignComparison(again);
  EXPECT_EQ(kept->NewNodeCount(), 2);
}

// The job aligns on a worker while the main thread changes the rules it was
// made with: it reads its own copies (ThreadSanitizer checks it in CI).
TEST_F(TDirAlignTest, WorkerReadsTheRulesOfItsCreation)
{
  std::vector<std::string> files = {"w/L/x.zip/", "w/R/x.zip!", "w/L/a.old", "w/R/a.new"};
  for (int i = 0; i < 150; ++i)
    for (const char* side : {"w/L/f", "w/R/f"}) files.push_back(side + std::to_string(i) + (i % 2 ? ".c" : ".h"));
  for (const std::string& spec : files) MakeSpec(spec);
  NewSession("LR", "w/");
  TDirAlignTestOptions options;
  options.Handling = ahFolderAlways;
  options.AlignWiths.push_back({"*.old", "*.new", true, ""});
  ApplyOptions(options);
  AttachArchives(files);
  TDirSimpleAlignEnumerator simple;
  for (char side : std::string_view("LR"))
    simple.AddEntries(SideOf(side), Listing(Tree().GetEntry(Tree().Root(), SideOf(side))).get());

  // The job is made (and copies) here; its alignment runs on a worker of a
  // context of the test's own, since the rule changes clear the tree and
  // with it the tree's own build jobs.
  auto* job = NewContext()->MakeJob<TDirBuildFolderJob>(*Session, nullptr, TDirBuildOptions(), TDirSides());
  TJobContext* context = NewContext();
  auto* worker = context->MakeJob<TTestJob>([job, &simple](TTestJob&) { job->AlignComparison(simple); });
  worker->Run();
  context->Run();
  int flips = 0;
  ASSERT_TRUE(RunUntil([&] {
    ++flips;
    Rules().SetArchiveHandling(flips % 2 ? ahFileAlways : ahFolderAlways);
    Rules().SetBools(TDirRules::ipIgnoreFileExts, flips % 2 != 0);
    Rules().AlignWiths().Clear();
    return context->IsCompleted();
  }));
  ASSERT_EQ(worker->Status(), jsSuccess);
  // The rows are named below the base folders, which the cleared tree lost.
  if (!Tree().GetEntry(Tree().Root(), dsLeft)) SetBases();
  const std::vector<std::string> rows = TakeRows(*job, "LR");
  ASSERT_EQ(rows.size(), 152u);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "x.zip|x.zip"), 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "a.old|a.new ~"), 1);
}
