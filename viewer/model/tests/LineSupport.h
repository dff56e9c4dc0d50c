// Fixtures of the line-family tests: an axial plane through the volume origin (plane x, y = volume
// x, y; zoom 1 at the default 64-pixel request) and a 64 x 64 window whose device context maps plane
// millimetres at scale 1 to pixels (32 + x, 32 + y).
#pragma once
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <initializer_list>
#include <memory>
#include <random>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/SlicePlane.h"

namespace linetest {

inline QGuiApplication& App() { return orvtest::QtApplication<QGuiApplication>(); }

inline C3DSlicePlane AxialPlane(int iRequestedHeightPx = 64) {
  C3DSlicePlane plane;
  plane.vectNormal = {0, 0, 1};
  plane.vectVertical = {0, 1, 0};
  plane.fHeightVx = 64;
  plane.fWidthVx = 64;
  plane.iRequestedHeightPx = iRequestedHeightPx;
  return plane;
}

// A shape of class T on the axial plane with the given vertices, completed unless told otherwise.
template <class T>
std::unique_ptr<T> Shape(std::initializer_list<C3DVectorD> vertices, bool complete = true) {
  auto shape = std::make_unique<T>(C3DVectorD(0, 0, 1), C3DVectorD(0, 0, 0), L"", L"");
  for (const C3DVectorD& v : vertices) shape->AddPoint(v);
  if (complete) shape->CompleteShape();
  return shape;
}

struct Canvas {
  explicit Canvas(QRgb fill = 0xFF202020u) : image(64, 64, QImage::Format_RGB32), dc(&image) {
    image.fill(fill);
    dc.SetViewportOrg(32, 32);
  }
  void Noise(unsigned seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
  }
  QImage image;
  CDC dc;
};

class LineFamilyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    CAnnotationBase::SetSliceBinning(1);
    C3DSlicePlane::CoincidenceThresholdModifier(0.5);
  }
  orvtest::ScopedRegistry m_registry;
  C3DSlicePlane m_plane = AxialPlane();
  const C2DVectorD m_unit{1, 1};
};

}  // namespace linetest
