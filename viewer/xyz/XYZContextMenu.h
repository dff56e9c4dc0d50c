// Menu 446, the context menu of the XYZ view and of the airway views: "XYZ Context Menu" when the
// volume has reliable Hounsfield values, else "XYZ Context Menu No HU" (without the colour
// presets), as the pop-up's items. Each view takes away what it does not offer before it shows it.
#pragma once
#include <memory>

#include "viewer/model/ContextMenu.h"

class CSellanDoc;

std::unique_ptr<CMenu> MakeXYZContextMenu(bool bHU);
// Whether the document lets the user open another data set from the menu ("&Open..."): the volume
// hierarchy is shown and changing the root folder is allowed.
bool CanOpenAnotherDataSet(const CSellanDoc& doc);
