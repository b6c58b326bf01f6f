// Declarations of settings classes that the compiler must reject, one
// namespace per mistake; not part of vt_tests. The test PersistentDecl.Errors
// compiles this file and expects each mistake's message (see CMakeLists.txt).
// The well-formed declarations are those of the persistent tests.
#include "VtPersistent.h"

namespace {

enum TShade : std::uint8_t { shLight, shDark };

class TTool : public TVtPersistentOf<TTool, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::int32_t FLevel = 0;
  TShade FShade = shLight;
  bool HasLevel() const { return FLevel != 0; }
};

// A class with a record of its own but no properties yet.
#define VT_OTHER_CLASS                                          \
  class TOther : public TVtPersistentOf<TOther, TVtPersistent> { \
  public:                                                       \
    static const TVtPersistentClassRec ClassRec;                \
    using TVtPersistentOf::TVtPersistentOf;                     \
    std::int32_t FSize = 0;                                     \
  }

// "declares its own static const TVtPersistentClassRec ClassRec"
namespace MissingRecord {
class TSpecialTool : public TVtPersistentOf<TSpecialTool, TTool> {};
TVtPersistentClass SpecialClass() { return TSpecialTool().ClassType(); }
}  // namespace MissingRecord

// "derives from TVtPersistentOf"
namespace WrongBase {
class TSpecialTool : public TTool {
public:
  static const TVtPersistentClassRec ClassRec;
};
constinit const TVtPersistentClassRec TSpecialTool::ClassRec = VtClassRec<TSpecialTool>("TSpecialTool");
}  // namespace WrongBase

// "binds a member of a class that this class does not derive from"
namespace ForeignMember {
VT_OTHER_CLASS;
constinit const TVtPersistentClassRec TOther::ClassRec =
    VtClassRec<TOther>("TOther", [] { return VtProps(VtProp<&TTool::FLevel>("Level")); });
}  // namespace ForeignMember

// "accessors of one property belong to one class and its bases"
namespace ForeignStoredTest {
VT_OTHER_CLASS;
constinit const TVtPersistentClassRec TOther::ClassRec = VtClassRec<TOther>("TOther", [] {
  return VtProps(VtProp<&TOther::FSize>("Size").StoredIf<&TTool::HasLevel>());
});
}  // namespace ForeignStoredTest

// "a property name is declared twice"
namespace DuplicateName {
VT_OTHER_CLASS;
constinit const TVtPersistentClassRec TOther::ClassRec = VtClassRec<TOther>("TOther", [] {
  return VtProps(VtProp<&TOther::FSize>("Size"), VtProp<&TOther::FSize>("Size"));
});
}  // namespace DuplicateName

// "is made with its owner"
namespace NoOwnerConstructor {
class TBare : public TVtPersistentOf<TBare, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
};
constinit const TVtPersistentClassRec TBare::ClassRec = VtClassRec<TBare>("TBare");
}  // namespace NoOwnerConstructor

// "enumerations and sets need their TVtEnumTypeInfo"
namespace EnumWithoutTypeInfo {
class TShaded : public TVtPersistentOf<TShaded, TTool> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};
constinit const TVtPersistentClassRec TShaded::ClassRec =
    VtClassRec<TShaded>("TShaded", [] { return VtProps(VtProp<&TShaded::FShade>("Shade")); });
}  // namespace EnumWithoutTypeInfo

}  // namespace
