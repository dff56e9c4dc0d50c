// The theme services: an optional theme beside the program, read once by the main frame and asked
// by every window for its icons, bitmaps, texture and colours, with the program's own resources
// as the fallback.
//
// Theme folder ("<program folder>/Theme"): any subfolder names the theme (the last one listed,
// in case-insensitive name order, wins); a file "*.qss" (extension in any case, the last one
// listed wins) is the style sheet; beside it "<theme name>.ini" holds the property-grid colours
// (section "PropertyGrid") and "<theme name>.rcc" is the theme library: a Qt binary resource
// (":/theme/icons/<name>.svg|png", ":/theme/bitmaps/<name>.png|svg", ":/theme/charts/<name>.xml")
// carrying our version record, read as data and registered from memory. The program's own icons
// and bitmaps are the UI kit's resource art. Nothing of the theme is ever run.
// A theme is accepted only when all three files exist, the theme name is not empty, the library's
// file version is not below the minimum (when given), the library is a valid resource and the
// style sheet is UTF-8 text; otherwise nothing stays loaded.
//
// Colours are 32-bit values with red in the low byte; a missing or empty colour key gives 0.
// User-interface thread only.
#pragma once
#include <QIcon>
#include <QImage>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class QAbstractButton;
class QWidget;
class CImageList;
class CXTPImageManager;
class CXTPPropertyGrid;
struct CXTPReportPaintManager;

struct ThemeVersion {
  WORD major = 0;
  WORD minor = 0;
  WORD build = 0;
  WORD revision = 0;
};
// The minimum version of a theme library the main frame accepts.
inline constexpr ThemeVersion kMinimumThemeVersion{1, 2, 1, 4};

struct ThemeGridColours {
  COLORREF crHelpBack = 0;
  COLORREF crHelpFore = 0;
  COLORREF crViewLine = 0;
  COLORREF crViewBack = 0;
  COLORREF crViewFore = 0;
  COLORREF crCategoryFore = 0;
  COLORREF crVerb = 0;
  COLORREF crReadOnly = 0;
};

// Loading and unloading. LoadThemeResources starts with FreeThemeLibraries; true when a theme is
// loaded. pMinimum null: any version.
bool LoadThemeResources(const std::wstring& programFolder, const ThemeVersion* pMinimum);
void FreeThemeLibraries();
// The application style sheet: the theme's style sheet, or none without a theme.
void ApplySkin();

bool IsThemeLoaded();
std::wstring GetThemeName();
std::wstring GetThemeStyleFile();
const std::wstring& GetThemeStyleSheet();  // the style sheet's text; empty without a theme
const ThemeGridColours& GetThemeGridColours();

// Folder of the style file joined with the theme name (extension of that name removed), then
// ".ini" / ".rcc"; each empty when the file (for the base path: the name or style file) is missing.
std::wstring GetThemeBasePath();
std::wstring GetThemeIniPath();
std::wstring GetThemeLibraryPath();

// The key's text (up to 4096 characters) as an integer (leading blanks, an optional sign and
// digits; what follows them is ignored); the default when the file, section or key is missing or
// the text is empty. Section and key names compare without case.
int ReadThemeInt(const std::wstring& file, const std::wstring& section, const std::wstring& key, int nDefault);
// With a theme and the file present, reads the eight grid colours (0 for each missing one).
void ApplyThemeColours(const std::wstring& colourFile);

// Resources of the theme library; null or false without a theme or when missing.
QIcon LoadThemeIcon(const std::wstring& name, int size);
QImage LoadThemeBitmap(const std::wstring& name);
// With a theme: the theme's texture tiled under the items (else the kit's workspace colour) and
// the kit's caption-text colour for their text. Without a theme nothing changes.
void ApplyThemeListAppearance(QWidget* pList);
QImage LoadThemeTexture();
// Recreates the list (32-bit with mask, grow count = number of names) with the named icons in
// order; without a theme or when any icon is missing the list is deleted and the answer is false.
bool LoadIconImageList(CImageList& list, const std::vector<std::wstring>& names, int size, int initialCount);
// Recreates the list (24-bit with mask) from a bitmap of the program's own resources, the mask
// colour marking transparent pixels; false (list deleted) when the bitmap or list cannot be made.
bool LoadBitmapImageList(CImageList& list, UINT bitmapId, int size, COLORREF mask, int initialCount, int growCount);
// The button gets the named theme icon at the size, or without a theme the program's icon with the
// fallback id; the text is emptied when asked.
void SetButtonThemeIcon(QAbstractButton* pButton, const std::wstring& name, int size, UINT fallbackIconId,
                        bool clearText);
// The icon a command shows: the named theme icon, or without a theme the program's icon.
QIcon GetCommandThemeIcon(const std::wstring& name, int size, UINT fallbackIconId);
// Registers the command's icon at the size: the named theme icon with a theme, else the program's
// icon with the fallback id (a missing icon registers nothing).
void SetCommandThemeIcon(CXTPImageManager* pImageManager, UINT nCommand, const std::wstring& name, int size,
                         UINT fallbackIconId);
// The chart appearance or palette text of the theme; false without a theme, name or resource.
bool LoadChartAppearance(const std::wstring& name, std::string* pText = nullptr);
bool LoadChartPalette(const std::wstring& name, std::string* pText = nullptr);

// With a theme: the grid's custom colours and its read-only and verb colours; else nothing.
void ApplyPropertyGridThemeColours(CXTPPropertyGrid& grid);
// With a theme: background and text colours; always: no empty-list text.
void ApplyReportThemeColours(CXTPReportPaintManager& paintManager);
