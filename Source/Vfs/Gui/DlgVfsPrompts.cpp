/*
 * Asks the user what a remote connection needs to go on: trust in an SSH host key or a TLS
 * certificate, an FTP or HTTP login, a key's passphrase, or keyboard-interactive answers. A static
 * function makes each form, fills it before it is shown, and answers through a callback that
 * checks a shared life flag before it touches the form. DoShow then does most of the layout that
 * depends on the texts or on the kind of prompt. Text from a server passes VfsGuiServerText before
 * it reaches a label. VfsGuiInstallPrompts connects the dialogs to their seams, and
 * VfsGuiUninstallPrompts empties these.
 */
#include "DlgVfsPrompts.h"

#include "DlgVfsForms.h"
#include "DlgVfsOAuth.h"
#include "FrameVfsSvnProfile.h"

#include "DvAdminPolicies.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvRuntimeVars.h"
#include "FrameProfile.h"
#include "LclGraphics.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "UiText.h"
#include "UnixUtils.h"
#include "UnixWinIcons.h"
#include "VfsCertificateInfo.h"
#include "VfsRemotePrompts.h"
#include "VtFileAPIShell.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

namespace {

// Borrowed, not owned: whoever sets it must keep the policies alive until it is replaced or set to
// null. Null is a valid state and picks the overload that takes no policies.
const TDvAdminPolicies* GPolicies = nullptr;

// A label for a server's text: no accelerator, no markup, escaped.
TUiLabel* NewValueLabel(TDvDialog* Owner, const char* Name, int Left, int Top, int Width, int Height = 15)
{
  TUiLabel* label = VfsGuiNewLabel(Owner, Name, Left, Top, Width, Height);
  // With accelerators on, an ampersand in a host name or prompt would be swallowed and the next
  // letter underlined.
  label->SetShowAccelChar(false);
  return label;
}

void SetServerCaption(TUiLabel* Label, std::string_view Text)
{
  // The qualified name takes TLabel's SetCaption and goes past one that TUiLabel may have of its
  // own. The text is escaped first, so a server cannot add line breaks to the label.
  Label->TLabel::SetCaption(VfsGuiServerText(Text));
}

TUiCheckBox* NewCheckBox(TDvDialog* Owner, const char* Name, int Left, int Top, int Width)
{
  auto* box = new TUiCheckBox(Owner);
  box->SetName(Name);
  box->SetParent(Owner);
  box->SetBounds(Left, Top, Width, 19);
  return box;
}

// Moves Controls by Delta pixels down (up when negative).
void MoveDown(std::initializer_list<TControl*> Controls, int Delta)
{
  // Null entries are skipped, because a dialog may have deleted a control, such as its save box,
  // and still list the pointer here.
  for (TControl* control : Controls)
    if (control) control->SetTop(control->Top() + Delta);
}

int TextWidthOf(TUiLabel* Label, const std::string& Text)
{
  // Measured with the label's own font on a temporary canvas, so the result also holds for a label
  // whose font differs from the dialog's.
  TCanvas canvas;
  Label->InitCanvasFont(canvas);
  return canvas.TextWidth(Text);
}

// The height Label needs for its caption wrapped at its width.
int WrappedHeight(TUiLabel* Label)
{
  TCanvas canvas;
  Label->InitCanvasFont(canvas);
  // Width and line height are kept at 1 or more, so that a label without a width still wraps and
  // the result is never zero.
  const int width = std::max(Label->Width(), 1);
  const int lineHeight = std::max(canvas.TextHeight("Ag"), 1);
  int lines = 0;
  std::string caption = Label->Caption();
  std::size_t start = 0;
  // The comparison lets an empty paragraph count as a line, also one after a trailing newline. An
  // empty caption gives 1 line, and "a", an empty line and "b" give 3.
  while (start <= caption.size()) {
    const std::size_t end = std::min(caption.find('\n', start), caption.size());
    const std::string paragraph = caption.substr(start, end - start);
    // Words laid out greedily, as the label wraps them.
    int line = 0;
    int count = 1;
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
      std::size_t next = paragraph.find(' ', pos);
      if (next == std::string::npos) next = paragraph.size();
      // The width includes the space that follows the word; for the last word substr simply stops
      // at the end.
      const int word = canvas.TextWidth(paragraph.substr(pos, next - pos + 1));
      // The test for line > 0 keeps a word wider than the label from adding an empty line before
      // itself. With a width of 100 and words of 60, 50 and 30, 60 + 50 is too much, so 50 starts
      // a second line, 50 + 30 still fits, and the paragraph has 2 lines.
      if (line > 0 && line + word > width) {
        ++count;
        line = 0;
      }
      line += word;
      pos = next + 1;
    }
    lines += count;
    start = end + 1;
  }
  return lines * lineHeight;
}

void Beep() { MessageBeep(0); }

}  // namespace

void VfsGuiSetAdminPolicies(const TDvAdminPolicies* APolicies) { GPolicies = APolicies; }

void VfsGuiRemoveSavePasswordEditIfDisabled(TUiCheckBox*& Box)
{
  // Box is a reference because the call may remove the control and clear the caller's pointer.
  // Callers therefore test it for null from here on.
  if (GPolicies) ProfileRemoveSavePasswordEditIfDisabled(Box, *GPolicies);
  else ProfileRemoveSavePasswordEditIfDisabled(Box);
}

int VfsGuiWrappedHeight(TUiLabel* Label) { return WrappedHeight(Label); }

std::string VfsGuiServerText(std::string_view Text)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : VtUtf8Escaped(Text)) {
    const auto b = static_cast<unsigned char>(c);
    // Control bytes are spelled out, so they cannot change the layout of a label: a line feed,
    // 0x0A, becomes the four characters \x0A, from 0x0A >> 4 = 0 and 0x0A & 15 = 10. Bytes from
    // 0x80 up pass unchanged, as they are parts of UTF-8 sequences.
    if (b < 0x20 || b == 0x7F) {
      text += "\\x";
      text += hex[b >> 4];
      text += hex[b & 15];
    } else {
      text += c;
    }
  }
  return text;
}

// ---------------------------------------------------------------------------
// SSH host keys

