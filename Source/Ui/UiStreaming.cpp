/*
 * Reads components from design text and defines which properties of components, controls and image
 * lists are streamed. UiStreamingInitialize registers the Define functions per class; each pairs a
 * reader with a writer and a condition for writing. UiReadDesign runs a reader over the text with
 * a redirector installed, which renames an unknown Margins property of a control to BorderSpacing,
 * the nested object that DefineControl defines.
 */
#include "UiStreaming.h"

#include "LclControls.h"
#include "UiImgList.h"
#include "VtComponent.h"
#include "VtUtf8.h"

#include <cstdint>
#include <utility>

void TUiLCLReaderPropertyRedirector::BeginRead(TReader& AReader)
{
  // Gives an earlier reader its own handler back before FSaved is overwritten.
  EndRead();
  FReader = &AReader;
  FSaved = AReader.OnPropertyNotFound;
  // The handler captures this redirector, so it must not be called after the redirector is gone;
  // EndRead takes it out again.
  AReader.OnPropertyNotFound = [this](TReader& Reader, TPersistent* Instance, std::string& PropName, bool IsPath,
                                      bool& Handled, bool& Skip) {
    PropertyNotFound(Reader, Instance, PropName, IsPath, Handled, Skip);
  };
}

void TUiLCLReaderPropertyRedirector::EndRead()
{
  if (!FReader) return;
  FReader->OnPropertyNotFound = std::move(FSaved);
  // A moved-from handler may still hold a target, so it is cleared explicitly.
  FSaved = nullptr;
  FReader = nullptr;
}

// The new name goes back to the reader through the reference, and AHandled marks it as resolved.
// Everything else, Margins on an instance that is no TControl included, goes to the handler that
// was installed before, if there was one.
void TUiLCLReaderPropertyRedirector::PropertyNotFound(TReader& AReader, TPersistent* AInstance, std::string& APropName,
                                                      bool AIsPath, bool& AHandled, bool& ASkip)
{
  if (VtAsciiSameText(APropName, "Margins") && dynamic_cast<TControl*>(AInstance)) {
    APropName = "BorderSpacing";
    AHandled = true;
  } else if (FSaved) {
    FSaved(AReader, AInstance, APropName, AIsPath, AHandled, ASkip);
  }
}

// Like the other Dummy readers, consumes one stored value of its type and drops it, so that the
// reader stands at the next item.
void DummyReadBoolProc(TReader& Reader)
{
  Reader.ReadBoolean();
}

void DummyReadIdentProc(TReader& Reader)
{
  Reader.ReadIdent();
}

void DummyReadIntegerProc(TReader& Reader)
{
  Reader.ReadInteger();
}

// A point is stored as a list of two integers; all four reads are needed to get past it.
void DummyReadPointProc(TReader& Reader)
{
  Reader.ReadListBegin();
  Reader.ReadInteger();
  Reader.ReadInteger();
  Reader.ReadListEnd();
}

void UiReadDesign(TComponent& ARoot, std::string Text)
{
  TReader reader(std::move(Text));
  // Declared after the reader, so it is destroyed first and never outlives the reader it points
  // to.
  TUiLCLReaderPropertyRedirector redirector;
  redirector.BeginRead(reader);
  reader.ReadRootComponent(ARoot);
  redirector.EndRead();
}

namespace {

// An integer property read through Get and Set, written when it is not Default.
template <class T>
void DefineInt(TFiler& Filer, std::string_view Name, T& Object, int (T::*Get)() const, void (T::*Set)(int),
               int Default = 0)
{
  // The last argument decides about writing only; reading accepts the default value too. The
  // lambdas hold a reference to Object, which must live as long as they can be called.
  Filer.DefineProperty(
      Name, [&Object, Set](TReader& R) { (Object.*Set)(static_cast<int>(R.ReadInteger())); },
      [&Object, Get](TWriter& W) { W.WriteInteger((Object.*Get)()); }, (Object.*Get)() != Default);
}

void DefineComponent(TComponent& Component, TFiler& Filer)
{
  Filer.DefineProperty(
      "Tag", [&Component](TReader& R) { Component.SetTag(static_cast<std::intptr_t>(R.ReadInteger())); },
      [&Component](TWriter& W) { W.WriteInteger(Component.Tag()); }, Component.Tag() != 0);
}

void DefineControl(TControl& Control, TFiler& Filer)
{
  // INT32_MIN serves as a default that ordinary bounds never equal, so a Left of 0 is still
  // written. The spacing values below use default 0 and are left out when 0.
  DefineInt(Filer, "Left", Control, &TControl::Left, &TControl::SetLeft, INT32_MIN);
  DefineInt(Filer, "Top", Control, &TControl::Top, &TControl::SetTop, INT32_MIN);
  DefineInt(Filer, "Width", Control, &TControl::Width, &TControl::SetWidth, INT32_MIN);
  DefineInt(Filer, "Height", Control, &TControl::Height, &TControl::SetHeight, INT32_MIN);
  // Visible and Enabled are written only when false, Caption and Hint only when not empty.
  Filer.DefineProperty(
      "Visible", [&Control](TReader& R) { Control.SetVisible(R.ReadBoolean()); },
      [&Control](TWriter& W) { W.WriteBoolean(Control.Visible()); }, !Control.Visible());
  Filer.DefineProperty(
      "Enabled", [&Control](TReader& R) { Control.SetEnabled(R.ReadBoolean()); },
      [&Control](TWriter& W) { W.WriteBoolean(Control.Enabled()); }, !Control.Enabled());
  Filer.DefineProperty(
      "Caption", [&Control](TReader& R) { Control.SetCaption(R.ReadString()); },
      [&Control](TWriter& W) { W.WriteString(Control.Caption()); }, !Control.Caption().empty());
  Filer.DefineProperty(
      "Hint", [&Control](TReader& R) { Control.SetHint(R.ReadString()); },
      [&Control](TWriter& W) { W.WriteString(Control.Hint()); }, !Control.Hint().empty());
  // The nested filer keeps these Left and Top apart from the control's own properties of the same
  // names.
  Filer.DefineObject("BorderSpacing", [&Control](TFiler& Nested) {
    TControlBorderSpacing& spacing = Control.BorderSpacing();
    DefineInt(Nested, "Left", spacing, &TControlBorderSpacing::Left, &TControlBorderSpacing::SetLeft);
    DefineInt(Nested, "Top", spacing, &TControlBorderSpacing::Top, &TControlBorderSpacing::SetTop);
    DefineInt(Nested, "Right", spacing, &TControlBorderSpacing::Right, &TControlBorderSpacing::SetRight);
    DefineInt(Nested, "Bottom", spacing, &TControlBorderSpacing::Bottom, &TControlBorderSpacing::SetBottom);
    DefineInt(Nested, "Around", spacing, &TControlBorderSpacing::Around, &TControlBorderSpacing::SetAround);
  });
}

void DefineImageList(TUiImageList&, TFiler& Filer)
{
  // Stored image lists still carry "ColorDepth = cd32Bit".
  UiDefineSkippedProperty(Filer, "ColorDepth", DummyReadIdent);
}

}  // namespace

// Later calls return at once, so each definer is registered a single time.
void UiStreamingInitialize()
{
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPropertiesOf<TComponent>(DefineComponent);
  RegisterPropertiesOf<TControl>(DefineControl);
  RegisterPropertiesOf<TUiImageList>(DefineImageList);
}
