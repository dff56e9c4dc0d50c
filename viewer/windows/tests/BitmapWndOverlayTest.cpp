// The image window's overlays: 3D objects drawn on the shared GL context through each window's own
// framebuffer (GDI and texture paths), the labels, the brush circle, the tool cursors and the hit
// tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/Gl.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/RenderContext.h"
#include "viewer/shell/FeatureSet.h"
#include "viewer/windows/BitmapWnd.h"
#include "viewer/windows/ResourceCursors.h"
#include "viewer/windows/tests/ImageDifference.h"

namespace bitmapwnd_overlay_test {

// An implant that draws a red square of 10 mm (the shared unit-square list) at the plane centre and
// records what the window handed it.
class CFakeImplant : public C3DObjectBase, public IImplantOverlayObject {
 public:
  bool HasModelData() const override { return true; }
  std::vector<std::wstring>& GetLinkedLabelUids() override { return m_labels; }
  void Render(CRenderContext* pContext, COLORREF color, BOOL) override {
    ++renders;
    lastColour = color;
    lastMethod = GetRenderingMethod();
    if (!pContext) return;
    listBase = pContext->GetList(0);
    const C3DVectorD c = pContext->GetPlane().GetCenterMM();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glColor3f(1, 0, 0);
    glPushMatrix();
    glTranslated(c.x, c.z, -c.y + 0.5);  // GL (x, z, -y); just in front of the plane, towards the eye
    glScaled(10, 10, 10);
    glCallList(pContext->GetList(1));
    glPopMatrix();
  }
  BOOL HitTestBodyAndHandle(const C3DVectorD&, const C3DVectorD&) override { return FALSE; }

  int renders = 0;
  COLORREF lastColour = 0xFFFFFFFF;
  BYTE lastMethod = 0;
  unsigned listBase = 0;

 private:
  std::vector<std::wstring> m_labels;
};

// An implant of two squares off the plane centre, orange up and left of it and blue down and right
// (shared unit-square list), so a scene turned over or with red and blue swapped shows.
class CTwoSquareImplant : public C3DObjectBase, public IImplantOverlayObject {
 public:
  bool HasModelData() const override { return true; }
  std::vector<std::wstring>& GetLinkedLabelUids() override { return m_labels; }
  void Render(CRenderContext* pContext, COLORREF, BOOL) override {
    if (!pContext) return;
    const C3DVectorD c = pContext->GetPlane().GetCenterMM();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    const struct {
      double dx, dy;
      float r, g, b;
    } kSquares[] = {{-8, 5, 1.0f, 0.5f, 0.0f}, {6, -4, 0.0f, 0.2f, 1.0f}};
    for (const auto& q : kSquares) {
      glColor3f(q.r, q.g, q.b);
      glPushMatrix();
      glTranslated(c.x + q.dx, c.z + q.dy, -c.y + 0.5);
      glScaled(4, 4, 4);
      glCallList(pContext->GetList(1));
      glPopMatrix();
    }
  }
  BOOL HitTestBodyAndHandle(const C3DVectorD&, const C3DVectorD&) override { return FALSE; }

 private:
  std::vector<std::wstring> m_labels;
};

// A w x h grey image on a plane with the normal along volume y (so the plane lies in GL's x-y
// plane and the camera looks along GL -z).
void FillGrey(CBitmapWnd& wnd, int w, int h, BYTE grey, double mmPerVoxel = 0.5) {
  CArray2D<unsigned short> raw(0, w - 1, 0, h - 1);
  C3DSlicePlane plane;
  plane.fWidthVx = w, plane.fHeightVx = h, plane.fMMPerVoxel = mmPerVoxel;
  plane.vectNormal = C3DVectorD(0, -1, 0), plane.vectVertical = C3DVectorD(0, 0, 1);
  plane.vectCenter = C3DVectorD(w / 2.0, 0, h / 2.0);
  plane.dDistanceFromEye = 100;
  wnd.AddRawImage(plane, raw, nullptr);
  wnd.m_a2dRGBImage.SetBoundsWithMode(0, w - 1, 0, h - 1, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) wnd.m_a2dRGBImage(x, y) = RGBQUAD{grey, static_cast<BYTE>(grey + x % 3), grey, 0};
  wnd.m_dAspectRatio = static_cast<double>(h) / w;
  wnd.PrepareTextureImage();
}

class BitmapWndOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApplication<QApplication>();
    ResetViewerGlobals();
    ViewerGlobals().dVoxelsPerMM = 2.0;  // the eye at the plane's own voxel size
    doc = std::make_unique<CSellanDoc>();
    CBitmapWnd::DrawSettings() = CBitmapWnd::CDrawSettings();
  }
  void TearDown() override {
    CBitmapWnd::DrawSettings() = CBitmapWnd::CDrawSettings();
    ResetViewerGlobals();
  }
  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
};

