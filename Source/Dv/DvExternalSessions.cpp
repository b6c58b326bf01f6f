/*
 * Keeps the command lines of an external-tool file format in one array, reachable both as four
 * named string properties and by property index. A static object adds the class to the format
 * class list, and names it as the external format class, while the program's static objects are
 * initialised.
 */
#include "DvExternalSessions.h"

#include "VtStrProcs.h"

// ---------------------------------------------------------------------------
// TExternalFormat

constinit const TFileFormatClassRec TExternalFormat::ClassRec{
    VtClassRecInit<TExternalFormat>("TExternalFormat", [] {
      return VtProps(
          VtProp<&TExternalFormat::QuickCompareCmdLine, &TExternalFormat::SetQuickCompareCmdLine>("QuickCompareCmdLine"),
          VtProp<&TExternalFormat::QuickMergeCmdLine, &TExternalFormat::SetQuickMergeCmdLine>("QuickMergeCmdLine"),
          VtProp<&TExternalFormat::ViewCmdLine, &TExternalFormat::SetViewCmdLine>("ViewCmdLine"),
          VtProp<&TExternalFormat::ViewMergeCmdLine, &TExternalFormat::SetViewMergeCmdLine>("ViewMergeCmdLine"));
    }),
    [] { return VtLoadResString(SExternalFormatTitle); }};

const std::string& TExternalFormat::CmdLine(std::int32_t Index) const
{
  // Static because a reference is returned: an index outside the range answers this empty string,
  // which must outlive the call.
  static const std::string none;
  return Index >= ipQuickCompareCmdLine && Index <= ipViewMergeCmdLine ? FCmdLines[Index - ipQuickCompareCmdLine] : none;
}

void TExternalFormat::SetCmdLine(std::int32_t Index, const std::string& Value)
{
  if (Index < ipQuickCompareCmdLine || Index > ipViewMergeCmdLine) return;
  // The array counts from 0, the property index from ipQuickCompareCmdLine: index
  // ipQuickCompareCmdLine + 2 is element 2, while SetStrProp still gets the property index.
  SetStrProp(FCmdLines[Index - ipQuickCompareCmdLine], Index, Value);
}

void TExternalFormat::GetHelpers(TStringList& List) const
{
  TInherited::GetHelpers(List);
  for (const std::string& cmdLine : FCmdLines) FormatHelpersAdd(List, cmdLine);
}

namespace {

struct TExternalFormatRegistration {
  TExternalFormatRegistration()
  {
    GetFileFormatClasses().Add(&TExternalFormat::ClassRec);
    SetExternalFormatClass(&TExternalFormat::ClassRec);
  }
};
const TExternalFormatRegistration ExternalFormatRegistration;

}  // namespace
