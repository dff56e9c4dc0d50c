/*
 * Gathers a patient's images into an XML list and hands them to the print application as a job
 * folder. The constructor with a base folder creates that folder, whereas CreateForTransfer keeps
 * the list in memory only. The order of use is WriteVarnelImageElement for each image, then
 * WriteXmlFiles, then SendToVarnel, because the receiver is given nothing but the folder's path.
 * An empty m_strFolder marks a list without a job folder, and the methods that build or write
 * files test for it.
 */
#include "viewer/print/VarnelImageList.h"

#include <cmath>
#include <optional>
#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Process.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdTarget.h"
#include "platform/ui/core/RegisteredIds.h"
#include "platform/ui/core/RemoteWindows.h"

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::wstring& text) { return fs::path(plat::ToUtf8(text)); }
std::wstring TextOf(const fs::path& path) { return plat::FromUtf8(path.string()); }

// Either separator reads as the folder separator.
std::wstring Separated(std::wstring text) {
  for (wchar_t& c : text)
    if (c == L'\\') c = L'/';
  return text;
}

void CreateFolder(const fs::path& path) {
  // Errors are not reported here; a folder that could not be made shows up when a file is written
  // into it.
  std::error_code ignored;
  fs::create_directories(path, ignored);
  // Replaces the permissions as a whole: full access for the owner, none for group and others.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ignored);
}

std::wstring DateText(const QDateTime& time) {
  // An invalid time gives an empty text, which AddIfAny leaves out and AddText writes as an empty
  // element.
  if (!time.isValid()) return {};
  return time.toString(QStringLiteral("yyyy,MM,dd,HH,mm,ss")).toStdWString();
}

std::wstring Number(double value) { return plat::FormatText(L"%g", value); }
std::wstring Vector(const C3DVectorD& v) { return plat::FormatText(L"%g,%g,%g", v.x, v.y, v.z); }
double Length(const C3DVectorD& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
const wchar_t* Bool(BOOL value) { return value ? L"TRUE" : L"FALSE"; }

void AddText(CXmlDocument& doc, const wchar_t* pszName, const std::wstring& text) {
  doc.AddElement(pszName, text.c_str());
}

void AddIfAny(CXmlDocument& doc, const wchar_t* pszName, const std::wstring& text) {
  if (!text.empty()) AddText(doc, pszName, text);
}

// Writes the text whole in the thread's code page; false when the file cannot be written.
bool WriteCodePageFile(const fs::path& path, const std::wstring& text) {
  const std::string bytes = plat::WideToCodePage(text, plat::CP_THREAD_ACP);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the state is tested afterwards; a write that fails only
  // at that point is still reported.
  out.close();
  return static_cast<bool>(out);
}

// The date of birth as the print application shows it: yyyy/mm/dd, yy/mm/dd, as given with '/',
// else empty.
std::wstring DateOfBirthText(const std::wstring& text) {
  // A text with a slash is taken as already formatted. Otherwise the length alone decides: 8
  // characters split as 4, 2, 2 and 6 characters as 2, 2, 2, without a check that they are digits.
  if (text.find(L'/') != std::wstring::npos) return text;
  if (text.size() == 8) return text.substr(0, 4) + L"/" + text.substr(4, 2) + L"/" + text.substr(6, 2);
  if (text.size() == 6) return text.substr(0, 2) + L"/" + text.substr(2, 2) + L"/" + text.substr(4, 2);
  return {};
}

}  // namespace

// The record is the 16 bytes of the table, the folder in the thread's code page and one zero byte.
// A folder of 10 single-byte characters gives 16 + 10 + 1 = 27 bytes.
std::string MakeVarnelHandOverData(const std::wstring& strFolder) {
  static const unsigned char kJobGuid[16] = {0x4D, 0xB7, 0x29, 0x3D, 0x56, 0xB9, 0xEF, 0x4C,
                                             0xAA, 0x72, 0x05, 0xF2, 0xDB, 0x68, 0x34, 0x89};
  std::string data(reinterpret_cast<const char*>(kJobGuid), sizeof kJobGuid);
  data += plat::WideToCodePage(strFolder, plat::CP_THREAD_ACP);
  // A std::string does not count its own terminator in size(), so the zero is appended to be sent
  // as part of the data.
  data.push_back('\0');
  return data;
}