// The implant's square in the GDI path (composited, black transparent) and the texture path, with
// the rendering modes each path and the "3D Drawing on Slices" setting give.
TEST_F(BitmapWndOverlayTest, ImplantsDrawOverTheImageInBothPaths) {
  auto* pImplant = new CFakeImplant;
  doc->m_implants.AddObject(pImplant, TRUE, FALSE);
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillGrey(wnd, 80, 60, 90);
  const CRect rect(0, 0, 160, 120);
  const struct {
    BOOL bHighResolution, b3DOnSlices;
    BYTE method;
    COLORREF colour;
  } kCases[] = {{FALSE, FALSE, 4, 4}, {FALSE, TRUE, 4, 4}, {TRUE, FALSE, 4, 4}, {TRUE, TRUE, 1, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "high resolution " << c.bHighResolution << ", 3D " << c.b3DOnSlices);
    CBitmapWnd::DrawSettings().bEnable3DDrawingOnPlanes = c.b3DOnSlices;
    wnd.m_slicePlane.bHighResolution = c.bHighResolution;
    wnd.m_dwFlags = WF_ANNOTATIONS;  // without the implant bit nothing renders
    pImplant->renders = 0;
    const QImage without = wnd.RenderToBitmap(rect, FALSE);
    EXPECT_EQ(pImplant->renders, 0);
    wnd.m_dwFlags = WF_ANNOTATIONS | WF_IMPLANTS;
    const QImage picture = wnd.RenderToBitmap(rect, FALSE);
    if (wnd.GetMaxTextureSize() <= 0 && c.bHighResolution) continue;  // no GL here: the texture path blits
    ASSERT_EQ(pImplant->renders, 1);
    EXPECT_NE(pImplant->listBase, 0u);
    EXPECT_EQ(pImplant->listBase, CBitmapWnd::GetSharedListBase());
    EXPECT_EQ(pImplant->lastMethod, c.method);
    EXPECT_EQ(pImplant->lastColour, c.colour);
    // 10 mm at 4 pixels per mm: a 40-pixel red square at the centre; the image elsewhere.
    const QRgb centre = picture.pixel(80, 60), corner = picture.pixel(20, 20);
    EXPECT_GT(qRed(centre), 200);
    EXPECT_LT(qGreen(centre), 40);
    EXPECT_NEAR(qRed(corner), 90, 3);
    EXPECT_GT(qRed(picture.pixel(80 + 17, 60 - 17)), 200);
    EXPECT_NEAR(qRed(picture.pixel(80 + 23, 60)), 90, 3);
    EXPECT_EQ(picture.pixel(20, 20), without.pixel(20, 20));
  }
}

