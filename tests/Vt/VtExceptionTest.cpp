#include "VtClasses.h"
#include "VtException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <ios>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

namespace {

VT_DECLARE_EXCEPTION(ETestJobError, EVtException)

std::exception_ptr Raised(const std::function<void()>& Raise)
{
  try {
    Raise();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

struct TClassCase {
  const char* Name;
  std::function<void()> Raise;
  bool Bad;
  const char* CapturedClass;
};

void PrintTo(const TClassCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

class ExceptionClassify : public testing::TestWithParam<TClassCase> {};

// The classification of what was raised, and the class it is captured as,
// which must keep the classification so that a captured error can be judged
// on another thread.
TEST_P(ExceptionClassify, BadOrOrdinaryBeforeAndAfterCapture)
{
  const TClassCase& c = GetParam();
  std::exception_ptr e = Raised(c.Raise);
  ASSERT_TRUE(e);
  EXPECT_EQ(VtIsBadException(e), c.Bad);
  std::shared_ptr<Exception> captured;
  try {
    std::rethrow_exception(e);
  } catch (...) {
    captured = VtCaptureException();
  }
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->ClassName(), c.CapturedClass);
  EXPECT_EQ(VtIsBadException(*captured), c.Bad);
}

std::vector<TClassCase> ClassCases()
{
  return {
      {"EAbort", [] { throw EAbort(); }, true, "EAbort"},
      {"EAssertionFailed", [] { throw EAssertionFailed("a"); }, true, "EAssertionFailed"},
      {"EVtAssertionFailed", [] { throw EVtAssertionFailed("a"); }, true, "EVtAssertionFailed"},
      {"EConvertError", [] { throw EConvertError("x"); }, true, "EConvertError"},
      {"EOutOfMemory", [] { throw EOutOfMemory("m"); }, true, "EOutOfMemory"},
      {"EInOutError", [] { throw EInOutError("io", 0, 5); }, true, "EInOutError"},
      {"EStringListError", [] { throw EStringListError("l"); }, true, "EStringListError"},
      {"EInvalidCast", [] { throw EInvalidCast("c"); }, true, "EInvalidCast"},
      {"EVariantError", [] { throw EVariantError("v"); }, true, "EVariantError"},
      {"EDivByZero", [] { throw EDivByZero("d"); }, true, "EDivByZero"},
      {"EZeroDivide", [] { throw EZeroDivide("z"); }, true, "EZeroDivide"},
      {"EAccessViolation", [] { throw EAccessViolation("av"); }, true, "EAccessViolation"},
      {"EUnknown", [] { throw EUnknown("u"); }, true, "EUnknown"},
      {"Exception", [] { throw Exception("e"); }, false, "Exception"},
      {"EVtException", [] { throw EVtException("e"); }, false, "EVtException"},
      {"ETestJobError", [] { throw ETestJobError("job"); }, false, "ETestJobError"},
      {"EOSError", [] { throw EOSError("os", 0, 2); }, false, "EOSError"},
      {"EArgumentException", [] { throw EArgumentException("arg"); }, false, "EArgumentException"},
      {"std_out_of_range", [] { (void)std::vector<int>().at(1); }, true, "EListError"},
      {"std_invalid_argument", [] { throw std::invalid_argument("i"); }, true, "EAssertionFailed"},
      {"std_length_error", [] { throw std::length_error("l"); }, true, "EAssertionFailed"},
      {"std_bad_alloc", [] { throw std::bad_alloc(); }, true, "EOutOfMemory"},
      {"std_bad_cast", [] { throw std::bad_cast(); }, true, "EInvalidCast"},
      {"std_bad_typeid", [] { throw std::bad_typeid(); }, true, "EInvalidCast"},
      {"std_bad_variant_access", [] { (void)std::get<int>(std::variant<int, char>('x')); }, true, "EInvalidCast"},
      {"std_bad_optional_access", [] { (void)std::optional<int>().value(); }, true, "EAssertionFailed"},
      {"std_bad_function_call", [] { std::function<void()>()(); }, true, "EAssertionFailed"},
      {"std_ios_failure", [] { throw std::ios_base::failure("io"); }, true, "EInOutError"},
      {"std_system_error", [] { throw std::system_error(ENOENT, std::generic_category()); }, false, "EOSError"},
      {"std_filesystem_error",
       [] { (void)std::filesystem::file_size("/nonexistent-duvessa-test-path"); }, false, "EOSError"},
      {"std_runtime_error", [] { throw std::runtime_error("r"); }, false, "Exception"},
      {"int", [] { throw 42; }, true, "EUnknown"},
      {"string", [] { throw std::string("text"); }, true, "EUnknown"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, ExceptionClassify, testing::ValuesIn(ClassCases()),
                         [](const testing::TestParamInfo<TClassCase>& Info) { return std::string(Info.param.Name); });

TEST(ExceptionCapture, EmptyPointerIsNotBadAndCapturesNothing)
{
  EXPECT_FALSE(VtIsBadException(std::exception_ptr()));
  EXPECT_EQ(VtCaptureException(std::exception_ptr()), nullptr);
  EXPECT_EQ(VtCaptureException(), nullptr);  // no exception being handled
}

TEST(ExceptionCapture, CaptureKeepsOurOwnObjectBeyondTheHandler)
{
  std::shared_ptr<Exception> captured;
  const Exception* handled = nullptr;
  try {
    throw EOSError("gone", 7, 2);
  } catch (Exception& e) {
    handled = &e;
    captured = VtCaptureException();
  }
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured.get(), handled);  // the same object, not a copy
  auto* os = dynamic_cast<EOSError*>(captured.get());
  ASSERT_NE(os, nullptr);
  EXPECT_EQ(os->Message(), "gone");
  EXPECT_EQ(os->HelpContext(), 7);
  EXPECT_EQ(os->ErrorCode, 2);
}

TEST(ExceptionCapture, CaptureOfStandardExceptionsKeepsTextAndCodes)
{
  std::shared_ptr<Exception> captured;
  try {
    throw std::system_error(ENOENT, std::generic_category(), "open");
  } catch (...) {
    captured = VtCaptureException();
  }
  auto* os = dynamic_cast<EOSError*>(captured.get());
  ASSERT_NE(os, nullptr);
  EXPECT_EQ(os->ErrorCode, ENOENT);
  EXPECT_EQ(os->Message(), std::system_error(ENOENT, std::generic_category(), "open").what());

  try {
    throw std::ios_base::failure("stream broke", std::make_error_code(std::io_errc::stream));
  } catch (...) {
    captured = VtCaptureException();
  }
  auto* io = dynamic_cast<EInOutError*>(captured.get());
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->ErrorCode, static_cast<int>(std::io_errc::stream));
  EXPECT_NE(io->Message().find("stream broke"), std::string::npos);

  try {
    throw std::out_of_range("index 9");
  } catch (...) {
    captured = VtCaptureException();
  }
  EXPECT_EQ(captured->Message(), "index 9");
}

TEST(ExceptionCapture, CaptureOfNonExceptionNamesItsType)
{
  std::shared_ptr<Exception> captured;
  try {
    throw 42;
  } catch (...) {
    captured = VtCaptureException();
  }
  EXPECT_EQ(captured->Message(), "Unknown: ExceptObject.ClassName = int");
}

struct TCloneCase {
  const char* Name;
  std::function<void()> Raise;
  std::function<void(const Exception& Clone)> Check;
};

TEST(ExceptionClone, CloneIsANewObjectOfTheSameClassWithTheSameFields)
{
  const std::vector<TCloneCase> cases = {
      {"EOSError", [] { throw EOSError("File not found", 3, 2); },
       [](const Exception& c) {
         auto* e = dynamic_cast<const EOSError*>(&c);
         ASSERT_NE(e, nullptr);
         EXPECT_EQ(e->ErrorCode, 2);
       }},
      {"EInOutError", [] { throw EInOutError("File not found", 3, 5); },
       [](const Exception& c) {
         auto* e = dynamic_cast<const EInOutError*>(&c);
         ASSERT_NE(e, nullptr);
         EXPECT_EQ(e->ErrorCode, 5);
       }},
      {"EVtAssertionFailed", [] { throw EVtAssertionFailed("File not found", 3, "state: 4 items"); },
       [](const Exception& c) {
         auto* e = dynamic_cast<const EVtAssertionFailed*>(&c);
         ASSERT_NE(e, nullptr);
         EXPECT_EQ(e->DebugContext, "state: 4 items");
       }},
      {"ETestJobError", [] { throw ETestJobError("File not found", 3); }, {}},
      {"EIntOverflow", [] { throw EIntOverflow("File not found", 3); }, {}},
      {"EUnknown", [] { throw 1.5; }, {}},
  };
  for (const TCloneCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::shared_ptr<Exception> captured;
    try {
      c.Raise();
    } catch (...) {
      captured = VtCaptureException();
    }
    std::shared_ptr<Exception> clone = VtCloneException(captured);
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.get(), captured.get());
    EXPECT_EQ(clone->ClassName(), captured->ClassName());
    EXPECT_EQ(clone->Message(), captured->Message());
    EXPECT_EQ(clone->HelpContext(), captured->HelpContext());
    if (c.Check) c.Check(*clone);
  }
}

TEST(ExceptionClone, OutOfMemoryIsNotCloned)
{
  auto obj = std::make_shared<EOutOfMemory>("Out of memory");
  EXPECT_EQ(VtCloneException(obj), obj);
  EXPECT_EQ(VtCloneException(nullptr), nullptr);
}

TEST(ExceptionClone, CloneRaisesAgainByItsOwnClass)
{
  std::shared_ptr<Exception> clone = VtCloneException(std::make_shared<ETestJobError>("job failed"));
  EXPECT_THROW(clone->Raise(), ETestJobError);
}

class ExceptionHandler : public testing::Test {
protected:
  void SetUp() override
  {
    VtSetApplicationExceptionHandler([this](void* Sender, const std::exception_ptr& E) {
      Senders.push_back(Sender);
      Handled.push_back(VtCaptureException(E));
    });
  }
  void TearDown() override { VtSetApplicationExceptionHandler(nullptr); }

  std::vector<void*> Senders;
  std::vector<std::shared_ptr<Exception>> Handled;
};

TEST_F(ExceptionHandler, OnlyBadExceptionsAreNotified)
{
  for (const auto& raise : std::vector<std::function<void()>>{
           [] { throw EVtException("ordinary"); },
           [] { throw EListError("bad list"); },
           [] { throw EOSError("ordinary os"); },
           [] { throw 3; },
       }) {
    try {
      raise();
    } catch (...) {
      VtNotifyIfBadException();
    }
  }
  ASSERT_EQ(Handled.size(), 2u);
  EXPECT_EQ(Handled[0]->ClassName(), "EListError");
  EXPECT_EQ(Handled[1]->ClassName(), "EUnknown");
  EXPECT_EQ(Senders[0], nullptr);
}

TEST_F(ExceptionHandler, HandlerReceivesTheSender)
{
  int sender = 0;
  VtHandleApplicationException(&sender, Raised([] { throw EConvertError("x"); }));
  ASSERT_EQ(Senders.size(), 1u);
  EXPECT_EQ(Senders[0], &sender);
}

TEST(ExceptionHandlerDefault, WithoutHandlerOneLineGoesToStderr)
{
  testing::internal::CaptureStderr();
  VtHandleApplicationException(nullptr, Raised([] { throw EListError("List index out of bounds (5)"); }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "EListError: List index out of bounds (5)\n");
}

}  // namespace
