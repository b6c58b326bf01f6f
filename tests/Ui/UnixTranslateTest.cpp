/*
 * Compiles a small gettext catalogue in a temporary folder and checks what loading it does to
 * dialogs, designs read from text and resource strings. The loaded catalogue and the translator
 * are state of the whole program, so they are set before a dialog is built and reset afterwards. A
 * demo dialog supplies captions, a hint, a number and a string list, and a recording translator
 * shows which properties are offered for translation. The remaining tests cover keys, damaged
 * catalogues, loading while another thread reads, and the choice of language.
 */
#include "UnixTranslate.h"

#include "LclButtons.h"
#include "LclFiler.h"
#include "TestFiles.h"
#include "UiForms.h"
#include "UiStreaming.h"
#include "VtStrProcs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// A component with a string-list property, as designs store them.
class TDemoList : public TComponent {
public:
  using TComponent::TComponent;
  std::vector<std::string> Items;
};

void DefineDemoList(TDemoList& List, TFiler& Filer)
{
  Filer.DefineProperty(
      "Items.Strings",
      [&List](TReader& R) {
        // Reading replaces the list and does not append, so a translation with fewer lines leaves
        // fewer items: three become "Eins" and "Zwei".
        List.Items.clear();
        R.ReadListBegin();
        while (!R.EndOfList()) List.Items.push_back(R.ReadString());
        R.ReadListEnd();
      },
      [&List](TWriter& W) {
        W.WriteListBegin();
        for (const std::string& item : List.Items) W.WriteString(item);
        W.WriteListEnd();
      },
      !List.Items.empty());
}

// Builds its controls in code inside Design, with names that form the catalogue keys. Each control
// is there for a case: a caption, a number, a hint, a list, and a button without a name.
class TDemoDialog : public TUiForm {
public:
  explicit TDemoDialog(TComponent* AOwner) : TUiForm(AOwner)
  {
    Design([this] {
      SetName("DemoDialog");
      SetCaption("Demo");
      OkBtn = new TButton(this);
      OkBtn->SetName("OkBtn");
      OkBtn->SetParent(this);
      OkBtn->SetCaption("OK");
      // The catalogue holds "7" for this property, which must not replace the 5.
      OkBtn->SetTag(5);
      CancelBtn = new TButton(this);
      CancelBtn->SetName("CancelBtn");
      CancelBtn->SetParent(this);
      CancelBtn->SetCaption("Cancel");
      CancelBtn->SetHint("Closes");
      List = new TDemoList(this);
      List->SetName("List");
      List->Items = {"One", "Two", "Three"};
      // Has the same caption as OkBtn but no name, so it has no key and must not reach the
      // translator.
      auto* unnamed = new TButton(this);
      unnamed->SetParent(this);
      unnamed->SetCaption("OK");
    });
  }
  TButton* OkBtn = nullptr;
  TButton* CancelBtn = nullptr;
  TDemoList* List = nullptr;
};

// Records what it is asked.
class TRecordingTranslator final : public TAbstractTranslator {
public:
  // Logs path and text and leaves Content as it is, so the dialog keeps its own texts.
  void TranslateStringProperty(TPersistent&, const std::string& Path, std::string& Content) override
  {
    Asked.push_back(Path + "=" + Content);
  }
  std::vector<std::string> Asked;
};

// The entry with the empty msgid is the header that states the character set. Keys are in lower
// case, although the paths carry the case of the class and component names. The empty msgstr
// stands for a text without a translation.
const char* const DemoCatalogue =
    "msgid \"\"\n"
    "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\n"
    "msgid \"tdemodialog.demodialog.caption\"\n"
    "msgstr \"Demo-Dialog\"\n"
    "\n"
    "msgid \"tdemodialog.okbtn.caption\"\n"
    "msgstr \"Weiter\"\n"
    "\n"
    "msgid \"tdemodialog.okbtn.tag\"\n"
    "msgstr \"7\"\n"
    "\n"
    "msgid \"tdemodialog.cancelbtn.caption\"\n"
    "msgstr \"\"\n"
    "\n"
    "msgid \"tdemodialog.list.items.strings\"\n"
    "msgstr \"Eins\\nZwei\"\n"
    "\n"
    "msgid \"vtstrprocs.smsgdlgcancel\"\n"
    "msgstr \"Abbrechen\"\n";

