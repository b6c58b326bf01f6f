// Child alignment over real listings: the pairing rules as one table, and
// random listings in which every entry must land in exactly one row.
#include "DirAlign.h"
#include "DirBuildJob.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "DirTreeTestSupport.h"
#include "VfsJobs.h"
#include "VfsResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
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
    if (Sides == "LR")
      Session = std::make_unique<TDirCompareSession>();
    else
      Session = std::make_unique<TDirMergeSession>();
    for (char side : Sides) {
      MakeDir(Prefix + side);
      Session->SetEntryEx(SideOf(side), Resolve(Prefix + side).get());
    }
    Tree().SetFlag(Tree().Root(), dirFlagBuilt, true);
  }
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
    auto* job = new TDirBuildFolderJob(NewContext(), *Session, Node, {}, {});
    job->CaseSensitive = CaseSensitive;
    if (Tree().GetFlattened()) {
      TDirMutableAlignEnumerator flat;
      for (char side : Sides) {
        TVfsEntryList& list = flat.GetEntries(SideOf(side));
        CollectFiles(Tree().GetEntry(Tree().Root(), SideOf(side)), list);
        list.SetCaseSensitive(CaseSensitive);
        list.SetSorted(true);
      }
      job->AlignComparison(flat);
    } else {
      TDirSimpleAlignEnumerator simple;
      for (char side : Sides)
        simple.AddEntries(SideOf(side), Listing(Tree().GetEntry(Node ? Node : Tree().Root(), SideOf(side))).get());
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

  std::vector<TDirEntryArray> RowEntries;  // of the last TakeRows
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
      {"align with, left to right", "LR", {"L/a.old", "R/a.new", "R/b.new"}, with({"*.old", "*.new"}),
       {"-|b.new", "a.old|a.new ~"}},
      {"align with, right to left", "LR", {"L/a.old", "R/a.new"}, with({"*.new", "*.old", false}),
       {"a.old|a.new ~"}},
      {"align with, other folder", "LR", {"L/a.old", "R/a.new"}, with({"*.old", "*.new", true, "sub"}),
       {"-|a.new", "a.old|-"}},
      {"three sides", "LRC", {"L/a", "R/a", "C/a", "C/b"}, {}, {"-|-|b", "a|a|a"}},
      {"three sides: no fix-up", "LRC", {"L/" + nfd, "R/" + nfc}, {}, {"-|" + nfc + "|-", nfd + "|-|-"}},
      {"three sides: no align with", "LRC", {"L/a.old", "R/a.new"}, with({"*.old", "*.new"}),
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
