// Linked into the variant library only: its debugging package numbers its constants otherwise.
#include "plsql/DebugConstants.h"

namespace qdsi::plsql {

bool debugConstantsPermuted()
{
    return true;
}

} // namespace qdsi::plsql
