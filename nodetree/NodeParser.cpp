#include "nodetree/NodeParser.h"

#include <istream>
#include <string>

#include "platform/text/Text.h"

// The reader is a recursive-descent walk of this LALR(1) grammar that keeps the depth its LR
// stack would have (one entry per shifted token or reduced symbol, state 0 included), so that
// documents overflow the 200-entry stacks exactly where the table-driven parser would:
//
//   document   : wsseq prolog element wsseq END
//   prolog     : /*empty*/ | DECL wsseq
//   wsseq      : /*empty*/ | wsseq WS
//   element    : '<' emptyrest | '<' stagrest content etag
//   emptyrest  : sname attrs wsopt '/' '>'
//   stagrest   : sname attrs wsopt '>'
//   sname      : name                                  (start tag begins)
//   etag       : ETAG name wsopt '>'
//   attrs      : /*empty*/ | attrs WS attribute
//   attribute  : name wsopt '=' wsopt avalue
//   avalue     : '"' chars '"' | '\'' chars '\''
//   chars      : /*empty*/ | chars char
//   content    : textopt | content element textopt
//   textopt    : /*empty*/ | text
//   text       : textbyte | text textbyte
//   name       : namestart | name namebyte
//   wsopt      : /*empty*/ | WS

namespace {

constexpr int kStackSize = 200;

enum TokenKind {
  // 0..255: a byte that is a token of its own
  kLetter = 256,
  kDigit,
  kWhitespace,
  kEndTagOpener,  // "</"
  kDeclaration,   // "<?...?>"
  kLess,          // "<"
  kEnd,
  kBad,           // input the grammar never accepts (unfinished comment or declaration)
};

struct Token {
  int kind = kEnd;
  std::string bytes;  // the bytes the token adds to a name, value or text
};

bool IsBlankCode(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Punctuation allowed in text: 0x21-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E except '"', '\'', '<'.
bool IsPunctuationCode(int c) {
  const bool punct = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                     (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
  return punct && c != '"' && c != '\'' && c != '<';
}

struct SyntaxError {};
struct StackOverflow {};

class Lexer {
 public:
  explicit Lexer(std::istream& in) : m_in(in) {}

  bool m_bInQuotes = false;

  Token Next() {
    for (;;) {
      const int c = ReadByte();
      if (c < 0) return {kEnd, {}};
      if (c == '<') {
        const int d = ReadByte();
        if (d == '/') return {kEndTagOpener, {}};
        if (d == '?') return Declaration();
        if (d == '!') {
          if (!SkipComment()) return {kBad, {}};
          continue;
        }
        Unread(d);
        return {kLess, "<"};
      }
      if (plat::IsSjisLeadByte(static_cast<unsigned char>(c))) {
        const int d = ReadByte();
        if (d < 0) return {kBad, {}};
        return {kLetter, std::string{static_cast<char>(c), static_cast<char>(d)}};
      }
      if (IsAsciiLetter(c) || (c >= 0xA1 && c <= 0xDF)) return {kLetter, std::string(1, static_cast<char>(c))};
      if (c >= '0' && c <= '9') return {kDigit, std::string(1, static_cast<char>(c))};
      if (IsBlankCode(c)) {
        if (!m_bInQuotes) {
          int d;
          while (IsBlankCode(d = ReadByte())) {
          }
          Unread(d);
        }
        return {kWhitespace, std::string(1, static_cast<char>(c))};
      }
      return {c, std::string(1, static_cast<char>(c))};
    }
  }

 private:
  int ReadByte() {
    if (m_pushed >= 0) {
      const int c = m_pushed;
      m_pushed = -1;
      return c;
    }
    const int c = m_in.get();
    return c == std::char_traits<char>::eof() ? -1 : c;
  }
  void Unread(int c) { m_pushed = c; }

  // After "<?": up to the first '?'; "?>" ends a declaration, any other byte after the '?' is
  // consumed and the whole reads as whitespace.
  Token Declaration() {
    int c;
    while ((c = ReadByte()) != '?') {
      if (c < 0) return {kBad, {}};
    }
    if (ReadByte() == '>') return {kDeclaration, {}};
    return {kWhitespace, " "};
  }

  // After "<!": up to and including the first "->". False at the end of input.
  bool SkipComment() {
    int c = ReadByte();
    for (;;) {
      if (c < 0) return false;
      if (c == '-') {
        const int d = ReadByte();
        if (d == '>') return true;
        c = d;
        continue;
      }
      c = ReadByte();
    }
  }

  std::istream& m_in;
  int m_pushed = -1;
};

class Parser {
 public:
  Parser(std::istream& in, CParserUser& user) : m_lexer(in), m_user(user) {}

  int Run() {
    try {
      m_sp = 1;  // state 0
      WsSeq();
      if (Peek().kind == kDeclaration) {
        Shift();
        WsSeq();
        Reduce(2);
      } else {
        Reduce(0);
      }
      Element();
      WsSeq();
      if (Peek().kind != kEnd) throw SyntaxError{};
      Reduce(4);
      m_user.OnParseEnd();
      return kParseAccepted;
    } catch (const SyntaxError&) {
      return kParseSyntaxError;
    } catch (const StackOverflow&) {
      return kParseStackOverflow;
    }
  }

 private:
  const Token& Peek() {
    if (!m_bHaveToken) {
      m_token = m_lexer.Next();
      m_bHaveToken = true;
    }
    return m_token;
  }
  // Takes the look-ahead token onto the stack.
  std::string Shift() {
    Peek();
    Push();
    m_bHaveToken = false;
    return std::move(m_token.bytes);
  }
  void Push() {
    if (m_sp >= kStackSize) throw StackOverflow{};
    ++m_sp;
  }
  void Reduce(int count) {
    m_sp -= count;
    Push();
  }
  void Expect(int kind) {
    if (Peek().kind != kind) throw SyntaxError{};
    Shift();
  }

  void WsSeq() {
    Reduce(0);
    while (Peek().kind == kWhitespace) {
      Shift();
      Reduce(2);
    }
  }
  void WsOpt() {
    if (Peek().kind == kWhitespace) {
      Shift();
      Reduce(1);
    } else {
      Reduce(0);
    }
  }

  static bool IsNameStart(int kind) { return kind == kLetter || kind == '_' || kind == ':'; }
  static bool IsNameByte(int kind) {
    return kind == kLetter || kind == kDigit || kind == '-' || kind == '.' || kind == '_' || kind == ':';
  }
  static bool IsTextToken(int kind) {
    return kind == kLetter || kind == kDigit || kind == kWhitespace || (kind < 256 && IsPunctuationCode(kind));
  }

  std::string Name() {
    if (!IsNameStart(Peek().kind)) throw SyntaxError{};
    std::string name = Shift();
    Reduce(1);
    while (IsNameByte(Peek().kind)) {
      name += Shift();
      Reduce(2);
    }
    return name;
  }

  void Element() {
    Expect(kLess);
    const std::string name = Name();
    Reduce(1);  // sname
    m_user.OnStartTag();
    Reduce(0);  // attrs
    for (;;) {
      if (Peek().kind != kWhitespace) {
        Reduce(0);  // wsopt
        break;
      }
      Shift();
      if (!IsNameStart(Peek().kind)) {
        Reduce(1);  // wsopt
        break;
      }
      Attribute();
      Reduce(3);  // attrs WS attribute
    }
    if (Peek().kind == '/') {
      Shift();
      Expect('>');
      Reduce(5);  // emptyrest
      m_user.OnName(name);
      m_user.OnEndTag(name);
      Reduce(2);  // element
      return;
    }
    Expect('>');
    Reduce(4);  // stagrest
    m_user.OnName(name);
    Content();
    Expect(kEndTagOpener);
    const std::string endName = Name();
    WsOpt();
    Expect('>');
    Reduce(4);  // etag
    m_user.OnEndTag(endName);
    Reduce(4);  // element
  }

  void Attribute() {
    const std::string name = Name();
    WsOpt();
    Expect('=');
    WsOpt();
    const int quote = Peek().kind;
    if (quote != '"' && quote != '\'') throw SyntaxError{};
    Shift();
    m_lexer.m_bInQuotes = true;
    Reduce(0);  // chars
    std::string value;
    for (;;) {
      const int kind = Peek().kind;
      if (kind == quote) break;
      if (!IsTextToken(kind) && kind != '"' && kind != '\'') throw SyntaxError{};
      value += Shift();
      Reduce(2);
    }
    Shift();
    m_lexer.m_bInQuotes = false;
    Reduce(3);  // avalue
    Reduce(5);  // attribute
    m_user.OnAttribute(name, value);
  }

  void Content() {
    TextOpt();
    Reduce(1);  // content: textopt
    while (Peek().kind == kLess) {
      Element();
      TextOpt();
      Reduce(3);  // content element textopt
    }
  }

  void TextOpt() {
    if (!IsTextToken(Peek().kind)) {
      Reduce(0);
      return;
    }
    std::string raw = Shift();
    Reduce(1);  // textbyte
    Reduce(1);  // text
    while (IsTextToken(Peek().kind)) {
      raw += Shift();
      Reduce(1);
      Reduce(2);
    }
    Reduce(1);  // textopt
    const std::string text = Normalise(raw);
    if (!text.empty()) m_user.OnText(text);
  }

  // Runs of whitespace become one blank, none at either end; double-byte pairs stay whole.
  static std::string Normalise(const std::string& raw) {
    std::string out;
    bool blank = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(raw[i]);
      if (IsBlankCode(c)) {
        blank = true;
        continue;
      }
      if (blank && !out.empty()) out += ' ';
      blank = false;
      out += raw[i];
      if (plat::IsSjisLeadByte(c) && i + 1 < raw.size()) out += raw[++i];
    }
    return out;
  }

  Lexer m_lexer;
  CParserUser& m_user;
  Token m_token;
  bool m_bHaveToken = false;
  int m_sp = 0;
};

}  // namespace

int ParseNodeXml(std::istream& stream, CParserUser& user) {
  Parser parser(stream, user);
  return parser.Run();
}
