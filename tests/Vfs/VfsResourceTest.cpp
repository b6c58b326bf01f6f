#include "Dv/DvJobsTestSupport.h"
#include "VfsResource.h"
#include "VtStreams.h"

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

// A store of one stream per connection: its operation runs in a resource job
// on the connection the pool gives it.
class TVfsPooledStreamResource : public TVfsResource {
public:
  struct TConnection : TJobConnection {
    std::string Content;
  };

  static constexpr TVfsResourceOperations DeclaredOperations{vroGetStream};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  std::string GetSpec(IVfsEntry*) override { return "pooled:"; }
  TVfsResourceFeatures Features() override { return {vrfReadOnly}; }
  std::unique_ptr<TJobConnection> CreateConnection() override { return std::make_unique<TConnection>(); }
  void OpenConnection(TJobConnection* AConnection, TJob*) override
  {
    static_cast<TConnection*>(AConnection)->Content = "content";
  }
  void GetStream(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx*, TStream* AStream) override
  {
    SeenActiveJob = ActiveJob(AConnection);
    Connection = AConnection;
    Log("streaming", lmtWarning);
    Streaming.Open();
    Release.Wait();
    CheckForCancel(AJob);
    const std::string& content = static_cast<TConnection*>(AConnection)->Content;
    AStream->WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
  }

  std::atomic<TJob*> SeenActiveJob{nullptr};
  std::atomic<TJobConnection*> Connection{nullptr};
  TTestGate Streaming;
  TTestGate Release;
};
static_assert(VfsOverriddenOperations<TVfsPooledStreamResource>() == TVfsPooledStreamResource::DeclaredOperations);

// Runs one operation of a VFS resource by its operation value.
class TVfsOperationJob : public TResourceJob {
public:
  TVfsOperationJob(TJobContext* AContext, TVfsResource* AResource, TVfsResourceOperation AOp)
      : TResourceJob(AContext, AResource), Op(AOp)
  {
  }

  const TVfsResourceOperation Op;
  TMemoryStream Stream;

protected:
  void Execute(TJobConnection* AConnection) override
  {
    auto* resource = static_cast<TVfsResource*>(Resource());
    if (Op == vroGetStream)
      resource->GetStream(AConnection, this, nullptr, &Stream);
    else
      resource->Rename(AConnection, this, nullptr, "new name");
  }
};

class TVfsResourceJobsTest : public TJobsTest {};

TEST_F(TVfsResourceJobsTest, AVfsResourceRunsItsOperationsInResourceJobsOnItsOwnConnections)
{
  Log->SetMaxSize(10);
  TVfsPooledStreamResource resource;
  TJobContext* context = NewContext(true);
  auto* read = context->MakeJob<TVfsOperationJob>(&resource, vroGetStream);
  auto* rename = context->MakeJob<TVfsOperationJob>(&resource, vroRename);
  context->Run();
  ASSERT_TRUE(RunUntil([&] { return resource.Streaming.IsOpen(); }));
  // Asked from another thread, the connection's running job.
  EXPECT_EQ(resource.ActiveJob(resource.Connection), read);
  resource.Release.Open();
  ASSERT_TRUE(context->WaitFor());

  EXPECT_EQ(resource.SeenActiveJob, read);
  EXPECT_EQ(read->Status(), jsSuccess);
  EXPECT_EQ(std::string(static_cast<const char*>(read->Stream.Memory()), 7), "content");
  EXPECT_EQ(rename->Status(), jsError);
  EXPECT_EQ(rename->ErrorMessage(), "Container does not support requested file operation");
  // The resource's message went to the job's context, tagged with it.
  ASSERT_GE(Log->Count(), 1);
  EXPECT_EQ(Log->Items(0).Text, "streaming");
  EXPECT_EQ(Log->Items(0).Resource, static_cast<TJobResource*>(&resource));
  EXPECT_EQ(resource.ActiveJob(resource.Connection), nullptr);
  resource.Finalize();
}
