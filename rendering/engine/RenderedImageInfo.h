// What a finished asynchronous render hands to the main window's rendering handler: the render
// job's result record. The pixel buffers are allocated with new[] by the render job; the event passes
// them by address to the receiver, which releases them with delete[]. strBinaryPart holds the
// request's metadata in saver form.
#pragma once
#include "rendering/render/RenderRecords.h"

using RenderedImageInfo = CRenderResult;
