/*
 * Swaps the two synchronisation commands on the command bars, so that the one matching the new
 * state shows.
 */
#include "viewer/shell/SyncCommands.h"

#include <QAction>
#include <QWidget>

#include "platform/uikit/CommandBars.h"

void ShowSyncCommands(CXTPCommandBars* pCommandBars, bool bSynchronised) {
  if (!pCommandBars) return;
  const std::vector<QAction*> toSlice = pCommandBars->GetPlacedActions(ID_TOOLS_SYNC_TO_SLICE);
  const std::vector<QAction*> decouple = pCommandBars->GetPlacedActions(ID_TOOLS_SYNC_DECOUPLE);
  if (toSlice.empty() || decouple.empty()) return;
  auto show = [pCommandBars](UINT nID, const std::vector<QAction*>& actions, bool bVisible) {
    // Not hidden means visible now; when that already equals the wanted state, nothing is redrawn.
    if (!pCommandBars->IsCommandHidden(nID) == bVisible) return;
    pCommandBars->HideCommand(nID, bVisible ? FALSE : TRUE);
    // Every widget that carries the action is repainted, since one action can sit in several bars.
    for (QAction* pAction : actions)
      for (QObject* pObject : pAction->associatedObjects())
        if (auto* pWidget = qobject_cast<QWidget*>(pObject)) pWidget->update();
  };
  show(ID_TOOLS_SYNC_DECOUPLE, decouple, bSynchronised);
  show(ID_TOOLS_SYNC_TO_SLICE, toSlice, !bSynchronised);
}
