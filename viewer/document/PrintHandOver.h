// The print hand-over as the document sees it: a print job of the print application (Varnel) and
// the views that add their images to it.
// - IVarnelJob: a job folder made when the job is made (its folder, "Varnel" or "Varnel(n)" under
//   the base folder); WriteXmlFiles writes Patient.xml and Image.xml, SendToVarnel hands the job to
//   the given print-application window or to the running or a new print application. Both answer
//   FALSE on failure.
// - IPrintableView: a view that can print (TRUE unless it says otherwise) and adds its images.
// - VarnelJobFactory: makes the job from the patient record, the base folder and the template text;
//   null when no job can be made. Stand-alone there is no print application and no factory.
// - IPrintTemplateDialog: the print-template picker over the main window, installed by the
//   application (the document does not link the dialog); ChooseTemplate starts from the template
//   path given and, on OK, answers true with the chosen template in it; on Cancel it answers false
//   and leaves the path as it was.
// UI thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/core/CmdTarget.h"
#include "platform/wintypes.h"
#include "viewer/document/PatientInformation.h"

class IVarnelJob {
 public:
  virtual ~IVarnelJob() = default;
  virtual std::wstring GetFolder() const = 0;
  virtual BOOL WriteXmlFiles() = 0;
  virtual BOOL SendToVarnel(HWND hWndVarnel) = 0;
  // The job's Images and StaticImages folders, with the sub-folder when named; empty without.
  virtual std::wstring GetImagesFolder(const std::wstring& strSub = L"") const { (void)strSub; return {}; }
  virtual std::wstring GetStaticImagesFolder(const std::wstring& strSub = L"") const { (void)strSub; return {}; }
};

class IPrintTemplateDialog {
 public:
  virtual ~IPrintTemplateDialog() = default;
  virtual bool ChooseTemplate(std::wstring& strTemplatePath) = 0;
};

class IPrintableView {
 public:
  virtual BOOL CanPrint() const { return TRUE; }
  virtual void AddPrintImages(IVarnelJob& job) { (void)job; }

 protected:
  ~IPrintableView() = default;
};

using VarnelJobFactory = std::function<std::unique_ptr<IVarnelJob>(
    const CPatientInformation& info, const std::wstring& strBaseFolder, const std::wstring& strTemplate)>;

// The print application's single-instance lock, held while it runs.
inline constexpr const wchar_t* kVarnelSingleInstanceName = L"VarnelSingle-C5058AAB-6257-4dcf-81D6-8E7DD8CE0B27";
// Whether a print application holds its single-instance lock now.
bool IsVarnelRunning();
// The print application's program: HKLM "SOFTWARE\Halvex\ZRK" value "Varnel" when it names an
// absolute path of an executable regular file; empty otherwise.
std::wstring GetVarnelProgramPath();
