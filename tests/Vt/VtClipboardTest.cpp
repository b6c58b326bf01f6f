#include "VtClasses.h"
#include "VtClipboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each test starts and ends without a handler.
class ClipboardFixture : public testing::Test {
protected:
  void SetUp() override { VtSetClipboardHandler(nullptr); }
  void TearDown() override { VtSetClipboardHandler(nullptr); }
};

TEST_F(ClipboardFixture, TextReachesTheInstalledHandlerUnchanged)
{
  std::vector<std::string> received;
  VtSetClipboardHandler([&received](const std::string& Text) { received.push_back(Text); });
  const std::string text = std::string("line 1\nzwei \xC3\xA4\n", 13) + std::string(1, '\0') + "end";
  VtSetClipboardText(text);
  VtSetClipboardText("");
  EXPECT_THAT(received, testing::ElementsAre(text, ""));
}

TEST_F(ClipboardFixture, WithoutHandlerItRaisesAndAFailingHandlerPassesItsErrorOn)
{
  EXPECT_THAT([] { VtSetClipboardText("x"); },
              testing::ThrowsMessage<EVtException>(testing::HasSubstr("clipboard is not available")));

  VtSetClipboardHandler([](const std::string&) { throw EConvertError("refused"); });
  EXPECT_THAT([] { VtSetClipboardText("x"); }, testing::ThrowsMessage<EConvertError>(testing::StrEq("refused")));

  // Removing the handler makes the clipboard unavailable again.
  VtSetClipboardHandler(nullptr);
  EXPECT_THAT([] { VtSetClipboardText("x"); }, testing::Throws<EVtException>());
}
