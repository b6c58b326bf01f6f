/*
 * Settings pages that let the user edit a file format: mask and description, conversion programs
 * and encoding, or the command lines of an external program. The page list holds the format being
 * edited in its Format field, and the pages reach it through GetFormat; Init copies the format
 * into the controls and Apply copies the controls back. FormatChanged picks the pages that suit
 * the format's class, and Equals runs Apply against a scratch format to compare without touching
 * the real one. The conversion pages build on one another, so each derived Init and Apply runs its
 * base version first. The conversion kind lives in the page while it is edited and reaches the
 * format in Apply.
 */
#include "FrameFileFormat.h"

#include "DvExternalSessions.h"
#include "DvFileDlgs.h"
#include "DvFileFormats.h"
#include "DvFileSessionHelpers.h"
#include "DvImages.h"
#include "UiImgList.h"
#include "DvViews.h"
#include "UiCodePageEdit.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

// constinit makes the compiler reject a record that would need run-time initialization, so these
// records can be used by other static initializers whatever order the translation units start in.
constinit const TSettingsFrameClassRec TFileFormatFrame::ClassRec =
    SettingsFrameClassRecOf<TFileFormatFrame>("TFileFormatFrame");
constinit const TSettingsFrameClassRec TFileFormatGeneralFrame::ClassRec =
    SettingsFrameClassRecOf<TFileFormatGeneralFrame>("TFileFormatGeneralFrame");
constinit const TSettingsFrameClassRec TFileFormatConversionFrame::ClassRec =
    SettingsFrameClassRecOf<TFileFormatConversionFrame>("TFileFormatConversionFrame");
constinit const TSettingsFrameClassRec TEditFileFormatConversionFrame::ClassRec =
    SettingsFrameClassRecOf<TEditFileFormatConversionFrame>("TEditFileFormatConversionFrame");
constinit const TSettingsFrameClassRec TLineFileFormatConversionFrame::ClassRec =
    SettingsFrameClassRecOf<TLineFileFormatConversionFrame>("TLineFileFormatConversionFrame");
constinit const TSettingsFrameClassRec TExternalFormatGeneralFrame::ClassRec =
    SettingsFrameClassRecOf<TExternalFormatGeneralFrame>("TExternalFormatGeneralFrame");

// FormatChanged falls back on this page when a view class names no general page of its own.
constinit const TSettingsFrameClassRec* const FileFormatGeneralFrameClass = &TFileFormatGeneralFrame::ClassRec;
constinit const TSettingsFrameClassRec* const ExternalFormatGeneralFrameClass = &TExternalFormatGeneralFrame::ClassRec;

