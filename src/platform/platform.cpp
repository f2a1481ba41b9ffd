// Placeholder translation unit so the engine-layer library always has a source.
namespace tv::platform {
int engine_layer_version() { return 1; }
}  // namespace tv::platform
