// Placing an implant from the implant databases or through the implant dialog.
#include <algorithm>

#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdTarget.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/ImplantDatabase.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/ImplantRenderSource.h"
#include "viewer/model/TubeRenderSource.h"
#include "viewer/proxy/PartialSliceCube.h"
#include "viewer/model/VectorText.h"

namespace {

constexpr WPARAM kFavouritesGallery = 33643;

// One path for the whole program, built on first use and empty until SetImplantDatabasePath is
// called; all documents share it.
std::wstring& ImplantDatabasePath() {
  static std::wstring path;
  return path;
}

}  // namespace

void CSellanDoc::SetImplantDatabasePath(const std::wstring& strPath) { ImplantDatabasePath() = strPath; }

const std::wstring& CSellanDoc::GetImplantDatabasePath() { return ImplantDatabasePath(); }

std::wstring CSellanDoc::FindImplantModelFile(const std::wstring& uid) {
  // The leading :: picks the free function; without it the name would find this member, which
  // takes one argument.
  return ::FindImplantModelFile(GetImplantDatabasePath(), uid);
}

void CSellanDoc::LoadImplant(C3DObjectBase* pImplant) {
  const auto* pSource = dynamic_cast<const IImplantRenderSource*>(pImplant);
  if (pSource && m_pEngine) m_pEngine->LoadImplant(*pSource);
}

void CSellanDoc::UnloadImplant(const std::wstring& uid) {
  if (m_pEngine) m_pEngine->UnloadImplant(uid);
}