namespace {

// The letter after & is the access key, and it must be unique among the texts shown together. The
// external page uses M, E, Q, V, U and W; the line conversion page uses L, I, V, E and Z.
inline constexpr TVtResourceString SMask{"framefileformat.smask", "&Mask:"};
inline constexpr TVtResourceString SDescription{"framefileformat.sdescription", "D&escription:"};
inline constexpr TVtResourceString SKindNone{"framefileformat.skindnone", "None"};
inline constexpr TVtResourceString SKindApp{"framefileformat.skindapp", "External program"};
inline constexpr TVtResourceString SLoading{"framefileformat.sloading", "&Loading:"};
inline constexpr TVtResourceString SNoEdit{"framefileformat.snoedit", "D&isable editing"};
inline constexpr TVtResourceString SSaving{"framefileformat.ssaving", "Sa&ving:"};
inline constexpr TVtResourceString SEncoding{"framefileformat.sencoding", "&Encoding:"};
inline constexpr TVtResourceString SCtrlZ{"framefileformat.sctrlz", "Ctrl+&Z indicates end of file"};
inline constexpr TVtResourceString SQuickCompare{"framefileformat.squickcompare", "&Quick compare command line:"};
inline constexpr TVtResourceString SViewCompare{"framefileformat.sviewcompare", "Compare &view command line:"};
inline constexpr TVtResourceString SQuickMerge{"framefileformat.squickmerge", "Q&uick merge command line:"};
inline constexpr TVtResourceString SViewMerge{"framefileformat.sviewmerge", "Merge vie&w command line:"};
inline constexpr TVtResourceString SArgSource{"framefileformat.sargsource", "Source File"};
inline constexpr TVtResourceString SArgTarget{"framefileformat.sargtarget", "Target File"};
inline constexpr TVtResourceString SArgOriginal{"framefileformat.sargoriginal", "Original File"};
inline constexpr TVtResourceString SArgLeft{"framefileformat.sargleft", "Left File"};
inline constexpr TVtResourceString SArgRight{"framefileformat.sargright", "Right File"};
inline constexpr TVtResourceString SArgCenter{"framefileformat.sargcenter", "Center File"};
inline constexpr TVtResourceString SArgOutput{"framefileformat.sargoutput", "Output File"};

// Parent becomes both the owner and the visual parent, so the pages keep plain pointers and delete
// nothing. The bounds are unscaled design numbers, whereas the layout code that runs later passes
// its margins through ScaleValue.
template <class T>
T* Place(TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height)
{
  auto* c = new T(Parent);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

// Callers put the field 18 below the label's top, 16 for the label and 2 for the gap: a label at 8
// has its field at 26.
TUiLabel* PlaceLabel(TWinControl* Parent, const char* Name, int Top, const TVtResourceString& Text)
{
  auto* l = Place<TUiLabel>(Parent, Name, 8, Top, 257, 16);
  l->SetCaption(VtLoadResString(Text));
  return l;
}

// Null when the page has no format and also when the format is not a converting one, so callers
// need a single test.
TConvertFileFormat* ConvertFormatOf(const TFileFormatFrame& Page)
{
  return dynamic_cast<TConvertFileFormat*>(Page.GetFormat());
}

// Stretches each control to the client width of its parent less 8.
void Stretch(TWinControl& Page, std::initializer_list<TControl*> Controls)
{
  // Unscaled, a client width of 273 gives a right edge of 265: a control at 8 becomes 257 wide and
  // one at 100 becomes 165, the widths used in the constructors. The minimum of 40 keeps the width
  // positive on a very narrow page.
  const int right = Page.ClientWidth() - ScaleValue(&Page, 8);
  for (TControl* c : Controls) c->SetWidth(std::max(ScaleValue(&Page, 40), right - c->Left()));
}

}  // namespace

// Serves the browse buttons of both kinds of command bar. The result goes to Done, not back to the
// caller, so nothing after the call may rely on a chosen program.
void DvBrowseProgram(TComponent* Owner, const std::string& Text, const TVtBrowseModalDoneProc& Done)
{
  TDvOpenDialog::ExecuteAsyncEx(Owner, "exe", Text, "", "", Done);
}

// ---------------------------------------------------------------------------
// TFileFormatFrame and its list

TFileFormatFrame::TFileFormatFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner) { SetBounds(0, 0, 273, 321); }

// Looked up on every call and not to be cached: Edit and Equals exchange the list's Format while
// the pages live on, and a kept pointer would make Apply write into the wrong object. Null when
// the page is not in a format list or the list has no format.
TFileFormat* TFileFormatFrame::GetFormat() const
{
  auto* list = dynamic_cast<TFileFormatFrameList*>(List());
  return list ? list->Format : nullptr;
}

