/*
 * Fills a CDataSource with text, an image, files and bytes, hands it over through the clipboard or
 * as a QMimeData, and reads everything back with a CDataObject. Both tests also follow a temporary
 * file that the source was told to own: it must last as long as the carried data and vanish when
 * that data is freed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <fstream>

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/RegisteredIds.h"
#include "platform/ui/widgets/DataSource.h"
#include "platform/ui/widgets/tests/WidgetsTestApp.h"

namespace {

TEST(DataSource, ClipboardCarriesEveryFormatAndFreesOwnedFiles) {
  widgetstest::App();
  const auto dir = orvtest::MakeTempDir("clip");
  const auto owned = dir / "owned.bin";
  const auto kept = dir / "kept.bin";
  std::ofstream(owned) << "x";
  std::ofstream(kept) << "y";
  const UINT format = RegisterClipboardFormatW(L"Orvella DataSourceTest Records");
  const std::vector<std::uint8_t> bytes = {0, 1, 0xFF, 0x80, 0, 7};  // NULs and high bytes intact
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(qRgb(10, 20, 30));

  {
    // The source dies at the end of this block, so the reads below show that the clipboard keeps
    // the data without it.
    CDataSource source;
    source.CacheText(L"Zahn \u6b6f");
    source.CacheImage(image);
    source.CacheFiles({owned, kept});
    EXPECT_TRUE(source.CacheData(format, bytes));
    EXPECT_FALSE(source.CacheData(CF_DIB, bytes));  // only registered formats carry bytes
    // kept.bin is cached as well but not owned; the end of the test measures that difference.
    source.OwnTemporaryFile(owned);
    source.SetClipboard();
  }
  EXPECT_TRUE(std::filesystem::exists(owned)) << "the clipboard still holds the data";

  CDataObject data;
  data.AttachClipboard();
  for (UINT f : {CF_UNICODETEXT, CF_DIB, CF_HDROP, format}) EXPECT_TRUE(data.IsDataAvailable(f)) << f;
  EXPECT_FALSE(data.IsDataAvailable(RegisterClipboardFormatW(L"Orvella DataSourceTest Other")));
  EXPECT_EQ(data.GetText(), std::optional<std::wstring>(L"Zahn \u6b6f"));
  EXPECT_EQ(data.GetImage().convertToFormat(QImage::Format_RGB32), image);
  EXPECT_EQ(data.GetFiles(), (std::vector<std::filesystem::path>{owned, kept}));
  EXPECT_EQ(data.GetData(format), std::optional<std::vector<std::uint8_t>>(bytes));
  EXPECT_EQ(data.GetData(RegisterClipboardFormatW(L"Orvella DataSourceTest Other")), std::nullopt);

  // The next owner of the clipboard frees the data and with it the owned file only.
  CDataSource next;
  next.CacheText(L"next");
  next.SetClipboard();
  EXPECT_FALSE(std::filesystem::exists(owned));
  EXPECT_TRUE(std::filesystem::exists(kept));
  data.AttachClipboard();
  EXPECT_FALSE(data.IsDataAvailable(format));
  EXPECT_TRUE(data.GetFiles().empty());
}

TEST(DataSource, TakenMimeDataBelongsToTheCaller) {
  const auto dir = orvtest::MakeTempDir("drag");
  const auto owned = dir / "drag.tmp";
  std::ofstream(owned) << "z";
  CDataSource source;
  source.CacheFiles({owned});
  source.OwnTemporaryFile(owned);
  // The caller deletes the object itself. The source is still alive at that point, so the file's
  // removal hangs on the mime data and not on the source's destructor.
  QMimeData* pData = source.TakeMimeData();
  CDataObject reader;
  reader.Attach(pData);
  EXPECT_EQ(reader.GetFiles(), std::vector<std::filesystem::path>{owned});
  EXPECT_TRUE(std::filesystem::exists(owned));
  delete pData;  // the drag ended
  EXPECT_FALSE(std::filesystem::exists(owned));
}

}  // namespace
