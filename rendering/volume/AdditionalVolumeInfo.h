// Acquisition and reconstruction facts of a CT volume that the viewer reports but the rendering
// does not use: validity, four identifiers, tube current and voltage, and a free node "Misc".
// Node form: a node "CAdditionalVolumeInfo" whose children carry the members in their "value".
#pragma once
#include <string>

#include "nodetree/Node.h"

class CAdditionalVolumeInfo {
 public:
  explicit CAdditionalVolumeInfo(bool bIsValid = false);
  CAdditionalVolumeInfo(const CAdditionalVolumeInfo& other);
  CAdditionalVolumeInfo& operator=(const CAdditionalVolumeInfo& other);
  virtual ~CAdditionalVolumeInfo() = default;

  // Builds the node form into node (replacing what it held) and returns it. The artifact-reduction
  // and volume-filter identifiers are written only when not empty, Misc only when it has children.
  CNode& ToNode(CNode& node) const;
  // Fills every member from the node form; missing children read as empty / 0.
  void FromNode(const CNode& node);

  bool m_bIsValid = false;
  std::string m_strReconstructionFilterId;
  std::string m_strArtifactReductionId;
  std::string m_strVolumeFilterId;
  std::string m_strAcquisitionModeId;
  double m_tfmaTubeCurrent = 0.0;
  double m_tfkvTubeVoltage = 0.0;
  CNode m_nodeMisc;
};