// Adds the pages for the current format and removes none. An external format gets just its general
// page, so with AddGeneral false nothing is added for it.
void TFileFormatFrameList::FormatChanged(bool AddGeneral)
{
  if (!Format) return;
  if (Format->FormatClass() == ExternalFormatClass()) {
    if (AddGeneral) AddEx(ExternalFormatGeneralFrameClass);
    return;
  }
  // Either lookup may give null. The format then still gets the shared general page if one is
  // wanted, but no further pages.
  const TSessionClass sessionClass = FormatToSessionClass(Format->FormatClass(), false);
  const TViewClass viewClass = sessionClass ? GetSessionViewClass(sessionClass) : nullptr;
  // The leading :: selects the default defined at the top, not the view class's field of the same
  // name.
  if (AddGeneral)
    AddEx(viewClass && viewClass->FileFormatGeneralFrameClass ? viewClass->FileFormatGeneralFrameClass
                                                              : ::FileFormatGeneralFrameClass);
  if (viewClass && viewClass->FileFormatFrameClasses)
    for (TSettingsFrameClass page : viewClass->FileFormatFrameClasses()) AddEx(page);
}

// AFormat is the current format only while the base Edit runs; the guard puts the former one back
// on return and on an exception.
void TFileFormatFrameList::Edit(TFileFormat& AFormat)
{
  TFileFormat* previous = Format;
  const auto restore = VtOnScopeExit([this, previous] { Format = previous; });
  Format = &AFormat;
  TSettingsFrameList::Edit();
}

// Tells whether AFormat equals what the pages would produce now. Apply writes into a temporary
// format, so neither AFormat nor the list's own format is changed.
bool TFileFormatFrameList::Equals(const TFileFormat& AFormat)
{
  TFileFormat* previous = Format;
  std::unique_ptr<TFileFormat> temp = AFormat.FormatClass()->CreateFormat();
  // Declared after temp so that it is destroyed first: Format is already restored when the
  // temporary format is deleted and never points to a dead object.
  const auto restore = VtOnScopeExit([this, previous] { Format = previous; });
  Format = temp.get();
  if (AFormat.IsDefault()) temp->Open({});
  // Must come before Apply: the copy supplies the settings that have no control on the pages, and
  // the controls then override the rest. In the other order the copy would wipe out the user's
  // edits.
  if (previous) temp->Assign(*previous);
  Apply();
  return temp->Equals(AFormat);
}

// ---------------------------------------------------------------------------
// TFileFormatGeneralFrame

TFileFormatGeneralFrame::TFileFormatGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SFileFormatGeneralCaption));
  const TNotifyEvent changed = VtMethod<&TFileFormatGeneralFrame::SomethingChangedClick>(this);
  MaskLbl = PlaceLabel(this, "MaskLbl", 8, SMask);
  MaskEdit = Place<TUiEdit>(this, "MaskEdit", 8, 26, 257, 24);
  MaskEdit->OnChange = changed;
  MaskLbl->SetFocusControl(MaskEdit);
  DescriptionLbl = PlaceLabel(this, "DescriptionLbl", 58, SDescription);
  // 76 + 237 = 313, which leaves a margin of 8 in the frame's initial height of 321; Resize keeps
  // the same margin.
  DescriptionEdit = Place<TUiMemo>(this, "DescriptionEdit", 8, 76, 257, 237);
  DescriptionEdit->SetScrollBars(ssVertical);
  DescriptionEdit->OnChange = changed;
  DescriptionLbl->SetFocusControl(DescriptionEdit);
}

void TFileFormatGeneralFrame::Init()
{
  TFileFormat* format = GetFormat();
  if (!format) return;
  MaskEdit->SetText(format->Mask());
  DescriptionEdit->Lines().SetText(format->Description().Text());
  // Puts the caret at the start, so that a long description is shown from its beginning.
  DescriptionEdit->SetSelStart(0);
  // A default format has its mask and description hidden here, and Apply skips them by the same
  // test. The two tests must stay in step, or hidden text would be written.
  const bool named = !format->IsDefault();
  for (TControl* c : std::initializer_list<TControl*>{MaskLbl, MaskEdit, DescriptionLbl, DescriptionEdit})
    c->SetVisible(named);
}

void TFileFormatGeneralFrame::Apply()
{
  TFileFormat* format = GetFormat();
  if (!format || format->IsDefault()) return;
  format->SetMask(MaskEdit->Text());
  format->Description().SetText(DescriptionEdit->Lines().Text());
}

