/*
 * Moves text and bytes between the program and Qt's clipboard. Writers gather their input into one
 * QByteArray and publish it as text and raw bytes in a single step, so both forms replace the old
 * content together. The byte readers pass an append callback to one shared routine, which chooses
 * between raw bytes, hex text and plain text, so the stream and array results follow the same
 * choice. A QGuiApplication must exist before the clipboard is used.
 */
#include "VtClipbrd.h"

#include "LclBitmaps.h"
#include "VtCodePage.h"
#include "VtStreams.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdint>
#include <memory>
#include <utility>

namespace {

QClipboard& Clipboard()
{
  return *QGuiApplication::clipboard();
}

int HexValue(char16_t C)
{
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  return -1;
}

// Appends the bytes of the hexadecimal digit pairs of Text to Out in one
// pass, through a small buffer; answers whether there was a pair.
template <class TAppend>
bool ParseHexText(const QString& Text, TAppend&& Out)
{
  std::uint8_t buffer[1024];
  std::size_t used = 0;
  bool any = false;
  // -1 means that no first digit is waiting; 0 would not do, as it is a digit value itself.
  int high = -1;
  for (const QChar c : Text) {
    const int value = HexValue(c.unicode());
    // Skipping keeps a waiting first digit, so a pair may be split by other characters: "A B"
    // gives the one byte AB.
    if (value < 0) continue;
    if (high < 0) {
      high = value;
      continue;
    }
    // For "4F" this is 4 << 4 | 15, which is 79.
    buffer[used++] = static_cast<std::uint8_t>(high << 4 | value);
    high = -1;
    any = true;
    if (used == sizeof buffer) {
      Out(buffer, used);
      used = 0;
    }
  }
  // Delivers what is left after the last full block: 1030 bytes arrive as 1024 and then 6.
  if (used) Out(buffer, used);
  // The buffer count cannot answer this, because it is back at 0 after exactly 1024 bytes.
  return any;
}

// The clipboard's bytes for VtGetClipboardHex and VtGetClipboardHexStream:
// Out gets them in pieces; false when there are none.
template <class TAppend>
bool ReadClipboardBytes(bool AsHex, TAppend&& Out)
{
  // The clipboard keeps ownership of this object, so it is neither deleted nor stored here.
  const QMimeData* data = Clipboard().mimeData();
  if (!data) return false;
  // The presence of the format decides, not its length: raw data of zero bytes still answers true
  // and the text is not looked at.
  if (data->hasFormat(CF_OctetStream())) {
    const QByteArray bytes = data->data(CF_OctetStream());
    Out(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
  }
  if (AsHex) return ParseHexText(data->text(), Out);
  const QByteArray text = data->text().toUtf8();
  if (text.isEmpty()) return false;
  Out(text.constData(), static_cast<std::size_t>(text.size()));
  return true;
}

// Both forms in one set; nothing for no bytes. The text shares nothing with
// the bytes, which the set holds without a further copy.
void SetClipboardBytes(const QByteArray& Bytes, bool AsHex)
{
  if (Bytes.isEmpty()) return;
  auto data = std::make_unique<QMimeData>();
  data->setText(AsHex ? VtBytesToHexText(Bytes.constData(), Bytes.size()) : QString::fromUtf8(Bytes));
  data->setData(CF_OctetStream(), Bytes);
  Clipboard().setMimeData(data.release());  // the clipboard takes it
}

}  // namespace

QString CF_OctetStream()
{
  return QStringLiteral("application/octet-stream");
}

void VtClipboardInitialize()
{
  static bool done = false;
  if (done) return;
  done = true;
  VtSetClipboardHandler([](const std::string& Text) {
    if (!Text.empty()) Clipboard().setText(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())));
  });
}

bool VtClipboardIsText()
{
  const QMimeData* data = Clipboard().mimeData();
  return data && data->hasText();
}

bool VtClipboardIsHex()
{
  return VtClipboardIsText();
}

