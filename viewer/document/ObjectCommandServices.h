// What the commands on the selected object need of the application: the nerve canal's radius
// dialog and its configured diameter, and the font dialog of annotations. The application
// installs them (the document does not link the widgets that show them); without them the
// dialog commands change nothing. UI thread only; the dialogs are modal.
#pragma once
#include "platform/ui/gdi/DC.h"
#include "platform/wintypes.h"

class IObjectCommandServices {
 public:
  virtual ~IObjectCommandServices() = default;
  // The control point's diameter (mm) in and out, within dMinMM ... dMaxMM; false on Cancel.
  virtual bool EditTubeDiameter(double& dDiameterMM, double dMinMM, double dMaxMM) = 0;
  // The diameter (mm) a newly traced nerve canal starts with.
  virtual double GetDefaultTubeDiameter() const = 0;
  // The font in and out, with the dialog's flags and initial colour; false on Cancel.
  virtual bool ChooseFont(LOGFONTW& logFont, DWORD dwFlags, COLORREF initialColor) = 0;
};