// The same condition under which this class's Apply writes something: there is a format and it is
// not a default one.
bool TFileFormatGeneralFrame::CanAllow()
{
  TFileFormat* format = GetFormat();
  return format && !format->IsDefault();
}

// Lets a derived page insert controls between the mask and the description. The memo's height is
// not adjusted here; Resize derives it from the new top.
void TFileFormatGeneralFrame::PlaceDescription(int Top)
{
  DescriptionLbl->SetTop(Top);
  DescriptionEdit->SetTop(Top + DescriptionLbl->Height() + ScaleValue(this, 2));
}

void TFileFormatGeneralFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // Resizing can happen while the page is still being built. DescriptionEdit is created last, so
  // once it is set the mask box exists too.
  if (!DescriptionEdit) return;
  Stretch(*this, {MaskEdit, DescriptionEdit});
  // The memo takes the height left below its top. Unscaled at 321 high, that is 321 - 8 - 76 =
  // 237, or 37 on the external page, where the memo starts at 276; it never goes below 30.
  DescriptionEdit->SetHeight(
      std::max(ScaleValue(this, 30), ClientHeight() - ScaleValue(this, 8) - DescriptionEdit->Top()));
}

// ---------------------------------------------------------------------------
// TFileFormatConversionFrame

TFileFormatConversionFrame::TFileFormatConversionFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SFileFormatConversionCaption));
  ConvertKindEdit = Place<TUiComboBox>(this, "ConvertKindEdit", 8, 8, 257, 24);
  // A pure drop-down list: the user can pick a kind but not type one, so each choice has a kind
  // number behind it.
  ConvertKindEdit->SetStyle(csDropDownList);
  ConvertKindEdit->OnChange = VtMethod<&TFileFormatConversionFrame::ConvertKindEditChange>(this);
  ConvertLoadAppLbl = PlaceLabel(this, "ConvertLoadAppLbl", 40, SLoading);
  ConvertLoadAppEdit = MakeAppBar("ConvertLoadAppEdit", 58);
  ConvertLoadAppLbl->SetFocusControl(ConvertLoadAppEdit);
}

// Also builds the saving bar of the derived page, so both bars share the change, browse and
// argument handlers of this class.
TUiSpecBar* TFileFormatConversionFrame::MakeAppBar(const char* Name, int Top)
{
  auto* bar = Place<TUiSpecBar>(this, Name, 8, Top, 257, 24);
  if (ImageManager) bar->SetImages(ImageManager->MainImages);
  bar->SetOnChange(VtMethod<&TFileFormatConversionFrame::SomethingChangedClick>(this));
  bar->SetOnBrowse(VtMethod<&TFileFormatConversionFrame::ConvertAppEditBrowse>(this));
  bar->SetOnGetArgs(VtMethod<&TFileFormatConversionFrame::ConversionGetArgs>(this));
  return bar;
}

// An empty result means that this page has no name for the kind. Init relies on this to leave such
// kinds out of the list and to spot a format that uses one.
std::string TFileFormatConversionFrame::Names(std::int32_t Kind) const
{
  switch (Kind) {
  case 0: return VtLoadResString(SKindNone);
  case 1: return VtLoadResString(SKindApp);
  default: return {};
  }
}

// Asks about the kind chosen on the page, which may differ from the format's until Apply.
bool TFileFormatConversionFrame::KindIsApp() const { return ConvertKindIsApp(FConvertKind); }

