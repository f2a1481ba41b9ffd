// (placeholder until the mob population and world rules are in)
#include "game_hooks.hpp"
namespace tv::hooks {
void Run::mob_test() {}
void Run::content() {}
void Run::mobs() {}
void Run::drops() {}
}  // namespace tv::hooks
