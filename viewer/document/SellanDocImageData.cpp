#include "foundation/SmartLog.h"
#include "viewer/document/SellanDoc.h"

void CSellanDoc::RememberDensityCalibration() {
  CSmartLog_ log(m_iLogChannel, L"CSellanDoc::RememberDensityCalibration()");
  if (m_strHounsfieldSnapshot.empty()) m_strHounsfieldSnapshot = m_hounsfieldUnits.WriteXML();
}