void TFileFormatConversionFrame::Init()
{
  TConvertFileFormat* format = ConvertFormatOf(*this);
  if (!format) return;
  TStrings& items = ConvertKindEdit->Items();
  items.BeginUpdate();
  items.Clear();
  // Each entry carries its kind number, because the position in the list need not equal the kind.
  // All lookups therefore go through Ints and not through the index.
  for (std::int32_t kind = 0; kind <= format->ConvertKindIntHigh(); ++kind)
    if (const std::string name = Names(kind); !name.empty()) items.AddInt(name, kind);
  FConvertKind = format->ConvertKindInt();
  // A format with a kind this page cannot name gets an entry of its own, so that Apply writes the
  // same kind back. With kinds up to 1 in the list, a format of kind 5 gets a third entry at index
  // 2 that carries 5.
  if (Names(FConvertKind).empty())
    items.AddInt(Format(VtLoadResString(SFileFormatUnsupported), {std::to_string(FConvertKind)}), FConvertKind);
  items.EndUpdate();
  for (int i = 0; i < items.Count(); ++i)
    if (items.Ints(i) == FConvertKind) ConvertKindEdit->SetItemIndex(i);
  FConvertLoadApp = KindIsApp() ? format->ConvertLoadApp() : std::string();
  ConvertKindChanged();
}

// Keeps the typed command while another kind is selected. With "a.exe" typed, switching to None
// stores it and clears the bar; switching back finds a kind that is not a program, so the stored
// text is not overwritten, and ConvertKindChanged shows it again.
void TFileFormatConversionFrame::RememberAppFields()
{
  if (KindIsApp()) FConvertLoadApp = ConvertLoadAppEdit->Text();
}

void TFileFormatConversionFrame::ConvertKindEditChange(void* /*Sender*/)
{
  const int index = ConvertKindEdit->ItemIndex();
  if (index < 0) return;
  // Must run before FConvertKind changes, since it decides by the old kind whether the bars hold
  // text worth keeping.
  RememberAppFields();
  FConvertKind = ConvertKindEdit->Items().Ints(index);
  ConvertKindChanged();
  SomethingChanged();
}

// Shows the fields that belong to the new kind. A kind that is neither None nor a program leaves
// the bar's text as it is.
void TFileFormatConversionFrame::ConvertKindChanged()
{
  if (FConvertKind == 0) ConvertLoadAppEdit->SetText({});
  else if (KindIsApp()) ConvertLoadAppEdit->SetText(FConvertLoadApp);
}

void TFileFormatConversionFrame::EnableControls()
{
  ConvertLoadAppLbl->SetEnabled(KindIsApp());
  ConvertLoadAppEdit->SetEnabled(KindIsApp());
}

// The kind is written in every case, the loading command just for a program kind, so the bar that
// None has emptied is not copied into the format.
void TFileFormatConversionFrame::Apply()
{
  TConvertFileFormat* format = ConvertFormatOf(*this);
  if (!format) return;
  format->SetConvertKindInt(FConvertKind);
  if (KindIsApp()) format->SetConvertLoadApp(ConvertLoadAppEdit->Text());
}

void TFileFormatConversionFrame::ConvertAppEditBrowse(void* /*Sender*/, const std::string& Text, TUiSpecKind /*Kind*/,
                                                      const TVtBrowseModalDoneProc& Done)
{
  DvBrowseProgram(this, Text, Done);
}

// Pairs of a readable name and the placeholder that stands for it in a conversion command. These
// are letters, unlike the numbered placeholders of the external compare and merge commands.
void TFileFormatConversionFrame::ConversionGetArgs(void* /*Sender*/, TUiSpecArgExDynArray& Args)
{
  Args = {{VtLoadResString(SArgSource), "%s"}, {VtLoadResString(SArgTarget), "%t"},
          {VtLoadResString(SArgOriginal), "%o"}};
}

void TFileFormatConversionFrame::Resize()
{
  TSettingsFrameOf::Resize();
  if (ConvertLoadAppEdit) Stretch(*this, {ConvertKindEdit, ConvertLoadAppEdit});
}

// ---------------------------------------------------------------------------
// TEditFileFormatConversionFrame

