#pragma once

namespace corvessa {

class BackendProcess;

// What happens to the backend when the main window is asked to close, as one critical section:
// mark the state as closing (so that no later launch outlives the shell), take the child out of
// the slot, kill its whole tree, wait up to TREE_END_LIMIT for the tree's last process (a warning
// names any left) and release the record. A failure to kill is ignored. An empty slot is left as
// it is.
void terminate_on_close(BackendProcess& backend);

}  // namespace corvessa
