// C3DObjectBase: the root of every object drawn over the images or into the 3D scene (annotations,
// measurements, arch curves, implants, nerve canals, partial-slice cubes). It holds identity (uid, a
// new lower-case GUID), the comment (the process-wide running object number as text), creation
// date, visibility, lock, the line and point colours, the volume state, the element version and the
// rendering method, and the virtual interface the collections, windows, menus and the property grid
// use for every object alike. Run-time class "C3DObjectBase" (schema 0), created with an empty
// volume state. UI thread only: the object counter is a plain process-wide value.
//   Colour commands: a colour chosen in a colour control or the colour dialog (through the installed
//   IColorDialogService; none means cancelled) is applied only when it differs from the current one.
//   Context menu: a locked object's menu loses Delete, Increase/Decrease Size, Color, Points Color,
//   Text Outline and Font...; an unlocked object's menu is left as it is.
//   Registry: LoadSettings reads crLine and crPoints (REG_DWORD) from the native view, else the
//   32-bit view, else keeps the current colours; SaveSettings writes each into the view that already
//   holds it, else the native view.
//   SetLocked stores bLocked, so the lock command and the list's lock column take effect.
#pragma once
#include <string>

#include "foundation/Registry/RegistryEx.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/RuntimeClass.h"
#include "platform/ui/gdi/DC.h"
#include "viewer/model/OleDateTime.h"
#include "viewer/model/Vector2D.h"

class C3DSlicePlane;
class CPropertyGridItem;
class CMenu;
struct NMCOLORSELECT;

// String ids of the property-grid items of the objects.
constexpr UINT IDS_PROP_DEBUG_UID = 337;
constexpr UINT IDS_PROP_COLOR = 338;
constexpr UINT IDS_PROP_POINTS_COLOR = 339;

class C3DObjectBase : public CObject {
  DECLARE_SERIAL(C3DObjectBase)

 public:
  C3DObjectBase() : C3DObjectBase(std::wstring()) {}
  explicit C3DObjectBase(const std::wstring& strVolumeState);
  ~C3DObjectBase() override = default;

  // The running object number: the next object gets the current value + 1.
  static void SetObjectCounter(int value);
  static int GetObjectCounter();

  virtual void Serialize() {}
  virtual void AssertValid() const {}
  virtual void Dump() const {}

  virtual int GetContextMenuIndex() const { return -1; }
  virtual int GetIconIndex() const { return -1; }
  virtual std::wstring GetTypeName() const { return L"C3DObjectBase"; }
  virtual void SetVisible(BOOL bShow) { bVisible = bShow; }
  virtual BOOL IsVisible() const { return bVisible; }
  virtual void SetRenderingMethod(BYTE method) { m_renderingMethod = method; }
  virtual BOOL IsSelected() const { return FALSE; }
  virtual void SetSelected(BOOL) {}
  virtual void Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags);
  virtual void OnCollectionPass() {}
  virtual std::wstring GetComments() const { return szComments; }
  virtual void SetLocked(BOOL bLock) { bLocked = bLock ? TRUE : FALSE; }
  virtual BOOL IsLocked() const { return bLocked; }
  virtual void SetLineColor(COLORREF color) { crLine = color; }
  virtual void SetPointColor(COLORREF color) { crPoints = color; }
  virtual COLORREF GetLineColor() const { return crLine; }
  virtual COLORREF GetPointColor() const { return crPoints; }
  virtual BOOL HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point, CDC* pDC);
  virtual void CopyFrom(const C3DObjectBase* pOther);
  virtual void FillPropertyGrid(CPropertyGridItem* pCategory);
  virtual void FillExtendedPropertyGrid(CPropertyGridItem* pCategory) { FillPropertyGrid(pCategory); }
  virtual void OnPropertyGridItemChanged(CPropertyGridItem* pItem);
  virtual void RefreshPropertyGrid(CPropertyGridItem* pCategory);
  virtual void RefreshExtendedPropertyGrid(CPropertyGridItem* pCategory);
  virtual std::wstring GetXML() const { return std::wstring(); }
  virtual void SetFromXML(const std::wstring&) {}
  virtual void LoadSettings(HKEY hRoot, const std::wstring& strSubKey);
  virtual void SaveSettings(HKEY hRoot, const std::wstring& strSubKey);
  virtual BOOL IsTracking() const { return FALSE; }
  virtual BOOL OnLineColorSelected(const NMCOLORSELECT* pNotify, LRESULT* pResult);
  virtual BOOL ChooseLineColor();
  virtual void UpdateLineColorControl(CCmdUI* pCmdUI);
  virtual void UpdateLineColorSelector(CCmdUI* pCmdUI);
  virtual BOOL OnPointColorSelected(const NMCOLORSELECT* pNotify, LRESULT* pResult);
  virtual BOOL ChoosePointColor();
  virtual void UpdatePointColorControl(CCmdUI* pCmdUI);
  virtual void UpdatePointColorSelector(CCmdUI* pCmdUI);
  virtual void OnUpdateIncreaseSize(CCmdUI*) {}
  virtual void IncreaseSize() {}
  virtual void OnUpdateDecreaseSize(CCmdUI*) {}
  virtual void DecreaseSize() {}
  virtual void UpdateContextMenu(CMenu* pMenu);

  BYTE GetRenderingMethod() const { return m_renderingMethod; }
  int GetLogChannel() const { return m_iLogChannel; }

  std::wstring strVolumeState;
  std::wstring szComments;
  std::wstring uid;
  COleDateTime dtDate;
  BOOL bVisible = TRUE;
  BOOL bLocked = FALSE;
  COLORREF crLine = 0;
  COLORREF crPoints = 0;

 protected:
  C3DObjectBase(const C3DObjectBase&) = default;
  C3DObjectBase& operator=(const C3DObjectBase&) = default;

  int m_iLogChannel = -1;

 public:
  int version = 1;

 protected:
  BYTE m_renderingMethod = 1;
};
