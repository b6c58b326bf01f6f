/*
 * Sets up the commands of the hex views and the text of their value inspector. The action table
 * and the layout text form one level, which is registered at program start and added again by each
 * module as it is built. The constructor then rewords commands the level does not define itself,
 * and ValidateList forces Cut and Paste on and drops the commands that make no sense for bytes.
 * HexEndianLines stands apart from this: it turns values already decoded into display lines. The
 * last part ties the comparison module to its session class and its command store.
 */
#include "ActnHex.h"

#include "ActnImages.h"
#include "DvColors.h"
#include "DvState.h"
#include "HexSession.h"

#include "VtFormat.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef HexActions[] = {
    {.Name = "CopyRightAction", .Category = "Edit", .Caption = "Cop&y to Right", .ShortHint = "Copy to Right",
     .LongHint = "Copies selected or current bytes to right pane.", .Image = ActnImg::imgCopyRight,
     .ShortCaption = "Copy", .Mac = "Alt+Meta+Right", .Other = "Ctrl+R", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopyLeftAction", .Category = "Edit", .Caption = "Cop&y to Left", .ShortHint = "Copy to Left",
     .LongHint = "Copies selected or current bytes to left pane.", .Image = ActnImg::imgCopyLeft,
     .ShortCaption = "Copy", .Mac = "Alt+Meta+Left", .Other = "Ctrl+L", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopySideAction", .Category = "Edit", .ShortHint = "Copy to Other Side",
     .LongHint = "Copies selected or current bytes to pane on other side.", .Flags = dafNoHandler},
    {.Name = "DeleteAction", .Category = "Edit", .Caption = "&Delete", .ShortHint = "Delete",
     .LongHint = "Deletes selection.", .Image = ActnImg::imgDelete, .ShortCaption = "Delete",
     .Flags = dafNoToolbar},
    FileReplaceActionDef,
    FileGoToActionDef("Positions at specified byte."),
    {.Name = "ItemNumAction", .Category = "View", .ShortHint = "Current Byte Address",
     .LongHint = "Copies current byte address and puts it on Clipboard."},
    {.Name = "LittleEndianListAction", .Category = "View", .Caption = "&Little Endian Values",
     .ShortHint = "Little Endian Values", .LongHint = "Displays little endian values in picked way.",
     .Flags = dafNoHandler},
    {.Name = "BigEndianListAction", .Category = "View", .Caption = "&Big Endian Values",
     .ShortHint = "Big Endian Values", .LongHint = "Displays big endian values in picked way.", .Flags = dafNoHandler},
    {.Name = "ShowItemNumAction", .Category = "View", .Caption = "Byte &Addresses", .ShortHint = "Byte Addresses",
     .LongHint = "Shows or hides byte addresses.", .Image = ActnImg::imgShowItemNum, .ShortCaption = "Byte #s",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "LayoutAction", .Category = "View", .Caption = "La&yout...", .ShortHint = "Layout",
     .LongHint = "Configures layout options."},
    {.Name = "ShowThumbnailAction", .Category = "View", .Caption = "Thu&mbnail", .ShortHint = "Thumbnail",
     .LongHint = "Shows or hides thumbnail view.", .Image = ActnImg::imgShowThumbnail, .ShortCaption = "Thumb",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "OverwritingAction", .Category = "View", .ShortHint = "Overwrite",
     .LongHint = "Typing replaces bytes instead of inserting them.", .Mac = "Ins", .Other = "Ins",
     .Flags = dafAutoCheck},
};
#pragma GCC diagnostic pop