std::wstring GetTmjSideLabel(int iType) {
  // The numbers are the positions of the four TMJ entries in GetVarnelImageTypeText's table, so
  // both functions must change together.
  if (iType == 19 || iType == 20) return L"TMJ1";
  if (iType == 21 || iType == 22) return L"TMJ2";
  return {};
}

std::wstring GetVarnelImageTypeText(int iType) {
  // The type number is the index, so an entry may only be added at the end. Neighbouring numbers
  // may share a text: 1 and 2 both give "CT-X".
  static const wchar_t* const kTexts[] = {
      L"",          L"CT-X",      L"CT-X",         L"CT-Y",          L"CT-Y",          L"CT-Z",
      L"CT-Z",      L"IntraOral", L"Panorama",     L"Cephalo",       L"Camera",        L"XII-Still",
      L"OtherImage", L"CT-Scout", L"RAVO",         L"Video",         L"ArrangedImage", L"SDD",
      L"VOR",       L"TMJ1Panorama", L"TMJ1CrossSection", L"TMJ2Panorama", L"TMJ2CrossSection"};
  // A negative number or one past the table gives an empty text instead of reading outside it.
  return iType >= 0 && iType < static_cast<int>(std::size(kTexts)) ? kTexts[iType] : L"";
}

CVarnelImageList::CVarnelImageList(const CPatientData& patient, TransferTag) : m_patient(patient) {
  m_imageList.SetText(L"");
  m_imageList.AddElement(L"IMAGE_LIST");
  m_imageList.SetAttribute(m_imageList.GetCurrentPos(), L"version", L"1");
  // Moves inside the root so that each IMAGE added later becomes its child.
  m_imageList.IntoElement();
}

CVarnelImageList::CVarnelImageList(const CPatientData& patient, const std::wstring& strBaseFolder,
                                   const std::wstring& strTemplate)
    : CVarnelImageList(patient, TransferTag{}) {
  // Only the template's path is kept here; WriteXmlFiles checks and copies the file.
  m_strTemplate = Separated(strTemplate);
  const fs::path base = PathOf(Separated(strBaseFolder));
  const fs::path first = base / "Varnel";
  fs::path job = first;
  std::error_code error;
  // Looks for the first free name, so an earlier job is not overwritten: if the plain name and
  // "(1)" exist, the loop ends with "(2)". An error while testing counts as not existing and ends
  // the loop too.
  for (int n = 1; fs::is_directory(job, error); ++n) job = fs::path(first.string() + "(" + std::to_string(n) + ")");
  CreateFolder(job);
  CreateFolder(job / "Images");
  CreateFolder(job / "StaticImages");
  // Stored last, once the folder and its two image subfolders have been requested.
  m_strFolder = TextOf(job);
}

std::unique_ptr<CVarnelImageList> CVarnelImageList::CreateForTransfer(const CPatientData& patient) {
  // No folder is created and m_strFolder stays empty, so WriteXmlFiles returns FALSE for such an
  // object; its content is read through GetXmlText.
  return std::unique_ptr<CVarnelImageList>(new CVarnelImageList(patient, TransferTag{}));
}

std::wstring CVarnelImageList::SubFolder(const wchar_t* pszName, const std::wstring& strSub) const {
  // Without a job folder the result is empty, which keeps callers from getting a path relative to
  // the working folder.
  if (m_strFolder.empty()) return {};
  fs::path folder = PathOf(m_strFolder) / plat::ToUtf8(pszName);
  if (!strSub.empty()) folder /= plat::ToUtf8(strSub);
  std::error_code error;
  // Subfolders are made on first request, so merely asking for a path can create it.
  if (!fs::is_directory(folder, error)) CreateFolder(folder);
  return TextOf(folder);
}

