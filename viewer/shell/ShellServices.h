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

// The class list's view class of the name, made: a name the list does not hold as a view class
// with a factory makes no view, and the error (with the name) goes to the program's log and its
// error log.
class CViewClassFactory : public IViewFactory {
 public:
  CWnd* CreateView(const std::string& className) override;
};

struct CPaneCreateContext {
  IViewFactory* pViewFactory = nullptr;  // null: a CViewClassFactory
  std::function<IContextMenuDocument*()> activeDocument;  // null or answering null: no document
  const IFilterLibraryInfo* pFilterLibrary = nullptr;     // null: no filter library
};

// Dialog units of a window's font as pixels (vertical: units × font height / 8, rounded as MulDiv).
int DialogUnitsToPixelsY(CWnd* pWnd, int units);
