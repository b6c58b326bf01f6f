// The commands of the hex views: the hex module (THexActions) over the file
// commands, its comparison kind (THexCompareActions, answering the hex
// comparison's session class) and that kind's command store
// (THexCompareCommands), a separate set of customised keys and toolbar
// items. Handlers are bound by name: the command's name without "Action"
// followed by "Execute".
#pragma once

#include "ActnFile.h"
#include "DvSessions.h"
#include "HexSession.h"

#include <string>
#include <vector>

// The value inspector's lines: caption and hint of each.
inline constexpr TVtResourceString SBytes1Unsigned{"actnhex.sbytes1unsigned", "1 Byte = %u"};
inline constexpr TVtResourceString SBytes1Signed{"actnhex.sbytes1signed", "1 Byte = %0:u (or %1:d)"};
inline constexpr TVtResourceString SBytes1LongHint{"actnhex.sbytes1longhint", "Displays decimal value of this byte."};
inline constexpr TVtResourceString SBytes2Unsigned{"actnhex.sbytes2unsigned", "2 Bytes = %u"};
inline constexpr TVtResourceString SBytes2Signed{"actnhex.sbytes2signed", "2 Bytes = %0:u (or %1:d)"};
inline constexpr TVtResourceString SBytes2LongHint{"actnhex.sbytes2longhint",
                                                   "Displays decimal value of these 2 bytes."};
inline constexpr TVtResourceString SBytes4Unsigned{"actnhex.sbytes4unsigned", "4 Bytes = %u"};
inline constexpr TVtResourceString SBytes4Signed{"actnhex.sbytes4signed", "4 Bytes = %0:u (or %1:d)"};
inline constexpr TVtResourceString SBytes4LongHint{"actnhex.sbytes4longhint",
                                                   "Displays decimal value of these 4 bytes."};
inline constexpr TVtResourceString SBytesSingle{"actnhex.sbytessingle", "Floating Single = %s"};
inline constexpr TVtResourceString SBytesSingleLongHint{"actnhex.sbytessinglelonghint",
                                                        "Displays floating single value of these 4 bytes."};
inline constexpr TVtResourceString SBytesDouble{"actnhex.sbytesdouble", "Floating Double = %s"};
inline constexpr TVtResourceString SBytesDoubleLongHint{"actnhex.sbytesdoublelonghint",
                                                        "Displays floating double value of these 8 bytes."};

struct THexEndianLine {
  std::string Caption;
  std::string Hint;
  friend bool operator==(const THexEndianLine&, const THexEndianLine&) = default;
};

// The lines for Data: the byte always, the 16-bit value from 2 bytes on,
// the 32-bit value and the single from 4, the double from 8; a value with its
// top bit set also as signed; a floating value only when it is a number,
// as the shortest text that reads back, with DecimalSeparator.
std::vector<THexEndianLine> HexEndianLines(const THexEndianData& Data, const std::string& DecimalSeparator);

class THexActions : public TFileActions {
public:
  THexActions();

  // The colour scheme's hex font.
  int DisplayFontProp() const override;

protected:
  // Cut and Paste shown and enabled; the display filters and toggles that
  // do not apply to bytes removed.
  void ValidateList() override;
};

class THexCompareActions : public THexActions {
public:
  TSessionClass SessionClass() const override;
};

class THexCompareCommands : public TVtPersistentOf<THexCompareCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
};
