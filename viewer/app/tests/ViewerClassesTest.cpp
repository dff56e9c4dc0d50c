#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/ui/core/RuntimeClass.h"
#include "viewer/app/ViewerClasses.h"

// The program's class list reaches every stored class by name (this file names none of them, so
// only the list keeps them in the test program), and each made object is of its own class.
TEST(ViewerClasses, EveryStoredClassIsFoundAndMadeByItsName) {
  std::set<std::string> names;
  for (const CRuntimeClass* pClass : ViewerSerialClasses()) names.insert(pClass->m_lpszClassName);
  const std::set<std::string> expected = {
      "C3DObjectBase", "CAngle", "CAnnotationArrow", "CAnnotationBase", "CAnnotationLine",
      "CAnnotationPolygon", "CAnnotationRecord", "CAnnotationRecordItemIcon", "CAnnotationRecordItemCheck",
      "CAnnotationRecordItemLock", "CAnnotationRecordItemTextEx", "CAnnotationRectangle", "CAnnotationEllipse",
      "CAnnotationText", "CCurveData", "CDrawInfo", "CFreeHandLine", "CImplantOverlay", "CLine2D", "CLineProfile",
      "CPartialSliceCube",
      "CProfileBase", "CTubeOverlay"};
  EXPECT_EQ(names, expected);
  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    const CRuntimeClass* pClass = CRuntimeClass::FromName(name);
    ASSERT_NE(pClass, nullptr);
    const std::unique_ptr<CObject> pObject(CRuntimeClass::CreateObject(name));
    ASSERT_NE(pObject, nullptr);
    EXPECT_EQ(pObject->GetRuntimeClass(), pClass);
  }
  const CRuntimeClass* pCurve = CRuntimeClass::FromName("CCurveData");
  ASSERT_NE(pCurve, nullptr);
  ASSERT_NE(pCurve->m_pBaseClass, nullptr);
  EXPECT_STREQ(pCurve->m_pBaseClass->m_lpszClassName, "CAnnotationBase");
  EXPECT_EQ(pCurve->m_wSchema, 0u);
}
