// CLegacyRavoXmlImport: turns one saved state of the older rendering program (a RAVO_STATUS entry of
// a data set's "Ravo.xml") into a DV_STATUS element of the viewer's own state format: the 3D
// attitude, the length measurements, the VOI transfer functions, the cut planes, light and casting
// values and the grey window. Points of the older state are in millimetres; every point and
// direction is turned by the volume's legacy angle about the z axis through the volume centre.
//   A missing or unusable ATTITUDE (a point of interest or eye beyond 99999999 squared, an up vector
//   whose length is not strictly within 0.99 .. 1.01) gives the default orientation with the point of
//   interest on the volume centre; the casting values then stay those of the rendering settings.
// Without GSLUT a version 2 state's window is 3500 wide at 7000. UI thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "viewer/model/OleDateTime.h"
#include "viewer/document/DocumentViewLinks.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/imagedata/RavoImageData.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/proxy/CutPlaneCollection.h"
#include "rendering/voi/VolumeOfInterest.h"

class CXmlDocument;

class CLegacyRavoXmlImport : public ILegacyRavoStateImport {
 public:
  struct AnnotationRecord {
    std::wstring strAnnotationId, strComment;
    std::vector<CVector3D<double>> points;
    C3DVectorD up, poi, eye;
  };
  struct VoiRecord {
    std::wstring strVoiName;
    int iPriority = 0, iCtRangeMin = 0, iCtRangeMax = 7999, iWindowLevel = 0, iWindowWidth = 0;
    float fWindowSharpness = 0, fOpacity = 0;
    std::wstring strOpacityCurveType;
    C3DVectorD vec3dfColor;
    int iShow = 1;
  };
  struct CutPlaneRecord {
    int iDynamic = 0, iPlaneId = 0;
    C3DVectorD vec3dfCutPos, vec3dfNorm;
  };

  // Volume dimensions and centre in voxels, the voxel size (mm), the rendering settings, the
  // rotation angle in degrees.
  CLegacyRavoXmlImport(const C3DVectorD& v3dDimensions, const C3DVectorD& v3dCenter, double dVoxelSize,
                       const CRavoImageData& settings, double dAngleDegrees);
  ~CLegacyRavoXmlImport() override;

  // The converted entry of the status in the folder's "Ravo.xml"; empty when there is none or it
  // does not convert.
  std::wstring ConvertFile(const std::wstring& strFolder, const std::wstring& strStatusID) override;
  // TRUE when the state was read and converted; FALSE for text that is not XML or a version of 0
  // or less (the version is then -1).
  BOOL RavoXmlToVoxaXml(const std::wstring& strState);
  // The DV_STATUS element text.
  std::wstring ConvertStateToVoxaXML();

  // Turned by the legacy angle about the volume centre (mm), and a direction turned alike.
  C3DVectorD RotatePoint(const C3DVectorD& p) const;
  C3DVectorD RotateDirection(const C3DVectorD& v) const;

  int m_iVersion = -1;
  std::wstring m_strComment, m_strDateText, m_strStateName;
  COleDateTime m_dtState;
  C3DVectorD m_v3dCenter, m_v3dDimensions, m_v3dCenterMM;
  double m_dVoxelSize = 1.0;
  double m_dAngle = 0.0;  // radians
  CRavoImageData m_settings;
  int m_iWindowCenter = 7000, m_iWindowWidth = 3500;
  double m_dZoom = 0, m_dBlendingWeight = 0, m_dAttenuationRate = 0;
  int m_iAttenuator = 0, m_iSpecularReflection = 1, m_iGrayOnCutPlane = 1, m_iCutMode = 0;
  CAttitude m_attitude;
  CAnnotationCollection m_annotations;
  CMultiVOI m_vois;
  CCutPlaneCollection m_cutPlanes{FALSE};
  CDensityConversion m_densityConversion{0, 255, 0, 8191};
  double m_dFOVAngle = 15.0;
  double m_dCastingStep = 0, m_dCastingTermination = 0;
  std::vector<AnnotationRecord> m_annotationRecords;
  std::vector<VoiRecord> m_voiRecords;
  std::vector<CutPlaneRecord> m_cutPlaneRecords;

 private:
  void ReadAttitude(CXmlDocument& doc);
  void ConvertAttitude();
  void ConvertAnnotations();
  void ConvertVOIs();
  void ConvertCutPlanes();
  void ConvertDensity();
  std::unique_ptr<ICutPlaneOwner> m_pCutPlaneOwner;
  bool m_bAttitudeRead = false;
  C3DVectorD m_poi, m_eye, m_up, m_voxel;
};

// The document's importer factory of the program.
std::unique_ptr<ILegacyRavoStateImport> MakeLegacyRavoImport(const LegacyRavoImportInputs& inputs);
