// The file sides' clipboard reader on the real clipboard offscreen: text
// comes as a UTF-8 stream, bytes as plain bytes (the raw bytes when the
// program put them there, else the text's, also where a picture is asked
// for), nothing for an empty clipboard.
#include "DvFileClipboard.h"

#include "VtClipbrd.h"
#include "VtStreams.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string FileClipboardBytes(TStream& Stream)
{
  std::string bytes(static_cast<std::size_t>(Stream.Size()), '\0');
  Stream.SetPosition(0);
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), Stream.Size());
  return bytes;
}

}  // namespace

TEST(DvFileClipboard, EachKindGetsTheClipboardInItsForm)
{
  enum TFill : std::uint8_t { Empty, Text, RawBytes };
  const std::string raw("\x00\xAB\x10", 3);
  const struct {
    const char* Name;
    TFill Fill;
    TFileClipKind Kind;
    bool Data;
    bool Utf8;
    std::string Bytes;
  } cases[] = {
      {"text as text", Text, TFileClipKind::Text, true, true, "h\xC3\xA9llo"},
      {"text as bytes", Text, TFileClipKind::Hex, true, false, "h\xC3\xA9llo"},
      {"raw bytes as bytes", RawBytes, TFileClipKind::Hex, true, false, raw},
      // No picture is taken from the clipboard: its bytes stand in.
      {"text asked as a picture", Text, TFileClipKind::Picture, true, false, "h\xC3\xA9llo"},
      {"empty as text", Empty, TFileClipKind::Text, false, false, ""},
      {"empty as bytes", Empty, TFileClipKind::Hex, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QGuiApplication::clipboard()->clear();
    if (c.Fill == Text) QGuiApplication::clipboard()->setText(QString::fromUtf8("h\xC3\xA9llo"));
    if (c.Fill == RawBytes) VtSetClipboardHex(TVtBytes(raw.begin(), raw.end()), true);
    const std::unique_ptr<TStream> data = DvReadFileClipboard(c.Kind);
    ASSERT_EQ(data != nullptr, c.Data);
    if (!data) continue;
    EXPECT_EQ(dynamic_cast<TFileUtf8MemoryStream*>(data.get()) != nullptr, c.Utf8);
    EXPECT_NE(dynamic_cast<TMemoryStream*>(data.get()), nullptr);
    EXPECT_EQ(data->Position(), 0);
    EXPECT_EQ(FileClipboardBytes(*data), c.Bytes);
  }
  QGuiApplication::clipboard()->clear();
}
