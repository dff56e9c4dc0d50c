// The exported-data viewer's resources: string, dialog, menu and bitmap numbers, and the built-in
// pictures that stand for its bitmap resources.
#pragma once
#include <QImage>

#include "platform/wintypes.h"

namespace pellar {

enum : UINT {
  IDR_MAINFRAME = 128,  // document template string, menu, accelerators
  IDD_ABOUTBOX = 100,
  IDP_LOAD_FAILED = 137,
  IDB_PASSWORD_BANNER = 184,
  IDD_PASSWORD = 185,
  IDB_SPLASH = 165,
  ID_HELP_CONTENTS = 133,
  ID_APP_ABOUT = 57664,
  IDP_FILES_MISSING = 61228,
  IDP_TERMINATE = 61229,
  IDS_SELECT_FOLDER = 61231,
  IDP_ARCHIVE_FAULT = 61300,
  IDS_PATIENT_ID = 148,
  IDS_PATIENT_NAME = 149,
  IDS_DATE_OF_BIRTH = 150,
  IDS_SEX = 151,
  // Position overview pictures: the layout without inversion, X inverted, Z inverted, both.
  IDB_POSITION_NORMAL = 131,
  IDB_POSITION_X_INVERTED = 132,
  IDB_POSITION_Z_INVERTED = 133,
  IDB_POSITION_BOTH_INVERTED = 134,
};

// The picture of a bitmap resource (165 the loading splash, magenta outside its shape; 184 the
// password dialog's banner; 131 to 134 the position overview's pictures, 320 x 320, the volume as a
// cylinder crossed by its planes with a legend of the window grid); a null image for any other number.
QImage LoadBitmapResource(UINT nID);

}  // namespace pellar
