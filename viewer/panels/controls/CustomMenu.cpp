/*
 * Reads lists of labelled values from XML, shows them as gallery items and writes them back. Load
 * appends the entries of a built-in resource or a file on disk, FillGallery rebuilds the gallery
 * from them, and Save writes them out through a temporary file. The template code handles the XML
 * and the gallery, while the overloads and overrides for each value type supply attributes,
 * comparison and labels. The limit on menu items is read from the registry once and then cached
 * for the process.
 */
#include "viewer/panels/controls/CustomMenu.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <filesystem>
#include <system_error>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/WinReg.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/uikit/Gallery.h"
#include "viewer/panels/controls/GalleryItemMenu.h"
#include "viewer/core/ThicknessSteps.h"

namespace {

const wchar_t* const kSettings = L"SOFTWARE\\Halvex\\Orvella\\Settings";
constexpr float kSame = 1e-6f;

std::wstring ReadExpanded(plat::HKEY root, const std::wstring& name, const std::wstring& def) {
  CRegistryEx reg(root, kSettings);
  const std::wstring value = reg.ReadString(name, def);
  // Environment variables in the stored text are expanded; an empty value is returned as it is, so
  // callers can test for it.
  return value.empty() ? value : plat::ExpandEnvironmentStrings(value);
}

}  // namespace

int ReadMaxCustomMenuItems() {
  CRegistryEx machine(HKEY_LOCAL_MACHINE, kSettings);
  CRegistryEx user(HKEY_CURRENT_USER, kSettings);
  // The user's setting wins over the machine's, and 15 applies when neither exists. Zero or a
  // negative number becomes 1.
  const int n = user.ReadInt(L"iMaxCustomMenuItems", machine.ReadInt(L"iMaxCustomMenuItems", 15));
  return n <= 0 ? 1 : n;
}

namespace {
// Empty until the first Get or Set. After that the registry is not read again, and a Set changes
// this copy without writing it back.
std::optional<int> g_nMaxCustomMenuItems;
}

int GetMaxCustomMenuItems() {
  if (!g_nMaxCustomMenuItems) g_nMaxCustomMenuItems = ReadMaxCustomMenuItems();
  return *g_nMaxCustomMenuItems;
}

void SetMaxCustomMenuItems(int nItems) { g_nMaxCustomMenuItems = nItems <= 0 ? 1 : nItems; }

CXTPControlGallery* CreateMenuGallery(const std::shared_ptr<CXTPControlGalleryItems>& pItems, UINT nID, int nMaxRows) {
  auto* pGallery = new CXTPControlGallery(pItems, nID);
  const CSize item = pItems->GetItemSize();
  // At least one row is allowed, but never more rows than items: 8 items 18 high with a limit of 5
  // give 5 * 18 + 2 = 92.
  const int nRows = std::min(pItems->GetItemCount(), std::max(1, nMaxRows));
  pGallery->SetControlSize(CSize(item.cx, nRows * item.cy + 2));
  return pGallery;
}

template <class T>
void CCustomMenu<T>::FillGallery(BOOL bReverse) {
  if (!m_pGalleryItems) return;
  m_pGalleryItems->RemoveAll();
  // Text is measured with the menu font where there is a widget application (not in headless
  // document work, which keeps the sizes at their minimum).
  const bool bWidgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  std::optional<QFontMetrics> metrics;
  if (bWidgets) metrics.emplace(QApplication::font("QMenu"));
  const int iScrollBar = bWidgets ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  int iWidth = GetMinimumItemWidth();
  const int n = GetSize();
  for (int k = 0; k < n; ++k) {
    // The item's ID is its index in the entry list, not its place in the gallery. Three entries in
    // reverse get the IDs 2, 1, 0, so an ID still finds its entry.
    const int i = bReverse ? n - 1 - k : k;
    const std::wstring caption = GetCaption(i);
    if (metrics)
      iWidth = std::max(iWidth, static_cast<int>(std::floor(3.4 * iScrollBar)) +
                                    metrics->horizontalAdvance(QString::fromStdWString(caption)));
    m_pGalleryItems->AddItem(std::make_unique<CGalleryItemMenuData<T>>(static_cast<UINT>(i), caption, GetItemValue(i)));
  }
  m_pGalleryItems->SetItemSize(CSize(iWidth, metrics ? metrics->height() + 2 : 0));
}

template <class T>
BOOL CCustomMenu<T>::LoadDefault() {
  const QString wanted = QString::fromStdWString(m_strResourceName);
  if (wanted.isEmpty()) return FALSE;
  QDirIterator it(QStringLiteral(":/orvella/menus"));
  while (it.hasNext()) {
    it.next();
    // The name is compared without its last extension and without regard to case; the first match
    // decides the result.
    if (it.fileInfo().completeBaseName().compare(wanted, Qt::CaseInsensitive) != 0) continue;
    QFile file(it.filePath());
    if (!file.open(QIODevice::ReadOnly)) return FALSE;
    return Load(QString::fromLatin1(file.readAll()).toStdWString());
  }
  return FALSE;
}

template <class T>
BOOL CCustomMenu<T>::LoadFile(const std::wstring& strPath) {
  if (!plat::PathExists(strPath)) return FALSE;
  CXmlDocument doc;
  if (!doc.LoadFile(strPath)) return FALSE;
  return Load(doc.GetText());
}

