// What the shell's tests put where the viewer's own views go: a plain view that keeps the class name
// it is made for and uses the dialog font ("MS Shell Dlg", 10 points), a view class entered into the
// class list under one of the viewer's class names (as the program enters its own), and the
// program's log channel "Orvella" to read what the shell reported.
#pragma once
#include <QFont>
#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

#include "foundation/LogSetup.h"
#include "foundation/SmartLog.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/RuntimeClass.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/widgets/View.h"

namespace shelltest {

class CTestView : public CView {
 public:
  explicit CTestView(std::string className) : m_className(std::move(className)) {}
  const std::string& GetClassName() const { return m_className; }
  int OnCreate() override {
    QFont font(plat::ui::SubstituteFace(L"MS Shell Dlg"));
    font.setPointSize(10);
    GetWidget()->setFont(font);
    GetWidget()->setObjectName(QString::fromStdString(m_className));
    return CView::OnCreate();
  }

 private:
  std::string m_className;
};

// A class name as a template argument.
template <std::size_t N>
struct ClassName {
  constexpr ClassName(const char (&name)[N]) { std::copy_n(name, N, text); }
  char text[N];
};

// The view class of the name: a View (CTestView or a class made from the name as it is) whose run-time
// class carries the name, derives from CView and makes objects. Register enters it into the class
// list once per process.
template <ClassName Name, class View = CTestView>
class CNamedView : public View {
 public:
  CNamedView() : View(Name.text) {}
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  static CObject* Create() { return new CNamedView; }
  // True when the class list's class of the name is this one.
  static bool Register() {
    static const CClassInit entry(&kClass);
    return CRuntimeClass::FromName(Name.text) == &kClass;
  }
  static inline const CRuntimeClass kClass = {Name.text, sizeof(CNamedView), NO_SCHEMA, &CNamedView::Create,
                                              RUNTIME_CLASS(CView)};
};

// The text of the log channel "Orvella", registered in a folder of its own once per process.
inline std::string LogText() {
  static const int channel = [] {
    const std::filesystem::path dir = orvtest::MakeTempDir("shell_log");
    orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kOrvellaLogKey, L"strSystemLogPath",
                               plat::FromUtf8((dir / "Orvella.log").string()));
    return RegisterLogFromRegistry(kOrvellaLogKey, kOrvellaLogChannel);
  }();
  if (channel < 0) return "";
  return orvtest::ReadFile(plat::ToUtf8(CSmartLog_::GetFilePath(channel)));
}

// The text of the process's error log.
inline std::string ErrorLogText() {
  LogText();
  return orvtest::ReadFile(plat::ToUtf8(CSmartLog_::GetErrorLogFileName()));
}

// The position of the first line from the offset that carries the message ("ABCD| text": the
// identifier and the text are written apart); npos when none.
inline std::size_t FindLogLine(const std::string& log, std::size_t from, const std::string& message) {
  std::string id;
  std::string text = message;
  if (message.size() > 6 && message[4] == '|' && message[5] == ' ') {
    id = "|" + message.substr(0, 4);
    text = message.substr(6);
  }
  for (std::size_t pos = log.find(text, from); pos != std::string::npos; pos = log.find(text, pos + 1)) {
    const std::size_t lineStart = log.rfind('\n', pos) == std::string::npos ? 0 : log.rfind('\n', pos) + 1;
    if (lineStart < from) continue;
    if (id.empty() || log.substr(lineStart, pos - lineStart).find(id) != std::string::npos) return lineStart;
  }
  return std::string::npos;
}

// The error the view factory reports for a class name it cannot make a view of.
inline std::string NoViewClassError(const std::string& className) {
  return "Error: \"" + className + "\" is not a view class of the class list; no view is made.";
}

}  // namespace shelltest