// The GDI path renders the scene while the image is blitted and composites it from the
// framebuffer's own rows and byte order: the picture is the blitted image with the whole scene
// (DrawOpenGLPart, black transparent) over it, also where the image leaves bands at the sides.
TEST_F(BitmapWndOverlayTest, GdiPathPictureIsTheBlitWithTheWholeSceneOverIt) {
  doc->m_implants.AddObject(new CTwoSquareImplant, TRUE, FALSE);
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillGrey(wnd, 80, 60, 90);
  wnd.m_slicePlane.bHighResolution = FALSE;
  wnd.m_dwFlags = WF_ANNOTATIONS | WF_IMPLANTS;
  wnd.m_crBackground = RGB(0, 0, 60);
  for (const CSize size : {CSize(160, 120), CSize(220, 130)}) {
    SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
    const CRect rect(0, 0, size.cx, size.cy);
    wnd.LayoutImage(size.cx, size.cy, TRUE);
    QImage picture(size.cx, size.cy, QImage::Format_RGB32);
    picture.fill(Qt::white);
    CDC dc(&picture);
    wnd.Draw(&dc, rect);
    const QImage scene = wnd.DrawOpenGLPart(rect, wnd.m_slicePlane, FALSE);
    ASSERT_FALSE(scene.isNull()) << "no GL context";
    QImage expected(size.cx, size.cy, QImage::Format_RGB32);
    expected.fill(Qt::white);
    CDC expectedDC(&expected);
    wnd.BlitImage(&expectedDC);
    CBitmapWnd::CompositeTransparentBlack(scene, expected);
    wnd.DrawBackground(&expectedDC, rect);
    EXPECT_EQ(FirstDifference(picture, expected), "");
    // 4 pixels per mm about the image centre: orange 8 mm left and 5 mm up, blue 6 mm right, 4 down.
    const CRect image = wnd.GetImageRect();
    const int cx = image.left + image.Width() / 2, cy = image.top + image.Height() / 2;
    const QRgb orange = picture.pixel(cx - 32, cy - 20), blue = picture.pixel(cx + 24, cy + 16);
    EXPECT_GT(qRed(orange), 200);
    EXPECT_NEAR(qGreen(orange), 128, 3);
    EXPECT_LT(qBlue(orange), 30);
    EXPECT_LT(qRed(blue), 30);
    EXPECT_GT(qBlue(blue), 200);
    EXPECT_NEAR(qRed(picture.pixel(cx + 24, cy - 20)), 90, 3);  // the image where no square lies
  }
}

// After OnImageChanged the texture path draws the new display image, in the window and in a copy
// of it made before any drawing.
TEST_F(BitmapWndOverlayTest, TexturePathDrawsTheImageOfTheLastChange) {
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillGrey(wnd, 80, 60, 40);
  wnd.m_slicePlane.bHighResolution = TRUE;
  const CRect rect(0, 0, 160, 120);
  const QImage before = wnd.RenderToBitmap(rect, FALSE);
  ASSERT_GT(wnd.GetMaxTextureSize(), 0) << "no GL context";
  EXPECT_NEAR(qRed(before.pixel(80, 60)), 40, 3);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) wnd.m_a2dRGBImage(x, y) = RGBQUAD{200, 200, 200, 0};
  wnd.OnImageChanged();
  CBitmapWnd copy(wnd);
  for (CBitmapWnd* pWnd : {&wnd, &copy}) {
    const QImage after = pWnd->RenderToBitmap(rect, FALSE);
    ASSERT_FALSE(after.isNull());
    EXPECT_NEAR(qRed(after.pixel(80, 60)), 200, 3);
    EXPECT_NEAR(qRed(after.pixel(10, 10)), 200, 3);
  }
}

// Windows of different sizes draw through their own framebuffers on the one context: drawing one
// between two drawings of the other changes nothing.
TEST_F(BitmapWndOverlayTest, WindowsKeepTheirOwnFramebuffers) {
  CBitmapWnd a(1, L"A", doc.get()), b(2, L"B", doc.get());
  FillGrey(a, 64, 48, 40);
  FillGrey(b, 50, 50, 160);
  a.m_slicePlane.bHighResolution = b.m_slicePlane.bHighResolution = TRUE;
  const QImage a1 = a.RenderToBitmap(CRect(0, 0, 128, 96), FALSE);
  const QImage b1 = b.RenderToBitmap(CRect(0, 0, 300, 200), FALSE);
  const QImage a2 = a.RenderToBitmap(CRect(0, 0, 128, 96), FALSE);
  const QImage b2 = b.RenderToBitmap(CRect(0, 0, 300, 200), FALSE);
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(b1, b2);
  EXPECT_NEAR(qRed(a1.pixel(64, 48)), 40, 3);
  EXPECT_NEAR(qRed(b1.pixel(150, 100)), 160, 3);
}

