// CAnnotationText: free text on a slice. The rectangle (geometry, handles, tracking, completion)
// is the text box; the text is the comment string szComments, drawn word-wrapped inside it with
// the horizontal alignment (0 left, 1 centre, 2 right) OR-ed with the vertical value and
// DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL, in the annotation font scaled by the slice zoom.
// There is no label, measurement or profile; showing the text is being visible.
//   Editing: BeginEdit opens an in-place box (TextBoxWindow.h, control id 123456) over the
//   rectangle in the parent's client coordinates, aligned like the text, its font height
//   -|lfHeight| x zoom rounded half away from zero (-1 when that is not negative), margins 0, the
//   text selected and focused; FALSE when locked or the box cannot be made. EndEdit destroys the
//   box, which writes its text into szComments. Nothing is drawn while editing. The box goes with
//   the object at the latest.
//   XML: version 2; ANNOTATION with POINTS, bVisible, bLocked, szComments, dtDate, crLine,
//   dwTextAlignHorizontal, dwTextAlignVertical, LOGFONT (height in points), v3DdPlaneNormal,
//   v3DdPlanePoint, strVolumeState, strMetaData. Reading takes the element after
//   dwTextAlignVertical as the font whatever its name, converting the height from points only for
//   a version above 1, and completes the shape.
//   Registry: after the base values, dwAlignHorizontal and dwAlignVertical (REG_DWORD).
// Run-time class "CAnnotationText" (schema 0). UI thread only.
#pragma once
#include <memory>

#include "viewer/model/AnnotationRectangle.h"
#include "viewer/model/TextBoxWindow.h"

// String ids of the text's property items.
constexpr UINT IDS_PROP_HORIZONTAL_ALIGNMENT = 348;
constexpr UINT IDS_PROP_VERTICAL_ALIGNMENT = 349;
constexpr UINT IDS_PROP_ALIGN_LEFT = 351;
constexpr UINT IDS_PROP_ALIGN_CENTER = 352;
constexpr UINT IDS_PROP_ALIGN_RIGHT = 353;

class CAnnotationText : public CAnnotationRectangle {
  DECLARE_SERIAL(CAnnotationText)

 public:
  static constexpr UINT kTextBoxID = 123456;
  // DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL.
  static constexpr UINT kTextFormat = 0x2050;

  CAnnotationText() : CAnnotationText(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring()) {}
  CAnnotationText(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                  const std::wstring& strMeta);
  ~CAnnotationText() override;

  int GetContextMenuIndex() const override { return 3; }
  int GetIconIndex() const override { return 4; }
  std::wstring GetTypeName() const override { return L"CAnnotationText"; }
  void Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) override;
  std::wstring GetComments() const override { return std::wstring(); }
  void CopyFrom(const C3DObjectBase* pOther) override;
  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  void OnPropertyGridItemChanged(CPropertyGridItem* pItem) override;
  std::wstring GetXML() const override;
  void SetFromXML(const std::wstring& text) override;
  void LoadSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  void SaveSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  void UpdateContextMenu(CMenu* pMenu) override;
  void UpdateLabel() override {}
  void SetShowText(BOOL bShow) override { SetVisible(bShow); }
  BOOL IsShowText() const override { return IsVisible(); }
  BOOL HitTestTextBox(const C3DSlicePlane&, const C2DVectorD&, const C2DVectorD&, CDC*) override { return FALSE; }
  void ComputeColorProfile(const C3DSlicePlane&, const CImage32View&, BOOL) override {}
  void ComputeProfile(const C3DSlicePlane&, const CImage16View&, std::uint16_t, std::int16_t, BOOL, BOOL) override {}
  BOOL HasProfile() const override { return FALSE; }
  virtual BOOL IsEditing() const;

  // pParent null: the main window (as the box's maker resolves it).
  BOOL BeginEdit(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, CCmdTarget* pParent);
  void EndEdit();
  void SetHorizontalAlignment(DWORD dwValue);
  ITextBoxWindow* GetTextBox() const { return m_pTextBox.get(); }

  DWORD dwTextAlignHorizontal = 0;
  DWORD dwTextAlignVertical = 0;

 private:
  std::unique_ptr<ITextBoxWindow> m_pTextBox;
};
