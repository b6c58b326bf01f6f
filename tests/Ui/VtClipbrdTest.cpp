/*
 * Drives the clipboard functions through the application's own Qt clipboard and compares the
 * result byte for byte. PutClip and ClipState talk to QClipboard directly, so writing and reading
 * are each checked against Qt and not just against one another. Data can sit there as plain text
 * and as application/octet-stream, and the cases settle what each form holds and which one wins on
 * reading. The clipboard is shared by the whole process, so the fixture clears it before and after
 * each test.
 */
#include "VtClipbrd.h"

#include "LclBitmaps.h"
#include "VtCodePage.h"
#include "VtStreams.h"

#include <QByteArray>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

QClipboard& Clip()
{
  return *QGuiApplication::clipboard();
}

// What the clipboard holds, by form.
struct TClipState {
  QString Text;
  QByteArray Bytes;
  bool HasBytes = false;
};

// A missing byte form and an empty one both give empty Bytes, so HasBytes tells them apart. With
// no mime data at all the defaults stay.
TClipState ClipState()
{
  TClipState state;
  if (const QMimeData* data = Clip().mimeData()) {
    state.Text = data->text();
    state.HasBytes = data->hasFormat("application/octet-stream");
    state.Bytes = data->data("application/octet-stream");
  }
  return state;
}

void PutClip(const QString& Text, const QByteArray* Bytes = nullptr)
{
  auto* data = new QMimeData;  // the clipboard takes it
  // A null string leaves the text form out; "" is empty but not null, so PutClip("") still offers
  // an empty text.
  if (!Text.isNull()) data->setText(Text);
  if (Bytes) data->setData("application/octet-stream", *Bytes);
  Clip().setMimeData(data);
}

std::string StreamBytes(TStream* Stream)
{
  if (!Stream) return "<none>";
  std::string bytes(static_cast<std::size_t>(Stream->Size()), '\0');
  Stream->SetPosition(0);
  Stream->ReadBuffer(bytes.data(), Stream->Size());
  return bytes;
}

std::string ArrayBytes(const TVtBytes& Bytes)
{
  return std::string(Bytes.begin(), Bytes.end());
}

// A stream that is not a memory stream: read only through Read, in pieces.
class TPieceStream final : public TStream {
public:
  explicit TPieceStream(std::string Data) : FData(std::move(Data)) {}
  std::int64_t Read(void* Buffer, std::int64_t Count) override
  {
    // At most 700 bytes go out per call, so 2500 bytes take four reads (700, 700, 700, 400) and a
    // caller that stops after the first one loses data. At or past the end the remainder is zero
    // or negative, and the next line returns 0.
    const auto n = std::min<std::int64_t>({Count, static_cast<std::int64_t>(FData.size()) - FPos, 700});
    if (n <= 0) return 0;
    std::memcpy(Buffer, FData.data() + FPos, static_cast<std::size_t>(n));
    FPos += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override
  {
    FPos = Offset + (Origin == soCurrent ? FPos : Origin == soEnd ? static_cast<std::int64_t>(FData.size()) : 0);
    return FPos;
  }
  void SetSize(std::int64_t) override {}

private:
  std::string FData;
  std::int64_t FPos = 0;
};

class VtClipbrdTest : public testing::Test {
protected:
  void SetUp() override { Clip().clear(); }
  void TearDown() override { Clip().clear(); }
};

TEST_F(VtClipbrdTest, BytesGoOnInBothFormsAtOnce)
{
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool AsHex;
    QString Text;
  };
  for (const TCase& c : {
           // The explicit length 3 keeps the leading zero byte, where a plain C string would end.
           // In the text case the literal is split before "e", since \x9Fe would be read as one
           // hex escape.
           TCase{"hex", std::string("\x00\xAB\x10", 3), true, "00 AB 10"},
           TCase{"one byte", "\xFF", true, "FF"},
           TCase{"as text", "Gr\xC3\xBC\xC3\x9F" "e", false, QString::fromUtf8("Grüße")},
       }) {
    SCOPED_TRACE(c.Name);
    // Old text goes in first, so a call that does nothing or sets just one of the forms shows up
    // as a mismatch.
    PutClip("old");
    const TVtBytes bytes(c.Bytes.begin(), c.Bytes.end());
    VtSetClipboardHex(bytes, c.AsHex);
    TClipState state = ClipState();
    EXPECT_EQ(state.Text, c.Text);
    EXPECT_TRUE(state.HasBytes);
    EXPECT_EQ(state.Bytes.toStdString(), c.Bytes);

    // The same from a memory stream (whatever its position) and from any other stream.
    PutClip("old");
    TMemoryStream memory;
    memory.WriteBuffer(c.Bytes.data(), static_cast<std::int64_t>(c.Bytes.size()));
    // Writing left the position at the end, so a read that starts from there would find nothing.
    VtSetClipboardHexStream(memory, c.AsHex);
    EXPECT_EQ(ClipState().Text, c.Text);
    EXPECT_EQ(ClipState().Bytes.toStdString(), c.Bytes);
    PutClip("old");
    auto other = std::make_unique<TPieceStream>(c.Bytes);
    other->Seek(0, soEnd);
    VtSetClipboardHexStream(std::move(other), c.AsHex);
    EXPECT_EQ(ClipState().Text, c.Text);
    EXPECT_EQ(ClipState().Bytes.toStdString(), c.Bytes);
  }
}

