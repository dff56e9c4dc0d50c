// The movie settings: the registry form clamps, the XML element carries every field (texts as
// hexadecimal UTF-16 units) and reads back without clamps; the file paths need folder, name and
// extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "viewer/proxy/RavoRenderInputs.h"

// Round trip through WriteXML and ReadXML. The folder holds a non-ASCII letter, so the hexadecimal
// form has to carry more than plain ASCII.
TEST(RavoMovieDestination, TextsAndDicomFlagTravelThroughTheElement) {
  CRavoMovieData movie;
  movie.strFolder = L"/data/m\u00F6vies";
  movie.strFileName = L"rot";
  movie.strFileExtension = L".bmp";
  movie.strComments = L"Ab";
  movie.bSaveAsDICOM = TRUE;
  const std::wstring text = movie.WriteXML();
  // Each UTF-16 unit becomes four hexadecimal digits: "A" is 0041 and "b" is 0062, which gives
  // 00410062 with no separator.
  EXPECT_NE(text.find(L"<strhexwstrComments>00410062</strhexwstrComments>"), std::wstring::npos);
  EXPECT_NE(text.find(L"<bSaveAsDICOM>1</bSaveAsDICOM>"), std::wstring::npos);
  CRavoMovieData back;
  ASSERT_TRUE(back.ReadXML(text));
  EXPECT_EQ(back.strFolder, movie.strFolder);
  EXPECT_EQ(back.strFileName, L"rot");
  EXPECT_EQ(back.strFileExtension, L".bmp");
  EXPECT_EQ(back.strComments, L"Ab");
  EXPECT_EQ(back.bSaveAsDICOM, TRUE);

  // The path is folder, slash, name, extension; the numbered form puts an underscore and the
  // number between name and extension.
  EXPECT_EQ(back.GetFilePath(), L"/data/m\u00F6vies/rot.bmp");
  EXPECT_EQ(back.GetNumberedFilePath(3), L"/data/m\u00F6vies/rot_3.bmp");
  // Pointers to members let one loop blank a different part each time. Every pass starts from a
  // fresh copy of the complete data, so exactly one part is missing and either path must come back
  // empty.
  for (std::wstring CRavoMovieData::*part :
       {&CRavoMovieData::strFolder, &CRavoMovieData::strFileName, &CRavoMovieData::strFileExtension}) {
    CRavoMovieData incomplete = back;
    incomplete.*part = L"";
    EXPECT_TRUE(incomplete.IsFilePathIncomplete());
    EXPECT_EQ(incomplete.GetFilePath(), L"");
    EXPECT_EQ(incomplete.GetNumberedFilePath(0), L"");
  }
}

namespace {

// An empty map writes nothing, which is how the first registry case gets a missing key.
void WriteMovieKey(const std::map<std::wstring, DWORD>& values) {
  for (const auto& [name, value] : values)
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Movie", name, value);
}

// The comment text is filled in before loading so that the caller can tell a reset from a field
// the load never touched.
CRavoMovieData LoadMovieKey() {
  CRavoMovieData movie;
  movie.strComments = L"left over";
  movie.LoadRegistry(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Movie");
  return movie;
}

}  // namespace

TEST(RavoMovieRegistry, ValuesAreClampedAndMissingOnesKeepTheDefaults) {
  struct Case {
    std::map<std::wstring, DWORD> values;
    int fps, length, size, type, start, end;
  };
  // Together the rows show both ends of the ranges: rate 0 becomes 1 and 45 becomes 30, size 16
  // becomes 32 and 2000 becomes 1024, length 0 becomes 1 and 61 becomes 60. The start angle -5000
  // is stored as a large unsigned DWORD and must be read back as signed to end at -1080. In the
  // last row type 7 passes unchanged, and the value named iMovieLengthInSeconds has no effect on
  // the length.
  const Case cases[] = {
      {{}, 15, 10, 256, 0, 0, 360},  // no key at all
      {{{L"iFramesPerSecond", 0}, {L"iFrameSize", 2000}, {L"iAngleStartDegrees", static_cast<DWORD>(-5000)}},
       1, 10, 1024, 0, -1080, 360},
      {{{L"iFramesPerSecond", 45}, {L"iFrameSize", 16}, {L"iAngleEndDegrees", 1081}, {L"iFrameLengthInSecond", 61}},
       30, 60, 32, 0, 0, 1080},
      {{{L"iFrameLengthInSecond", 0}, {L"eMovieType", 7}, {L"iMovieLengthInSeconds", 5}}, 15, 1, 256, 7, 0, 360},
  };
  for (const Case& c : cases) {
    // Declared inside the loop because each row counts on starting without the values of the row
    // before: a left-over iFrameSize of 16 would turn the last row's expected 256 into 32.
    orvtest::ScopedRegistry registry;
    WriteMovieKey(c.values);
    const CRavoMovieData movie = LoadMovieKey();
    EXPECT_EQ(movie.iFramesPerSecond, c.fps);
    EXPECT_EQ(movie.iMovieLengthInSeconds, c.length);  // the registry names it iFrameLengthInSecond
    EXPECT_EQ(movie.iFrameSize, c.size);
    EXPECT_EQ(movie.eMovieType, c.type);
    EXPECT_EQ(movie.iAngleStartDegrees, c.start);
    EXPECT_EQ(movie.iAngleEndDegrees, c.end);
    EXPECT_EQ(movie.strComments, L"");  // reset first
  }
}

TEST(RavoMovieDestination, NameAndExtensionAreNormalised) {
  // The extension is lowercased and gets a leading dot if it lacks one; an empty one stays empty
  // instead of becoming a lone dot.
  const std::pair<const wchar_t*, const wchar_t*> extensions[] = {
      {L"AVI", L".avi"}, {L".JPG", L".jpg"}, {L"", L""}, {L"bmp", L".bmp"}};
  for (const auto& [in, out] : extensions) {
    CRavoMovieData movie;
    movie.SetFileExtension(in);
    EXPECT_EQ(movie.strFileExtension, out) << in;
  }
  // Only the last extension is cut off, so "clip.final.avi" keeps ".final". A dot in a folder part
  // does not count, and ".avi" leaves an empty name.
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"clip.final.avi", L"clip.final"}, {L"clip", L"clip"}, {L"/m.d/clip", L"/m.d/clip"}, {L".avi", L""}};
  for (const auto& [in, out] : names) {
    CRavoMovieData movie;
    movie.SetFileName(in);
    EXPECT_EQ(movie.strFileName, out) << in;
  }
  CRavoMovieData movie;
  movie.strFolder = L"/m";
  movie.SetFileName(L"rot");
  movie.SetFileExtension(L".bmp");
  EXPECT_EQ(movie.GetNumberedFilePath(3), L"/m/rot_3.bmp");
  EXPECT_EQ(movie.GetFilePath(), L"/m/rot.bmp");
}

