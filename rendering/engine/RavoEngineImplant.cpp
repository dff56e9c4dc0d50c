// The engine's scene objects: implants (display lists of their STL facets), nerve-canal tubes and
// cuboid slots, set by the commands before they render.
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "nodetree/Node.h"
#include "platform/gl/Gl.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RenderParams.h"

namespace {

// The engine's OpenGL mutex held and, when asked and possible, its context current on this
// thread; both given back at the end of the scope.
class CSceneGlScope {
 public:
  // The mutex comes before any use of the context, so two threads do not fight over it. With a
  // null pMutex there is nothing to wait for and ownership is taken as given.
  CSceneGlScope(plat::NamedMutex* pMutex, COpenGLDib& dib, bool bMakeCurrent) : m_dib(dib) {
    if (pMutex) m_lock.emplace(*pMutex);
    const bool bOwns = !m_lock || m_lock->Holds();
    // The tests run left to right: without the mutex, or before the dib is created, MakeCurrent is
    // not called and Current() answers false.
    m_bCurrent = bMakeCurrent && bOwns && dib.IsCreated() && dib.MakeCurrent();
  }
  // This body runs before m_lock is destroyed, so the context is given up while the mutex is still
  // held and the next holder finds it free.
  ~CSceneGlScope() {
    if (m_bCurrent) m_dib.ReleaseCurrent();
  }
  CSceneGlScope(const CSceneGlScope&) = delete;
  CSceneGlScope& operator=(const CSceneGlScope&) = delete;

  bool Current() const { return m_bCurrent; }