TEST_F(VtClipbrdTest, LongStreamsAreReadWhole)
{
  std::string bytes(2500, '\0');
  // The values wrap at 256 (i = 37 gives 259, stored as 3), so the 700-byte pieces differ and a
  // lost or repeated one is noticed.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  TPieceStream stream(bytes);
  VtSetClipboardHexStream(stream, true);
  const TClipState state = ClipState();
  EXPECT_EQ(state.Bytes.toStdString(), bytes);
  // Two digits a byte and a space between bytes, none at the end: 5000 + 2499 = 7499.
  ASSERT_EQ(state.Text.size(), 3 * 2500 - 1);
  EXPECT_EQ(state.Text.left(9), "00 07 0E ");
  EXPECT_EQ(state.Text.right(2), QString::asprintf("%02X", static_cast<std::uint8_t>(bytes.back())));
  // Hex text read back gives the same bytes.
  PutClip(state.Text);
  EXPECT_EQ(ArrayBytes(VtGetClipboardHex(true)), bytes);
}

TEST_F(VtClipbrdTest, EmptyStreamEmptiesTheClipboardEmptyArrayLeavesIt)
{
  PutClip("keep");
  VtSetClipboardHex({}, true);
  EXPECT_EQ(ClipState().Text, "keep");
  TMemoryStream empty;
  VtSetClipboardHexStream(empty, true);
  EXPECT_FALSE(VtClipboardIsText());
  EXPECT_FALSE(ClipState().HasBytes);
}

