// What a finished asynchronous render hands to the main window's rendering handler. The pixel
// buffers are allocated with new[] by the render job; the event passes them by address to the
// receiver, which releases them with delete[]. The record owns its texts, not the buffers.
#pragma once
#include <cstdint>
#include <string>

struct RenderedImageInfo {
  std::int32_t iWidth = 0;
  std::int32_t iHeight = 0;
  std::int32_t iBytePerPixel = 0;   // of the first image
  std::int32_t iBytePerPixel2 = 0;  // of the second image; 0 when there is none
  std::uint32_t ulElapsedTime = 0;  // milliseconds
  std::uint32_t ulImageType = 0;
  unsigned char* pucImage = nullptr;   // width x height x iBytePerPixel bytes
  unsigned char* pucImage2 = nullptr;  // width x height x iBytePerPixel2 bytes, or null
  std::string strThreadId;             // the job name
  std::string strInstanceId;
  std::string m_strEncodedMetaData;  // the request's metadata in saver form
};