// With pUid the implant is built from a database, without it the dialog decides. The selected
// implant, if any, is only hidden while a pending object stands in for it, so that a failure or a
// cancel can show it again. The pending slot is emptied at the end on every path that gets past
// the placement test.
void CSellanDoc::SetImplantAt(const C3DVectorD& v3DdMain, const C3DVectorD& v3DdSub, const C3DVectorD& v3DdPoi,
                              const std::wstring* pUid) {
  CSmartLog_ log(m_iLogChannel, L"olxT| CSellanDoc::SetImplantAt( v3DdMain(%ls), v3DdSub(%ls), v3DdPoi(%ls) uid(%ls))",
                 FormatVectorText(v3DdMain).c_str(), FormatVectorText(v3DdSub).c_str(),
                 FormatVectorText(v3DdPoi).c_str(), pUid ? pUid->c_str() : L"");
  IImplantPlacement* pPlacement = m_pImplantPlacement.get();
  if (!pPlacement) return;

  C3DObjectBase* pOld = m_implants.GetSelected();
  m_implants.SetSelection(nullptr, FALSE);

  C3DObjectBase* pNew = nullptr;
  bool bCreated = false;
  if (pUid) {
    log.LogFormatLineW(L"Creating implant from UID...");
    std::unique_ptr<C3DObjectBase> pCreated =
        pPlacement->CreateImplant(GetCurrentStateXML(FALSE, FALSE, L"InternalState"));
    bool bLoaded = false;
    if (pCreated) {
      if (pPlacement->IsCustomImplantModel(*pUid)) {
        log.LogFormatLineW(L"Implant found in custom implant database");
        bLoaded = pPlacement->LoadParametricModel(*pCreated, pPlacement->GetCustomImplantDatabasePath(), *pUid);
      } else {
        log.LogFormatLineW(L"Searching for implant in standard implant database");
        bLoaded = pPlacement->LoadLibraryModel(*pCreated, GetImplantDatabasePath(), *pUid);
      }
    }
    // On failure pCreated frees the unfinished implant at the end of this block and pNew stays
    // null.
    if (!bLoaded) {
      log.LogFormatLineW(L"Unable to create implant from uid specified");
    } else {
      C3DObjectBase& implant = *pCreated;
      pPlacement->LoadModelMesh(implant);
      // Taken before CopyFrom, which can overwrite it with the template's colour; a custom implant
      // gets it back afterwards.
      const COLORREF solid = pPlacement->GetImplantColor(implant);
      if (const C3DObjectBase* pTemplate = FindToolTemplate(L"CImplantOverlay")) implant.CopyFrom(pTemplate);
      implant.SetRenderingMethod(1);
      const bool bCustom = pPlacement->IsCustomImplant(implant);
      if (bCustom) pPlacement->SetImplantColor(implant, solid);
      // Ownership leaves the unique_ptr here; from now on the pending slot and the clean-up at the
      // end answer for the object.
      pNew = pCreated.release();
      m_implants.SetPendingObject(pNew);
      pNew->SetSelected(FALSE);
      pPlacement->SetPosition(*pNew, v3DdPoi);
      C3DVectorD main = v3DdMain;
      // Turns the main axis so that its z is zero or below: (0, 0, 1) becomes (0, 0, -1). The sub
      // axis is passed on as it is.
      if (main.z > 0) main = main * -1.0;
      pPlacement->SetAxes(*pNew, main, v3DdSub);
      bCreated = true;
      log.LogFormatLineW(L"Implant created successfully");
    }
  }

  if (pOld) {
    // After a failed load or without a uid, a copy stands in for the old implant, so the original
    // can come back if the outcome is negative.
    if (!pNew) pNew = pPlacement->CopyImplant(*pOld).release();
    m_implants.SetPendingObject(pNew);
    pOld->SetVisible(FALSE);
    UpdateAllViews(nullptr, 0, nullptr);
  }

  bool bOutcome = false;
  if (pUid) {
    bOutcome = bCreated;
  } else {
    log.LogFormatLineW(L"Showing implant selection dialog");
    bool bFavouritesChanged = false;
    // A copy of the listed implant shares its uid: the collection keeps it when the dialog sets
    // another pending object, so it is deleted here.
    const bool bCopyOfListed = pNew && m_implants.FindByUID(pNew->uid) != pNew && m_implants.FindByUID(pNew->uid);
    bOutcome = pPlacement->RunImplantDialog(*this, v3DdMain, v3DdSub, v3DdPoi, pNew, bFavouritesChanged);
    // pNew may be gone after this line, so the code below asks the collection for the pending
    // object.
    if (bCopyOfListed && m_implants.GetPendingObject() != pNew) delete pNew;
    if (bFavouritesChanged)
      if (CCmdTarget* pMain = pPlacement->GetMainWindow())
        pMain->PostMessage(WMU_UPDATE_GALLERY, reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(kFavouritesGallery));
  }

  if (bOutcome) {
    log.LogFormatLineW(L"Implant created or modified");
    m_implants.SetSelection(nullptr, FALSE);
    if (C3DObjectBase* pPending = m_implants.GetPendingObject()) {
      pPending->SetRenderingMethod(GetObjectRenderingMethod() == 1 ? 1 : 0);
      const std::wstring model = pPlacement->GetModelName(*pPending);
      if (pOld) {
        // The old comments are kept while the model name is the same; another model puts its own
        // name there.
        pPending->szComments = model != pPlacement->GetModelName(*pOld) ? model : pOld->szComments;
        m_implants.ReplaceImplant(pOld, pPending, FALSE);
      } else {
        pPending->szComments = model;
        m_implants.AddObject(pPending, FALSE, FALSE);
      }
      UpdateAllViews(nullptr, DocHint::OBJECT_CHANGED, nullptr);
    } else if (pOld) {
      // Success without a pending object changes nothing in the list, so the old implant is shown
      // again.
      pOld->SetVisible(TRUE);
    }
  } else if (pOld) {
    pOld->SetVisible(TRUE);
  }

  // Ending placement deletes a pending object the list does not hold. A copy of a listed implant
  // shares its uid, which the collection takes for "listed": it is deleted here.
  C3DObjectBase* pPending = m_implants.GetPendingObject();
  // Compared by pointer, since a copy has the uid of the listed original. Both flags are worked
  // out before SetPendingObject(nullptr), which may delete the object they read. An implant just
  // added is found in the list and stays.
  const auto& listed = m_implants.GetObjects();
  const bool bListed = pPending && std::find(listed.begin(), listed.end(), pPending) != listed.end();
  const bool bSharesUid = pPending && !bListed && m_implants.FindByUID(pPending->uid) != nullptr;
  m_implants.SetPendingObject(nullptr);
  // Comes after the slot is emptied, so the collection does not hold a deleted object.
  if (bSharesUid) delete pPending;
  UpdateAllViews(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
}

// Rebuilds three lists of plain pointers into the collections. They own nothing, so this has to
// run again after an object is added or removed, before the lists are used.
void CSellanDoc::CollectSceneObjects() {
  m_partialSliceCubes.clear();
  m_tubeOverlays.clear();
  m_implantOverlays.clear();
  for (const C3DObjectBase* pObject : m_cubes.GetObjects())
    if (const auto* p = dynamic_cast<const IPartialSliceCubeRenderSource*>(pObject)) m_partialSliceCubes.push_back(p);
  for (const C3DObjectBase* pObject : m_tubes.GetObjects())
    if (const auto* p = dynamic_cast<const ITubeRenderSource*>(pObject)) m_tubeOverlays.push_back(p);
  for (const C3DObjectBase* pObject : m_implants.GetObjects())
    if (const auto* p = dynamic_cast<const IImplantRenderSource*>(pObject)) m_implantOverlays.push_back(p);
  // The volume margin the user set on the XYZ image data cuts the renderings.
  m_dmmArtifactCorrectionTop = m_xyzImageData.GetArtifactCorrectionTop();
  m_dmmArtifactCorrectionBottom = m_xyzImageData.GetArtifactCorrectionBottom();
  m_dmmArtifactCorrectionSide = m_xyzImageData.GetArtifactCorrectionSide();
}
