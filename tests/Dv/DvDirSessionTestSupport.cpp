/*
 * Defines the class records of the test session kinds, the property code of the folder kind, and
 * the entries the tests attach to sides. A record names the sides its kind supports, and reading
 * specs follows that set. Setters go through PropChanging, so the base session learns of changes;
 * loading uses the same setters. Entries come from small trees that TDirTestEntries owns until it
 * is destroyed.
 */
#include "DvDirSessionTestSupport.h"

#include "VfsEntryImpl.h"
#include "VfsResource.h"
#include "VtSettingsFiler.h"

// Being constinit, the record is complete before any dynamic initialization runs, so the
// registration objects below can rely on it.
constinit const TSessionClassRec TDirTestFileSession::ClassRec{
    VtClassRecInit<TDirTestFileSession>("TDirTestFileSession",
                                        [] { return VtProps(VtProp<&TDirTestFileSession::Level>("Level")); }),
    TSessionClassInfo()
        .SetCaption({"dvtests.sdirtestfile", "Test &File Compare"})
        .SetTitleEn("Test File Compare")
        .SetStateClass(&TSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})};

constinit const TSessionClassRec TDirTestMergeFileSession::ClassRec{
    VtClassRecInit<TDirTestMergeFileSession>("TDirTestMergeFileSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sdirtestfilemerge", "Test File &Merge"})
        .SetTitleEn("Test File Merge")
        .SetStateClass(&TSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})};

constinit const TSessionClassRec TDirTestDirSession::ClassRec{
    VtClassRecInit<TDirTestDirSession>("TDirTestDirSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sdirtestdir", "Test F&older Compare"})
        .SetTitleEn("Test Folder Compare")
        .SetStateClass(&TSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight})};

constinit const TSessionClassRec TDirTestDirMergeSession::ClassRec{
    VtClassRecInit<TDirTestDirMergeSession>("TDirTestDirMergeSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sdirtestdirmerge", "Test Folder M&erge"})
        .SetTitleEn("Test Folder Merge")
        .SetStateClass(&TSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight, dsCenter, dsOutput})};

namespace {
const TSessionClassRegistration<TDirTestFileSession> DirTestFileSessionRegistration;
const TSessionClassRegistration<TDirTestMergeFileSession> DirTestMergeFileSessionRegistration;
const TSessionClassRegistration<TDirTestDirSession> DirTestDirSessionRegistration;
const TSessionClassRegistration<TDirTestDirMergeSession> DirTestDirMergeSessionRegistration;
}  // namespace

void TDirTestDirSession::SetNoEdit(TDirSide Side, bool Value)
{
  // An equal value returns early, so no notice goes out. Otherwise the write must stay between the
  // two PropChanging calls, true before and false after.
  if (FNoEdit[Side] == Value) return;
  PropChanging(ipNoEdit + Side, true);
  FNoEdit[Side] = Value;
  PropChanging(ipNoEdit + Side, false);
}

// First is the property number of the left side, and adding Side gives the number announced, such
// as ipTitles + dsRight for the right title.
void TDirTestDirSession::SetSideText(TDirStringArray& Texts, std::int32_t First, TDirSide Side, const std::string& Value)
{
  if (Texts[Side] == Value) return;
  PropChanging(First + Side, true);
  Texts[Side] = Value;
  PropChanging(First + Side, false);
}

void TDirTestDirSession::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  if (DefaultsMode()) return;
  // Uses the file sessions' reader, so both families share one layout of "Specs". Sides this kind
  // lacks are skipped even when the tree holds them.
  const TFileStringArray specs = TFileSession::ReadSpecs(Filer);
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (Supports(static_cast<TDirSide>(side))) SetSpecs(static_cast<TDirSide>(side), specs[side]);
}

void TDirTestDirSession::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  // Deletes instead of skipping, because the tree may still hold specs from an earlier save.
  if (DefaultsMode()) Filer.WriteDelete("Specs");
  else TFileSession::WriteSpecs(Filer, FSpecs);
}

// Spells specs as "root/name", the root's name being a folder path.
class TDirTestEntryResource : public TVfsResource {
public:
  explicit TDirTestEntryResource(TVfsResourceFeatures AFeatures) : FFeatures(AFeatures) {}
  TVfsResourceFeatures Features() override { return FFeatures; }
  std::string GetSpec(IVfsEntry* AEntry) override
  {
    // A root has no parent, and its name is the whole folder path. Root "/from" with child "entry"
    // gives "/from/entry".
    const IVfsEntryRef parent = AEntry->Parent();
    return parent ? parent->Spec() + "/" + AEntry->Name() : AEntry->Name();
  }

private:
  TVfsResourceFeatures FFeatures;
};

struct TDirTestEntries::TTree {
  TVfsRef<TVfsEntry> Root;
};

TDirTestEntries::TDirTestEntries() = default;

// Defined here because destroying the list needs the full TTree, which the header only declares.
TDirTestEntries::~TDirTestEntries()
{
  for (const auto& tree : FTrees) tree->Root->DestroyRoot();
}

// A listing replaces a folder's children, so every entry gets a root of its own.
TDvEntryRef TDirTestEntries::Entry(const std::string& Spec, bool ReadOnly)
{
  // Spec must contain a slash, as the text before the last one names the root. "/x" gives an empty
  // root name and the child "x", which join to "/x" again.
  const std::size_t slash = Spec.rfind('/');
  // Read-only belongs to the resource, not to the entry, so separate roots also let one test mix
  // both kinds.
  auto resource = std::make_unique<TDirTestEntryResource>(ReadOnly ? TVfsResourceFeatures{vrfReadOnly} : TVfsResourceFeatures{});
  FTrees.push_back(std::make_unique<TTree>(TTree{TVfsEntry::CreateRoot(std::move(resource), Spec.substr(0, slash))}));
  IVfsEntryEx* root = FTrees.back()->Root.get();
  // The child is created and its update ended inside the root's load; keep this nesting when
  // adding steps.
  root->BeginLoad();
  IVfsEntryExRef child = root->GetChild(Spec.substr(slash + 1), etFile, true);
  child->EndUpdate();
  root->EndLoad();
  return child;
}