std::wstring CVarnelImageList::GetImagesFolder(const std::wstring& strSub) const { return SubFolder(L"Images", strSub); }
std::wstring CVarnelImageList::GetStaticImagesFolder(const std::wstring& strSub) const {
  return SubFolder(L"StaticImages", strSub);
}

void CVarnelImageList::WriteVarnelImageElement(const CVarnelImageInfo& info) {
  ++m_iImages;
  m_strLastImage = info.strPath;
  CXmlDocument& doc = m_imageList;
  doc.AddElement(L"IMAGE");
  // The position is taken while the new IMAGE is the current element; after IntoElement the
  // current position no longer stands for it.
  const int pos = doc.GetCurrentPos();
  doc.SetAttributeInt(pos, L"index", info.index);
  doc.SetAttributeInt(pos, L"number", info.number);
  doc.SetAttribute(pos, L"path", info.strPath.c_str());
  doc.IntoElement();
  AddText(doc, L"TYPE", GetVarnelImageTypeText(info.type));
  AddText(doc, L"PATIENT_ID", m_patient.strPatientID);
  AddText(doc, L"CREATED", DateText(info.created));
  AddText(doc, L"MODIFIED", DateText(info.modified));
  AddText(doc, L"STUDY_DATE_TIME", DateText(info.studyDate));
  // This element is written even when all its values are empty and it has no children.
  doc.AddElement(L"ANCILLARY_INFORMATION");
  doc.IntoElement();
  AddIfAny(doc, L"VOLTAGE", info.strVoltage);
  AddIfAny(doc, L"CURRENT", info.strCurrent);
  AddIfAny(doc, L"CTDIW", info.strCTDIw);
  AddIfAny(doc, L"DAP", info.strDAP);
  AddIfAny(doc, L"EXPOSURE_TIME", info.strExposureTime);
  AddIfAny(doc, L"EXPOSURE_DATE", DateText(info.exposureDate));
  AddIfAny(doc, L"ADDITIONAL", info.strAdditional);
  // Each IntoElement needs its LeaveElement, otherwise the following elements would end up one
  // level too deep.
  doc.LeaveElement();
  // The volume data is written only if all three direction vectors have a length. With horizontal
  // (1,0,0), vertical (0,1,0) and normal (0,0,0) the last length is 0 and the block is left out.
  if (Length(info.horizontal) > 0 && Length(info.vertical) > 0 && Length(info.normal) > 0) {
    doc.AddElement(L"VOLUMETRIC_IMAGE");
    doc.IntoElement();
    AddText(doc, L"VOLUME_ID", info.strVolumeID);
    AddText(doc, L"CENTER", Vector(info.center));
    AddText(doc, L"HORIZONTAL", Vector(info.horizontal));
    AddText(doc, L"VERTICAL", Vector(info.vertical));
    AddText(doc, L"NORMAL", Vector(info.normal));
    AddText(doc, L"PANORAMA_POS", Number(info.iPanoramaPos));
    AddText(doc, L"PANORAMA_CLOCKWISE", Bool(info.bPanoramaClockwise));
    AddText(doc, L"RULER_SCALE_TO_INTERVAL", Bool(info.bRulerScaleToInterval));
    doc.LeaveElement();
  }
  AddText(doc, L"WIDTH", Number(info.dWidthMM));
  AddText(doc, L"HEIGHT", Number(info.dHeightMM));
  AddText(doc, L"THICKNESS", Number(info.dThicknessMM));
  AddText(doc, L"INTERVAL", Number(info.dInterval));
  AddIfAny(doc, L"COMMENTS", info.strComments);
  AddText(doc, L"STATIC", Bool(info.bStatic));
  AddText(doc, L"IMGGROUPID", info.strGroupId);
  // Back to the level of the list, so the next image becomes a sibling and not a child of this
  // one.
  doc.LeaveElement();
}

