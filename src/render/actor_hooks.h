// Connects the game's actor hooks (banner, paddle inputs, capsule and title makers, advances) to the actors.
#pragma once

namespace zk {
struct Game;
struct Actors;
// The actors must outlive the game's use of the hooks.
void installActorHooks(Game& g, Actors& actors);
}  // namespace zk