 private:
  COpenGLDib& m_dib;
  std::optional<plat::NamedMutexLock> m_lock;
  bool m_bCurrent = false;
};

// An element text parsed into its node; text that does not parse gives the empty node.
CNode SceneElement(const std::string& text) {
  std::istringstream in(text);
  CNode node;
  node.ParseXml(in);
  return node;
}

// The first name at base + 7 or above that is not a display list yet; 0 without a block, when
// none is free or when the name wraps round to 0. The context is current.
std::uint32_t FreeImplantListName(unsigned base) {
  if (base == 0) return 0;
  // The 64-bit sum is cut to 32 bits on purpose. With base 10 the first name tried is 17, and if
  // 17 and 18 are lists the answer is 19. With base 0xFFFFFFF0 the names 0xFFFFFFF7 to 0xFFFFFFFF
  // are tried, then the sum wraps to 0 and the search ends. Nothing is reserved here: the name
  // counts as taken once glNewList and glEndList have made it.
  for (std::uint64_t offset = kListCount; offset <= 0xFFFFFFF6u; ++offset) {
    const auto name = static_cast<std::uint32_t>(base + offset);
    if (name == 0) return 0;
    if (!glIsList(name)) return name;
  }
  return 0;
}

// The facets, each a triangle with its normal, compiled into the list. One triangle block rather
// than a polygon per facet: the same fragments, and Mesa leaks a little memory for a list of many
// polygon blocks.
void CompileImplantList(std::uint32_t name, const CImplant& implant) {
  // GL_COMPILE records the calls without drawing them, so this needs a current context but leaves
  // the picture alone.
  glNewList(name, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  for (const CFacet& f : implant.Facets()) {
    // The normal stays in force until the next one is set, so one call serves all vertices of the
    // facet and shades it flat.
    glNormal3d(f.normal.x, f.normal.y, f.normal.z);
    for (const CVector3D<double>& v : f.vertex) glVertex3d(v.x, v.y, v.z);
  }
  glEnd();
  glEndList();
}

// An implant entry's list deleted (when there is one and the context is current) and its implant
// freed.
void ReleaseImplantEntry(CImplantEntry& entry, bool bCurrent) {
  if (entry.uiDisplayList != 0 && bCurrent) glDeleteLists(entry.uiDisplayList, 1);
  // The name is forgotten in either case, so a second call on the same entry deletes nothing.
  entry.uiDisplayList = 0;
  entry.pImplant.reset();
}

// Index 0 gives "Tube_0". SetTube works on the same registry, so a caller that passes this text as
// its id reaches the tube SetTube2 set at that index.
std::string TubeKey(std::size_t i) { return plat::FormatText("Tube_%d", static_cast<int>(i)); }

}  // namespace

// Reads the element, the STL bytes and the model axes into a new implant, all before the OpenGL
// mutex is taken in InsiderLoadImplant. A surface that cannot be read is only logged: the implant
// is registered all the same.
std::int32_t CRavoEngine::LoadImplant(const std::string& rstrImplantId, std::uint64_t ullLength,
                                      const unsigned char* pData, const std::string& rimplant) {
  CSmartLog_ log(m_iLogChannel, L"Ip01| CRavoEngine::LoadImplant()");
  log.PrintfToWide("Ip02| CRavoEngine::LoadImplant(rstrImplantId = %s, rimplant)", rstrImplantId.c_str());
  auto pImplant = std::make_unique<CImplant>();
  const CNode element = SceneElement(rimplant);
  pImplant->FromNode(element);

  // The length is passed explicitly because binary STL contains zero bytes, which would end a
  // plain C string. Null data or length 0 becomes an empty string.
  const std::string strStl =
      pData && ullLength > 0 ? std::string(reinterpret_cast<const char*>(pData), ullLength) : std::string();
  if (!ParseBinarySTL(strStl, pImplant->Facets()))
    log.PrintfToWide("Ip03| No surface read from %llu bytes.", static_cast<unsigned long long>(ullLength));

  // The model axes of the element orient the model; axes without a frame take the defaults.
  const CVector3D<double> mainAxis = ReadNodeVector(element, "v3dtfMainAxis", "1,0,0");
  const CVector3D<double> subAxis = ReadNodeVector(element, "v3dtfSubAxis", "0,1,0");
  pImplant->v3dtfMainAxis = mainAxis;
  pImplant->v3dtfSubAxis = subAxis;
  if (!pImplant->SetModel(mainAxis, subAxis)) {
    log.PrintfToWide("Ip04| Model axes (%s), (%s) refused: 1,0,0 and 0,1,0 used.",
                     mainAxis.ToText(", ", "%f").c_str(), subAxis.ToText(", ", "%f").c_str());
    // The fields are overwritten too, so that the stored axes agree with the ones the model is
    // really set up with.
    pImplant->v3dtfMainAxis = CVector3D<double>(1, 0, 0);
    pImplant->v3dtfSubAxis = CVector3D<double>(0, 1, 0);
    pImplant->SetModel(pImplant->v3dtfMainAxis, pImplant->v3dtfSubAxis);
  }
  return InsiderLoadImplant(rstrImplantId, std::move(pImplant));
}

// Takes ownership of the implant and puts it under the id, replacing an earlier one. A null
// implant is refused before the registry is touched.
std::int32_t CRavoEngine::InsiderLoadImplant(const std::string& rstrImplantId, std::unique_ptr<CImplant> pImplant) {
  CSmartLog_ log(m_iLogChannel, L"Ip05| CRavoEngine::InsiderLoadImplant()");
  log.PrintfToWide("Ip06| CRavoEngine::InsiderLoadImplant(rstrImplantId = %s)", rstrImplantId.c_str());
  if (!pImplant) return -1;
  const CSceneGlScope gl(m_pMutexOpenGL.get(), m_oglDib, true);
  CImplantRegistry::accessor entry;
  m_implants.insert(entry, rstrImplantId);
  // The old list goes before a name is looked for, so its name can be found free again at once.
  ReleaseImplantEntry(entry->second, gl.Current());
  entry->second.pImplant = std::move(pImplant);
  // Without a current context the implant is still registered, with list 0, and the call still
  // returns 0.
  const std::uint32_t uiList = gl.Current() ? FreeImplantListName(m_uiDisplayListBase) : 0;
  if (uiList != 0) CompileImplantList(uiList, *entry->second.pImplant);
  entry->second.uiDisplayList = uiList;
  log.PrintfToWide("Ip07| %d facets, list %u", static_cast<int>(entry->second.pImplant->Facets().size()), uiList);
  return 0;
}

// One id removes that implant, an empty id removes them all. The OpenGL scope is opened before an
// entry is locked, in the same order as in InsiderLoadImplant.
std::int32_t CRavoEngine::UnloadImplant(const std::string& rstrImplantId) {
  CSmartLog_ log(m_iLogChannel, L"Ip08| CRavoEngine::UnloadImplant()");
  log.PrintfToWide("Ip09| CRavoEngine::UnloadImplant(rstrImplantId = %s)", rstrImplantId.c_str());
  const CSceneGlScope gl(m_pMutexOpenGL.get(), m_oglDib, true);
  if (!rstrImplantId.empty()) {
    CImplantRegistry::accessor entry;
    if (!m_implants.find(entry, rstrImplantId)) {
      log.PrintfToWide("Ip10| Implant not found: rstrImplantId = %s", rstrImplantId.c_str());
      return -1;
    }
    log.PrintfToWide("Ip11| Found: %s", rstrImplantId.c_str());
    // The entry holds the only record of its list name, so the list is deleted before the entry is
    // erased.
    ReleaseImplantEntry(entry->second, gl.Current());
    const bool bSucceed = m_implants.erase(entry);
    log.PrintfToWide("Ip12| bSucceed = %d", bSucceed ? 1 : 0);
    return 0;
  }
  for (const std::string& key : m_implants.Keys()) {
    CImplantRegistry::accessor entry;
    // The key is looked up again because the entry may have gone since Keys() was read. The
    // accessor ends with each turn, so none is held when the registry is cleared.
    if (m_implants.find(entry, key)) ReleaseImplantEntry(entry->second, gl.Current());
  }
  m_implants.clear();
  return 0;
}

// An empty id hides every implant and ignores the text. Otherwise the text is read into the loaded
// implant, whose display list is not compiled again; an id that is not loaded gives -1.
std::int32_t CRavoEngine::SetImplant(const std::string& rstrImplantId, const std::string& rstrText) {
  if (rstrImplantId.empty()) {
    for (const std::string& key : m_implants.Keys()) {
      CImplantRegistry::accessor entry;
      if (m_implants.find(entry, key) && entry->second.pImplant) entry->second.pImplant->SetVisible(false);
    }
    return 0;
  }
  CImplantRegistry::accessor entry;
  if (!m_implants.find(entry, rstrImplantId) || !entry->second.pImplant) return -1;
  CImplant& implant = *entry->second.pImplant;
  implant.FromNode(SceneElement(rstrText));
  // Set after FromNode, so it has the last word on visibility.
  implant.SetVisible(true);
  return 0;
}

// Applies the records in order and stops at the first id that is not loaded. The records before it
// stay applied: with a bad third record, the first two implants have already moved.
std::int32_t CRavoEngine::SetImplant2(const std::vector<ImplantPlacementRecord>* pvImplants) {
  CSmartLog_ log(m_iLogChannel, L"Ip13| CRavoEngine::SetImplant2()");
  log.PrintfToWide("Ip14| CRavoEngine::SetImplant2(pvImplants = 0X%llX)",
                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pvImplants)));
  if (!pvImplants) return -1;
  for (std::size_t iP = 0; iP < pvImplants->size(); ++iP) {
    const ImplantPlacementRecord& record = (*pvImplants)[iP];
    CImplantRegistry::accessor entry;
    if (!m_implants.find(entry, record.strImplantId) || !entry->second.pImplant) {
      log.PrintfToWide("Ip15| Failed at iP = %d", static_cast<int>(iP));
      return -1;
    }
    CImplant& to = *entry->second.pImplant;
    const CImplant& from = record.implant;
    // Fields are copied one by one rather than the whole implant, which leaves the facets and the
    // compiled list of the loaded one in place.
    to.v3dtfPosition = from.v3dtfPosition;
    to.v3dtfMainDirection = from.v3dtfMainDirection;
    to.v3dtfSubDirection = from.v3dtfSubDirection;
    to.SetColor(from.GetColor());
    to.SetVisible(from.IsVisible());
    to.v3dtfMainAxis = from.v3dtfMainAxis;
    to.v3dtfSubAxis = from.v3dtfSubAxis;
    to.m_handle = from.m_handle;
    to.iHandleMode = from.iHandleMode;
    to.SetVisible(true);
  }
  return 0;
}