// Entries are added to those already held, so loading twice keeps both sets. FALSE means the text
// did not parse or has no root element; a root without MenuItem elements still gives TRUE.
template <class T>
BOOL CCustomMenu<T>::Load(const std::wstring& strText) {
  CXmlDocument doc;
  if (!doc.SetText(strText) || !doc.FindElement(nullptr)) return FALSE;
  doc.IntoElement();
  std::vector<std::wstring> names;
  // The attribute names come from a default value through the same function Save uses, so both
  // agree on names. The numbers are passed on in that same order.
  for (const auto& [name, number] : ValueAttributes(T{})) names.push_back(name);
  while (doc.FindElement(L"MenuItem")) {
    const int pos = doc.GetCurrentPos();
    std::vector<double> numbers;
    for (const std::wstring& name : names) numbers.push_back(plat::ParseDouble(doc.GetAttribute(pos, name.c_str())));
    m_entries.push_back({doc.GetAttribute(pos, L"label"), ValueFromAttributes(numbers)});
  }
  return TRUE;
}

// Writes to a ".tmp" file beside the target and then renames it over the target, so a failed write
// leaves the old file untouched. The temporary file is removed on either failure.
bool SaveXmlReplacing(CXmlDocument& doc, const std::wstring& strPath) {
  if (strPath.empty()) return false;
  const std::filesystem::path target(plat::ToUtf8(strPath));
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  std::filesystem::path temp = target;
  temp += ".tmp";
  if (!doc.SaveFile(plat::FromUtf8(temp.string()))) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  std::filesystem::rename(temp, target, ec);
  if (!ec) return true;
  std::filesystem::remove(temp, ec);
  return false;
}

template <class T>
BOOL CCustomMenu<T>::Save(const std::wstring& strPath) {
  const std::filesystem::path target(plat::ToUtf8(strPath));
  std::error_code ec;
  // An empty list is stored as no file at all, so an existing one is removed.
  if (m_entries.empty()) {
    std::filesystem::remove(target, ec);
    return TRUE;
  }
  CXmlDocument doc;
  doc.AddElement(m_strFolderName.c_str());
  doc.IntoElement();
  for (const auto& entry : m_entries) {
    doc.AddElement(L"MenuItem");
    const int pos = doc.GetCurrentPos();
    doc.SetAttribute(pos, L"label", entry.strLabel.c_str());
    // %g writes up to six significant digits: 1.50 becomes 1.5 and 1234.5678 becomes 1234.57.
    for (const auto& [name, number] : ValueAttributes(entry.value))
      doc.SetAttribute(pos, name.c_str(), plat::FromUtf8(plat::FormatText("%g", number)).c_str());
  }
  return SaveXmlReplacing(doc, strPath) ? TRUE : FALSE;
}

template <class T>
std::wstring CCustomMenu<T>::GetCustomDataFolderPath() const {
  const std::wstring machine = ReadExpanded(HKEY_LOCAL_MACHINE, m_strFolderValueName, L"");
  // The user's folder comes first, then the machine's, then the application data folder; without
  // any of them the path is empty.
  std::wstring base = ReadExpanded(HKEY_CURRENT_USER, m_strFolderValueName, machine);
  if (base.empty()) {
    const std::wstring appData = plat::GetSpecialFolderPath(plat::CSIDL_APPDATA);
    if (appData.empty()) return {};
    base = appData + L"/Halvex/Orvella";
  }
  std::wstring path = base + L"/" + m_strFolderName + L"/" + m_strResourceName;
  // A resource name such as "steps" becomes "steps.xml", while a name that has an extension keeps
  // it.
  if (std::filesystem::path(plat::ToUtf8(m_strResourceName)).extension().empty()) path += L".xml";
  return path;
}

// The template bodies live in this source file, so other files can link against just these
// instantiations. A further value type needs its own line here.
template class CCustomMenu<double>;
template class CCustomMenu<TPOINT<double>>;
template class CCustomMenu<std::wstring>;

// Values less than 1e-6 apart count as equal, so 0.5 and 0.5000005 match.
BOOL CCustomMenuDouble::IsEqual(const double& a, const double& b) const { return std::fabs(a - b) < kSame; }

std::wstring CCustomMenuDouble::GetItemLabel(int i) const {
  const CCustomMenuData<double>& entry = GetAt(i);
  if (m_dThicknessStep == 0) return entry.strLabel;
  // An entry labelled "Thin" whose value rounds to 1.5 reads "Thin (1.500mm)". The stored value
  // stays unrounded, so a later step starts from the original number.
  return plat::FormatText(L"%ls (%.3fmm)", entry.strLabel.c_str(), RoundThicknessValue(entry.value, m_dThicknessStep));
}

double CCustomMenuDouble::GetItemValue(int i) const { return RoundThicknessValue(GetAt(i).value, m_dThicknessStep); }

// With precision thickness off the step is reset to 0, which returns the labels to plain text, and
// FALSE tells the caller the step was not taken.
BOOL CCustomMenuDouble::SetThicknessStep(double dStep) {
  if (IsPrecisionThicknessEnabled()) {
    m_dThicknessStep = dStep;
    return TRUE;
  }
  m_dThicknessStep = 0;
  return FALSE;
}

BOOL CCustomMenuPointF::IsEqual(const TPOINT<double>& a, const TPOINT<double>& b) const {
  // Each coordinate is compared on its own, and both must match.
  return std::fabs(a.x - b.x) < kSame && std::fabs(a.y - b.y) < kSame;
}
