// The document's density calibration: the snapshot taken when a measurement view opens, and the
// clipping colours of the registry reaching the display images.
#include <gtest/gtest.h>

#include "foundation/Registry/RegistryEx.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/DensityConversion.h"

namespace sellandocimagedatatest {

TEST(SellanDocCalibration, FirstSnapshotIsKept) {
  orvtest::ScopedRegistry registry;
  orvtest::QtApplication<QCoreApplication>();
  CSellanDoc doc;
  doc.m_hounsfieldUnits = CHounsfieldUnits(1.0, -1000.0);
  doc.m_hounsfieldUnits.SetReliability(2);
  const std::wstring first = doc.m_hounsfieldUnits.WriteXML();
  doc.RememberDensityCalibration();
  EXPECT_EQ(doc.m_strHounsfieldSnapshot, first);
  ASSERT_TRUE(doc.m_hounsfieldUnits.Recalibrate(0, 50));
  doc.RememberDensityCalibration();
  EXPECT_EQ(doc.m_strHounsfieldSnapshot, first);
  EXPECT_FALSE(doc.m_hounsfieldUnits == doc.m_strHounsfieldSnapshot);
  // Restoring from the snapshot brings the volume's calibration back.
  doc.m_hounsfieldUnits.ReadXML(doc.m_strHounsfieldSnapshot);
  EXPECT_TRUE(doc.m_hounsfieldUnits == first);
  doc.m_strHounsfieldSnapshot.clear();  // a new load empties it
  doc.RememberDensityCalibration();
  EXPECT_EQ(doc.m_strHounsfieldSnapshot, first);
}

TEST(SellanDocCalibration, RegistryClippingColoursReachTheDisplayImages) {
  orvtest::ScopedRegistry registry;
  orvtest::QtApplication<QCoreApplication>();
  const COLORREF overflow = CDensityConversion::crOverflow, underflow = CDensityConversion::crUnderflow;
  CRegistryEx settings(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", 1);
  settings.WriteInt(L"crOverflow", 0x010203);
  settings.WriteInt(L"crUnderflow", 0x040506);
  {
    CSellanDoc doc;
    EXPECT_EQ(CDensityConversion::crOverflow, 0x010203u);
    EXPECT_EQ(CDensityConversion::crUnderflow, 0x040506u);
  }
  CDensityConversion::crOverflow = overflow;
  CDensityConversion::crUnderflow = underflow;
  ResetViewerGlobals();
}

}  // namespace sellandocimagedatatest
