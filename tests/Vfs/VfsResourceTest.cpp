#include "VfsResource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Lists folders and delivers streams, nothing else.
class TStreamOnlyResource : public TVfsResource {
public:
  static constexpr TVfsResourceOperations DeclaredOperations{vroGetEntry, vroGetStream};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  std::string GetSpec(IVfsEntry*) override { return "stream:"; }
  TVfsResourceFeatures Features() override { return {vrfReadOnly}; }
  IVfsEntryExRef GetEntry(TJobConnection*, TResourceJob*, IVfsEntryEx*, const std::string&, std::string&) override
  {
    return nullptr;
  }
  void GetStream(TJobConnection*, TResourceJob*, IVfsEntryEx*, TStream*) override {}
  void LoadDir(TJobConnection*, TResourceJob*, IVfsEntryEx*, bool&) override {}
};

// Adds a rename to what its base does.
class TRenamingResource : public TStreamOnlyResource {
public:
  void Rename(TJobConnection*, TResourceJob*, IVfsEntryEx*, const std::string&) override {}
};

class TBareResource : public TVfsResource {
public:
  std::string GetSpec(IVfsEntry*) override { return "bare:"; }
  TVfsResourceFeatures Features() override { return {}; }
};

}  // namespace

TEST(VfsResourceOperations, TheOverriddenMethodsAreSeenThroughEveryBase)
{
  static_assert(VfsOverriddenOperations<TStreamOnlyResource>() == TStreamOnlyResource::DeclaredOperations);
  // LoadDir is no operation value; a method added by a subclass counts.
  static_assert(VfsOverriddenOperations<TRenamingResource>() ==
                TVfsResourceOperations{vroGetEntry, vroGetStream, vroRename});
  static_assert(VfsOverriddenOperations<TBareResource>().Empty());
  static_assert(VfsOverriddenOperations<TVfsResource>().Empty());

  TStreamOnlyResource streams;
  EXPECT_TRUE(streams.IsFileContentAvailable());
  EXPECT_NO_THROW(streams.CheckOp(vroGetStream));
  EXPECT_THAT([&] { streams.RaiseExceptionIfReadOnly(); },
              testing::ThrowsMessage<EResourceError>(testing::StrEq("Read-only resource")));

  TBareResource bare;
  EXPECT_FALSE(bare.IsFileContentAvailable());
  EXPECT_NO_THROW(bare.RaiseExceptionIfReadOnly());
  EXPECT_THAT([&] { bare.CheckOp(vroRename); },
              testing::ThrowsMessage<EUnsupportedResourceOp>(
                  testing::StrEq("Container does not support requested file operation")));
  std::string rest = "left over";
  EXPECT_THAT([&] { bare.GetEntry(nullptr, nullptr, nullptr, "a/b", rest); },
              testing::Throws<EUnsupportedResourceOp>());
  EXPECT_EQ(rest, "");
}
