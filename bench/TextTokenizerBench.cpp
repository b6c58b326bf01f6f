// The tokenizer of text comparisons against a scanner flex generates from
// the same expressions. A generated source file of 1,000,000 lines (line
// comments, strings with escapes, numbers, 40 keywords, identifiers,
// operators) is cut into tokens line by line: ours turns each UTF-8 line into
// UTF-16 and runs TTextTokenizer over it; flex scans the whole buffer with its
// items first, then blanks, line ends and a one-character rule, and the
// actions classify blanks and unmatched text the way the tokenizer does
// (leading, embedded, trailing whitespace, other text). Both sides fill one
// token array per line and fold it into a count and a position sum per item,
// which must agree. Both run in fresh processes, timed after the file was
// read, ours and flex's in turn, medians of at least five.
#include "BenchSupport.h"
#include "TextTokenizerBenchScan.h"

#include "TextContent.h"
#include "TextFormat.h"
#include "VtUtf8.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::int32_t TokBenchLines = 1000000;

constexpr std::array<const char*, 40> TokBenchKeywords = {
    "auto",   "break",  "case",     "char",      "const",   "continue", "default",  "do",
    "double", "else",   "enum",     "extern",    "float",   "for",      "goto",     "if",
    "inline", "int",    "long",     "register",  "return",  "short",    "signed",   "sizeof",
    "static", "struct", "switch",   "typedef",   "union",   "unsigned", "void",     "volatile",
    "while",  "class",  "namespace", "template", "public",  "private",  "virtual",  "bool"};

constexpr std::array<const char*, 30> TokBenchOperators = {
    "==", "!=", "<=", ">=", "&&", "||", "++", "--", "->", "+", "-", "*", "/", "%", "=",
    "<",  ">",  "!",  "&",  "|",  "^",  "~",  "?",  ":",  ";", ",", ".", "(", ")", "{"};

// One generated line: indentation, then a statement of random tokens, now and
// then a string with escapes, a number, a trailing comment or blank, and a
// few characters no item matches.
void TokBenchLine(std::mt19937& Random, std::string& Text)
{
  const auto pick = [&](std::uint32_t N) { return static_cast<std::uint32_t>(Random() % N); };
  const std::uint32_t kind = pick(20);
  if (kind == 0) {  // empty line
    Text += '\n';
    return;
  }
  const std::uint32_t indent = pick(4);
  for (std::uint32_t i = 0; i < indent; ++i) Text += pick(3) == 0 ? "\t" : "    ";
  if (kind == 1) {  // comment line
    Text += "// a comment line with words, 42 numbers and \"quotes\" ";
    Text += std::to_string(pick(1000));
    Text += '\n';
    return;
  }
  const std::uint32_t tokens = 2 + pick(12);
  for (std::uint32_t t = 0; t < tokens; ++t) {
    if (t > 0 && pick(3) != 0) Text += pick(8) == 0 ? "  " : " ";
    switch (pick(12)) {
      case 0:
      case 1:
        Text += TokBenchKeywords[pick(TokBenchKeywords.size())];
        break;
      case 2:
      case 3:
      case 4: {
        static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        static constexpr char tail[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
        Text += letters[pick(sizeof letters - 1)];
        for (std::uint32_t n = pick(10); n > 0; --n) Text += tail[pick(sizeof tail - 1)];
        break;
      }
      case 5:
        Text += std::to_string(pick(100000));
        if (pick(4) == 0) Text += "." + std::to_string(pick(1000));
        break;
      case 6: {
        Text += '"';
        for (std::uint32_t n = pick(16); n > 0; --n) {
          const std::uint32_t c = pick(14);
          Text += c == 0 ? "\\\"" : c == 1 ? "\\\\" : c == 2 ? "\\n" : c == 3 ? " " : std::string(1, 'a' + pick(26));
        }
        Text += '"';
        break;
      }
      case 7:
        Text += pick(10) == 0 ? "#@" : "$";  // text no item matches
        break;
      default:
        Text += TokBenchOperators[pick(TokBenchOperators.size())];
        break;
    }
  }
  if (pick(6) == 0) Text += " // trailing comment";
  else if (pick(10) == 0) Text += " \t";
  Text += '\n';
}

void TokBenchWrite(const std::string& Folder)
{
  std::mt19937 random(25);
  std::string text;
  for (std::int32_t i = 0; i < TokBenchLines; ++i) TokBenchLine(random, text);
  WriteGeneratedFile(Folder + "/source.c", static_cast<std::int64_t>(text.size()),
                     [&, done = false](std::string& Data) mutable {
                       if (!done) Data += text;
                       done = true;
                     });
}

// Counts and position sums per item number (-4 to 5) over all lines.
struct TTokBenchTally {
  static constexpr int Items = 10;
  std::array<std::int64_t, Items> Count{};
  std::array<std::int64_t, Items> StartSum{};
  std::int64_t Lines = 0;

  void AddLine(const TTextTokenDynArray& Tokens)
  {
    ++Lines;
    for (const TTextToken& token : Tokens) {
      ++Count[static_cast<std::size_t>(token.Item + 4)];
      StartSum[static_cast<std::size_t>(token.Item + 4)] += token.Start;
    }
  }
  std::string Text() const
  {
    std::string text = std::to_string(Lines) + " lines";
    for (int i = 0; i < Items; ++i)
      text += "; item " + std::to_string(i - 4) + ": " + std::to_string(Count[static_cast<std::size_t>(i)]) +
              " tokens, starts " + std::to_string(StartSum[static_cast<std::size_t>(i)]);
    return text;
  }
};

// ---------------------------------------------------------------------------
// The flex side: the scanner's actions build each line's tokens.

struct TTokBenchFlexLine {
  TTextTokenDynArray Tokens;
  std::int32_t Column = 1;  // of the next character, 1-based
  TTokBenchTally Tally;
} TokBenchFlex;

void TokBenchFlexAdd(std::int32_t Item, int Length)
{
  TokBenchFlex.Tokens.push_back({Item, TokBenchFlex.Column});
  TokBenchFlex.Column += Length;
}

}  // namespace

