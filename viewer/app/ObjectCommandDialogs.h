// The document's dialogs for the commands on the selected object: the font dialog of annotations
// (Qt's font dialog without a colour choice) and the nerve canal's radius dialog with its
// configured diameter. The canal's dialog and diameter belong to the overlay library, which the
// program links and hands in; without them the dialog counts as cancelled and the diameter is
// 3.0 mm. User-interface thread only.
#pragma once
#include <QFont>
#include <functional>

#include "viewer/document/ObjectCommandServices.h"

class CWnd;

// A LOGFONT height of -n is n pixels at 96 dpi; the dialog works in points.
QFont DialogFontFromLogFont(const LOGFONTW& logFont);
// The face, size, weight, italic, underline and strikeout of the font replace those of logFont.
void UpdateLogFontFromDialogFont(const QFont& font, LOGFONTW& logFont);

class CObjectCommandDialogs : public IObjectCommandServices {
 public:
  using DiameterDialog = std::function<bool(double& dDiameterMM, double dMaxMM, CWnd* pParent)>;
  using DiameterDefault = std::function<double()>;
  void SetParent(CWnd* pParent) { m_pParent = pParent; }
  void SetTubeDiameterDialog(DiameterDialog dialog) { m_diameterDialog = std::move(dialog); }
  void SetTubeDiameterDefault(DiameterDefault source) { m_diameterDefault = std::move(source); }

  bool EditTubeDiameter(double& dDiameterMM, double dMaxMM) override;
  double GetDefaultTubeDiameter() const override;
  bool ChooseFont(LOGFONTW& logFont, DWORD dwFlags, COLORREF initialColor) override;

 private:
  CWnd* m_pParent = nullptr;
  DiameterDialog m_diameterDialog;
  DiameterDefault m_diameterDefault;
};

// The program's instance, installed into the document at start.
CObjectCommandDialogs& ObjectCommandDialogs();
