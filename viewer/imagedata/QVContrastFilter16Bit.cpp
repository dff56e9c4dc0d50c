/*
 * Builds the lookup table of the contrast curve, either as the identity or by handing the library
 * a short description text to compute it from. Settings and table are separate: a changed field
 * reaches the table only when UpdateLUT runs, which ReadXML does once, after all its values are
 * in.
 */
#include "viewer/imagedata/QVContrastFilter16Bit.h"

#include <cstdlib>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "viewer/imagedata/FilterLibrary.h"

namespace {

void FillIdentity(std::vector<unsigned short>& table) {
  table.resize(65536);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<unsigned short>(i);
}

}  // namespace

CQVContrastFilter16Bit::CQVContrastFilter16Bit() { FillIdentity(table); }

std::wstring CQVContrastFilter16Bit::GetDescription() const {
  // A dGamma of 2.2 gives 1 / 2.2 = 0.4545 and so "Gamma=0.45"; these two decimals are all that
  // the library learns of it.
  if (eFilterMethod == 2) return plat::FormatText(L"Gamma=%.2f", 1.0 / dGamma);
  if (eFilterMethod == 1) return plat::FormatText(L"Sigmoid=%.1f", dSigmoid);
  return {};
}

void CQVContrastFilter16Bit::UpdateLUT() {
  const PFN_GammaFor16bit pfnGamma = GetGammaFor16bit();
  if (!pfnGamma) return;
  if (eFilterMethod == 0) {
    FillIdentity(table);
    return;
  }
  table.resize(65536);
  pfnGamma(GetDescription().c_str(), table.data());
}

// Fills the identity itself instead of calling UpdateLUT, which does nothing without the library's
// gamma entry.
void CQVContrastFilter16Bit::Reset() {
  eFilterMethod = 0;
  dGamma = 2.0;
  dSigmoid = 3.0;
  FillIdentity(table);
}

void CQVContrastFilter16Bit::ReadXML(const std::wstring& strText) {
  CXmlDocument doc;
  // Text that fails here leaves both the settings and the table untouched.
  if (!doc.SetText(strText) || !doc.IsValidDocument() || !doc.FindElement(L"CQVContrastFilter16Bit")) return;
  doc.IntoElement();
  const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
  // Each child is looked up from the first child.
  const auto child = [&](const wchar_t* name, std::wstring& text) {
    doc.SetPosition(parent, current, 0);
    if (!doc.FindElement(name)) return false;
    text = doc.GetNodeText(doc.GetCurrentPos());
    return true;
  };
  std::wstring text;
  if (child(L"eFilterMethod", text)) eFilterMethod = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
  if (child(L"dGamma", text)) dGamma = plat::ParseDouble(text);
  if (child(L"dSigmoid", text)) dSigmoid = plat::ParseDouble(text);
  UpdateLUT();
}