TEditFileFormatConversionFrame::TEditFileFormatConversionFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  ConvertNoEditEdit = Place<TUiCheckBox>(this, "ConvertNoEditEdit", 8, 88, 257, 20);
  ConvertNoEditEdit->SetCaption(VtLoadResString(SNoEdit));
  ConvertNoEditEdit->OnClick = VtMethod<&TEditFileFormatConversionFrame::SomethingChangedClick>(this);
  ConvertSaveAppLbl = PlaceLabel(this, "ConvertSaveAppLbl", 114, SSaving);
  ConvertSaveAppEdit = MakeAppBar("ConvertSaveAppEdit", 132);
  ConvertSaveAppLbl->SetFocusControl(ConvertSaveAppEdit);
}

// The lower edge of the saving bar, the last control of this page: 132 + 24 = 156 before scaling.
int TEditFileFormatConversionFrame::Bottom() const { return ConvertSaveAppEdit->Top() + ConvertSaveAppEdit->Height(); }

void TEditFileFormatConversionFrame::Init()
{
  // Has to come first: it sets FConvertKind, which KindIsApp reads in the lines below.
  TFileFormatConversionFrame::Init();
  auto* format = dynamic_cast<TEditFileFormat*>(GetFormat());
  if (!format) return;
  FConvertNoEdit = KindIsApp() && format->ConvertNoEdit();
  FConvertSaveApp = KindIsApp() ? format->ConvertSaveApp() : std::string();
  // Repeated after the base Init, which filled the controls before these two fields had been read
  // from the format.
  ConvertKindChanged();
}

// Stores the fields this page adds, then those of the base. Both parts test the old kind, so the
// caller must not have changed it yet.
void TEditFileFormatConversionFrame::RememberAppFields()
{
  if (KindIsApp()) {
    FConvertNoEdit = ConvertNoEditEdit->Checked();
    FConvertSaveApp = ConvertSaveAppEdit->Text();
  }
  TFileFormatConversionFrame::RememberAppFields();
}

void TEditFileFormatConversionFrame::ConvertKindChanged()
{
  TFileFormatConversionFrame::ConvertKindChanged();
  if (FConvertKind == 0) {
    ConvertNoEditEdit->SetChecked2(false);
    ConvertSaveAppEdit->SetText({});
  } else if (KindIsApp()) {
    ConvertNoEditEdit->SetChecked2(FConvertNoEdit);
    ConvertSaveAppEdit->SetText(FConvertSaveApp);
  }
}

void TEditFileFormatConversionFrame::EnableControls()
{
  TFileFormatConversionFrame::EnableControls();
  ConvertNoEditEdit->SetEnabled(KindIsApp());
  // A saving command makes sense only for a program kind whose result may be edited, so ticking
  // the check box disables the bar but leaves its text in place.
  const bool saving = KindIsApp() && !ConvertNoEditEdit->Checked();
  ConvertSaveAppLbl->SetEnabled(saving);
  ConvertSaveAppEdit->SetEnabled(saving);
}

void TEditFileFormatConversionFrame::Apply()
{
  TFileFormatConversionFrame::Apply();
  auto* format = dynamic_cast<TEditFileFormat*>(GetFormat());
  if (!format || !KindIsApp()) return;
  format->SetConvertNoEdit(ConvertNoEditEdit->Checked());
  // With editing disabled the saving command is not written, and the text in the disabled bar does
  // not reach the format.
  if (!ConvertNoEditEdit->Checked()) format->SetConvertSaveApp(ConvertSaveAppEdit->Text());
}

void TEditFileFormatConversionFrame::Resize()
{
  TFileFormatConversionFrame::Resize();
  // Copies the width the base Resize has just computed, so that call must come first. Both bars
  // start at 8 and thus end at the same right edge.
  if (ConvertSaveAppEdit) ConvertSaveAppEdit->SetWidth(ConvertLoadAppEdit->Width());
}

// ---------------------------------------------------------------------------
// TLineFileFormatConversionFrame