// Writes into the document passed in and leaves it at the level where it started, without touching
// the image list.
void CVarnelImageList::WritePatientXml(CXmlDocument& doc) const {
  const CPatientData& p = m_patient;
  doc.AddElement(L"PATIENT");
  doc.SetAttribute(doc.GetCurrentPos(), L"version", L"1");
  doc.IntoElement();
  AddText(doc, L"ID", p.strPatientID);
  doc.AddElement(L"NAME");
  doc.IntoElement();
  // Each name set from its first position: family, given, middle, prefix, suffix.
  for (const auto& [pszName, iFirst] : {std::pair{L"ALPHABET", 1}, std::pair{L"KANJI", 6}, std::pair{L"KANA", 11}}) {
    // For the set that starts at 6, family is 6, given 7, middle 8, prefix 9 and suffix 10.
    const std::wstring &family = p.At(iFirst), &given = p.At(iFirst + 1), &middle = p.At(iFirst + 2);
    // A prefix or suffix alone does not make a name set; the whole set is then left out.
    if (family.empty() && given.empty() && middle.empty()) continue;
    doc.AddElement(pszName);
    doc.IntoElement();
    AddIfAny(doc, L"GIVEN", given);
    AddIfAny(doc, L"MIDDLE", middle);
    AddIfAny(doc, L"FAMILY", family);
    AddIfAny(doc, L"PREFIX", p.At(iFirst + 3));
    AddIfAny(doc, L"SUFFIX", p.At(iFirst + 4));
    doc.LeaveElement();
  }
  doc.LeaveElement();
  AddText(doc, L"SEX", p.strSex);
  // A date in an unknown form still yields a DOB element, but an empty one; only a missing date
  // leaves the element out.
  if (!p.strDateOfBirth.empty()) AddText(doc, L"DOB", DateOfBirthText(p.strDateOfBirth));
  doc.AddElement(L"CONTACT");
  doc.IntoElement();
  doc.AddElement(L"ADDRESS");
  doc.IntoElement();
  AddText(doc, L"LINE1", p.strAddress1);
  AddText(doc, L"LINE2", p.strAddress2);
  AddText(doc, L"POSTALCODE", p.strPostalCode);
  doc.LeaveElement();
  AddText(doc, L"PHONE1", p.strPhone1);
  AddText(doc, L"PHONE2", p.strPhone2);
  AddText(doc, L"EMAIL", p.strEmail);
  doc.LeaveElement();
  AddIfAny(doc, L"DOCTOR", p.strDoctor);
  doc.LeaveElement();
}

std::string CVarnelImageList::GetXmlText() const {
  // The same conversion as for the files, so a transferred list has the bytes that Image.xml would
  // have.
  return plat::WideToCodePage(m_imageList.GetText(), plat::CP_THREAD_ACP);
}

BOOL CVarnelImageList::WriteXmlFiles() {
  CSmartLog_ log(0, L"CVarnelImageList::WriteXmlFiles()");
  if (m_strFolder.empty()) return FALSE;
  const fs::path folder = PathOf(m_strFolder);
  CXmlDocument patient;
  patient.SetText(L"");
  WritePatientXml(patient);
  // Each step returns at the first failure. Files written before it stay in the folder, since this
  // method does not remove them.
  if (!WriteCodePageFile(folder / "Patient.xml", patient.GetText())) return FALSE;
  if (!WriteCodePageFile(folder / "Image.xml", m_imageList.GetText())) return FALSE;
  const fs::path strTemplate = PathOf(m_strTemplate);
  std::error_code error;
  // The template is checked after the XML files, so both exist even when the result is FALSE for
  // want of a template.
  if (m_strTemplate.empty() || !fs::is_regular_file(strTemplate, error)) {
    log.LogFormatLineW(L"The template %ls does not exist", m_strTemplate.c_str());
    return FALSE;
  }
  // The copy keeps the template's own file name inside the job folder and replaces a file already
  // there.
  return fs::copy_file(strTemplate, folder / strTemplate.filename(), fs::copy_options::overwrite_existing, error)
             ? TRUE
             : FALSE;
}

