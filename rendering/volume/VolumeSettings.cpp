/*
 * Fills one settings record from two registry keys of the current user. The record starts with its
 * own defaults, and each read passes the field's present value as the fallback. A read that throws
 * a text does not fail the call: the field keeps its default and the text goes into the record.
 * The method has an error field of its own, while the four doubles share one.
 */
#include "rendering/volume/VolumeSettings.h"

#include "foundation/Registry/Registry.h"
#include "rendering/volume/VolumeText.h"

namespace {

constexpr const wchar_t* kRavoDebugKey = L"Software\\Halvex\\Ravo\\Debug";
constexpr const wchar_t* kDicomDebugKey = L"Software\\Halvex\\zrkd_v1.1\\Debug";

// The value, or its default with the thrown text kept (the first one) in error.
double ReadDouble(const CRegistry& key, const wchar_t* name, double dDefault, std::string& error) {
  try {
    return voltext::ReadRegistryDouble(key, name, dDefault);
  } catch (const std::string& text) {
    if (error.empty()) error = text.empty() ? std::string("unreadable registry value") : text;
    return dDefault;
  }
}

}  // namespace

CVolumeSettings ReadVolumeSettings() {
  CVolumeSettings settings;
  const CRegistry ravo(HKEY_CURRENT_USER, kRavoDebugKey, 2);
  const CRegistry dicom(HKEY_CURRENT_USER, kDicomDebugKey, 2);
  try {
    settings.iVolumeConversionMethod = ravo.ReadDword(L"iVolumeConversionMethod", settings.iVolumeConversionMethod);
  } catch (const std::string& text) {
    // An empty text is replaced because an empty strMethodError means that the value was read.
    settings.strMethodError = text.empty() ? std::string("unreadable registry value") : text;
  }
  std::string& error = settings.strDicomError;
  settings.dAForDICOM = ReadDouble(dicom, L"dAForDICOM", settings.dAForDICOM, error);
  settings.dBForDICOM = ReadDouble(dicom, L"dBForDICOM", settings.dBForDICOM, error);
  settings.dSlopeDicomToShort = ReadDouble(ravo, L"dSlopeDicomToShort", settings.dSlopeDicomToShort, error);
  settings.dInterceptDicomToShort = ReadDouble(ravo, L"dInterceptDicomToShort", settings.dInterceptDicomToShort, error);
  return settings;
}
