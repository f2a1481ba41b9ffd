#!/usr/bin/env bash
# The staged scenes and their checks in one creative world, each checked right after it is built
# (they share their place beside the player, so each replaces the one before): the circuit bench
# lights its lamp and opens its door, the shape row's door, trapdoor and slab, the content row's
# crop, chest and explosive, the slime split and the tamed wolf, and the portal frame, lit and
# travelled through.
source "$(dirname "$0")/e2e_lib.bash"

run_game TRV426_FREEZE=1 TRV426_MODE=creative TRV426_REDSTONE=1 TRV426_REDSTONETEST=1 TRV426_BUILD=1 \
  TRV426_BUILDTEST=1 TRV426_MOBTEST=1 TRV426_CONTENT=1 TRV426_CONTENTTEST=1 TRV426_PORTAL=1 TRV426_PORTALGO=1 \
  TRV426_QUIT_AFTER=1
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
want_line "REDSTONE on lamp=146(want146) door=133(want133)"
want_line "REDSTONE off lamp=145(want145) door=132(want132)"
want_line "BUILDTEST door_lo: 133 door_hi: 133 (want 133 both)"
want_line "BUILDTEST trapdoor: 135 (want 135 )"
slab=$(grep '^BUILDTEST slab_rest_y=' "$OUT" || true)
[[ "$slab" =~ ^BUILDTEST\ slab_rest_y=([0-9]+\.50)\ \(want\ ([0-9]+\.50)\)\ on_ground=True$ ]] \
  && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] || fail "slab line: '$slab'"
want_line "MOBTEST slime_split children=2 sizes=[1, 1]"
want_line "MOBTEST wolf has_find_enemy: True tamed_before: False"
want_line "MOBTEST wolf tamed_after: True"
want_line "CROPTEST final=125 want=125"
want_line "CHESTTEST gui=True stored=[56, 5]"
want_line "TNTTEST tnt_after=0 stone_above_after=0 (want both 0/AIR)"
want_line "PORTALTEST lit=True block=90 want=90"
portal=$(line_of PORTALGO)
[[ "$portal" =~ ^PORTALGO\ dim=nether\ pos=\[-?[0-9]+\.5,\ [0-9]+\.0,\ -?[0-9]+\.5\]\ feet_block=87$ ]] \
  || fail "portal line: '$portal'"
[ "$(wc -l <"$OUT")" -eq 13 ] || fail "$(wc -l <"$OUT") lines, want 13"
echo "ok"
