/*
 * Finds, checks and loads the theme beside the program, then serves its icons, bitmaps, chart
 * texts, style sheet and colours to the rest of the viewer. One shared ThemeState holds
 * everything; LoadThemeResources fills it and FreeThemeLibraries empties it. Loading registers the
 * library with Qt under ":/theme", and later lookups go by folder, base name and extension.
 * ApplySkin and the other Apply functions must be called after loading, as they only pass on what
 * the state holds at that moment. Without a theme, lookups answer empty and command icons come
 * from the program's own resources.
 */
#include "viewer/shell/ThemeResources.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QResource>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <cwctype>
#include <vector>

#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include <QToolBar>  // CommandBars.h uses QPointer<QToolBar> inline

#include "platform/uikit/CommandBars.h"
#include "platform/uikit/ImageList.h"
#include "platform/uikit/PropertyGrid.h"
#include "platform/uikit/ReportControl.h"
#include "platform/uikit/ResourceArt.h"
#include "platform/uikit/ShortcutBar.h"
#include "platform/version/VersionRecord.h"

namespace {

// The theme library's resources lie under the prefix "/theme"; the library is registered at the root.
constexpr const char* kThemeRoot = "/theme";
constexpr const char* kThemeMapRoot = "/";

struct ThemeState {
  std::wstring name;
  std::wstring styleFile;
  // Qt keeps pointing into these bytes rather than copying them, so the string must not change or
  // move until the library is unregistered.
  std::string library;     // the theme library's bytes, registered while loaded
  bool registered = false;
  std::wstring styleSheet;  // the style file's text
  bool styleLoaded = false;
  ThemeGridColours colours;
};

// Made on first use and kept until the program ends.
ThemeState& State() {
  static ThemeState state;
  return state;
}

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

// The length test comes first, so the subtraction cannot wrap for a name shorter than the suffix.
bool EndsWithNoCase(const std::wstring& s, const std::wstring& suffix) {
  return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == Lower(suffix);
}

bool VersionBelow(const plat::VS_FIXEDFILEINFO& f, const ThemeVersion& min) {
  const WORD have[4] = {static_cast<WORD>(f.dwFileVersionMS >> 16), static_cast<WORD>(f.dwFileVersionMS & 0xFFFF),
                        static_cast<WORD>(f.dwFileVersionLS >> 16), static_cast<WORD>(f.dwFileVersionLS & 0xFFFF)};
  const WORD want[4] = {min.major, min.minor, min.build, min.revision};
  for (int i = 0; i < 4; ++i)
    if (have[i] != want[i]) return have[i] < want[i];
  return false;
}

// The caller must have checked that four bytes lie at the offset. The unsigned casts keep bytes
// from 0x80 up from spreading their sign into the higher bits.
std::uint32_t BigEndian32(const std::string& b, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(b[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 8) | std::uint32_t{static_cast<unsigned char>(b[at + 3])};
}

std::uint16_t BigEndian16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]));
}

