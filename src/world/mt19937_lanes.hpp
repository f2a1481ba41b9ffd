#pragma once
// The first few outputs of many MT19937 generators at once, each seeded with a one-word key
// through the array initialisation. Gives exactly the numbers of MT19937(key).next_u32(), but
// runs the seeding chains of several keys side by side and twists only the words it needs;
// world generation seeds one such generator per block column.

#include <cstddef>
#include <cstdint>

namespace tv {

inline constexpr int MT_LANES_MAX_OUTPUTS = 227;  // outputs reachable before the twist wraps

// For each of `count` keys, writes its first `outputs` (1..227) 32-bit outputs to
// out[i * outputs + n].
void mt19937_first_outputs(const std::uint32_t* keys, std::size_t count, int outputs, std::uint32_t* out);

}  // namespace tv
