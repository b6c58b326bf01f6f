// The report component and its output jobs.
//
// Building and rendering run on the output job's worker thread (not on the
// main thread): a report of a large comparison takes long, and everything
// that must happen on the main thread (the clipboard, image files, the web
// browser) is handed there through the job.
#include "DvReport.h"

#include "DvColors.h"
#include "DvDirSession.h"
#include "DvFileContent.h"
#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "DvMetaReport.h"
#include "DvSessions.h"
#include "DvSyntaxElements.h"
#include "VtComponent.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

// The PNG bytes of the built-in images (made by CMake from Resources/).
std::string_view DvReportBuiltInImage(int Index);

namespace {

// A report goes through two stages: Build collects the session data into a meta report and creates
// the renderer and layouters, then Render, or a print renderer's pass, turns that into output.
// Init or InitChild has to come first, because it sets the session and the layouts that Build
// works from. The meta report survives between builds until MetaClear, so a change of output
// format renders the same data again without reading the sessions. Each output is a job that calls
// these stages in order, and the report remembers the latest job so that long loops can notice
// cancellation and reach the main thread through it.
constexpr std::int32_t ReportBuiltInImageCount = ReportImageUserBase;
// Names, cues and the PNG data share one index, so an image must stand at the same position in all
// three. Raising ReportImageUserBase without extending these lists compiles, but leaves empty
// entries at the end.
constexpr std::array<std::string_view, ReportBuiltInImageCount> ReportBuiltInNames = {
    "BOX_PLUS", "BOX_MINUS", "LINE_NONE", "LINE_I", "LINE_L", "LINE_T"};
constexpr std::array<std::string_view, ReportBuiltInImageCount> ReportBuiltInCues = {"+", "-", " ", "|", "\\", "+"};

// The built-in images, made once for the process on first use.
struct TReportBuiltInImages {
  std::array<std::string, ReportBuiltInImageCount> Bitmaps;
};

// Null until the first use. The pointer is published with release order and read with acquire
// order, so a thread that sees it also sees the finished bitmaps.
std::atomic<TReportBuiltInImages*> ReportBuiltInImagesPtr{nullptr};

// Frees the images when the library is unloaded.
struct TReportBuiltInImagesOwner {
  ~TReportBuiltInImagesOwner() { delete ReportBuiltInImagesPtr.exchange(nullptr); }
} ReportBuiltInImagesOwner;

// Takes no lock: threads that race on the first call may each build a full set, but only one set
// is published and all callers get that one.
const TReportBuiltInImages& ReportBuiltInImages()
{
  if (TReportBuiltInImages* images = ReportBuiltInImagesPtr.load(std::memory_order_acquire)) return *images;
  auto made = std::make_unique<TReportBuiltInImages>();
  for (std::int32_t i = 0; i < ReportBuiltInImageCount; ++i)
    made->Bitmaps[static_cast<std::size_t>(i)] = std::string(DvReportBuiltInImage(i));
  TReportBuiltInImages* expected = nullptr;
  // On failure the exchange stores the winner's pointer in expected, and the unique_ptr frees our
  // set on return. Ownership is released only once the global pointer has taken it over.
  if (ReportBuiltInImagesPtr.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
    return *made.release();
  // Another thread was first: its copy stays, ours goes.
  return *expected;
}

bool ReportIsBuiltInImage(std::int32_t Index) { return Index >= 0 && Index < ReportBuiltInImageCount; }

// Does no bounds check: the caller guarantees that Offset + 3 lies inside Png. The bytes 00 00 01
// 40 give 320. Going through unsigned char matters, since a byte of 80 hex or more could otherwise
// be sign-extended and spoil the higher bits.
std::uint32_t ReportPngBigEndian(const std::string& Png, std::size_t Offset)
{
  return static_cast<std::uint32_t>(static_cast<unsigned char>(Png[Offset])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(Png[Offset + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(Png[Offset + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(Png[Offset + 3]));
}

// A syntax element's display name as a CSS class name: every character that
// is not an ASCII letter becomes "_" and its decimal code.
std::string ReportElementClassName(std::string_view Name)
{
  std::string result;
  const char* p = Name.data();
  const char* const end = p + Name.size();
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      result += static_cast<char>(c);
      ++p;
      continue;
    }
    const char* const start = p;
    char32_t code = VtUtf8Next(p, end);
    // A byte outside a well-formed sequence stands for itself.
    if (code == VtUtf8Bad) {
      code = c;
      // Resuming exactly one byte after the start guarantees progress and gives the bytes after
      // the bad one their own chance to decode.
      p = start + 1;
    }
    result += '_';
    result += std::to_string(static_cast<std::uint32_t>(code));
  }
  return result;
}

// A file session side's display name: its title, else its version-control
// path, else the log form of its entry; then the content's sub-path.
// Names in a report are shown in their escaped form (VtUtf8Escaped): the
// report is UTF-8 text, a name's bytes need not be.
std::string ReportFileDisplayName(const TFileSession& Session, TFileSide Side)
{
  // The sub-path is appended whichever source supplied the name, and escaping runs once over the
  // joined string.
  std::string result = Session.GetTitles(Side);
  if (result.empty()) result = Session.GetVcsSpecs(Side);
  if (result.empty()) result = EntryToLogSpec(Session.GetEntry(Side));
  if (const TFileContent* content = Session.GetCon(Side)) result += content->GetSubSpec();
  return VtUtf8Escaped(result);
}

std::string ReportDirDisplayName(const TDirBaseSession& Session, TDirSide Side)
{
  std::string result = Session.GetTitles(Side);
  if (result.empty()) result = Session.GetVcsSpecs(Side);
  if (result.empty()) result = EntryToLogSpec(Session.GetEntry(Side).get());
  return VtUtf8Escaped(result);
}

// The entry's path below Base: the names of its parents up to (not
// including) Base, joined by "/"; empty without an entry.
std::string ReportChildDisplayName(IVfsEntry* Entry, IVfsEntry* Base)
{
  // With Base/a/b/c.txt the loop prepends "b/" and then "a/", giving "a/b/c.txt"; an entry
  // directly in Base gives just its name. If Base is null or not among the parents, the walk goes
  // on to the topmost parent.
  if (!Entry) return {};
  std::string result = Entry->Name();
  IVfsEntryRef parent = Entry->Parent();
  while (parent && parent.get() != Base) {
    result = parent->Name() + "/" + result;
    parent = parent->Parent();
  }
  return VtUtf8Escaped(result);
}

// Creates a state object from its class record, ties it to its owner and then loads its saved
// options. The caller owns the result.
std::unique_ptr<TReportState> ReportStateCreate(const TVtPersistentClassRec& Class, IReportStateOwner* Owner)
{
  std::unique_ptr<TVtPersistent> object = Class.Create();
  auto* state = dynamic_cast<TReportState*>(object.get());
  // The object still belongs to the first unique_ptr here, so a class of the wrong type is freed
  // by the throw. Only after this check does ownership pass to the typed pointer.
  if (!state) throw EVtAssertionFailed("A report needs a report state class: " + std::string(Class.ClassName));
  object.release();
  std::unique_ptr<TReportState> result(state);
  result->SetReport(Owner);
  // Without a state file (tools, some tests) the options keep their defaults.
  if (StateManager) result->Load();
  return result;
}

}  // namespace

// Width and Height are written only when the result is true. The 24 bytes needed are the signature
// (0 to 7), the chunk length (8 to 11), the chunk type (12 to 15), the width (16 to 19) and the
// height (20 to 23).
bool DvPngSize(const std::string& Png, std::int32_t& Width, std::int32_t& Height)
{
  static constexpr std::string_view Signature{"\x89PNG\r\n\x1a\n", 8};
  // Signature, the IHDR chunk's length and type, then width and height.
  if (Png.size() < 24 || std::string_view(Png).substr(0, 8) != Signature ||
      std::string_view(Png).substr(12, 4) != "IHDR")
    return false;
  const std::uint32_t width = ReportPngBigEndian(Png, 16);
  const std::uint32_t height = ReportPngBigEndian(Png, 20);
  // The sizes are unsigned in the file; refusing values above INT32_MAX keeps the casts below from
  // turning negative, and refusing zero spares callers a division by zero when scaling.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  Width = static_cast<std::int32_t>(width);
  Height = static_cast<std::int32_t>(height);
  return true;
}

// ---------------------------------------------------------------------------
// TDvReport

TDvReport::TDvReport(TComponent* AOwner, const TVtPersistentClassRec& AStateClass) : FOwner(AOwner)
{
  // Without print support FPrinter stays null, which the printer methods and the print jobs check
  // for.
  if (const TReportPrintSupport* support = DvReportPrintSupport(); support && support->CreatePrinter)
    FPrinter = support->CreatePrinter();
  FState = ReportStateCreate(AStateClass, this);
  // Set after ReportStateCreate has run Load, so loading cannot replace the common footer.
  if (StateManager) FState->SetFooterStr(GetDvReportState().FooterStr());
}

TDvReport::~TDvReport()
{
  // Cuts the link from a job that is still alive, so that its destructor does not write to a
  // report that is gone.
  AdoptJob(nullptr);
  if (!FHTMLTmpDir.empty()) VtEraseDir(FHTMLTmpDir);
  FRenderer.reset();
  FFileBaseLayouter.reset();
  // A layouter is made from its layout's state, so all layouters go before the states they refer
  // to. For the same reason FState, which a layout may borrow, is released last.
  for (TReportLayout& layout : FLayouts) layout.Layouter.reset();
  FLayouts.clear();
  MetaClear();
  FPrinter.reset();
  FState.reset();
}

void TDvReport::Init(TSession* ASession)
{
  FChildren.clear();
  FIsChild = false;
  InitCommon(ASession);
}

void TDvReport::InitChild(TDirBaseSession& ADirSession, std::vector<TReportChild> AChildren)
{
  FChildren = std::move(AChildren);
  FIsChild = true;
  InitCommon(&ADirSession);
}

// Discards whatever was derived from the former session, then works out which layouts the report
// needs. Either FState itself fits a session type and there is one layout, or the report is mixed
// and the layouts follow from the children.
void TDvReport::InitCommon(TSession* ASession)
{
  FSession = ASession;
  MetaClear();
  FRenderer.reset();
  FFileBaseLayouter.reset();
  FLayouts.clear();
  if (TSessionReportState* state = GetSessionState()) {
    // The single layout borrows FState and owns no state of its own; the report keeps ownership.
    FLayouts.push_back(TReportLayout{nullptr, state, nullptr});
    if (!ASession) return;
    if (FIsChild) {
      for (TReportChild& child : FChildren) child.LayoutIndex = 0;
      // The cast relies on FIsChild being set only by InitChild, which accepts nothing but a
      // directory session.
      auto& dir = static_cast<TDirBaseSession&>(*ASession);
      std::unique_ptr<TVtPersistent> owned;
      TSession* defaults = dir.Defaults().Get(state->SessionClass(), false);
      // If the directory session has no defaults for this class, a temporary session with fresh
      // settings stands in. It lives just until SessionInit has read it.
      if (!defaults) {
        owned = state->SessionClass()->Create();
        defaults = static_cast<TSession*>(owned.get());
        defaults->New(nullptr);
      }
      state->SessionInit(*defaults);
    } else {
      state->SessionInit(*ASession);
    }
    return;
  }
  // A mixed report: one layout per report-state class of the children.
  auto* dir = dynamic_cast<TDirBaseSession*>(ASession);
  for (TReportChild& child : FChildren) {
    TFileSessionData data;
    // The order left, right, center is the side order; BuildChildren fills its entries array the
    // same way.
    data.Entries = {child.Left, child.Right, child.Center};
    FileDataNew(data, dir);
    const TSessionReportStateClassRec* stateClass = GetSessionReportStateClass(data.SessionClass);
    if (!stateClass)
      throw EVtException("No report is available for " +
                         (data.SessionClass ? data.SessionClass->ClassTitle() : std::string("this comparison")));
    std::int32_t index = -1;
    // Each state class gets at most one layout. Children whose classes are A, B, A produce the
    // layouts A and B, and the layout indexes 0, 1, 0.
    for (auto i = static_cast<std::int32_t>(FLayouts.size()) - 1; i >= 0; --i)
      if (FLayouts[static_cast<std::size_t>(i)].State->ClassType() == stateClass) {
        index = i;
        break;
      }
    if (index < 0) {
      TReportLayout layout;
      layout.OwnedState = ReportStateCreate(*stateClass, this);
      // State points at the heap object, not into the layout, so it stays valid when the layout is
      // moved into the vector or the vector grows.
      layout.State = layout.OwnedState.get();
      FLayouts.push_back(std::move(layout));
      index = static_cast<std::int32_t>(FLayouts.size()) - 1;
    }
    child.LayoutIndex = index;
  }
}

void TDvReport::MetaClear()
{
  // The multi-report erases its folder of item files with itself. The user
  // images were added while it was built; the next build adds them again.
  FMeta.reset();
  // User image indexes start again at ReportImageUserBase after this, so an index must not be kept
  // beyond the meta report it was added for.
  FUserImages.clear();
}

// --- output jobs ---

void TDvReport::AdoptJob(TReportJob* AJob)
{
  // Only the job the report remembers may forget itself there when it goes.
  if (FJob) FJob->FReportAlive = nullptr;
  FJob = AJob;
}

// The report follows one job at a time. Creating another detaches the previous one, and
// CheckForCancel and RunOnMainThread then use the new job.
TReportJob* TDvReport::CopyToClipboardJobCreate(TJobContext* AContext)
{
  AdoptJob(AContext->MakeJob<TReportJob>(*this, rjCopyToClipboard));
  return FJob;
}

TReportJob* TDvReport::PreviewJobCreate(TJobContext* AContext, std::int32_t APageNo, TReportPicture* APicture)
{
  AdoptJob(AContext->MakeJob<TReportJob>(*this, rjPreview));
  FJob->PageNo = APageNo;
  // The picture is written only when the job completes, so the caller must keep it alive until
  // then. Null is allowed.
  FJob->Picture = APicture;
  // Gives a usable count before the job has run: 1 without a print renderer, otherwise what the
  // last preview had completed.
  FJob->PageCount = 1;
  if (TPrintRendererBase* renderer = GetPrintRenderer()) FJob->PageCount = renderer->GetCompletedPageCount();
  return FJob;
}

TReportJob* TDvReport::PrintJobCreate(TJobContext* AContext, std::int32_t AFromPage, std::int32_t AToPage,
                                      std::int32_t ACopies)
{
  AdoptJob(AContext->MakeJob<TReportJob>(*this, rjPrint));
  FJob->FromPage = AFromPage;
  FJob->ToPage = AToPage;
  FJob->Copies = ACopies;
  return FJob;
}

TReportJob* TDvReport::SaveToFileJobCreate(TJobContext* AContext, const std::string& AFileName)
{
  AdoptJob(AContext->MakeJob<TReportJob>(*this, rjSaveToFile));
  FJob->FileName = AFileName;
  return FJob;
}

TReportJob* TDvReport::ShowWebBrowserJobCreate(TJobContext* AContext)
{
  AdoptJob(AContext->MakeJob<TReportJob>(*this, rjShowWebBrowser));
  return FJob;
}

// --- printer ---

bool TDvReport::PrinterInit(TComponent* AOwner, bool AOwnerIsApplication)
{
  // Transfers the saved orientation and paper to the printer. The result is false if there is no
  // printer or it rejects the settings; in the second case the printer is left in preview mode.
  if (!FPrinter) return false;
  bool result = false;
  try {
    FPrinter->SetOrientation(FState->Orientation());
    const std::vector<std::string> papers = FPrinter->PaperNames();
    const std::int32_t paper = FState->PaperSize();
    // The saved paper size is an index into the printer's current list. With five papers, a saved
    // 7 or -1 matches none and the printer keeps its own paper.
    if (paper >= 0 && static_cast<std::size_t>(paper) < papers.size())
      FPrinter->SetPaperName(papers[static_cast<std::size_t>(paper)]);
    result = true;
  } catch (const EPrinter& E) {
    // Set here as well as below, because the rethrow on the next line skips the assignment after
    // the handler.
    FPrinter->SetPreviewMode(true);
    if (AOwner && AOwnerIsApplication) throw;
    if (AOwner) DvMessageDlgAsync(AOwner, E.Message(), dmtError, DvMsgDlgButton(dmbOK));
  }
  FPrinter->SetPreviewMode(!result);
  return result;
}

// The reverse of PrinterInit: reads the printer's choices back into the state and saves them. A
// paper name missing from the list leaves the saved index unchanged.
void TDvReport::PrinterApply()
{
  if (!FPrinter) return;
  FState->SetOrientation(FPrinter->Orientation());
  const std::vector<std::string> papers = FPrinter->PaperNames();
  const std::string paper = FPrinter->PaperName();
  for (std::size_t i = 0; i < papers.size(); ++i)
    if (papers[i] == paper) {
      FState->SetInts(TReportState::ipPaperSize, static_cast<std::int32_t>(i));
      break;
    }
  FState->Save();
}

// Leaves by exception, so callers need no result check but must hold their resources in guards.
// Without a job there is nothing to cancel and it returns at once.
void TDvReport::CheckForCancel()
{
  if (!FJob || !FJob->IsCancelled()) return;
  // The document is aborted before the stack unwinds. PrintRun then finds Aborted() set and does
  // not abort a second time.
  if (FPrinter && FPrinter->Printing() && !FPrinter->Aborted()) FPrinter->Abort();
  throw EJobCancelled();
}

// --- images ---

std::int32_t TDvReport::AddUserImage(const std::string& AName, const std::string& ACue, const std::string& ABitmap,
                                     const std::string& AGrey, bool AAutoScale)
{
  TMetaImage image;
  image.AutoScale = AAutoScale;
  image.Bitmap = ABitmap;
  image.Cue = ACue;
  image.Name = AName;
  // Without a separate grey picture the colour one serves as the source. If print support offers a
  // conversion, it is applied to whichever was chosen.
  image.GreyBitmap = AGrey.empty() ? ABitmap : AGrey;
  if (const TReportPrintSupport* support = DvReportPrintSupport(); support && support->GreyImage)
    image.GreyBitmap = support->GreyImage(image.GreyBitmap);
  FUserImages.push_back(std::move(image));
  // The first user image gets ReportImageUserBase itself and the third gets ReportImageUserBase +
  // 2; the getters subtract the base again.
  return ReportImageUserBase + static_cast<std::int32_t>(FUserImages.size()) - 1;
}

std::int32_t TDvReport::GetImageCount() const
{
  return ReportImageUserBase + static_cast<std::int32_t>(FUserImages.size());
}

std::string TDvReport::GetImageNames(std::int32_t AIndex) const
{
  if (ReportIsBuiltInImage(AIndex)) return std::string(ReportBuiltInNames[static_cast<std::size_t>(AIndex)]);
  // A negative index also ends up here. It turns into a huge unsigned value, so at() throws
  // instead of reading outside the vector.
  return FUserImages.at(static_cast<std::size_t>(AIndex - ReportImageUserBase)).Name;
}

std::string TDvReport::GetImageCues(std::int32_t AIndex) const
{
  if (ReportIsBuiltInImage(AIndex)) return std::string(ReportBuiltInCues[static_cast<std::size_t>(AIndex)]);
  return FUserImages.at(static_cast<std::size_t>(AIndex - ReportImageUserBase)).Cue;
}

bool TDvReport::GetImageAutoScale(std::int32_t AIndex) const
{
  if (ReportIsBuiltInImage(AIndex)) return true;
  return FUserImages.at(static_cast<std::size_t>(AIndex - ReportImageUserBase)).AutoScale;
}

// The returned pointer is borrowed. For a user image it is valid only until the next AddUserImage
// or MetaClear, since either can move or destroy the strings.
const std::string* TDvReport::GetImageBitmaps(std::int32_t AIndex) const
{
  if (AIndex < 0) return nullptr;
  if (ReportIsBuiltInImage(AIndex)) return &ReportBuiltInImages().Bitmaps[static_cast<std::size_t>(AIndex)];
  const TMetaImage& image = FUserImages.at(static_cast<std::size_t>(AIndex - ReportImageUserBase));
  // Only user images have a grey variant; built-in images look the same in every style.
  return FState->StyleKind() == skEmbeddedMono ? &image.GreyBitmap : &image.Bitmap;
}

// --- elements, code page, accessors ---

void TDvReport::UpdateElements()
{
  TSyntaxElementList& elements = GetSyntaxElements();
  const int count = elements.GetCount();
  // The list only grows, so element indexes already used in a meta report keep their meaning. With
  // 12 entries held and 15 elements known, indexes 12 to 14 are added; colours of the earlier
  // entries are not read again.
  if (static_cast<int>(FElements.size()) >= count) return;
  const TFileElementColorStyleList& styles = GetFileColors().ElementPSs();
  while (static_cast<int>(FElements.size()) < count) {
    const auto index = static_cast<std::int32_t>(FElements.size());
    FElements.push_back(TMetaElement{ReportElementClassName(elements.GetName(index)), styles.GetReportItems(index),
                                     false});
  }
}

// 65001 is UTF-8, and 0 selects the system code page.
TVtCodePage TDvReport::GetCodePage() const { return FUseSystemCodePage ? 0 : 65001; }

std::string TDvReport::GetCharset() const { return VtCodePageToCharset(GetCodePage()); }

// Null marks a mixed report, whose children bring their own states; Build and InitCommon decide by
// this.
TSessionReportState* TDvReport::GetSessionState() const { return dynamic_cast<TSessionReportState*>(FState.get()); }

THTMLRenderer* TDvReport::GetHTMLRenderer() const { return dynamic_cast<THTMLRenderer*>(FRenderer.get()); }

TPlainTextRenderer* TDvReport::GetPlainTextRenderer() const
{
  return dynamic_cast<TPlainTextRenderer*>(FRenderer.get());
}

TPrintRendererBase* TDvReport::GetPrintRenderer() const
{
  return dynamic_cast<TPrintRendererBase*>(FRenderer.get());
}

// --- building ---

void TDvReport::Build()
{
  // The renderer and layouters are made anew on every build because they depend on the output
  // format and options, whereas FMeta is kept when present.
  FRenderer.reset();
  FFileBaseLayouter.reset();
  const bool mixed = !GetSessionState();
  for (TReportLayout& layout : FLayouts) {
    layout.Layouter.reset();
    // The children's states receive the options of the common state before any layouter is made
    // from them.
    if (mixed) static_cast<TSessionReportState*>(layout.State)->AssignMixed(*FState);
  }
  if (!FMeta) {
    FMeta = std::make_unique<TMetaMultiReport>();
    FUseSystemCodePage = false;
    // If BuildMeta fails or is cancelled half-way, the partial meta report is dropped. Otherwise
    // the next Build would take it for a complete one and skip the collecting.
    const auto clearOnFailure = VtOnScopeFail([this] { MetaClear(); });
    BuildMeta();
  }
  switch (FState->OutputFormat()) {
    case ofHTML: FRenderer = std::make_unique<THTMLRenderer>(*this); break;
    case ofPlainText: FRenderer = std::make_unique<TPlainTextRenderer>(*this); break;
    case ofPrinter: {
      const TReportPrintSupport* support = DvReportPrintSupport();
      if (!support || !support->CreateRenderer) throw EVtException(VtLoadResString(SPrintingNotAvailable));
      FRenderer = support->CreateRenderer(*this);
      break;
    }
  }
  for (TReportLayout& layout : FLayouts) {
    auto* state = static_cast<TSessionReportState*>(layout.State);
    layout.Layouter = state->GetLayouterClass()(*state);
  }
  // With several layouts no single item layouter fits the shared header and footer, so a common
  // one is made for them.
  if (FLayouts.size() > 1) FFileBaseLayouter = std::make_unique<TFileBaseLayouter>(*FState);
}

// Fills FMeta from the child list, one file session or one other session. An item is added only
// after its BuildMetaReport has succeeded.
void TDvReport::BuildMeta()
{
  if (!FSession) throw EVtAssertionFailed("A report was built before it was given a session");
  if (FIsChild) {
    BuildChildren();
  } else if (auto* file = dynamic_cast<TFileSession*>(FSession)) {
    // Held until the item is complete, so the names and the content come from one consistent state
    // of the session.
    std::lock_guard lock(file->LockObject());
    UpdateElements();
    std::unique_ptr<TMetaReport> meta = FMeta->NewReport();
    meta->LeftSpec = ReportFileDisplayName(*file, fsLeft);
    meta->RightSpec = ReportFileDisplayName(*file, fsRight);
    LayoutState(0).BuildMetaReport(this, *meta, *file);
    FMeta->Add(std::move(meta));
  } else {
    std::unique_ptr<TMetaReport> meta = FMeta->NewReport();
    if (auto* dir = dynamic_cast<TDirBaseSession*>(FSession)) {
      meta->LeftSpec = ReportDirDisplayName(*dir, dsLeft);
      meta->RightSpec = ReportDirDisplayName(*dir, dsRight);
    }
    LayoutState(0).BuildMetaReport(this, *meta, *FSession);
    FMeta->Add(std::move(meta));
  }
  FMeta->Produced = VtDateTimeToStr(VtNow());
}

// Runs one comparison per child, strictly one after another: create the session, wait for it, copy
// what the report needs, free it. Only one child session exists at a time, which bounds memory in
// long lists.
void TDvReport::BuildChildren()
{
  auto& dir = static_cast<TDirBaseSession&>(*FSession);
  FMeta->LeftBase = ReportDirDisplayName(dir, dsLeft);
  FMeta->RightBase = ReportDirDisplayName(dir, dsRight);
  // These references keep the base entries alive while the child paths are cut off against them.
  const IVfsEntryRef leftBase = dir.GetEntry(dsLeft);
  const IVfsEntryRef rightBase = dir.GetEntry(dsRight);
  for (const TReportChild& child : FChildren) {
    CheckForCancel();
    TSessionReportState& state = LayoutState(child.LayoutIndex);
    const TSessionClassRec* sessionClass = state.SessionClass();
    // Sessions live on the main thread (their jobs complete there): the child
    // is made, set up and started there, and freed there; this thread waits
    // for its comparison and reads it under its lock.
    std::unique_ptr<TVtPersistent> object;
    TFileSession* session = nullptr;
    // The session swaps its job contexts on the main thread when they
    // complete: this thread waits on the ones taken there at the start.
    std::vector<TJobContext*> contexts;
    // Calling this twice does no harm, since the second reset finds a null pointer. That matters
    // when a failure follows the normal release and the handler calls it again.
    const auto freeSession = [&object] { VtSynchronize([&object] { object.reset(); }); };
    try {
      RunOnMainThread([&] {
        object = sessionClass->Create();
        session = dynamic_cast<TFileSession*>(object.get());
        if (!session) throw EVtAssertionFailed("A child report needs a file session class");
        const std::array<IVfsEntry*, 3> entries = {child.Left.get(), child.Right.get(), child.Center.get()};
        // Not every session class has all three sides, so specs and entries are set only for the
        // supported ones.
        const auto supported = [&](std::size_t Side) { return session->Supports(static_cast<TFileSide>(Side)); };
        TFileStringArray specs;
        for (std::size_t side = 0; side < entries.size(); ++side)
          if (supported(side)) specs[side] = EntryToSpec(entries[side]);
        if (const TFileSession* settings = dir.GetChildSettings(sessionClass, specs))
          session->Assign(*settings);
        else
          session->New(nullptr);
        // Applied after the settings were copied or reset, so the options of the report take
        // precedence over both.
        state.Apply(*session);
        for (std::size_t side = 0; side < entries.size(); ++side)
          if (supported(side)) session->SetEntry(static_cast<TFileSide>(side), entries[side]);
        session->SetDir(&dir);
        session->ProcessChanges();
        for (int i = 0; i < session->GetJobContextCount(); ++i)
          if (TJobContext* context = session->GetJobContexts(i)) contexts.push_back(context);
      });
      // Waiting has to happen outside the main-thread call above: the comparison completes on the
      // main thread, which would otherwise be blocked by the wait.
      for (TJobContext* context : contexts) context->WaitFor2();
      CheckForCancel();
      std::unique_ptr<TMetaReport> meta = FMeta->NewReport();
      {
        // The lock's block ends before freeSession; a guard still alive at that point would unlock
        // an object that no longer exists.
        std::lock_guard lock(session->LockObject());
        UpdateElements();
        meta->LeftSpec = ReportChildDisplayName(session->GetEntry(fsLeft), leftBase.get());
        meta->RightSpec = ReportChildDisplayName(session->GetEntry(fsRight), rightBase.get());
        state.BuildMetaReport(this, *meta, *session);
      }
      freeSession();
      FMeta->Add(std::move(meta));
    } catch (...) {
      // An error while freeing is swallowed, so the rethrow below passes on the original failure.
      try {
        freeSession();
      } catch (...) {
      }
      throw;
    }
  }
}

void TDvReport::RunOnMainThread(const std::function<void()>& AProc)
{
  if (FJob) {
    // AProc and the locals it captured are passed by reference, which relies on the call not
    // returning before the procedure has run.
    FJob->Synchronize([&AProc](TJob*) { AProc(); });
    return;
  }
  VtSynchronize(AProc);
}

// The cast holds because InitCommon puts only session report states into the layouts. An index out
// of range throws.
TSessionReportState& TDvReport::LayoutState(std::int32_t AIndex) const
{
  return *static_cast<TSessionReportState*>(FLayouts.at(static_cast<std::size_t>(AIndex)).State);
}

// --- rendering ---

TLayouter& TDvReport::HeadLayouter(std::int32_t AChild) const
{
  if (FFileBaseLayouter) return *FFileBaseLayouter;
  return ItemLayouter(AChild);
}

TLayouter& TDvReport::ItemLayouter(std::int32_t AIndex) const
{
  // Indexes outside the child list fall back to the first layout. This serves reports without
  // children, and the footer's index of -1 when there are no items.
  std::int32_t layout = 0;
  if (AIndex >= 0 && AIndex < static_cast<std::int32_t>(FChildren.size()))
    layout = FChildren[static_cast<std::size_t>(AIndex)].LayoutIndex;
  TLayouter* layouter = FLayouts.at(static_cast<std::size_t>(layout)).Layouter.get();
  if (!layouter) throw EVtAssertionFailed("A report was rendered before it was built");
  return *layouter;
}

// Writes the common header, the items and the common footer through the renderer that Build made.
// For each part the renderer is first pointed at the layouter in charge.
void TDvReport::Render()
{
  if (!FRenderer || !FMeta) throw EVtAssertionFailed("A report was rendered before it was built");
  const bool plainText = GetPlainTextRenderer() != nullptr;
  THTMLRenderer* html = GetHTMLRenderer();
  TPrintRendererBase* print = GetPrintRenderer();

  // Runs Pass once measuring (when the layouter measures cells), then for real.
  const auto measured = [](TLayouter& Layouter, const auto& Pass) {
    // Pass may run twice, so everything inside it has to be repeatable; effects meant for the
    // output alone must test Measuring().
    if (Layouter.NeedsCellMeasuring()) {
      Layouter.CellMeasuringBegin();
      Pass();
      Layouter.CellMeasuringEnd();
    }
    Pass();
  };
  // The print renderer ends a part quietly once the page range is done.
  const auto quietly = [](const auto& Part) {
    try {
      Part();
    } catch (const EPrintRangeFinished&) {
    }
  };

  CheckForCancel();
  TLayouter& head = HeadLayouter(0);
  FRenderer->SetLayouter(&head);
  quietly([&] {
    measured(head, [&] {
      if (FRenderer->MultiHeader()) head.RenderMultiHeader();
      if (!plainText && FMeta->Count() > 1) head.RenderGap();
    });
  });

  for (std::int32_t i = 0; i < FMeta->Count(); ++i) {
    CheckForCancel();
    TLayouter& layouter = ItemLayouter(i);
    FRenderer->SetLayouter(&layouter);
    TMetaReport& meta = FMeta->Items(i);
    {
      // If the item's stream cannot be opened, the whole meta report is dropped, so the next Build
      // collects the data again.
      const auto clearOnFailure = VtOnScopeFail([this] { MetaClear(); });
      // Paired with StreamRelease on both ways out of the item. A finished print range is absorbed
      // by quietly and takes the normal way.
      meta.StreamAddRef();
    }
    layouter.SetMeta(&meta);
    try {
      quietly([&] {
        measured(layouter, [&] {
          layouter.RenderHeader();
          {
            layouter.SetInBody(true);
            // The flag is reset by a scope guard because the body can also be left by a cancel or
            // by the end of the print range.
            const auto inBody = VtOnScopeExit([&] { layouter.SetInBody(false); });
            layouter.RenderBody();
            if (html) html->TableEnd();
            layouter.RenderFooter();
            if (!plainText) layouter.RenderGap();
          }
          // Forced only in the real pass; a break while measuring would disturb the page count.
          if (print && !layouter.Measuring()) print->ForcePageBreak();
        });
      });
    } catch (...) {
      layouter.SetMeta(nullptr);
      meta.StreamRelease();
      throw;
    }
    layouter.SetMeta(nullptr);
    meta.StreamRelease();
  }

  CheckForCancel();
  TLayouter& foot = HeadLayouter(FMeta->Count() - 1);
  FRenderer->SetLayouter(&foot);
  quietly([&] { measured(foot, [&] { FRenderer->MultiFooter(); }); });
}

// ---------------------------------------------------------------------------
// TReportJob

namespace {

// Usable only after Build. The cast also yields null when there is no renderer at all, so both
// cases end in the same error.
TFileRenderer& ReportFileRenderer(TDvReport& Report)
{
  auto* renderer = dynamic_cast<TFileRenderer*>(Report.Renderer());
  if (!renderer) throw EVtException("This report output needs the web page or text format");
  return *renderer;
}

TPrintRendererBase& ReportPrintRenderer(TDvReport& Report)
{
  TPrintRendererBase* renderer = Report.GetPrintRenderer();
  if (!renderer) throw EVtException("Printing needs the printer format");
  return *renderer;
}

void ReportCheckPrintSupport(const TDvReport& Report)
{
  // Called before Build, so missing print support is reported without first running a long
  // comparison.
  if (!DvReportPrintSupport() || !Report.Printer()) throw EVtException(VtLoadResString(SPrintingNotAvailable));
}

// WriteEnd after a failure: the first error is the one reported.
void ReportWriteEndQuietly(TFileRenderer& Renderer)
{
  try {
    Renderer.WriteEnd();
  } catch (...) {
  }
}

// Made before memory runs short, so capturing it needs none.
const std::shared_ptr<Exception>& ReportOutOfMemory()
{
  static const std::shared_ptr<Exception> E = std::make_shared<EOutOfMemory>("Out of memory");
  return E;
}

}  // namespace

TReportJob::TReportJob(TJobContext* AContext, TDvReport& AReport, TReportJobKind AKind)
    : TThreadJob(AContext), FReport(AReport), FReportAlive(&AReport), FKind(AKind)
{
  // Keeps the page shown before this preview, so that PreviewCompleted can go back to it on
  // failure.
  if (AKind == rjPreview)
    if (TPrintRendererBase* renderer = AReport.GetPrintRenderer()) RecordedPageNo = renderer->PageNo();
}

TReportJob::~TReportJob()
{
  // FReportAlive is null once the report is destroyed or has adopted another job, so this touches
  // neither a dead report nor a newer job's link.
  if (FReportAlive && FReportAlive->FJob == this) FReportAlive->FJob = nullptr;
}

// Treats out-of-memory errors apart from the rest, since copying an ordinary exception would
// itself need memory.
void TReportJob::CaptureError()
{
  if (!std::current_exception()) {
    TJob::CaptureError();
    return;
  }
  bool outOfMemory = false;
  try {
    // Rethrown only to learn its type. When the inner handler ends, the original exception is
    // current again, and the base class can capture it below.
    throw;
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (const EOutOfMemory&) {
    outOfMemory = true;
  } catch (...) {
  }
  if (!outOfMemory) {
    TJob::CaptureError();
    return;
  }
  // An error captured earlier is kept, as it is closer to the cause.
  if (!HasCapturedError()) TJob::CaptureError(ReportOutOfMemory());
}

void TReportJob::Execute()
{
  switch (FKind) {
    case rjCopyToClipboard: CopyToClipboardRun(); break;
    case rjPreview: PreviewRun(); break;
    case rjPrint: PrintRun(); break;
    case rjSaveToFile: SaveToFileRun(); break;
    case rjShowWebBrowser: ShowWebBrowserRun(); break;
  }
}

void TReportJob::CopyToClipboardRun()
{
  FReport.Build();
  TFileRenderer& renderer = ReportFileRenderer(FReport);
  renderer.WriteToClipboardBegin();
  {
    const auto endOnFailure = VtOnScopeFail([&] { ReportWriteEndQuietly(renderer); });
    FReport.Render();
  }
  // Called outside the guarded block, so an error in finishing is reported instead of being
  // swallowed as it is on the failure path.
  renderer.WriteEnd();
}

void TReportJob::SaveToFileRun()
{
  FReport.Build();
  TFileRenderer& renderer = ReportFileRenderer(FReport);
  {
    // Drops the unfinished file: an existing report stays as it was.
    const auto dropOnFailure = VtOnScopeFail([&] { ReportWriteEndQuietly(renderer); });
    // Begin is inside the guard too, so a failure while opening also ends the write.
    renderer.WriteToFileBegin(FileName);
    FReport.Render();
    // Commit comes last in the guarded block: any exception before it leaves the file uncommitted.
    renderer.WriteCommit();
  }
  renderer.WriteEnd();
}

void TReportJob::ShowWebBrowserRun()
{
  // The previous page is kept until the next one is shown or the report is destroyed, because the
  // browser may still be loading it.
  if (!FReport.FHTMLTmpDir.empty()) {
    VtEraseDir(FReport.FHTMLTmpDir);
    FReport.FHTMLTmpDir.clear();
  }
  FReport.FHTMLTmpDir = VtCreateTempDir();
  // SaveToFileRun takes its target from FileName, so the member is set here and replaces any
  // earlier value.
  FileName = FReport.FHTMLTmpDir + "/" + VtLoadResString(SReportFileName) + ".html";
  SaveToFileRun();
  // The page is the user's alone, whatever mode the renderer gave it.
  ::chmod(FileName.c_str(), 0600);
  Synchronize([this](TJob*) { VtOpenInWebBrowser(FileName); });
}

void TReportJob::PrintRun()
{
  ReportCheckPrintSupport(FReport);
  FReport.Build();
  TPrintRendererBase& renderer = ReportPrintRenderer(FReport);
  TReportPrinter& printer = *FReport.Printer();
  printer.SetTitle(FReport.State().GetUseTitle());
  if (Copies > 1) printer.SetCopies(Copies);
  printer.BeginDoc();
  try {
    // Checked inside the try block, so that a cancel during the build still goes through the
    // handler that drops the opened document.
    FReport.CheckForCancel();
    renderer.PrintPass(FromPage, ToPage);
  } catch (...) {
    // A document that failed half-way is dropped, not finished: a printer
    // that writes a file keeps the file that was there.
    if (!printer.Aborted()) {
      try {
        printer.Abort();
      } catch (...) {
      }
    }
    throw;
  }
  printer.EndDoc();
}

void TReportJob::PreviewRun()
{
  ReportCheckPrintSupport(FReport);
  // Page 0 forces a new build, while other pages reuse the renderer if there is one. Asking for
  // page 3 after page 0 therefore does not lay out the report again.
  if (PageNo == 0 || !FReport.GetPrintRenderer()) FReport.Build();
  TPrintRendererBase& renderer = ReportPrintRenderer(FReport);
  // Recorded into the job's own picture; the caller's picture is not touched from here.
  renderer.PreviewPass(PageNo, Metafile);
  PageCount = renderer.GetCompletedPageCount();
}

void TReportJob::RunCompleted()
{
  // The picture is handed over before the base class announces completion, so whoever reacts to
  // that already finds it filled.
  if (FKind == rjPreview) PreviewCompleted();
  TThreadJob::RunCompleted();
}

void TReportJob::PreviewCompleted()
{
  if (Status() == jsSuccess) {
    if (Picture) *Picture = Metafile;
  } else if (TPrintRendererBase* renderer = FReport.GetPrintRenderer()) {
    // The failed or cancelled pass may have moved the page number; putting it back keeps it in
    // step with the picture still on show.
    renderer->SetPageNo(RecordedPageNo);
  }
  Metafile = TReportPicture();
}

// ---------------------------------------------------------------------------
// The save panel

TReportSaveDialogInit ReportSaveDialogInit(const TReportState& State)
{
  // Supplies the extension, the proposed file name and the filter, written as description, bar and
  // pattern. Only HTML gets its own entry; every other format, the printer format included, is
  // offered as text.
  const std::string stem = VtLoadResString(SReportFileName);
  if (State.OutputFormat() == ofHTML)
    return {"html", stem + ".html", Format(VtLoadResString(SExtDesc), {std::string("HTML")}) + "|*.html"};
  return {"txt", stem + ".txt", VtLoadResString(SReportTextFiles) + "|*.txt"};
}