class UnixTranslateTest : public testing::Test {
protected:
  // Runs once, before the suite's first dialog, so that the list property of TDemoList is known
  // when a design is translated.
  static void SetUpTestSuite() { RegisterPropertiesOf<TDemoList>(DefineDemoList); }

  void SetUp() override
  {
    if (!TestHasMsgfmt()) GTEST_SKIP() << "msgfmt (gettext) is not installed: scripts/install-deps installs it";
    const std::string po = Folder.File("demo.po");
    WriteTestFile(po, DemoCatalogue);
    // The layout language/LC_MESSAGES/name.mo is the one that the language search in the last test
    // walks through.
    const std::string mo = Folder.File("locale/de/LC_MESSAGES/duvessa.mo");
    std::filesystem::create_directories(Folder.File("locale/de/LC_MESSAGES"));
    // The quotes keep a path with spaces in one argument.
    ASSERT_EQ(std::system(("msgfmt -o '" + mo + "' '" + po + "'").c_str()), 0);
    Catalogue = mo;
  }
  // Without this a loaded catalogue would still be active in the next test.
  void TearDown() override { UnloadTranslation(); }

  static bool TestHasMsgfmt() { return std::system("command -v msgfmt >/dev/null 2>&1") == 0; }

  TTestFolder Folder;
  std::string Catalogue;
};

TEST_F(UnixTranslateTest, CatalogueTranslatesDesignsAndResourceStrings)
{
  ASSERT_TRUE(LoadTranslationFile(Catalogue));
  EXPECT_EQ(TranslationFileName(), Catalogue);
  TDemoDialog dialog(nullptr);
  EXPECT_EQ(dialog.Caption(), "Demo-Dialog");
  EXPECT_EQ(dialog.OkBtn->Caption(), "Weiter");
  EXPECT_EQ(dialog.OkBtn->Tag(), 5);                  // an integer is never translated
  EXPECT_EQ(dialog.CancelBtn->Caption(), "Cancel");   // an empty translation
  EXPECT_EQ(dialog.List->Items, (std::vector<std::string>{"Eins", "Zwei"}));  // as its text
  EXPECT_EQ(VtLoadResString(SMsgDlgCancel), "Abbrechen");
  EXPECT_EQ(VtLoadResString(SMsgDlgOK), "OK");        // not in the catalogue

  // The design reader translates what it reads.
  UiReadDesign(dialog,
               "object DemoDialog: TDemoDialog\n"
               "  object OkBtn: TButton\n"
               "    Caption = 'OK'\n"
               "  end\n"
               "end\n");
  // The design text sets the caption to 'OK' again, so "Weiter" here can only come from
  // translating during the read.
  EXPECT_EQ(dialog.OkBtn->Caption(), "Weiter");

  UnloadTranslation();
  EXPECT_EQ(VtLoadResString(SMsgDlgCancel), "Cancel");
  // A new dialog is built for this check, since translation takes place while a dialog is being
  // built.
  EXPECT_EQ(TDemoDialog(nullptr).Caption(), "Demo");
}

TEST_F(UnixTranslateTest, TranslatorIsAskedOnlyForNamedStringProperties)
{
  TRecordingTranslator recorder;
  // The recorder is a local variable and the translator is set for the whole program, so it is
  // active only while the dialog is built and is taken out before the recorder ends.
  SetLRSTranslator(&recorder);
  TDemoDialog dialog(nullptr);
  SetLRSTranslator(nullptr);
  // No Tag, bounds or empty hint; no unnamed button.
  EXPECT_EQ(recorder.Asked, (std::vector<std::string>{
                                "TDemoDialog.DemoDialog.Caption=Demo",
                                "TDemoDialog.OkBtn.Caption=OK",
                                "TDemoDialog.CancelBtn.Caption=Cancel",
                                "TDemoDialog.CancelBtn.Hint=Closes",
                                "TDemoDialog.List.Items.Strings=One\nTwo\nThree",
                            }));
}

TEST(UnixTranslate, TranslationPaths)
{
  struct TCase {
    const char* Path;
    const char* Key;
  };
  // The first part of a path gives way to the class name without being compared, as "X" shows. A
  // path of just two parts keeps its first part after the class name, and a path of one part
  // becomes the class name alone.
  for (const TCase& c : {
           TCase{"DemoDialog", "TDemoDialog"},
           TCase{"DemoDialog.Caption", "TDemoDialog.DemoDialog.Caption"},
           TCase{"DemoDialog.OkBtn.Caption", "TDemoDialog.OkBtn.Caption"},
           TCase{"DemoDialog.Font.Name", "TDemoDialog.Font.Name"},
           TCase{"X.OkBtn.BorderSpacing.Left", "TDemoDialog.OkBtn.BorderSpacing.Left"},
       }) {
    EXPECT_EQ(GetTranslationPath("TDemoDialog", c.Path), c.Key) << c.Path;
  }
}

