// Stored designs, without Qt: reading and writing the text form of a
// component (object Name: TClass ... end) for the properties that classes
// define. Forms are built in code; what a form or module keeps as stored text
// (an action tree's nodes, a list table's columns) is read by TReader and
// written by TWriter.
//
// There is no published-property table: a class names what it streams in a
// definer registered with RegisterProperties (Left, Width, Nodes, ...). A
// property read from the text is looked up among the definers that apply to
// the instance; a dotted name ("BorderSpacing.Left") goes through the nested
// objects they define. A property no definer has goes to OnPropertyNotFound,
// which may rename it, skip its value or leave it an error.
//
// The text is checked and converted by the component-stream reader of
// VtConvertDFM (malformed text and nesting deeper than FormMaxDepth raise
// EParserError naming the line) before anything is set. A property that is
// unknown or holds a value of the wrong type raises EReadError naming the
// instance, the property and its line.
#pragma once

#include "VtComponent.h"
#include "VtConvertDFM.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TReader;
class TWriter;
class TFiler;

using TReaderProc = std::function<void(TReader& Reader)>;
using TWriterProc = std::function<void(TWriter& Writer)>;
// Defines the properties of a nested object (see TFiler::DefineObject).
using TFilerObjectProc = std::function<void(TFiler& Filer)>;

// What DefineProperties procedures talk to: a reader looks for the property
// it is reading, a writer writes every defined property that has data.
class TFiler {
public:
  virtual ~TFiler() = default;
  // A property read by ReadData and written by WriteData; written only when
  // HasData holds and WriteData is set (a property read and dropped gives no
  // writer and false).
  virtual void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                              bool HasData) = 0;
  // A nested object whose properties are reached as "Name.Property";
  // DefineNested defines them on the filer it is given.
  virtual void DefineObject(std::string_view Name, const TFilerObjectProc& DefineNested) = 0;
  // The inherited design the writer compares against (nullptr: none).
  TPersistent* Ancestor = nullptr;
  // The top component being read or written.
  TComponent* Root = nullptr;
};

// The properties of a class: Define checks the instance's class itself
// (dynamic_cast) and defines nothing for other classes. Every registered
// definer runs for every instance, in registration order (register a base
// class's before its subclasses'); the first definition of a name counts.
using TDefinePropertiesProc = std::function<void(TPersistent& Instance, TFiler& Filer)>;
void RegisterProperties(TDefinePropertiesProc Define);
// RegisterProperties for the instances of T.
template <class T>
void RegisterPropertiesOf(void (*Define)(T& Instance, TFiler& Filer))
{
  RegisterProperties([Define](TPersistent& Instance, TFiler& Filer) {
    if (auto* object = dynamic_cast<T*>(&Instance)) Define(*object, Filer);
  });
}
// Runs the registered definers for Instance on Filer.
void DefineProperties(TPersistent& Instance, TFiler& Filer);

// The class registry: a name (ASCII case ignored) and how to make a
// component of that class, owned by AOwner and placed in AParent (the object
// the text nests it in; a factory that has no use for it ignores it).
using TComponentFactory = std::function<TComponent*(TComponent* AOwner, TComponent* AParent)>;
// Registering a name again replaces its factory.
void RegisterClass(const std::string& ClassName, TComponentFactory Factory);
// The factory of a class name; nullptr when none is registered.
const TComponentFactory* FindClass(std::string_view ClassName);
// Every registered class name, sorted.
std::vector<std::string> RegisteredClassNames();

// Reads one text form. Construct it on the text (EParserError when malformed),
// then ReadRootComponent; ReadValue reads a text that is a single value.
class TReader final : public TFiler {
public:
  // The handler for a property no definer has, with the platform's
  // parameters: Instance is the object the name was looked up on (for a path
  // part, the top instance), IsPath tells that more parts follow. Set Handled
  // after changing PropName to look the new name up; set Skip to read and
  // drop the value. Neither: the read fails.
  using TPropertyNotFoundEvent = std::function<void(TReader& Reader, TPersistent* Instance, std::string& PropName,
                                                    bool IsPath, bool& Handled, bool& Skip)>;

  explicit TReader(std::string Text);
  ~TReader() override;

  TPropertyNotFoundEvent OnPropertyNotFound;

  // Reads the top object's properties into ARoot, then its nested objects:
  // each is the component ARoot owns under that name, or, when there is
  // none, one made by its registered class (EReadError for a class that is
  // not registered). Every component read that is not loading already gets
  // BeginLoading before and Loaded after all of them are read (one that is
  // loading, e.g. during its design step, gets Loaded from that step).
  // The texts of ARoot and of those components are translated before Loaded
  // (TranslateDesign).
  void ReadRootComponent(TComponent& ARoot);
  // Reads Text, a single value (e.g. "('A' ('B'))"), through ReadData
  // (EReadError when ReadData leaves part of it).
  static void ReadValue(std::string Text, const TReaderProc& ReadData);

