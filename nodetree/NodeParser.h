// Reader of node XML text: a byte lexer (Shift_JIS pairs kept whole, comments removed) and an
// LR parser with 200-entry stacks that reports what it reads through CParserUser callbacks.
#pragma once
#include <iosfwd>
#include <string>

class CParserUser {
 public:
  virtual ~CParserUser() = default;
  virtual void OnStartTag() = 0;                                           // name read, attributes follow
  virtual void OnAttribute(const std::string& name, const std::string& value) = 0;
  virtual void OnName(const std::string& name) = 0;                        // start tag complete
  virtual void OnEndTag(const std::string& name) = 0;                      // element complete
  virtual void OnText(const std::string& text) = 0;                        // normalised, not empty
  virtual void OnParseEnd() = 0;                                           // document complete
};

// Parse results.
enum NodeParseResult { kParseAccepted = 0, kParseSyntaxError = 1, kParseStackOverflow = 2 };

// Parses one document from the stream's current position. Takes no lock (callers hold the node
// mutex).
int ParseNodeXml(std::istream& stream, CParserUser& user);
