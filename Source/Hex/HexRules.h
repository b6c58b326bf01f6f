// The comparison rules of hex sessions: when a side is copied into memory
// rather than kept mapped (InMemoryLimit, MiB), and how the two sides are
// aligned (AlignKind). A change of either is announced with its index
// (ipInMemoryLimit, ipAlignKind); the session reloads both sides for the
// first and realigns for the second (HexSession.h).
#pragma once

#include "DvSessions.h"

#include <cstdint>
#include <string_view>

// How the two sides are aligned: bytes paired by position; equal runs
// resynchronised with the gaps between them paired by position; gaps
// aligned as well (HexAlign.h).
enum THexAlignKind : std::uint8_t { alignNone, alignFast, alignComplete };
inline constexpr std::string_view HexAlignKindNames[] = {"alignNone", "alignFast", "alignComplete"};
inline constexpr TVtEnumTypeInfo HexAlignKindInfo{"THexAlignKind", HexAlignKindNames};

class THexRules : public TVtPersistentOf<THexRules, TSessionRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit THexRules(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipInMemoryLimit = 0, ipAlignKind = 1 };
  static constexpr std::int32_t InMemoryLimitDefault = 2;

  // MiB; files smaller than this are read into memory.
  std::int32_t InMemoryLimit() const { return Ints(ipInMemoryLimit); }
  void SetInMemoryLimit(std::int32_t Value) { SetInts(ipInMemoryLimit, Value); }
  // The limit in bytes, computed in 64 bits (4,096 MiB is 2^32 bytes); a
  // negative limit copies nothing.
  std::int64_t InMemoryLimitBytes() const;

  THexAlignKind AlignKind() const { return FAlignKind; }
  // Announced only when the value changes.
  void SetAlignKind(THexAlignKind Value);

private:
  THexAlignKind FAlignKind = alignComplete;
};
