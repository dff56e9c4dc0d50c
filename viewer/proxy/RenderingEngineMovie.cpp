// The movie creation call: a "CreateMovie" node with the movie description, the view of the 3D
// window's plane and the render parameters of the volume rendering; the movie settings travel with
// the request as UTF-16LE bytes and come back with the completion event.
#include <cstdlib>
#include <ctime>

#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "nodetree/Node.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/proxy/RavoView.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/ProxyNodeValues.h"

namespace {

// The entry has the same number, 528, that OnCreateMovieFinished passes to LoadString. A changed
// text must keep "%d" before "%s", because the code is passed first and the message second.
const plat::ui::NeutralTexts kMovieTexts{{528, L"Movie creation failed with error code (%d):\n%s"}};

}  // namespace

std::wstring CRenderingEngine::RavoMovieFilePath(const std::tm& localTime) {
  wchar_t name[64] = {};
  // The size is given in characters, not bytes, hence the division, which yields 64. For 5 March
  // 2024, 14:07:09 the name is "~RavoMovie_20240305_140709.avi", 30 characters, so it fits with
  // its terminator.
  std::wcsftime(name, sizeof name / sizeof name[0], L"~RavoMovie_%Y%m%d_%H%M%S.avi", &localTime);
  return GetTempFilePath(name);
}

// Starts the job and returns its thread id. An empty text means that no movie was started, because
// there is no library or the library reported an error. The finished file is announced later
// through OnCreateMovieFinished.
std::string CRenderingEngine::CreateRavoMovie(int iLayoutTab, const CRavoMovieData& movie,
                                              const C3DSlicePlane& crossSection, const CRavoImageData& ravoImage) {
  if (!m_pLibrary) return "";
  CSmartLog_ log(m_iLogChannel, L"ROBM| CRenderingEngine::CreateRavoMovie()");
  // The scene objects are collected first, before the view and the render parameters below are
  // built.
  if (m_pDoc) m_pDoc->CollectSceneObjects();

  const std::time_t now = std::time(nullptr);
  std::tm localTime{};
  // localtime_r writes into the caller's own structure, whereas std::localtime would use a static
  // buffer shared with other callers.
  localtime_r(&now, &localTime);
  const std::wstring strPath = RavoMovieFilePath(localTime);

  CNode node = NewCommandNode("CreateMovie");
  CNode info("CMovieInfo");
  // As hexadecimal units the path does not depend on a code page. The finished event returns it
  // under the same name, and DecodeHexWide reverses the step.
  proxynode::SetValue(info, "strhexwstrFilePath", WStringToHexText(strPath));
  proxynode::SetValue(info, "iFramesPerSecond", plat::FormatText("%d", movie.iFramesPerSecond));
  proxynode::SetValue(info, "isecMovieLength", plat::FormatText("%d", movie.iMovieLengthInSeconds));
  proxynode::SetValue(info, "iFrameSize", plat::FormatText("%d", movie.iFrameSize));
  proxynode::SetValue(info, "iMovieType", plat::FormatText("%d", movie.eMovieType));
  proxynode::SetValue(info, "ddegreeAngleStart", plat::FormatText("%g", static_cast<double>(movie.iAngleStartDegrees)));
  proxynode::SetValue(info, "ddegreeAngleEnd", plat::FormatText("%g", static_cast<double>(movie.iAngleEndDegrees)));
  // Every nonzero cut mode is sent as "4", so the movie request carries only whether a cut is
  // active.
  proxynode::SetValue(info, "uiDynamicCut", ravoImage.eCutMode != 0 ? "4" : "0");
  node.AddChild(info);
  const CRavoView view = MakeRavoView(crossSection, ravoImage, m_pDoc, iLayoutTab, ViewerGlobals().iRavoMinResolutionExponent,
                                      m_bUseCuda, true);
  proxynode::SetValue(node, "Attitude/v3ddPoi", proxynode::VectorText(view.v3ddPoi));
  proxynode::SetValue(node, "Attitude/v3ddEye", proxynode::VectorText(view.v3ddEye));
  proxynode::SetValue(node, "Attitude/v3ddUp", proxynode::VectorText(view.v3ddUp));
  CNode ravo("Ravo");
  MakeRenderParamsNode(ravo, iLayoutTab, crossSection, ravoImage, nullptr, TRUE);
  node.AddChild(ravo);

  CXmlBin request;
  request.SetNode(node);
  // The library hands the request's metadata string back with the completion event.
  request.m_strData2 = plat::ToUtf16LEBytes(movie.WriteXML());
  log.PrintfToWide("KWEL_Call(CreateMovie)");
  const CReply reply = SendCommand("CreateMovie", request);
  if (reply.ulReturnValue != 0) {
    log.PrintfToWide("OnCreateMovie failed with error code: (%d). Message: %s", static_cast<int>(reply.ulReturnValue),
                     reply.Value("strErrorString").c_str());
    return "";
  }
  const std::string strThreadId = reply.Value("strThreadId");
  log.PrintfToWide("CreateMovie started successfully. ThreadID: %s", strThreadId.c_str());
  return strThreadId;
}

