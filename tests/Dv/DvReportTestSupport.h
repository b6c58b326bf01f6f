// A small report kind for the tests of the report engine, as the comparison
// kinds will write theirs:
//
// TReportFixtureItem: a meta item of a number and a text.
// TReportFixtureLayouter: a file-report layout of two columns, a right-aligned
//   "#" (0.5 in) and a wrapping, stretching "Text"; each item is one body row,
//   framed as a section (SetTreatmentEx(IsFirst, IsLast, false)). The header
//   cells are filled by RenderHeader after the inherited file header.
// TReportFixtureState: reports on the byte test file session
//   (DvFileSessionTestSupport.h); BuildMetaReport adds one item per entry of
//   Lines, numbered from 1. Registered in the state-class list.
#pragma once

#include "DvMetaReport.h"
#include "DvReportLayouter.h"
#include "DvReportStates.h"

#include <cstdint>
#include <string>
#include <vector>

class TReportFixtureItem : public TMetaItem {
public:
  std::int32_t Number = 0;
  std::string Text;

  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

class TReportFixtureLayouter : public TFileBaseLayouter {
public:
  explicit TReportFixtureLayouter(TReportState& AState);

  void RenderHeader() override;
  void RenderItem(TMetaItem& Item, std::int32_t Index) override;

  // Body cell indexes.
  static constexpr std::int32_t NumberCell = 0;
  static constexpr std::int32_t TextCell = 1;
};

class TReportFixtureState : public TVtPersistentOf<TReportFixtureState, TSessionReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  void BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session) override;
  TLayouterClass GetLayouterClass() const override { return LayouterClassOf<TReportFixtureLayouter>; }

  // The texts of the items BuildMetaReport adds.
  std::vector<std::string> Lines;
};
