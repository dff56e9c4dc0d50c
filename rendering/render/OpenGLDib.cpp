#include "rendering/render/OpenGLDib.h"

#include "foundation/SmartLog.h"

bool COpenGLDib::Create() {
  Release();
  if (m_target.Create(1, 1)) return true;
  CSmartLog_ log(m_iLogChannel);
  log.PrintfToWide("gD01| COpenGLDib::Create(): %s", m_target.LastError().c_str());
  return false;
}

void COpenGLDib::Release() {
  if (m_target.IsCurrent()) m_target.ReleaseCurrent();
  m_target.Release();
}
