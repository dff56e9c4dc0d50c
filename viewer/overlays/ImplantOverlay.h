// CImplantOverlay: one planned dental implant placed in the volume, a 3D object of the document's
// implant collection. It holds the implant solid (placement, colour, mesh, bounding volumes and the
// handle cylinder by which the user grabs it), the library or custom-database data it was made from,
// the raw model bytes (binary or ASCII STL) and the drawing opacities.
//   Library implants take their mesh from a model file of the implant library; custom implants
//   always build theirs from two diameters and two lengths (BuildParametricImplantSTL, 20 segments).
//   Colours are 0x00BBGGRR words; the setters store them with alpha 255, the getters return them
//   without alpha. Dimensions in millimetres; values below 2^-23 are raised to 2^-23.
//   Persistence is the OBJECT_3D element (WriteObjectXML / SetFromXML); the solid travels in it as
//   the node-tree text of its "CImplant" node (without the XML declaration, so the element stays
//   well-formed XML). Model data, when written, is base64 with the data type "STL" (custom and STL
//   library models) or the model file's extension upper-cased ("DAT": still enciphered).
//   Drawing (Render) and hit tests need the image window's OpenGL context current; everything runs
//   on the user-interface thread.
#pragma once
#include <string>
#include <vector>

#include "geometry/GeometricObject.h"
#include "geometry/Implant/Implant.h"
#include "viewer/document/AttitudeLinks.h"
#include "viewer/model/ImplantRenderSource.h"
#include "viewer/model/ObjectBase.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/VectorText.h"

struct CPixelRect;

class CRenderContext;
class C3DSlicePlane;

// String ids of the implant's property-grid items.
constexpr UINT IDS_PROP_IMPLANT_PLATFORM_DIAMETER = 401;
constexpr UINT IDS_PROP_IMPLANT_ENOSSAL_DIAMETER = 402;
constexpr UINT IDS_PROP_IMPLANT_ENOSSAL_LENGTH = 403;
constexpr UINT IDS_PROP_IMPLANT_MODEL = 406;
constexpr UINT IDS_PROP_IMPLANT_DESCRIPTION = 407;
constexpr UINT IDS_PROP_IMPLANT_HANDLE_COLOR = 417;
constexpr UINT IDS_PROP_IMPLANT_HANDLE_LENGTH = 418;
constexpr UINT IDS_PROP_IMPLANT_HANDLE_RADIUS = 419;
constexpr UINT IDS_PROP_IMPLANT_OPACITY_3D = 473;
constexpr UINT IDS_PROP_IMPLANT_OPACITY_CS = 474;
constexpr UINT IDS_PROP_IMPLANT_UPPER_DIAMETER = 530;
constexpr UINT IDS_PROP_IMPLANT_LOWER_DIAMETER = 531;
constexpr UINT IDS_PROP_IMPLANT_UPPER_LENGTH = 589;
constexpr UINT IDS_PROP_IMPLANT_LOWER_LENGTH = 590;
constexpr UINT IDS_PROP_IMPLANT_TOTAL_LENGTH = 591;

// The implant tool's registry key (HKCU) and the key of the text-box formats.
inline constexpr const wchar_t* kImplantOverlayKey = L"SOFTWARE\\Halvex\\Orvella\\Annotations\\ImplantOverlay";

