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

// The texts and limits of a number's "Custom..." dialog.
struct CustomNumberTexts {
  const wchar_t* title;
  const wchar_t* editTitle;
  const wchar_t* label;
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
