// The event texts of the jobs. Each builder returns the event triple: the first string holds the
// Shift_JIS declaration, a line feed and the event's node (root named after the event, each field
// a child carrying its text in the attribute "value", in the event's field order); the second
// string the event's binary part; the third the request's metadata. Saved with the binary saver,
// the triple is the text handed to the caller's callback.
#pragma once
#include <cstdint>
#include <string>

#include "nodetree/TripleData.h"
#include "platform/wintypes.h"

#include "rendering/engine/RenderedImageInfo.h"
struct CProgressPair;
struct CCumulativeFrequencyTableResult;
class CMakeAirwayMarkingParams;
class CCreateMovieParams;

// "OnRenderingFinished": the pixel buffers travel by address only.
CXmlBin MakeRenderingFinishedEvent(const RenderedImageInfo& info);
// "OnProgress": the job kind's name, the instance identifier and the whole percent.
CXmlBin MakeProgressEvent(std::int64_t llJobKind, const CProgressPair& pair);
// "OnMakeCumulativeFrequencyTableFinished": on wParam 0 the level range with the table's counts
// (unsigned 64-bit, little-endian) in the second string; otherwise the failure form.
CXmlBin MakeCumulativeFrequencyTableFinishedEvent(WPARAM wParam, const CCumulativeFrequencyTableResult& result);
// "OnMakeAirwayMarkingFinished": the same fields on success and failure.
CXmlBin MakeAirwayMarkingFinishedEvent(WPARAM wParam, const CMakeAirwayMarkingParams& record);
// "OnCreatingMovieFinished": the file path and type only on wParam 0; strErrorString after the
// result when the record holds a failure text.
CXmlBin MakeCreatingMovieFinishedEvent(WPARAM wParam, const CCreateMovieParams& record);

// Name of a progress job kind: "LoadVolume", "CreateMovie", "MakeAirwayMarking"; empty for others.
std::string ProgressJobName(std::int64_t llJobKind);