TVtClipboardKind VtClipboardKind(TVtClipboardKind Preferred)
{
  // hasText only says that a text form is offered, so a result of clpHex does not promise that the
  // text contains hexadecimal digits.
  if (!VtClipboardIsText()) return clpNone;
  return Preferred == clpPicture ? clpHex : Preferred;
}

std::string VtGetClipboardText()
{
  return Clipboard().text().toStdString();
}

std::unique_ptr<TVtUtf8MemoryStream> VtGetClipboardTextUStream()
{
  const QByteArray text = Clipboard().text().toUtf8();
  if (text.isEmpty()) return nullptr;
  auto stream = std::make_unique<TVtUtf8MemoryStream>();
  stream->WriteBuffer(text.constData(), text.size());
  // Writing leaves the position at the end; the caller expects to read from the start.
  stream->SetPosition(0);
  return stream;
}

std::unique_ptr<TPicture> VtGetClipboardPicture()
{
  return nullptr;
}

std::unique_ptr<TMemoryStream> VtGetClipboardHexStream(bool AsHex)
{
  const QMimeData* data = Clipboard().mimeData();
  // Plain text is handed over as a TVtUtf8MemoryStream. Past this line there are either raw bytes
  // or a request to parse hex text.
  if (!AsHex && !(data && data->hasFormat(CF_OctetStream()))) return VtGetClipboardTextUStream();
  auto stream = std::make_unique<TMemoryStream>();
  if (!ReadClipboardBytes(AsHex, [&](const void* Bytes, std::size_t Count) {
        stream->WriteBuffer(Bytes, static_cast<std::int64_t>(Count));
      }))
    return nullptr;
  stream->SetPosition(0);
  return stream;
}

TVtBytes VtGetClipboardHex(bool AsHex)
{
  TVtBytes result;
  // The answer can be ignored: when there are no bytes the callback is not called and the array
  // stays empty.
  ReadClipboardBytes(AsHex, [&](const void* Bytes, std::size_t Count) {
    const auto* p = static_cast<const std::uint8_t*>(Bytes);
    result.insert(result.end(), p, p + Count);
  });
  return result;
}

QString VtBytesToHexText(const char* Bytes, qsizetype Count)
{
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  if (Count <= 0) return {};
  // Each byte takes two digits and a space, except that the last has no space: 3 bytes need 8
  // characters. The fill supplies the spaces, so the loop writes digits only.
  QString text(3 * Count - 1, u' ');
  QChar* out = text.data();
  for (qsizetype i = 0; i < Count; ++i) {
    // Plain char may be signed; without the cast a byte such as AB could give a negative index
    // into Digits.
    const auto b = static_cast<std::uint8_t>(Bytes[i]);
    out[3 * i] = Digits[b >> 4];
    out[3 * i + 1] = Digits[b & 15];
  }
  return text;
}

void VtSetClipboardHexStream(TStream& Stream, bool AsHex)
{
  // Clearing comes first because SetClipboardBytes returns early for no bytes, and an empty stream
  // must still leave the clipboard empty.
  Clipboard().clear();
  QByteArray bytes;
  // The whole memory block is copied, whatever the stream's current position.
  if (auto* memory = dynamic_cast<TCustomMemoryStream*>(&Stream)) {
    bytes = QByteArray(static_cast<const char*>(memory->Memory()), static_cast<qsizetype>(memory->Size()));
  } else {
    Stream.SetPosition(0);
    char block[1024];
    for (std::int64_t n; (n = Stream.Read(block, sizeof block)) > 0;) bytes.append(block, static_cast<qsizetype>(n));
  }
  SetClipboardBytes(bytes, AsHex);
}

void VtSetClipboardHexStream(std::unique_ptr<TStream> Stream, bool AsHex)
{
  if (Stream) VtSetClipboardHexStream(*Stream, AsHex);
}

void VtSetClipboardHex(const TVtBytes& Bytes, bool AsHex)
{
  // Tested before the clear, so that an empty array, unlike an empty stream, keeps the present
  // content.
  if (Bytes.empty()) return;
  Clipboard().clear();
  SetClipboardBytes(QByteArray(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size())),
                    AsHex);
}
