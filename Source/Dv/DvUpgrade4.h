// Conversion of settings trees written by major version 4 (settings format 1)
// to the current format. Version 4 already had the current structure but for
// a few renamed kinds, commands, keys and tags and the date format of date
// filters; the converter edits exactly those nodes, in place, and leaves
// everything else alone. Trees of major version 3 reach it after the
// version-3 converter has written the version-4 layout.
//
// Each name table (command renames, media tag keys, tag merges, archive kinds)
// is one constant table in the order it is applied; the converter's file-local
// kinds live in a namespace of their own (DvUpgrade4Impl) so that another
// converter's enumerators in the same unity batch cannot meet them. Numbers
// from old files never wrap: a column number is made zero-based in 64 bits
// (the lowest 32-bit number is unreadable), a date-time tolerance beyond 32
// bits counts as unreadable (0), and a date filter whose file time lies
// outside the date range keeps its text.
#pragma once

#include "DvVersion.h"

#include <string>
#include <vector>

// Brings Tree, a settings file of the given kind in the version-4 layout, to
// the current layout in place: preferences, commands, sessions and file
// formats change; the other kinds are left as they are. Nothing is reported;
// unreadable values fall back to defaults. Exceptions of the XML model
// propagate.
void Dv4Upgrade(TDv3SettingsTree& Tree, TDvSettingsKind Kind);

// For every i in order: when Node has a child element named Prefix +
// OldNames[i] + Suffix, that child is renamed Prefix + NewNames[i] + Suffix.
// Missing children are skipped.
void UpgradeId(TVtXMLNode& Node, const std::vector<std::string>& OldNames, const std::vector<std::string>& NewNames,
               const std::string& Prefix = {}, const std::string& Suffix = {});
