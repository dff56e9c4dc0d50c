// The histogram panes' view of a CSellanDoc (IHistogramDocument); null for a document of another
// class. The document keeps no step settings, interactive-adjustment flag or volume display type
// yet: the link answers the settings' defaults (steps 1), ignores the flag and answers type 0.
#pragma once
#include <memory>

#include "viewer/panels/HistogramDocument.h"

class CDocument;

std::unique_ptr<IHistogramDocument> CreateSellanDocHistogramLink(CDocument* pDocument);
