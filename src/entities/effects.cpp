/*
 * Each hook is a function-local static that set_sound_hook and set_explosion_hook replace by move.
 * play and explosion call the hook only when it holds a target, so an empty hook makes them do
 * nothing.
 */
#include "entities/effects.hpp"

#include <utility>

namespace tv::effects {
namespace {

SoundHook& sound_hook() {
    static SoundHook hook;
    return hook;
}

BurstHook& explosion_hook() {
    static BurstHook hook;
    return hook;
}

}  // namespace

void set_sound_hook(SoundHook hook) { sound_hook() = std::move(hook); }
void set_explosion_hook(BurstHook hook) { explosion_hook() = std::move(hook); }

void play(std::string_view name, double volume, double pitch) {
    if (const SoundHook& h = sound_hook()) h(name, volume, pitch);
}

void explosion(const glm::dvec3& pos) {
    if (const BurstHook& h = explosion_hook()) h(pos);
}

}  // namespace tv::effects
