// A windowless label whose caption may hold links written as
// <a href="target">text</a> (or with apostrophes around the target; exact
// and case-sensitive, nothing else of HTML is read, and malformed mark-up
// shows as written). The caption becomes drawn runs of plain and link text on
// one line or wrapped to the width; the label sizes itself to them, shows the
// hand cursor and the target as hint over links, and a click goes to
// OnURLClick, else OnClick, else opens the target in the system's handler.
//
// Opening is limited to http, https and mailto targets (a caption may come
// from outside text and must never start files or programs); any other
// target beeps. The placeholder target "%" is never opened nor hinted.
#pragma once

#include "UiControls.h"
#include "VtGraphics.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TUiLinkLabelSeg {
  TColor Color = clNone;  // clNone: the control font's colour
  TFontStyles Style;
  TRect Rect;
  std::string Text;
  std::string URL;  // empty for plain text
  bool Link = false;
};

// One run of the mark-up: Link runs are the text of an anchor with its
// target.
struct TUiLinkMarkupRun {
  std::string Text;
  std::string URL;
  bool Link = false;
  bool operator==(const TUiLinkMarkupRun&) const = default;
};
// The runs of Text's anchors; empty runs are left out.
std::vector<TUiLinkMarkupRun> UiParseLinkMarkup(std::string_view Text);

// Opens URL with VtLaunchURL when its scheme is http, https or mailto
// (any case); otherwise, and when opening fails, beeps. Answers whether it
// was opened.
bool UiOpenLinkURL(const std::string& URL);

// Registers the label's stored-design class and properties (once).
void UiLinkLabelInitialize();

using TUiLinkLabelURLClickEvent = TVtMethodEvent<const std::string&, bool&>;

class TUiLinkLabel : public TUiGraphicControl {
public:
  explicit TUiLinkLabel(TComponent* AOwner);
  ~TUiLinkLabel() override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  void SetAutoSize(bool Value) override;
  TColor FontColor() const { return FFontColor; }
  void SetFontColor(TColor Value);
  int FontSize() const { return FFontSize; }
  void SetFontSize(int Value);
  TFontStyles FontStyle() const { return FFontStyle; }
  void SetFontStyle(TFontStyles Value);
  TColor LinkFontColor() const { return FLinkFontColor; }
  void SetLinkFontColor(TColor Value);
  TFontStyles LinkFontStyle() const { return FLinkFontStyle; }
  void SetLinkFontStyle(TFontStyles Value);
  const std::string& URL() const { return FURL; }
  void SetURL(const std::string& Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);

  int SegCount() const { return static_cast<int>(FSegs.size()); }
  const TUiLinkLabelSeg& Seg(int Index) const;
  // The last run whose rectangle holds (X, Y), else -1.
  int HitSeg(int X, int Y) const;
  // Builds the runs again unless one is being built already (the label's
  // own resize, a rescale meanwhile): that request then makes the running
  // rebuild measure once more when it ends.
  void Rebuild();
  bool Rebuilding() const { return FRunning; }

  TUiLinkLabelURLClickEvent OnURLClick;
  void ClearEvents() override;

  void InitCanvasFont() override;
  void DoPaint() override;
  void DoResize() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;
  void Loaded() override;
  void Click() override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void WMLButtonUp(TLMMouse& Message) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMTextChanged(TLMessage& Message) override;
  void CMStyleChanged(TLMessage& Message) override;
  void CMHintShow(TCMHintShow& Message) override;

protected:
  // One pass of the layout: parse, measure, place, size, align.
  virtual void BuildSegments();

private:
  TColor ResolvedLinkColor() const;
  void AddSeg(const std::string& Text, const std::string& URL, bool Link, int Width);
  void NewLine();

  TAlignment FAlignment = taLeftJustify;
  TColor FFontColor = clNone;
  int FFontSize = 0;
  TFontStyles FFontStyle;
  TColor FLinkFontColor = clDefault;
  TFontStyles FLinkFontStyle{fsUnderline};
  std::string FURL;
  bool FWordWrap = false;
  std::vector<TUiLinkLabelSeg> FSegs;
  bool FRunning = false;
  bool FAgain = false;
  TPoint FUpPos;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  // The pen while building.
  int FX = 0;
  int FY = 0;
  int FLineHeight = 0;
  TRect FExtent;
  bool FAtLineStart = true;
  bool FAfterNonSpace = true;
  TColor FLinkColor = clBlueLink;
};
