// The value menus the slice views share: the document's galleries of a command (the value of the
// clicked item, the item of the current value checked), the "Custom..." dialogs seeded with the
// document's menu (their edits written back to it), and the cross-section interval (33634,
// custom 33635) and dimensions (33637, custom 33639) of the document's selected arch curve, which
// the axial, panorama and cross-section views all offer.
#pragma once
#include <string>

#include "platform/wintypes.h"

class CSellanDoc;
class CCmdUI;
class CWnd;

// A dialog text: a string id of the string table, or the text itself.
struct CustomText {
  CustomText(UINT nID) : nStringID(nID) {}
  CustomText(const wchar_t* text) : pText(text) {}
  std::wstring Get() const;
  UINT nStringID = 0;
  const wchar_t* pText = nullptr;
};

// The string ids of the "Custom..." dialogs' title, edit-dialog title and label.
constexpr UINT IDS_CUSTOM_THICKNESS = 478, IDS_CUSTOMIZE_THICKNESS_MENU = 426, IDS_THICKNESS_LABEL = 477;
constexpr UINT IDS_CUSTOM_INTERVAL = 33600, IDS_CUSTOM_INTERVAL_MENU = 33601, IDS_INTERVAL_LABEL = 33603;
constexpr UINT IDS_CUSTOM_VISIBLE = 439, IDS_CUSTOM_VISIBLE_MENU = 440, IDS_VISIBLE_LABEL = 463;

// The texts and limits of a number's "Custom..." dialog.
struct CustomNumberTexts {
  CustomText title;
  CustomText editTitle;
  CustomText label;
  int places = 3;
  double dMin = 0;
  const wchar_t* unit = L"mm";
  int nOddEven = 0;
};

// The width and height of the gallery item last clicked in the document's size menu of the
// command; FALSE when none was clicked.
BOOL ClickedMenuPair(CSellanDoc& doc, UINT nID, double& width, double& height);
// Checks the first item of the size menu's gallery within 1e-6 of both (none when no item is).
void SelectMenuGalleryPair(CSellanDoc& doc, CCmdUI* pCmdUI, double width, double height);
// The value dialog over the document's number menu of the command; its menu edits replace the
// document's menu whether the value is taken or not. TRUE with the value taken on OK.
BOOL AskCustomNumber(CWnd* pParent, CSellanDoc& doc, UINT nMenuID, const CustomNumberTexts& texts, double& value);
// The same for a size over the document's size menu.
BOOL AskCustomSize(CWnd* pParent, CSellanDoc& doc, UINT nMenuID, double& width, double& height);

// The image data of the selected arch curve takes the interval (at least one voxel) when it differs
// by 1e-6 or more; a valid curve recomputes its planes, clears its selection and regenerates its
// views. FALSE without a selected curve or when nothing changed.
BOOL SetSelectedCurveInterval(CSellanDoc& doc, double value);
// The same for the cross-section size in millimetres (each at least one voxel).
BOOL SetSelectedCurveDimensions(CSellanDoc& doc, double width, double height);
// The commands 33634, 33635, 33637 and 33639 with their update rules; FALSE for another command.
BOOL RouteCrossSectionValueCommand(CWnd* pParent, CSellanDoc* pDoc, UINT nID, int nCode, void* pExtra);
