// CVarnelImageList: one print job of the print application (Varnel), or one image list for copy and
// drag (CreateForTransfer, no folders). A job holds a copy of the patient data, its job folder
// ("Varnel", or "Varnel(n)" when that exists, under the base folder, 0700, with Images and
// StaticImages), the template path and the IMAGE_LIST document the views add one IMAGE to per
// image. WriteXmlFiles writes Patient.xml and Image.xml (thread code page, no declaration, no
// byte-order mark) and copies the template; SendToVarnel hands the folder to the named window or
// to the running or a newly started print application, deleting the folder when that fails.
// UI thread only.
#pragma once
#include <memory>
#include <string>

#include "foundation/Xml/XmlDocument.h"
#include "viewer/document/PatientInformation.h"
#include "viewer/document/PrintHandOver.h"
#include "viewer/document/VarnelFolder.h"
#include "viewer/windows/BaseView.h"

// The record the views fill per image.
using CVarnelImageInfo = CPrintImageRecord;

// The copy-data message of the hand-over and its record.
inline constexpr UINT WM_COPYDATA = 0x004A;
struct COPYDATASTRUCT {
  std::uintptr_t dwData = 0;
  DWORD cbData = 0;
  const void* lpData = nullptr;
};
// The hand-over bytes: the job GUID, the folder in the thread's code page and a zero byte.
std::string MakeVarnelHandOverData(const std::wstring& strFolder);

// The print application's windows answer this registered message with its number.
inline constexpr const wchar_t* kIdentifyVarnelMessage = L"WMU_IDENTIFY_VARNEL_F2B1A927_BE93_4395_B799_E85C48B4F0AD";
// Window search step: a window that answers the identification message within 200 ms is stored
// in *(HWND*)lParam and ends the search (FALSE); any other continues it (TRUE).
BOOL FindVarnelWindowProc(HWND hWnd, LPARAM lParam);

// "TMJ1" for the codes 19 and 20, "TMJ2" for 21 and 22, else empty.
std::wstring GetTmjSideLabel(int iType);
// The TYPE text of an image type code; empty for 0 and codes above 22.
std::wstring GetVarnelImageTypeText(int iType);

class CVarnelImageList : public IVarnelJob, public IPrintImageList {
 public:
  CVarnelImageList(const CPatientData& patient, const std::wstring& strBaseFolder, const std::wstring& strTemplate);
  static std::unique_ptr<CVarnelImageList> CreateForTransfer(const CPatientData& patient);
  ~CVarnelImageList() override = default;

  void WriteVarnelImageElement(const CVarnelImageInfo& info);
  void Append(const CPrintImageRecord& record) override { WriteVarnelImageElement(record); }

  // The job folder's Images or StaticImages folder, with the sub-folder when named (created).
  std::wstring GetImagesFolder(const std::wstring& strSub = L"") const override;
  std::wstring GetStaticImagesFolder(const std::wstring& strSub = L"") const override;
  // Writes the PATIENT element into the empty document.
  void WritePatientXml(CXmlDocument& doc) const;
  std::wstring GetImageListText() const { return m_imageList.GetText(); }
  // The IMAGE_LIST text in the thread's code page.
  std::string GetXmlText() const;
  // The same with its terminating zero byte: the block copy and drag data carry.
  std::string GetXmlAsGlobal() const { return GetXmlText() + '\0'; }
  // The images added so far, and the path of the last.
  int GetImageCount() const { return m_iImages; }
  const std::wstring& GetLastImagePath() const { return m_strLastImage; }

  // IVarnelJob
  std::wstring GetFolder() const override { return m_strFolder; }
  BOOL WriteXmlFiles() override;
  BOOL SendToVarnel(HWND hWndVarnel) override;
  // To the running print application, or on the command line of a new one.
  BOOL StartOrActivateVarnel();

  // The hand-over's first parameter: the viewer's main window.
  void SetMainWindow(HWND hWndMain) { m_hWndMain = hWndMain; }
  static constexpr int kHandOverTimeoutMs = 5000;
  static constexpr int kIdentifyTimeoutMs = 200;

 private:
  struct TransferTag {};
  CVarnelImageList(const CPatientData& patient, TransferTag);
  std::wstring SubFolder(const wchar_t* pszName, const std::wstring& strSub) const;
  BOOL HandOver(HWND hWnd);

  CPatientData m_patient;
  std::wstring m_strFolder;
  std::wstring m_strTemplate;
  CXmlDocument m_imageList;
  HWND m_hWndMain = nullptr;
  int m_iImages = 0;
  std::wstring m_strLastImage;
};
