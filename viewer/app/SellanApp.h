// CSellanApp: the main viewer's application object. InitInstance checks the environment step by
// step (log, language, path lengths, temporary folder, processor, rendering library, operating
// mode, caution and access password, memory), makes the document template with the main frame,
// shows it maximised and has the document start the engine, the host link and the data load. A
// fatal step shows its string-table message and answers FALSE. OnIdle posts waiting deferred
// messages; ExitInstance frees what start-up loaded.
// The protected virtual functions are the start-up's reach into the machine (processor, memory,
// the rendering library's file) and into later parts of the viewer (caution dialog, document
// template); tests replace them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DebugConsole.h"
#include "platform/system/SystemInfo.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/app/SellanAppDataLocation.h"
#include "viewer/model/ColorControls.h"

class _CCheckMemorySize;
namespace plat::ui {
class IMessageBoxService;
class QtFileDialogService;
}

// String ids of the start-up messages and names.
enum : UINT {
  IDR_MAINFRAME = 128,
  IDS_CPU_NOT_SUPPORTED = 162,
  IDS_MISSING_FILES = 211,
  IDS_NO_DATA_CLASSES = 224,
  IDS_APP_NAME = 240,
  IDS_TEMP_FOLDER_FAILED = 244,
  IDS_NO_RENDERING_LIBRARY = 256,
  IDS_ENGINE_FAILED = 257,
  IDS_HOST_LINK_FAILED = 311,
  IDS_PATH_TOO_LONG = 618,
  IDS_NOT_ENOUGH_MEMORY = 736,
  IDS_CAUTION_TEXT = 1124,
};

class CSellanApp : public CWinApp, public CSellanAppDataLocation {
 public:
  // The program's file and its command-line arguments (without the program name).
  CSellanApp(std::wstring strProgramPath, std::vector<std::wstring> arguments);
  ~CSellanApp() override;

  BOOL InitInstance() override;
  BOOL OnIdle(LONG lCount) override;
  // The framework's New (ID_FILE_NEW) goes to OnFileNew; the rest to the framework (Exit).
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  int ExitInstance() override;
  // A CT task folder (dropped on the main frame) opens as start-up opens its data folder: the
  // document is asked to save its changes first, then loads the folder's data set; null for
  // anything but a folder, or when the document refused.
  CDocument* OpenDocumentFile(const wchar_t* lpszFileName) override;
  // The desktop session ends (the session manager's commit-data request): the main frame saves
  // and closes as when its window closes; false when the document refused (the logout is then
  // cancelled).
  bool OnDesktopSessionEnding();

  // The longest program path or command-line folder start-up accepts.
  static constexpr std::size_t kMaxPathLength = 210;
  // Start-up needs this much free page file, and keeps it free when it probes the largest blocks.
  static constexpr std::uint64_t kMemoryReserve = 31457280;
  static constexpr std::uint64_t kMemoryProbeSize = 4294967295u;

  int m_iLogChannel = -1;
  CConsole m_console;
  // From iHistogramVisible (HKCU GUIState; 0 and 2 hide the pane), for the main frame.
  bool m_bHistogramVisibleAtStart = true;

 protected:
  virtual bool HasSse2() const;
  // Whether libRavoE.so lies beside the program.
  virtual bool IsRenderingLibraryPresent() const;
  virtual bool ReadMemoryStatus(plat::MemoryStatus& status) const;
  // The largest-block probe of the memory reservation.
  virtual _CCheckMemorySize& MemoryProbe();
  // The caution acknowledgement with the expected access password (empty: none); IDOK goes on.
  virtual int ShowCautionDialog(const std::wstring& strExpectedPassword);
  // Document, frame and view classes of the single document template.
  virtual std::unique_ptr<CSingleDocTemplate> CreateDocTemplate();

 private:
  // The program's own partners of the libraries: message boxes and file dialogs (unless a service
  // is installed already), the window classes made by name, the dialogs and settings sources.
  void InstallProgramPartners();
  void OnNewCommand();
  bool EnsureTempFolder();
  bool CheckPageFile();
  void ReserveMemory(void*& pvBlock1, void*& pvBlock2);
  void FreeReservedMemory(void*& pvBlock1, void*& pvBlock2);
  void ShowNoticeFile();

  std::unique_ptr<_CCheckMemorySize> m_pMemoryProbe;
  // The services the application installed, taken away again with it.
  std::unique_ptr<plat::ui::QtFileDialogService> m_pFileDialogs;
  plat::ui::IMessageBoxService* m_pOwnMessageBoxes = nullptr;
  std::unique_ptr<IColorDialogService> m_pColorDialogs;
  bool m_bMemoryCheck = false;
};

// The magnifier's screen height is the primary QScreen's height.
void UsePrimaryScreenHeight();
