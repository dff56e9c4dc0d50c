// The destination of a movie's settings: its texts travel through the XML element as hexadecimal
// UTF-16 units and come back unchanged; the file paths need folder, name and extension.
#include <gtest/gtest.h>

#include <string>

#include "viewer/proxy/RavoRenderInputs.h"

TEST(RavoMovieDestination, TextsAndDicomFlagTravelThroughTheElement) {
  CRavoMovieData movie;
  movie.strFolder = L"/data/m\u00F6vies";
  movie.strFileName = L"rot";
  movie.strFileExtension = L".bmp";
  movie.strComments = L"Ab";
  movie.bSaveAsDICOM = TRUE;
  const std::wstring text = movie.WriteXML();
  EXPECT_NE(text.find(L"<strhexwstrComments>00410062</strhexwstrComments>"), std::wstring::npos);
  EXPECT_NE(text.find(L"<bSaveAsDICOM>1</bSaveAsDICOM>"), std::wstring::npos);
  CRavoMovieData back;
  ASSERT_TRUE(back.ReadXML(text));
  EXPECT_EQ(back.strFolder, movie.strFolder);
  EXPECT_EQ(back.strFileName, L"rot");
  EXPECT_EQ(back.strFileExtension, L".bmp");
  EXPECT_EQ(back.strComments, L"Ab");
  EXPECT_EQ(back.bSaveAsDICOM, TRUE);

  EXPECT_EQ(back.GetFilePath(), L"/data/m\u00F6vies/rot.bmp");
  EXPECT_EQ(back.GetNumberedFilePath(3), L"/data/m\u00F6vies/rot_3.bmp");
  for (std::wstring CRavoMovieData::*part :
       {&CRavoMovieData::strFolder, &CRavoMovieData::strFileName, &CRavoMovieData::strFileExtension}) {
    CRavoMovieData incomplete = back;
    incomplete.*part = L"";
    EXPECT_TRUE(incomplete.IsFilePathIncomplete());
    EXPECT_EQ(incomplete.GetFilePath(), L"");
    EXPECT_EQ(incomplete.GetNumberedFilePath(0), L"");
  }
}
