// Fuzz harness of the viewing state's XML readers. The first byte chooses the reader (Reader
// below: the annotation series, the marking-box series, an attitude in its full and its core-only
// form, a slice plane, a line in plane coordinates), the rest is the text (UTF-8). Each read is
// written with our writer, read again and written again: both written texts must be equal.
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "viewer/model/AnnotationAirway.h"
#include "viewer/model/AnnotationRectangle.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/Angle.h"
#include "viewer/model/AnnotationPolygon.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/OleDateTime.h"
#include "viewer/model/SlicePlane.h"

namespace {

const COleDateTime& StateDate() {
  static const COleDateTime date(2021, 6, 1, 8, 30, 0);
  return date;
}

template <class Collection, class Read>
std::wstring CollectionRoundTrip(const std::wstring& text, Read read) {
  Collection first;
  read(first, text);
  return first.GetSeriesXML();
}

enum Reader { kAnnotations, kMarking, kAttitude, kAttitudeCore, kPlane, kPlaneLine, kLine, kReaders = kLine };

// The text read by the reader and written back by our writer. The line in plane coordinates is
// written in the volume form, read again by kLine.
std::wstring ReadWrite(int reader, const std::wstring& text) {
  switch (reader) {
    case kAnnotations:
      return CollectionRoundTrip<CAnnotationCollection>(
          text, [](CAnnotationCollection& c, const std::wstring& t) { c.ReadAnnotationXML(t, StateDate()); });
    case kMarking:
      return CollectionRoundTrip<CMarkingAnnotationCollection>(
          text, [](CMarkingAnnotationCollection& c, const std::wstring& t) { c.ReadSeriesXML(t, StateDate()); });
    case kAttitude:
    case kAttitudeCore: {
      CAttitude attitude(L"att");
      attitude.ReadXML(text, 1.0);
      return attitude.GetXML(reader == kAttitudeCore);
    }
    case kPlane: {
      C3DSlicePlane plane;
      plane.ReadXML(text);
      return plane.WriteXML();
    }
    case kPlaneLine: {
      CLine2D line;
      line.SetFromPlaneXML(text, C3DSlicePlane());
      return line.GetXML();
    }
    default: {
      CLine2D line;
      line.SetFromXML(text);
      return line.GetXML();
    }
  }
}

// Two legacy rules of the annotation element are kept, so what they change is blanked before the
// written texts are compared: our writer stores the font height in points whatever the element's
// version, and the reader takes it back from points only above version 1 (an element of version 1
// or below comes back with another height on every pass); the writer stores bShowText, which the
// reader of the volume form never takes.
std::wstring BlankLegacyFields(std::wstring text) {
  const std::wstring showText = L"<bShowText>", showTextEnd = L"</bShowText>";
  for (std::size_t at = text.find(showText); at != std::wstring::npos; at = text.find(showText, at + 1)) {
    const std::size_t end = text.find(showTextEnd, at);
    if (end != std::wstring::npos) text.erase(at + showText.size(), end - at - showText.size());
  }
  const std::wstring head = L"<ANNOTATION ", open = L"<lfHeight>", close = L"</lfHeight>";
  for (std::size_t at = text.find(head); at != std::wstring::npos; at = text.find(head, at + 1)) {
    const std::size_t end = text.find(L'>', at);
    const std::size_t version = text.find(L" version=\"", at);
    if (end == std::wstring::npos || version == std::wstring::npos || version > end ||
        std::wcstol(text.c_str() + version + 10, nullptr, 10) > 1)
      continue;
    const std::size_t next = text.find(head, at + 1);
    const std::size_t height = text.find(open, end);
    if (height == std::wstring::npos || height > next) continue;
    const std::size_t heightEnd = text.find(close, height);
    if (heightEnd != std::wstring::npos && heightEnd < next)
      text.erase(height + open.size(), heightEnd - height - open.size());
  }
  return text;
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const int reader = data[0] % kReaders;
  const std::wstring text = plat::FromUtf8(orvfuzz::AsText(data + 1, size - 1));
  const std::wstring written = ReadWrite(reader, text);
  const std::wstring again = ReadWrite(reader == kPlaneLine ? kLine : reader, written);
  FUZZ_REQUIRE(BlankLegacyFields(again) == BlankLegacyFields(written),
               "first:\n" + plat::ToUtf8(written) + "\nsecond:\n" + plat::ToUtf8(again));
}

// States our writers make: the annotation series with several shapes, a marking box, an attitude,
// a slice plane and a line.
std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  auto add = [&](int reader, const std::wstring& text) {
    seeds.push_back(static_cast<char>(reader) + plat::ToUtf8(text));
  };

  CAnnotationCollection annotations;
  auto* line = new CLine2D;
  line->AddPoint(C3DVectorD(1, 2, 3));
  line->AddPoint(C3DVectorD(4.5, -6, 7.25));
  line->szComments = L"Mesial <root> & \"canal\"";
  line->dtDate = StateDate();
  annotations.AddObject(line, TRUE, FALSE);
  auto* angle = new CAngle;
  angle->AddPoint(C3DVectorD(0, 0, 0));
  angle->AddPoint(C3DVectorD(10, 0, 0));
  angle->AddPoint(C3DVectorD(10, 10, 0));
  annotations.AddObject(angle, TRUE, FALSE);
  auto* polygon = new CAnnotationPolygon;
  for (int i = 0; i < 4; ++i) polygon->AddPoint(C3DVectorD(i, i * i, 1));
  annotations.AddObject(polygon, TRUE, FALSE);
  annotations.AddObject(new CAnnotationText, TRUE, FALSE);
  add(kAnnotations, annotations.GetSeriesXML());

  CMarkingAnnotationCollection marking;
  marking.AddObject(new CAnnotationAirway(C3DVectorD(0, 0, 1), C3DVectorD(5, 6, 7), L"", L"box", nullptr), TRUE,
                    FALSE);
  add(kMarking, marking.GetSeriesXML());

  CAttitude attitude(L"a1");
  attitude.v3dcuboid = C3DVectorD(10, 20, 30);
  attitude.bZFlipped = true;
  add(kAttitude, attitude.GetXML(false));
  add(kAttitudeCore, attitude.GetXML(true));

  C3DSlicePlane plane;
  add(kPlane, plane.WriteXML());
  add(kPlaneLine, line->GetXML());
  return seeds;
}
