/*
 * Copies the record and converts it to and from its node form. ToNode and FromNode are tied
 * together only by the child names spelled out in both, so a new or renamed member must be changed
 * in each, and a new one also in the member-by-member assignment. The flag and the two numbers
 * travel as text and are parsed again on reading.
 */
#include "rendering/volume/AdditionalVolumeInfo.h"

#include "foundation/SmartLog.h"
#include "nodetree/NameValue.h"
#include "platform/text/Text.h"
#include "rendering/volume/VolumeText.h"

namespace {

void AddValue(CNode& node, const char* name, const std::string& text) {
  CNode child(name);
  child.Attribute("value").AssignValue(text);
  node.AddChild(child);
}

}  // namespace

CAdditionalVolumeInfo::CAdditionalVolumeInfo(bool bIsValid) : m_bIsValid(bIsValid), m_nodeMisc("Misc") {}

// Starts from the in-class defaults and lets operator= do the copying, so the member list is kept
// in one place.
CAdditionalVolumeInfo::CAdditionalVolumeInfo(const CAdditionalVolumeInfo& other) : m_nodeMisc("Misc") {
  *this = other;
}

CAdditionalVolumeInfo& CAdditionalVolumeInfo::operator=(const CAdditionalVolumeInfo& other) {
  if (&other == this) return *this;
  m_bIsValid = other.m_bIsValid;
  m_strReconstructionFilterId = other.m_strReconstructionFilterId;
  m_strArtifactReductionId = other.m_strArtifactReductionId;
  m_strVolumeFilterId = other.m_strVolumeFilterId;
  m_strAcquisitionModeId = other.m_strAcquisitionModeId;
  m_tfmaTubeCurrent = other.m_tfmaTubeCurrent;
  m_tfkvTubeVoltage = other.m_tfkvTubeVoltage;
  m_nodeMisc = other.m_nodeMisc;
  return *this;
}

CNode& CAdditionalVolumeInfo::ToNode(CNode& node) const {
  CSmartLog_ log(0, L"aVt1| CAdditionalVolumeInfo::ToNode()");
  // Starting from a fresh node means that a second call on the same node does not pile up
  // duplicate children.
  node = CNode("CAdditionalVolumeInfo", "");
  AddValue(node, "bIsValid", m_bIsValid ? "1" : "0");
  AddValue(node, "strReconstructionFilterId", m_strReconstructionFilterId);
  // Leaving out an empty identifier loses nothing, because FromNode turns the missing child back
  // into an empty string.
  if (!m_strArtifactReductionId.empty()) AddValue(node, "strArtifactReductionId", m_strArtifactReductionId);
  if (!m_strVolumeFilterId.empty()) AddValue(node, "strVolumeFilterId", m_strVolumeFilterId);
  AddValue(node, "strAcquisitionModeId", m_strAcquisitionModeId);
  AddValue(node, "tfmaTubeCurrent", CNameValue(m_tfmaTubeCurrent).GetValue());
  AddValue(node, "tfkvTubeVoltage", CNameValue(m_tfkvTubeVoltage).GetValue());
  const std::size_t miscChildren = m_nodeMisc.Children().size();
  log.LogFormatLineW(L"aVt2| m_nodeMisc has %zu children", miscChildren);
  // Only the child count decides, so a Misc node holding nothing but attributes of its own is not
  // written.
  if (miscChildren > 0) node.AddChild(m_nodeMisc, true);
  return node;
}

void CAdditionalVolumeInfo::FromNode(const CNode& node) {
  CSmartLog_ log(0, L"aVf1| CAdditionalVolumeInfo::FromNode()");
  // Any nonzero integer counts as true; ToNode itself writes just "1" or "0".
  m_bIsValid = StringToInt(voltext::ChildValue(node, "bIsValid")) != 0;
  m_strReconstructionFilterId = voltext::ChildValue(node, "strReconstructionFilterId");
  m_strArtifactReductionId = voltext::ChildValue(node, "strArtifactReductionId");
  m_strVolumeFilterId = voltext::ChildValue(node, "strVolumeFilterId");
  m_strAcquisitionModeId = voltext::ChildValue(node, "strAcquisitionModeId");
  m_tfmaTubeCurrent = voltext::ParseNumber(voltext::ChildValue(node, "tfmaTubeCurrent"));
  m_tfkvTubeVoltage = voltext::ParseNumber(voltext::ChildValue(node, "tfkvTubeVoltage"));
  const CNode* misc = node.FindChild("Misc");
  // Replaces the old node instead of merging, so nothing from an earlier load survives.
  m_nodeMisc = misc ? *misc : CNode("Misc");
  m_nodeMisc.SetName("Misc");
  m_nodeMisc.MarkModified();
  // The check spares serialising the whole subtree when the log is off.
  if (log.IsEnabled())
    log.LogFormatLineW(L"aVf2| m_nodeMisc = %ls", plat::CodePageToWide(m_nodeMisc.WriteXmlString()).c_str());
}