TEST(RavoMovieElement, ReadingSetsEveryFieldWithoutRangeChecks) {
  CRavoMovieData movie;
  // Set beforehand so that the empty folder expected below proves a missing text overwrites the
  // old value.
  movie.strFolder = L"/keep";
  // A missing number reads as 0 and a missing text as empty; no clamps on reading.
  ASSERT_TRUE(movie.ReadXML(L"<CRavoMovieData><iFramesPerSecond>99</iFramesPerSecond>"
                            L"<iAngleStartDegrees>-5000</iAngleStartDegrees><iMovieLengthInSeconds>x</iMovieLengthInSeconds>"
                            L"<strhexwstrFileName>0061</strhexwstrFileName></CRavoMovieData>"));
  // 99 and the angle -5000 lie outside the limits the registry load applies, yet arrive unchanged.
  EXPECT_EQ(movie.iFramesPerSecond, 99);
  EXPECT_EQ(movie.iFrameSize, 0);
  // The element is present here, but its text "x" is no number and also reads as 0.
  EXPECT_EQ(movie.iMovieLengthInSeconds, 0);
  EXPECT_EQ(movie.iAngleStartDegrees, -5000);
  EXPECT_EQ(movie.iAngleEndDegrees, 0);
  EXPECT_EQ(movie.strFileName, L"a");
  EXPECT_EQ(movie.strFolder, L"");

  // Text without the element, or not XML at all, changes nothing.
  const CRavoMovieData before = movie;
  // Well-formed XML without the element still returns true, so the result alone does not tell a
  // caller that fields were read. The unclosed element and the empty text return false.
  EXPECT_TRUE(movie.ReadXML(L"<Other><iFrameSize>5</iFrameSize></Other>"));
  EXPECT_FALSE(movie.ReadXML(L"<CRavoMovieData><iFrameSize>5</iFrameSize>"));
  EXPECT_FALSE(movie.ReadXML(L""));
  // Comparing the written elements checks all the written fields at once.
  EXPECT_EQ(movie.WriteXML(), before.WriteXML());
}

TEST(RavoMovieElement, WrittenElementMatchesAPythonReading) {
  ORVTEST_REQUIRE_PYTHON("xml.etree.ElementTree");
  CRavoMovieData movie;
  movie.iFramesPerSecond = 12;
  movie.iMovieLengthInSeconds = 4;
  movie.iFrameSize = 300;
  movie.eMovieType = 1;
  movie.iAngleStartDegrees = -90;
  movie.iAngleEndDegrees = 720;
  movie.strFolder = L"/d/\u00FC";
  movie.strComments = L"Ab";
  const std::filesystem::path folder = orvtest::MakeTempDir("movie");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Python opens it. UTF-8 is what an XML parser assumes when no encoding is declared.
  std::ofstream(folder / "movie.xml") << plat::ToUtf8(movie.WriteXML());
  // The script decodes four hexadecimal digits at a time. ElementTree gives None for the text of
  // an empty element, hence the "t or ''".
  const std::string script =
      "import sys, xml.etree.ElementTree as E\n"
      "r = E.parse(sys.argv[1]).getroot()\n"
      "assert r.tag == 'CRavoMovieData' and not r.attrib\n"
      "dec = lambda t: ''.join(chr(int(t[i:i+4], 16)) for i in range(0, len(t or ''), 4))\n"
      "for c in r:\n"
      "  print(c.tag, dec(c.text) if c.tag.startswith('strhexw') else c.text)\n";
  std::ofstream(folder / "read.py") << script;
  std::string out;
  // Standard error is merged into the output so that a Python traceback shows up in the failure
  // message.
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(folder / "read.py") + " " +
                                    orvtest::Quote(folder / "movie.xml") + " 2>&1",
                                &out),
            0)
      << out;
  // This pins the order of the elements too. Empty name and extension are still written, and their
  // lines end in the space print puts between its arguments.
  EXPECT_EQ(out,
            "iFramesPerSecond 12\niMovieLengthInSeconds 4\niFrameSize 300\neMovieType 1\niAngleStartDegrees -90\n"
            "iAngleEndDegrees 720\nstrhexwstrFolder /d/\xC3\xBC\nstrhexwstrFileName \nstrhexwstrFileExtension \n"
            "strhexwstrComments Ab\nbSaveAsDICOM 0\n");
}
