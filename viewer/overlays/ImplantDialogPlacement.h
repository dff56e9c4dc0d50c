// The program's implant placement for the document: the implant overlays, their two model
// databases and the implant dialog, opened at the main window's top right corner. UI thread only.
#pragma once
#include "viewer/model/VectorText.h"
// (the vector type first: the interface header uses it)
#include "viewer/document/ImplantPlacement.h"

class CWnd;

class CImplantDialogPlacement : public IImplantPlacement {
 public:
  explicit CImplantDialogPlacement(CWnd* pMainWnd) : m_pMainWnd(pMainWnd) {}

  bool IsCustomImplantModel(const std::wstring& uid) override;
  std::wstring GetCustomImplantDatabasePath() override;
  std::unique_ptr<C3DObjectBase> CreateImplant(const std::wstring& strVolumeState) override;
  std::unique_ptr<C3DObjectBase> CopyImplant(const C3DObjectBase& implant) override;
  bool LoadParametricModel(C3DObjectBase& implant, const std::wstring& strDatabasePath,
                           const std::wstring& uid) override;
  bool LoadLibraryModel(C3DObjectBase& implant, const std::wstring& strDatabasePath, const std::wstring& uid) override;
  void LoadModelMesh(C3DObjectBase& implant) override;
  COLORREF GetImplantColor(const C3DObjectBase& implant) override;
  void SetImplantColor(C3DObjectBase& implant, COLORREF color) override;
  void SetPosition(C3DObjectBase& implant, const C3DVectorD& position) override;
  void SetAxes(C3DObjectBase& implant, const C3DVectorD& main, const C3DVectorD& sub) override;
  bool IsCustomImplant(const C3DObjectBase& implant) override;
  std::wstring GetModelName(const C3DObjectBase& implant) override;
  bool RunImplantDialog(CSellanDoc& doc, const C3DVectorD& main, const C3DVectorD& sub, const C3DVectorD& position,
                        C3DObjectBase* pImplant, bool& bFavouritesChanged) override;
  std::vector<ImplantFavourite> LoadFavourites() override;
  CCmdTarget* GetMainWindow() override;

 private:
  CWnd* m_pMainWnd;
};