TVfsSftpValidateKeyDialog::TVfsSftpValidateKeyDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsSftpValidateKeyDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(440);
    Image = new TUiDlgIcon(this);
    Image->SetName("Image");
    Image->SetParent(this);
    Image->SetBounds(12, 12, 32, 32);
    Image->SetIconType(diWarning);
    ValidateKeyLbl = VfsGuiNewLabel(this, "ValidateKeyLbl", 56, 12, 372, 30);
    ValidateKeyLbl->SetWordWrap(true);
    HostLbl = VfsGuiNewLabel(this, "HostLbl", 56, 50, 80);
    HostValueLbl = NewValueLabel(this, "HostValueLbl", 144, 50, 284);
    FingerprintLbl = VfsGuiNewLabel(this, "FingerprintLbl", 56, 70, 80);
    FingerprintValueLbl = NewValueLabel(this, "FingerprintValueLbl", 144, 70, 284);
    AddToCacheLbl = VfsGuiNewLabel(this, "AddToCacheLbl", 56, 98, 372);
    AddToCacheEdit = NewCheckBox(this, "AddToCacheEdit", 56, 120, 372);
    // The top of the button row, 146, is also the base of the client height below. Both have to
    // change together when a row is added above.
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 146);
    SetClientHeight(146 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SVfsValidateKeyCaption));
  ValidateKeyLbl->SetCaption(VtLoadResString(SVfsValidateKeyText));
  HostLbl->SetCaption(VtLoadResString(SVfsValidateKeyHost));
  FingerprintLbl->SetCaption(VtLoadResString(SVfsValidateKeyFingerprint));
  AddToCacheLbl->SetCaption(VtLoadResString(SVfsValidateTrustQuestion));
  AddToCacheEdit->SetCaption(VtLoadResString(SVfsValidateKeyAdd));
  OkBtn->SetCaption(VtLoadResString(SVfsValidateConnect));
}

// Shared by the dialogs for an unknown and for a changed key: T only picks the class that is made,
// so both are filled and answered alike. The values are set before the form is shown, because
// DoShow measures them.
template <class T>
void TVfsSftpValidateKeyDialog::Show(TComponent* AOwner, const std::string& Host, const std::string& Fingerprint,
                                     bool AddToCache, TVfsSftpValidateKeyModalDoneProc Done)
{
  auto* dialog = new T(AOwner);
  dialog->Autorelease();
  SetServerCaption(dialog->HostValueLbl, Host);
  SetServerCaption(dialog->FingerprintValueLbl, Fingerprint);
  dialog->AddToCacheEdit->SetChecked2(AddToCache);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, alive = VfsGuiLifeOf(dialog), Done = std::move(Done)](bool OK) mutable {
    // A dialog destroyed before it was answered counts as a refusal with nothing to store.
    // Otherwise the state of the box is handed over on Cancel too, so the receiver has to look at
    // the first value before it uses the second.
    if (!*alive) VfsGuiCallOnce(Done, false, false);
    else VfsGuiCallOnce(Done, OK, dialog->AddToCacheEdit->Checked());
  }));
}

void TVfsSftpValidateKeyDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& Host,
                                                 const std::string& Fingerprint, bool AddToCache,
                                                 TVfsSftpValidateKeyModalDoneProc Done)
{
  Show<TVfsSftpValidateKeyDialog>(AOwner, Host, Fingerprint, AddToCache, std::move(Done));
}

// Widens the dialog, never narrows it, until the longer of the two values fits with a margin at
// its right, then stretches both labels to that edge. With the values at 144, a text 400 wide and
// a margin of 8, the 552 needed exceed the designed 440, so the client width becomes 552 and the
// labels 552 - 144 - 8 = 400 wide.
void TVfsSftpValidateKeyDialog::FitFingerprint()
{
  const int margin = VfsGuiScaled(*this, 8);
  const int needed = FingerprintValueLbl->Left() + TextWidthOf(FingerprintValueLbl, FingerprintValueLbl->Caption());
  const int hostNeeded = HostValueLbl->Left() + TextWidthOf(HostValueLbl, HostValueLbl->Caption());
  const int right = std::max(needed, hostNeeded) + margin;
  if (right > ClientWidth()) SetClientWidth(right);
  for (TUiLabel* value : {HostValueLbl, FingerprintValueLbl})
    value->SetWidth(ClientWidth() - value->Left() - margin);
}

void TVfsSftpValidateKeyDialog::DoShow()
{
  TDvDialog::DoShow();
  // The values 8 pixels right of the wider caption.
  const int captions = std::max(TextWidthOf(HostLbl, HostLbl->Caption()),
                                TextWidthOf(FingerprintLbl, FingerprintLbl->Caption()));
  // Has to be settled before FitFingerprint, which measures from the left edge of the value
  // labels. With a wider caption of 70 pixels and a margin of 8, the values start at 56 + 70 + 8 =
  // 134.
  const int left = HostLbl->Left() + captions + VfsGuiScaled(*this, 8);
  HostValueLbl->SetLeft(left);
  FingerprintValueLbl->SetLeft(left);
  FitFingerprint();
  Beep();
}

TVfsSftpValidateChangedKeyDialog::TVfsSftpValidateChangedKeyDialog(TComponent* AOwner)
    : TVfsSftpValidateKeyDialog(AOwner)
{
  // The base constructor has already built and captioned the whole form. This one replaces the
  // name, the icon and some of the texts, and makes room for a bold warning line on top.
  SetName("VfsSftpValidateChangedKeyDialog");
  Image->SetIconType(diError);
  WarnLbl = VfsGuiNewLabel(this, "WarnLbl", 56, 12, 372);
  WarnLbl->SetFontStyle({fsBold});
  ValidateKeyLbl->SetTop(32);
  ValidateKeyLbl->SetHeight(62);
  // The longer text now ends at 32 + 62 = 94, so the rows below go down by 52, the first of them
  // from 50 to 102. The client height grows by the same 52, or the buttons would end up below the
  // edge.
  MoveDown({HostLbl, HostValueLbl, FingerprintLbl, FingerprintValueLbl, AddToCacheLbl, AddToCacheEdit, BtnPanel}, 52);
  SetClientHeight(ClientHeight() + 52);
  SetCaption(VtLoadResString(SVfsChangedKeyCaption));
  WarnLbl->SetCaption(VtLoadResString(SVfsChangedKeyWarn));
  ValidateKeyLbl->SetCaption(VtLoadResString(SVfsChangedKeyText));
  AddToCacheEdit->SetCaption(VtLoadResString(SVfsChangedKeyReplace));
  // Enter and Escape both refuse: only a click on "Connect" accepts.
  OkBtn->SetDefault(false);
  CancelBtn->SetDefault(true);
}

void TVfsSftpValidateChangedKeyDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& Host,
                                                        const std::string& Fingerprint, bool AddToCache,
                                                        TVfsSftpValidateKeyModalDoneProc Done)
{
  Show<TVfsSftpValidateChangedKeyDialog>(AOwner, Host, Fingerprint, AddToCache, std::move(Done));
}

void TVfsSftpValidateChangedKeyDialog::DoShow()
{
  // Goes straight to TDvDialog and past the parent class, whose DoShow would move the values next
  // to their captions and beep a first time.
  TDvDialog::DoShow();
  // The designed positions; only a fingerprint wider than the room widens
  // the dialog, so that it can be compared whole.
  FitFingerprint();
  Beep();
}

// ---------------------------------------------------------------------------
// TLS certificates

namespace {

TUiImage* NewImage(TDvDialog* Owner, const char* Name, int Left, int Top, int Size)
{
  auto* image = new TUiImage(Owner);
  image->SetName(Name);
  image->SetParent(Owner);
  image->SetBounds(Left, Top, Size, Size);
  return image;
}

}  // namespace

TVfsValidateSSLCertDialog::TVfsValidateSSLCertDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsValidateSSLCertDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(460);
    SecurityImage = NewImage(this, "SecurityImage", 12, 12, 32);
    TextLbl = VfsGuiNewLabel(this, "TextLbl", 56, 12, 392, 32);
    TextLbl->SetWordWrap(true);
    CertAuthorityImage = NewImage(this, "CertAuthorityImage", 56, 54, 16);
    CertAuthorityLbl = VfsGuiNewLabel(this, "CertAuthorityLbl", 78, 54, 370, 32);
    CertAuthorityLbl->SetWordWrap(true);
    DateImage = NewImage(this, "DateImage", 56, 92, 16);
    DateLbl = VfsGuiNewLabel(this, "DateLbl", 78, 92, 370, 32);
    DateLbl->SetWordWrap(true);
    CommonNameImage = NewImage(this, "CommonNameImage", 56, 130, 16);
    CommonNameLbl = VfsGuiNewLabel(this, "CommonNameLbl", 78, 130, 370, 32);
    CommonNameLbl->SetWordWrap(true);
    QuestionLbl = VfsGuiNewLabel(this, "QuestionLbl", 56, 170, 392);
    AddToCacheEdit = NewCheckBox(this, "AddToCacheEdit", 56, 190, 392);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 216);
    ViewCertificateBtn = new TUiButton(this);
    ViewCertificateBtn->SetName("ViewCertificateBtn");
    // As a child of the button panel it moves with the panel, so DoShow does not list it among the
    // controls to shift.
    ViewCertificateBtn->SetParent(BtnPanel);
    ViewCertificateBtn->SetBounds(12, BtnPanel->ItemTop(), 130, 25);
    ViewCertificateBtn->OnClick = VtMethod<&TVfsValidateSSLCertDialog::ViewCertificateBtnClick>(this);
    SetClientHeight(216 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SVfsValidateCertCaption));
  TextLbl->SetCaption(VtLoadResString(SVfsValidateCertText));
  QuestionLbl->SetCaption(VtLoadResString(SVfsValidateTrustQuestion));
  AddToCacheEdit->SetCaption(VtLoadResString(SVfsCertAlwaysTrust));
  OkBtn->SetCaption(VtLoadResString(SVfsValidateConnect));
  ViewCertificateBtn->SetCaption(VtLoadResString(SVfsCertViewBtn));
}

void TVfsValidateSSLCertDialog::ShowModalAsyncEx(TComponent* AOwner, const TVtCertificate& Certificate,
                                                 bool CertAuthorityValid, bool DateValid, bool CommonNameValid,
                                                 bool AlwaysTrust, TVfsValidateSSLCertModalDoneProc Done)
{
  auto* dialog = new TVfsValidateSSLCertDialog(AOwner);
  dialog->Autorelease();
  // The certificate and the three results have to be in place before the form is shown: DoShow
  // picks icons and texts by the results, and the view button passes the certificate on.
  dialog->Certificate = Certificate;
  dialog->CertAuthorityValid = CertAuthorityValid;
  dialog->DateValid = DateValid;
  dialog->CommonNameValid = CommonNameValid;
  dialog->AddToCacheEdit->SetChecked2(AlwaysTrust);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, alive = VfsGuiLifeOf(dialog), Done = std::move(Done)](bool OK) mutable {
    if (!*alive) VfsGuiCallOnce(Done, false, false);
    else VfsGuiCallOnce(Done, OK, dialog->AddToCacheEdit->Checked());
  }));
}

void TVfsValidateSSLCertDialog::DoShow()
{
  TDvDialog::DoShow();
  const std::string file = DvThemeIconFile("security-medium", 32, UiDarkViews);
  // Without an icon file the picture stays empty and the dialog works on without it.
  if (!file.empty()) SecurityImage->Picture().Bitmap().SetImage(UnixReadImageFile(file, QSize(32, 32)));
  TDvImages* images = ImageManager ? ImageManager : DvGetImageManager(UiDarkViews);
  // One entry for each check, so that the icons, the texts and the layout below run over the same
  // three rows. A failed check changes the mark and the sentence only; the OK button is not
  // touched, and the decision stays with the user.
  const struct {
    TUiImage* Image;
    TUiLabel* Label;
    bool Valid;
    TVtResourceString Yes, No;
  } rows[] = {{CertAuthorityImage, CertAuthorityLbl, CertAuthorityValid, SVfsCertAuthorityValid,
               SVfsCertAuthorityInvalid},
              {DateImage, DateLbl, DateValid, SVfsCertDateValid, SVfsCertDateInvalid},
              {CommonNameImage, CommonNameLbl, CommonNameValid, SVfsCertNameValid, SVfsCertNameInvalid}};
  for (const auto& row : rows) {
    if (images) row.Image->SetImages(images->MainImages);
    row.Image->SetImageIndex(row.Valid ? imgValidateSSLCertValid : imgValidateSSLCertInvalid);
    row.Label->SetCaption(VtLoadResString(row.Valid ? row.Yes : row.No));
  }
  // Each text as tall as its wrapped lines, the rows below following.
  const int gap = VfsGuiScaled(*this, 10);
  // Heights can be measured only now that the captions are set, and from the top down, as each row
  // starts where the one above it ends.
  TextLbl->SetHeight(WrappedHeight(TextLbl));
  int top = TextLbl->Top() + TextLbl->Height() + gap;
  for (const auto& row : rows) {
    // At least as tall as its icon, so that the icons of two one-line rows cannot overlap.
    row.Label->SetHeight(std::max(WrappedHeight(row.Label), row.Image->Height()));
    row.Image->SetTop(top);
    row.Label->SetTop(top);
    top += row.Label->Height() + VfsGuiScaled(*this, 6);
  }
  top += VfsGuiScaled(*this, 4);
  const int delta = top - QuestionLbl->Top();
  MoveDown({QuestionLbl, AddToCacheEdit, BtnPanel}, delta);
  SetClientHeight(ClientHeight() + delta);
  Beep();
}