TEST_F(UnixTranslateTest, BadOrMissingCataloguesLeaveTextsUntranslated)
{
  const std::string good = ReadTestFile(Catalogue);
  std::string pastTheEnd = good;
  // Bytes 12 to 15 of the header hold the offset of that table, lowest byte first, so changing
  // byte 15 makes it enormous.
  pastTheEnd[15] = '\x7F';  // the table of keys far past the end
  struct TCase {
    const char* Name;
    std::string Data;
  };
  for (const TCase& c : {
           TCase{"truncated", good.substr(0, good.size() / 2)},
           TCase{"offsets past the end", pastTheEnd},
           TCase{"garbage", std::string(512, '\xDE')},
           TCase{"empty", ""},
       }) {
    const std::string path = Folder.File("bad.mo");
    WriteTestFile(path, c.Data);
    EXPECT_FALSE(LoadTranslationFile(path)) << c.Name;
    // A failed load must leave no file name behind, or the program would report a catalogue that
    // is not in use.
    EXPECT_EQ(TranslationFileName(), "") << c.Name;
    EXPECT_EQ(TDemoDialog(nullptr).OkBtn->Caption(), "OK") << c.Name;
    EXPECT_EQ(VtLoadResString(SMsgDlgCancel), "Cancel") << c.Name;
  }
  EXPECT_FALSE(LoadTranslationFile(Folder.File("missing.mo")));
  // A bad catalogue replaces a good one: the program is untranslated then.
  ASSERT_TRUE(LoadTranslationFile(Catalogue));
  EXPECT_FALSE(LoadTranslationFile(Folder.File("missing.mo")));
  EXPECT_EQ(VtLoadResString(SMsgDlgCancel), "Cancel");
}

TEST_F(UnixTranslateTest, ResourceStringsLoadOnOtherThreadsWhileTheCatalogueChanges)
{
  std::atomic<bool> stop = false;
  std::atomic<int> wrong = 0;
  std::thread reader([&] {
    while (!stop) {
      const std::string text = VtLoadResString(SMsgDlgCancel);
      // Either text is right, depending on the moment. Anything else would mean a string read
      // while it was being replaced. The thread only counts, and the check follows after it has
      // ended.
      if (text != "Cancel" && text != "Abbrechen") ++wrong;
    }
  });
  for (int i = 0; i < 50; ++i) {
    LoadTranslationFile(Catalogue);
    UnloadTranslation();
  }
  // The thread uses local variables by reference, so it has to be stopped and joined before they
  // go.
  stop = true;
  reader.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(UnixTranslateTest, CatalogueOfTheFirstLanguageThatHasOne)
{
  const std::string locale = Folder.File("locale");
  // Only "de" has a catalogue. "de_AT" does not find it by itself, so the list must name the
  // shorter form too.
  EXPECT_EQ(FindTranslationFileIn(locale, {"fr_FR", "fr", "de_AT", "de"}), Catalogue);
  // As a path, "../locale/de" would lead to the existing catalogue, but it is not accepted as a
  // language.
  EXPECT_EQ(FindTranslationFileIn(locale, {"fr", "../locale/de"}), "");
  EXPECT_EQ(FindTranslationFileIn(locale, {}), "");
  // "de-CH" gives "de_CH" and then "de", so the later "de" is a duplicate and is dropped. English
  // needs no catalogue and ends the list, so "it" is not reached.
  EXPECT_EQ(TranslationLanguages({"de-CH", "fr", "de", "en-US", "it"}),
            (std::vector<std::string>{"de_CH", "de", "fr"}));
  EXPECT_EQ(TranslationLanguages({"zh-Hant-TW"}), (std::vector<std::string>{"zh_Hant_TW", "zh_Hant", "zh"}));
  // English comes first, so the list is empty even though "de" follows.
  EXPECT_EQ(TranslationLanguages({"en", "de"}), std::vector<std::string>{});
}

}  // namespace
