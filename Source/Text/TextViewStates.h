// The remembered state of the text views, one per kind: compare, edit, merge
// and patch views each keep their own TTextViewState descendant, which
// stores only the keys that kind uses (a key a kind does not store still has
// its value at run time, at its default unless set). And the text views'
// find bar options (TTextFindState: the file views' options with the replace
// mode and the replacement history).
//
// Keys and the kinds that store them (C compare, E edit, M merge, P patch):
// LeftMRUSpecs CEM, RightMRUSpecs CM, CenterMRUSpecs M, OutputMRUSpecs M,
// ShowToolbar CEMP, MRUFonts CEMP, OverUnder CMP, ShowSpecInfo CEM, ShowWS
// CEMP, AlignDetails CMP, HexDetails CMP, OutputWindow M, Overwriting CEMP,
// ShowCenter M, ShowDetails CMP, ShowDetailsWS CMP, ShowItemNum CEMP,
// ShowRuler CMP, ShowSyntaxHighlighting CEMP, ShowThumbnail CMP, WordWrap
// CEMP, LeftRatio CP, OutputRatio M, WebBrowserRatio CEM, NavKind CMP.
#pragma once

#include "DvFileFind.h"
#include "DvViewStates.h"

#include <cstdint>
#include <string_view>

// What the next and previous commands move to.
enum TTextNavKind : std::uint8_t {
  navDiff, navDiffSection, navDiffReplaced, navTakenLeft, navTakenRight, navEdit, navFind
};
inline constexpr std::string_view TextNavKindNames[] = {"navDiff",       "navDiffSection", "navDiffReplaced",
                                                        "navTakenLeft",  "navTakenRight",  "navEdit",
                                                        "navFind"};
inline constexpr TVtEnumTypeInfo TextNavKindInfo{"TTextNavKind", TextNavKindNames};

// What the details pane shows; kept as AlignDetails and HexDetails.
enum TTextDetailsKind : std::uint8_t { detailsText, detailsHex, detailsAlign };

// The values of all kinds: the Booleans at indexes 10 to 21, the three
// ratios (thousandths of the space they divide, default 500) at 22 to 24;
// NavKind is a field announced as index 25.
class TTextViewState : public TVtPersistentOf<TTextViewState, TFileViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TTextViewState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t {
    ipAlignDetails = ipShowWS + 1,
    ipHexDetails,
    ipOutputWindow,  // a merge view's output is in its own window
    ipOverwriting,
    ipShowCenter,
    ipShowDetails,
    ipShowDetailsWS,
    ipShowItemNum,
    ipShowRuler,
    ipShowSyntaxHighlighting,
    ipShowThumbnail,
    ipWordWrap,
    ipLeftRatio,
    ipOutputRatio,
    ipWebBrowserRatio,
    ipNavKind,
  };

  std::int32_t GetBoolLow() const override { return ipAlignDetails; }

  // detailsAlign when AlignDetails is set, else detailsHex when HexDetails
  // is, else detailsText; the setter sets both flags from Kind.
  TTextDetailsKind GetDetailsKind() const;
  void SetDetailsKind(TTextDetailsKind Kind);
  TTextNavKind NavKind() const { return FNavKind; }
  void SetNavKind(TTextNavKind Kind);

protected:
  // The kinds of text view, as bits of the key masks.
  enum : unsigned { tkCompare = 1, tkEdit = 2, tkMerge = 4, tkPatch = 8 };
  // Every key of a text view, stored when its kinds include one of Kind's
  // bits; the property table of each kind.
  static constexpr auto KindProps(unsigned Kind);

private:
  TTextNavKind FNavKind = navDiffSection;
};

class TTextCompareState : public TVtPersistentOf<TTextCompareState, TTextViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

class TTextEditState : public TVtPersistentOf<TTextEditState, TTextViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

class TTextMergeState : public TVtPersistentOf<TTextMergeState, TTextViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

class TTextPatchState : public TVtPersistentOf<TTextPatchState, TTextViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// The text views' find bar options: besides the file views' keys, Replace
// and ReplaceItems.
class TTextFindState : public TVtPersistentOf<TTextFindState, TFileFindState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};
