// Custom value menus, as far as their edit and value dialogs use them: an ordered list of labelled
// values with the names of its built-in resource and per-user file, the gallery item collection it
// fills, assignment (a deep copy that takes the names and the gallery pointer along), saving to the
// per-user XML file ("CustomMenu" root, one MenuItem element per entry, numbers written "%g" in the
// C locale; an empty menu deletes the file and writes none), reading that form (Load appends every
// MenuItem of the root; numbers are read up to the first character that cannot continue them, an
// absent or non-numeric attribute as 0), the built-in defaults (the program's XML resources, names
// matched without case; LoadDefault) and the path of the per-user file. Every gallery item carries
// its entry's value (std::any payload). The views' use of the galleries is not here.
// Indexing an entry outside the menu throws std::invalid_argument. User-interface thread only.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CXTPControlGalleryItems;
class CXmlDocument;

// Writes the document to a temporary file beside the path (its folder made when missing) and
// renames it over the path, so a failed or interrupted write leaves the old file as it was.
bool SaveXmlReplacing(CXmlDocument& doc, const std::wstring& strPath);

template <class T>
struct TPOINT {
  T x{};
  T y{};
};

template <class T>
struct CCustomMenuData {
  std::wstring strLabel;
  T value{};
};

// iMaxCustomMenuItems: HKCU, else HKLM, Settings value, default 15; 0 or less counts as 1.
int ReadMaxCustomMenuItems();
// The limit read once: the value start-up gives SetMaxCustomMenuItems, else read on first use.
int GetMaxCustomMenuItems();
void SetMaxCustomMenuItems(int nItems);

class CXTPControlGallery;
// A gallery over a menu's items: as wide as an item, at most nMaxRows rows high (+2 pixels); it
// scrolls when there are more items.
CXTPControlGallery* CreateMenuGallery(const std::shared_ptr<CXTPControlGalleryItems>& pItems, UINT nID, int nMaxRows);

template <class T>
class CCustomMenu {
 public:
  explicit CCustomMenu(const std::wstring& strResourceName = L"") : m_strResourceName(strResourceName) {}
  virtual ~CCustomMenu() = default;
  CCustomMenu(const CCustomMenu&) = default;
  CCustomMenu& operator=(const CCustomMenu&) = default;

  int GetSize() const { return static_cast<int>(m_entries.size()); }
  CCustomMenuData<T>& ElementAt(int i) {
    if (i < 0 || i >= GetSize()) throw std::invalid_argument("custom menu index");
    return m_entries[static_cast<std::size_t>(i)];
  }
  const CCustomMenuData<T>& GetAt(int i) const { return const_cast<CCustomMenu*>(this)->ElementAt(i); }
  void AddItem(const std::wstring& strLabel, const T& value) { m_entries.push_back({strLabel, value}); }
  void RemoveAll() { m_entries.clear(); }
  // The entries replaced by these; names and gallery pointer stay.
  void SetEntries(std::vector<CCustomMenuData<T>> entries) { m_entries = std::move(entries); }
  const std::vector<CCustomMenuData<T>>& GetEntries() const { return m_entries; }

  // Appends the built-in default entries of the resource name; FALSE without such a resource.
  BOOL LoadDefault();
  // FALSE when the file is missing or unreadable or holds no root element.
  virtual BOOL LoadFile(const std::wstring& strPath);
  virtual BOOL Load(const std::wstring& strText);

  virtual BOOL IsEqual(const T&, const T&) const { return FALSE; }
  virtual void SwapItems(int i, int j) {
    if (i < 0 || j < 0 || i >= GetSize() || j >= GetSize()) return;
    std::swap(m_entries[static_cast<std::size_t>(i)], m_entries[static_cast<std::size_t>(j)]);
  }
  // Rebuilds the gallery items: one per entry, id = entry index, caption = the entry's caption.
  virtual void FillGallery(BOOL bReverse);
  virtual BOOL Save(const std::wstring& strPath);
  // The per-user file: the folder named by strCustomMenuFolder (HKCU over HKLM, expanded), else the
  // roaming application-data folder with "Halvex\Orvella", then "CustomMenu", the resource name and
  // ".xml". Empty when no base folder is known.
  std::wstring GetCustomDataFolderPath() const;

  std::wstring m_strResourceName;
  std::wstring m_strFolderName = L"CustomMenu";
  std::wstring m_strFolderValueName = L"strCustomMenuFolder";
  CXTPControlGalleryItems* m_pGalleryItems = nullptr;

 protected:
  virtual std::wstring GetCaption(int i) const { return GetAt(i).strLabel; }
  // The value a gallery item carries.
  virtual T GetItemValue(int i) const { return GetAt(i).value; }
  // The width a gallery item starts from.
  virtual int GetMinimumItemWidth() const { return 0; }
  // The value attributes of one MenuItem element, in their order.
  virtual std::vector<std::pair<std::wstring, double>> ValueAttributes(const T& value) const = 0;
  // The value of a MenuItem element's attributes (read as the numbers of ValueAttributes' names).
  virtual T ValueFromAttributes(const std::vector<double>& numbers) const = 0;
  std::vector<CCustomMenuData<T>> m_entries;
};

class CCustomMenuDouble : public CCustomMenu<double> {
 public:
  using CCustomMenu::CCustomMenu;
  BOOL IsEqual(const double& a, const double& b) const override;
  // The label, or with a thickness step "%s (%.3fmm)" of the label and the rounded value.
  std::wstring GetItemLabel(int i) const;
  // Stores the step when precision thickness values are enabled (TRUE), else 0 (FALSE).
  BOOL SetThicknessStep(double dStep);
  double m_dThicknessStep = 0;

 protected:
  std::wstring GetCaption(int i) const override { return GetItemLabel(i); }
  double GetItemValue(int i) const override;
  int GetMinimumItemWidth() const override { return 100; }
  std::vector<std::pair<std::wstring, double>> ValueAttributes(const double& value) const override {
    return {{L"value", value}};
  }
  double ValueFromAttributes(const std::vector<double>& numbers) const override { return numbers.at(0); }
};

class CCustomMenuPointF : public CCustomMenu<TPOINT<double>> {
 public:
  using CCustomMenu::CCustomMenu;
  BOOL IsEqual(const TPOINT<double>& a, const TPOINT<double>& b) const override;

 protected:
  std::vector<std::pair<std::wstring, double>> ValueAttributes(const TPOINT<double>& value) const override {
    return {{L"x", value.x}, {L"y", value.y}};
  }
  TPOINT<double> ValueFromAttributes(const std::vector<double>& numbers) const override {
    return {numbers.at(0), numbers.at(1)};
  }
};

extern template class CCustomMenu<double>;
extern template class CCustomMenu<TPOINT<double>>;
extern template class CCustomMenu<std::wstring>;
