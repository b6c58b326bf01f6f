#include "DvHomePlaceholder.h"

#include "ActnGeneral.h"
#include "DvAppHooks.h"
#include "DvDirSession.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "DvSessionManager.h"
#include "DvVersion.h"
#include "LclApplication.h"
#include "LclExtCtrls.h"
#include "VtFormat.h"
#include "VtSysUtils.h"

const TViewClassRec TDvHomePlaceholderView::ClassRec =
    ViewClassRecOf<TDvHomePlaceholderView>("TDvHomePlaceholderView", nullptr);

TDvHomePlaceholderView::TDvHomePlaceholderView(TComponent* AOwner) : TView(AOwner)
{
  SetCaption(VtLoadResString(SHomePlaceholderCaption));
  FTitleLabel = new TLabel(this);
  FTitleLabel->SetParent(this);
  FTitleLabel->SetBounds(24, 24, 600, 28);
  FTitleLabel->Font().SetSize(18);
  FTitleLabel->Font().SetStyle({fsBold});
  FTitleLabel->SetCaption(DvProductName());
  FInfoLabel = new TLabel(this);
  FInfoLabel->SetParent(this);
  FInfoLabel->SetWordWrap(true);
  FInfoLabel->SetBounds(24, 64, 680, 200);
  UpdateText();
}

TDvHomePlaceholderView::~TDvHomePlaceholderView() { EndSession(); }

void TDvHomePlaceholderView::Close() { EndSession(); }

std::string TDvHomePlaceholderView::Text() const { return FTitleLabel->Caption() + "\n" + FInfoLabel->Caption(); }

void TDvHomePlaceholderView::UpdateText()
{
  std::string text = DvVersionLongStr() + "\n" + VtLoadResString(SHomePlaceholderUsage);
  if (TSession* session = Session()) {
    text += "\n\n" + session->ClassTitle();
    if (auto* file = dynamic_cast<TFileSession*>(session)) {
      for (const TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput})
        if (file->Supports(side) && !file->GetSpecs(side).empty()) text += "\n" + file->GetSpecs(side);
    } else if (auto* dir = dynamic_cast<TDirBaseSession*>(session)) {
      for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
        if (dir->Supports(side) && !dir->GetSpecs(side).empty()) text += "\n" + dir->GetSpecs(side);
    }
    text += "\n" + (FVerdict.empty() ? VtLoadResString(SHomePlaceholderRunning) : FVerdict);
  }
  FInfoLabel->SetCaption(text);
}

void TDvHomePlaceholderView::EndSession()
{
  if (!FOwnedSession) return;
  std::unique_ptr<TSession> session = std::move(FOwnedSession);
  SetSession(nullptr);
  if (auto* file = dynamic_cast<TFileSession*>(session.get())) {
    file->OnJobStatusChanged = {};
    file->OnCompareInfoChanged = {};
  }
  session->CancelAndWaitFor();
  if (session->ExitCodeReceiver() != 0) DvSetExitCode(session->ExitCodeReceiver(), DvPlaceholderNoResultCode);
}

void TDvHomePlaceholderView::StartSession(std::unique_ptr<TSession> ASession)
{
  EndSession();
  FVerdict.clear();
  FResultCode = -1;
  ASession->SetViewOwner(this);
  FOwnedSession = std::move(ASession);
  SetSession(FOwnedSession.get());
  if (auto* file = dynamic_cast<TFileSession*>(FOwnedSession.get())) {
    file->OnJobStatusChanged = VtMethod<&TDvHomePlaceholderView::SessionJobStatusChanged>(this);
    file->OnCompareInfoChanged = VtMethod<&TDvHomePlaceholderView::SessionCompareInfoChanged>(this);
  }
  SetCaption(FOwnedSession->GetCaption());
  UpdateText();
  CaptionChanged();
  FOwnedSession->ProcessChanges();
}

void TDvHomePlaceholderView::SessionCompareInfoChanged(void* /*Sender*/) { Deliver(); }

void TDvHomePlaceholderView::SessionJobStatusChanged(void* /*Sender*/)
{
  auto* file = GetFileSession();
  if (!file || file->JobStatus() == jcsRunning) return;
  // The exit code of a failed or cancelled run is set after this notice.
  LclQueueCall(this, [this] { Deliver(); });
}

void TDvHomePlaceholderView::Deliver()
{
  auto* file = GetFileSession();
  if (!file || file->JobStatus() == jcsRunning) return;
  FResultCode = file->ExitCode();
  const std::string status = SFileCompareStatus(file->GetCompareStatus2());
  if (file->GetAllJobStatus() == jcsSuccess && !status.empty())
    FVerdict = Format(VtLoadResString(SHomePlaceholderVerdict), {status, FResultCode});
  else
    FVerdict = Format(VtLoadResString(SHomePlaceholderFailed),
                      {file->ChangesMessage().empty() ? SFileCompareStatus(fcsUnknownMod) : file->ChangesMessage(),
                       FResultCode});
  DvSetExitCode(file->ExitCodeReceiver(), FResultCode);
  SetCaption(file->GetCaption());
  UpdateText();
  CaptionChanged();
}

void TDvHomePlaceholderView::FileNew(const TFileSessionData& Data, TDirBaseSession* Parent)
{
  std::unique_ptr<TSession> session = CreateViewlessFileSession(Data.SessionClass, Parent, Data.Specs);
  auto* file = static_cast<TFileSession*>(session.get());
  FileSessionSetSides(*file, Data);
  file->SetExitCodeReceiver(Data.LauncherId);
  StartSession(std::move(session));
}

void TDvHomePlaceholderView::DirNew(const TDirSessionData& Data)
{
  if (!Data.SessionClass || !Data.SessionClass->Factory) throw EVtException(VtLoadResString(SHomePlaceholderNoKind));
  std::unique_ptr<TSession> session = Data.SessionClass->CreateSession();
  auto* dir = dynamic_cast<TDirBaseSession*>(session.get());
  if (!dir) throw EVtException(VtLoadResString(SHomePlaceholderNoKind));
  if (SessionManagerAssigned()) dir->New(nullptr);
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput}) {
    if (!dir->Supports(side)) continue;
    if (Data.Entries[side])
      dir->SetEntry(side, Data.Entries[side]);
    else
      dir->SetSpecs(side, Data.Specs[side]);
    dir->SetVcsSpecs(side, Data.VcsSpecs[side]);
  }
  dir->SetExitCodeReceiver(Data.LauncherId);
  StartSession(std::move(session));
}

void TDvHomePlaceholderView::NewOfClass(TSessionClass SessionClass)
{
  if (!SessionClass || !SessionClass->Factory) throw EVtException(VtLoadResString(SHomePlaceholderNoKind));
  std::unique_ptr<TSession> session = SessionClass->CreateSession();
  if (SessionManagerAssigned()) session->New(nullptr);
  StartSession(std::move(session));
}

void TDvHomePlaceholderView::Open(TVtXMLElement* Node)
{
  TSessionClass sessionClass = SessionManagerAssigned() ? SessionManager().GetSessionClass(Node) : nullptr;
  if (!sessionClass || !sessionClass->Factory) throw EVtException(VtLoadResString(SHomePlaceholderNoKind));
  std::unique_ptr<TSession> session = sessionClass->CreateSession();
  session->Open(Node);
  StartSession(std::move(session));
}

void TDvHomePlaceholderView::Clone(TSession* ASession, bool /*Duplicate*/)
{
  if (!ASession) return;
  std::unique_ptr<TSession> session = ASession->SessionClass()->CreateSession();
  session->Assign(*ASession);
  StartSession(std::move(session));
}
