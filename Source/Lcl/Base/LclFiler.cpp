/*
 * Reads and writes form designs through definers, registered procedures that name each property
 * together with a way to read it and a way to write it. TReader turns the design text into binary
 * form, walks it with one position, and runs the definers for each property name to find the one
 * that reads the value. TWriter runs the same definers to produce text. A translation pass
 * combines both: it writes each string property as text, offers it to the translator and reads a
 * changed value back. The pass runs after all objects are read and before their Loaded calls.
 * Definers and classes must be registered before a design that needs them is read.
 */
#include "LclFiler.h"

#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <typeinfo>
#include <utility>

namespace {

std::vector<TDefinePropertiesProc>& Definers()
{
  // Created on first use, so registrations made while other files' static objects are initialized
  // find it ready, whatever their order.
  static std::vector<TDefinePropertiesProc> definers;
  return definers;
}

std::string LowerName(std::string_view S)
{
  std::string result(S);
  // Folds ASCII letters only; other bytes must match exactly.
  for (char& c : result) c = VtAsciiLower(c);
  return result;
}

struct TRegisteredClass {
  // The spelling used at registration; the map's key is the lower-case form.
  std::string Name;
  TComponentFactory Factory;
};

std::map<std::string, TRegisteredClass>& Classes()
{
  static std::map<std::string, TRegisteredClass> classes;
  return classes;
}

}  // namespace

void RegisterProperties(TDefinePropertiesProc Define)
{
  Definers().push_back(std::move(Define));
}

void DefineProperties(TPersistent& Instance, TFiler& Filer)
{
  // Every definer is called for every instance, in order of registration. A definer must not
  // register another one, because growing the vector would invalidate this loop.
  for (const TDefinePropertiesProc& define : Definers()) define(Instance, Filer);
}

void RegisterClass(const std::string& ClassName, TComponentFactory Factory)
{
  // Registering a name again, in whatever case, replaces the earlier factory.
  Classes()[LowerName(ClassName)] = {ClassName, std::move(Factory)};
}

const TComponentFactory* FindClass(std::string_view ClassName)
{
  const auto it = Classes().find(LowerName(ClassName));
  // The pointer stays valid while further classes are registered, since map entries do not move;
  // registering the same name again changes the factory behind it.
  return it == Classes().end() ? nullptr : &it->second.Factory;
}

std::vector<std::string> RegisteredClassNames()
{
  std::vector<std::string> result;
  for (const auto& [key, entry] : Classes()) result.push_back(entry.Name);
  // The map is ordered by lower-case key, so the original spellings are sorted anew, in byte
  // order.
  std::sort(result.begin(), result.end());
  return result;
}

// ---------------------------------------------------------------------------
// TReader

// The name being looked up while the definers run.
struct TReader::TLookup {
  // A view only: the name must outlive the lookup.
  std::string_view Name;
  // Whether this is the last part of a dotted name. For Font.Name, Font is looked up among the
  // objects and Name, the last part, among the properties.
  bool Last;
  bool Found = false;
  // Filled by DefineObject; it defines the properties inside the object found and serves the next
  // part of the name.
  TFilerObjectProc Nested;
};

TReader::TReader(std::string Text)
{
  // FLines receives the places of the properties in the binary form with their lines in the text,
  // which ReadProperty uses for error messages.
  FBin = ObjectTextToBinary(std::move(Text), true, FLines);
}

TReader::~TReader() = default;

void TReader::Fail(const std::string& Message) const
{
  if (FPropPath.empty()) throw EReadError(Message);
  throw EReadError(Format("Error reading %s%s%s on line %d: %s",
                          {FInstanceName, FInstanceName.empty() ? "" : ".", FPropPath, FPropLine, Message}));
}

std::uint8_t TReader::ReadByte()
{
  if (FPos >= FBin.size()) Fail("Unexpected end of the design");
  return static_cast<std::uint8_t>(FBin[FPos++]);
}

std::uint64_t TReader::ReadLE(int Bytes)
{
  const std::string_view bytes = ReadBytes(static_cast<std::uint64_t>(Bytes));
  std::uint64_t result = 0;
  // The lowest byte comes first, so the loop starts at the last one: 34 12 gives 0x12, then
  // 0x1234. The result does not depend on the machine's byte order.
  for (int i = Bytes - 1; i >= 0; --i) result = result << 8 | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
  return result;
}

