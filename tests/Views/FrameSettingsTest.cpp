// Settings pages on a real page control: the page list's rules with pages of
// the tests' own, and the profile pages' registry and list over the test
// profile kinds.
#include "FrameProfile.h"
#include "FrameSettings.h"

#include "Dv/DvProfilesTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvDialogs.h"
#include "DvGuiTestSupport.h"
#include "LclTestSupport.h"
#include "TestFiles.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiEdits.h"
#include "VtSettingsTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the pages were asked, in order ("Init Beta", "Activate Alpha", ...),
// and how they are to answer.
struct TPageScript {
  // Callbacks in the order they ran. The fixture's Changed handler adds its "changed" here too, so
  // one list shows how page calls and host notifications interleave.
  std::vector<std::string> Calls;
  std::vector<std::string> Refused;  // captions whose CanAllow answers false
  std::string RaiseInInit;           // the caption whose Init raises
  // True for a caption that is absent from Refused: with Refused = {"Beta"}, Alpha gets true and
  // Beta false. An empty Refused admits every page.
  bool Claims(const std::string& Caption) const
  {
    return std::find(Refused.begin(), Refused.end(), Caption) == Refused.end();
  }
};
// Pages are created by the list from a class record and get nothing but an owner, so they reach
// their script through this pointer. Whoever sets it must keep the script alive until the pages
// are freed or the pointer is cleared.
TPageScript* Script = nullptr;

// Does nothing while Script is null, so a page destroyed after a test has let go of its script
// writes nowhere.
void Record(const std::string& Call)
{
  if (Script) Script->Calls.push_back(Call);
}

// A page with an edit and a check box, both reporting changes.
class TTestPage : public TSettingsFrameOf<TTestPage, TSettingsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  // The caption is what identifies a page in the recorded calls; derived pages pass their own.
  // Construction itself records nothing.
  explicit TTestPage(TComponent* AOwner, const char* ACaption = "Alpha") : TSettingsFrameOf(AOwner)
  {
    SetCaption(ACaption);
    Label = new TUiLabel(this);
    Label->SetParent(this);
    Label->SetBounds(12, 14, 120, 16);
    Label->SetCaption(std::string(ACaption) + " &name:");
    Edit = new TUiEdit(this);
    Edit->SetParent(this);
    Edit->SetBounds(130, 10, 200, 22);
    Edit->SetTabOrder(1);
    // The edit and the box share one handler. It comes from the base class and leads to the list's
    // OnSomethingChanged and then to this page's EnableControls.
    Edit->OnChange = VtMethod<&TTestPage::SomethingChangedClick>(this);
    Box = new TUiCheckBox(this);
    Box->SetParent(this);
    Box->SetBounds(130, 40, 200, 20);
    Box->SetCaption("Follow the defaults");
    // Puts the box ahead of the edit although it is created later and stands lower, so the focus
    // test can tell tab order from creation order and position.
    Box->SetTabOrder(0);
    Box->OnClick = VtMethod<&TTestPage::SomethingChangedClick>(this);
  }
  // The base part still exists while this body runs, so Caption() can be read here. Derived pages
  // record through it as well, under the caption they passed.
  ~TTestPage() override { Record("Free " + Caption()); }

  void Init() override
  {
    // Recorded before the throw, so a failing Init still shows up as the last call made.
    Record("Init " + Caption());
    if (Script && Script->RaiseInInit == Caption()) throw std::runtime_error("cannot load " + Caption());
  }
  void Apply() override { Record("Apply " + Caption()); }
  // Without a script every page is allowed.
  bool CanAllow() override { return !Script || Script->Claims(Caption()); }
  void EnableControls() override { Record("EnableControls " + Caption()); }
  void Activate() override { Record("Activate " + Caption()); }
  // Claims K whatever the shift state, so the answer depends only on the key and on whether the
  // list asks a page at all.
  bool IsShortcut(std::uint16_t Key, TShiftState) override { return Key == 'K'; }

  TUiLabel* Label;
  TUiEdit* Edit;
  TUiCheckBox* Box;
};

// Everything but the caption and the class record is inherited from TTestPage. That makes it a
// page that a search for TTestPage must also match.
class TTestDerivedPage : public TSettingsFrameOf<TTestDerivedPage, TTestPage> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTestDerivedPage(TComponent* AOwner) : TSettingsFrameOf(AOwner, "Beta") {}
};

