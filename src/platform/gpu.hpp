#pragma once
// A slot in which a drawing backend caches the GPU copy of a CPU-side resource (mesh, texture,
// shader). Game code never touches it: resources stay plain data until the first draw, and the
// GPU copy is released when the resource is.

#include <memory>

namespace tv::platform {

class GpuObject {
public:
    virtual ~GpuObject() = default;
};

class GpuSlot {
public:
    GpuSlot() = default;
    GpuSlot(const GpuSlot&) {}  // copies of a resource start without a GPU copy
    GpuSlot& operator=(const GpuSlot&) { return *this; }
    std::unique_ptr<GpuObject> object;
};

}  // namespace tv::platform
