// Run-time classes: each class that declares one can name itself, tell whether it derives from
// another class, and (when it has a factory) be created from its class name. Serialisable
// classes enter the process's class list during static initialisation, so that a stored class
// name finds its class.
//
//   class CShape : public CObject { DECLARE_SERIAL(CShape) ... };
//   IMPLEMENT_SERIAL(CShape, CObject, VERSIONABLE_SCHEMA | 2)
#pragma once
#include <string_view>

#include "platform/wintypes.h"

class CObject;

// Schema of a class that is not serialisable.
constexpr UINT NO_SCHEMA = 0xFFFF;
// Marks a schema whose reader accepts older numbers.
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;                     // NO_SCHEMA unless serialisable
  CObject* (*m_pfnCreateObject)();    // null for classes that cannot be created by name
  const CRuntimeClass* m_pBaseClass;  // null for CObject

  // A new object of the class; null without a factory.
  CObject* CreateObject() const;
  // True when this class is the given class or derives from it.
  bool IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

  // A class of the class list (the serialisable classes) by its name; null when unknown.
  static const CRuntimeClass* FromName(std::string_view className);
  // A new object of the named class of the class list; null when unknown or without a factory.
  static CObject* CreateObject(std::string_view className);
};

// Enters a class into the class list (done by IMPLEMENT_SERIAL). A second class of the same name
// does not replace the first.
struct CClassInit {
  explicit CClassInit(const CRuntimeClass* pClass);
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  bool IsKindOf(const CRuntimeClass* pClass) const;

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                   \
 public:                                                              \
  static const CRuntimeClass class##class_name;                       \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define ORV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, factory)               \
  const CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), schema, \
                                                       factory, RUNTIME_CLASS(base_class_name)}; \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  ORV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, NO_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)    \
  CObject* class_name::CreateObject() { return new class_name; } \
  ORV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, NO_SCHEMA, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                            \
  CObject* class_name::CreateObject() { return new class_name; }                         \
  ORV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, class_name::CreateObject) \
  static const CClassInit _init_##class_name(RUNTIME_CLASS(class_name));