class TTestOtherPage : public TSettingsFrameOf<TTestOtherPage, TTestPage> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTestOtherPage(TComponent* AOwner) : TSettingsFrameOf(AOwner, "Gamma") {}
};

// Derives from the base only: no test page is one.
class TTestUnrelatedPage : public TSettingsFrameOf<TTestUnrelatedPage, TSettingsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  using TSettingsFrameOf::TSettingsFrameOf;
  void Init() override {}
  void Apply() override {}
};

}  // namespace

// constinit makes the compiler reject a record that would need initializing at run time, so the
// records are ready before any test or static object takes their address.
constinit const TSettingsFrameClassRec TTestPage::ClassRec = SettingsFrameClassRecOf<TTestPage>("TTestPage");
constinit const TSettingsFrameClassRec TTestDerivedPage::ClassRec =
    SettingsFrameClassRecOf<TTestDerivedPage>("TTestDerivedPage");
constinit const TSettingsFrameClassRec TTestOtherPage::ClassRec = SettingsFrameClassRecOf<TTestOtherPage>("TTestOtherPage");
constinit const TSettingsFrameClassRec TTestUnrelatedPage::ClassRec =
    SettingsFrameClassRecOf<TTestUnrelatedPage>("TTestUnrelatedPage");

namespace {

// A window with a page control and a list over it; the script records.
class FrameSettingsTest : public testing::Test {
public:
  // Script is set before anything can create a page. The members are public because the table's
  // lambdas work on the fixture through a FrameSettingsTest reference.
  FrameSettingsTest()
  {
    Script = &Pages;
    Pages.Calls.clear();
    Window = DvTestWindow();
    PageControl = new TUiPageControl(Window.get());
    PageControl->SetParent(Window.get());
    PageControl->SetBounds(8, 8, 460, 300);
    List = std::make_unique<TSettingsFrameList>(PageControl);
    List->OnSomethingChanged = VtMethod<&FrameSettingsTest::Changed>(this);
  }
  ~FrameSettingsTest() override
  {
    // The list goes first, while Script still points at Pages, so the "Free" records of its pages
    // land in a live vector. Only then is the pointer cleared, before Pages itself is destroyed.
    List.reset();
    Script = nullptr;
  }

  void Changed(void* Sender)
  {
    // The sender is the list, not the page or the control in which the change began.
    EXPECT_EQ(Sender, List.get());
    Pages.Calls.push_back("changed");
  }
  // Fixes the order the cases count on: Alpha at index 0, Beta at 1, Gamma at 2.
  void AddAll()
  {
    for (TSettingsFrameClass page : {&TTestPage::ClassRec, &TTestDerivedPage::ClassRec, &TTestOtherPage::ClassRec})
      List->AddEx(page);
  }
  QTabWidget* Tabs() const { return static_cast<QTabWidget*>(PageControl->Widget()); }
  // Captions of the tabs that can be seen, left to right. The result can be shorter than the list
  // of pages: with Beta refused it is Alpha and Gamma, while Items(1) is still Beta.
  std::vector<std::string> TabTexts() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Tabs()->count(); ++i) texts.push_back(Tabs()->tabText(i).toStdString());
    return texts;
  }
  // Hands over the recorded calls and leaves the record empty, so each expectation sees just what
  // happened since the previous take.
  std::vector<std::string> TakeCalls() { return std::exchange(Pages.Calls, {}); }

  TPageScript Pages;
  std::unique_ptr<TDvForm> Window;
  // A plain pointer, as the control is created with the window as its owner.
  TUiPageControl* PageControl = nullptr;
  std::unique_ptr<TSettingsFrameList> List;
};

using TCalls = std::vector<std::string>;

