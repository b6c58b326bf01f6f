// The remote folder tree expanding a folder of 20,000 subfolders, offscreen:
// from the expansion until the folder's rows are in the tree and the window
// is painted, against GNU find listing the same folder's subfolders
// (find DIR -mindepth 1 -maxdepth 1 -type d). The folder is a saved
// profile's location whose store serves a local folder, so the listing runs
// as the frame's job, as for a remote one. Both answer the number of
// subfolders; budget 3x.
//
// Options: --rounds=N (at least 5, default 7).
#include "BenchSupport.h"
#include "DvForms.h"
#include "DvProfiles.h"
#include "DvSpecStrings.h"
#include "FrameProfileBrowseRemote.h"
#include "LclApplication.h"
#include "UiTreeView.h"
#include "UiUtils.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerImpl.h"

#include <QApplication>
#include <QStyleFactory>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Subfolders = 20000;

// A profile kind of the benchmark's own.
class TBenchProfile : public TVtPersistentOf<TBenchProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::string ClassTitle() const override { return "Bench"; }
  int ImageIndex() const override { return 0; }
};

}  // namespace

constinit const TVtPersistentClassRec TBenchProfile::ClassRec = VtClassRec<TBenchProfile>("TBenchProfile");

namespace {

// The profile's location served from a local folder.
class TBenchFolderStore : public TVfsLocalResource {
public:
  TBenchFolderStore(std::unique_ptr<TProfile> AProfile, std::string ARoot)
      : FProfile(std::move(AProfile)), FRoot(std::move(ARoot))
  {
  }
  TProfile* Profile() override { return FProfile.get(); }
  TVfsResourceFeatures Features() override { return {vrfCaseSensitive}; }
  std::string GetSpec(IVfsEntry* AEntry) override
  {
    const std::string path = PathOf(AEntry);
    return DvEncodeProfileSpec(FProfile->LongName(), path.empty() ? path : "/" + path);
  }
  std::string GetLocalSpec(IVfsEntry* AEntry) override
  {
    const std::string path = PathOf(AEntry);
    return path.empty() ? FRoot : FRoot + "/" + path;
  }
  IVfsEntryExRef GetEntry(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry, const std::string& ASpec,
                          std::string& ARemaining) override
  {
    DvParseProfileSpec(ASpec, nullptr, &ARemaining);
    return AEntry;
  }

private:
  static std::string PathOf(IVfsEntry* AEntry)
  {
    std::string path;
    for (IVfsEntryRef e = AEntry; e && e->EntryType() != etRoot; e = e->Parent())
      path = path.empty() ? e->Name() : e->Name() + "/" + path;
    return path;
  }

  std::unique_ptr<TProfile> FProfile;
  std::string FRoot;
};

// Loop passes until Done (a minute at most).
bool LoopUntil(const std::function<bool()>& Done)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!Done() && std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    DvApplication->AppIdle();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return Done();
}

std::string Ours(TBenchTimer& Timer, const std::string& Folder)
{
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "browse_remote_bench";
  char* argv[] = {name, nullptr};
  TLclQApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  Application->Initialize();
  UiInitialize();
  DvApplication->Install();
  GetProfileClasses().Add(&TBenchProfile::ClassRec);
  VfsManager()->RegisterRootResource(&TBenchProfile::ClassRec, [Folder](std::unique_ptr<TProfile> AProfile) {
    return std::make_unique<TBenchFolderStore>(std::move(AProfile), Folder);
  });
  auto profiles = std::make_unique<TProfileManager>();
  profiles->LoadDummy();
  profiles->AddChild(nullptr, &TBenchProfile::ClassRec, "Bench");
  VfsManager()->SetProfileManager(profiles.get());

  auto window = std::make_unique<TDvForm>(nullptr);
  window->SetBounds(100, 100, 420, 520);
  auto* frame = new TProfileBrowseRemoteFrame(window.get());
  frame->SetParent(window.get());
  frame->SetAlign(alClient);
  window->Show();
  frame->SetSpec("profile:Bench");
  QApplication::processEvents();

  Timer.Start();
  TUiTreeNode* placeholder = frame->TreeView->GetItems().GetFirstNode();
  placeholder->Expand(false);
  int rows = 0;
  LoopUntil([&] {
    TUiTreeNode* root = frame->TreeView->GetItems().GetFirstNode();
    rows = root ? frame->TreeView->GetChildCount(root) : 0;
    return rows > 0 && !frame->Busy();
  });
  frame->Widget()->repaint();
  const std::string result = std::to_string(rows);
  window.reset();
  VfsManager()->SetProfileManager(nullptr);
  return result;
}

std::string Peer(TBenchTimer& Timer, const std::string& Folder)
{
  Timer.Start();
  std::string out;
  RunPeer({"find", Folder, "-mindepth", "1", "-maxdepth", "1", "-type", "d"}, &out);
  return std::to_string(std::count(out.begin(), out.end(), '\n'));
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(
      argc, argv,
      [](const std::string& Folder) {
        const std::string tree = Folder + "/tree";
        std::filesystem::create_directory(tree);
        for (int i = 0; i < Subfolders; ++i) std::filesystem::create_directory(tree + "/folder " + std::to_string(i));
        WriteWholeFile(tree + "/a file.txt", "not a folder\n");
      },
      [](const std::string& Folder) {
        const std::string tree = Folder + "/tree";
        TBenchCase c;
        c.Name = "expand 20,000 subfolders";
        c.InProcess = true;
        c.Ours.Run = [tree](TBenchTimer& Timer) { return Ours(Timer, tree); };
        c.Peer.Run = [tree](TBenchTimer& Timer) { return Peer(Timer, tree); };
        return std::vector<TBenchCase>{c};
      });
}
