/*
 * Builds a small class tree with the runtime-class macros and checks what they record: base chain,
 * name, schema and size, and whether objects can be made. CShapeT and CCircleT are serialisable,
 * CToolT can be created but is not listed by name, and CAbstractT can be identified but not
 * created.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/core/RuntimeClass.h"

namespace rtc_test {

class CShapeT : public CObject {
  DECLARE_SERIAL(CShapeT)
 public:
  int m_iSides = 0;
};
// The schema number carries a flag bit, and the test checks that both are stored together.
IMPLEMENT_SERIAL(CShapeT, CObject, VERSIONABLE_SCHEMA | 42)

class CCircleT : public CShapeT {
  DECLARE_SERIAL(CCircleT)
};
IMPLEMENT_SERIAL(CCircleT, CShapeT, 0)

class CToolT : public CObject {
  DECLARE_DYNCREATE(CToolT)
};
IMPLEMENT_DYNCREATE(CToolT, CObject)

class CAbstractT : public CObject {
  DECLARE_DYNAMIC(CAbstractT)
};
IMPLEMENT_DYNAMIC(CAbstractT, CObject)

}  // namespace rtc_test
using namespace rtc_test;

TEST(RuntimeClass, KindOfFollowsTheBaseChain) {
  CCircleT circle;
  CShapeT shape;
  struct Case {
    const CObject* object;
    const CRuntimeClass* cls;
    bool kind;
  } cases[] = {
      {&circle, RUNTIME_CLASS(CCircleT), true},  {&circle, RUNTIME_CLASS(CShapeT), true},
      {&circle, RUNTIME_CLASS(CObject), true},   {&shape, RUNTIME_CLASS(CCircleT), false},
      {&shape, RUNTIME_CLASS(CToolT), false},    {&circle, nullptr, false},
  };
  // A class counts as its own kind, the relation goes from derived to base and not back, and a
  // null class gives false.
  for (const Case& c : cases) {
    EXPECT_EQ(c.object->IsKindOf(c.cls), c.kind)
        << c.object->GetRuntimeClass()->m_lpszClassName << " / "
        << (c.cls ? c.cls->m_lpszClassName : "null");
  }
  EXPECT_STREQ(circle.GetRuntimeClass()->m_lpszClassName, "CCircleT");
  EXPECT_EQ(RUNTIME_CLASS(CShapeT)->m_wSchema, VERSIONABLE_SCHEMA | 42);
  EXPECT_EQ(RUNTIME_CLASS(CCircleT)->m_wSchema, 0u);
  EXPECT_EQ(RUNTIME_CLASS(CToolT)->m_wSchema, NO_SCHEMA);
  EXPECT_EQ(RUNTIME_CLASS(CShapeT)->m_nObjectSize, static_cast<int>(sizeof(CShapeT)));
}

TEST(RuntimeClass, SerialClassesAreCreatedByTheirStoredName) {
  EXPECT_EQ(CRuntimeClass::FromName("CShapeT"), RUNTIME_CLASS(CShapeT));
  // The name has no namespace part although the classes live in rtc_test. The caller owns the
  // object made, hence the unique_ptr.
  std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CCircleT"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CCircleT));
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CShapeT)));

  // Only serialisable classes are in the list; the names are exact.
  EXPECT_EQ(CRuntimeClass::FromName("CToolT"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName("ccircleT"), nullptr);
  EXPECT_EQ(CRuntimeClass::CreateObject("CNothing"), nullptr);

  // Dynamic creation without the list, and a class without a factory.
  std::unique_ptr<CObject> tool(RUNTIME_CLASS(CToolT)->CreateObject());
  // Creation through the class record itself needs no list entry.
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(tool->IsKindOf(RUNTIME_CLASS(CToolT)));
  EXPECT_EQ(RUNTIME_CLASS(CAbstractT)->CreateObject(), nullptr);
}