// All cases run on one fixture, one after the other. Each must therefore start from an empty list
// and a fresh script, which the loop at the end provides.
TEST_F(FrameSettingsTest, TheListsEdgeCases)
{
  struct TCase {
    const char* Name;
    std::function<void(FrameSettingsTest&)> Run;
  };
  const TCase cases[] = {
      {"without pages nothing is shown, activated, focused or claimed",
       [](FrameSettingsTest& T) {
         T.List->Activate();
         T.List->SetFocus();
         T.List->ItemShow(nullptr);
         EXPECT_FALSE(T.List->IsShortcut('K', {}));
         EXPECT_EQ(T.List->Index(), -1);
         EXPECT_EQ(T.List->ItemOf(&TTestPage::ClassRec), nullptr);
         EXPECT_EQ(T.TakeCalls(), TCalls{});
       }},
      {"IndexOf a base finds the last derived page, of an unrelated class none",
       [](FrameSettingsTest& T) {
         T.AddAll();
         // All three pages are or derive from TTestPage, and the answer is the last of them, 2.
         // Gamma does not derive from TTestDerivedPage, so that search gives 1. The unrelated
         // class shares only the common base with the pages, which is not enough for a match.
         EXPECT_EQ(T.List->IndexOf(&TTestPage::ClassRec), 2);
         EXPECT_EQ(T.List->IndexOf(&TSettingsFrame::ClassRec), 2);
         EXPECT_EQ(T.List->IndexOf(&TTestDerivedPage::ClassRec), 1);
         EXPECT_EQ(T.List->IndexOf(&TTestUnrelatedPage::ClassRec), -1);
         EXPECT_EQ(T.List->ItemOf(&TTestDerivedPage::ClassRec), T.List->Items(1));
       }},
      {"a refused page loses its tab and ItemOf, keeps its index, and is applied",
       [](FrameSettingsTest& T) {
         T.AddAll();
         // Set ahead of Init, because that is when the list asks the pages whether they are
         // allowed.
         T.Pages.Refused = {"Beta"};
         T.List->Init();
         EXPECT_EQ(T.TabTexts(), (TCalls{"Alpha", "Gamma"}));
         // The two lookups part here: IndexOf counts refused pages and still says 1, whereas
         // ItemOf gives null for the same class.
         EXPECT_EQ(T.List->IndexOf(&TTestDerivedPage::ClassRec), 1);
         EXPECT_EQ(T.List->ItemOf(&TTestDerivedPage::ClassRec), nullptr);
         EXPECT_FALSE(T.List->Items(1)->Allowed());
         T.TakeCalls();
         T.List->Apply();
         // Each page is activated right before it is applied, and Beta goes through both steps
         // although it has no tab.
         EXPECT_EQ(T.TakeCalls(), (TCalls{"Activate Alpha", "Apply Alpha", "Activate Beta", "Apply Beta",
                                          "Activate Gamma", "Apply Gamma"}));
       }},
      {"a page allowed again gets its tab back at its place",
       [](FrameSettingsTest& T) {
         T.AddAll();
         T.Pages.Refused = {"Alpha", "Beta"};
         T.List->Init();
         EXPECT_EQ(T.TabTexts(), (TCalls{"Gamma"}));
         T.Pages.Refused = {"Alpha"};
         // A second Init asks every page again. Beta's tab returns in front of Gamma's, following
         // page order and not the order in which tabs were shown; Alpha is still refused and stays
         // away.
         T.List->Init();
         EXPECT_EQ(T.TabTexts(), (TCalls{"Beta", "Gamma"}));
         EXPECT_EQ(T.List->ItemOf(&TTestDerivedPage::ClassRec), T.List->Items(1));
       }},
      {"Init loads, enables and allows every page in order",
       [](FrameSettingsTest& T) {
         T.AddAll();
         // Drops whatever adding the pages recorded, so the expectation covers Init alone.
         T.TakeCalls();
         T.List->Init();
         EXPECT_EQ(T.TakeCalls(), (TCalls{"Init Alpha", "EnableControls Alpha", "Init Beta", "EnableControls Beta",
                                          "Init Gamma", "EnableControls Gamma"}));
       }},
      {"Edit reloads every page and reports each as a change",
       [](FrameSettingsTest& T) {
         T.AddAll();
         T.TakeCalls();
         T.List->Edit();
         // Same walk as Init, with "changed" between a page's loading and its enabling: three
         // pages, three notifications.
         EXPECT_EQ(T.TakeCalls(), (TCalls{"Init Alpha", "changed", "EnableControls Alpha", "Init Beta", "changed",
                                          "EnableControls Beta", "Init Gamma", "changed", "EnableControls Gamma"}));
       }},
      {"a raising Init reaches the host and leaves the later pages alone",
       [](FrameSettingsTest& T) {
         T.AddAll();
         T.Pages.RaiseInInit = "Beta";
         T.TakeCalls();
         EXPECT_THROW(T.List->Init(), std::runtime_error);
         // Beta gets no EnableControls after its failure, and Gamma is not called at all. Alpha
         // keeps what it was given before the exception.
         EXPECT_EQ(T.TakeCalls(), (TCalls{"Init Alpha", "EnableControls Alpha", "Init Beta"}));
       }},
      {"adding while the second page shows keeps it shown",
       [](FrameSettingsTest& T) {
         T.List->AddEx(&TTestPage::ClassRec);
         T.List->AddEx(&TTestDerivedPage::ClassRec);
         // Moves off the first page before the third is added; otherwise a list that jumped back
         // to index 0 could not be told from one that kept its place.
         T.PageControl->SetActivePageIndex(1);
         T.List->AddEx(&TTestOtherPage::ClassRec);
         // The list's index and the Qt tab widget's are checked separately, as they could
         // disagree.
         EXPECT_EQ(T.List->Index(), 1);
         EXPECT_EQ(T.Tabs()->currentIndex(), 1);
         EXPECT_TRUE(T.List->Items(1)->Widget()->isVisible());
         EXPECT_FALSE(T.List->Items(2)->Widget()->isVisible());
         // The new page fills its sheet.
         EXPECT_EQ(T.List->Items(2)->Parent(), T.PageControl->Pages(2));
         EXPECT_EQ(T.List->Items(2)->Align(), alClient);
       }},
      {"the shown page is activated, claims keys and takes the focus",
       [](FrameSettingsTest& T) {
         T.AddAll();
         T.List->Init();
         T.TakeCalls();
         // A real click on the third tab. Tab 2 is page 2 only because no page is refused in this
         // case.
         QTest::mouseClick(T.Tabs()->tabBar(), Qt::LeftButton, {}, T.Tabs()->tabBar()->tabRect(2).center());
         EXPECT_EQ(T.List->Index(), 2);
         T.List->Activate();
         // The first record comes from the click that showed the page, the second from the
         // explicit Activate.
         EXPECT_EQ(T.TakeCalls(), (TCalls{"Activate Gamma", "Activate Gamma"}));
         EXPECT_TRUE(T.List->IsShortcut('K', {}));
         EXPECT_FALSE(T.List->IsShortcut('L', {}));
         T.List->SetFocus();
         // Lets pending focus events be delivered before the focus is read.
         QApplication::processEvents();
         // The check box comes first in tab order.
         EXPECT_TRUE(static_cast<TTestPage*>(T.List->Items(2))->Box->Focused());
       }},
      {"a control's change reaches the host, then the page's enabling",
       [](FrameSettingsTest& T) {
         T.AddAll();
         T.TakeCalls();
         auto* page = static_cast<TTestPage*>(T.List->Items(0));
         // The click travels from the Qt widget to the box's OnClick, then to the page's
         // SomethingChangedClick. The host hears of it before the page updates its controls.
         QTest::mouseClick(page->Box->Widget(), Qt::LeftButton);
         EXPECT_EQ(T.TakeCalls(), (TCalls{"changed", "EnableControls Alpha"}));
       }},
      {"Clear frees the pages first to last and every sheet",
       [](FrameSettingsTest& T) {
         T.AddAll();
         T.TakeCalls();
         T.List->Clear();
         EXPECT_EQ(T.TakeCalls(), (TCalls{"Free Alpha", "Free Beta", "Free Gamma"}));
         EXPECT_EQ(T.List->Count(), 0);
         // Clear removes the sheets along with the pages, and the list can be filled again
         // afterwards, as the next lines show.
         EXPECT_EQ(T.PageControl->PageCount(), 0);
         T.List->AddEx(&TTestOtherPage::ClassRec);
         EXPECT_EQ(T.TabTexts(), (TCalls{"Gamma"}));
       }},
      {"help shows only when some control of a page has a keyword",
       [](FrameSettingsTest& T) {
         T.AddAll();
         EXPECT_FALSE(T.List->NeedsHelp());
         // The keyword is put on a control inside the last page, so the search has to look into
         // every page and not just at the pages themselves or the one shown.
         static_cast<TTestPage*>(T.List->Items(2))->Box->SetHelpKeyword("options.html");
         EXPECT_TRUE(T.List->NeedsHelp());
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clear must come before the script is reset: it frees the previous case's pages, which record
    // "Free" calls. Resetting afterwards drops these together with the last case's Refused and
    // RaiseInInit.
    List->Clear();
    Pages = {};
    c.Run(*this);
  }
  // The list's destructor frees what it holds, first to last.
  List->Clear();
  AddAll();
  TakeCalls();
  List.reset();
  EXPECT_EQ(TakeCalls(), (TCalls{"Free Alpha", "Free Beta", "Free Gamma"}));
  // Unlike Clear, the destructor frees only the pages; the three sheets stay with the page
  // control.
  EXPECT_EQ(PageControl->PageCount(), 3);
}

// Runs without the fixture, so it sets and clears Script itself.
TEST(FrameSettings, ScreenshotOfAPageListOnADialog)
{
  TPageScript pages;
  Script = &pages;
  {
    // The inner block ends before Script is cleared. On leaving it the list is destroyed first and
    // the dialog after it, since locals go in reverse order, so the page control outlives the list
    // built on it.
    TDvDialog dialog(nullptr);
    dialog.SetCaption("Options");
    dialog.SetBounds(60, 60, 480, 320);
    auto* pageControl = new TUiPageControl(&dialog);
    pageControl->SetParent(&dialog);
    pageControl->SetAlign(alClient);
    TSettingsFrameList list(pageControl);
    for (TSettingsFrameClass page : {&TTestPage::ClassRec, &TTestDerivedPage::ClassRec, &TTestOtherPage::ClassRec})
      list.AddEx(page);
    list.Init();
    // An ampersand and tags, which some controls take for a mnemonic and markup. Nothing checks
    // the text here; the picture shows how the edit draws it.
    static_cast<TTestPage*>(list.Items(0))->Edit->SetText("R&D <b>site</b>");
    pageControl->SetActivePageIndex(0);
    dialog.Show();
    // Gives the dialog a chance to lay out and paint before the picture is taken.
    QApplication::processEvents();
    const std::string shot = LclTestShot(*dialog.Widget(), "SettingsPageList");
    EXPECT_FALSE(shot.empty());
    dialog.Hide();
  }
  Script = nullptr;
}

// ---------------------------------------------------------------------------
// Profile pages

// A kind derived from a kind with a page: it has none of its own.
class TTestSubTokenProfile : public TVtPersistentOf<TTestSubTokenProfile, TTestTokenProfile> {
public:
  // A record of its own makes this a distinct class to the registry, which is what the lookup by
  // exact class needs.
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// The policies the next FTP page is made under.
const TDvAdminPolicies* PagePolicies = nullptr;

// The FTP kind's head page: the host name and the "Save password" box,
// followed by a detail page. Its Init raises when the host is "raise".
class TTestFtpPage : public TSettingsFrameOf<TTestFtpPage, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  // PagePolicies is read here and nowhere else in the page, so it has to be set before the list
  // creates the page; changing it later has no effect on an existing one.
  explicit TTestFtpPage(TComponent* AOwner) : TSettingsFrameOf(AOwner)
  {
    SetCaption("Login");
    HostEdit = new TUiEdit(this);
    HostEdit->SetParent(this);
    HostEdit->SetBounds(12, 12, 200, 22);
    SavePasswordBox = new TUiCheckBox(this);
    SavePasswordBox->SetParent(this);
    SavePasswordBox->SetBounds(12, 44, 200, 20);
    SavePasswordBox->SetCaption("Save password");
    // Comes after the box has its place and parent, because the notice that replaces it takes over
    // that position. Under the ban SavePasswordBox is null afterwards.
    if (PagePolicies) ProfileRemoveSavePasswordEditIfDisabled(SavePasswordBox, *PagePolicies);
  }
  static TVtPersistentClass ProfileClass() { return &TTestFtpProfile::ClassRec; }
  static TSettingsFrameClassDynArray OtherFrameClasses();

  // Loads from whichever profile the page is bound to at the moment, which List->Edit and
  // List->Equals change for the length of the call. The cast relies on the page being used for FTP
  // profiles only. The throw comes before any control is touched.
  void Init() override
  {
    auto& profile = static_cast<TTestFtpProfile&>(*Profile());
    if (profile.Host == "raise") throw std::runtime_error("no such host");
    HostEdit->SetText(profile.Host);
    if (SavePasswordBox) SavePasswordBox->SetChecked2(profile.SavePassword);
  }
  void Apply() override
  {
    auto& profile = static_cast<TTestFtpProfile&>(*Profile());
    profile.Host = HostEdit->Text();
    // Without a box the result is false, so applying under the ban also turns off a setting that
    // was on in the profile.
    profile.SavePassword = SavePasswordBox && SavePasswordBox->Checked();
  }

  TUiEdit* HostEdit;
  // Null under the ban, so every use has to check it.
  TUiCheckBox* SavePasswordBox;
};

// Names no profile class and is not added to the registry; it is reached through the FTP page's
// OtherFrameClasses and the token page's UnnamedFrameClass. It edits nothing, so comparisons of
// profiles rest on the head page.
class TTestFtpDetailPage : public TSettingsFrameOf<TTestFtpDetailPage, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TTestFtpDetailPage(TComponent* AOwner) : TSettingsFrameOf(AOwner) { SetCaption("Transfer"); }
  void Init() override {}
  void Apply() override {}
};

// Registered after the FTP page for the same kind: never found.
class TTestFtpLatePage : public TSettingsFrameOf<TTestFtpLatePage, TTestFtpDetailPage> {
public:
  static const TProfileFrameClassRec ClassRec;
  using TSettingsFrameOf::TSettingsFrameOf;
  // The same kind TTestFtpPage names, to make the two compete in the registry.
  static TVtPersistentClass ProfileClass() { return &TTestFtpProfile::ClassRec; }
};

// Ignores both arguments. The registry test compares its address and does not call it.
std::unique_ptr<TProfile> NewTokenProfile(TComponent*, TVtXMLElement*) { return std::make_unique<TTestTokenProfile>(); }

// The token kind's page: a creation step and a Quick Connect page.
class TTestTokenPage : public TSettingsFrameOf<TTestTokenPage, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  using TSettingsFrameOf::TSettingsFrameOf;
  static TVtPersistentClass ProfileClass() { return &TTestTokenProfile::ClassRec; }
  static TProfileCreateFunc CreateFunc() { return &NewTokenProfile; }
  static TProfileFrameClass UnnamedFrameClass() { return &TTestFtpDetailPage::ClassRec; }
  void Init() override {}
  void Apply() override {}
};