void CRenderingEngine::OnCreateMovieProgress(const CXmlBin& event) {
  CSmartLog_ log(m_iLogChannel, L"gOF9| CRenderingEngine::OnCreateMovieProgress(rxmlbin)");
  const float fPercent = static_cast<float>(plat::ParseDouble(proxynode::Value(event.GetNode(), "fPercentage")));
  // The second argument is the error code, 0 while the job is running. A failure is reported
  // through the same document method, with the code set.
  if (m_pDoc) m_pDoc->OnEngineProgress(fPercent, 0);
}

// The document's OnMovieCreated is called for success and failure alike, and an empty path tells
// it that there is no file. The movie settings are unpacked in both cases, so the document also
// gets them for a movie that failed.
void CRenderingEngine::OnCreateMovieFinished(const CXmlBin& event) {
  CSmartLog_ log(m_iLogChannel, L"mMvT| CRenderingEngine::OnCreateMovieFinished(rxmlbin)");
  const CNode node = event.GetNode();
  const std::string strReturn = proxynode::Value(node, "ulReturnValue");
  // The value is read as 64 bits and then narrowed. An unsigned code such as 4294967295 thus
  // becomes -1, where a 32-bit read would stop at 2147483647.
  const int iCode = static_cast<int>(std::strtoll(strReturn.c_str(), nullptr, 10));
  const bool bFailed = iCode != 0;
  if (bFailed) {
    const std::string strError = proxynode::Value(node, "strErrorString");
    log.PrintfToWide("dUzN| OnCreateMovie failed with error code: (%d). Message: %s", iCode, strError.c_str());
    std::wstring strFormat;
    plat::ui::LoadString(528, strFormat);
    const std::wstring strErrorWide = plat::CodePageToWide(strError, plat::CP_THREAD_ACP);
    // "%s" of a wide format takes UTF-8 text here.
    const std::wstring strText = plat::FormatText(strFormat.c_str(), iCode, plat::ToUtf8(strErrorWide).c_str());
    // The document learns of the failure before the message box opens, because the box holds up
    // this method until the user closes it.
    if (m_pDoc) m_pDoc->OnEngineProgress(0, iCode);
    AfxMessageBox(strText, MB_ICONERROR);
  } else {
    log.PrintfToWide("ZBaW| OnCreateMovie success");
  }
  const std::wstring strPath = bFailed ? std::wstring() : DecodeHexWide(proxynode::Value(node, "strhexwstrFilePath"));
  CRavoMovieData movie;
  const std::string& strSettings = event.m_strData2;
  // An odd trailing byte is cut off, since two bytes make one UTF-16 unit.
  movie.ReadXML(plat::FromUtf16LEBytes(strSettings.data(), strSettings.size() / 2 * 2));
  if (m_pDoc) m_pDoc->OnMovieCreated(strPath, movie);
}