// Nested lists in the stored form of the action tree, with command names lacking their "Action"
// ending. Order matters: a node that already exists only marks a place, and new ones go after it.
// If the Edit menu already has 'Redo: MenuItem', the Sided separator and the three copy items
// follow it in this order. Name and kind are matched together, so the GoTo separator and the GoTo
// item are two nodes. Submenus need their parentheses even when empty, because their kind carries
// a child list.
constexpr std::string_view HexTree = R"(
  'Edit: Menu' (
    'Redo: MenuItem' 'Sided: SeparatorItem' 'CopyRight: MenuItem' 'CopyLeft: MenuItem' 'CopySide: MenuItem'
    'Paste: MenuItem' 'Delete: MenuItem')
  'Search: Menu' (
    'Find: MenuItem' 'Replace: MenuItem' 'FindPrev: MenuItem' 'GoTo: SeparatorItem' 'GoTo: MenuItem')
  'View: Menu' (
    'SameModIgnored: MenuItem' 'ItemNum: SeparatorItem' 'ItemNum: MenuItem'
    'LittleEndianList: SubmenuItem' () 'BigEndianList: SubmenuItem' () 'ShowItemNum: MenuItem'
    'DisplayFontReset: MenuItem' 'Layout: MenuItem' 'OverUnder: MenuItem' 'ShowThumbnail: MenuItem')
  'Main: Toolbar' (
    'Redo: ToolButton' 'CopyRight: ToolButton' 'CopyLeft: ToolButton' 'CopySide: ToolButton' 'Cut: ToolButton'
    'Copy: ToolButton' 'Paste: ToolButton' 'Delete: ToolButton' 'Find: ToolButton' 'Replace: ToolButton'
    'FindPrev: ToolButton' 'GoTo: ToolButton' 'ShowItemNum: ToolButton' 'OverUnder: ToolButton'
    'ShowThumbnail: ToolButton')
  'Edit: PopupMenu' (
    'CopyRight: MenuItem' 'CopyLeft: MenuItem' 'CopySide: MenuItem' 'N1: SeparatorItem' 'Cut: MenuItem'
    'Copy: MenuItem' 'Paste: MenuItem' 'Delete: MenuItem' 'N2: SeparatorItem' 'ItemNum: MenuItem'
    'LittleEndianList: SubmenuItem' () 'BigEndianList: SubmenuItem' () 'N3: SeparatorItem' 'Open: MenuItem' 'OpenLocal: MenuItem' 'OpenProfile: MenuItem' 'OpenClipboard: MenuItem'
    'OpenWithList: SubmenuItem' (
      'AssocApp: MenuItem' 'RevealInFinder: MenuItem' 'N1: SeparatorItem' 'OpenTextEdit: MenuItem')
    'Save: MenuItem' 'SaveAs: MenuItem' 'SaveAsLocal: MenuItem' 'SaveAsProfile: MenuItem'
    'ExplorerList: SubmenuItem' ())
)";

// Must stay above the registration: objects in one source file are initialized from top to bottom,
// and the registration takes this one.
const TDvActionsLevel HexLevel{HexActions, HexTree};
const TDvActionsLevelRegistration HexLevelRegistration(HexLevel);

// New hint texts for a command that exists before the hex level is added; its caption is not part
// of the row.
struct THexHint {
  std::string_view Name;
  std::string_view ShortHint;
  std::string_view LongHint;
};
// None of these names is in HexActions, so each row relies on a command from the base module. A
// name that is not found is skipped without an error, so a misspelt one shows only as an unchanged
// hint.
constexpr THexHint HexHints[] = {
    {"SelectAllAction", "Select All", "Selects all visible bytes."},
    {"DiffItemNextAction", "Next Difference Bytes", "Positions at next difference bytes."},
    {"DiffItemPrevAction", "Previous Difference Bytes", "Positions at previous difference bytes."},
    {"ExistsNextAction", "Next Existing Byte", "Positions at next existing byte, skipping over gaps."},
    {"ExistsPrevAction", "Previous Existing Byte", "Positions at previous existing byte, skipping over gaps."},
    {"FavCompareAllAction", "Show All", "Shows same, left orphan, right orphan and difference bytes."},
    {"FavDiffAction", "Show Differences", "Shows left orphan, right orphan and difference bytes."},
    {"FavSameAction", "Show Same", "Shows same bytes."},
};

// Full command names with the "Action" ending, unlike the names in HexTree. ValidateList takes
// them out, so a command listed here should not appear in the hex layout.
constexpr std::string_view HexRemoved[] = {"FavCompareNoneAction", "TogSameAction",     "TogLeftOrphanAction",
                                           "TogRightOrphanAction", "TogDiffAction",     "InsigIgnoredAction",
                                           "ShowWSAction"};

}  // namespace

THexActions::THexActions()
{
  // The base constructor has run by now, so its commands are there for the lookups below.
  AddLevel(HexLevel);
  for (const THexHint& hint : HexHints)
    if (TUiAction* action = FindAction(hint.Name)) action->SetHint(VtHint(hint.ShortHint, hint.LongHint));
  // These two also need a new caption, because the menu text itself has to speak of bytes; the
  // other reworded commands keep theirs.
  if (TUiAction* next = FindAction("DiffItemNextAction")) next->SetCaption("&Next Difference Bytes");
  if (TUiAction* prev = FindAction("DiffItemPrevAction")) prev->SetCaption("&Previous Difference Bytes");
}

int THexActions::DisplayFontProp() const { return TFileColors::ipHexFont; }

