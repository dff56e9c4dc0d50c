// The exported-data viewer started as its program starts it (application, document template,
// main frame, view) on an export written by the fixture script: X, Y and Z stacks of nX, nY and nZ
// slices named from the middle outward ("SLZ+000.BMP", "SLZ-001.BMP", ...), each of random grey
// pixels of its own seed, with the invert flags of the comment file.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ExportFixture.h"
#include "foundation/ui/LanguageResources.h"
#include "packageviewer/windows/BitmapWnd.h"
#include "packageviewer/windows/PellarApp.h"
#include "packageviewer/windows/PellarDoc.h"
#include "packageviewer/windows/PellarView.h"
#include "packageviewer/windows/PositionWnd.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/FrameWnd.h"

namespace viewtest {

namespace fs = std::filesystem;

struct Sizes {
  int nX = 40, nY = 30, nZ = 20;
};

// The JSON entries of one stack: n slices of w x h, with more options of their images.
inline std::string StackEntries(char axis, int n, int w, int h, int seed, const std::string& options = "") {
  std::string json;
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "SL%c%+04d.BMP", axis, i - n / 2);
    json += std::string(json.empty() ? "" : ",") + "{\"name\": \"" + name +
            "\", \"image\": {\"mode\": \"L\", \"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) +
            ", \"seed\": " + std::to_string(seed + i) + options + "}}";
  }
  return json;
}

inline std::string ExportJson(const Sizes& s, int flags, const std::string& options = "") {
  return "{\"ver_ctrl\": {\"lines\": [\"Ver=1.2'V\"]}, \"comment\": {\"interval\": \"500\", \"flags\": " +
         std::to_string(flags) + "}, \"pak\": {\"entries\": [" + StackEntries('Z', s.nZ, s.nX, s.nY, 1000, options) + "," +
         StackEntries('Y', s.nY, s.nX, s.nZ, 2000, options) + "," + StackEntries('X', s.nX, s.nY, s.nZ, 3000, options) +
         "]}, \"series\": {\"format\": 1, \"slope\": 1, \"L\": 128, \"U\": 127}}";
}

// Settles the event queue: posted messages and the window system's events.
inline void Settle(int rounds = 5) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

struct ViewApp {
  orvtest::ScopedRegistry registry;
  plat::ui::MessageBoxRecorder boxes;
  fs::path dir;
  pvtest::ExportOutput output;
  std::unique_ptr<pellar::CPellarApp> app;
  pellar::CPellarView* view = nullptr;
  pellar::CPellarDoc* doc = nullptr;
  CFrameWnd* frame = nullptr;
  std::function<void(const fs::path&)> prepareTheme;

  // Starts the program on a fresh export with the comment file's flags (1 X, 2 Z inverted).
  // A theme folder copied beside the program before it starts (none when empty).
  fs::path themeSource;
  // More options of every slice's image description (", \"peak\": 60" ...); none by default.
  std::string imageOptions;

  bool Start(int flags, const Sizes& sizes = Sizes()) {
    orvtest::QtApp();
    dir = orvtest::MakeTempDir("pellarview");
    if (!themeSource.empty()) {
      fs::create_directories(dir / "bin");
      fs::copy(themeSource, dir / "bin" / "Theme", fs::copy_options::recursive);
      if (prepareTheme) prepareTheme(dir / "bin" / "Theme");
    }
    const fs::path folder = dir / "export";
    output = pvtest::MakeExport(folder, ExportJson(sizes, flags, imageOptions));
    if (!output.ok) return false;
    app = std::make_unique<pellar::CPellarApp>(orvtest::W(dir / "bin" / "Pellar"),
                                               std::vector<std::wstring>{orvtest::W(folder)});
    if (!app->InitInstance()) return false;
    frame = dynamic_cast<CFrameWnd*>(app->m_pMainWnd);
    view = frame ? dynamic_cast<pellar::CPellarView*>(frame->GetActiveView()) : nullptr;
    doc = view ? view->GetDocument() : nullptr;
    Settle();
    return view && doc;
  }
  ~ViewApp() {
    if (frame && frame->GetWidget()) frame->DestroyWindow();
    app.reset();
    FreeLanguageLibraries();
  }
  pellar::CBitmapWnd& W(int i) const { return *view->GetSliceWindow(i); }
  // A window's rectangle in the view's client coordinates.
  QRect Placed(int i) const { return W(i).GetWidget()->geometry(); }
  // Runs a command through the frame's routing, as the menu does.
  void Command(UINT nID) {
    frame->OnCmdMsg(nID, CN_COMMAND, nullptr);
    Settle();
  }
  // The entry's pixel (x, y) from the top, as the script wrote it.
  int SourcePixel(const std::string& name, int x, int y) const {
    const auto& rows = output.pixels.at(name);
    const std::string& row = rows[rows.size() - 1 - static_cast<std::size_t>(y)];
    return std::stoi(row.substr(static_cast<std::size_t>(2 * x), 2), nullptr, 16);
  }
};

}  // namespace viewtest
