// What the shortcut panes need of the rest of the viewer, as small interfaces: the active
// document's context-menu switch, whether the filter library is there, and the making of the
// panes' views by class name. The creation context hands them to a pane's Create.
#pragma once
#include <functional>
#include <string>

#include "platform/ui/widgets/View.h"

// The document's context-menu switch (the document base class of the viewer implements it).
class IContextMenuDocument {
 public:
  virtual ~IContextMenuDocument() = default;
  virtual bool IsContextMenuEnabled() const = 0;
  // Takes effect only in the select tool.
  virtual void SetContextMenuEnabled(bool bEnable) = 0;
};

// The filter library and both of its 16-bit entries.
class IFilterLibraryInfo {
 public:
  virtual ~IFilterLibraryInfo() = default;
  virtual bool IsFilterLibraryAvailable() const = 0;
};

// Makes a view of a class name (not yet created as a window); null when it cannot.
class IViewFactory {
 public:
  virtual ~IViewFactory() = default;
  virtual CWnd* CreateView(const std::string& className) = 0;
};

// A view of a class that is not built yet: a plain view that keeps its class name and uses the
// dialog font ("MS Shell Dlg", 10 points).
class CStandInView : public CView {
 public:
  explicit CStandInView(std::string className) : m_className(std::move(className)) {}
  const std::string& GetClassName() const { return m_className; }
  int OnCreate() override;

 private:
  std::string m_className;
};

// The class list's class of the name when it is a view class with a factory, else a stand-in.
class CStandInViewFactory : public IViewFactory {
 public:
  CWnd* CreateView(const std::string& className) override;
};

struct CPaneCreateContext {
  IViewFactory* pViewFactory = nullptr;  // null: a CStandInViewFactory
  std::function<IContextMenuDocument*()> activeDocument;  // null or answering null: no document
  const IFilterLibraryInfo* pFilterLibrary = nullptr;     // null: no filter library
};

// Dialog units of a window's font as pixels (vertical: units × font height / 8, rounded as MulDiv).
int DialogUnitsToPixelsY(CWnd* pWnd, int units);
