/*
 * Tests the document/view classes, the application loop and modal dialogs with small subclasses
 * whose overrides and command handlers push a line to one shared trace. A test clears the trace,
 * acts, and compares it whole, so that order, repeats and absence all count. A template builds
 * document, frame and view from their runtime classes, and commands then travel view, document,
 * frame, application. The trace and the two flags outlive a test, so a test that changes a flag
 * puts it back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/ui/widgets/WinApp.h"
#include "platform/ui/widgets/tests/WidgetsTestApp.h"

namespace {

// A function-local static: it exists from the first call on and keeps its entries from one test to
// the next until someone clears it.
std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

// ID_NOBODY stands in none of the command maps below; it shows what becomes of a command without a
// handler.
constexpr UINT ID_VIEW_CMD = 32001, ID_DOC_CMD = 32002, ID_FRAME_CMD = 32003, ID_APP_CMD = 32004,
               ID_NOBODY = 32005, ID_CHAINED = 32006, ID_GUARDED = 32007;

// A global because the template makes the document itself, which leaves a test no instance to set
// up before OnNewDocument runs.
bool g_bFailNewDocument = false;
bool g_bGuardedAllowed = true;  // the guarded command's update rule

class CTestDoc : public CDocument {
  DECLARE_DYNCREATE(CTestDoc)

 public:
  BOOL OnNewDocument() override {
    Trace().push_back("Doc.OnNewDocument");
    return g_bFailNewDocument ? FALSE : CDocument::OnNewDocument();
  }
  void OnCloseDocument() override {
    Trace().push_back("Doc.OnCloseDocument");
    CDocument::OnCloseDocument();
  }
  // The own map comes first; the base class is asked only when Route answers false. Route is given
  // the instance, so one static map serves every document.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override {
    static const plat::ui::CommandMap<CTestDoc> map{
        {ID_DOC_CMD, &CTestDoc::OnDocCmd, &CTestDoc::OnUpdateDocCmd},
        {ID_VIEW_CMD, &CTestDoc::OnDocCmd},  // the view's own handler comes first
        {ID_CHAINED, &CTestDoc::OnDocCmd, &CTestDoc::OnUpdateChained},
        {ID_GUARDED, &CTestDoc::OnGuarded, &CTestDoc::OnUpdateGuarded},
    };
    return map.Route(*this, nID, nCode, pExtra) || CDocument::OnCmdMsg(nID, nCode, pExtra);
  }
  // Serves three ids, so "Doc.Cmd" in the trace does not tell which of them came; the tests tell
  // by its position.
  void OnDocCmd() { Trace().push_back("Doc.Cmd"); }
  void OnUpdateDocCmd(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(1);
    pCmdUI->SetText(L"Doc checked");
  }
  void OnUpdateChained(CCmdUI* pCmdUI) { pCmdUI->SetCheck(1); }
  void OnGuarded() { Trace().push_back("Doc.Guarded"); }
  void OnUpdateGuarded(CCmdUI* pCmdUI) { pCmdUI->Enable(g_bGuardedAllowed); }
};
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)

class CTestView : public CView {
  DECLARE_DYNCREATE(CTestView)

 public:
  void OnInitialUpdate() override {
    Trace().push_back("View.OnInitialUpdate");
    CView::OnInitialUpdate();
  }
  // Only records the call, so a test can check who sent each update and with which hint.
  void OnUpdate(CView* pSender, LPARAM lHint, CObject*) override {
    updates.push_back({pSender, lHint});
  }
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override {
    // ID_CHAINED has an update rule here but no handler, so a trigger passes the view by and
    // reaches the document's OnDocCmd.
    static const plat::ui::CommandMap<CTestView> map{
        {ID_VIEW_CMD, &CTestView::OnViewCmd},
        {ID_CHAINED, nullptr, &CTestView::OnUpdateChained},
    };
    return map.Route(*this, nID, nCode, pExtra) || CView::OnCmdMsg(nID, nCode, pExtra);
  }
  void OnViewCmd() { Trace().push_back("View.Cmd"); }
  // Sets the text only and lets the routing go on, so that the document's OnUpdateChained adds the
  // check mark to the same CCmdUI.
  void OnUpdateChained(CCmdUI* pCmdUI) {
    pCmdUI->SetText(L"from view");
    pCmdUI->ContinueRouting();
  }
  std::vector<std::pair<CView*, LPARAM>> updates;
};
IMPLEMENT_DYNCREATE(CTestView, CView)

class CTestFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CTestFrame)

 protected:
  // The frame's own step of the route: its map and nothing else. FALSE for an unknown id lets the
  // command go on to the application.
  BOOL OnFrameCmdMsg(UINT nID, int nCode, void* pExtra) override {
    static const plat::ui::CommandMap<CTestFrame> map{{ID_FRAME_CMD, &CTestFrame::OnFrameCmd}};
    return map.Route(*this, nID, nCode, pExtra);
  }
  void OnFrameCmd() { Trace().push_back("Frame.Cmd"); }
};
IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)

class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp(L"DocViewTest") {}
  BOOL InitInstance() override {
    Trace().push_back("InitInstance");
    AddDocTemplate(std::make_unique<CSingleDocTemplate>(RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame),
                                                        RUNTIME_CLASS(CTestView)));
    return OnFileNew();
  }
  // TRUE asks for another round. With idleRounds 3 the counts 0, 1 and 2 ask for more and 3 ends
  // it, which records four counts. The base's answer is dropped, so the number of rounds depends
  // on the test alone.
  BOOL OnIdle(LONG lCount) override {
    idleCounts.push_back(lCount);
    CWinApp::OnIdle(lCount);
    return lCount < idleRounds;
  }
  // The added 40 shows that Run's result came through here: quit code 0 gives 40. Documents still
  // open are closed now; when the main frame was closed before, its document has gone already and
  // this call adds nothing to the trace.
  int ExitInstance() override {
    Trace().push_back("ExitInstance");
    GetDocTemplate()->CloseAllDocuments();
    return CWinApp::ExitInstance() + 40;
  }
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override {
    static const plat::ui::CommandMap<CTestApp> map{{ID_APP_CMD, &CTestApp::OnAppCmd}};
    return map.Route(*this, nID, nCode, pExtra) || CWinApp::OnCmdMsg(nID, nCode, pExtra);
  }
  void OnAppCmd() { Trace().push_back("App.Cmd"); }
  std::vector<LONG> idleCounts;
  LONG idleRounds = 0;
};

TEST(DocView, TemplateMakesDocumentFrameAndViewOnceAndRefusesWhatItCannotMake) {
  widgetstest::App();
  Trace().clear();
  CSingleDocTemplate tmpl(RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame), RUNTIME_CLASS(CTestView));
  // A file name is refused before any document starts: the trace compared below holds no entry
  // from this call.
  EXPECT_EQ(tmpl.OpenDocumentFile(L"/some/file"), nullptr);
  CDocument* pDoc = tmpl.OpenDocumentFile(nullptr);
  ASSERT_NE(pDoc, nullptr);
  EXPECT_TRUE(pDoc->IsKindOf(RUNTIME_CLASS(CTestDoc)));
  CFrameWnd* pFrame = tmpl.GetFrame();
  ASSERT_NE(pFrame, nullptr);
  auto* pView = dynamic_cast<CTestView*>(pFrame->GetActiveView());
  ASSERT_NE(pView, nullptr);
  EXPECT_EQ(pView->GetDocument(), pDoc);
  EXPECT_EQ(pFrame->GetActiveDocument(), pDoc);
  EXPECT_EQ(qobject_cast<QMainWindow*>(pFrame->GetWidget())->centralWidget(), pView->GetWidget());
  EXPECT_TRUE(pFrame->IsWindowVisible());
  EXPECT_EQ(Trace(), (std::vector<std::string>{"Doc.OnNewDocument", "View.OnInitialUpdate"}));

  // A second new document reuses all three.
  EXPECT_EQ(tmpl.OpenDocumentFile(nullptr), pDoc);
  EXPECT_EQ(tmpl.GetFrame(), pFrame);
  // The second call added two entries to the first two: reusing the objects still runs their
  // handlers again.
  EXPECT_EQ(Trace().size(), 4u);

  // A view class without a factory, or a failing OnNewDocument, leaves nothing made.
  CSingleDocTemplate noFactory(RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame), RUNTIME_CLASS(CView));
  EXPECT_EQ(noFactory.OpenDocumentFile(nullptr), nullptr);
  CSingleDocTemplate failing(RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame), RUNTIME_CLASS(CTestView));
  // Set for this one call and cleared right after it, since documents of later tests read the same
  // flag.
  g_bFailNewDocument = true;
  EXPECT_EQ(failing.OpenDocumentFile(nullptr), nullptr);
  g_bFailNewDocument = false;
  EXPECT_EQ(failing.GetFrame(), nullptr);
  EXPECT_EQ(failing.GetDocument(), nullptr);
}

TEST(DocView, UpdateAllViewsSkipsTheSenderAndDetachedViews) {
  widgetstest::App();
  CTestDoc doc;
  // Declared after the document, so the views are destroyed first and can still leave its list.
  CTestView a, b, c;
  doc.AddView(&a);
  doc.AddView(&b);
  doc.AddView(&c);
  doc.AddView(&b);  // once only
  ASSERT_EQ(doc.GetViews().size(), 3u);
  doc.UpdateAllViews(&b, 17);
  EXPECT_EQ(a.updates, (std::vector<std::pair<CView*, LPARAM>>{{&b, 17}}));
  EXPECT_TRUE(b.updates.empty());
  EXPECT_EQ(c.updates.size(), 1u);
  doc.RemoveView(&c);
  EXPECT_EQ(c.GetDocument(), nullptr);
  // A null sender skips nobody: a gets its second update and b its first, while c stays at one
  // because it was removed.
  doc.UpdateAllViews(nullptr, 5);
  EXPECT_EQ(a.updates.size(), 2u);
  EXPECT_EQ(b.updates.size(), 1u);
  EXPECT_EQ(c.updates.size(), 1u);
  {
    // With a and b left in the list this is the third view; its destructor brings the count back
    // to two.
    CTestView gone;
    doc.AddView(&gone);
  }
  EXPECT_EQ(doc.GetViews().size(), 2u);  // a destroyed view leaves its document
}

TEST(DocView, CommandsRouteViewDocumentFrameApplicationAndUpdateActions) {
  widgetstest::App();
  Trace().clear();
  CTestApp app;
  ASSERT_TRUE(app.InitInstance());
  auto* pFrame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
  ASSERT_NE(pFrame, nullptr);
  const UINT ids[] = {ID_VIEW_CMD, ID_DOC_CMD, ID_FRAME_CMD, ID_APP_CMD, ID_NOBODY, ID_CHAINED};
  for (UINT id : ids) pFrame->AddCommand(id, QString("cmd %1").arg(id));
  // Adding an id a second time gives back the action that exists already instead of a second one.
  EXPECT_EQ(pFrame->AddCommand(ID_APP_CMD, "again"), pFrame->FindCommand(ID_APP_CMD));
  Trace().clear();
  for (UINT id : ids) pFrame->FindCommand(id)->trigger();
  // Six triggers leave five entries: ID_NOBODY leaves none, and the last "Doc.Cmd" is ID_CHAINED.
  // ID_VIEW_CMD runs the view's handler alone, although the document maps it too.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"View.Cmd", "Doc.Cmd", "Frame.Cmd", "App.Cmd", "Doc.Cmd"}));

  // Each action starts in the opposite of its expected state, so the loop below passes only if
  // UpdateCommandUI changed all six.
  for (UINT id : ids) pFrame->FindCommand(id)->setEnabled(id == ID_NOBODY);
  pFrame->UpdateCommandUI();
  for (UINT id : ids) EXPECT_EQ(pFrame->FindCommand(id)->isEnabled(), id != ID_NOBODY) << id;
  QAction* pDoc = pFrame->FindCommand(ID_DOC_CMD);
  EXPECT_TRUE(pDoc->isChecked());
  EXPECT_EQ(pDoc->text(), QString("Doc checked"));
  // The view's rule continues routing: the document's rule runs after it.
  QAction* pChained = pFrame->FindCommand(ID_CHAINED);
  EXPECT_EQ(pChained->text(), QString("from view"));
  EXPECT_TRUE(pChained->isChecked());

  // UpdateCommandUI has just disabled this id's action; asked directly with FALSE, the same lack
  // of a handler leaves the state unset.
  CCmdUI probe(ID_NOBODY);
  EXPECT_FALSE(probe.DoUpdate(pFrame, FALSE));
  EXPECT_FALSE(probe.m_enabled.has_value());  // no disabling asked for
  // The loop never ran here, so no ExitInstance closes the documents; the test does it while the
  // application still exists.
  app.GetDocTemplate()->CloseAllDocuments();
}

// A command's action, however it is triggered (its shortcut, a menu item), asks the update rule
// first: while the rule disables the command nothing runs, also when the action still shows the
// state of an earlier update, and the action then shows the rule's answer.
TEST(DocView, ATriggeredCommandAsksItsUpdateRuleFirst) {
  widgetstest::App();
  CTestApp app;
  ASSERT_TRUE(app.InitInstance());
  auto* pFrame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
  ASSERT_NE(pFrame, nullptr);
  QAction* pAction = pFrame->AddCommand(ID_GUARDED, "guarded", QKeySequence(Qt::CTRL | Qt::Key_G));
  ASSERT_NE(pAction, nullptr);
  pFrame->GetWidget()->activateWindow();
  // The key cases rely on a shortcut, and Qt delivers a window's shortcuts only while that window
  // is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(pFrame->GetWidget()));
  const struct {
    const char* name;
    bool bKey;  // else the action's trigger, as a menu item gives it
    bool bAllowed;
  } cases[] = {{"key, disabled", true, false}, {"menu, disabled", false, false}, {"key, enabled", true, true},
               {"menu, enabled", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_bGuardedAllowed = true;
    pFrame->UpdateCommandUI();  // the state of the last update: enabled
    ASSERT_TRUE(pAction->isEnabled());
    // Changed only after the update above, so in the disabled cases the action still looks enabled
    // when it is triggered. Nothing but asking the rule again can stop the command.
    g_bGuardedAllowed = c.bAllowed;
    Trace().clear();
    if (c.bKey)
      QTest::keyClick(pFrame->GetWidget(), Qt::Key_G, Qt::ControlModifier);
    else
      pAction->trigger();
    EXPECT_EQ(Trace(), c.bAllowed ? std::vector<std::string>{"Doc.Guarded"} : std::vector<std::string>{});
    EXPECT_EQ(pAction->isEnabled(), c.bAllowed);
  }
  g_bGuardedAllowed = true;
  app.GetDocTemplate()->CloseAllDocuments();
}

TEST(DocView, RunIdlesUntilFalseAndClosingTheMainFrameEndsIt) {
  widgetstest::App();
  Trace().clear();
  CTestApp app;
  app.idleRounds = 3;
  ASSERT_TRUE(app.InitInstance());
  ASSERT_NE(app.m_pMainWnd, nullptr);
  // Once idling has settled, close the main window as its close button would.
  QTimer::singleShot(0, [&] {
    // The outer timer fires once Run's loop turns, so the 50 ms count from there and not from the
    // set-up, which leaves the idle rounds time to finish.
    QTimer::singleShot(50, [&] { app.m_pMainWnd->GetWidget()->close(); });
  });
  const int code = app.Run();
  EXPECT_EQ(code, 40);
  // Only the first four counts are fixed; more may follow when idling starts again before the
  // window closes.
  ASSERT_GE(app.idleCounts.size(), 4u);
  EXPECT_EQ(std::vector<LONG>(app.idleCounts.begin(), app.idleCounts.begin() + 4),
            (std::vector<LONG>{0, 1, 2, 3}));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"InitInstance", "Doc.OnNewDocument", "View.OnInitialUpdate",
                                               "Doc.OnCloseDocument", "ExitInstance"}));
  EXPECT_EQ(AfxGetApp(), &app);
}

// File > Exit from the main window's menu: the window closes after the menu's handler returned, so
// the menu and its item outlive their own handler; then the loop ends.
TEST(DocView, ExitClosesTheMainFrameAfterTheCommandReturns) {
  widgetstest::App();
  Trace().clear();
  CTestApp app;
  ASSERT_TRUE(app.InitInstance());
  auto* pFrame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
  ASSERT_NE(pFrame, nullptr);
  QAction* pExit = pFrame->AddCommand(ID_APP_EXIT, "Exit");
  // A QPointer turns null when its widget is deleted, so it can be asked after the trigger even if
  // the window had gone.
  QPointer<QWidget> window = pFrame->GetWidget();
  Trace().clear();
  pExit->trigger();
  ASSERT_EQ(Trace(), std::vector<std::string>{});  // nothing closed inside the handler
  EXPECT_FALSE(window.isNull());
  EXPECT_EQ(app.Run(), 40);  // the close arrives in the loop and ends it
  EXPECT_EQ(Trace(), (std::vector<std::string>{"Doc.OnCloseDocument", "ExitInstance"}));
}

class CTestDialog : public CDialog {
 public:
  // A value other than 0 ends the dialog with that code from inside OnInitDialog; 0 lets it run
  // until something else ends it.
  explicit CTestDialog(int endInInit) : CDialog(100), m_endInInit(endInInit) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ++inits;
    if (m_endInInit) EndDialog(m_endInInit);
    return TRUE;
  }
  // Loading always succeeds. Saving is counted and refused while valid is false, which is what
  // keeps the dialog open on OK.
  BOOL UpdateData(BOOL bSave) override {
    if (bSave) ++saves;
    return !bSave || valid;
  }
  int inits = 0, saves = 0;
  bool valid = false;

 private:
  int m_endInInit;
};

TEST(DocView, DialogsAnswerTheirEndCode) {
  widgetstest::App();
  {
    CTestDialog dlg(7);
    EXPECT_EQ(dlg.DoModal(), 7);  // ended before it showed
    EXPECT_EQ(dlg.inits, 1);
    // The widget is gone once DoModal returns, while the dialog object and its counters can still
    // be read.
    EXPECT_EQ(dlg.GetWidget(), nullptr);
  }
  {
    CTestDialog dlg(0);
    // Queued beforehand because DoModal blocks: the timer fires in the dialog's own loop, when it
    // is the active modal widget.
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
  {
    // OK with invalid data stays open; with valid data it ends with IDOK.
    CTestDialog dlg(0);
    QTimer::singleShot(0, [&] {
      // Both OnOK calls try to save, the first refused and the second accepted, hence the two
      // saves expected below.
      dlg.OnOK();
      EXPECT_TRUE(dlg.IsWindowVisible());
      dlg.valid = true;
      dlg.OnOK();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.saves, 2);
  }
  {
    CTestDialog dlg(0);
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
}

}  // namespace

namespace {

class CStartApp : public CWinApp {
 public:
  explicit CStartApp(bool bStart) : m_bStart(bStart) {}
  BOOL InitInstance() override {
    steps.push_back("InitInstance");
    // Posted from a timer, so that the quit arrives when the loop is running and not during
    // InitInstance.
    if (m_bStart) QTimer::singleShot(0, [] { AfxPostQuitMessage(3); });
    return m_bStart;
  }
  // Adds 10 to the base's code: a failed start gives 0 + 10 = 10, the posted quit code 3 gives 13.
  int ExitInstance() override {
    steps.push_back("ExitInstance");
    return CWinApp::ExitInstance() + 10;
  }
  std::vector<std::string> steps;

 private:
  bool m_bStart;
};

TEST(DocView, WinMainRunsExitInstanceWhetherOrNotInitInstanceSucceeded) {
  widgetstest::App();
  // The setting belongs to the whole process; it is saved here and put back at the end for the
  // tests that follow.
  const bool quitOnLast = QApplication::quitOnLastWindowClosed();
  {
    // AfxWinMain is handed no application and runs the one alive at the time, so each case keeps
    // its own in a separate block.
    CStartApp failing(false);
    EXPECT_EQ(AfxWinMain(0, nullptr), 10);
    EXPECT_EQ(failing.steps, (std::vector<std::string>{"InitInstance", "ExitInstance"}));
  }
  // The destructor has taken the application out of AfxGetApp, which leaves the place free for the
  // next one.
  EXPECT_EQ(AfxGetApp(), nullptr);
  {
    CStartApp running(true);
    EXPECT_EQ(AfxWinMain(0, nullptr), 13);  // the quit code through the default ExitInstance
    EXPECT_EQ(running.steps, (std::vector<std::string>{"InitInstance", "ExitInstance"}));
  }
  QApplication::setQuitOnLastWindowClosed(quitOnLast);
}

}  // namespace
