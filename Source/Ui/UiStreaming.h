// Stored designs of the program's controls: the reading rules on top of
// TReader (LclFiler.h), the controls' stored properties, and the control
// classes' registrations.
//
// While a form or frame reads a design, a property redirector is installed as
// the reader's property-not-found handler: "Margins" on a control reads as
// its BorderSpacing; every other unknown name goes to the handler that was
// there before (none: the read fails naming it). Obsolete properties are
// defined with a skip reader of their value type and no writer, so their
// value is read, dropped and never written back.
#pragma once

#include "LclFiler.h"

#include "LclControls.h"

#include <string>

// Installed for one read: BeginRead saves the reader's handler and installs
// PropertyNotFound; EndRead (also run by the destructor, so a failed read
// restores it too) puts the saved handler back.
class TUiLCLReaderPropertyRedirector {
public:
  TUiLCLReaderPropertyRedirector() = default;
  ~TUiLCLReaderPropertyRedirector() { EndRead(); }
  TUiLCLReaderPropertyRedirector(const TUiLCLReaderPropertyRedirector&) = delete;
  TUiLCLReaderPropertyRedirector& operator=(const TUiLCLReaderPropertyRedirector&) = delete;

  void BeginRead(TReader& AReader);
  void EndRead();
  // "Margins" on a control becomes "BorderSpacing" (Handled); anything else
  // goes to the saved handler.
  void PropertyNotFound(TReader& AReader, TPersistent* AInstance, std::string& APropName, bool AIsPath,
                        bool& AHandled, bool& ASkip);

private:
  TReader* FReader = nullptr;
  TReader::TPropertyNotFoundEvent FSaved;
};

// Skip readers: each reads one value of its type and drops it.
void DummyReadBoolProc(TReader& Reader);
void DummyReadIdentProc(TReader& Reader);
void DummyReadIntegerProc(TReader& Reader);
// A list of two integers.
void DummyReadPointProc(TReader& Reader);
inline const TReaderProc DummyReadBool = DummyReadBoolProc;
inline const TReaderProc DummyReadIdent = DummyReadIdentProc;
inline const TReaderProc DummyReadInteger = DummyReadIntegerProc;
inline const TReaderProc DummyReadPoint = DummyReadPointProc;

// Defines Name as read by Skip and never written.
inline void UiDefineSkippedProperty(TFiler& Filer, std::string_view Name, const TReaderProc& Skip)
{
  Filer.DefineProperty(Name, Skip, nullptr, false);
}

// Registers class T under Name: a component made by the reader is owned by
// the design's root and, when the text nests it in a windowed control,
// placed in that control.
template <class T>
void UiRegisterControlClass(const std::string& Name)
{
  RegisterClass(Name, [](TComponent* AOwner, TComponent* AParent) -> TComponent* {
    auto* control = new T(AOwner);
    if (auto* parent = dynamic_cast<TWinControl*>(AParent)) control->SetParent(parent);
    return control;
  });
}

// Reads Text into ARoot (a form, frame or module) with the redirector
// installed for the read.
void UiReadDesign(TComponent& ARoot, std::string Text);

// Once per process, before any design is read (the program's start-up, the
// tests' main): the stored properties of every component (Tag) and control
// (Left, Top, Width, Height, Visible, Enabled, Hint, Caption, and
// BorderSpacing with Left, Top, Right, Bottom, Around), the image lists'
// obsolete ColorDepth, and the classes of this library that designs name.
// Calling it again does nothing.
void UiStreamingInitialize();
