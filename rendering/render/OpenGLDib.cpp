/*
 * Pairs an off-screen OpenGL target with a memory copy of its pixels. Create starts both at 1 x 1,
 * Resize secures the memory before it changes the target, and Pixels reads the colour buffer back
 * into it. Sizing goes through Reserve, which replaces the block only when more bytes are needed.
 * The caller makes the context current before drawing or reading.
 */
#include "rendering/render/OpenGLDib.h"

#include <cstdint>
#include <new>
#include <utility>

#include "foundation/SmartLog.h"
#include "platform/gl/Gl.h"

namespace {

// w x h pixels of 4 bytes, zeroed; null when they cannot be had.
std::unique_ptr<unsigned char[]> NewPixelMemory(int w, int h) {
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[bytes]());
}

}  // namespace

bool COpenGLDib::Create() {
  Release();
  if (m_target.Create(1, 1)) {
    if (Reserve(1, 1)) return true;
    m_target.Release();
  }
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("gD01| COpenGLDib::Create(): %s",
                   m_target.LastError().empty() ? "no pixel memory" : m_target.LastError().c_str());
  return false;
}

bool COpenGLDib::Reserve(int w, int h) {
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  // After 200 x 100 (80000 bytes), a request for 100 x 50 (20000 bytes) keeps the block.
  if (bytes <= m_pixelBytes && m_pucPixels) return true;
  std::unique_ptr<unsigned char[]> pixels = NewPixelMemory(w, h);
  if (!pixels) return false;
  // The old block goes only once the new one exists, so a failure loses nothing; old pixels are
  // not copied over.
  m_pucPixels = std::move(pixels);
  m_pixelBytes = bytes;
  return true;
}

bool COpenGLDib::Resize(int w, int h) {
  if (!m_target.IsCreated()) return false;
  if (w == m_target.Width() && h == m_target.Height()) return true;
  if (w <= 0 || h <= 0) return false;
  return Reserve(w, h) && m_target.Resize(w, h);
}

void COpenGLDib::Release() {
  // The context is unbound first, while the target still exists.
  if (m_target.IsCurrent()) m_target.ReleaseCurrent();
  m_target.Release();
  m_pucPixels.reset();
  m_pixelBytes = 0;
}

void COpenGLDib::PrintText(unsigned uiDisplayListIdBase, const std::string& rstrString) {
  CSmartLog_ log(m_iLogChannel);
  log.LogFormatA("gD02| COpenGLDib::PrintText(uiDisplayListIdBase = %d, rstrString = %s)",
                 static_cast<int>(uiDisplayListIdBase), rstrString.c_str());
  if (uiDisplayListIdBase == 0 || rstrString.empty()) {
    log.PrintfToWide("gD03| Can do nothing.");
    return;
  }
  glListBase(uiDisplayListIdBase);
  // Each byte is added to the list base: with base 1000, "A" (65) runs list 1065.
  glCallLists(static_cast<GLsizei>(rstrString.size()), GL_UNSIGNED_BYTE, rstrString.data());
}

unsigned char* COpenGLDib::Pixels() {
  if (!m_pucPixels || !m_target.IsCurrent()) return nullptr;
  const int w = m_target.Width(), h = m_target.Height();
  // The target may have grown through Target() since the last reservation, so the size is checked
  // again before reading.
  if (!Reserve(w, h)) return nullptr;
  auto* pixels = reinterpret_cast<std::uint32_t*>(m_pucPixels.get());
  if (!m_target.ReadPixels(pixels, plat::GlOffscreenTarget::PixelOrder::Bgra)) return nullptr;
  // The colour buffer may keep alpha planes; the DIB's fourth byte reads as 255 regardless.
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  for (std::size_t i = 0; i < count; ++i) m_pucPixels[4 * i + 3] = 0xFF;
  return m_pucPixels.get();
}