// A Qt binary resource: "qres", format version, the tree, data and names offsets (and, from version
// 3, the overall flags), then every node of the tree reachable from the root (a directory) inside
// the bytes: its name, a directory's children (each node reached once) or a file's sized data. Qt reads a resource
// registered from memory without any bound, so nothing of it may point outside the bytes.
bool LooksLikeResource(const std::string& bytes) {
  // Five 4-byte fields make 20 bytes; the flags of version 3 make 24.
  if (bytes.size() < 20 || bytes.compare(0, 4, "qres") != 0) return false;
  const std::uint32_t version = BigEndian32(bytes, 4);
  if (version < 1 || version > 3) return false;
  if (version >= 3 && bytes.size() < 24) return false;
  const std::uint64_t size = bytes.size();
  // Held in 64 bits so that adding two 32-bit offsets below cannot wrap round and pass a bounds
  // test.
  const std::uint64_t tree = BigEndian32(bytes, 8), data = BigEndian32(bytes, 12), names = BigEndian32(bytes, 16);
  if (tree >= size || data >= size || names >= size) return false;
  const std::uint64_t entry = version >= 2 ? 22 : 14;  // name, flags, 8 bytes; from version 2 a time
  // Counts the whole entries that fit between the tree and the end of the bytes, the upper limit
  // for any node number: 50 bytes left at 22 each allow nodes 0 and 1.
  const std::uint64_t nodes = (size - tree) / entry;
  // Qt takes the root's child count and first child without looking at its flags.
  if (nodes == 0 || (BigEndian16(bytes, static_cast<std::size_t>(tree) + 4) & 0x02) == 0) return false;
  std::vector<bool> reached(static_cast<std::size_t>(nodes), false);
  std::vector<std::uint64_t> pending{0};
  reached[0] = true;
  while (!pending.empty()) {
    const std::uint64_t node = pending.back();
    pending.pop_back();
    const std::size_t at = static_cast<std::size_t>(tree + node * entry);
    if (node != 0) {  // the root's name is never read
      // A name is a 2-byte length, a 4-byte hash and 2 bytes per character, so one of 5 characters
      // needs 16 bytes. The first test guarantees the length can be read before the second uses
      // it.
      const std::uint64_t name = names + BigEndian32(bytes, at);
      if (name + 6 > size || name + 6 + 2 * std::uint64_t{BigEndian16(bytes, static_cast<std::size_t>(name))} > size)
        return false;
    }
    const std::uint16_t flags = BigEndian16(bytes, at + 4);
    if (flags & 0x02) {  // a directory: count and first child's node
      const std::uint64_t count = BigEndian32(bytes, at + 6), first = BigEndian32(bytes, at + 10);
      if (first + count > nodes) return false;
      for (std::uint64_t child = first; child < first + count; ++child) {
        // A node reached twice would mean a loop or a shared child. Refusing it also bounds the
        // walk, as no node is queued more than once.
        if (reached[static_cast<std::size_t>(child)]) return false;
        reached[static_cast<std::size_t>(child)] = true;
        pending.push_back(child);
      }
    } else {  // a file: locale, then its data (32-bit size, then the bytes)
      // The offset at byte 10 ends at byte 14, inside even the shorter entry. The size field is
      // checked to be readable before its value is added.
      const std::uint64_t payload = data + BigEndian32(bytes, at + 10);
      if (payload + 4 > size || payload + 4 + BigEndian32(bytes, static_cast<std::size_t>(payload)) > size)
        return false;
    }
  }
  return true;
}

// A resource of the theme library by base name and the first extension found.
QString FindThemeResource(const QString& folder, const std::wstring& name, std::initializer_list<const char*> exts) {
  if (!IsThemeLoaded() || name.empty()) return {};
  for (const char* ext : exts) {
    const QString path = QStringLiteral(":") + QLatin1String(kThemeRoot) + QLatin1Char('/') + folder + QLatin1Char('/') +
                         QString::fromStdWString(name) + QLatin1String(ext);
    if (QFile::exists(path)) return path;
  }
  return {};
}

QImage ReadImage(const QString& path, QSize size = {}) {
  if (path.isEmpty()) return {};
  if (path.endsWith(QLatin1String(".svg"))) {
    QSvgRenderer svg(path);
    if (!svg.isValid()) return {};
    const QSize sz = size.isValid() ? size : svg.defaultSize();
    QImage img(sz, QImage::Format_ARGB32);
    // A new image holds undefined pixels, so it is cleared before the drawing is rendered over it.
    img.fill(Qt::transparent);
    QPainter painter(&img);
    svg.render(&painter);
    return img;
  }
  QImage img(path);
  // Pixel images are stretched to exactly the asked size, without keeping their proportions; with
  // no size given they stay as stored.
  if (!img.isNull() && size.isValid() && img.size() != size)
    img = img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return img;
}

QIcon IconFromPath(const QString& path, int size) {
  const QImage img = ReadImage(path, QSize(size, size));
  return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

// Section and key lookup of an INI file: "[section]", "key=value" lines, ';' and '#' comments.
bool ReadIniText(const std::wstring& file, const std::wstring& section, const std::wstring& key, std::wstring& value) {
  std::string bytes;
  if (!plat::ReadWholeFile(file, bytes)) return false;
  // A UTF-8 byte order mark would otherwise cling to the first line and hide a section header
  // there.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  const std::wstring text = plat::FromUtf8(bytes);
  const std::wstring wantSection = Lower(section);
  const std::wstring wantKey = Lower(key);
  auto trim = [](const std::wstring& s) {
    const auto b = s.find_first_not_of(L" \t\r");
    if (b == std::wstring::npos) return std::wstring();
    return s.substr(b, s.find_last_not_of(L" \t\r") - b + 1);
  };
  bool inSection = false;
  std::size_t start = 0;
  // The last line needs no line break: its end becomes the text's size and start then steps one
  // past it, which ends the loop.
  while (start <= text.size()) {
    auto end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
    if (line[0] == L'[') {
      const auto close = line.find(L']');
      // A header without a closing bracket matches no section, so the keys after it are passed
      // over.
      inSection = close != std::wstring::npos && Lower(trim(line.substr(1, close - 1))) == wantSection;
      continue;
    }
    if (!inSection) continue;
    const auto eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    if (Lower(trim(line.substr(0, eq))) != wantKey) continue;
    // Only the first "=" splits, so "a=b=c" gives "b=c". The first matching key wins, and the
    // value is cut at 4096 characters.
    value = trim(line.substr(eq + 1)).substr(0, 4096);
    return true;
  }
  return false;
}

}  // namespace

