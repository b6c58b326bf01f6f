#include "DvFileClipboard.h"

#include "VtClipbrd.h"

namespace {

TVtClipboardKind FileClipboardKindOf(TFileClipKind Kind)
{
  switch (Kind) {
  case TFileClipKind::Text: return clpText;
  case TFileClipKind::Hex: return clpHex;
  case TFileClipKind::Picture: return clpPicture;
  case TFileClipKind::None: break;
  }
  return clpNone;
}

}  // namespace

std::unique_ptr<TStream> DvReadFileClipboard(TFileClipKind Kind)
{
  switch (VtClipboardKind(FileClipboardKindOf(Kind))) {
  case clpText: return VtGetClipboardTextUStream();
  case clpPicture:
    // Never offered: pictures are not taken from the clipboard
    // (VtGetClipboardPicture), a picture request gets the bytes.
    return nullptr;
  case clpHex: {
    std::unique_ptr<TMemoryStream> bytes = VtGetClipboardHexStream(false);
    if (!bytes || !dynamic_cast<TFileUtf8MemoryStream*>(bytes.get())) return bytes;
    // The text's bytes: a byte side holds them as plain bytes.
    auto plain = std::make_unique<TMemoryStream>();
    plain->WriteBuffer(bytes->Memory(), bytes->Size());
    plain->SetPosition(0);
    return plain;
  }
  case clpNone: break;
  }
  return nullptr;
}

void DvInstallFileClipboard() { FileContentSetClipboardReader(&DvReadFileClipboard); }

void DvRemoveFileClipboard() { FileContentSetClipboardReader(nullptr); }