// Defined down here because it names TTestFtpDetailPage, which is declared after the class it
// belongs to.
TSettingsFrameClassDynArray TTestFtpPage::OtherFrameClasses() { return {&TTestFtpDetailPage::ClassRec}; }

}  // namespace

constinit const TVtPersistentClassRec TTestSubTokenProfile::ClassRec =
    VtClassRec<TTestSubTokenProfile>("TTestSubTokenProfile");
constinit const TProfileFrameClassRec TTestFtpPage::ClassRec = ProfileFrameClassRecOf<TTestFtpPage>("TTestFtpPage");
constinit const TProfileFrameClassRec TTestFtpDetailPage::ClassRec =
    ProfileFrameClassRecOf<TTestFtpDetailPage>("TTestFtpDetailPage");
constinit const TProfileFrameClassRec TTestFtpLatePage::ClassRec =
    ProfileFrameClassRecOf<TTestFtpLatePage>("TTestFtpLatePage");
constinit const TProfileFrameClassRec TTestTokenPage::ClassRec = ProfileFrameClassRecOf<TTestTokenPage>("TTestTokenPage");

namespace {

// The test pages registered once, in a stated order; a profile manager with
// an FTP profile; a window with a page control and a profile list.
class FrameProfileTest : public TDvSettingsFolderTest {
protected:
  FrameProfileTest()
  {
    // The fixture is constructed anew for every test while the registry lives on, so a static
    // initializer does the adding once per process. TTestFtpPage has to go in before
    // TTestFtpLatePage, as the first page added for a kind is the one found.
    static const bool registered = [] {
      TProfileFrameClassList& classes = GetProfileFrameClasses();
      classes.Add(&TTestFtpPage::ClassRec);
      classes.Add(&TTestTokenPage::ClassRec);
      classes.Add(&TTestFtpLatePage::ClassRec);
      return true;
    }();
    (void)registered;
    ProfileManager = std::make_unique<TProfileManager>();
    ProfileManager->LoadGlobal();
    Profile.Host = "ftp.example.org";
    Window = DvTestWindow();
    PageControl = new TUiPageControl(Window.get());
    PageControl->SetParent(Window.get());
    PageControl->SetBounds(8, 8, 460, 300);
    List = std::make_unique<TProfileFrameList>(PageControl);
    // The list holds a pointer to the fixture's profile, not a copy; a test that points it
    // elsewhere must put it back before its own profile goes out of scope.
    List->Profile = &Profile;
  }
  ~FrameProfileTest() override
  {
    // The list and its pages go while the manager, the window and the profile still exist.
    List.reset();
    ProfileManager.reset();
  }

