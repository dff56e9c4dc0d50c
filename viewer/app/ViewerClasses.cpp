/*
 * Builds one list of runtime class records for the viewer's model, annotation, curve and overlay
 * classes. Each entry is the address of a record that belongs to its class, so the list owns
 * nothing and makes no objects.
 */
#include "viewer/app/ViewerClasses.h"

#include "platform/ui/core/RuntimeClass.h"
#include "viewer/imagedata/CurveData.h"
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
#include "viewer/overlays/ImplantOverlay.h"
#include "viewer/overlays/PartialSliceCube.h"
#include "viewer/overlays/TubeOverlay.h"

const std::vector<const CRuntimeClass*>& ViewerSerialClasses() {
  // Built on the first call and shared by later ones; C++ runs this initialisation once even when
  // threads call together. Filling it inside the function also avoids relying on the order in
  // which static objects of different source files are built.
  static const std::vector<const CRuntimeClass*> classes = {
      RUNTIME_CLASS(C3DObjectBase),
      RUNTIME_CLASS(CAngle),
      RUNTIME_CLASS(CAnnotationArrow),
      RUNTIME_CLASS(CAnnotationBase),
      RUNTIME_CLASS(CAnnotationLine),
      RUNTIME_CLASS(CAnnotationPolygon),
      RUNTIME_CLASS(CAnnotationRecord),
      RUNTIME_CLASS(CAnnotationRecordItemIcon),
      RUNTIME_CLASS(CAnnotationRecordItemCheck),
      RUNTIME_CLASS(CAnnotationRecordItemLock),
      RUNTIME_CLASS(CAnnotationRecordItemTextEx),
      RUNTIME_CLASS(CAnnotationRectangle),
      RUNTIME_CLASS(CAnnotationEllipse),
      RUNTIME_CLASS(CAnnotationText),
      RUNTIME_CLASS(CCurveData),
      RUNTIME_CLASS(CDrawInfo),
      RUNTIME_CLASS(CFreeHandLine),
      RUNTIME_CLASS(CImplantOverlay),
      RUNTIME_CLASS(CLine2D),
      RUNTIME_CLASS(CLineProfile),
      RUNTIME_CLASS(CPartialSliceCube),
      RUNTIME_CLASS(CProfileBase),
      RUNTIME_CLASS(CTubeOverlay),
  };
  // The reference stays good until the program's static objects are destroyed, so callers need no
  // copy.
  return classes;
}
