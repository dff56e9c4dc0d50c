// What the cumulative histogram job hands to the main window's histogram handler, which raises
// the finished event and deletes the record with its table.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "rendering/engine/ThreadQueue.h"
#include "rendering/volume/Array1D.h"

struct CCumulativeFrequencyTableResult {
  std::string m_strThreadId;  // the job name
  std::string strInstanceId;
  std::string m_strEncodedMetaData;  // the request's metadata in saver form; may be empty
  std::unique_ptr<CArray1D<std::uint64_t>> pTable;  // counts by grey level; null on failure
};

// The cumulative histogram job's record: its name and the request's metadata.
class CMakeCumulativeFrequencyTableParams : public ThreadQueueParam {
 public:
  ~CMakeCumulativeFrequencyTableParams() override = default;
  std::string strThreadId;  // "MakeCumulativeFrequencyTable" + a GUID text
  std::string m_strEncodedMetaData;
};
