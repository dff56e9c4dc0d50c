// Message boxes go through one process-wide service: Qt message boxes in the programs, a
// recorder in tests. Box types and results are the Windows numbers.
#pragma once
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// Buttons.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
// Icons.
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFBUTTON4 = 0x300;
// Modality and the rest.
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_HELP = 0x4000;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFMASK = 0x0F00;

// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

namespace plat::ui {

struct MessageBoxRequest {
  std::wstring text;
  std::wstring caption;  // empty: the application's name
  UINT type = MB_OK;     // buttons | icon | default button | modality
  UINT helpId = 0;
};

// The result ids of a box's buttons, in the order they are shown; empty for an unknown set.
std::vector<int> ButtonIdsOf(UINT type);
// What the box answers when its default button is taken (0 for an unknown set).
int DefaultResultOf(UINT type);

class IMessageBoxService {
 public:
  virtual ~IMessageBoxService() = default;
  // Shows the box modally and returns the id of the button chosen (0 when it cannot be shown).
  virtual int Show(const MessageBoxRequest& request) = 0;
};

// The process's service; none is set at start (boxes then answer 0, as a box that failed).
void SetMessageBoxService(IMessageBoxService* service);
IMessageBoxService* GetMessageBoxService();

// Test stand-in: records every box and answers with scripted results. While it lives it is the
// process's service (the previous one comes back when it is destroyed).
class MessageBoxRecorder : public IMessageBoxService {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder() override;
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  // The next box is answered with the result.
  void Answer(int result);
  // The next box must show this text, icon (MB_ICON*) and button set (MB_OK ...), and is answered
  // with the result; any difference is kept as a failure.
  void Expect(const std::wstring& text, UINT icon, UINT buttons, int result);

  int Show(const MessageBoxRequest& request) override;

  // Boxes shown so far, in order.
  std::vector<MessageBoxRequest> Boxes() const;
  // Differences from the expectations, answers that are not one of the box's buttons and
  // scripted boxes that never came. Empty when all went as scripted.
  std::vector<std::string> Failures() const;

 private:
  struct Script {
    std::optional<std::wstring> text;
    UINT icon = 0;
    UINT buttons = 0;
    int result = 0;
  };
  mutable std::mutex m_mutex;
  std::deque<Script> m_scripts;
  std::vector<MessageBoxRequest> m_boxes;
  std::vector<std::string> m_failures;
  IMessageBoxService* m_previous = nullptr;
};

}  // namespace plat::ui

// Shows a box through the process's service; the caption is the application's name.
int AfxMessageBox(const std::wstring& text, UINT nType = MB_OK, UINT nIDHelp = 0);
// The same with the text of a string-table entry.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = UINT(-1));