std::string_view TReader::ReadBytes(std::uint64_t Count)
{
  // Checked before the position moves, so a length beyond the data fails here. The view returned
  // points into FBin, and callers that keep the bytes copy them.
  if (Count > FBin.size() - FPos) Fail("Unexpected end of the design");
  const std::string_view result = std::string_view(FBin).substr(FPos, static_cast<std::size_t>(Count));
  FPos += static_cast<std::size_t>(Count);
  return result;
}

std::string TReader::ReadShortStr()
{
  const std::uint8_t length = ReadByte();
  return std::string(ReadBytes(length));
}

TValueType TReader::NextValue() const
{
  // The end of the data answers vaNull like the end of a list, so loops that wait for EndOfList
  // stop there too.
  return FPos < FBin.size() ? static_cast<TValueType>(FBin[FPos]) : vaNull;
}

void TReader::ReadListBegin()
{
  // The type is looked at before it is consumed, so a failure leaves the position on the offending
  // value.
  if (NextValue() != vaList) Fail("Invalid property value");
  ++FPos;
}

bool TReader::EndOfList() const
{
  return NextValue() == vaNull;
}

void TReader::ReadListEnd()
{
  if (NextValue() != vaNull) Fail("Invalid property value");
  ++FPos;
}

std::string TReader::ReadString()
{
  switch (NextValue()) {
    case vaString:
      ++FPos;
      return ReadShortStr();
    case vaLString:
    case vaUTF8String:
      ++FPos;
      // The length is four bytes wide and counts bytes, whereas vaString has a single length byte
      // and holds at most 255.
      return std::string(ReadBytes(ReadLE(4)));
    case vaWString: {
      ++FPos;
      const std::uint64_t units = ReadLE(4);
      // Here the length counts UTF-16 units of two bytes, so 3 units take 6 bytes.
      const std::string_view bytes = ReadBytes(units * 2);
      std::u16string wide(static_cast<std::size_t>(units), u'\0');
      for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                        static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
      return VtUtf16ToUtf8(wide);
    }
    default:
      Fail("Invalid property value");
  }
}

std::int64_t TReader::ReadInteger()
{
  switch (NextValue()) {
    case vaInt8:
      ++FPos;
      // The cast to the stored width restores the sign: the byte FF is -1, not 255. The wider
      // cases do the same.
      return static_cast<std::int8_t>(ReadLE(1));
    case vaInt16:
      ++FPos;
      return static_cast<std::int16_t>(ReadLE(2));
    case vaInt32:
      ++FPos;
      return static_cast<std::int32_t>(ReadLE(4));
    case vaInt64:
      ++FPos;
      return static_cast<std::int64_t>(ReadLE(8));
    default:
      Fail("Invalid property value");
  }
}

bool TReader::ReadBoolean()
{
  const TValueType type = NextValue();
  if (type != vaFalse && type != vaTrue) Fail("Invalid property value");
  ++FPos;
  return type == vaTrue;
}

std::string TReader::ReadIdent()
{
  switch (NextValue()) {
    case vaIdent:
      ++FPos;
      return ReadShortStr();
    // False, True and nil have type codes of their own with no text after them, so their names are
    // supplied here and a caller can treat them as identifiers.
    case vaFalse:
      ++FPos;
      return "False";
    case vaTrue:
      ++FPos;
      return "True";
    case vaNil:
      ++FPos;
      return "nil";
    default:
      Fail("Invalid property value");
  }
}

