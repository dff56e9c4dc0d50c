// Settings of the volume reader and of the Hounsfield queries, kept in the current user's registry.
// The caller reads them once (ReadVolumeSettings, e.g. before it loads a volume) and hands the
// record to the volume (CVolumeShort's constructor or SetSettings); the volume itself never reads
// the registry. A default record holds the defaults.
//
//   CVolumeShort<> volume(ReadVolumeSettings());
//   int rc = volume.LoadZoomedVolumeByXZPlane(path, {1, 0, 0});
#pragma once
#include <cstdint>
#include <string>

struct CVolumeSettings {
  // Software\Halvex\Ravo\Debug: 1 selects the DICOM mapping of the plane reader, any other value
  // the range mapping.
  std::uint32_t iVolumeConversionMethod = 0;
  // Software\Halvex\zrkd_v1.1\Debug: DICOM value per material value and at material value 0; also
  // the Hounsfield slope and intercept of a volume without calibration.
  double dAForDICOM = 100.0;
  double dBForDICOM = 0.0;
  // Software\Halvex\Ravo\Debug: stored sample per DICOM value and at DICOM value 0.
  double dSlopeDicomToShort = 1.0;
  double dInterceptDicomToShort = 1000.0;
  // The narrow text that the typed registry read threw for a value stored with another type (the
  // value above then keeps its default); empty when it was read. The plane reader fails with
  // strMethodError, and under the DICOM mapping with strDicomError (any of the four doubles), as a
  // read during the load would; the Hounsfield queries use the defaults.
  std::string strMethodError;
  std::string strDicomError;
};

// Reads every value of the record from the current user's registry (keys opened read-only, the
// method with the typed 32-bit read, the doubles as text); missing keys and values give the
// defaults, and a value of another type its default and error text.
CVolumeSettings ReadVolumeSettings();