void TVfsValidateSSLCertDialog::ViewCertificateBtnClick(void*)
{
  // Opens with this dialog as its owner. The question about trust stays open and is not answered
  // by it.
  TVfsViewSSLCertDialog::ShowModalAsyncEx(this, Certificate);
}

namespace {

// The order is bound to Fill, which writes its values by position: these seven rows are used for
// the subject and again for the issuer, then follow the six of ViewDetailRows, 20 in all. A row
// added here needs its value at the same place in Fill.
constexpr const char* ViewNameRows[] = {"Common name:", "Organization:", "Unit:",  "Country:",
                                        "State:",       "Locality:",     "Email:"};
constexpr const char* ViewDetailRows[] = {"Issued on:",       "Expires on:",       "Serial number:",
                                          "MD5 fingerprint:", "SHA1 fingerprint:", "SHA256 fingerprint:"};

}  // namespace

TVfsViewSSLCertDialog::TVfsViewSSLCertDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsViewSSLCertDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(780);
    int top = 10;
    int row = 0;
    // Both helpers advance the shared top, so the order of the calls further down is the order on
    // the form.
    const auto heading = [&](const char* Name, const char* Caption, bool Separator) {
      if (Separator) {
        auto* bevel = new TUiBevel(this);
        bevel->SetName(std::string(Name) + "Bevel");
        bevel->SetParent(this);
        bevel->SetShape(bsTopLine);
        bevel->SetBounds(12, top + 2, 756, 2);
        top += 10;
      }
      TUiLabel* label = VfsGuiNewLabel(this, Name, 12, top, 300);
      label->SetFontStyle({fsBold});
      label->SetCaption(Caption);
      top += 20;
    };
    const auto valueRow = [&](const char* Caption) {
      // The count runs on through all sections. This keeps the control names unique and makes the
      // index match Fill: the issuer's common name is row 7 and "Issued on:" is row 14.
      const std::string index = std::to_string(row++);
      TUiLabel* caption = VfsGuiNewLabel(this, ("CaptionLbl" + index).c_str(), 24, top, 130);
      caption->SetCaption(Caption);
      CaptionLbls.push_back(caption);
      ValueLbls.push_back(NewValueLabel(this, ("ValueLbl" + index).c_str(), 160, top, 608));
      top += 18;
    };
    heading("SubjectLbl", "Subject", false);
    for (const char* caption : ViewNameRows) valueRow(caption);
    heading("IssuerLbl", "Issuer", true);
    for (const char* caption : ViewNameRows) valueRow(caption);
    heading("DetailsLbl", "Details", true);
    for (const char* caption : ViewDetailRows) valueRow(caption);
    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    // By now top is 450: 30 after the first heading, 156 after its seven rows, 312 at the end of
    // the issuer and 450 after the details. The panel therefore sits at 454, and the client height
    // follows from the same sum.
    BtnPanel->SetTop(top + 4);
    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(BtnPanel);
    // The one button is both cancel and default, so Escape and Enter close the form alike.
    CloseBtn->SetCancel(true);
    CloseBtn->SetDefault(true);
    SetClientHeight(top + 4 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SVfsViewCertCaption));
}

void TVfsViewSSLCertDialog::Fill(const TVtCertificate& Certificate)
{
  TVfsCertificateInfo info;
  // Emptied first, so a certificate that cannot be read leaves blank rows and no values of an
  // earlier one.
  for (TUiLabel* value : ValueLbls) value->TLabel::SetCaption({});
  if (!VfsReadCertificateInfo(Certificate.DER, info)) return;
  const auto names = [](const TVfsCertificateName& N) {
    return std::vector<std::string>{N.CommonName,      N.Organization, N.OrganizationalUnit, N.Country,
                                    N.StateOrProvince, N.Locality,     N.EmailAddress};
  };
  std::vector<std::string> values = names(info.Subject);
  for (std::string& part : names(info.Issuer)) values.push_back(std::move(part));
  // A date of zero counts as not present and stays blank; other dates are turned from UTC into the
  // user's local time.
  const auto local = [](TDateTime T) { return T == 0 ? std::string() : DateTimeToStrEx(VtUTCToLocalTime(T)); };
  values.push_back(local(info.ValidFrom));
  values.push_back(local(info.ValidTo));
  values.push_back(info.SerialNumber);
  values.push_back(info.MD5Fingerprint);
  values.push_back(info.SHA1Fingerprint);
  values.push_back(info.SHA256Fingerprint);
  // Both sizes bound the loop, so a mismatch between the values and the rows leaves some of them
  // out and never reads past an end.
  for (std::size_t i = 0; i < values.size() && i < ValueLbls.size(); ++i) SetServerCaption(ValueLbls[i], values[i]);
}

void TVfsViewSSLCertDialog::ShowModalAsyncEx(TComponent* AOwner, const TVtCertificate& Certificate)
{
  auto* dialog = new TVfsViewSSLCertDialog(AOwner);
  dialog->Autorelease();
  dialog->Fill(Certificate);
  // There is nothing to report, so the handler is empty; the form frees itself through
  // Autorelease.
  dialog->ShowModalAsync(TVtModalDoneProc([](bool) {}));
}

// ---------------------------------------------------------------------------
// FTP login

