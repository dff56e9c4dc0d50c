// One attribute of a node: name, value text and the node whose attribute list holds it.
// Typed setters replace the text and mark the owning node (and its ancestors) modified.
#pragma once
#include <cstdint>
#include <string>

class CNode;

// Numbers from any narrow text, read like the Windows C runtime (32-bit long).
int StringToInt(const std::string& text);             // strtol base 10, 0 without a number
unsigned int StringToUnsigned(const std::string& text);  // strtoul base 10
bool StringToBool(const std::string& text);           // strtol(text) != 0: "1" true, "true" false

class CNameValue {
 public:
  CNameValue() = default;
  // Detached values: "%g" of a double, "%d" of an int.
  explicit CNameValue(double value);
  explicit CNameValue(int value);
  // A value with a text and an owner; the owner is marked as by a setter.
  CNameValue(const std::string& name, const std::string& text, CNode* owner);

  const std::string& GetName() const { return m_strName; }
  void SetNameOnly(const std::string& name) { m_strName = name; }  // no mark (list bookkeeping)
  const std::string& GetValue() const { return m_strValue; }
  operator const std::string&() const { return m_strValue; }  // NOLINT: reads as its text
  CNode* GetOwner() const { return m_pOwner; }
  void SetOwner(CNode* owner) { m_pOwner = owner; }

  double GetDouble() const;        // strtod under the C locale ("." always)
  float GetFloat() const;          // GetDouble narrowed
  std::wstring GetWideString() const;  // DecodeHexWide of the text

  void SetInt(int value);                        // "%d"
  void SetUnsigned(unsigned int value);          // "%u"
  void SetUnsignedLong(std::uint32_t value);     // "%lu" of a 32-bit value
  void SetInt64(std::int64_t value);             // decimal, 64-bit
  void SetDouble(double value);                  // "%g"
  void SetFloat(float value);                    // "%g"
  void SetHexWide(const std::wstring& text);     // "%04X" per UTF-16 unit (the "strhexw" form)
  void AssignValue(const std::string& text);     // unchanged
  void AssignValue(const char* text);            // unchanged; null gives ""

 private:
  void MarkOwner();

  std::string m_strName;
  std::string m_strValue;
  CNode* m_pOwner = nullptr;
};
