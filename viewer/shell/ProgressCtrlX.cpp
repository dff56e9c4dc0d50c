#include "viewer/shell/ProgressCtrlX.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace {

QColor ProgressColor(COLORREF cr) { return QColor(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF); }

}  // namespace

void CProgressCtrlX::Changed() { Invalidate(FALSE); }

void CProgressCtrlX::SetRange32(int nLower, int nUpper) {
  m_nLower = nLower;
  m_nUpper = nUpper;
  m_nPos = std::clamp(m_nPos, std::min(nLower, nUpper), std::max(nLower, nUpper));
  Changed();
}

int CProgressCtrlX::SetPos(int nPos) {
  const int nOld = m_nPos;
  m_nPos = std::clamp(nPos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
  Changed();
  return nOld;
}

int CProgressCtrlX::SetStep(int nStep) {
  const int nOld = m_nStep;
  m_nStep = nStep;
  return nOld;
}

int CProgressCtrlX::StepIt() { return SetPos(m_nPos + m_nStep); }

void CProgressCtrlX::SetFont(const QFont& font) {
  m_font = font;
  Changed();
}

void CProgressCtrlX::SetBarColors(COLORREF crFirst, COLORREF crSecond) {
  m_crBarFirst = crFirst;
  m_crBarSecond = crSecond;
  Changed();
}

void CProgressCtrlX::SetTextFormat(const std::wstring& format, UINT nStyle) {
  m_strFormat = format;
  m_nTextStyle = nStyle;
  Changed();
}

int CProgressCtrlX::GetPercent() const {
  const long long span = static_cast<long long>(m_nUpper) - m_nLower;
  if (span <= 0) return 0;
  return static_cast<int>((static_cast<long long>(m_nPos) - m_nLower) * 100 / span);
}

std::wstring CProgressCtrlX::GetText() const {
  std::wstring text;
  const std::wstring percent = std::to_wstring(GetPercent());
  for (size_t i = 0; i < m_strFormat.size(); ++i) {
    if (m_strFormat[i] == L'%' && i + 1 < m_strFormat.size()) {
      if (m_strFormat[i + 1] == L'd') {
        text += percent;
        ++i;
        continue;
      }
      if (m_strFormat[i + 1] == L'%') {
        text += L'%';
        ++i;
        continue;
      }
    }
    text += m_strFormat[i];
  }
  return text;
}

void CProgressCtrlX::OnPaint() {
  QImage& image = BackingImage();
  if (image.isNull()) return;
  QPainter painter(&image);
  const QRect all = image.rect();
  painter.fillRect(all, ProgressColor(m_crBk));
  const int filled = all.width() * GetPercent() / 100;
  const QRect bar(0, 0, filled, all.height());
  QLinearGradient gradient(0, 0, std::max(1, all.width()), 0);
  gradient.setColorAt(0, ProgressColor(m_crBarFirst));
  gradient.setColorAt(1, ProgressColor(m_crBarSecond));
  painter.fillRect(bar, gradient);
  const std::wstring text = GetText();
  if (text.empty()) return;
  painter.setFont(m_font);
  const QString qtext = QString::fromStdWString(text);
  painter.setClipRect(bar);
  painter.setPen(ProgressColor(m_crTextOverBar));
  painter.drawText(all, Qt::AlignCenter, qtext);
  painter.setClipRect(QRect(filled, 0, all.width() - filled, all.height()));
  painter.setPen(ProgressColor(m_crTextOverBk));
  painter.drawText(all, Qt::AlignCenter, qtext);
}