// The orientation indicator (the document's head mesh in its colour) sits in the corner the
// document's position names, only on the texture path and only in a window that draws it.
TEST_F(BitmapWndOverlayTest, OrientationIndicatorSitsInTheChosenCorner) {
  ASSERT_FALSE(doc->GetRavoHumanHead().Empty());
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillGrey(wnd, 100, 100, 0);
  wnd.m_slicePlane.bHighResolution = TRUE;
  doc->m_crOrientationIndicator = RGB(255, 255, 255);
  const CRect rect(0, 0, 200, 200);
  // Lit pixels per quadrant: 0 bottom-left, 1 bottom-right, 2 top-left, 3 top-right.
  auto quadrants = [](const QImage& image) {
    std::array<int, 4> lit{};
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGreen(image.pixel(x, y)) > 30) ++lit[(y < image.height() / 2 ? 2 : 0) + (x >= image.width() / 2 ? 1 : 0)];
    return lit;
  };
  wnd.m_bDrawOrientationIndicator = FALSE;
  doc->m_ravoImageData.uiOrientationIndicatorPos = 1;
  EXPECT_EQ(quadrants(wnd.RenderToBitmap(rect, FALSE)), (std::array<int, 4>{}));
  wnd.m_bDrawOrientationIndicator = TRUE;
  if (wnd.GetMaxTextureSize() <= 0 && CBitmapWnd::GetSharedListBase() == 0) GTEST_FAIL() << "no GL context";
  for (unsigned position = 0; position <= 4; ++position) {
    doc->m_ravoImageData.uiOrientationIndicatorPos = position;
    const std::array<int, 4> lit = quadrants(wnd.RenderToBitmap(rect, FALSE));
    for (int q = 0; q < 4; ++q)
      EXPECT_EQ(lit[q] > 50, position > 0 && q == static_cast<int>(position) - 1) << position << " " << q;
  }
  wnd.m_slicePlane.bHighResolution = FALSE;  // the GDI path draws no indicator
  doc->m_ravoImageData.uiOrientationIndicatorPos = 1;
  EXPECT_EQ(quadrants(wnd.RenderToBitmap(rect, FALSE)), (std::array<int, 4>{}));
}

// The area label needs its flag and a positive area; the volume label a positive airway volume.
TEST_F(BitmapWndOverlayTest, LabelsNeedTheirFlagAndAPositiveValue) {
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillGrey(wnd, 100, 100, 0);
  wnd.m_crBackground = RGB(0, 0, 0);
  const CRect rect(0, 0, 200, 200);
  auto lit = [](const QImage& image, int top) {
    int count = 0;
    for (int y = top; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) count += qRed(image.pixel(x, y)) > 100 ? 1 : 0;
    return count;
  };
  const struct {
    BYTE bShow;
    float area;
    bool bLabel;
  } kAreas[] = {{FALSE, 12.5f, false}, {TRUE, 0.0f, false}, {TRUE, 12.5f, true}};
  for (const auto& c : kAreas) {
    wnd.m_bShowAreaLabel = c.bShow;
    wnd.m_fMarkedAreaMM2 = c.area;
    const QImage picture = wnd.RenderToBitmap(rect, FALSE);
    EXPECT_EQ(lit(picture, 100) > 20, c.bLabel) << int(c.bShow) << " " << c.area;
    EXPECT_EQ(lit(picture, 0) - lit(picture, 100), 0);  // only in the band of the bottom 100 rows
  }
  for (const float volume : {0.0f, 250.0f}) {
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    CDC dc(&image);
    doc->m_fAirwayVolume = volume;
    wnd.DrawVolumeLabel(&dc, rect);
    EXPECT_EQ(lit(image, 100) > 20, volume > 0) << volume;
  }
}