TVfsFtpLoginDialog::TVfsFtpLoginDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsFtpLoginDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(380);
    SpecLbl = VfsGuiNewLabel(this, "SpecLbl", 12, 12, 356);
    SpecPanel = new TUiPanel(this);
    SpecPanel->SetName("SpecPanel");
    SpecPanel->SetParent(this);
    SpecPanel->SetBounds(12, 30, 356, 24);
    SpecPanel->SetBevelOuter(bvLowered);
    SpecPanel->SetAlignment(taLeftJustify);
    UsernameLbl = VfsGuiNewLabel(this, "UsernameLbl", 12, 64, 356);
    UsernameEdit = VfsGuiNewEdit(this, "UsernameEdit", 12, 82, 356, false);
    UsernameLbl->SetFocusControl(UsernameEdit);
    UsernameEdit->OnChange = VtMethod<&TVfsFtpLoginDialog::UsernameEditChange>(this);
    PasswordLbl = VfsGuiNewLabel(this, "PasswordLbl", 12, 114, 356);
    PasswordEdit = VfsGuiNewEdit(this, "PasswordEdit", 12, 132, 356, true);
    PasswordLbl->SetFocusControl(PasswordEdit);
    PasswordEdit->OnChange = VtMethod<&TVfsFtpLoginDialog::PasswordEditChange>(this);
    SavePasswordEdit = NewCheckBox(this, "SavePasswordEdit", 12, 164, 356);
    // The rows are designed for the full form with a user name. DoShow takes that part out again
    // when only the password is asked for.
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 188);
    SetClientHeight(188 + BtnPanel->Height());
  });
  SpecLbl->SetCaption(VtLoadResString(SVfsFtpLoginSite));
  UsernameLbl->SetCaption(VtLoadResString(SVfsLoginUsername));
  PasswordLbl->SetCaption(VtLoadResString(SVfsLoginPassword));
  SavePasswordEdit->SetCaption(VtLoadResString(SVfsFtpLoginSavePassword));
}

void TVfsFtpLoginDialog::ShowModalAsyncEx(TComponent* AOwner, TVfsFtpLoginPromptType PromptType,
                                          TFtpProtocol Protocol, const std::string& Host, std::int32_t Port,
                                          const std::string& Username, const std::string& Password, bool SavePassword,
                                          TVfsFtpLoginModalDoneProc Done)
{
  auto* dialog = new TVfsFtpLoginDialog(AOwner);
  dialog->Autorelease();
  // Set before the form is shown, because DoShow builds the site line and chooses between the two
  // layouts from these.
  dialog->PromptType = PromptType;
  dialog->Protocol = Protocol;
  dialog->Host = Host;
  dialog->Port = Port;
  dialog->UsernameEdit->SetText(Username);
  dialog->PasswordEdit->SetText(Password);
  if (dialog->SavePasswordEdit) dialog->SavePasswordEdit->SetChecked2(SavePassword);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, alive = VfsGuiLifeOf(dialog), Username, Done = std::move(Done)](bool OK) mutable {
    // With the dialog gone, the caller gets back the user name it passed, with no password and
    // nothing to save.
    if (!*alive) return VfsGuiCallOnce(Done, false, Username, std::string(), false);
    // The edit counts only where the user could see and change it, in the invalid-login form, and
    // only on OK. In the other cases the name the caller passed goes back unchanged.
    const std::string user =
        OK && dialog->PromptType == lptInvalidLogin && dialog->UsernameEdit ? dialog->UsernameEdit->Text() : Username;
    std::string password = dialog->PasswordEdit->Text();
    dialog->PasswordEdit->SetText({});
    const bool save = dialog->SavePasswordEdit && dialog->SavePasswordEdit->Checked();
    // The password is handed over on Cancel too, so Done has to look at OK first. It must also
    // copy what it keeps, because the string is wiped as soon as it returns.
    VfsGuiCallOnce(Done, OK, user, password, save);
    DvWipeString(password);
    DvWipeString(dialog->InitialPassword);
  }));
}

void TVfsFtpLoginDialog::DoShow()
{
  TDvDialog::DoShow();
  // Kept so that UsernameEditChange can put it back when the typed name has no stored login.
  InitialPassword = PasswordEdit->Text();
  // After an invalid login the name can be edited below, so the site line leaves it out. When only
  // a password is asked for, the name's edit is hidden and this line is where the user sees it.
  // The password argument is empty either way.
  const std::string siteUser =
      PromptType == lptInvalidLogin ? std::string() : FtpValidUserName(Protocol, UsernameEdit->Text());
  SpecPanel->SetCaption(VfsGuiServerText(FtpEncodeUrl(Protocol, siteUser, {}, Host, Port, {})));
  if (PromptType == lptEnterPassword) {
    SetCaption(VtLoadResString(SVfsFtpLoginEnterPassword));
    // UsernameLbl also serves as the mark that this layout is still to be changed: once it is
    // null, showing the form again does not shift the rows a second time.
    if (UsernameLbl) {
      // The distance from the name's label to the password's, with a small correction. At the
      // designed size that is 114 - 64 + 8 - 4 = 54, so the password label goes from 114 to 60,
      // just below the site panel that ends at 54.
      const int removed = PasswordLbl->Top() - UsernameLbl->Top() + VfsGuiScaled(*this, 8) - VfsGuiScaled(*this, 4);
      // The edit itself stays, hidden, and keeps its text. Its handler is dropped, so no profile
      // lookup can replace the password from there.
      UsernameEdit->OnChange = {};
      delete UsernameLbl;
      UsernameLbl = nullptr;
      UsernameEdit->SetVisible(false);
      MoveDown({PasswordLbl, PasswordEdit, SavePasswordEdit, BtnPanel}, -removed);
      SetClientHeight(ClientHeight() - removed);
    }
    PasswordEdit->SetFocus();
  } else {
    // SFTP starts in the password even without a name, as the empty edit then shows the local
    // user's name as its hint.
    if (!UsernameEdit->Text().empty() || Protocol == fpSFTP) PasswordEdit->SetFocus();
    else UsernameEdit->SetFocus();
    if (Protocol == fpSFTP) UsernameEdit->SetEmptyText(VtGetUsername());
    SetCaption(VtLoadResString(SVfsFtpLoginInvalid));
    Beep();
  }
  // Done last, after the rows have moved. What the call may put in the place of the box is not
  // among the controls listed above and would stay behind.
  VfsGuiRemoveSavePasswordEditIfDisabled(SavePasswordEdit);
}

void TVfsFtpLoginDialog::PasswordEditChange(void*) { FPasswordEdited = true; }

