#include "viewer/panels/controls/CustomMenu.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/WinReg.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/uikit/Gallery.h"

namespace {

const wchar_t* const kSettings = L"SOFTWARE\\Halvex\\Orvella\\Settings";
constexpr float kSame = 1e-6f;

std::wstring ReadExpanded(plat::HKEY root, const std::wstring& name, const std::wstring& def) {
  CRegistryEx reg(root, kSettings);
  const std::wstring value = reg.ReadString(name, def);
  return value.empty() ? value : plat::ExpandEnvironmentStrings(value);
}

}  // namespace

int GetMaxCustomMenuItems() {
  CRegistryEx machine(HKEY_LOCAL_MACHINE, kSettings);
  CRegistryEx user(HKEY_CURRENT_USER, kSettings);
  const int n = user.ReadInt(L"iMaxCustomMenuItems", machine.ReadInt(L"iMaxCustomMenuItems", 15));
  return n <= 0 ? 1 : n;
}

template <class T>
void CCustomMenu<T>::FillGallery(BOOL bReverse) {
  if (!m_pGalleryItems) return;
  m_pGalleryItems->RemoveAll();
  const int n = GetSize();
  for (int k = 0; k < n; ++k) {
    const int i = bReverse ? n - 1 - k : k;
    const std::wstring caption = GetCaption(i);
    m_pGalleryItems->AddItem(static_cast<UINT>(i), QIcon(), &caption);
  }
}

template <class T>
BOOL CCustomMenu<T>::Save(const std::wstring& strPath) {
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(plat::ToUtf8(strPath)), ec);
  if (m_entries.empty()) return TRUE;
  CXmlDocument doc;
  doc.AddElement(m_strFolderName.c_str());
  doc.IntoElement();
  for (const auto& entry : m_entries) {
    doc.AddElement(L"MenuItem");
    const int pos = doc.GetCurrentPos();
    doc.SetAttribute(pos, L"label", entry.strLabel.c_str());
    for (const auto& [name, number] : ValueAttributes(entry.value))
      doc.SetAttribute(pos, name.c_str(), plat::FromUtf8(plat::FormatText("%g", number)).c_str());
  }
  return doc.SaveFile(strPath) ? TRUE : FALSE;
}

template <class T>
std::wstring CCustomMenu<T>::GetCustomDataFolderPath() const {
  const std::wstring machine = ReadExpanded(HKEY_LOCAL_MACHINE, m_strFolderValueName, L"");
  std::wstring base = ReadExpanded(HKEY_CURRENT_USER, m_strFolderValueName, machine);
  if (base.empty()) {
    const std::wstring appData = plat::GetSpecialFolderPath(plat::CSIDL_APPDATA);
    if (appData.empty()) return {};
    base = appData + L"/Halvex/Orvella";
  }
  std::wstring path = base + L"/" + m_strFolderName + L"/" + m_strResourceName;
  if (std::filesystem::path(plat::ToUtf8(m_strResourceName)).extension().empty()) path += L".xml";
  return path;
}

template class CCustomMenu<double>;
template class CCustomMenu<TPOINT<double>>;

BOOL CCustomMenuDouble::IsEqual(const double& a, const double& b) const { return std::fabs(a - b) < kSame; }

BOOL CCustomMenuPointF::IsEqual(const TPOINT<double>& a, const TPOINT<double>& b) const {
  return std::fabs(a.x - b.x) < kSame && std::fabs(a.y - b.y) < kSame;
}