void TtbItem(int Item, int Length)
{
  TokBenchFlexAdd(Item, Length);
}

void TtbSpace(int Length)
{
  // Leading until the end of the line decides otherwise: a blank run at the
  // start is leading even when the line holds nothing else.
  TokBenchFlexAdd(TokBenchFlex.Column == 1 ? -3 : -2, Length);
}

void TtbOther(int Length)
{
  TTextTokenDynArray& tokens = TokBenchFlex.Tokens;
  if (!tokens.empty() && tokens.back().Item == -4) TokBenchFlex.Column += Length;  // one run
  else TokBenchFlexAdd(-4, Length);
}

void TtbLineEnd()
{
  TTextTokenDynArray& tokens = TokBenchFlex.Tokens;
  if (!tokens.empty() && tokens.back().Item == -2) tokens.back().Item = -1;
  TokBenchFlex.Tally.AddLine(tokens);
  tokens.clear();
  TokBenchFlex.Column = 1;
}

namespace {

std::string TokBenchFlexRun(const std::string& File, TBenchTimer& Timer)
{
  std::string data = ReadWholeFile(File);
  data.append(2, '\0');
  Timer.Start();
  TtbScan(data.data(), data.size() - 2);
  return TokBenchFlex.Tally.Text();
}

// ---------------------------------------------------------------------------
// Our side

void TokBenchAddBasic(TTextGrammar& Grammar, std::int32_t Element, const std::string& Expression)
{
  auto* item = static_cast<TBasicTextGrammarItem*>(Grammar.GetItems(Grammar.Add(&TBasicTextGrammarItem::ClassRec)));
  item->SetElement(Element);
  item->SetIsRegExp(true);
  item->SetStr(Expression);
}

// The same items in the same order as the flex scanner's.
void TokBenchGrammar(TTextGrammar& Grammar)
{
  TokBenchAddBasic(Grammar, 6, "//.*");
  TokBenchAddBasic(Grammar, 3, R"("([^"\\]|\\.)*")");
  TokBenchAddBasic(Grammar, 2, R"([0-9]+(\.[0-9]+)?)");
  auto* keywords = static_cast<TListTextGrammarItem*>(Grammar.GetItems(Grammar.Add(&TListTextGrammarItem::ClassRec)));
  keywords->SetElement(0);
  for (const char* keyword : TokBenchKeywords) keywords->ItemList().Add(keyword);
  TokBenchAddBasic(Grammar, 1, "[A-Za-z_][A-Za-z0-9_]*");
  TokBenchAddBasic(Grammar, 7, R"(==|!=|<=|>=|&&|\|\||\+\+|--|->|[-+*/%=<>!&|^~?:;,.(){}\[\]])");
}

std::string TokBenchOursRun(const std::string& File, TBenchTimer& Timer)
{
  const std::string data = ReadWholeFile(File);
  std::vector<std::string_view> lines;
  for (std::size_t start = 0, end; (end = data.find('\n', start)) != std::string::npos; start = end + 1)
    lines.emplace_back(data.data() + start, end - start);
  TTextGrammar grammar;
  TokBenchGrammar(grammar);
  TTextTokenizer tokenizer(nullptr, grammar, 8);  // compiled once per process, as flex's tables are built in
  Timer.Start();
  TTokBenchTally tally;
  TTextTokenDynArray tokens;
  std::u16string text;
  bool first = true;
  for (std::string_view line : lines) {
    text = VtUtf8ToUtf16(line);
    tokenizer.TokenizeLine(text, first, -1, 0, tokens);
    first = false;
    tally.AddLine(tokens);
  }
  return tally.Text();
}

std::vector<TBenchCase> TokBenchCases(const std::string& Folder)
{
  const std::string file = Folder + "/source.c";
  return {TBenchCase{"tokenize 1,000,000 lines/flex",
                     {.Run = [=](TBenchTimer& Timer) { return TokBenchOursRun(file, Timer); }},
                     {.Run = [=](TBenchTimer& Timer) { return TokBenchFlexRun(file, Timer); }},
                     true}};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, TokBenchWrite, TokBenchCases);
}
