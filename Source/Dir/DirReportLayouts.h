// The layouts of folder reports (TDirReportState::Layout): side by side (the
// left and right entries of each row in two mirrored column blocks with a
// token column between), summary (files grouped by status, one section per
// status), XML (an element tree in lower-case tags) and raw (an element tree
// whose values are attributes). All four walk the columns in TDirCol order:
// the state's detail columns, the name, and the path when the tree was
// flattened. XML and raw output is well-formed whatever the names hold: the
// rows carry names in their escaped display form and every value is escaped
// for XML.
//
// A compound side-by-side HTML report links each file row to a report of its
// own file comparison: the pair is compared without a view and its report
// saved as HTML into "DvFiles" beside the report. Each child file is created
// exclusively (O_EXCL) under a time-stamped name that differs from the last
// one this run made; a name that exists already is never overwritten, the
// next one is taken. When "DvFiles" cannot be made the rows carry no link.
#pragma once

#include "DirReport.h"
#include "DvReportLayouter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Cell kinds of folder layouts (2 is the base's header kind).
inline constexpr std::int32_t DirCellDefault = 3;
inline constexpr std::int32_t DirCellDiff = 4;
inline constexpr std::int32_t DirCellNewer = 5;
inline constexpr std::int32_t DirCellOlder = 6;
inline constexpr std::int32_t DirCellOrphan = 7;
inline constexpr std::int32_t DirCellSame = 8;
inline constexpr std::int32_t DirCellUndecided = 9;  // not compared, or the comparison failed
// The segment kind of folder rows' detail texts.
inline constexpr std::int32_t DirSegInfo = 1;

// The cell kind of a side (0 left, 1 right) of a row.
std::int32_t DirSideCellKind(const TDirMetaItem& Item, int Side);

class TDirLayouter : public TDirBaseLayouter {
public:
  explicit TDirLayouter(TReportState& AState);

  TDirReportState& GetState() const { return static_cast<TDirReportState&>(State()); }
  // The columns shown, in TDirCol order.
  const std::vector<TDirCol>& Columns() const { return FColumns; }
  bool HasColumn(TDirCol Col) const;

  TVtColorStyle CellColorStyles(std::int32_t Kind, bool Mono) const override;
  std::string HTMLCellNames(std::int32_t Kind) const override;
  std::string HTMLSegNames(std::int32_t Kind) const override;
  void HTMLStylesheetBuild(std::vector<std::string>& Lines) override;
  void HTMLStylesheetReplace(std::string& Line) override;
  // The common header: mode, filters, the base folders.
  void RenderHeader() override;
  TVtColorStyle SegColorStyles(std::int32_t Kind, bool Mono) const override;

protected:
  bool OutputIsHTML() const;

private:
  std::vector<TDirCol> FColumns;
};

class TDirSideBySideLayouter : public TDirLayouter {
public:
  explicit TDirSideBySideLayouter(TReportState& AState);

  void RenderHeader() override;
  void RenderItem(TMetaItem& Item, std::int32_t Index) override;

  // Header and body cell indexes.
  std::int32_t CellIndex(int Side, std::size_t Column) const;
  std::int32_t TokenIndex() const { return static_cast<std::int32_t>(Columns().size()); }

private:
  void AddSide(const TDirMetaItem& Item, int Side, const std::string& Link);
  // The linked report of a file row, "DvFiles/<name>"; empty when none was made.
  std::string LinkedReport(const TDirMetaItem& Item);
};

class TDirSummaryLayouter : public TDirLayouter {
public:
  explicit TDirSummaryLayouter(TReportState& AState);

  void RenderBody() override;
  void RenderHeader() override;

private:
  void RenderHeaders(std::int32_t Count, bool Continued);
  void FillRow(const TDirMetaItem& Item, int Side, const std::string& Name);

  TDirShowCondition FSection = TDirShowCondition::showSame;
  bool FUndecidedSection = false;  // the section of undecided files, after the conditions'
  bool FInSection = false;
};

// The XML and raw layouts: one element a line, indented by a tab per level
// (two spaces on the printer).
class TDirXMLBaseLayouter : public TDirLayouter {
public:
  explicit TDirXMLBaseLayouter(TReportState& AState);

  void RenderGap() override {}
  bool SuppressTitle() const override { return true; }
  void RenderBody() override;

protected:
  void Line(int Level, const std::string& Text);
  void Open(int Level, const std::string& Tag, const std::string& Attrs = {});
  void Close(int Level, const std::string& Tag);
  virtual void Value(int Level, const std::string& Tag, const std::string& Value) = 0;
  virtual std::string FolderTag() const = 0;
  virtual void RenderRow(const TDirMetaItem& Item) = 0;
  void XMLDeclaration();
};

class TDirXMLLayouter : public TDirXMLBaseLayouter {
public:
  using TDirXMLBaseLayouter::TDirXMLBaseLayouter;

  void RenderFooter() override;
  void RenderHeader() override;
  void RenderMultiFooter() override;
  void RenderMultiHeader() override;

protected:
  void Value(int Level, const std::string& Tag, const std::string& Value) override;
  std::string FolderTag() const override { return "foldercomp"; }
  void RenderRow(const TDirMetaItem& Item) override;
};

class TDirRawLayouter : public TDirXMLBaseLayouter {
public:
  using TDirXMLBaseLayouter::TDirXMLBaseLayouter;

  void RenderFooter() override;
  void RenderHeader() override;
  void RenderMultiFooter() override;
  void RenderMultiHeader() override;

protected:
  void Value(int Level, const std::string& Tag, const std::string& Value) override;
  std::string FolderTag() const override { return "Dir"; }
  void RenderRow(const TDirMetaItem& Item) override;
};

// The compound child file names of this run: "yyyy-mm-dd_hh-nn-ss-z" of the
// current time, taken again until it differs from the last one made.
std::string DirCompoundNextName();
// Creates "Dir" + NextName() + ".html" in Folder exclusively (O_EXCL), taking
// the next name while one exists, and answers the file's name; raises when
// the folder refuses it.
std::string DirCompoundCreateFile(const std::string& Folder, const std::function<std::string()>& NextName);