void TVfsFtpLoginDialog::UsernameEditChange(void*)
{
  // Once the password counts as edited, a change of the name no longer replaces it. The test for
  // Visible skips the text set while the form is being filled, before InitialPassword is taken.
  if (FPasswordEdited || !Visible()) return;
  std::string password;
  bool save = false;
  if (FtpFindPasswordFromProfile(Protocol, UsernameEdit->Text(), Host, Port, password, save)) {
    PasswordEdit->SetText(password);
  } else {
    PasswordEdit->SetText(InitialPassword);
    // Without a stored login the box is ticked unless the default profile says not to save
    // passwords. A missing default profile counts as permission.
    save = !(FtpDefaultProfile && FtpDefaultProfile->Global().DontSavePasswords());
  }
  // The looked-up password now lives in the edit, so the local copy is wiped at once.
  DvWipeString(password);
  if (SavePasswordEdit) SavePasswordEdit->SetChecked2(save);
}

// ---------------------------------------------------------------------------
// HTTP login

TVfsHttpLoginDialog::TVfsHttpLoginDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsHttpLoginDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(400);
    PromptLbl = NewValueLabel(this, "PromptLbl", 12, 12, 376, 15);
    PromptLbl->SetWordWrap(true);
    UsernameLbl = VfsGuiNewLabel(this, "UsernameLbl", 12, 38, 376);
    UsernameEdit = VfsGuiNewEdit(this, "UsernameEdit", 12, 56, 376, false);
    UsernameLbl->SetFocusControl(UsernameEdit);
    PasswordLbl = VfsGuiNewLabel(this, "PasswordLbl", 12, 88, 376);
    PasswordEdit = VfsGuiNewEdit(this, "PasswordEdit", 12, 106, 376, true);
    PasswordLbl->SetFocusControl(PasswordEdit);
    SaveCredentialsEdit = NewCheckBox(this, "SaveCredentialsEdit", 12, 138, 376);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 162);
    SetClientHeight(162 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SVfsHttpLoginCaption));
  UsernameLbl->SetCaption(VtLoadResString(SVfsLoginUsername));
  PasswordLbl->SetCaption(VtLoadResString(SVfsLoginPassword));
  SaveCredentialsEdit->SetCaption(VtLoadResString(SVfsHttpLoginSave));
}

std::string TVfsHttpLoginDialog::PromptText(const std::string& URL, const std::string& Realm, bool BasicAuth)
{
  std::string scheme, host;
  int port = -1;
  // Only scheme, host and port are taken over, so a user name, a password or a path in the URL
  // does not show up in the prompt. A text that gives no scheme is shown whole. Site and realm are
  // both escaped before they go into the sentence.
  VtParseURL(URL, &scheme, nullptr, nullptr, &host, &port);
  std::string site = scheme.empty() ? URL : VtEncodeURL(scheme, {}, {}, host, port, {});
  if (site.ends_with('/')) site.pop_back();
  std::string prompt =
      Format(VtLoadResString(SVfsHttpLoginPrompt), {VfsGuiServerText(site), VfsGuiServerText(Realm)});
  // Basic authentication sends the password merely encoded, so plain http exposes it, while https
  // encrypts the connection. The two newlines make an empty line, which WrappedHeight counts when
  // DoShow fits the label.
  if (BasicAuth && VtAsciiSameText(scheme, "http")) prompt += "\n\n" + VtLoadResString(SVfsHttpLoginBasicWarning);
  return prompt;
}

void TVfsHttpLoginDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& URL, const std::string& Realm,
                                           bool BasicAuth, const std::string& Username, const std::string& Password,
                                           bool SaveCredentials, bool CanSave, TVfsHttpLoginModalDoneProc Done)
{
  auto* dialog = new TVfsHttpLoginDialog(AOwner);
  dialog->Autorelease();
  // PromptText has already escaped the parts from outside, and its own newlines must survive, so
  // the caption is set directly and not through SetServerCaption.
  dialog->PromptLbl->TLabel::SetCaption(PromptText(URL, Realm, BasicAuth));
  dialog->UsernameEdit->SetText(Username);
  dialog->PasswordEdit->SetText(Password);
  if (CanSave) {
    // Called before the form is shown, so that DoShow already finds whatever took the place of the
    // box and moves it along with the rest. The pointer may be null afterwards.
    VfsGuiRemoveSavePasswordEditIfDisabled(dialog->SaveCredentialsEdit);
    if (dialog->SaveCredentialsEdit) dialog->SaveCredentialsEdit->SetChecked2(SaveCredentials);
  } else {
    // Where saving makes no sense, the box and its gap go: 19 + 8 = 27 at the designed size, so
    // the button row moves from 162 up to 135 and the form gets lower by the same amount.
    const int removed = dialog->SaveCredentialsEdit->Height() + VfsGuiScaled(*dialog, 8);
    delete dialog->SaveCredentialsEdit;
    dialog->SaveCredentialsEdit = nullptr;
    MoveDown({dialog->BtnPanel}, -removed);
    dialog->SetClientHeight(dialog->ClientHeight() - removed);
  }
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, alive = VfsGuiLifeOf(dialog), Done = std::move(Done)](bool OK) mutable {
    if (!*alive) return VfsGuiCallOnce(Done, false, std::string(), std::string(), false);
    std::string password = dialog->PasswordEdit->Text();
    dialog->PasswordEdit->SetText({});
    // Name and password are passed on Cancel as well; the first value decides whether they count.
    // A removed box answers as not ticked.
    VfsGuiCallOnce(Done, OK, dialog->UsernameEdit->Text(), password,
             dialog->SaveCredentialsEdit && dialog->SaveCredentialsEdit->Checked());
    DvWipeString(password);
  }));
}

void TVfsHttpLoginDialog::DoShow()
{
  TDvDialog::DoShow();
  // The label is designed for one line of 15. A prompt, an empty line and a one-line warning at 15
  // each need 45, so everything below moves down by 30. A prompt that needs less changes nothing.
  const int grow = WrappedHeight(PromptLbl) - PromptLbl->Height();
  if (grow > 0) {
    PromptLbl->SetHeight(PromptLbl->Height() + grow);
    // Everything below the prompt, the notice that replaced the save box
    // under the administrator's ban too.
    for (int i = 0; i < ControlCount(); ++i)
      if (TControl* control = Controls(i); control != PromptLbl) control->SetTop(control->Top() + grow);
    SetClientHeight(ClientHeight() + grow);
  }
  (UsernameEdit->Text().empty() ? UsernameEdit : PasswordEdit)->SetFocus();
}

// ---------------------------------------------------------------------------
// Private-key passphrase