// Exact comparison of control points and radii, with no tolerance. Colours are not looked at here;
// SetTube compares them itself.
bool CRavoEngine::IsSameTube(const CTube2& a, const CTube2& b) {
  const std::vector<CVector3D<double>>& pa = a.m_controlCurve.Points();
  const std::vector<CVector3D<double>>& pb = b.m_controlCurve.Points();
  // Equal sizes are settled first, so the loops below can index both tubes with one counter.
  if (pa.size() != pb.size() || a.vecdRadius.size() != b.vecdRadius.size()) return false;
  for (std::size_t i = 0; i < pa.size(); ++i)
    if ((pa[i] - pb[i]).LengthSquared() != 0) return false;
  for (std::size_t i = 0; i < a.vecdRadius.size(); ++i)
    if (a.vecdRadius[i] != b.vecdRadius[i]) return false;
  return true;
}

std::int32_t CRavoEngine::SetTube(const std::string& rstrTubeId, const std::string& rstrTube) {
  CSmartLog_ log(m_iLogChannel, L"Tb01| CRavoEngine::SetTube()");
  log.PrintfToWide("Tb02| CRavoEngine::SetTube(rstrTubeId = %s, rstrTube)", rstrTubeId.c_str());
  CTube2 read;
  read.FromNode(SceneElement(rstrTube));
  CTubeRegistry::accessor entry;
  if (!m_tubes.find(entry, rstrTubeId)) {
    // A new key: the render walks the keys under the OpenGL mutex.
    const CSceneGlScope gl(m_pMutexOpenGL.get(), m_oglDib, false);
    m_tubes.insert(entry, rstrTubeId);
  }
  std::unique_ptr<CTube2>& pTube = entry->second.pTube;
  // An unchanged tube is not rebuilt, only shown again. This is the cheap way back after
  // HideAllTubes, which keeps the geometry.
  if (pTube && IsSameTube(*pTube, read) && pTube->m_dwColorControlPoint == read.m_dwColorControlPoint &&
      pTube->m_dwColorOther == read.m_dwColorOther) {
    pTube->m_bVisible = true;
    pTube->m_mesh.SetVisible(true);
    return 0;
  }
  if (!pTube) pTube = std::make_unique<CTube2>();
  *pTube = read;
  pTube->Rebuild();
  log.PrintfToWide("Tb03| Rebuilt: %d control points", static_cast<int>(pTube->m_controlCurve.Count()));
  return 0;
}

