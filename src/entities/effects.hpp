#pragma once
// Sound effects and particle bursts as seen from the world's entities. The game connects these to
// the sound manager and the particle system once at start; until then (and in tests that do not
// set them) every call does nothing. Main thread only.

#include <glm/vec3.hpp>

#include <functional>
#include <string_view>

namespace tv::effects {

using SoundHook = std::function<void(std::string_view name, double volume, double pitch)>;
using BurstHook = std::function<void(const glm::dvec3& pos)>;

void set_sound_hook(SoundHook hook);
void set_explosion_hook(BurstHook hook);

// Plays a clip by name.
void play(std::string_view name, double volume = 1.0, double pitch = 1.0);
// An explosion burst of particles at `pos`.
void explosion(const glm::dvec3& pos);

}  // namespace tv::effects
