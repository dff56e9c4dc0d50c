// Density calibration: conversions both ways, the user's shift, the XML record and slopes that
// cannot calibrate.
#include "viewer/model/HounsfieldUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace hounsfieldtest {

TEST(HounsfieldUnits, ConvertsValuesAndWidthsBothWays) {
  // The calibration is slope * value + intercept: 1 * 1000 - 1000 = 0.
  CHounsfieldUnits hu(1.0, -1000.0);
  EXPECT_DOUBLE_EQ(hu.ToHU(1000), 0.0);
  EXPECT_DOUBLE_EQ(hu.FromHU(0), 1000.0);
  EXPECT_DOUBLE_EQ(hu.ToHUWidth(400), 400.0);
  EXPECT_DOUBLE_EQ(hu.FromHUWidth(400), 400.0);
  CHounsfieldUnits raw;
  EXPECT_DOUBLE_EQ(raw.ToHUFrom16Bit(65535), 7999.0);
  EXPECT_DOUBLE_EQ(raw.ScaleToHUFrom16Bit(65535), 7999.0);
  CHounsfieldUnits falling(-2.0, 100.0);
  falling.SetReliability(2);
  // A width ignores the intercept and the sign of the slope: 10 * 2 = 20. ScaleToHU below also
  // leaves out the intercept but keeps the sign: 3 * -2 = -6.
  EXPECT_DOUBLE_EQ(falling.ToHUWidth(10), 20.0);
  EXPECT_DOUBLE_EQ(falling.FromHUWidth(20), 10.0);
  EXPECT_DOUBLE_EQ(falling.FromHU(falling.ToHU(123)), 123.0);
  EXPECT_DOUBLE_EQ(falling.ScaleToHU(3), -6.0);
  EXPECT_EQ(falling.GetUnitText(), L"HU");
}

TEST(HounsfieldUnits, RecalibrationShiftsTheIntercept) {
  CHounsfieldUnits hu(1.0, 0.0);
  hu.SetReliability(2);
  // 100 already reads as 100 here, and a target only 0.0000005 away counts as no change, so the
  // reliability stays at 2.
  EXPECT_FALSE(hu.Recalibrate(100, 100.0000005));
  EXPECT_EQ(hu.iReliability, 2);
  EXPECT_EQ(hu.dIntercept, 0.0);
  // For 100 to read as 0 the intercept must move by -100. The slope is kept, but the reliability
  // falls to 1 and the unit text becomes "--".
  EXPECT_TRUE(hu.Recalibrate(100, 0));
  EXPECT_EQ(hu.iReliability, 1);
  EXPECT_DOUBLE_EQ(hu.dIntercept, -100.0);
  EXPECT_EQ(hu.dSlope, 1.0);
  EXPECT_EQ(hu.GetUnitText(), L"--");
  // Switching the display off drops the shift.
  hu.SetEnabled(TRUE);
  // Follows a call with TRUE, so this is a real change from on to off.
  hu.SetEnabled(FALSE);
  EXPECT_EQ(hu.dIntercept, 0.0);
  EXPECT_EQ(hu.GetUnitText(), L"");
}

TEST(HounsfieldUnits, XmlRecordRoundTripsAndNeedsAVersion) {
  CHounsfieldUnits hu(0.5, -1024.0);
  hu.SetReliability(2);
  hu.SetEnabled(TRUE);
  hu.bPendingResetRequest = TRUE;
  const std::wstring text = hu.WriteXML();
  const CHounsfieldUnits copy(text);
  EXPECT_EQ(copy.dSlope, 0.5);
  EXPECT_EQ(copy.dIntercept, -1024.0);
  EXPECT_EQ(copy.iReliability, 2);
  EXPECT_TRUE(copy.bEnabled);
  EXPECT_TRUE(copy.bPendingResetRequest);
  EXPECT_TRUE(copy == text);
  EXPECT_FALSE(CHounsfieldUnits() == text);

  // Version 0 and a missing version are treated alike. The slope, the intercept and the pending
  // request go back to their defaults, the reliability and the enabled flag keep the object's own
  // values, and the 3 and 1 in the record are ignored.
  for (const wchar_t* version : {L" version=\"0\"", L""}) {
    CHounsfieldUnits kept(2.0, 5.0);
    kept.SetReliability(2);
    kept.bEnabled = TRUE;
    kept.bPendingResetRequest = TRUE;
    kept.ReadXML(std::wstring(L"<CHounsfieldUnits") + version +
                 L"><dSlope>3</dSlope><iReliability>1</iReliability></CHounsfieldUnits>");
    EXPECT_EQ(kept.dSlope, 1.0);
    EXPECT_EQ(kept.dIntercept, 0.0);
    EXPECT_FALSE(kept.bPendingResetRequest);
    EXPECT_EQ(kept.iReliability, 2);
    EXPECT_TRUE(kept.bEnabled);
  }
}

TEST(HounsfieldUnits, ASlopeThatCannotCalibrateCountsAsNone) {
  for (double slope : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(slope);
    CHounsfieldUnits hu(2.0, 7.0);
    hu.dSlope = slope;  // as a loaded volume may give it
    // The bad slope was put straight into the field, so this call has to catch it: it sets the
    // reliability to 0 and the slope to 1, which keeps FromHU finite.
    hu.SetReliability(2);
    EXPECT_EQ(hu.iReliability, 0);
    EXPECT_EQ(hu.dSlope, 1.0);
    EXPECT_TRUE(std::isfinite(hu.FromHU(50)));
    CHounsfieldUnits read(L"<CHounsfieldUnits version=\"1\"><dSlope>0</dSlope><iReliability>2</iReliability>"
                          L"</CHounsfieldUnits>");
    EXPECT_EQ(read.iReliability, 0);
    EXPECT_EQ(read.FromHUWidth(10), 10.0);
  }
}

}  // namespace hounsfieldtest