  // For ReadData procedures: the type of the next value, and the values.
  // A value of another type raises EReadError ("Invalid property value").
  TValueType NextValue() const;
  void ReadListBegin();
  bool EndOfList() const;
  void ReadListEnd();
  std::string ReadString();        // any string value, as UTF-8
  std::int64_t ReadInteger();      // any integer value
  bool ReadBoolean();
  std::string ReadIdent();         // an identifier (also False, True, nil)
  long double ReadFloat();         // a float or an integer value
  std::vector<std::string> ReadSet();
  std::string ReadBinary();
  void SkipValue();                // one value of any type

  // The property being read ("Margins.Left" as written) and its line; empty
  // and 0 outside a property.
  const std::string& PropertyName() const { return FPropPath; }
  std::int32_t PropertyLine() const { return FPropLine; }

  void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineObject(std::string_view Name, const TFilerObjectProc& DefineNested) override;

private:
  struct TLookup;
  std::uint8_t ReadByte();
  std::uint64_t ReadLE(int Bytes);
  std::string_view ReadBytes(std::uint64_t Count);
  std::string ReadShortStr();
  [[noreturn]] void Fail(const std::string& Message) const;
  void ReadObject(TComponent* Instance, TComponent* Parent, std::vector<TComponent*>& Loaded);
  void ReadProperty(TPersistent& Instance, const std::string& InstanceName);
  bool Lookup(const TFilerObjectProc& Define, std::string_view Name, bool Last, TFilerObjectProc& Nested);

  std::string FBin;
  std::vector<TFormPropertyLine> FLines;
  std::size_t FPos = 0;
  std::string FPropPath;
  std::string FInstanceName;
  std::int32_t FPropLine = 0;
  TLookup* FLookup = nullptr;
};

// Writes one text form: the defined properties that have data, two blanks of
// indentation per level, lines ended by LF; strings are quoted UTF-8.
class TWriter final : public TFiler {
public:
  // "object Name: ClassName", ARoot's defined properties, "end".
  void WriteRootComponent(TComponent& ARoot, std::string_view ClassName);
  // The text of a single value written by WriteData (see TReader::ReadValue).
  static std::string WriteValue(const TWriterProc& WriteData);
  const std::string& Text() const { return FText; }

  // For WriteData procedures.
  void WriteListBegin();
  void WriteListEnd();
  void WriteString(std::string_view Value);
  void WriteInteger(std::int64_t Value);
  void WriteBoolean(bool Value);
  void WriteIdent(std::string_view Value);

  void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineObject(std::string_view Name, const TFilerObjectProc& DefineNested) override;

private:
  void BeginValue();
  std::string FText;
  std::string FPrefix;       // "BorderSpacing." while a nested object writes
  int FIndent = 0;
  int FListDepth = 0;
};

// ---------------------------------------------------------------------------
// Translated designs. Forms are built in code and parts of them read from
// text; both the design step and ReadRootComponent end in TranslateDesign,
// which hands each string property the components define (and each
// string-list property, as its lines joined by line feeds; a translation may
// end in one more) to the installed translator under its translation path.

// The program's form translator.
class TAbstractTranslator {
public:
  virtual ~TAbstractTranslator() = default;
  // Content is the text of the string property at Path (GetTranslationPath)
  // of Instance; the translator replaces it or leaves it.
  virtual void TranslateStringProperty(TPersistent& Instance, const std::string& Path, std::string& Content) = 0;
};
// The installed translator (nullptr: none, designs stay as built); it
// belongs to whoever installs it. Main thread.
TAbstractTranslator* LRSTranslator();
void SetLRSTranslator(TAbstractTranslator* Value);

// The translation path of a property from the root's class and the dotted
// path of component names and property starting with the root's name
// ("DemoDialog.OkBtn.Caption" in a TDemoDialog gives "TDemoDialog.OkBtn.Caption").
// A path without "." gives the class; a property of the root itself (the only
// "." is the first) gives the class, ".", the class without its first letter
// and the rest ("TDemoDialog.DemoDialog.Caption").
std::string GetTranslationPath(std::string_view RootClass, std::string_view StackPath);

// Translates the defined string properties of ARoot and of each named
// component of AComponents (the root may be among them; unnamed ones have no
// path and are left alone). Nothing without a translator. Main thread.
void TranslateDesign(TComponent& ARoot, const std::vector<TComponent*>& AComponents);
