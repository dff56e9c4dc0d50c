// The library's hidden main window: the event sink whose handlers turn a finished job's record
// into an event text for the caller's callback. The application object (frame) holds it as a
// CWndObject from the library's start to its end; the shared library's command list makes it
// (CreateRavoEMainWnd returns Create()), and job threads reach it through g_pRavoEMainWnd.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "rendering/frame/WndObject.h"

class CRavoEMainWnd : public CWndObject {
 public:
  // Reads "dwLogXmlArgs" of the library's Debug key: bit 0 the argument switch, bit 1 the
  // event switch. The handlers log to iLogChannel.
  explicit CRavoEMainWnd(int iLogChannel = -1);
  // Stops being g_pRavoEMainWnd when it is.
  ~CRavoEMainWnd() override;

  // The library's main window: logs to the channel registered as "RavoD" and is g_pRavoEMainWnd
  // until it is destroyed.
  static std::unique_ptr<CWndObject> Create();

  // Event handlers, called directly on the job thread that ends or reports (nothing posts
  // these messages). Each turns the job's record (lParam) into an event text for the caller's
  // callback and releases the record, except the progress pair, which stays the reporter's.
  LRESULT OnMessageKwelListenThreadEnd(WPARAM wParam, LPARAM lParam);  // logs only
  // lParam RenderedImageInfo*; wParam logged only.
  LRESULT OnMessageRenderingThreadEnd(WPARAM wParam, LPARAM lParam);
  // wParam 0 or -1; lParam CCumulativeFrequencyTableResult*.
  LRESULT OnMessageMakeCumulativeFrequencyTableThreadEnd(WPARAM wParam, LPARAM lParam);
  // wParam the movie's result; lParam CCreateMovieParams*.
  LRESULT OnMessageCreateMovieThreadEnd(WPARAM wParam, LPARAM lParam);
  // wParam the job kind; lParam CProgressPair*. -1 for a null pair.
  LRESULT OnMessageProgress(WPARAM wParam, LPARAM lParam);
  // wParam the load's result; lParam the job's CLoadVolumeParams* copy. 1 when a successful load
  // finds its engine gone (nothing raised), else 0.
  LRESULT OnMessageLoadVolumeThreadEnd(WPARAM wParam, LPARAM lParam);
  // wParam the airway job's result; lParam CMakeAirwayMarkingParams*.
  LRESULT OnMessageMakeAirwayMarkingThreadEnd(WPARAM wParam, LPARAM lParam);

  bool m_bLogXmlArgs = false;    // bit 0 of dwLogXmlArgs
  bool m_bLogXmlEvents = false;  // bit 1: handlers write the XML of each event they raise
  std::string m_strProgress;     // scratch text of the progress handler
  int m_iLogChannel = -1;
};

// The library's main window while the library runs; null before its start and after its end.
extern std::atomic<CRavoEMainWnd*> g_pRavoEMainWnd;