bool IsThemeLoaded() { return State().registered; }
std::wstring GetThemeName() { return State().name; }
std::wstring GetThemeStyleFile() { return State().styleFile; }
const std::wstring& GetThemeStyleSheet() { return State().styleSheet; }
const ThemeGridColours& GetThemeGridColours() { return State().colours; }

// Unregistering comes before clearing, since Qt still reads the bytes until then. Calling it with
// nothing loaded is harmless. The grid colours are not reset; the functions here that apply them
// ask IsThemeLoaded first.
void FreeThemeLibraries() {
  ThemeState& s = State();
  if (s.registered)
    QResource::unregisterResource(reinterpret_cast<const uchar*>(s.library.data()), QLatin1String(kThemeMapRoot));
  s.registered = false;
  s.library.clear();
  s.styleLoaded = false;
  s.styleSheet.clear();
  s.name.clear();
  s.styleFile.clear();
}

// The folder of the style file joined with the theme's name less its last extension: name "Dark.x"
// beside "Theme/a.qss" gives "Theme/Dark". The INI file and the library are looked for at this
// path with their own extensions.
std::wstring GetThemeBasePath() {
  const ThemeState& s = State();
  if (s.name.empty() || s.styleFile.empty()) return {};
  std::wstring name = s.name;
  const auto dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return plat::JoinPath(plat::FolderOf(s.styleFile), name);
}

// Empty when the file is not there, which makes LoadThemeResources refuse the theme.
std::wstring GetThemeIniPath() {
  const std::wstring base = GetThemeBasePath();
  if (base.empty() || !plat::IsRegularFile(base + L".ini")) return {};
  return base + L".ini";
}

std::wstring GetThemeLibraryPath() {
  const std::wstring base = GetThemeBasePath();
  if (base.empty() || !plat::IsRegularFile(base + L".rcc")) return {};
  return base + L".rcc";
}

// The default serves only for a missing or empty value. Text that starts with no number gives 0,
// "-12abc" gives -12, and "4294967295" wraps to -1.
int ReadThemeInt(const std::wstring& file, const std::wstring& section, const std::wstring& key, int nDefault) {
  std::wstring text;
  if (!ReadIniText(file, section, key, text) || text.empty()) return nDefault;
  // As the C library's wtoi: blanks, a sign, digits; wrapped to 32 bits.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  std::uint32_t v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) v = v * 10u + static_cast<std::uint32_t>(text[i] - L'0');
  return static_cast<int>(negative ? 0u - v : v);
}

// Does nothing until the library is registered. A key the file lacks becomes 0, black, rather than
// keeping its earlier colour. Values must be decimal: 255 is pure red, while "0xFF" stops at the x
// and reads as 0.
void ApplyThemeColours(const std::wstring& colourFile) {
  if (!IsThemeLoaded() || colourFile.empty() || !plat::IsRegularFile(colourFile)) return;
  ThemeGridColours& c = State().colours;
  auto read = [&](const wchar_t* key) { return static_cast<COLORREF>(ReadThemeInt(colourFile, L"PropertyGrid", key, 0)); };
  c.crHelpBack = read(L"crHelpBack");
  c.crHelpFore = read(L"crHelpFore");
  c.crViewLine = read(L"crViewLine");
  c.crViewBack = read(L"crViewBack");
  c.crViewFore = read(L"crViewFore");
  c.crCategoryFore = read(L"crCategoryFore");
  c.crVerb = read(L"crVerb");
  c.crReadOnly = read(L"crReadOnly");
}

