// The demo export: the dental phantom as the exported-data viewer opens it. The folder gets
// "ver_ctrl.txt" (Shift_JIS lines: version 1.20, acquisition date, patient texts and the acquisition
// text), "comment.dat" (comment, no rotation, slice interval), "series.dat" (format 1, the full grey
// range) and "CT_Series/slices.pak": the phantom's axial (SLZ), coronal (SLY) and sagittal (SLX)
// slices as 8-bit grey bitmaps (HU -1000 to 2000 over 0 to 255), numbered from the middle slice
// ("SLZ+000.BMP", "SLZ-001.BMP", ...), written through the archive's own writer.
#pragma once
#include <string>
#include <vector>

#include "tools/demo/DentalPhantom.h"

namespace demo {

// The written files' paths; throws std::runtime_error when a file cannot be written.
std::vector<std::wstring> WriteDemoExport(const std::wstring& folder, const PhantomOptions& options);

// The grey value of a file sample (2 HU).
unsigned char ExportGrey(std::int16_t sample);

}  // namespace demo