TEST_F(VtClipbrdTest, ReadingBytes)
{
  struct TCase {
    const char* Name;
    QString Text;
    bool AsHex;
    std::string Stream;  // "<none>" for no stream
  };
  for (const TCase& c : {
           // 0a and 1B are taken in either letter case and across the dash; zz is not hex and the
           // single 2 has no partner, so both drop out.
           TCase{"hex pairs", "0a-1B zz 2", true, "\x0A\x1B"},
           TCase{"no pair", "Hello", true, "<none>"},
           TCase{"empty", "", true, "<none>"},
           TCase{"text unchanged", QString::fromUtf8("0a Grüße"), false, "0a Gr\xC3\xBC\xC3\x9F" "e"},
           TCase{"no text", "", false, "<none>"},
       }) {
    SCOPED_TRACE(c.Name);
    PutClip(c.Text);
    const std::unique_ptr<TMemoryStream> stream = VtGetClipboardHexStream(c.AsHex);
    EXPECT_EQ(stream ? stream->Position() : 0, 0);
    EXPECT_EQ(StreamBytes(stream.get()), c.Stream);
    EXPECT_EQ(ArrayBytes(VtGetClipboardHex(c.AsHex)), c.Stream == "<none>" ? "" : c.Stream);
  }
  // Raw bytes win over the text in both modes.
  const QByteArray raw("\x01\x02\x03zz", 5);
  for (const bool asHex : {true, false}) {
    // Read as hex this text would give the two bytes "AB", read as text its five characters;
    // neither may appear while raw bytes are there.
    PutClip("41 42", &raw);
    EXPECT_EQ(StreamBytes(VtGetClipboardHexStream(asHex).get()), raw.toStdString()) << asHex;
    EXPECT_EQ(ArrayBytes(VtGetClipboardHex(asHex)), raw.toStdString()) << asHex;
  }
}

TEST_F(VtClipbrdTest, TextAndKinds)
{
  EXPECT_EQ(VtClipboardKind(clpPicture), clpNone);
  EXPECT_EQ(VtClipboardKind(clpText), clpNone);
  EXPECT_EQ(VtGetClipboardTextUStream(), nullptr);
  PutClip(QString::fromUtf8("Grüße"));
  EXPECT_TRUE(VtClipboardIsText());
  EXPECT_TRUE(VtClipboardIsHex());
  // The argument acts as a preference: with text alone on the clipboard, asking for a picture
  // gives clpHex, even though "Grüße" holds no hex pair.
  EXPECT_EQ(VtClipboardKind(clpPicture), clpHex);
  EXPECT_EQ(VtClipboardKind(clpText), clpText);
  EXPECT_EQ(VtClipboardKind(clpHex), clpHex);
  EXPECT_EQ(VtGetClipboardText(), "Gr\xC3\xBC\xC3\x9F" "e");
  const std::unique_ptr<TVtUtf8MemoryStream> text = VtGetClipboardTextUStream();
  EXPECT_EQ(StreamBytes(text.get()), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(VtGetClipboardPicture(), nullptr);
}

TEST_F(VtClipbrdTest, EngineTextReachesTheClipboard)
{
  VtClipboardInitialize();
  VtSetClipboardText("from the engine");
  EXPECT_EQ(ClipState().Text, "from the engine");
  VtSetClipboardText("");  // leaves it
  EXPECT_EQ(ClipState().Text, "from the engine");
}

// On a real X server another process reads both forms (the test's own
// ctest entry runs it under Xvfb).
TEST_F(VtClipbrdTest, AnotherProcessReadsBothForms)
{
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under Xvfb)";
  const QString xclip = QStandardPaths::findExecutable("xclip");
  if (xclip.isEmpty()) GTEST_SKIP() << "xclip is not installed: scripts/install-deps installs it";
  VtSetClipboardHex({0x00, 0xAB, 0x10}, true);
  // This process serves the selection while xclip asks for it.
  const auto read = [&](const char* Type) {
    QProcess process;
    process.start(xclip, {"-selection", "clipboard", "-o", "-t", Type});
    const QDeadlineTimer guard(60000);
    while (process.state() != QProcess::NotRunning && !guard.hasExpired()) {
      // The request for the selection reaches this process as an event, so a plain blocking wait
      // would leave xclip without its data. Turns of up to 20 ms alternate between answering and
      // waiting for the end; after 60 s the loop gives up.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      process.waitForFinished(20);
    }
    EXPECT_EQ(process.exitCode(), 0) << Type << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
  };
  EXPECT_EQ(read("text/plain"), "00 AB 10");
  EXPECT_EQ(read("application/octet-stream"), std::string("\x00\xAB\x10", 3));
}

}  // namespace