// The brush circle inverts a ring of the brush radius; drawn twice it is gone.
TEST_F(BitmapWndOverlayTest, BrushCircleIsDrawnAndRemovedAndTheBrushRectFollowsTheScale) {
  CBitmapWnd wnd(1, L"W1", doc.get());
  ASSERT_TRUE(wnd.Create(nullptr, CRect(0, 0, 100, 80), 1, false));
  FillGrey(wnd, 50, 40, 10, 0.5);
  wnd.LayoutImage(100, 80, TRUE);  // 4 pixels per mm
  wnd.BackingImage() = QImage(100, 80, QImage::Format_RGB32);
  wnd.BackingImage().fill(qRgb(200, 200, 200));
  const QImage before = wnd.BackingImage();
  wnd.DrawBrushCircle(CPoint(-1, 10), 2.0);
  EXPECT_EQ(wnd.BackingImage(), before);
  wnd.DrawBrushCircle(CPoint(50, 40), 2.5);  // radius 10 pixels
  const QImage once = wnd.BackingImage();
  EXPECT_NE(once.pixel(60, 40), before.pixel(60, 40));
  EXPECT_NE(once.pixel(50, 30), before.pixel(50, 30));
  EXPECT_EQ(once.pixel(50, 40), before.pixel(50, 40));
  EXPECT_EQ(once.pixel(65, 40), before.pixel(65, 40));
  wnd.DrawBrushCircle(CPoint(50, 40), 2.5);
  EXPECT_EQ(wnd.BackingImage(), before);

  // Leaving the window erases the circle of the nerve or carve brush; other tools draw none.
  doc->m_dmmNerveBrushDiameter = 5.0;
  doc->m_dmmCarveDiameter = 4.0;
  const struct {
    int mode;
    double radius;
  } leaves[] = {{9, 2.5}, {12, 2.0}, {1, 0.0}};
  for (const auto& c : leaves) {
    SCOPED_TRACE(c.mode);
    doc->SetToolMode(c.mode, FALSE);
    wnd.m_ptLastMouse = CPoint(50, 40);
    if (c.radius > 0) wnd.DrawBrushCircle(wnd.m_ptLastMouse, c.radius);
    wnd.OnMouseLeave();
    EXPECT_EQ(wnd.BackingImage(), before);
    EXPECT_EQ(wnd.m_ptLastMouse, CPoint(-1, -1));
  }
  doc->SetToolMode(1, FALSE);

  doc->m_dmmCarveDiameter = 3.0;  // half 1.5 mm = 6 pixels
  EXPECT_EQ(wnd.GetBrushRect(CPoint(20, 30)), CRect(14, 24, 26, 36));
}

// The zoom-region frame: a yellow circle 3 pixels wide, or a rectangle, around the centre in mm,
// drawn in the device context's logical units.
TEST_F(BitmapWndOverlayTest, RegionFrameIsACircleOrASquareOfTheHalfSize) {
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillGrey(wnd, 50, 40, 10, 0.5);
  wnd.LayoutImage(100, 80, TRUE);  // 4 pixels per mm, centre (50, 40)
  for (const BOOL bCircle : {TRUE, FALSE}) {
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::black);
    CDC dc(&image);
    wnd.DrawRegionFrame(&dc, 2.5, 0, 5, bCircle);  // centre (60, 40), half 20 pixels
    auto on = [&](int x, int y) { return (image.pixel(x, y) & 0xFFFFFFu) != 0; };
    EXPECT_FALSE(on(60, 40)) << bCircle;
    if (bCircle) {
      EXPECT_TRUE(on(80, 40) && on(40, 40) && on(60, 20) && on(60, 60));
      EXPECT_EQ(image.pixel(80, 40) & 0xFFFFFFu, 0xFFFF00u);
      EXPECT_TRUE(on(79, 40) && on(81, 40));  // 3 pixels wide
      EXPECT_FALSE(on(40, 20));               // the square's corner lies outside the circle
    } else {
      // A rectangle leaves out its right and bottom edges, as GDI's does.
      EXPECT_TRUE(on(40, 20) && on(79, 40) && on(40, 59) && on(60, 20));
      EXPECT_FALSE(on(80, 40) || on(41, 21));
    }
  }
}

// The magnifier, carving and snapshot tools show the program's own cursors; the select tool the arrow.
TEST_F(BitmapWndOverlayTest, ToolCursorsOfTheResourceTools) {
  CBitmapWnd wnd(1, L"W1", doc.get());
  const struct {
    int mode;
    std::uintptr_t cursor;
  } cases[] = {{6, kCursorMagnify}, {12, kCursorSculpt}, {16, kCursorSnapshot}, {17, kCursorSnapshot},
               {18, kCursorSnapshot}, {2, kCursorErase}, {3, kCursorMeasure},
               {21, kCursorDraw}, {1, IDC_ARROW}, {9, IDC_ARROW}};
  for (const auto& c : cases) {
    doc->m_iToolMode = c.mode;
    EXPECT_EQ(GetCursorId(wnd.GetToolCursor()), c.cursor) << c.mode;
  }
}

