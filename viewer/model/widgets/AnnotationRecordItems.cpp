/*
 * Registers the four cell classes by name, each with its direct base, so that they can be created
 * from their class names.
 */
#include "viewer/model/widgets/AnnotationRecordItems.h"

IMPLEMENT_SERIAL(CAnnotationRecordItemIcon, CXTPReportRecordItem, VERSIONABLE_SCHEMA | 42)
IMPLEMENT_SERIAL(CAnnotationRecordItemCheck, CXTPReportRecordItem, VERSIONABLE_SCHEMA | 42)
IMPLEMENT_SERIAL(CAnnotationRecordItemLock, CAnnotationRecordItemCheck, VERSIONABLE_SCHEMA | 42)
IMPLEMENT_SERIAL(CAnnotationRecordItemTextEx, CXTPReportRecordItemText, VERSIONABLE_SCHEMA | 42)
