// The movie job's record; the job's copy travels with the finished notification.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "rendering/engine/ThreadQueue.h"

class CVolumeRendererThreadParams;

class CCreateMovieParams : public ThreadQueueParam {
 public:
  ~CCreateMovieParams() override = default;

  std::string strInstanceId;
  std::string strThreadId;     // the job name
  std::string m_strCallerData;  // the request's metadata in saver form
  std::int32_t iFramesPerSecond = 0;
  std::int32_t isecMovieLength = 0;
  std::int32_t iFrameSize = 0;
  std::int32_t iMovieType = 0;
  std::uint32_t uiDynamicCut = 0;
  double ddegreeAngleStart = 0.0;
  double ddegreeAngleEnd = 0.0;
  std::wstring wstrFilePath;
  std::string m_strErrorText;  // why the movie failed; reported as strErrorString when not empty
  // The engine's volume-render state as the command left it, taken when the movie was queued
  // (CRavoEngine::MovieRenderState): the job turns the camera, indicator and cutting planes of
  // this copy frame by frame, whatever later render commands write onto the engine, and leaves it
  // as its last frame had it. Only the job touches it.
  std::shared_ptr<CVolumeRendererThreadParams> m_pRenderState;
};