// The old theme goes first, so any failure leaves no theme at all rather than the previous one or
// a half-loaded new one.
bool LoadThemeResources(const std::wstring& programFolder, const ThemeVersion* pMinimum) {
  FreeThemeLibraries();
  ThemeState& s = State();
  if (programFolder.empty()) return false;
  const std::wstring themeFolder = plat::JoinPath(programFolder, L"Theme");
  if (!plat::IsDirectory(themeFolder)) return false;
  // The theme takes its name from a subfolder, while the style file lies directly in the theme
  // folder. With several of either, the last one listed is kept.
  for (const plat::FindEntry& e : plat::ListDirectory(themeFolder, L"*.*")) {
    if (e.name == L"." || e.name == L"..") continue;
    if (e.isDirectory)
      s.name = e.name;
    else if (EndsWithNoCase(e.name, L".qss"))
      s.styleFile = plat::JoinPath(themeFolder, e.name);
  }
  const std::wstring iniPath = GetThemeIniPath();
  const std::wstring libraryPath = GetThemeLibraryPath();
  bool accepted = !s.name.empty() && !s.styleFile.empty() && plat::IsRegularFile(s.styleFile) && !iniPath.empty() &&
                  !libraryPath.empty();
  // Without a minimum the version record is not even read; with one, a library lacking a readable
  // record is refused.
  if (accepted && pMinimum) {
    plat::VersionRecordData record;
    accepted = plat::ReadVersionRecord(libraryPath, record) && !VersionBelow(record.fixed, *pMinimum);
  }
  // The library: a Qt resource read as data and registered from memory.
  if (!accepted || !plat::ReadWholeFile(libraryPath, s.library) || !LooksLikeResource(s.library) ||
      !QResource::registerResource(reinterpret_cast<const uchar*>(s.library.data()), QLatin1String(kThemeMapRoot))) {
    // Drops the names and bytes gathered so far. The registered flag is still false, so nothing is
    // unregistered.
    FreeThemeLibraries();
    return false;
  }
  // Set at once after registration: the failures below rely on it to have the library
  // unregistered, and ApplyThemeColours does nothing without it.
  s.registered = true;
  // The style sheet: UTF-8 text.
  std::string styleBytes;
  if (!plat::ReadWholeFile(s.styleFile, styleBytes)) {
    FreeThemeLibraries();
    return false;
  }
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(QByteArrayView(styleBytes.data(), static_cast<qsizetype>(styleBytes.size())));
  // A single malformed sequence refuses the whole theme, not just the style sheet.
  if (decoder.hasError()) {
    FreeThemeLibraries();
    return false;
  }
  s.styleSheet = text.toStdWString();
  s.styleLoaded = true;
  ApplyThemeColours(iniPath);
  return true;
}

// With no style loaded an empty sheet is set, which takes off the one applied before. Without a
// QApplication nothing happens.
void ApplySkin() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    app->setStyleSheet(State().styleLoaded ? QString::fromStdWString(State().styleSheet) : QString());
}

QIcon LoadThemeIcon(const std::wstring& name, int size) {
  return IconFromPath(FindThemeResource(QStringLiteral("icons"), name, {".svg", ".png"}), size);
}

QImage LoadThemeBitmap(const std::wstring& name) {
  return ReadImage(FindThemeResource(QStringLiteral("bitmaps"), name, {".png", ".svg"}));
}

QImage LoadThemeTexture() { return LoadThemeBitmap(L"Texture"); }

void ApplyThemeListAppearance(QWidget* pList) {
  if (!pList || !IsThemeLoaded()) return;
  QPalette palette = pList->palette();
  const QImage texture = LoadThemeTexture();
  // The texture replaces only the Base brush; without one, Base and Window both take the workspace
  // colour. The text colour is set either way.
  if (!texture.isNull()) {
    palette.setBrush(QPalette::Base, QBrush(QPixmap::fromImage(texture)));
  } else {
    palette.setColor(QPalette::Base, GetXtremeColor(COLOR_APPWORKSPACE));
    palette.setColor(QPalette::Window, GetXtremeColor(COLOR_APPWORKSPACE));
  }
  palette.setColor(QPalette::Text, GetXtremeColor(COLOR_CAPTIONTEXT));
  pList->setPalette(palette);
  // A list paints on its viewport, which keeps a palette of its own under the style sheet.
  if (auto* pArea = qobject_cast<QAbstractScrollArea*>(pList)) pArea->viewport()->setPalette(palette);
}

