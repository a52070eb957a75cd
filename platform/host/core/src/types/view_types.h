#pragma once
// What this subsystem keeps per view.

namespace bncore {

struct ViewTypes {};

}  // namespace bncore