TVfsSftpPassphraseDialog::TVfsSftpPassphraseDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsSftpPassphraseDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(417);
    TopBevel = new TUiBevel(this);
    TopBevel->SetName("TopBevel");
    TopBevel->SetParent(this);
    TopBevel->SetShape(bsSpacer);
    TopBevel->SetBounds(0, 0, 417, 8);
    // This line is designed in and taken out again by DoShow when no passphrase has been tried
    // yet.
    InvalidLbl = VfsGuiNewLabel(this, "InvalidLbl", 8, 8, 401, 15);
    InvalidLbl->SetAlignment(taCenter);
    // The font is left out of the themed elements, or the style's text colour could replace the
    // red set below.
    InvalidLbl->SetStyleElements({seClient, seBorder});
    InvalidLbl->SetFontColor(clRed);
    CommentLbl = VfsGuiNewLabel(this, "CommentLbl", 8, 27, 401);
    CommentEdit = NewValueLabel(this, "CommentEdit", 8, 44, 401);
    PassphraseLbl = VfsGuiNewLabel(this, "PassphraseLbl", 8, 67, 401);
    PassphraseEdit = VfsGuiNewEdit(this, "PassphraseEdit", 8, 84, 401, true);
    PassphraseLbl->SetFocusControl(PassphraseEdit);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 110);
    SetClientHeight(110 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SVfsPassphraseCaption));
  InvalidLbl->SetCaption(VtLoadResString(SVfsPassphraseInvalid));
  CommentLbl->SetCaption(VtLoadResString(SVfsPassphraseKey));
  PassphraseLbl->SetCaption(VtLoadResString(SVfsPassphraseLabel));
}

void TVfsSftpPassphraseDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& Comment,
                                                const std::string& Passphrase, const TVfsGetPasswordModalDoneProc& Done)
{
  auto* dialog = new TVfsSftpPassphraseDialog(AOwner);
  dialog->Autorelease();
  // Escaped here and kept as a whole; DoShow puts it into the label through MinimizeName, once the
  // form has its final width.
  dialog->FComment = VfsGuiServerText(Comment);
  // A passphrase given by the caller marks a second try: DoShow then keeps the line about the
  // invalid passphrase and beeps.
  dialog->PassphraseEdit->SetText(Passphrase);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, alive = VfsGuiLifeOf(dialog), Done = TVfsGetPasswordModalDoneProc(Done)](bool OK) mutable {
    if (!*alive) return VfsGuiCallOnce(Done, std::string(), false);
    std::string passphrase = dialog->PassphraseEdit->Text();
    dialog->PassphraseEdit->SetText({});
    // The text comes first and the confirmation second, the other way round than in the login
    // dialogs.
    VfsGuiCallOnce(Done, passphrase, OK);
    DvWipeString(passphrase);
  }));
}

void TVfsSftpPassphraseDialog::DoShow()
{
  TDvDialog::DoShow();
  if (!PassphraseEdit->Text().empty()) {
    Beep();
  } else if (InvalidLbl) {
    // On a first try the red line goes, with its gap: 15 + 4 = 19, which brings the key's caption
    // from 27 up to 8. Setting the pointer to null keeps a further show from moving the rows
    // again.
    const int removed = InvalidLbl->Height() + VfsGuiScaled(*this, 4);
    delete InvalidLbl;
    InvalidLbl = nullptr;
    MoveDown({CommentLbl, CommentEdit, PassphraseLbl, PassphraseEdit, BtnPanel}, -removed);
    SetClientHeight(ClientHeight() - removed);
  }
  CommentEdit->MinimizeName(FComment);
  PassphraseEdit->SetFocus();
}

// ---------------------------------------------------------------------------
// Keyboard-interactive

TVfsSftpKeyboardAuthDialog::TVfsSftpKeyboardAuthDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsSftpKeyboardAuthDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(360);
    // The form starts as a bare button row at the top. The rows depend on what the server asks, so
    // DoShow inserts them and pushes the buttons down.
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 0);
    SetClientHeight(BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SVfsKeyboardAuthCaption));
}

void TVfsSftpKeyboardAuthDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& Instruction,
                                                  const std::vector<std::string>& Prompts,
                                                  const std::vector<bool>& Echo, std::vector<std::string>* Responses,
                                                  TVtModalDoneProc Done)
{
  auto* dialog = new TVfsSftpKeyboardAuthDialog(AOwner);
  dialog->Autorelease();
  dialog->FInstruction = Instruction;
  dialog->FPrompts = Prompts;
  dialog->FEcho = Echo;
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, alive = VfsGuiLifeOf(dialog), Responses, Done = std::move(Done)](bool OK) mutable {
    // The edits cannot be read once the dialog is gone, so this counts as a cancel whatever the
    // result says.
    if (!*alive) OK = false;
    if (Responses) {
      // Wiped before clear, which would only drop the strings and leave their contents in memory.
      // On Cancel the list ends empty; on OK it holds one answer for each prompt, in the order of
      // the prompts. Responses may be null, but one that is given must outlive the dialog.
      for (std::string& r : *Responses) DvWipeString(r);
      Responses->clear();
      if (OK)
        for (TUiEdit* edit : dialog->PromptEdits) Responses->push_back(edit->Text());
    }
    if (*alive)
      for (TUiEdit* edit : dialog->PromptEdits) edit->SetText({});
    VfsGuiCallOnce(Done, OK);
  }));
}

