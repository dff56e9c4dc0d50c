/*
 * Sends message boxes through a process-wide service pointer and supplies a recorder that can take
 * its place. The recorder queues scripted answers, uses up one per box shown, and falls back to
 * the box's default button when the queue is empty. Its mutex guards scripts, boxes and failures
 * together, while the service pointer is atomic on its own.
 */
#include "platform/ui/core/MessageBox.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/text/Text.h"
#include "platform/ui/core/StringTable.h"

namespace plat::ui {
namespace {

std::atomic<IMessageBoxService*> g_service{nullptr};

std::string Describe(const std::wstring& text, UINT icon, UINT buttons) {
  char tail[64];
  std::snprintf(tail, sizeof tail, "\" icon 0x%02X buttons %u", icon, buttons);
  return "\"" + ToUtf8(text) + tail;
}

}  // namespace

// The order matters: DefaultResultOf uses the default-button number as an index into this list.
std::vector<int> ButtonIdsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {};
  }
}

int DefaultResultOf(UINT type) {
  const std::vector<int> ids = ButtonIdsOf(type);
  if (ids.empty()) return 0;
  // MB_DEFBUTTON2 is 0x100, so the shift gives index 1, which is IDNO for MB_YESNO. MB_DEFBUTTON3
  // on the same box gives 2, past the end, and falls back to IDYES.
  const std::size_t index = (type & MB_DEFMASK) >> 8;
  return index < ids.size() ? ids[index] : ids.front();
}

void SetMessageBoxService(IMessageBoxService* service) { g_service = service; }
IMessageBoxService* GetMessageBoxService() { return g_service; }

MessageBoxRecorder::MessageBoxRecorder() : m_previous(g_service.exchange(this)) {}

MessageBoxRecorder::~MessageBoxRecorder() {
  IMessageBoxService* expected = this;
  // Restores the previous service only while this recorder is still the installed one, so a
  // service set later stays in place.
  g_service.compare_exchange_strong(expected, m_previous);
}

void MessageBoxRecorder::Answer(int result) {
  std::lock_guard lock(m_mutex);
  // Without a text, Show skips the comparison and the icon and button zeros are never looked at.
  m_scripts.push_back({std::nullopt, 0, 0, result});
}

void MessageBoxRecorder::Expect(const std::wstring& text, UINT icon, UINT buttons, int result) {
  std::lock_guard lock(m_mutex);
  m_scripts.push_back({text, icon & MB_ICONMASK, buttons & MB_TYPEMASK, result});
}

int MessageBoxRecorder::Show(const MessageBoxRequest& request) {
  std::lock_guard lock(m_mutex);
  // Stored before the checks, so box numbers in failure messages start at 1.
  m_boxes.push_back(request);
  if (m_scripts.empty()) return DefaultResultOf(request.type);
  const Script script = m_scripts.front();
  m_scripts.pop_front();
  const UINT icon = request.type & MB_ICONMASK;
  const UINT buttons = request.type & MB_TYPEMASK;
  // A mismatch is only noted; the script is still used up and its result still returned.
  if (script.text && (*script.text != request.text || script.icon != icon || script.buttons != buttons)) {
    m_failures.push_back("box " + std::to_string(m_boxes.size()) + ": expected " +
                         Describe(*script.text, script.icon, script.buttons) + ", shown " +
                         Describe(request.text, icon, buttons));
  }
  const std::vector<int> ids = ButtonIdsOf(request.type);
  if (std::find(ids.begin(), ids.end(), script.result) == ids.end()) {
    m_failures.push_back("box " + std::to_string(m_boxes.size()) + ": scripted answer " +
                         std::to_string(script.result) + " is not one of its buttons");
  }
  return script.result;
}

std::vector<MessageBoxRequest> MessageBoxRecorder::Boxes() const {
  std::lock_guard lock(m_mutex);
  return m_boxes;
}

std::vector<std::string> MessageBoxRecorder::Failures() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> failures = m_failures;
  // Leftover scripts are reported in the copy only, so asking midway leaves no lasting failure.
  if (!m_scripts.empty())
    failures.push_back(std::to_string(m_scripts.size()) + " scripted box(es) never shown");
  return failures;
}

}  // namespace plat::ui

int AfxMessageBox(const std::wstring& text, UINT nType, UINT nIDHelp) {
  plat::ui::IMessageBoxService* service = plat::ui::GetMessageBoxService();
  if (!service) return 0;
  return service->Show({text, std::wstring(), nType, nIDHelp});
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  std::wstring text;
  plat::ui::LoadString(nIDPrompt, text);
  // The default help id, UINT(-1), is replaced by the prompt's own id; 0 is passed on as given.
  return AfxMessageBox(text, nType, nIDHelp == UINT(-1) ? nIDPrompt : nIDHelp);
}