TLineFileFormatConversionFrame::TLineFileFormatConversionFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  // The saving bar's top and height plus a gap of 10, giving 166. The numbers repeat those of the
  // base page's constructor, so moving the bar there means changing them here.
  const int top = 132 + 24 + 10;
  CodePageBevel = Place<TUiBevel>(this, "CodePageBevel", 8, top, 257, 2);
  CodePageBevel->SetShape(bsTopLine);
  CodePageLbl = Place<TUiLabel>(this, "CodePageLbl", 8, top + 14, 90, 16);
  CodePageLbl->SetCaption(VtLoadResString(SEncoding));
  CodePageEdit = Place<TUiCodePageEdit>(this, "CodePageEdit", 100, top + 10, 165, 24);
  CodePageEdit->OnChange = VtMethod<&TLineFileFormatConversionFrame::SomethingChangedClick>(this);
  CodePageLbl->SetFocusControl(CodePageEdit);
  CtrlZIsEOFEdit = Place<TUiCheckBox>(this, "CtrlZIsEOFEdit", 8, top + 42, 257, 20);
  CtrlZIsEOFEdit->SetCaption(VtLoadResString(SCtrlZ));
  CtrlZIsEOFEdit->OnClick = VtMethod<&TLineFileFormatConversionFrame::SomethingChangedClick>(this);
}

// The encoding and the end-of-file option do not depend on the conversion kind, so they are
// loaded, and later applied, for every kind.
void TLineFileFormatConversionFrame::Init()
{
  TEditFileFormatConversionFrame::Init();
  auto* format = dynamic_cast<TLineFileFormat*>(GetFormat());
  if (!format) return;
  CodePageEdit->SetValue(format->CodePage());
  CtrlZIsEOFEdit->SetChecked2(format->CtrlZIsEOF());
}

void TLineFileFormatConversionFrame::Apply()
{
  TEditFileFormatConversionFrame::Apply();
  auto* format = dynamic_cast<TLineFileFormat*>(GetFormat());
  if (!format) return;
  // Without a selected entry there is no encoding to store, and the format keeps the one it has.
  if (CodePageEdit->ItemIndex() >= 0) format->SetCodePage(CodePageEdit->Value());
  format->SetCtrlZIsEOF(CtrlZIsEOFEdit->Checked());
}

void TLineFileFormatConversionFrame::Resize()
{
  TEditFileFormatConversionFrame::Resize();
  // Stretch works from each control's own left edge, so the line at 8 and the box at 100 end at
  // the same right margin.
  if (CodePageEdit) Stretch(*this, {CodePageBevel, CodePageEdit});
}

// ---------------------------------------------------------------------------
// TExternalFormatGeneralFrame

TExternalFormatGeneralFrame::TExternalFormatGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("FormatExternalGeneral");
  int top = 58;
  // Places one label with its bar and moves top down by 50, so the labels stand at 58, 108, 158
  // and 208 and top ends at 258. Label is a reference to the page's field, which is how the label
  // is handed back beside the returned bar.
  const auto bar = [&](const char* LabelName, const char* Name, const TVtResourceString& Text, bool Merge,
                       TUiLabel*& Label) {
    Label = PlaceLabel(this, LabelName, top, Text);
    auto* b = Place<TUiSpecBar>(this, Name, 8, top + 18, 257, 24);
    if (ImageManager) b->SetImages(ImageManager->MainImages);
    b->SetOnChange(VtMethod<&TExternalFormatGeneralFrame::SomethingChangedClick>(this));
    b->SetOnBrowse(VtMethod<&TExternalFormatGeneralFrame::CmdLineBrowse>(this));
    b->SetOnGetArgs(Merge ? VtMethod<&TExternalFormatGeneralFrame::MergeGetArgs>(this)
                          : VtMethod<&TExternalFormatGeneralFrame::CompareGetArgs>(this));
    Label->SetFocusControl(b);
    top += 50;
    return b;
  };
  QuickCompareCmdLineEdit = bar("QuickCompareCmdLineLbl", "QuickCompareCmdLineEdit", SQuickCompare, false,
                                QuickCompareCmdLineLbl);
  ViewCmdLineEdit = bar("ViewCmdLineLbl", "ViewCmdLineEdit", SViewCompare, false, ViewCmdLineLbl);
  QuickMergeCmdLineEdit = bar("QuickMergeCmdLineLbl", "QuickMergeCmdLineEdit", SQuickMerge, true, QuickMergeCmdLineLbl);
  ViewMergeCmdLineEdit = bar("ViewMergeCmdLineLbl", "ViewMergeCmdLineEdit", SViewMerge, true, ViewMergeCmdLineLbl);
  // Moves the description from 58, where the first command line now stands, to 258: its label
  // there and its memo at 258 + 16 + 2 = 276.
  PlaceDescription(top);
}