  // Declared ahead of Profile, so it is constructed before the profile and destroyed after it.
  TTestProfileKinds Kinds;
  TTestFtpProfile Profile;
  std::unique_ptr<TDvForm> Window;
  TUiPageControl* PageControl = nullptr;
  std::unique_ptr<TProfileFrameList> List;
};

// Each row holds a kind and the three answers expected for it. TTestSubTokenProfile gets none
// although its base class has a page, and a null kind gets null answers too.
TEST_F(FrameProfileTest, TheRegistryAnswersPerExactProfileClassTheFirstPageAdded)
{
  struct TCase {
    TVtPersistentClass Kind;
    TProfileFrameClass Page;
    TProfileCreateFunc Create;
    TProfileFrameClass Unnamed;
  };
  const TCase cases[] = {
      {&TTestFtpProfile::ClassRec, &TTestFtpPage::ClassRec, nullptr, nullptr},
      {&TTestTokenProfile::ClassRec, &TTestTokenPage::ClassRec, &NewTokenProfile, &TTestFtpDetailPage::ClassRec},
      {&TTestSubTokenProfile::ClassRec, nullptr, nullptr, nullptr},
      {&TTestFtpDefaultProfile::ClassRec, nullptr, nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    // The null row has no class name to read.
    SCOPED_TRACE(c.Kind ? c.Kind->ClassName : "none");
    EXPECT_EQ(GetProfileFrameClass(c.Kind), c.Page);
    EXPECT_EQ(GetProfileFrameCreateFunc(c.Kind), c.Create);
    EXPECT_EQ(GetProfileFrameUnnamedClass(c.Kind), c.Unnamed);
  }
  // A subclass of a page class keeps its base's answers unless it has its own.
  EXPECT_EQ(TTestFtpLatePage::ClassRec.OtherFrameClasses(), TSettingsFrameClassDynArray{});
  // The late page names the FTP kind itself, while its empty list of further pages comes from
  // TTestFtpDetailPage.
  EXPECT_EQ(TTestFtpLatePage::ClassRec.ProfileClass(), &TTestFtpProfile::ClassRec);
  EXPECT_TRUE(TTestFtpLatePage::ClassRec.InheritsFrom(&TProfileFrame::ClassRec));
}

TEST_F(FrameProfileTest, ProfileChangedBuildsTheHeadPageThenItsOthers)
{
  List->ProfileChanged();
  ASSERT_EQ(List->Count(), 2);
  EXPECT_EQ(List->Items(0)->ClassType(), &TTestFtpPage::ClassRec);
  EXPECT_EQ(List->Items(1)->ClassType(), &TTestFtpDetailPage::ClassRec);
  // Compares addresses: the page is bound to the very profile the list was given.
  EXPECT_EQ(static_cast<TProfileFrame*>(List->Items(0))->Profile(), &Profile);
  List->Init();
  EXPECT_EQ(static_cast<TTestFtpPage*>(List->Items(0))->HostEdit->Text(), "ftp.example.org");

  // A kind without a page: no pages and one line in the log.
  TTestSubTokenProfile orphan;
  // The FTP pages are removed before the list is pointed at a profile of another kind, because
  // they cast whatever profile they are bound to.
  List->Clear();
  List->Profile = &orphan;
  // Captures only around ProfileChanged, so the comparison also proves that nothing else was
  // printed.
  testing::internal::CaptureStdout();
  List->ProfileChanged();
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_EQ(List->Count(), 0);
  EXPECT_EQ(logged, "No settings page edits profiles of kind TTestSubTokenProfile\n");
  // orphan is destroyed at the end of this test, before the fixture's list, so the list must not
  // keep pointing at it.
  List->Profile = &Profile;
}

TEST_F(FrameProfileTest, EditAndEqualsLeaveTheEditedProfileAsItWas)
{
  List->ProfileChanged();
  List->Init();
  TVtSettingsTree before("profile");
  // A snapshot of what the profile would save, compared with a second one after the Equals calls
  // to catch a change in any saved setting and not just the host.
  Profile.SaveEx(&before, false);

  // Untouched pages equal the profile they were loaded from.
  TTestFtpProfile same;
  same.Host = "ftp.example.org";
  // A different object with the same values, so the comparison goes by content.
  EXPECT_TRUE(List->Equals(same));
  TTestFtpProfile other;
  other.Host = "ftp.example.net";
  EXPECT_FALSE(List->Equals(other));
  auto* page = static_cast<TTestFtpPage*>(List->Items(0));
  page->HostEdit->SetText("ftp.example.net");
  // Same argument as three lines of checks before, opposite answer: what counts is the text now in
  // the edit, although it has not been applied and Profile.Host is still ftp.example.org.
  EXPECT_TRUE(List->Equals(other));
  EXPECT_EQ(List->Profile, &Profile);
  TVtSettingsTree after("profile");
  Profile.SaveEx(&after, false);
  EXPECT_TRUE(before.Equals(&after));
  EXPECT_EQ(Profile.Host, "ftp.example.org");

  // Loading from another profile counts as a change and binds back; so does
  // a raising Init, whose exception reaches the caller.
  int changes = 0;
  struct TCounter {
    int* Count;
    void Changed(void*) { ++*Count; }
  } counter{&changes};
  List->OnSomethingChanged = VtMethod<&TCounter::Changed>(&counter);
  List->Edit(&other);
  // One notification for each of the two pages, the head page and the detail page.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(page->HostEdit->Text(), "ftp.example.net");
  EXPECT_EQ(List->Profile, &Profile);
  TTestFtpProfile raising;
  raising.Host = "raise";
  EXPECT_THROW(List->Edit(&raising), std::runtime_error);
  // raising is a local, so the list must be bound back to its own profile even when the exception
  // cuts the loading short.
  EXPECT_EQ(List->Profile, &Profile);
  // The handler points at counter on this test's stack, and the list outlives it.
  List->OnSomethingChanged = {};
}

TEST_F(FrameProfileTest, UnderTheSavedPasswordBanTheBoxBecomesANoticeAndSavesNothing)
{
  WriteTestFile(File("policies"), "DisableSavedPasswords=yes\n");
  const TDvAdminPolicies banned(File("policies"));
  // The test writes no file of this name, and a page made under these policies keeps its box.
  const TDvAdminPolicies open(File("no-policies"));
  // Where the box stands once its page is scaled onto its sheet.
  int boxLeft = -1, boxTop = -1;
  // The order matters: the pass without a ban notes where the box stands, and the banned pass
  // compares the notice with that position.
  for (const TDvAdminPolicies* policies : {&open, &banned}) {
    const bool ban = policies == &banned;
    SCOPED_TRACE(ban ? "banned" : "allowed");
    PagePolicies = policies;
    // Policies act only when a page is constructed, so the old pages are dropped and new ones
    // built while PagePolicies is set. It is cleared right after, which also keeps it from
    // pointing at this test's locals.
    List->Clear();
    List->ProfileChanged();
    PagePolicies = nullptr;
    List->Init();
    auto* page = static_cast<TTestFtpPage*>(List->Items(0));
    EXPECT_EQ(page->SavePasswordBox == nullptr, ban);
    TUiLabel* notice = nullptr;
    // The page creates no label of its own, so a label found among its controls has to be the
    // notice.
    for (int i = 0; i < page->ControlCount(); ++i)
      if (auto* label = dynamic_cast<TUiLabel*>(page->Controls(i))) notice = label;
    EXPECT_EQ(notice != nullptr, ban);
    if (notice) {
      EXPECT_EQ(notice->Caption(), "Password saving disabled by administrator");
      EXPECT_EQ(notice->Left(), boxLeft);
      EXPECT_EQ(notice->Top(), boxTop);
      // Owned by the page, the notice is freed along with it.
      EXPECT_EQ(notice->Owner(), page);
      if (ban) LclTestShot(*page->Widget(), "ProfilePageSavedPasswordBan");
    } else {
      boxLeft = page->SavePasswordBox->Left();
      boxTop = page->SavePasswordBox->Top();
      page->SavePasswordBox->SetChecked2(true);
    }
    // Starts from true so that the ban has something to undo: the checked box keeps it true, the
    // page without a box writes false.
    Profile.SavePassword = true;
    List->Apply();
    EXPECT_EQ(Profile.SavePassword, !ban);
  }
}

}  // namespace