BOOL FindVarnelWindowProc(HWND hWnd, LPARAM lParam) {
  plat::ui::RemoteMessage message;
  message.name = plat::ToUtf8(kIdentifyVarnelMessage);
  // Programs that register the same message name get the same number, so a window that answers
  // with this number shows that it knows the message.
  message.number = RegisterWindowMessageW(kIdentifyVarnelMessage);
  const std::optional<std::int32_t> answer =
      plat::ui::SendRemoteMessage(hWnd, message, CVarnelImageList::kIdentifyTimeoutMs);
  // No answer within the time limit or a different one means another kind of window: TRUE
  // continues the search, as in a Windows enumeration callback. FALSE stops it once the handle is
  // stored.
  if (!answer || static_cast<UINT>(*answer) != message.number) return TRUE;
  *reinterpret_cast<HWND*>(lParam) = hWnd;
  return FALSE;
}

BOOL CVarnelImageList::HandOver(HWND hWnd) {
  // The bytes are built once and used by both branches, so a window gets the same record whether
  // it is remote or not.
  const std::string data = MakeVarnelHandOverData(m_strFolder);
  LRESULT result = 0;
  if (plat::ui::IsRemoteWindow(hWnd)) {
    // Another program's window: the record's kind and bytes go with the message.
    plat::ui::RemoteMessage message;
    message.name = "WM_COPYDATA";
    message.number = WM_COPYDATA;
    message.wParam = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m_hWndMain));
    message.lParam = 1;
    message.bytes = data;
    // A missing answer counts as 0 and therefore as a refusal.
    result = plat::ui::SendRemoteMessage(hWnd, message, kHandOverTimeoutMs).value_or(0);
  } else {
    COPYDATASTRUCT record;
    record.dwData = 1;
    record.cbData = static_cast<DWORD>(data.size());
    // Points into the local string. That is enough because SendMessage returns only after the
    // receiver has handled the message.
    record.lpData = data.data();
    result = SendMessageW(hWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWndMain), reinterpret_cast<LPARAM>(&record));
  }
  // Only the answer 1 means that the job was taken, and the folder then stays for the receiver to
  // read. After any other answer it is deleted here, so the caller must not use it again.
  if (result == 1) return TRUE;
  DeleteFolderSilently(m_strFolder);
  return FALSE;
}

BOOL CVarnelImageList::SendToVarnel(HWND hWndVarnel) {
  // Without a known window a running instance is searched for first, and a new one is started only
  // if none runs.
  if (!hWndVarnel) return StartOrActivateVarnel();
  return HandOver(hWndVarnel);
}

BOOL CVarnelImageList::StartOrActivateVarnel() {
  CSmartLog_ log(0, L"CVarnelImageList::StartOrActivateVarnel()");
  if (IsVarnelRunning()) {
    HWND hFound = nullptr;
    // The callback returns FALSE at the first window that identifies itself, which ends the loop
    // with hFound set.
    for (HWND hWnd : plat::ui::EnumRemoteWindows())
      if (!FindVarnelWindowProc(hWnd, reinterpret_cast<LPARAM>(&hFound))) break;
    if (!hFound) {
      // The caller deletes the folder.
      log.LogFormatLineW(L"The print application runs, but no window of it answers");
      return FALSE;
    }
    // The window's program raises itself when it takes the job.
    return HandOver(hFound);
  }
  const std::wstring strProgram = GetVarnelProgramPath();
  if (strProgram.empty()) {
    log.LogFormatLineW(L"No print application program");
    DeleteFolderSilently(m_strFolder);
    return FALSE;
  }
  plat::ProcessOptions options;
  // In a process group of its own, the print application does not receive signals sent to this
  // program's group.
  options.ownProcessGroup = true;
  plat::ProcessId pid = 0;
  // A new process gets the folder as its command-line argument in UTF-8, whereas a running one
  // gets it by message in the thread's code page.
  const int error = plat::StartProcess({plat::ToNativePath(strProgram), plat::ToUtf8(m_strFolder)}, options, pid);
  if (error != 0) {
    log.LogFormatLineErrorW(L"The print application did not start (%d)", error);
    // Nobody will read the job now, so its folder is removed as after a refused hand-over.
    DeleteFolderSilently(m_strFolder);
    return FALSE;
  }
  // Not awaited: reaped when it ends.
  plat::ReapWhenEnded(pid);
  // TRUE means that the process was started; whether it accepts the job is not known here.
  return TRUE;
}
