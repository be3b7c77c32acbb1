// The X display as a client other than the toolkit sees it.
#pragma once

#include <string>

namespace qz {

// Whether the X server of `display` takes a client: the connection's setup succeeds (the server's access control
// lets the client in and it has room for one more). The toolkit ends the process where it cannot connect.
bool XServerTakesClients(const std::string& display);

}  // namespace qz