// A drawing cursor set by id serves the drawing tools; 0 gives the tool's own cursor back.
TEST_F(BitmapWndOverlayTest, DrawingCursorIsSetById) {
  CBitmapWnd wnd(1, L"W1", doc.get());
  doc->m_iToolMode = 21;
  wnd.SetDrawCursor(IDC_SIZEALL);
  EXPECT_EQ(GetCursorId(wnd.GetToolCursor()), IDC_SIZEALL);
  // The same id again (every low-quality update of a view sets it) keeps the cursor made.
  const HCURSOR hMade = wnd.GetToolCursor();
  wnd.SetDrawCursor(IDC_SIZEALL);
  EXPECT_EQ(wnd.GetToolCursor(), hMade);
  wnd.SetDrawCursor(0);
  EXPECT_EQ(GetCursorId(wnd.GetToolCursor()), kCursorDraw);
  wnd.SetDrawCursor(0);
  EXPECT_EQ(GetCursorId(wnd.GetToolCursor()), kCursorDraw);
  doc->m_iToolMode = 3;
  wnd.SetMeasureCursor(IDC_HAND);
  EXPECT_EQ(GetCursorId(wnd.GetToolCursor()), IDC_HAND);

  // A new window takes the document's cursor ids.
  doc->m_viewSettings.dwMeasureCursorID = IDC_SIZENS;
  doc->m_viewSettings.dwDrawCursorID = IDC_SIZEWE;
  CBitmapWnd fresh(2, L"W2", doc.get());
  EXPECT_EQ(GetCursorId(fresh.GetToolCursor()), IDC_SIZENS);
  doc->m_iToolMode = 21;
  EXPECT_EQ(GetCursorId(fresh.GetToolCursor()), IDC_SIZEWE);
}

// HitTestObjects finds a length line under the point in the select tool only, and only in a window
// that shows annotations.
TEST_F(BitmapWndOverlayTest, HitTestFindsTheLineUnderThePointInTheSelectTool) {
  CBitmapWnd wnd(1, L"W1", doc.get());
  FillGrey(wnd, 40, 40, 50, 0.5);
  wnd.LayoutImage(80, 80, TRUE);  // 4 pixels per mm, centre (40, 40)
  const C3DSlicePlane& plane = wnd.m_slicePlane;
  auto* pLine = new CLine2D(plane.vectNormal, plane.GetCenterMM(), L"", L"");
  pLine->AddPoint(wnd.PlaneMMToVolume({-5, 0}));
  pLine->AddPoint(wnd.PlaneMMToVolume({5, 0}));
  doc->m_annotations.AddObject(pLine, TRUE, FALSE);
  doc->m_iToolMode = 1;
  EXPECT_EQ(wnd.HitTestObjects(CPoint(40, 40)), pLine);
  EXPECT_EQ(wnd.HitTestObjects(CPoint(40, 10)), nullptr);
  doc->m_iToolMode = 3;
  EXPECT_EQ(wnd.HitTestObjects(CPoint(40, 40)), nullptr);
  doc->m_iToolMode = 1;
  wnd.m_dwFlags = WF_IMPLANTS;
  EXPECT_EQ(wnd.HitTestObjects(CPoint(40, 40)), nullptr);
}

// The zoom region shows while the window and the document allow it; the zoom-reconstruction tool
// also needs its feature.
TEST_F(BitmapWndOverlayTest, ZoomRegionNeedsTheWindowTheDocumentAndInItsToolTheFeature) {
  CBitmapWnd wnd(1, L"W1", doc.get());
  const struct {
    BOOL bWindow, bDocument;
    int mode;
    DWORD features;
    BOOL bShown;
  } kCases[] = {{TRUE, TRUE, 1, FEATURE_ALL, TRUE},
                {FALSE, TRUE, 1, FEATURE_ALL, FALSE},
                {TRUE, FALSE, 1, FEATURE_ALL, FALSE},
                {TRUE, TRUE, 1, FEATURE_ALL & ~FEATURE_ZOOM_RECONSTRUCTION, TRUE},
                {TRUE, TRUE, 8, FEATURE_ALL, TRUE},
                {TRUE, TRUE, 8, FEATURE_ALL & ~FEATURE_ZOOM_RECONSTRUCTION, FALSE},
                {TRUE, FALSE, 8, FEATURE_ALL, FALSE}};
  const DWORD saved = GetEnabledFeatures();
  for (const auto& c : kCases) {
    wnd.m_bShowZoomRegion = c.bWindow;
    doc->m_bZoomReconstructionMode = c.bDocument;
    doc->m_iToolMode = c.mode;
    SetEnabledFeatures(c.features);
    EXPECT_EQ(wnd.IsZoomRegionShown(), c.bShown) << c.bWindow << c.bDocument << " " << c.mode << " " << c.features;
  }
  SetEnabledFeatures(saved);
}

}  // namespace bitmapwnd_overlay_test
