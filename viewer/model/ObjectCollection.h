// The collections that own every object drawn over the images: an ordered list of owned objects
// (head first) plus at most one pending object (being placed, owned by the collection until it is
// added; "in the list" when a list object has its uid). A collection adds and removes objects with
// the document's view updates and modified flag, keeps one selection, draws (tail to head, so the
// head lies on top), hit-tests (head first) and writes its objects as one series element of the
// viewing state; the series readers create objects back from their elements.
//   RemoveByUID: a locked list object stays; the pending object with the uid is deleted when it
//   was not in the list. RemoveObject ignores locked objects. RemoveAll, RemoveAllOfClass and the
//   series readers remove locked objects too. A locked object never becomes the pending one.
//   Series readers parse the text once per text (GetCachedXmlDocument), look for their series
//   element at the top level and leave the collection alone without it; otherwise they empty the
//   collection and read every child in order: the annotation reader creates the classes of its
//   table by name through the run-time class list (other names are skipped), copies the tool's
//   template, reads the element and takes the fallback date when the element's date is invalid.
//   An empty collection writes no series element (empty text).
//   UI thread only.
#pragma once
#include <list>
#include <memory>
#include <string>

#include "foundation/Xml/XmlDocument.h"
#include "viewer/model/ObjectBase.h"
#include "viewer/model/ObjectDocument.h"

class C3DObjectCollection {
 public:
  C3DObjectCollection() = default;
  virtual ~C3DObjectCollection();
  C3DObjectCollection(const C3DObjectCollection&) = delete;
  C3DObjectCollection& operator=(const C3DObjectCollection&) = delete;

  void SetDocument(IObjectDocument* pDocument) { m_pDocument = pDocument; }
  IObjectDocument* GetDocument() const { return m_pDocument; }

  virtual void RemoveByUID(const std::wstring& uid, BOOL bNotify);
  virtual void RemoveObject(C3DObjectBase* pObject);
  virtual void RemoveAll();
  // Tail (bAtTail) or head; FALSE when nothing was added.
  virtual BOOL AddObject(C3DObjectBase* pObject, BOOL bAtTail, BOOL bNotify);
  virtual C3DObjectBase* FindByUID(const std::wstring& uid) const;
  // Every object's OnCollectionPass, tail to head.
  virtual void PassAll();
  virtual void DrawAll(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags);
  virtual C3DObjectBase* HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point,
                                 CDC* pDC);
  virtual BOOL SetSelection(C3DObjectBase* pObject, BOOL bNotify);
  virtual C3DObjectBase* GetSelected() const;
  virtual std::wstring GetSeriesXML() { return std::wstring(); }
  virtual void SetSeriesFromXML(const std::wstring&) {}
  virtual void SetPendingObject(C3DObjectBase* pObject);
  virtual C3DObjectBase* GetPendingObject() const { return m_pPending; }

  // Calls SetShowText of every annotation, head to tail; with bNotify updates the views.
  void SetShowTextForAll(BOOL bShow, BOOL bNotify);
  // ConvertLegacyPlanePoint of every annotation.
  void ConvertLegacyPlanePoints(int iStep, double dScale);

  const std::list<C3DObjectBase*>& GetObjects() const { return m_objects; }
  std::size_t GetCount() const { return m_objects.size(); }
  bool IsEmpty() const { return m_objects.empty(); }

 protected:
  // Called by RemoveByUID for the object found: true lets it unlink and delete the object.
  virtual bool ReleasesRemovedObject(C3DObjectBase*) { return true; }
  // The hint of SetSelection's update.
  virtual LPARAM GetSelectionHint() const { return UpdateHint::OBJECTS_3D | UpdateHint::SELECTION; }
  bool IsInList(const C3DObjectBase* pObject) const;
  void Update(LPARAM lHint, C3DObjectBase* pHint) const;
  void SetModified() const;
  // Writes the series element holding every object's GetXML, head to tail.
  std::wstring WriteSeries(const std::wstring& strSeriesName) const;
  // Enters the top-level series element of the text after emptying the collection; false (and the
  // collection untouched) without it.
  bool EnterSeries(const std::wstring& text, const std::wstring& strSeriesName, CXmlDocument& doc);

  std::list<C3DObjectBase*> m_objects;
  C3DObjectBase* m_pPending = nullptr;
  IObjectDocument* m_pDocument = nullptr;
};

class CAnnotationCollection : public C3DObjectCollection {
 public:
  CAnnotationCollection() = default;

  void SetSeriesName(const std::wstring& name) { m_strSeriesName = name; }
  const std::wstring& GetSeriesName() const { return m_strSeriesName; }

  std::wstring GetSeriesXML() override { return WriteSeries(m_strSeriesName); }
  virtual void ReadAnnotationXML(const std::wstring& text, const COleDateTime& fallbackDate);

 private:
  std::wstring m_strSeriesName = L"ANNOTATION_SERIES";
};

// The airway marking boxes: only kinds of CAnnotationRectangle, at most one of each type name.
class CMarkingAnnotationCollection : public C3DObjectCollection {
 public:
  BOOL AddObject(C3DObjectBase* pObject, BOOL bAtTail, BOOL bNotify) override;
  std::wstring GetSeriesXML() override { return WriteSeries(L"MARKING_ANNOTATION_SERIES"); }

  // Deletes every object of the class (as the object names its class: its type name).
  void RemoveAllOfClass(const std::wstring& strClassName);
  virtual void ReadSeriesXML(const std::wstring& text, const COleDateTime& fallbackDate);

 protected:
  // RemoveByUID does not delete a box here: the main tab view leaves the airway layout instead.
  bool ReleasesRemovedObject(C3DObjectBase* pObject) override;
  // The class every box derives from, and the class the reader creates for "CAnnotationAirway".
  virtual const char* GetBoxBaseClassName() const { return "CAnnotationRectangle"; }
  virtual const char* GetBoxClassName() const { return "CAnnotationAirway"; }

 private:
  bool IsKindOfBox(const C3DObjectBase* pObject) const;
};

// The process's one parsed document: the text is parsed again only when it differs from the text
// parsed last (compared as UTF-16 code units); the copy is the caller's.
std::unique_ptr<CXmlDocument> GetCachedXmlDocument(const std::wstring& text);
// How many times GetCachedXmlDocument has parsed a text (for tests).
int GetCachedXmlDocumentParseCount();

// The shorter side of a slice's drag image: a tenth of the smaller screen side (whole pixels), 96
// when that is not positive, at least 64.
int GetScreenBasedSize(int iScreenWidth, int iScreenHeight);
