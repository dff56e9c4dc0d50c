// The airway legend: label steps and texts, tick lines, the colour bars against numpy, the font
// height of a rendered bitmap, and its picture.
#include <sstream>

#include "AirwayFixture.h"
#include "platform/testsupport/GoldenImage.h"
#include "platform/ui/gdi/DC.h"
#include "viewer/airway/AirwayColorScaleView.h"

namespace airwaytest {

namespace {

// Sets only the two bounds. The colours keep their defaults, so a test that looks at the bars has
// to fill them itself.
CAirwayLegendData Range(double dMin, double dMax) {
  CAirwayLegendData data;
  data.dMinimum = dMin;
  data.dMaximum = dMax;
  return data;
}

// Fills the image with black before drawing, so that a pixel the legend does not paint reads as 0
// once the top byte is masked off. The check left of the bar relies on this.
QImage Draw(const CAirwayLegendData& data, int w, int h, int nFont) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  CDC dc(&image);
  DrawAirwayLegend(dc, RECT{0, 0, w, h}, data, nFont);
  return image;
}

}  // namespace

class AirwayColorScaleViewTest : public AirwayFixture {
 protected:
  // Replaces the legend of an earlier call. The returned pointer is borrowed from the fixture and
  // ends with the next call or with the fixture.
  CAirwayColorScaleView* Legend() {
    legend = std::make_unique<CAirwayColorScaleView>();
    legend->SetDocument(doc.get());
    return legend.get();
  }
  std::unique_ptr<CAirwayColorScaleView> legend;
};

TEST_F(AirwayColorScaleViewTest, LabelsAtTheEndsAndEveryStepInside) {
  struct Row {
    double dMin, dMax;
    int step;
    std::vector<std::wstring> texts;
  };
  // The order is minimum, maximum, then the multiples of the step strictly between them,
  // ascending. For 0 to 1000 with step 250, the multiples 0 and 1000 are the ends and get no
  // second label. Between 100 and 101 no multiple of 10 is left. Numbers are padded to three
  // places.
  const Row rows[] = {
      {2, 400, 90, {L"  2 mm\u00B2", L"400 mm\u00B2", L" 90 mm\u00B2", L"180 mm\u00B2", L"270 mm\u00B2", L"360 mm\u00B2"}},
      {2, 30, 10, {L"  2 mm\u00B2", L" 30 mm\u00B2", L" 10 mm\u00B2", L" 20 mm\u00B2"}},
      {100, 101, 10, {L"100 mm\u00B2", L"101 mm\u00B2"}},
      {0, 1000, 250, {L"  0 mm\u00B2", L"1000 mm\u00B2", L"250 mm\u00B2", L"500 mm\u00B2", L"750 mm\u00B2"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dMax);
    EXPECT_EQ(AirwayLegendStep(r.dMin, r.dMax), r.step);
    std::vector<std::wstring> texts;
    for (const CAirwayLegendLabel& label : AirwayLegendLabels(Range(r.dMin, r.dMax), 400, 20))
      texts.push_back(label.text);
    EXPECT_EQ(texts, r.texts);
  }
  // Tops: the minimum 20 above the bottom, the maximum at 5, the inner ones centred on their tick.
  const auto labels = AirwayLegendLabels(Range(2, 400), 400, 20);
  EXPECT_EQ(labels[0].top, 380);
  EXPECT_EQ(labels[1].top, 5);
  // The first inner label is 90, which is 88 above the minimum in a range of 398. Its tick lies at
  // 311.56, half the font height of 20 is taken off, and 301.56 is cut to 301.
  EXPECT_EQ(labels[2].top, static_cast<int>((1.0 - 88.0 / 398.0) * 400 - 10));
}

TEST_F(AirwayColorScaleViewTest, TickLinesAreWhiteInTheBarAtEachInnerStep) {
  CAirwayLegendData data = Range(2, 400);
  // Entries are read as 0xRRGGBB, so this one is pure blue.
  data.colours.assign(201, 0x0000FF);
  const QImage image = Draw(data, 110, 400, 20);
  std::vector<int> whiteRows;
  for (int y = 0; y < 400; ++y)
    if ((image.pixel(105, y) & 0xFFFFFF) == 0xFFFFFF) whiteRows.push_back(y);
  std::vector<int> expected;
  // Values run downwards because the rows are scanned from the top: 360 gives (1 - 358/398) * 400
  // = 40.2, so row 40, and 90 gives row 311. Equality with the whole list also proves that each
  // tick is one row high.
  for (int v : {360, 270, 180, 90}) expected.push_back(static_cast<int>((1.0 - (v - 2.0) / 398.0) * 400));
  EXPECT_EQ(whiteRows, expected);
  EXPECT_EQ(image.pixel(98, 200) & 0xFFFFFF, 0u) << "the bar starts at nine tenths of the width";
  EXPECT_EQ(image.pixel(99, 200) & 0xFFFFFF, 0xCCu) << "blue 255 dimmed to 204";
}

TEST_F(AirwayColorScaleViewTest, BarsShowTheDocumentTableDimmedAgainstNumpy) {
  ORVTEST_REQUIRE_REFERENCE(orvtest::HavePythonModules("numpy"), orvtest::PythonReference("numpy"));
  const QImage image = Legend()->RenderLegendBitmap(CSize(100, 437));
  const CLutForMarking& lut = doc->m_lutForMarking;
  // With 200 levels the table is read from 0 to 200, which is 201 entries. The script gets the two
  // counts in decimal and everything after them in hex, as std::hex stays in force on the stream.
  ASSERT_EQ(lut.iLevelCountMarked, 200);
  std::ostringstream in;
  in << 200 << " " << 437 << "\n" << std::hex;
  for (int i = 0; i <= 200; ++i) in << lut.m_rgb[static_cast<std::size_t>(i)] << " ";
  for (int y = 0; y < 437; ++y) in << (image.pixel(99, y) & 0xFFFFFF) << " ";
  EXPECT_EQ(RunPython(std::string(ORVELLA_AIRWAY_TEST_DIR) + "/scripts/legend_bars_reference.py", in.str()),
            "equal\n");
}

TEST_F(AirwayColorScaleViewTest, BitmapLabelsAreTwoPercentOfItsHeight) {
  CAirwayColorScaleView* pLegend = Legend();
  const CAirwayLegendData data = pLegend->GetLegendData();
  const QImage image = pLegend->RenderLegendBitmap(CSize(110, 600));
  // Two percent of 600 is 12. The comparison with 20 below shows that the pictures do differ when
  // the font height does.
  EXPECT_EQ(image, Draw(data, 110, 600, 12));
  EXPECT_NE(image, Draw(data, 110, 600, 20));
  EXPECT_TRUE(pLegend->RenderLegendBitmap(CSize(0, 600)).isNull());
}

TEST_F(AirwayColorScaleViewTest, LegendPicture) {
  orvtest::ExpectMatchesGolden(Legend()->RenderLegendBitmap(CSize(110, 500)),
                               std::string(ORVELLA_AIRWAY_TEST_DIR) + "/data/airway_legend.png");
}

}  // namespace airwaytest
