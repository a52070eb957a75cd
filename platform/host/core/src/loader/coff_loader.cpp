#include "loader/loaders.h"

namespace bncore {

Rc<BNBinaryView> load_coff(const LoadRequest&, std::string& error) {
  error = "this loader is not available yet";
  return nullptr;
}

}  // namespace bncore
