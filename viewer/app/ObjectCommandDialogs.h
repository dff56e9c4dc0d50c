// The document's dialogs for the commands on the selected object: the font dialog of annotations
// (CCustomFontDialog) and the nerve canal's radius dialog with its
// configured diameter. The canal's dialog and diameter belong to the overlay library, which the
// program links and hands in; without them the dialog counts as cancelled and the diameter is
// 3.0 mm. User-interface thread only.
#pragma once
#include <functional>

#include "viewer/document/ObjectCommandServices.h"
#include "viewer/panels/controls/CustomFontDialog.h"

class CWnd;


class CObjectCommandDialogs : public IObjectCommandServices {
 public:
  using DiameterDialog = std::function<bool(double& dDiameterMM, double dMinMM, double dMaxMM, CWnd* pParent)>;
  using DiameterDefault = std::function<double()>;
  void SetParent(CWnd* pParent) { m_pParent = pParent; }
  void SetTubeDiameterDialog(DiameterDialog dialog) { m_diameterDialog = std::move(dialog); }
  void SetTubeDiameterDefault(DiameterDefault source) { m_diameterDefault = std::move(source); }

  bool EditTubeDiameter(double& dDiameterMM, double dMinMM, double dMaxMM) override;
  double GetDefaultTubeDiameter() const override;
  bool ChooseFont(LOGFONTW& logFont, DWORD dwFlags, COLORREF initialColor) override;

 private:
  CWnd* m_pParent = nullptr;
  DiameterDialog m_diameterDialog;
  DiameterDefault m_diameterDefault;
};

// The program's instance, installed into the document at start.
CObjectCommandDialogs& ObjectCommandDialogs();