// Maps a command line index of TExternalFormat to its bar. Index must lie between
// ipQuickCompareCmdLine and ipViewMergeCmdLine, the range the loops in Init and Apply run through.
TUiSpecBar* TExternalFormatGeneralFrame::BarOf(int Index) const
{
  // Follows the order of the indexes, not the order on the page: quick merge is second here but
  // third on the page. Reordering this array would load and save command lines under the wrong
  // index.
  const std::array<TUiSpecBar*, 4> bars{QuickCompareCmdLineEdit, QuickMergeCmdLineEdit, ViewCmdLineEdit,
                                        ViewMergeCmdLineEdit};
  return bars[static_cast<std::size_t>(Index - TExternalFormat::ipQuickCompareCmdLine)];
}

void TExternalFormatGeneralFrame::Init()
{
  TFileFormatGeneralFrame::Init();
  auto* format = dynamic_cast<TExternalFormat*>(GetFormat());
  if (!format) return;
  for (int i = TExternalFormat::ipQuickCompareCmdLine; i <= TExternalFormat::ipViewMergeCmdLine; ++i)
    BarOf(i)->SetText(format->CmdLine(i));
}

// The base Apply returns early for a default format, but the command lines are still written for
// one, just as their bars stay visible when Init hides the mask and description.
void TExternalFormatGeneralFrame::Apply()
{
  TFileFormatGeneralFrame::Apply();
  auto* format = dynamic_cast<TExternalFormat*>(GetFormat());
  if (!format) return;
  for (int i = TExternalFormat::ipQuickCompareCmdLine; i <= TExternalFormat::ipViewMergeCmdLine; ++i)
    format->SetCmdLine(i, BarOf(i)->Text());
}

void TExternalFormatGeneralFrame::CmdLineBrowse(void* /*Sender*/, const std::string& Text, TUiSpecKind /*Kind*/,
                                                const TVtBrowseModalDoneProc& Done)
{
  DvBrowseProgram(this, Text, Done);
}

void TExternalFormatGeneralFrame::CompareGetArgs(void* /*Sender*/, TUiSpecArgExDynArray& Args)
{
  // A comparison has two files, so these bars offer just %1 and %2.
  Args = {{VtLoadResString(SArgLeft), "%1"}, {VtLoadResString(SArgRight), "%2"}};
}

void TExternalFormatGeneralFrame::MergeGetArgs(void* /*Sender*/, TUiSpecArgExDynArray& Args)
{
  // Left and right keep the numbers they have in a comparison; a merge adds the center file as %3
  // and the output as %4.
  Args = {{VtLoadResString(SArgLeft), "%1"},
          {VtLoadResString(SArgRight), "%2"},
          {VtLoadResString(SArgCenter), "%3"},
          {VtLoadResString(SArgOutput), "%4"}};
}

void TExternalFormatGeneralFrame::Resize()
{
  TFileFormatGeneralFrame::Resize();
  // The base part of the page is complete before the bars are built, so a resize can arrive in
  // between. This bar is created last, and once it is set the other three exist.
  if (ViewMergeCmdLineEdit)
    Stretch(*this, {QuickCompareCmdLineEdit, ViewCmdLineEdit, QuickMergeCmdLineEdit, ViewMergeCmdLineEdit});
}