void THexActions::ValidateList()
{
  // The base goes first, so that whatever it decides about Cut and Paste is overruled below rather
  // than the other way round.
  TFileActions::ValidateList();
  for (std::string_view name : {"CutAction", "PasteAction"})
    if (TUiAction* action = FindAction(name)) {
      action->SetVisible(true);
      action->SetEnabled(true);
    }
  for (std::string_view name : HexRemoved) RemoveAction(name);
}

namespace {

// The shortest general-form text of Value that reads back.
template <class T>
std::string FloatText(T Value, const std::string& DecimalSeparator)
{
  char text[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same T. That is
  // why T is kept: 0.1 as a float gives "0.1", but widened to double it would give
  // "0.10000000149011612". The longest such text of a double has 24 characters, so the buffer
  // cannot run out.
  const auto result = std::to_chars(text, text + sizeof text, Value, std::chars_format::general);
  std::string out(text, result.ptr);
  // to_chars ignores the locale and writes a point, so the separator is put in afterwards: 1.5
  // with "," becomes "1,5". A text without a point, such as "2", stays as it is.
  if (const auto dot = out.find('.'); dot != std::string::npos) out.replace(dot, 1, DecimalSeparator);
  return out;
}

// Signed must be the same bits read at the value's own width before it is widened to 64 bits. Byte
// 0xFF comes in as 255 and -1 and gives "1 Byte = 255 (or -1)"; 0x7F is 127 both ways and gives "1
// Byte = 127".
void AddIntLine(std::vector<THexEndianLine>& Lines, std::uint64_t Unsigned, std::int64_t Signed,
                const TVtResourceString& UnsignedText, const TVtResourceString& SignedText,
                const TVtResourceString& Hint)
{
  // The signed text picks its arguments by position, 0 for the unsigned and 1 for the signed
  // value, so their order here must match the resource strings.
  const std::string caption = Signed < 0 ? Format(VtLoadResString(SignedText), {Unsigned, Signed})
                                         : Format(VtLoadResString(UnsignedText), {Unsigned});
  Lines.push_back({caption, VtLoadResString(Hint)});
}

}  // namespace

// No byte order is handled here; Data holds the values as they are to be shown. The number of
// lines depends on the content as well as on Available, so a caller cannot find a value by its
// position.
std::vector<THexEndianLine> HexEndianLines(const THexEndianData& Data, const std::string& DecimalSeparator)
{
  std::vector<THexEndianLine> lines;
  AddIntLine(lines, Data.Byte, static_cast<std::int8_t>(Data.Byte), SBytes1Unsigned, SBytes1Signed, SBytes1LongHint);
  // Each wider value needs all its bytes: with 3 available, only the byte and the 16-bit line
  // appear.
  if (Data.Available > 1)
    AddIntLine(lines, Data.Word, static_cast<std::int16_t>(Data.Word), SBytes2Unsigned, SBytes2Signed,
               SBytes2LongHint);
  if (Data.Available > 3) {
    AddIntLine(lines, Data.Cardinal, static_cast<std::int32_t>(Data.Cardinal), SBytes4Unsigned, SBytes4Signed,
               SBytes4LongHint);
    // Infinities and NaN are left out. Four bytes of 0xFF are a NaN as a single, so they give "4
    // Bytes = 4294967295 (or -1)" and no floating line.
    if (std::isfinite(Data.Single))
      lines.push_back({Format(VtLoadResString(SBytesSingle), {FloatText(Data.Single, DecimalSeparator)}),
                       VtLoadResString(SBytesSingleLongHint)});
  }
  if (Data.Available > 7 && std::isfinite(Data.Double))
    lines.push_back({Format(VtLoadResString(SBytesDouble), {FloatText(Data.Double, DecimalSeparator)}),
                     VtLoadResString(SBytesDoubleLongHint)});
  return lines;
}

TSessionClass THexCompareActions::SessionClass() const { return &THexCompareSession::ClassRec; }

// Initialized at compile time, so the record is complete before the registrations below, or
// start-up code in other source files, can use it.
constinit const TVtPersistentClassRec THexCompareCommands::ClassRec =
    VtClassRec<THexCompareCommands>("THexCompareCommands");

// Answers the factory function itself; no module is built by this call.
TActionsFactory THexCompareCommands::ActionsClass() const { return &DvNewActions<THexCompareActions>; }

namespace {

const TPrefsClassRegistration<THexCompareCommands> HexCompareCommandsRegistration(GetCommandsClasses());
// The flag exists only for its initializer: the comma expression stores the class record in
// HexCompareCommandsClass at start-up and then yields true.
[[maybe_unused]] const bool HexCommandsClassSet = (HexCompareCommandsClass = &THexCompareCommands::ClassRec, true);

}  // namespace
