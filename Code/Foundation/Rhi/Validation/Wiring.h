#pragma once
// The whole validating layer. The operations that need several wrapper
// classes at once (ValidatedBackend::CreateValidatedAdapter,
// ValidatedAdapter::CreateDevice and ValidatedQueue::SubmitFrame) live in
// WiringImpl.cpp.
#include "Foundation/Rhi/Validation/ValidatedAdapter.h"
#include "Foundation/Rhi/Validation/ValidatedBackend.h"
#include "Foundation/Rhi/Validation/ValidatedCommandEncoder.h"
#include "Foundation/Rhi/Validation/ValidatedCommandPool.h"
#include "Foundation/Rhi/Validation/ValidatedComputePassEncoder.h"
#include "Foundation/Rhi/Validation/ValidatedDevice.h"
#include "Foundation/Rhi/Validation/ValidatedFence.h"
#include "Foundation/Rhi/Validation/ValidatedQueue.h"
#include "Foundation/Rhi/Validation/ValidatedRenderBundleEncoder.h"
#include "Foundation/Rhi/Validation/ValidatedRenderPassEncoder.h"
#include "Foundation/Rhi/Validation/ValidatedSwapChain.h"
#include "Foundation/Rhi/Validation/ValidatedTransferBatch.h"
