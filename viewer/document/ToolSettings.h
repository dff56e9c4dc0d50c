// The carving and nerve-tracing tool values the document takes from the program's settings record
// when it loads its settings: the carve brush diameter and its wheel step (mm), the carve trigger
// (1 a right click, 0 a right double click), the thickest slice a tube may be traced on and the
// tube-radius wheel step (mm), and the window width and level steps of the histogram wheel and the
// contrast spins (data levels). The defaults are the record's.
#pragma once

struct CToolSettings {
  double dmmCarveDiameter = 10.0;
  double dmmCarveStep = 0.5;
  int iCarveTrigger = 0;
  double dmmMaxSliceThicknessForTube = 1.0;
  double dmmTubeRadiusStep = 0.5;
  int iWindowWidthStep = 20;
  int iWindowLevelStep = 5;
  double dWindowSharpnessStep = 0.1;
};