// An image's index equals its name's position in the vector, so one icon the list refuses empties
// the whole list instead of shifting those after it.
bool LoadIconImageList(CImageList& list, const std::vector<std::wstring>& names, int size, int initialCount) {
  list.DeleteImageList();
  if (!IsThemeLoaded() || !list.Create(size, size, ILC_COLOR32 | ILC_MASK, initialCount, static_cast<int>(names.size())))
    return false;
  for (const auto& name : names) {
    if (list.Add(LoadThemeIcon(name, size)) < 0) {
      list.DeleteImageList();
      return false;
    }
  }
  return true;
}

// Takes the program's own bitmap and so works without a theme. The mask colour marks the
// transparent pixels, and on failure the list is left empty.
bool LoadBitmapImageList(CImageList& list, UINT bitmapId, int size, COLORREF mask, int initialCount, int growCount) {
  list.DeleteImageList();
  const QImage bitmap = uikit::LoadResourceBitmap(bitmapId);
  if (bitmap.isNull() || !list.Create(size, size, ILC_COLOR24 | ILC_MASK, initialCount, growCount) ||
      list.Add(bitmap, mask) < 0) {
    list.DeleteImageList();
    return false;
  }
  return true;
}

void SetButtonThemeIcon(QAbstractButton* pButton, const std::wstring& name, int size, UINT fallbackIconId,
                        bool clearText) {
  if (!pButton) return;
  if (clearText) pButton->setText(QString());
  pButton->setIcon(GetCommandThemeIcon(name, size, fallbackIconId));
  pButton->setIconSize(QSize(size, size));
}

// The fallback is for running without a theme only: a loaded theme that lacks the name gives an
// empty icon.
QIcon GetCommandThemeIcon(const std::wstring& name, int size, UINT fallbackIconId) {
  if (IsThemeLoaded()) return LoadThemeIcon(name, size);
  const QIcon icon = uikit::LoadResourceIcon(fallbackIconId);
  return icon.isNull() ? QIcon() : QIcon(icon.pixmap(size, size));
}

void SetCommandThemeIcon(CXTPImageManager* pImageManager, UINT nCommand, const std::wstring& name, int size,
                         UINT fallbackIconId) {
  if (pImageManager) pImageManager->SetIcon(nCommand, GetCommandThemeIcon(name, size, fallbackIconId), size);
}

namespace {
// A null pText merely asks whether the chart file exists and can be opened.
bool LoadChartText(const std::wstring& name, std::string* pText) {
  const QString path = FindThemeResource(QStringLiteral("charts"), name, {".xml"});
  if (path.isEmpty()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  if (pText) *pText = file.readAll().toStdString();
  return true;
}
}  // namespace

// Appearances and palettes share the "charts" folder, so equal names would mean the same file.
bool LoadChartAppearance(const std::wstring& name, std::string* pText) { return LoadChartText(name, pText); }
bool LoadChartPalette(const std::wstring& name, std::string* pText) { return LoadChartText(name, pText); }

void ApplyPropertyGridThemeColours(CXTPPropertyGrid& grid) {
  if (!IsThemeLoaded()) return;
  const ThemeGridColours& c = State().colours;
  // Six colours go in as one set, while the read-only and verb colours are put on the paint
  // manager directly; the repaint must follow them all.
  grid.SetCustomColors(c.crHelpBack, c.crHelpFore, c.crViewLine, c.crViewBack, c.crViewFore, c.crCategoryFore);
  grid.GetPaintManager()->m_clrReadOnlyFore = c.crReadOnly;
  grid.GetPaintManager()->m_clrVerbFace = c.crVerb;
  grid.Invalidate();
}

void ApplyReportThemeColours(CXTPReportPaintManager& paintManager) {
  if (IsThemeLoaded()) {
    const ThemeGridColours& c = State().colours;
    // A COLORREF holds red in its lowest byte, the reverse of Qt's order, so the channels are
    // taken apart one by one.
    auto q = [](COLORREF v) {
      return QColor(static_cast<int>(GetRValue(v)), static_cast<int>(GetGValue(v)), static_cast<int>(GetBValue(v)));
    };
    paintManager.m_clrControlBack = q(c.crViewBack);
    paintManager.m_clrWindowText = q(c.crViewFore);
  }
  // The text for an empty list is removed with or without a theme.
  paintManager.m_strNoItems.clear();
}