class CImplantOverlay : public C3DObjectBase,
                        public COpenGLStencilUtil,
                        public IImplantOverlayObject,
                        public IImplantRenderSource,
                        public IImplantAxes {
  DECLARE_SERIAL(CImplantOverlay)

 public:
  // The smallest dimension stored, 2^-23.
  static constexpr double kMinimumDimension = 1.1920928955078125e-7;

  CImplantOverlay();
  // A copy through the source's OBJECT_3D element with model data, under a new uid; the custom flag
  // and the rendering method are taken from the source.
  CImplantOverlay(const CImplantOverlay& source);
  CImplantOverlay& operator=(const CImplantOverlay&) = delete;
  ~CImplantOverlay() override;

  // ---- C3DObjectBase ----
  int GetContextMenuIndex() const override { return 7; }
  int GetIconIndex() const override { return 7; }
  std::wstring GetTypeName() const override { return L"CImplantOverlay"; }
  void SetRenderingMethod(BYTE method) override;
  BOOL IsSelected() const override { return m_bSelected; }
  void SetSelected(BOOL bSelected) override;
  std::wstring GetComments() const override { return GetLabelText(); }
  void SetLineColor(COLORREF color) override;
  void SetPointColor(COLORREF color) override { SetHandleColor(color); }
  COLORREF GetLineColor() const override;
  COLORREF GetPointColor() const override;
  // The plane point (mm) as a volume point, tested with the slice normal.
  BOOL HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point, CDC* pDC) override;
  // The other object's line and point colour fields and rendering method; from an implant also the
  // handle colour, length (laid out symmetrically) and radius and both opacities. Neither the implant
  // colour nor its dimensions or mesh.
  void CopyFrom(const C3DObjectBase* pOther) override;
  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  void FillExtendedPropertyGrid(CPropertyGridItem* pCategory) override;
  void OnPropertyGridItemChanged(CPropertyGridItem* pItem) override;
  std::wstring GetXML() const override { return WriteObjectXML(false); }
  void SetFromXML(const std::wstring& text) override;
  // The tool settings crColorHandle, fmmHandleLength, fmmHandleRadius, ucOpacityCS and ucOpacity3D;
  // a missing value keeps the current one.
  void LoadSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  void SaveSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  BOOL IsTracking() const override { return m_iTrackedPart != 0; }
  // The base's removals of a locked object, then "Properties..." unless implant planning is enabled
  // and the implant is unlocked.
  void UpdateContextMenu(CMenu* pMenu) override;

  // ---- IImplantOverlayObject ----
  bool HasModelData() const override { return !m_strRawSTLData.empty(); }
  std::vector<std::wstring>& GetLinkedLabelUids() override { return m_lstTextBoxUID; }
  // The collection's call: the handle draws with the context's closed unit cylinder, the solid
  // without a list; the second argument is the drawing type.
  void Render(CRenderContext* pContext, COLORREF type, BOOL bCheck) override;
  // 0 nothing, 1 the body, 2 the handle, within 0.1 mm: a selected implant by the line through the
  // point along the direction, an unselected one by the point alone; "3Shape" models test the handle
  // first. A hidden implant is never hit.
  BOOL HitTestBodyAndHandle(const C3DVectorD& point, const C3DVectorD& direction) override;
  // The image windows' drags: the tracked part and grab offset, the position and the main axis (the
  // sub axis kept, or the old main axis taken as the other direction when it is parallel).
  void SetDragState(int iPart, const C3DVectorD& offset) override {
    m_iTrackedPart = iPart;
    m_v3DdGrabOffset = offset;
  }
  int GetDragPart() const override { return m_iTrackedPart; }
  C3DVectorD GetDragOffset() const override { return m_v3DdGrabOffset; }
  C3DVectorD GetPlacement() const override { return m_implant.v3dtfPosition; }
  void MoveImplantTo(const C3DVectorD& point) override { MoveTo(point); }
  C3DVectorD GetMainAxis() const override { return m_implant.v3dtfMainDirection; }
  void SetMainAxis(const C3DVectorD& axis) override;

  // ---- IImplantAxes: what the document aligns the volume to ----
  C3DVectorD GetPositionMM() const override { return m_implant.v3dtfPosition; }
  C3DVectorD GetSecondAxis() const override { return m_implant.v3dtfSubDirection; }
  std::wstring GetVolumeState() const override { return strVolumeState; }

  // ---- IImplantRenderSource ----
  std::wstring GetImplantId() const override { return uid; }
  bool IsImplantShown() const override { return IsVisible() != FALSE; }
  CNode BuildLoadImplantNode() const override;
  const CImplant& GetImplantSolid() const override { return m_implant; }
  const std::string& GetRawModelBytes() const override { return m_strRawSTLData; }
  // The library's model file of m_strModelUID (the document's implant database); empty without one.
  std::wstring GetModelFilePath() const override;

  // ---- Drawing ----
  // Types: 0 lit solid on the normal side of the slice, 1 filled cross-section with an outline,
  // 3 as 0 plus the far side translucent, 4 the cross-section's outline, 5 the surface's contour in
  // the slice and the handle ("3Shape" models always); other types draw nothing. With bCheck set
  // only an implant whose bounding volumes the slice plane cuts is drawn.
  void Render(const C3DSlicePlane* pPlane, int iType, BOOL bCheck);

  // ---- Placement and handle ----
  void MoveTo(const C3DVectorD& point);
  void MoveTo(double x, double y, double z) { MoveTo(C3DVectorD(x, y, z)); }
  void SetAxis(const C3DVectorD& main, const C3DVectorD& sub);
  void SetHandleLength(double length);
  void SetHandleRadius(double radius);
  void SetHandleColor(COLORREF color);
  double GetHandleLength() const { return m_implant.m_handle.GetMaxMainAxis() - m_implant.m_handle.GetMinMainAxis(); }
  double GetHandleRadius() const { return m_implant.m_handle.GetRadius(); }
  void UpdateHandleMode();
  bool Is3ShapeModel() const { return m_strManufacturer == L"3Shape"; }

  // ---- Mesh ----
  // The raw model bytes (read from the library's model file when there are none) parsed as binary,
  // else ASCII STL into the solid's mesh, with its bounding volumes, unit model axes and a handle
  // of -2R..2R and radius 2R / 50 (R the farthest vertex from the model origin). Without model bytes
  // nothing changes.
  void LoadModelMesh();
  // The bounding cylinder's radius and its lowest and highest main-axis coordinate (0 without mesh).
  void GetModelExtent(double& radius, double& lowest, double& highest) const;

  // ---- Library and custom entries ----
  bool SetCustomManufacturer(double upperDiameter, double lowerDiameter, double upperLength, double lowerLength,
                             const std::wstring& strModelName, const std::wstring& strDescription);
  bool SetParametricDimensions(double upperDiameter, double lowerDiameter, double upperLength, double lowerLength);
  bool LoadParametricModel(const std::wstring& strPath, const std::wstring& strModelUID);
  bool LoadLibraryModel(const std::wstring& strPath, const std::wstring& strModelUID);
  bool ReadParametricEntry(const std::wstring& text, const std::wstring& strModelUID);
  bool ReadLibraryEntry(const std::wstring& text, const std::wstring& strModelUID);

  // ---- Texts ----
  // The name (the comments, else the model name), a line break and "L:<total> x D:<upper> mm" (one
  // diameter) or "... x D:<upper> x <lower> mm" (a custom implant whose diameters differ by 1e-6 or
  // more), numbers "%.2f".
  std::wstring GetLabelText() const override;
  // The text-box text from strImplantTextboxFormat (total, diameter) or strImplantTextboxFormat2
  // (total, upper, lower diameter).
  std::wstring GetDimensionText() const;
  // Reads the two text-box formats (HKLM, then HKCU over it); a format that does not hold exactly
  // the float conversions of its default is replaced by the default. Done once before the first
  // text; call again to re-read.
  static void LoadTextboxFormats();

  // ---- Persistence ----
  std::wstring WriteObjectXML(bool bWithModelData) const;
  double GetTotalLength() const { return m_fmmEnossalLengthUpper + m_fmmEnossalLengthLower; }

  CImplant m_implant;
  std::wstring m_strManufacturer;
  std::wstring m_strProductLine;
  std::wstring m_strSystemType;
  std::wstring m_strModelName;
  std::wstring m_strAbutment;
  std::wstring m_strProductLineDescription;
  std::wstring m_strModelDescription;
  std::wstring m_strFileName;
  std::wstring m_strModelUID;
  std::wstring m_strLabel;
  double m_fmmPlatformDiameter = 0;
  double m_fmmEnossalDiameterUpper = 0;
  double m_fmmEnossalDiameterLower = 0;
  double m_fmmEnossalLengthUpper = 0;
  double m_fmmEnossalLengthLower = 0;
  C3DVectorD m_v3DdSTLMainAxis{1, 0, 0};
  C3DVectorD m_v3DdSTLSubAxis{0, 1, 0};
  std::string m_strRawSTLData;
  int m_bSelected = 0;
  int m_iTrackedPart = 0;  // 0 none, 1 body, 2 handle (set by the image window while dragging)
  int m_bCustom = 0;
  BYTE m_byteOpacityCS = 80;
  BYTE m_byteOpacity3D = 80;
  std::vector<std::wstring> m_lstTextBoxUID;
  C3DVectorD m_v3DdGrabOffset{0, 0, 0};

 private:
  // The model bytes written with the element and their data type.
  std::string ModelDataForXML(std::wstring& strDataType) const;
  void SetHandleShape(double maxMainAxis, double minMainAxis, double radius);
  void DrawLit(const C3DSlicePlane& plane, int iType, std::uint32_t rgbaImplant, std::uint32_t rgbaHandle);
  void DrawCrossSection(int iType, std::uint32_t rgbaImplant, const CPixelRect& image);
  void DrawContour(std::uint32_t rgbaImplant, std::uint32_t rgbaHandle, const CPixelRect& image);
  void SetSolidColors(std::uint32_t rgbaImplant, std::uint32_t rgbaHandle, BYTE alpha);
};