long double TReader::ReadFloat()
{
  switch (NextValue()) {
    case vaExtended: {
      ++FPos;
      const std::uint64_t mantissa = ReadLE(8);
      const auto signExponent = static_cast<std::uint16_t>(ReadLE(2));
      const int exponent = signExponent & 0x7FFF;
      // The largest exponent marks infinity or NaN; the shift drops the mantissa's explicit
      // integer bit, and anything left means NaN. Otherwise the mantissa is an integer scaled by
      // 2^-63: 1.0 is stored as 2^63 with exponent 16383, and ldexp(2^63, 0 - 63) gives 1.
      long double value = exponent == 0x7FFF ? (mantissa << 1 ? NAN : INFINITY)
                                              : std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
      return signExponent & 0x8000 ? -value : value;
    }
    case vaSingle: {
      ++FPos;
      const auto bits = static_cast<std::uint32_t>(ReadLE(4));
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case vaDate: {
      ++FPos;
      const std::uint64_t bits = ReadLE(8);
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case vaCurrency:
      ++FPos;
      // Currency is stored in ten-thousandths: 12345 is 1.2345.
      return static_cast<long double>(static_cast<std::int64_t>(ReadLE(8))) / 10000;
    default:
      // A whole number may be stored as an integer, so a float property accepts one; other types
      // fail in ReadInteger.
      return static_cast<long double>(ReadInteger());
  }
}

std::vector<std::string> TReader::ReadSet()
{
  if (NextValue() != vaSet) Fail("Invalid property value");
  ++FPos;
  std::vector<std::string> result;
  // The elements are short strings, and an empty one ends the set.
  for (std::string item = ReadShortStr(); !item.empty(); item = ReadShortStr()) result.push_back(std::move(item));
  return result;
}

std::string TReader::ReadBinary()
{
  if (NextValue() != vaBinary) Fail("Invalid property value");
  ++FPos;
  return std::string(ReadBytes(ReadLE(4)));
}

// Consumes exactly one value with all it contains. Stopping short or going too far would make the
// following bytes be read as a property name.
void TReader::SkipValue()
{
  switch (NextValue()) {
    case vaList:
      ReadListBegin();
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      return;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
      ReadInteger();
      return;
    case vaExtended:
    case vaSingle:
    case vaDate:
    case vaCurrency:
      ReadFloat();
      return;
    case vaString:
    case vaLString:
    case vaUTF8String:
    case vaWString:
      ReadString();
      return;
    case vaIdent:
    case vaFalse:
    case vaTrue:
    case vaNil:
      ReadIdent();
      return;
    case vaNull:
      ++FPos;
      return;
    case vaSet:
      ReadSet();
      return;
    case vaBinary:
      ReadBinary();
      return;
    case vaCollection:
      ++FPos;
      while (!EndOfList()) {
        // An item may have an integer in front of its list. The list holds pairs of a property
        // name and a value, which may itself be a list or a collection.
        if (NextValue() != vaList) ReadInteger();
        ReadListBegin();
        while (!EndOfList()) {
          ReadShortStr();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      return;
    default:
      Fail("Invalid property value");
  }
}

void TReader::DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc&, bool)
{
  // Only the last part of a name is a property with a value, and the first definer to claim it
  // wins; later definitions of the same name are passed over.
  if (!FLookup || FLookup->Found || !FLookup->Last || !VtAsciiSameText(Name, FLookup->Name)) return;
  FLookup->Found = true;
  if (!ReadData) Fail("Property is read-only");
  const std::size_t start = FPos;
  ReadData(*this);
  // Else the value would be read as the next property's name.
  if (FPos == start) Fail("Property value not read");
}

void TReader::DefineObject(std::string_view Name, const TFilerObjectProc& DefineNested)
{
  if (!FLookup || FLookup->Found || FLookup->Last || !VtAsciiSameText(Name, FLookup->Name)) return;
  FLookup->Found = true;
  // Only kept here and run by the next Lookup, after the definer has returned, so it must not
  // refer to the definer's local variables.
  FLookup->Nested = DefineNested;
}

bool TReader::Lookup(const TFilerObjectProc& Define, std::string_view Name, bool Last, TFilerObjectProc& Nested)
{
  TLookup lookup{Name, Last, false, {}};
  // Saved and put back because a ReadData called during the lookup may start another lookup on
  // this reader.
  TLookup* const saved = std::exchange(FLookup, &lookup);
  {
    const auto restore = VtOnScopeExit([&] { FLookup = saved; });
    Define(*this);
  }
  Nested = std::move(lookup.Nested);
  return lookup.Found;
}

void TReader::ReadProperty(TPersistent& Instance, const std::string& InstanceName)
{
  const std::size_t offset = FPos;
  // The offset of the name's first byte is the key into FLines, so it is taken before the name is
  // read. The binary search relies on FLines being in order of offset.
  const auto place = std::lower_bound(FLines.begin(), FLines.end(), offset,
                                      [](const TFormPropertyLine& L, std::size_t O) { return L.Offset < O; });
  FInstanceName = InstanceName;
  FPropPath = ReadShortStr();
  FPropLine = place != FLines.end() && place->Offset == offset ? place->Line : 0;
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = FPropPath.find('.', start);
    // Without a further dot the count is large enough to take the rest of the path: Font.Name
    // becomes Font and Name.
    parts.push_back(FPropPath.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // The walk begins with the definers of the instance itself. Each part found replaces them with
  // its nested definer, and the last part reads the value.
  TFilerObjectProc define = [&Instance](TFiler& Filer) { DefineProperties(Instance, Filer); };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    TFilerObjectProc nested;
    if (!Lookup(define, parts[i], last, nested)) {
      std::string name = parts[i];
      bool handled = false, skip = false;
      if (OnPropertyNotFound) OnPropertyNotFound(*this, &Instance, name, !last, handled, skip);
      if (skip) {
        // The whole path has just one value, so skipping it also settles the parts not yet looked
        // up.
        SkipValue();
        break;
      }
      // A handler that reports the name as handled gets one more lookup with name; if that finds
      // nothing either, reading fails.
      if (!handled || !Lookup(define, name, last, nested)) Fail(Format("Unknown property \"%s\"", {name}));
    }
    define = std::move(nested);
  }
  // Cleared so that a later failure outside a property is not reported as belonging to this one.
  // When reading fails, the exception has already been built with the path.
  FPropPath.clear();
  FPropLine = 0;
}

void TReader::ReadObject(TComponent* Instance, TComponent* Parent, std::vector<TComponent*>& Loaded)
{
  std::uint8_t prefix = ReadByte();
  if ((prefix & 0xF0) == 0xF0) {
    // A position of the child is read only to get past it; objects are created in the order of the
    // design.
    if (prefix & ffChildPos) ReadInteger();
  } else {
    // Not a flag byte but the length of the class name, so it is given back for ReadShortStr.
    --FPos;
  }
  const std::string className = ReadShortStr();
  const std::string name = ReadShortStr();
  if (!Instance) {
    // A component the root already has under this name is filled in instead of being made again,
    // and its class is then not compared with the design's. An unnamed object cannot be found and
    // is created.
    Instance = name.empty() ? nullptr : Root->FindComponent(name);
    if (!Instance) {
      const TComponentFactory* factory = FindClass(className);
      if (!factory) Fail(Format("Class \"%s\" not found", {className}));
      Instance = (*factory)(Root, Parent);
      if (!Instance) Fail(Format("Class \"%s\" made no component", {className}));
      if (!name.empty()) Instance->SetName(name);
    }
  }
  // One already loading (a design step reading stored text) gets its Loaded
  // from whoever began it.
  if (!Instance->ComponentState().Contains(csLoading)) {
    Instance->BeginLoading();
    Loaded.push_back(Instance);
  }
  while (!EndOfList()) ReadProperty(*Instance, name.empty() ? className : name);
  // Two lists follow each other, properties and then child objects, each with its own end mark.
  // Children are therefore read when their parent's properties are set.
  ReadListEnd();
  while (!EndOfList()) ReadObject(nullptr, Instance, Loaded);
  ReadListEnd();
}

void TReader::ReadRootComponent(TComponent& ARoot)
{
  FPos = 4;  // the signature, checked by the conversion
  Root = &ARoot;
  std::vector<TComponent*> loaded;
  ReadObject(&ARoot, nullptr, loaded);
  // Translated before Loaded, so components finish loading with the translated texts. Loaded then
  // runs in the order in which the objects began, a parent before its children.
  TranslateDesign(ARoot, loaded);
  for (TComponent* component : loaded) component->Loaded();
}

void TReader::ReadValue(std::string Text, const TReaderProc& ReadData)
{
  // On the first line, so that the lines of the value stay its own.
  TReader reader("object V: TValue Value = " + Text + "\nend");
  reader.FPos = 4;
  // Class name and object name are read only to reach the property. With its name as the path,
  // Fail can report the place within the value.
  reader.ReadShortStr();
  reader.ReadShortStr();
  reader.FPropLine = 1;
  reader.FPropPath = reader.ReadShortStr();
  ReadData(reader);
  // The dummy object has one property, so the end of its list must follow. A ReadData that leaves
  // part of the value unread is caught here.
  if (!reader.EndOfList()) reader.Fail("Value not read to its end");
}

// ---------------------------------------------------------------------------
// TWriter

void TWriter::BeginValue()
{
  // A single value stays on the line of its name. Within a list each value gets its own line,
  // indented by two blanks per level: a list in a root property puts its values after four.
  if (FListDepth == 0) return;
  FText += '\n';
  FText.append(static_cast<std::size_t>(2 * (FIndent + FListDepth)), ' ');
}

void TWriter::WriteListBegin()
{
  // Called before the depth rises, so a nested list's bracket lines up with the other values of
  // the outer list.
  BeginValue();
  FText += '(';
  ++FListDepth;
}

void TWriter::WriteListEnd()
{
  --FListDepth;
  FText += ')';
}

void TWriter::WriteString(std::string_view Value)
{
  BeginValue();
  // Without the pair of quotes an empty string would leave no value at all after the equals sign.
  if (Value.empty()) {
    FText += "''";
    return;
  }
  bool quoted = false;
  for (const char c : Value) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < ' ') {
      // Control characters stand outside the quotes as # and their code: a'b, a line feed and c
      // become 'a''b'#10'c'. Bytes from 0x80 up are written inside the quotes unchanged, which the
      // unsigned comparison ensures.
      if (quoted) FText += '\'';
      quoted = false;
      FText += '#' + std::to_string(byte);
      continue;
    }
    if (!quoted) FText += '\'';
    quoted = true;
    FText += c;
    if (c == '\'') FText += '\'';
  }
  if (quoted) FText += '\'';
}

void TWriter::WriteInteger(std::int64_t Value)
{
  BeginValue();
  FText += std::to_string(Value);
}

void TWriter::WriteBoolean(bool Value)
{
  WriteIdent(Value ? "True" : "False");
}

void TWriter::WriteIdent(std::string_view Value)
{
  BeginValue();
  FText += Value;
}

void TWriter::DefineProperty(std::string_view Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData)
{
  // A property without a writer, or one whose definer reports nothing to store, leaves no line in
  // the design.
  if (!WriteData || !HasData) return;
  FText.append(static_cast<std::size_t>(2 * FIndent), ' ');
  FText += FPrefix;
  FText += Name;
  FText += " = ";
  WriteData(*this);
  FText += '\n';
}

void TWriter::DefineObject(std::string_view Name, const TFilerObjectProc& DefineNested)
{
  const std::size_t length = FPrefix.size();
  // Nested properties are written as dotted names on lines of their own, such as Font.Name.
  // Cutting the prefix back to its old length afterwards lets objects nest to any depth.
  FPrefix += Name;
  FPrefix += '.';
  DefineNested(*this);
  FPrefix.resize(length);
}

void TWriter::WriteRootComponent(TComponent& ARoot, std::string_view ClassName)
{
  Root = &ARoot;
  FText += "object ";
  if (!ARoot.Name().empty()) FText += ARoot.Name() + ": ";
  FText += ClassName;
  FText += '\n';
  FIndent = 1;
  // Only the root's own properties are written; its child components are not visited.
  DefineProperties(ARoot, *this);
  FIndent = 0;
  FText += "end\n";
}

std::string TWriter::WriteValue(const TWriterProc& WriteData)
{
  TWriter writer;
  WriteData(writer);
  // The explicit move is needed because a member of a local object would otherwise be copied on
  // return.
  return std::move(writer.FText);
}

// ---------------------------------------------------------------------------
// Translated designs

namespace {

// Not owned: the translator must live as long as it is set here. Null turns translation off.
TAbstractTranslator* TranslatorValue = nullptr;

bool IsStringValue(TValueType Type)
{
  return Type == vaString || Type == vaLString || Type == vaWString || Type == vaUTF8String;
}

// Defines nothing: it meets each defined property once and hands the string
// ones (and lists of strings, as their text) to the translator.
class TTranslateFiler final : public TFiler {
public:
  TTranslateFiler(TAbstractTranslator& Translator, TPersistent& Instance, std::string_view RootClass,
                  std::string Path)
      : FTranslator(Translator), FInstance(Instance), FRootClass(RootClass), FPath(std::move(Path))
  {
  }

  void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override
  {
    // FirstDefinition comes first in the condition so that a name is noted even if this definition
    // has no data; a later one then cannot take its place.
    if (!FirstDefinition(Name) || !HasData || !ReadData || !WriteData) return;
    const std::string value = TWriter::WriteValue(WriteData);
    // Numbers, identifiers and sets start otherwise; only texts and lists are read.
    if (value.empty() || (value[0] != '\'' && value[0] != '#' && value[0] != '(')) return;
    std::string content;
    std::vector<std::string> lines;
    bool isText = false;
    bool isLines = false;
    TReader::ReadValue(value, [&](TReader& R) {
      if (IsStringValue(R.NextValue())) {
        content = R.ReadString();
        isText = true;
      } else if (R.NextValue() == vaList) {
        R.ReadListBegin();
        // An empty list has nothing to translate. One value that is not a string rules out the
        // whole list, but the rest is still read because ReadValue insists on reaching the end.
        isLines = !R.EndOfList();
        while (!R.EndOfList()) {
          if (IsStringValue(R.NextValue())) {
            lines.push_back(R.ReadString());
          } else {
            isLines = false;
            R.SkipValue();
          }
        }
        R.ReadListEnd();
      } else {
        R.SkipValue();
      }
    });
    if (isLines) {
      // Lines are joined with line feeds and no final one: a and b are offered to the translator
      // as "a\nb".
      for (std::size_t i = 0; i < lines.size(); ++i) content += (i ? "\n" : "") + lines[i];
    } else if (!isText || content.empty()) {
      return;
    }
    const std::string before = content;
    FTranslator.TranslateStringProperty(FInstance, GetTranslationPath(FRootClass, FPath + "." + std::string(Name)),
                                        content);
    // An unchanged text is not read back, so the property's setter does not run without need.
    if (content == before) return;
    // The new text is written in the form the value had, string or list, because the property's
    // own ReadData has to accept it.
    TReader::ReadValue(TWriter::WriteValue([&](TWriter& W) { WriteTranslation(W, content, isLines); }), ReadData);
  }

  void DefineObject(std::string_view Name, const TFilerObjectProc& DefineNested) override
  {
    if (!FirstDefinition(Name)) return;
    // The nested filer starts with an empty list of names, so Font.Name does not collide with a
    // Name of the component itself.
    TTranslateFiler nested(FTranslator, FInstance, FRootClass, FPath + "." + std::string(Name));
    nested.Root = Root;
    DefineNested(nested);
  }

private:
  // A text as it was, lines as a list of strings.
  static void WriteTranslation(TWriter& W, std::string_view Content, bool AsLines)
  {
    if (!AsLines) {
      W.WriteString(Content);
      return;
    }
    W.WriteListBegin();
    while (!Content.empty()) {
      const std::size_t end = Content.find('\n');
      W.WriteString(Content.substr(0, end));
      // Takes the line and its line feed off the front. Empty lines in the middle are kept, and a
      // line feed at the very end adds no further line.
      Content.remove_prefix(end == std::string_view::npos ? Content.size() : end + 1);
    }
    W.WriteListEnd();
  }

  // The first definition of a name counts.
  bool FirstDefinition(std::string_view Name)
  {
    // Compared ignoring ASCII case, as the reader does when it looks up names.
    const std::string lower = LowerName(Name);
    if (std::find(FNames.begin(), FNames.end(), lower) != FNames.end()) return false;
    FNames.push_back(lower);
    return true;
  }

  TAbstractTranslator& FTranslator;
  TPersistent& FInstance;
  // A view of the string held by TranslateDesign, which outlives the filers.
  std::string_view FRootClass;
  std::string FPath;
  std::vector<std::string> FNames;
};

}  // namespace

TAbstractTranslator* LRSTranslator()
{
  return TranslatorValue;
}

void SetLRSTranslator(TAbstractTranslator* Value)
{
  TranslatorValue = Value;
}

std::string GetTranslationPath(std::string_view RootClass, std::string_view StackPath)
{
  const std::size_t dot = StackPath.find('.');
  if (dot == std::string_view::npos) return std::string(RootClass);
  std::string result(RootClass);
  // The path's first part gives way to the root's class. With a single dot the property belongs to
  // the root itself, and the class name without its first letter is put in: for TForm1,
  // Form1.Caption becomes TForm1.Form1.Caption, while Form1.Button1.Caption becomes
  // TForm1.Button1.Caption.
  if (StackPath.find('.', dot + 1) == std::string_view::npos && !RootClass.empty()) {
    result += '.';
    result += RootClass.substr(1);
  }
  result += StackPath.substr(dot);
  return result;
}

void TranslateDesign(TComponent& ARoot, const std::vector<TComponent*>& AComponents)
{
  TAbstractTranslator* translator = TranslatorValue;
  if (!translator) return;
  const std::string rootClass = VtClassName(typeid(ARoot));
  // An unnamed root takes its class name without the first letter; min keeps substr within range
  // should the class name be empty.
  const std::string rootName = ARoot.Name().empty() ? rootClass.substr(std::min<std::size_t>(1, rootClass.size()))
                                                    : ARoot.Name();
  const auto translate = [&](TComponent& Instance, std::string Path) {
    // Each component gets a fresh filer, since the names already met count for one instance only.
    TTranslateFiler filer(*translator, Instance, rootClass, std::move(Path));
    filer.Root = &ARoot;
    DefineProperties(Instance, filer);
  };
  translate(ARoot, rootName);
  for (TComponent* component : AComponents) {
    // The root has been done above, and a component without a name has no path under which a
    // translation could be found.
    if (component != &ARoot && !component->Name().empty()) translate(*component, rootName + "." + component->Name());
  }
}