// Each tube is keyed by its index and rebuilt without the comparison SetTube makes. Only the keys
// below the vector's size are touched, and an empty vector changes nothing.
std::int32_t CRavoEngine::SetTube2(const std::vector<CTube2>* pvTubes) {
  CSmartLog_ log(m_iLogChannel, L"Tb04| CRavoEngine::SetTube2()");
  log.PrintfToWide("Tb05| CRavoEngine::SetTube2(rstrTubeId = 0X%llX, pvTubes)",
                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pvTubes)));
  if (!pvTubes) return -1;
  for (std::size_t i = 0; i < pvTubes->size(); ++i) {
    const std::string key = TubeKey(i);
    CTubeRegistry::accessor entry;
    if (!m_tubes.find(entry, key)) {
      const CSceneGlScope gl(m_pMutexOpenGL.get(), m_oglDib, false);
      m_tubes.insert(entry, key);
    }
    std::unique_ptr<CTube2>& pTube = entry->second.pTube;
    if (!pTube) pTube = std::make_unique<CTube2>();
    *pTube = (*pvTubes)[i];
    pTube->Rebuild();
  }
  return 0;
}

std::int32_t CRavoEngine::HideAllTubes() {
  for (const std::string& key : m_tubes.Keys()) {
    CTubeRegistry::accessor entry;
    if (!m_tubes.find(entry, key) || !entry->second.pTube) continue;
    // The tube and its mesh carry separate flags, which are switched together here and in SetTube.
    entry->second.pTube->m_bVisible = false;
    entry->second.pTube->m_mesh.SetVisible(false);
  }
  return 0;
}

std::int32_t CRavoEngine::ClearTubes() {
  // Held for the whole removal, as the render walks the keys under this mutex. No OpenGL call is
  // made, so the context is not asked for.
  const CSceneGlScope gl(m_pMutexOpenGL.get(), m_oglDib, false);
  for (const std::string& key : m_tubes.Keys()) {
    CTubeRegistry::accessor entry;
    if (m_tubes.find(entry, key)) entry->second.pTube.reset();
  }
  m_tubes.clear();
  return 0;
}

std::int32_t CRavoEngine::SetCuboid(std::uint32_t uiCuboidId, const std::string& rstrCuboid) {
  CSmartLog_ log(m_iLogChannel, L"Tb06| CRavoEngine::SetCuboid()");
  log.PrintfToWide("Tb07| CRavoEngine::SetCuboid(uiCuboidId = %d, rstrTube)", static_cast<int>(uiCuboidId));
  // The text is parsed before the mutex is taken, which keeps the render waiting only for the slot
  // to be filled.
  const CNode element = SceneElement(rstrCuboid);
  const CSceneGlScope gl(m_pMutexOpenGL.get(), m_oglDib, false);
  CCuboid<double>* pSlot = m_cuboids.TakeSlot(uiCuboidId);
  if (!pSlot) return -1;
  pSlot->FromNode(element);
  return 0;
}

std::int32_t CRavoEngine::ClearCuboids() {
  const CSceneGlScope gl(m_pMutexOpenGL.get(), m_oglDib, false);
  m_cuboids.ClearCount();
  return 0;
}

// Replaces the whole set under one hold of the mutex. A vector longer than kMaxCuboids is not cut
// down: it leaves the set empty.
void CRavoEngine::CopyCuboids(const std::vector<CCuboid<double>>& vecCuboids) {
  const CSceneGlScope gl(m_pMutexOpenGL.get(), m_oglDib, false);
  m_cuboids.ClearCount();
  if (vecCuboids.size() > static_cast<std::size_t>(CCuboidArray::kMaxCuboids)) return;
  // TakeSlot is dereferenced unchecked, relying on the size test above to keep each index below
  // kMaxCuboids.
  for (std::size_t i = 0; i < vecCuboids.size(); ++i) *m_cuboids.TakeSlot(static_cast<std::uint32_t>(i)) = vecCuboids[i];
}
