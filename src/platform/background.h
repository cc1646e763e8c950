// Work on helper threads that must not take the processor from the game's own threads.
#pragma once

namespace zk {

// Lowers the calling thread's scheduling priority: decoding at start-up then waits for the first
// frames instead of delaying them on a machine with few cores. Does nothing where it cannot.
void yieldToTheGame();

}  // namespace zk
