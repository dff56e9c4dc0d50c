// What the document's implant placement uses of the implant overlays and their dialog: creating an
// implant (from a volume-state text, or as a copy of another), the two databases' model loaders
// and the mesh, the solid's colour, placement, the custom flag and model name, and the modal implant
// dialog with the main window it belongs to (the implant finds its own model file for the rendering
// engine). The program supplies the overlays' implementation; tests a fake.
// Created implants are handed over to the caller. UI thread only.
#pragma once
#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "viewer/model/ObjectBase.h"
#include "viewer/shell/MainFrameDocument.h"

class CCmdTarget;
class CSellanDoc;

class IImplantPlacement {
 public:
  virtual ~IImplantPlacement() = default;

  // True when the custom database lists the identifier (the first product line's products).
  virtual bool IsCustomImplantModel(const std::wstring& uid) = 0;
  virtual std::wstring GetCustomImplantDatabasePath() = 0;

  virtual std::unique_ptr<C3DObjectBase> CreateImplant(const std::wstring& strVolumeState) = 0;
  virtual std::unique_ptr<C3DObjectBase> CopyImplant(const C3DObjectBase& implant) = 0;
  virtual bool LoadParametricModel(C3DObjectBase& implant, const std::wstring& strDatabasePath,
                                   const std::wstring& uid) = 0;
  virtual bool LoadLibraryModel(C3DObjectBase& implant, const std::wstring& strDatabasePath,
                                const std::wstring& uid) = 0;
  virtual void LoadModelMesh(C3DObjectBase& implant) = 0;
  virtual COLORREF GetImplantColor(const C3DObjectBase& implant) = 0;
  // The colour made fully opaque.
  virtual void SetImplantColor(C3DObjectBase& implant, COLORREF color) = 0;
  virtual void SetPosition(C3DObjectBase& implant, const C3DVectorD& position) = 0;
  virtual void SetAxes(C3DObjectBase& implant, const C3DVectorD& main, const C3DVectorD& sub) = 0;
  virtual bool IsCustomImplant(const C3DObjectBase& implant) = 0;
  virtual std::wstring GetModelName(const C3DObjectBase& implant) = 0;

  // The implant dialog, modal, placed at the main window's top right corner; it leaves the chosen
  // implant as the collection's pending object. True for OK.
  virtual bool RunImplantDialog(CSellanDoc& doc, const C3DVectorD& main, const C3DVectorD& sub,
                                const C3DVectorD& position, C3DObjectBase* pImplant, bool& bFavouritesChanged) = 0;
  // The favourites file's models with their list texts (the identifier for a model neither
  // database holds).
  virtual std::vector<ImplantFavourite> LoadFavourites() = 0;
  // The main window (for the gallery rebuild); null when there is none.
  virtual CCmdTarget* GetMainWindow() = 0;
};