void TVfsSftpKeyboardAuthDialog::DoShow()
{
  TDvDialog::DoShow();
  // Shown again, the form keeps the rows it has, along with what was typed into them.
  if (!PromptEdits.empty()) return;
  const int margin = VfsGuiScaled(*this, 8);
  const int width = ClientWidth() - 2 * margin;
  int top = BtnPanel->Top();
  // Makes room by moving the buttons and the lower edge by the same amount, so the panel keeps its
  // distance to the edge.
  const auto add = [&](int Height) {
    BtnPanel->SetTop(BtnPanel->Top() + Height);
    SetClientHeight(ClientHeight() + Height);
  };
  if (!FInstruction.empty()) {
    InstructionLbl = NewValueLabel(this, "InstructionLbl", margin, top + margin, width);
    InstructionLbl->SetWordWrap(true);
    SetServerCaption(InstructionLbl, FInstruction);
    InstructionLbl->SetHeight(WrappedHeight(InstructionLbl));
    // Measured from the old top, so the margin above the text is included. The next row then
    // starts exactly at the end of this one.
    const int used = InstructionLbl->Top() + InstructionLbl->Height() - top;
    add(used);
    top += used;
  }
  for (std::size_t i = 0; i < FPrompts.size(); ++i) {
    const std::string index = std::to_string(i);
    TUiLabel* label = NewValueLabel(this, ("PromptLbl" + index).c_str(), margin, top + margin, width);
    SetServerCaption(label, FPrompts[i]);
    // The last argument hides the typing. Echo may be shorter than the list of prompts, and a
    // missing entry counts as hidden: with two entries, the third prompt, i = 2, does not show
    // what is typed.
    TUiEdit* edit = VfsGuiNewEdit(this, ("PromptEdit" + index).c_str(), margin,
                            label->Top() + label->Height() + VfsGuiScaled(*this, 4), width,
                            !(i < FEcho.size() && FEcho[i]));
    edit->SetTabOrder(static_cast<int>(i));
    label->SetFocusControl(edit);
    PromptLbls.push_back(label);
    PromptEdits.push_back(edit);
    // Margin, label, gap and edit together: 8 + 15 + 4 = 27 at the designed size, plus the height
    // of the edit.
    const int used = edit->Top() + edit->Height() - top;
    add(used);
    top += used;
  }
  // The buttons were made first, in the constructor. Placing them behind the edits, at 2 when
  // there are two prompts numbered 0 and 1, makes Tab go through the answers before it reaches OK.
  BtnPanel->SetTabOrder(static_cast<int>(FPrompts.size()));
  if (!PromptEdits.empty()) PromptEdits.front()->SetFocus();
}

// ---------------------------------------------------------------------------
// The seams

void VfsGuiInstallPrompts()
{
  // Each seam gets a small adapter that unpacks the prompt for the dialog and packs its answer for
  // the caller. An empty ADone is allowed and drops the answer.
  VfsGuiInstallOAuthPrompts();
  VfsSetSftpValidateKeyDialog([](TComponent* AOwner, const TVfsSshHostKeyPrompt& P, TVfsSshHostKeyDone ADone) {
    TVfsSftpValidateKeyDialog::ShowModalAsyncEx(AOwner, P.Host, P.Fingerprint, P.AddToCache,
                                                [ADone](bool Accepted, bool Add) {
                                                  if (ADone) ADone({Accepted, Add});
                                                });
  });
  VfsSetSftpValidateChangedKeyDialog(
      [](TComponent* AOwner, const TVfsSshHostKeyPrompt& P, TVfsSshHostKeyDone ADone) {
        TVfsSftpValidateChangedKeyDialog::ShowModalAsyncEx(AOwner, P.Host, P.Fingerprint, P.AddToCache,
                                                           [ADone](bool Accepted, bool Add) {
                                                             if (ADone) ADone({Accepted, Add});
                                                           });
      });
  VfsSetValidateSSLCertDialog([](TComponent* AOwner, const TVfsSSLCertPrompt& P, TVfsSSLCertDone ADone) {
    TVfsValidateSSLCertDialog::ShowModalAsyncEx(AOwner, P.Certificate, P.CertAuthorityValid, P.DateValid,
                                                P.CommonNameValid, P.AlwaysTrust,
                                                [ADone](bool Accepted, bool Always) {
                                                  if (ADone) ADone({Accepted, Always});
                                                });
  });
  VfsSetFtpLoginDialog([](TComponent* AOwner, const TVfsFtpLoginPrompt& P, TVfsFtpLoginDone ADone) {
    TVfsFtpLoginDialog::ShowModalAsyncEx(
        AOwner, P.PromptType, P.Protocol, P.Host, P.Port, P.UserName, P.Password, P.SavePassword,
        [ADone](bool OK, const std::string& User, const std::string& Password, bool Save) {
          // The answer holds a copy of its own, which the dialog cannot reach when it wipes its
          // string. It is therefore wiped here, after ADone has returned.
          TVfsFtpLoginAnswer answer{OK, User, Password, Save};
          if (ADone) ADone(answer);
          DvWipeString(answer.Password);
        });
  });
  VfsSetHttpLoginDialog([](TComponent* AOwner, const TVfsHttpLoginPrompt& P, TVfsHttpLoginDone ADone) {
    TVfsHttpLoginDialog::ShowModalAsyncEx(
        AOwner, P.Server, P.Realm, P.WarnBasic, P.UserName, P.Password, P.Save, P.ShowSave,
        [ADone](bool OK, const std::string& User, const std::string& Password, bool Save) {
          TVfsHttpLoginAnswer answer{OK, User, Password, Save};
          if (ADone) ADone(answer);
          DvWipeString(answer.Password);
        });
  });
  VfsSetSftpPassphraseDialog([](TComponent* AOwner, const std::string& APrompt, const std::string& AInitial,
                                const TVfsGetPasswordModalDoneProc& ADone) {
    TVfsSftpPassphraseDialog::ShowModalAsyncEx(AOwner, APrompt, AInitial, ADone);
  });
  VfsSetSftpKeyboardAuthDialog([](TComponent* AOwner, const TVfsSshKeyboardPrompt& P, TVfsSshKeyboardDone ADone) {
    // The dialog keeps only a raw pointer to this list, while the form outlives this function. The
    // done procedure holds the shared pointer, which keeps the list alive until the answer has
    // been passed on.
    auto responses = std::make_shared<std::vector<std::string>>();
    TVfsSftpKeyboardAuthDialog::ShowModalAsyncEx(AOwner, P.Instruction, P.Prompts, P.Echo, responses.get(),
                                                 [responses, ADone](bool OK) {
                                                   if (ADone) ADone(OK, *responses);
                                                   // ADone gets the list by reference and the strings
                                                   // are wiped right after, so it has to copy the
                                                   // answers it still needs.
                                                   for (std::string& r : *responses) DvWipeString(r);
                                                 });
  });
  VfsGuiInstallSvnS3Prompts();
}

void VfsGuiUninstallPrompts()
{
  // An empty function takes a dialog out of its seam. Each seam filled in VfsGuiInstallPrompts is
  // emptied here or in one of these two calls, so a new one needs a line in both functions.
  VfsGuiUninstallSvnS3Prompts();
  VfsGuiUninstallOAuthPrompts();
  VfsSetSftpValidateKeyDialog({});
  VfsSetSftpValidateChangedKeyDialog({});
  VfsSetValidateSSLCertDialog({});
  VfsSetFtpLoginDialog({});
  VfsSetHttpLoginDialog({});
  VfsSetSftpPassphraseDialog({});
  VfsSetSftpKeyboardAuthDialog({});
}
