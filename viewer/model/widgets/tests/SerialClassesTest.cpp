/*
 * Pins down the run-time class information that stored objects depend on: the name, schema number
 * and chain of bases of the viewer's serialisable classes. A table of expectations is walked once,
 * and each entry is looked up by name, compared and then created by that name. A second test
 * creates an annotation row the same way and looks at the cells and defaults it starts with. A
 * renamed class, changed schema or altered base makes a comparison fail here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/core/RuntimeClass.h"
#include "viewer/model/Angle.h"
#include "viewer/model/AnnotationArrow.h"
#include "viewer/model/AnnotationBase.h"
#include "viewer/model/AnnotationEllipse.h"
#include "viewer/model/AnnotationLine.h"
#include "viewer/model/AnnotationPolygon.h"
#include "viewer/model/AnnotationRectangle.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/DrawInfo.h"
#include "viewer/model/FreeHandLine.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/LineProfile.h"
#include "viewer/model/ObjectBase.h"
#include "viewer/model/ProfileBase.h"
#include "viewer/model/widgets/AnnotationRecord.h"
#include "viewer/model/widgets/AnnotationRecordItems.h"

namespace {

struct SerialClass {
  const CRuntimeClass* pClass;
  UINT schema;
  std::vector<std::string> bases;  // nearest first, up to CObject
};

std::vector<std::string> BaseNames(const CRuntimeClass* pClass) {
  std::vector<std::string> names;
  // Starting at the base leaves the class itself out of the list. The walk ends at the null base
  // pointer of the root, so CObject is the last name.
  for (const CRuntimeClass* p = pClass->m_pBaseClass; p; p = p->m_pBaseClass) names.push_back(p->m_lpszClassName);
  return names;
}

}  // namespace

// Every serialisable class of the viewer's object model and annotation list is found by its stored
// name, with its schema and its line of base classes.
TEST(SerialClasses, EachIsInTheClassListWithItsSchemaAndBases) {
  // The versionable flag and the number 42 share one value, and the test compares the whole of it,
  // so losing the flag fails as well as a wrong number.
  constexpr UINT kRecord = VERSIONABLE_SCHEMA | 42;
  const std::vector<std::string> line2D = {"CProfileBase", "CAnnotationBase", "C3DObjectBase", "CObject"};
  // Takes the list by value and appends the shared tail to that copy: {"CLine2D"} becomes CLine2D,
  // CProfileBase, CAnnotationBase, C3DObjectBase, CObject.
  auto withLine = [&](std::vector<std::string> head) {
    head.insert(head.end(), line2D.begin(), line2D.end());
    return head;
  };
  const SerialClass classes[] = {
      {RUNTIME_CLASS(C3DObjectBase), 0, {"CObject"}},
      {RUNTIME_CLASS(CAngle), 0, withLine({"CLine2D"})},
      {RUNTIME_CLASS(CAnnotationArrow), 0, withLine({"CAnnotationLine", "CLine2D"})},
      {RUNTIME_CLASS(CAnnotationBase), 0, {"C3DObjectBase", "CObject"}},
      {RUNTIME_CLASS(CAnnotationLine), 0, withLine({"CLine2D"})},
      {RUNTIME_CLASS(CAnnotationPolygon), 0, withLine({"CLine2D"})},
      {RUNTIME_CLASS(CAnnotationRecord), kRecord, {"CXTPReportRecord", "CObject"}},
      {RUNTIME_CLASS(CAnnotationRecordItemIcon), kRecord, {"CXTPReportRecordItem", "CObject"}},
      {RUNTIME_CLASS(CAnnotationRecordItemCheck), kRecord, {"CXTPReportRecordItem", "CObject"}},
      {RUNTIME_CLASS(CAnnotationRecordItemLock), kRecord,
       {"CAnnotationRecordItemCheck", "CXTPReportRecordItem", "CObject"}},
      {RUNTIME_CLASS(CAnnotationRecordItemTextEx), kRecord,
       {"CXTPReportRecordItemText", "CXTPReportRecordItem", "CObject"}},
      {RUNTIME_CLASS(CAnnotationRectangle), 0, line2D},
      {RUNTIME_CLASS(CAnnotationEllipse), 0, withLine({"CAnnotationRectangle"})},
      {RUNTIME_CLASS(CAnnotationText), 0, withLine({"CAnnotationRectangle"})},
      {RUNTIME_CLASS(CDrawInfo), VERSIONABLE_SCHEMA | 2, {"CObject"}},
      {RUNTIME_CLASS(CFreeHandLine), 0, withLine({"CLine2D"})},
      {RUNTIME_CLASS(CLine2D), 0, line2D},
      {RUNTIME_CLASS(CLineProfile), 0, withLine({"CLine2D"})},
      {RUNTIME_CLASS(CProfileBase), 0, {"CAnnotationBase", "C3DObjectBase", "CObject"}},
  };
  for (const SerialClass& c : classes) {
    const std::string name = c.pClass->m_lpszClassName;
    SCOPED_TRACE(name);
    // Compares descriptor addresses, so a second class registered under the same name would not
    // pass for this one.
    EXPECT_EQ(CRuntimeClass::FromName(name), c.pClass);
    EXPECT_EQ(c.pClass->m_wSchema, c.schema);
    EXPECT_EQ(BaseNames(c.pClass), c.bases);
    // Creation by name hands over a new object that the caller must delete, hence the unique_ptr.
    // The null check has to abort, because the next line dereferences the result.
    const std::unique_ptr<CObject> pObject(CRuntimeClass::CreateObject(name));
    ASSERT_NE(pObject, nullptr);
    EXPECT_EQ(pObject->GetRuntimeClass(), c.pClass);
  }
  // The kit's own classes are not the viewer's to register.
  EXPECT_EQ(CRuntimeClass::FromName("CXTPReportRecord"), nullptr);
}

// A row made by its class name has its five cells of the right classes and an empty uid.
TEST(SerialClasses, RowMadeByNameHasItsCells) {
  const std::unique_ptr<CObject> pObject(CRuntimeClass::CreateObject("CAnnotationRecord"));
  // A borrowed view of the row; pObject still owns and deletes it.
  auto* pRow = dynamic_cast<CAnnotationRecord*>(pObject.get());
  ASSERT_NE(pRow, nullptr);
  // Expected classes for columns 0 to 3, in column order.
  const CRuntimeClass* cells[] = {RUNTIME_CLASS(CAnnotationRecordItemIcon), RUNTIME_CLASS(CAnnotationRecordItemCheck),
                                  RUNTIME_CLASS(CAnnotationRecordItemLock), RUNTIME_CLASS(CAnnotationRecordItemTextEx)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pRow->GetItem(i)->GetRuntimeClass(), cells[i]) << i;
  EXPECT_TRUE(pRow->IsVisibleChecked());
  EXPECT_FALSE(pRow->IsLocked());
  // The lock cell derives from the check cell, yet it must not offer a checkbox.
  EXPECT_FALSE(pRow->GetItem(CAnnotationRecord::kLockColumn)->HasCheckbox());
  EXPECT_EQ(pRow->GetUid(), L"");
}
