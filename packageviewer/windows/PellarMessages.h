// The registered window messages by which Pellar's windows notify each other: their texts, the
// millimetre encoding of wParam, and the position record a posted point carries.
// The numbers are registered once for the process, at start-up.
#pragma once
#include "platform/ui/core/PostOwned.h"
#include "platform/ui/core/RegisteredIds.h"

namespace pellar {

// The text is the message's identity: registering the same text yields the same number, so a
// changed character cuts the link to whoever still registers the old one.
inline constexpr const wchar_t* kAddPointText = L"WMU_ADD_POINT_MSG - {CFE7B523-3503-452f-B764-C3165BC1E299}";
inline constexpr const wchar_t* kApplyFiltersText = L"WMU_APPLY_FILTERS_8B5C3152_1ECF_4507_869B_74C9D0911BB9";
inline constexpr const wchar_t* kChangeOpModeText = L"WMU_CHANGE_OPMODE_MSG - {0DA5D07F-AC25-47bb-A076-0531CB7B936A}";
inline constexpr const wchar_t* kDeleteLineText = L"WMU_DELETE_LINE_MSG - {5CC6502F-AD1D-4259-ADE8-3537ACE213E2}";
inline constexpr const wchar_t* kDrawLineText = L"WMU_DRAW_LINE_MSG - {9AE881C0-5BA0-498c-8CB6-32505B55346D}";
inline constexpr const wchar_t* kGet3ViewBitmapText = L"WMU_GET_3VIEW_BITMAP_16D162A9_3C99_4f77_8FD1_17A5CE68C5E7";
inline constexpr const wchar_t* kGetInvertedText = L"WMU_GET_INVERTED_ADC1FF8F_71BA_4d95_8E99_005D235EBF04";
inline constexpr const wchar_t* kHitTestText = L"WMU_HIT_TEST_MSG - {2F2156BB-71CB-4fe2-A945-2B42B363105C}";
inline constexpr const wchar_t* kKillFocusText = L"WMU_KILL_FOCUS_MSG - {6B290247-5931-4615-8878-D911C828285B}";
inline constexpr const wchar_t* kMoveCursorLineText =
    L"WMU_MOVE_CURSOR_LINE_MSG - {D036281D-C440-44ef-9F0A-9ED5DF516993}";
inline constexpr const wchar_t* kMovePointText = L"WMU_MOVE_POINT_MSG - {50243A6E-FDAE-4fbd-B3DA-3A6CE5D9BBBF}";
inline constexpr const wchar_t* kSelectLinesText = L"WMU_SELECT_LINES_MSG - {5CB8E4D2-860B-46f3-A4B6-8539114D5E1F}";
inline constexpr const wchar_t* kSelectWindowText = L"WMU_SELECT_WINDOW - {A67DEB62-73E2-4d23-87A8-E954B181274E}";
inline constexpr const wchar_t* kSetFocusText = L"WMU_SET_FOCUS_MSG - {B41E0AA8-4589-4686-BB7B-800C822A9839}";
inline constexpr const wchar_t* kUpdateMmPosText = L"WMU_UPDATE_MM_POS_MSG - {DA64B482-4B64-44d2-8AAE-9DF3D479F966}";
inline constexpr const wchar_t* kUpdateDataText = L"WMU_UPDATE_DATA_MSG - {2D01D8DC-202E-4a9d-8B7F-34E5334D1908}";
inline constexpr const wchar_t* kUpdatePropertiesText =
    L"WMU_UPDATE_PROPERTIES - {45A6AD8E-2B77-4d58-8D67-8B382A42C97F}";
inline constexpr const wchar_t* kUpdateHistogramText = L"WMU_UPDATE_HISTOGRAM_150FCC95_3267_4483_9B2C_BF0C542819CC";
inline constexpr const wchar_t* kUpdateText = L"WMU_UPDATE_2FF924E3_1A42_4b50_B947_194F91B281B7";
inline constexpr const wchar_t* kProgressText = L"WMU_PROGRESS_DE56F8AE_CEBA_4c5c_A787_D5D199303B54";
// Shares its suffix with the progress text; the differing first part keeps the two messages apart.
inline constexpr const wchar_t* kEndThreadText = L"WMU_END_THREAD_DE56F8AE_CEBA_4c5c_A787_D5D199303B54";

// The messages' numbers.
inline const UINT WMU_ADD_POINT_MSG = RegisterWindowMessageW(kAddPointText);
// lParam points to a QImage that the view filters in place, so the message has to be sent and not
// posted. The numbers here are run-time values and cannot serve as case labels.
inline const UINT WMU_APPLY_FILTERS = RegisterWindowMessageW(kApplyFiltersText);
// lParam is the new mode. With wParam 3, a mode that is already on switches back to selection.
inline const UINT WMU_CHANGE_OPMODE_MSG = RegisterWindowMessageW(kChangeOpModeText);
// wParam is the slice window and lParam points to a POINT; the view answers 1 for a deleted line,
// 0 for none there and -1 for bad arguments.
inline const UINT WMU_DELETE_LINE_MSG = RegisterWindowMessageW(kDeleteLineText);
inline const UINT WMU_DRAW_LINE_MSG = RegisterWindowMessageW(kDrawLineText);
inline const UINT WMU_END_THREAD = RegisterWindowMessageW(kEndThreadText);
inline const UINT WMU_GET_3VIEW_BITMAP = RegisterWindowMessageW(kGet3ViewBitmapText);
inline const UINT WMU_GET_INVERTED = RegisterWindowMessageW(kGetInvertedText);
// Takes the same arguments as WMU_DELETE_LINE_MSG; the view answers with the part that was hit, or
// -1, and selects the line as a side effect.
inline const UINT WMU_HIT_TEST_MSG = RegisterWindowMessageW(kHitTestText);
inline const UINT WMU_KILL_FOCUS_MSG = RegisterWindowMessageW(kKillFocusText);
// wParam holds the source window in its high word and the line bits in its low word (0x10003 is
// window 1, both lines); lParam holds x in its low word and y in its high word.
inline const UINT WMU_MOVE_CURSOR_LINE_MSG = RegisterWindowMessageW(kMoveCursorLineText);
// The high word of wParam is the slice window, the low word the part of the line being moved.
inline const UINT WMU_MOVE_POINT_MSG = RegisterWindowMessageW(kMovePointText);
inline const UINT WMU_PROGRESS = RegisterWindowMessageW(kProgressText);
inline const UINT WMU_SELECT_LINES_MSG = RegisterWindowMessageW(kSelectLinesText);
// wParam is the window to make active; -1 leaves no slice window active.
inline const UINT WMU_SELECT_WINDOW = RegisterWindowMessageW(kSelectWindowText);
inline const UINT WMU_SET_FOCUS_MSG = RegisterWindowMessageW(kSetFocusText);
inline const UINT WMU_UPDATE = RegisterWindowMessageW(kUpdateText);
inline const UINT WMU_UPDATE_DATA_MSG = RegisterWindowMessageW(kUpdateDataText);
inline const UINT WMU_UPDATE_HISTOGRAM = RegisterWindowMessageW(kUpdateHistogramText);
// wParam is the encoded millimetre value; the high word of lParam is the source window and bit 0
// is set for its vertical line.
inline const UINT WMU_UPDATE_MM_POS_MSG = RegisterWindowMessageW(kUpdateMmPosText);
inline const UINT WMU_UPDATE_PROPERTIES = RegisterWindowMessageW(kUpdatePropertiesText);

// A millimetre value as wParam: position × 10000, truncated toward zero.
inline WPARAM MmToMessageValue(double mm) { return static_cast<WPARAM>(static_cast<int>(mm * 10000.0)); }
// And back, read as a signed 32-bit value.
inline double MessageValueToMm(WPARAM value) { return static_cast<int>(value) / 10000.0; }

// The point of a posted WMU_ADD_POINT_MSG or WMU_MOVE_POINT_MSG; the receiver frees it
// (FreePositionRecord), the layer frees one never delivered.
struct POSITION_RECORD {
  // The axes are those of the slice window, not of the volume: in window 0 horizontal, vertical
  // and depth are X, Y and Z, in window 1 X, Z and Y, in window 2 Y, Z and X.
  double dHorizontalMm = 0.0;
  double dVerticalMm = 0.0;
  double dDepthMm = 0.0;
};
void FreePositionRecord(void* pRecord);
// Posts a new record to the window; FALSE (record freed) when the window is gone.
BOOL PostPositionRecord(HWND hWnd, UINT message, WPARAM wParam, double horizontalMm, double verticalMm,
                        double depthMm);

}  // namespace pellar
