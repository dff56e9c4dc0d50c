// The scroll code (SB_ / TB_ numbers) of a Qt slider action; -1 for an action without one.
#pragma once
#include <QAbstractSlider>

#include "platform/ui/core/WindowStyles.h"

namespace plat::ui {

inline int ScrollCodeOfSliderAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return static_cast<int>(SB_LINEUP);
    case QAbstractSlider::SliderSingleStepAdd: return static_cast<int>(SB_LINEDOWN);
    case QAbstractSlider::SliderPageStepSub: return static_cast<int>(SB_PAGEUP);
    case QAbstractSlider::SliderPageStepAdd: return static_cast<int>(SB_PAGEDOWN);
    case QAbstractSlider::SliderToMinimum: return static_cast<int>(SB_TOP);
    case QAbstractSlider::SliderToMaximum: return static_cast<int>(SB_BOTTOM);
    case QAbstractSlider::SliderMove: return static_cast<int>(SB_THUMBTRACK);
    default: return -1;
  }
}

}  // namespace plat::ui
